// The windows a user opens, timed on ledgers of realistic size.
//
// For each ledger given (made once by `castrel-tool demo`, see below) the
// benchmark works on a copy of it and reports, one figure a line, the median
// of interleaved runs with its target beside it:
//  - start to the login window painted, in a fresh process, with the ledger
//    file in the page cache (warm) and evicted from it (cold), against a bare
//    Qt window of the login's size started the same way (the floor; target:
//    within 2 times);
//  - the account and person flow window (帐户流水查询, every account, the
//    whole ledger) opened to its first painted screen, the resident memory it
//    holds, choosing the account with the most entries, and ticking the date
//    range (target: 300 ms each, memory under 100 MB);
//  - the expense analysis (支出分析) opened to its first painted screen, and
//    its start date moved back to the ledger's first day (target: 300 ms);
//  - beside them, the same rows read by plain statements: the flow's
//    statement stepped to its end with every column read, and its first
//    screen of rows.
//
// Making a demo ledger costs what saving its bills one by one costs, so the
// larger ledgers are grown from the 10k one instead: every entry copied onto
// the same day, person and account (the copies' ids differ), the accounts'
// balances grown with them:
//   castrel-tool demo /tmp/ledgers/ledger-10k.mdb --years 10 --persons 2 --seed 2024
//   bench_windows --grow /tmp/ledgers/ledger-10k.mdb /tmp/ledgers/ledger-100k.mdb 8
//   bench_windows --grow /tmp/ledgers/ledger-10k.mdb /tmp/ledgers/ledger-1m.mdb 80
// Run: bench_windows [--runs N] LEDGER...
#include "analysiswindow.h"
#include "db.h"
#include "flowwindow.h"
#include "grid.h"
#include "login.h"
#include "messages.h"
#include "session.h"
#include "startup.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace castrel;

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Resident memory of this process now, in MB.
double residentMB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Drops a file's pages from the page cache (the cold start).
void evict(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Reads the file once, so that it is in the page cache (the warm start).
void warm(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    while (!f.read(1 << 20).isEmpty()) {
    }
}

// Paints a window now, as the screen would show it.
void paintNow(QWidget *w)
{
    QApplication::processEvents();
    w->grab();
}

// The time of the first paint of a widget after start(): the first screen
// the user sees, whatever the window does after it.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget *w) : w_(w) { w->installEventFilter(this); }
    void start()
    {
        painted_ = -1;
        t_.start();
    }
    // Runs the events until the widget has painted; ms since start().
    double wait()
    {
        while (painted_ < 0 && t_.elapsed() < 60000) {
            w_->update();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return painted_;
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == w_ && e->type() == QEvent::Paint && painted_ < 0)
            painted_ = double(t_.nsecsElapsed()) / 1e6;
        return false;
    }

private:
    QWidget *w_;
    QElapsedTimer t_;
    double painted_ = -1;
};

// ---- the child processes of the start-up figures

// The floor: a bare window of the login's size, painted.
int bareChild()
{
    QWidget w;
    w.resize(350, 210);
    w.show();
    paintNow(&w);
    std::printf("painted\n");
    std::fflush(stdout);
    _exit(0);
}

// The program's start up to the painted login, on the program folder dir.
int loginChild(const QString &dir)
{
    ScriptedMessages messages;  // nothing shown; every question takes its default
    auto sysvalue = std::make_unique<Tsysvalue>(dir);
    if (!sysvalue->isConnected())
        return 1;
    setBeforeFirstQuery(&waitForUpgradeWorker);
    TFflash splash;
    splash.show();
    TFUserLogIn login;
    login.prepare();
    login.show();
    paintNow(&login);
    std::printf("painted\n");
    std::fflush(stdout);
    // The start-up worker may still be checking; the run ends here.
    _exit(0);
}

double timeChild(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), args);
    QByteArray got;
    while (!got.contains("painted") && p.waitForReadyRead(60000))
        got += p.readAllStandardOutput();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    p.waitForFinished(60000);
    if (!got.contains("painted"))
        return -1;
    return ms;
}

// ---- the windows, in this process

struct Figures {
    std::vector<double> flowOpen, flowTotal, flowAccountTotal, flowMemory, flowAccount, flowDates, analysisOpen, analysisDates, plainWhole,
        plainScreen, loginWarm, loginCold, bareWarm;
};

// Lets the window finish what follows its first screen (the footer's total,
// the balance check).
void waitForFooter(TFbalanced *flow)
{
    QElapsedTimer t;
    t.start();
    while (flow->grid()->footerText(QStringLiteral("Rmoney")).isEmpty() && t.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

QString mostUsedAccount(Connection &conn)
{
    return conn.scalar(QStringLiteral(
        "select BankId from consume_record group by BankId order by count(*) desc limit 1")).toString();
}

// The flow's own statement, read by plain stepping: the whole result and
// its first screen.
void plainReads(Connection &conn, Figures &f)
{
    const QString sql = QStringLiteral(
        "select a.RecordId,a.TypeId,a.Rdate,a.RecordType,a.RMoney,c.ShortName,a.Remark,b.UserName,a.BankId,"
        "y.Linkman,a.piaohao from consume_record a join UserDoc b on a.Customer=b.userid"
        " join BankType c on a.BankId=c.BankId left join AddressList y on a.Linkid=y.Linkid order by a.Rdate,a.sn");
    auto read = [&](int limit) {
        QElapsedTimer t;
        t.start();
        Statement q = conn.prepare(sql);
        std::vector<Statement::RawValue> raw(11);
        std::vector<int> cols(11);
        for (int i = 0; i < 11; ++i)
            cols[size_t(i)] = i;
        int n = 0;
        while ((limit < 0 || n < limit) && q.next()) {
            q.readRaw(cols.data(), 11, raw.data());
            ++n;
        }
        return double(t.nsecsElapsed()) / 1e6;
    };
    f.plainWhole.push_back(read(-1));
    f.plainScreen.push_back(read(40));
}

void windowRun(Connection &conn, const QString &bigAccount, Figures &f)
{
    const double before = residentMB();
    QElapsedTimer t;
    t.start();
    auto *flow = new TFbalanced(TFbalanced::AccountMode);
    FirstPaint grid(flow->grid()->viewport());
    grid.start();
    const double built = double(t.nsecsElapsed()) / 1e6;
    flow->resize(1366, 768);
    flow->show();
    f.flowOpen.push_back(built + grid.wait());
    // Memory once, in the first run: later runs reuse what the first freed.
    if (f.flowMemory.empty())
        f.flowMemory.push_back(residentMB() - before);
    waitForFooter(flow);
    f.flowTotal.push_back(double(t.nsecsElapsed()) / 1e6);

    auto *bank = flow->findChild<QComboBox *>(QStringLiteral("CmbBank"));
    int at = -1;
    for (int i = 0; bank && i < bank->count(); ++i)
        if (bank->itemData(i).toString() == bigAccount)
            at = i;
    if (at < 0 && bank)
        at = std::min(1, bank->count() - 1);
    t.restart();
    grid.start();
    bank->setCurrentIndex(at);
    f.flowAccount.push_back(grid.wait());
    waitForFooter(flow);
    f.flowAccountTotal.push_back(double(t.nsecsElapsed()) / 1e6);

    waitForFooter(flow);
    grid.start();
    flow->findChild<QCheckBox *>(QStringLiteral("ChkDateRange"))->setChecked(true);
    f.flowDates.push_back(grid.wait());
    waitForFooter(flow);
    delete flow;

    t.restart();
    auto *analysis = new TFQuery(AnalysisKind::Expense);
    analysis->resize(1366, 768);
    analysis->show();
    paintNow(analysis);
    f.analysisOpen.push_back(double(t.nsecsElapsed()) / 1e6);
    t.restart();
    const auto starts = analysis->findChildren<QDateEdit *>();
    QDateEdit *start = nullptr;
    for (QDateEdit *d : starts)
        if (!start || d->date() < start->date())
            start = d;
    if (start)
        start->setDate(QDate(2000, 1, 1));
    paintNow(analysis);
    f.analysisDates.push_back(double(t.nsecsElapsed()) / 1e6);
    delete analysis;
    plainReads(conn, f);
}

void report(const QString &ledger, const QString &what, const std::vector<double> &v, const QString &unit,
            const QString &target)
{
    out() << QStringLiteral("%1 | %2 | median %3 %4 | runs %5 | target %6\n")
                 .arg(ledger, -12)
                 .arg(what, -44)
                 .arg(median(v), 8, 'f', 1)
                 .arg(unit)
                 .arg(v.size())
                 .arg(target);
    out().flush();
}

int benchLedger(const QString &ledger, int runs)
{
    const QString label = QFileInfo(ledger).completeBaseName();
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/castrel-bench-windows-XXXXXX"));
    const QString work = dir.filePath(currentEdition().code + QStringLiteral(".mdb"));
    if (!QFile::copy(ledger, work)) {
        out() << "cannot copy " << ledger << '\n';
        return 1;
    }
    QFile(work).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    Figures f;
    {
        // The program folder's first start upgrades the copy once.
        ScriptedMessages messages;
        Tsysvalue sysvalue(dir.path());
        startUpgradeWorker();
        if (!waitForUpgradeWorker())
            return 1;
    }
    qint64 entries = 0;
    for (int run = 0; run < runs; ++run) {
        warm(work);
        f.bareWarm.push_back(timeChild({QStringLiteral("--bare-child")}));
        f.loginWarm.push_back(timeChild({QStringLiteral("--login-child"), dir.path()}));
        evict(work);
        f.loginCold.push_back(timeChild({QStringLiteral("--login-child"), dir.path()}));
        warm(work);

        ScriptedMessages messages;  // the balance question: Cancel
        Tsysvalue sysvalue(dir.path());
        sysvalue.QueryStartDate = QStringLiteral("2009-01-01 00:00:00");  // as the main window sets it
        Connection &conn = sysvalue.connection();
        entries = conn.scalar(QStringLiteral("select count(*) from consume_record")).toLongLong();
        windowRun(conn, mostUsedAccount(conn), f);
    }
    const QString name = QStringLiteral("%1 (%2)").arg(label).arg(entries);
    const double floor = median(f.bareWarm);
    const QString loginTarget = QStringLiteral("%1 ms (2x a bare window)").arg(2 * floor, 0, 'f', 0);
    report(name, QStringLiteral("bare window, start to painted (floor)"), f.bareWarm, QStringLiteral("ms"), QStringLiteral("-"));
    report(name, QStringLiteral("login window, warm"), f.loginWarm, QStringLiteral("ms"), loginTarget);
    report(name, QStringLiteral("login window, cold"), f.loginCold, QStringLiteral("ms"), loginTarget);
    report(name, QStringLiteral("帐户流水查询 opened, first screen"), f.flowOpen, QStringLiteral("ms"), QStringLiteral("300 ms"));
    report(name, QStringLiteral("帐户流水查询 opened, memory held (first run)"), f.flowMemory, QStringLiteral("MB"), QStringLiteral("100 MB"));
    report(name, QStringLiteral("帐户流水查询 opened, footer total shown"), f.flowTotal, QStringLiteral("ms"), QStringLiteral("-"));
    report(name, QStringLiteral("帐户流水查询 account chosen"), f.flowAccount, QStringLiteral("ms"), QStringLiteral("300 ms"));
    report(name, QStringLiteral("帐户流水查询 account chosen, footer and check"), f.flowAccountTotal, QStringLiteral("ms"), QStringLiteral("-"));
    report(name, QStringLiteral("帐户流水查询 date range ticked"), f.flowDates, QStringLiteral("ms"), QStringLiteral("300 ms"));
    report(name, QStringLiteral("支出分析 opened, first screen"), f.analysisOpen, QStringLiteral("ms"), QStringLiteral("300 ms"));
    report(name, QStringLiteral("支出分析 start date moved"), f.analysisDates, QStringLiteral("ms"), QStringLiteral("300 ms"));
    report(name, QStringLiteral("plain: flow statement, every row"), f.plainWhole, QStringLiteral("ms"), QStringLiteral("-"));
    report(name, QStringLiteral("plain: flow statement, first screen"), f.plainScreen, QStringLiteral("ms"), QStringLiteral("-"));
    return 0;
}

// dst := src with each entry `times` times over (see the file's head).
int grow(const QString &src, const QString &dst, int times)
{
    if (QFile::exists(dst)) {
        out() << dst << ": exists; not overwritten\n";
        return 1;
    }
    const QString part = dst + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(src, part)) {
        out() << "cannot copy " << src << '\n';
        return 1;
    }
    QFile(part).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    try {
        Connection c;
        c.open(part);
        c.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        QStringList cols = c.columns(QStringLiteral("consume_record"));
        cols.removeIf([](const QString &n) { return n.compare(QLatin1String("sn"), Qt::CaseInsensitive) == 0; });
        QStringList from = cols;
        for (QString &n : from)
            if (n.compare(QLatin1String("RecordId"), Qt::CaseInsensitive) == 0)
                n = QStringLiteral("substr(RecordId,1,3)||:copy||substr(RecordId,4)");
        Transaction tx(c);
        const qint64 last = c.scalar(QStringLiteral("select max(sn) from consume_record")).toLongLong();
        for (int k = 1; k < times; ++k) {
            Statement ins = c.prepare(QStringLiteral("insert into consume_record(%1) select %2 from consume_record where sn<=:last order by sn")
                                          .arg(cols.join(QLatin1Char(',')), from.join(QLatin1Char(','))));
            ins.bind(QStringLiteral("copy"), QString::number(k)).bind(QStringLiteral("last"), last);
            ins.exec();
        }
        Statement bal = c.prepare(QStringLiteral("update BankType set RMoney=RMoney*:times"));
        bal.bind(QStringLiteral("times"), times);
        bal.exec();
        tx.commit();
        out() << dst << ": " << c.scalar(QStringLiteral("select count(*) from consume_record")).toLongLong()
              << " entries\n";
    } catch (const DbError &e) {
        out() << e.message() << '\n';
        return 1;
    }
    return QFile::rename(part, dst) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--bare-child"))
        return bareChild();
    if (args.value(0) == QLatin1String("--login-child"))
        return loginChild(args.value(1));
    if (args.value(0) == QLatin1String("--grow"))
        return grow(args.value(1), args.value(2), std::max(2, args.value(3).toInt()));

    CurrentUser = TuserLog{};
    CurrentUser.UserId = QStringLiteral("HRH00000001");
    CurrentUser.UserName = S(840);
    CurrentUser.Admin = true;
    CurrentUser.query = true;

    int runs = 3;
    QStringList ledgers;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else
            ledgers << args[i];
    }
    if (ledgers.isEmpty()) {
        out() << "usage: bench_windows [--runs N] LEDGER...\n";
        return 2;
    }
    int rc = 0;
    for (const QString &l : ledgers)
        rc |= benchLedger(l, runs);
    return rc;
}
