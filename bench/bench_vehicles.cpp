// 用车成本 on large ledgers: one vehicle's year and every vehicle's year as
// the window and castrel-tool compute them, against plain statements that
// read the same rows (the same columns and date span, stepped to the end),
// the two interleaved. Prints median and 95th percentile beside the
// targets: one vehicle's year within 300 ms, every vehicle's within 1 s;
// and 概览 (the overview) within 300 ms.
//
//   bench_vehicles LEDGER... [--runs N] [--year Y]
//
// Ledgers: `castrel-tool demo PATH --years 10 --persons 180` (about a
// million entries). Each is copied and brought up to date first.
#include "overview.h"
#include "schema.h"
#include "sysvalue.h"
#include "vehiclecost.h"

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

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    auto take = [&args](const QString &name, int fallback) {
        const int i = args.indexOf(name);
        if (i < 0)
            return fallback;
        const int v = args.value(i + 1).toInt();
        args.remove(i, 2);
        return v;
    };
    const int runs = take(QStringLiteral("--runs"), 9);
    int year = take(QStringLiteral("--year"), 0);
    if (args.isEmpty() || runs < 1) {
        line(QStringLiteral("usage: bench_vehicles LEDGER... [--runs N] [--year Y]"));
        return 2;
    }
    QTemporaryDir tmp;
    for (const QString &ledger : args) {
        const QString work = tmp.filePath(QStringLiteral("work.mdb"));
        QFile::remove(work);
        if (!QFile::copy(ledger, work)) {
            line(QStringLiteral("%1: cannot copy").arg(ledger));
            return 1;
        }
        Connection c;
        c.open(work);
        const UpgradeResult up = upgradeSchema(c, currentEdition().code);
        if (!up.ok) {
            line(QStringLiteral("%1: upgrade failed: %2").arg(ledger, up.error));
            return 1;
        }
        const qint64 entries = c.scalar(QStringLiteral("select count(*) from consume_record")).toLongLong();
        if (year <= 0)  // the last whole year
            year = c.scalar(QStringLiteral("select max(Rdate) from consume_record")).toString().left(4).toInt() - 1;
        const QString vehicle = c.scalar(QStringLiteral("select min(VehicleId) from Vehicle")).toString();
        const QDate first(year, 1, 1), last(year, 12, 31);

        // The rows the report reads (its year and the three months either
        // side), read by plain statements.
        const QString plainSql = QStringLiteral(
            "select a.RecordId,a.Rdate,a.VehicleId,a.RMoney,a.piaohao,a.TreeNodeID,a.FuelQty,a.FullFill,a.MissedFill "
            "from consume_record a where substr(a.RecordId,1,3)='XFH' %1 and a.Rdate>=:from and a.Rdate<=:to "
            "order by a.Rdate, a.sn");
        Statement plainOne = c.prepare(plainSql.arg(QStringLiteral("and a.VehicleId=:v")));
        Statement plainAll = c.prepare(plainSql.arg(QString()));
        auto step = [&](Statement &s, bool one) {
            s.reset();
            s.bind(QStringLiteral("from"), first.addMonths(-3).toString(Qt::ISODate))
                .bind(QStringLiteral("to"), last.addMonths(3).toString(Qt::ISODate));
            if (one)
                s.bind(QStringLiteral("v"), vehicle);
            qint64 n = 0;
            while (s.next())
                ++n;
            return n;
        };
        VehicleCostOptions oneOptions, allOptions;
        oneOptions.vehicleId = vehicle;
        oneOptions.year = allOptions.year = year;
        vehicleCost(c, allOptions);  // warm the cache
        std::vector<double> one, all, plain1, plainN, glance;
        qint64 rowsOne = 0, rowsAll = 0;
        int reportRows = 0;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            reportRows = int(vehicleCost(c, oneOptions).rows.size());
            one.push_back(ms(t));
            t.restart();
            rowsOne = step(plainOne, true);
            plain1.push_back(ms(t));
            t.restart();
            vehicleCost(c, allOptions);
            all.push_back(ms(t));
            t.restart();
            rowsAll = step(plainAll, false);
            plainN.push_back(ms(t));
            t.restart();
            overview(c, year, last);
            glance.push_back(ms(t));
        }
        const QString name = QStringLiteral("%1 (%2 entries, year %3)").arg(ledger).arg(entries).arg(year);
        line(QStringLiteral("%1 | 用车成本 one vehicle (%2 rows shown) | %3 | target 300 ms")
                 .arg(name).arg(reportRows).arg(figures(one)));
        line(QStringLiteral("%1 | plain statement, the same %2 entries | %3").arg(name).arg(rowsOne).arg(figures(plain1)));
        line(QStringLiteral("%1 | 用车成本 every vehicle | %2 | target 1000 ms").arg(name, figures(all)));
        line(QStringLiteral("%1 | plain statement, the same %2 entries | %3").arg(name).arg(rowsAll).arg(figures(plainN)));
        line(QStringLiteral("%1 | 概览 (every vehicle's year, reminders, day totals, balances) | %2 | target 300 ms")
                 .arg(name, figures(glance)));
    }
    return 0;
}
