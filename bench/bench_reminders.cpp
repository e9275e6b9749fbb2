// The login's calendar reminders with every kind switched on, as the
// administrator (every person's rows), on ledgers of different sizes: the
// rebuild that the login runs, and for comparison the statements that
// re-total the whole ledger per day (what the rebuild used to run), the two
// interleaved. Prints one line per figure: median and 95th percentile.
//
//   bench_reminders LEDGER... [--runs N]
//
// Ledgers: `castrel-tool demo PATH --years 10 --persons 18` (about 100,000
// entries) and `--persons 180` (about a million); the same ten years, so
// the reminders report the same days. Each ledger is copied first (the
// rebuild writes CalMsg).
#include "ini.h"
#include "reminders.h"
#include "schema.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace castrel;

namespace {

void line(const QString &s)
{
    std::fprintf(stdout, "%s\n", s.toUtf8().constData());
    std::fflush(stdout);
}

QString figures(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const double p95 = v[std::min(v.size() - 1, size_t(std::ceil(v.size() * 0.95)) - 1)];
    return QStringLiteral("median %1 ms | p95 %2 ms | runs %3").arg(v[v.size() / 2], 0, 'f', 1).arg(p95, 0, 'f', 1).arg(v.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList ledgers = app.arguments().mid(1);
    int runs = 9;
    const int r = ledgers.indexOf(QStringLiteral("--runs"));
    if (r >= 0) {
        runs = ledgers.value(r + 1).toInt();
        ledgers = ledgers.mid(0, r) + ledgers.mid(r + 2);
    }
    if (ledgers.isEmpty() || runs < 1) {
        line(QStringLiteral("usage: bench_reminders LEDGER... [--runs N]"));
        return 2;
    }
    QTemporaryDir tmp;
    IniFile ini(tmp.filePath(QStringLiteral("Tesmira.ini")));
    for (const QString &kind : reminderKinds())
        ini.writeBool(S(132), kind, true);
    TuserLog admin;
    admin.UserId = QStringLiteral("HRH00000001");
    admin.Admin = true;

    for (const QString &ledger : ledgers) {
        const QString work = tmp.filePath(QStringLiteral("work.mdb"));
        QFile::remove(work);
        if (!QFile::copy(ledger, work)) {
            line(QStringLiteral("%1: cannot copy").arg(ledger));
            return 1;
        }
        Connection c;
        c.open(work);
        const UpgradeResult up = upgradeSchema(c, currentEdition().code);  // an older ledger gets its day totals
        if (!up.ok) {
            line(QStringLiteral("%1: upgrade failed: %2").arg(ledger, up.error));
            return 1;
        }
        const qint64 entries = c.scalar(QStringLiteral("select count(*) from consume_record")).toLongLong();
        Statement old = c.prepare(QStringLiteral(
            "select count(*) from (select Format(RDate,'yyyy-mm-dd'),sum(Rmoney) from consume_record"
            " where Customer like '%' and RecordId like 'SRH%' group by RDate"
            " union all select Format(RDate,'yyyy-mm-dd'),sum(Rmoney) from consume_record"
            " where Customer like '%' and RecordId like 'XFH%' group by RDate"
            " union all select Format(RDate,'yyyy-mm-dd'),sum(Rmoney) from consume_record"
            " where Customer like '%' and RecordId like 'BCK%' and Rmoney>0 group by RDate)"));
        std::vector<double> rebuild, retotal;
        int rows = 0;
        rebuildReminderTable(c, ini, admin);  // warm the cache
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            rows = int(rebuildReminderTable(c, ini, admin).size());
            rebuild.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            old.reset();
            old.next();
            retotal.push_back(t.nsecsElapsed() / 1e6);
        }
        const QString name = QStringLiteral("%1 (%2 entries)").arg(ledger).arg(entries);
        line(QStringLiteral("%1 | reminders rebuilt, every kind, %2 days | %3").arg(name).arg(rows).arg(figures(rebuild)));
        line(QStringLiteral("%1 | daily totals re-totalled from the ledger | %2").arg(name, figures(retotal)));
    }
    return 0;
}
