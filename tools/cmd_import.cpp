/*
 * Runs the import command in one of four modes chosen by its arguments: listing batches, undoing a
 * batch, saving a user column mapping, or reading statement files and booking their new rows. The
 * arguments are split into files and options by hand, the database is opened with openExisting and
 * upgraded first when it lacks the import tables, and the first administrator becomes the acting
 * user. For files, an ImportPlan collects the parsed statements and proposes bookings, a preview
 * and counts are printed, and ImportSaver writes only when there are no problems, no --dry-run and
 * at least one new line.
 */
#include "toolcommand.h"

#include "importplan.h"
#include "importsave.h"
#include "ledgercheck.h"
#include "messages.h"
#include "schema.h"
#include "statementprofile.h"
#include "statementsource.h"
#include "sysutil.h"

#include <QFile>
#include <QFileInfo>

using namespace castrel;
using namespace castrel::tool;

namespace {

// The person castrel-tool works as: the first administrator.
QString toolUser(Connection &conn)
{
    // Takes the userid of the administrator with the lowest UserCode, trimmed of padding.
    return conn.scalar(QStringLiteral("select userid from UserDoc where Admin<>0 order by UserCode")).toString().trimmed();
}

// A cell is quoted only when it holds a comma, a quote or a newline, and its inner quotes are
// doubled, so a"b,c becomes "a""b,c".
QString csvCell(const QString &c)
{
    if (!c.contains(QLatin1Char(',')) && !c.contains(QLatin1Char('"')) && !c.contains(QLatin1Char('\n')))
        return c;
    return QLatin1Char('"') + QString(c).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The whole preview is built in memory with CRLF line ends and written in one go after the
// byte-order mark; success is the result of flush().
bool writeCsv(const QString &path, const ImportPlan &plan)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        err(QStringLiteral("%1: %2").arg(path, f.errorString()));
        return false;
    }
    QString text;
    auto line = [&](const QStringList &cells) {
        QStringList c;
        for (const QString &s : cells)
            c << csvCell(s);
        text += c.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    line(previewHeader());
    for (const ImportLine &l : plan.lines())
        line(previewCells(plan, l));
    // A mark first, so that spreadsheets read the Chinese texts as UTF-8.
    f.write("\xEF\xBB\xBF");
    f.write(text.toUtf8());
    return f.flush();
}

// Nobody is there to answer the bills' questions (a budget running short):
// each is printed and answered yes, as the user importing asked for the rows.
class ToolAnswers : public MessageService {
public:
    // Installs itself as the message service and keeps the previous one, which the destructor puts
    // back, so every answer it gives falls within the lifetime of one object.
    ToolAnswers() { previous_ = installMessageService(this); }
    ~ToolAnswers() override { installMessageService(previous_); }
    MsgAnswer show(const MessageRequest &r) override
    {
        // Carriage returns become spaces, so a message with CR line breaks prints in one readable
        // line on stderr.
        err(QString(r.text).replace(QLatin1Char('\r'), QLatin1Char(' ')));
        // Any yes/no question is answered Yes, and every other kind of message gets Ok.
        return r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel ? MsgAnswer::Yes : MsgAnswer::Ok;
    }
    // File choice and opening an external program are declined, with an empty name and false.
    QString chooseFile(const FileRequest &) override { return QString(); }
    bool openExternal(const QString &) override { return false; }

private:
    MessageService *previous_ = nullptr;
};

// Prints one tab-separated line per batch (number, time, file, entry count, profile), with an
// extra "undone" column for batches taken back.
int listBatches(Connection &conn)
{
    for (const ImportBatchInfo &b : ImportSaver::batches(conn))
        out(QStringLiteral("%1\t%2\t%3\t%4 entries\t%5%6")
                .arg(b.batchNo)
                .arg(b.importedAt, b.fileName)
                .arg(b.entries)
                .arg(b.profile, b.undoneAt.isEmpty() ? QString() : QStringLiteral("\tundone ") + b.undoneAt));
    return 0;
}

int cmdImport(const QString &path, const QStringList &args)
{
    // Only these options take the argument that follows them; every other "--" word is a flag.
    static const QStringList valued = {QStringLiteral("--profile"), QStringLiteral("--account"), QStringLiteral("--csv-out"),
                                       QStringLiteral("--undo"), QStringLiteral("--define-profile"), QStringLiteral("--map")};
    QStringList files, options;
    // Words without "--" are statement files wherever they stand, so "a.csv --account 3 b.csv
    // --dry-run" gives the files a.csv and b.csv and the options --account 3 --dry-run; a valued
    // option that comes last is passed on without a value.
    for (int i = 0; i < args.size(); ++i) {
        if (!args[i].startsWith(QLatin1String("--"))) {
            files << args[i];
            continue;
        }
        options << args[i];
        if (valued.contains(args[i]) && i + 1 < args.size())
            options << args[++i];
    }
    const ToolOptions o(options, valued,
                        {QStringLiteral("--dry-run"), QStringLiteral("--skip-incomplete"), QStringLiteral("--batches")});
    if (!o.ok())
        return 2;
    const bool undo = o.has(QStringLiteral("--undo")), list = o.has(QStringLiteral("--batches"));
    const bool define = o.has(QStringLiteral("--define-profile"));
    // Exactly one mode must be chosen, and --map is allowed only together with --define-profile,
    // so files plus --batches give 2 here and fail.
    if (int(undo) + int(list) + int(define) + int(!files.isEmpty()) != 1 || define != o.has(QStringLiteral("--map"))) {
        err(QStringLiteral("import: give the statement FILE(s), or --undo N, or --batches, or --define-profile NAME --map M (see --help)"));
        return 2;
    }

    Connection conn;
    if (!openExisting(conn, path, true))
        return 1;
    // Created before the try so it stays installed until cmdImport returns, whichever branch ends
    // it.
    ToolAnswers answers;
    try {
        // A database from before statement import gets its tables by the
        // upgrade every start runs.
        if (!conn.hasTable(QStringLiteral("ImportRule"))) {
            const UpgradeResult r = upgradeSchema(conn, currentEdition().code);
            if (!r.ok) {
                err(QStringLiteral("%1: %2").arg(path, r.error));
                return 1;
            }
        }
        // Listing and defining a profile need no acting user, so they return before toolUser is
        // asked.
        if (list)
            return listBatches(conn);
        if (define) {
            saveUserProfile(conn, o.value(QStringLiteral("--define-profile")), ColumnMapping::fromText(o.value(QStringLiteral("--map"))));
            out(QStringLiteral("profile %1 saved").arg(o.value(QStringLiteral("--define-profile")).trimmed()));
            return 0;
        }
        const QString user = toolUser(conn);
        ImportSaver saver(conn, user, true);
        if (undo) {
            bool ok = false;
            const int batch = o.value(QStringLiteral("--undo")).toInt(&ok);
            if (!ok) {
                err(QStringLiteral("import: --undo takes a batch number"));
                return 2;
            }
            // After an undo the ledger is checked again; any difference gives exit status 1 even
            // though the entries are already deleted.
            const int n = saver.undo(batch);
            out(QStringLiteral("undone batch %1: %2 entries deleted").arg(batch).arg(n));
            const QVector<LedgerDifference> diff = checkLedger(conn);
            for (const LedgerDifference &d : diff)
                out(QStringLiteral("ledger: %1").arg(d.text()));
            return diff.isEmpty() ? 0 : 1;
        }

        const QString account = o.value(QStringLiteral("--account")).trimmed();
        // A blank --account means none was given; a given id must exist in BankType, or the run
        // stops with exit status 2.
        if (!account.isEmpty()) {
            Statement known = conn.prepare(QStringLiteral("select 1 from BankType where BankId=:id"));
            known.bind(QStringLiteral("id"), account);
            if (!known.next()) {
                err(QStringLiteral("import: no account %1").arg(account));
                return 2;
            }
        }
        const QVector<StatementProfile> profiles = candidateProfiles(conn);
        const QString forced = o.value(QStringLiteral("--profile"));
        // A forced profile must be one of the candidates loaded from the database, including the
        // user profiles saved with --define-profile.
        if (!forced.isEmpty() && std::none_of(profiles.begin(), profiles.end(), [&](const StatementProfile &p) { return p.id == forced; })) {
            err(QStringLiteral("import: no profile %1").arg(forced));
            return 2;
        }

        ImportPlan plan(conn, user);
        for (const QString &f : files) {
            SourceTable t;
            // A statement file that cannot be read stops the whole run with exit status 1; nothing
            // has been saved at this point.
            try {
                t = readStatementFile(f);
            } catch (const StatementFileError &e) {
                err(e.message());
                return 1;
            }
            plan.addStatement(parseStatement(t, QFileInfo(f).fileName(), profiles, forced), account);
        }
        // propose runs once, after every file has been added to the plan.
        plan.propose();
        // Lines that need an account or category are turned into skips, and refresh recomputes the
        // states so the counts below show them as left out.
        if (o.has(QStringLiteral("--skip-incomplete"))) {
            for (int i = 0; i < plan.lines().size(); ++i)
                if (plan.lines()[i].state == LineState::NeedsAccount || plan.lines()[i].state == LineState::NeedsCategory)
                    plan.setKind(i, BookAs::Skip);
            plan.refresh();
        }
        for (const ImportLine &l : plan.lines())
            out(previewCells(plan, l).join(QLatin1Char('\t')));
        // The preview CSV is written before the problem and --dry-run checks, so it is also made
        // for a run that saves nothing.
        if (o.has(QStringLiteral("--csv-out")) && !writeCsv(o.value(QStringLiteral("--csv-out")), plan))
            return 1;
        const QVector<LineProblem> problems = plan.problems();
        for (const LineProblem &p : problems)
            err(p.message);
        out(QStringLiteral("%1 new, %2 duplicate, %3 incomplete, %4 left out")
                .arg(plan.count(LineState::New))
                .arg(plan.count(LineState::DuplicateOfEntry) + plan.count(LineState::DuplicateInFile))
                .arg(plan.count(LineState::NeedsCategory) + plan.count(LineState::NeedsAccount))
                .arg(plan.count(LineState::Skipped)));
        // Problems give exit status 1 before --dry-run is looked at, so a dry run with problems
        // also fails.
        if (!problems.isEmpty())
            return 1;
        if (o.has(QStringLiteral("--dry-run")))
            return 0;
        // A plan with no new lines ends with status 0 without calling the saver.
        if (plan.count(LineState::New) == 0) {
            out(QStringLiteral("nothing to import"));
            return 0;
        }
        // All new lines are saved together as one batch, whose number the undo mode later takes.
        const ImportOutcome r = saver.save(plan);
        out(QStringLiteral("imported batch %1: %2 rows, %3 entries in %4 bills").arg(r.batchNo).arg(r.rows).arg(r.entries).arg(r.bills));
    } catch (const DbError &e) {
        err(e.message());
        return 1;
    }
    return 0;
}

const ToolCommandRegistration registration({
    QStringLiteral("import"),
    QStringLiteral("  import PATH FILE... [--profile NAME] [--account ID] [--dry-run] [--csv-out F] [--skip-incomplete]\n"
                   "                 read payment or bank statements (CSV in UTF-8 or GBK, or .xlsx), show how each\n"
                   "                 row would be booked and write the new ones as day bills in one batch; --account:\n"
                   "                 the account the statement's money sits in; --dry-run writes nothing; --csv-out\n"
                   "                 writes the preview; --skip-incomplete leaves out rows without category/account\n"
                   "  import PATH --batches   list the imports;   import PATH --undo N   take batch N back\n"
                   "  import PATH --define-profile NAME --map \"date=日期;out=支出;in=收入;counterparty=对方;…\"\n"
                   "                 keep a layout of your own (keys: date time amount in out direction\n"
                   "                 counterparty description reference), tried before the generic bank one"),
    55,
    [](const QString &path, const QStringList &options) { return cmdImport(path, options); },
});

} // namespace
