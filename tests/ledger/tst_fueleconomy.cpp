// Fuel economy from full tank to full tank: a table of fill-up sequences
// and the stretches they yield, worked out by hand; litres per 100 km.
#include "fueleconomy.h"

#include <QtTest>

using namespace castrel;

namespace {
// "MM-DD F|P quantity [reading] [missed]": F a full tank, P a partial one;
// quantity in litres ("0" for none); reading "-" or absent for none; the
// word "missed" marks a fill-up after a missed one. All in 2024.
QVector<FuelFill> fills(const QStringList &lines)
{
    QVector<FuelFill> out;
    for (const QString &line : lines) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        FuelFill fill;
        fill.date = QDate::fromString(QStringLiteral("2024-") + f[0], Qt::ISODate);
        fill.full = f[1] == QLatin1String("F");
        // Quantities are kept in thousandths, so "10.5" becomes 10500 and "0" becomes 0, the
        // unknown quantity.
        fill.quantity = qRound64(f[2].toDouble() * 1000);
        // The fourth token counts as a reading only when it is neither "-" nor "missed", so "03-05
        // P 10 missed" has no reading.
        if (f.size() > 3 && f[3] != QLatin1String("-") && f[3] != QLatin1String("missed"))
            fill.reading = f[3].toLongLong();
        // The mark is searched among all the tokens, so it may follow a reading.
        fill.missedBefore = f.contains(QStringLiteral("missed"));
        out.push_back(fill);
    }
    return out;
}

// "MM-DD..MM-DD km litres" per stretch.
QStringList stretches(const QVector<FuelStretch> &s)
{
    QStringList out;
    for (const FuelStretch &x : s)
        out << QStringLiteral("%1..%2 %3 %4")
                   .arg(x.from.toString(QStringLiteral("MM-dd")), x.to.toString(QStringLiteral("MM-dd")))
                   .arg(x.km)
                   .arg(double(x.quantity) / 1000.0);
    return out;
}
} // namespace

class TstFuelEconomy : public QObject {
    Q_OBJECT
private slots:
    void stretchesFromFullToFull_data()
    {
        QTest::addColumn<QStringList>("fills");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << QStringList{} << QStringList{};
        QTest::newRow("the first fill-up alone") << QStringList{"03-01 F 40 10000"} << QStringList{};
        // 10500 - 10000 = 500 km. Only the closing 36 litres count, since the first 40 filled the
        // tank before the stretch began.
        QTest::newRow("two full tanks: the first one's litres not counted")
            << QStringList{"03-01 F 40 10000", "03-10 F 36 10500"} << QStringList{"03-01..03-10 500 36"};
        // 10 + 26 = 36 litres over 500 km. The partial fill-up's reading, 10200, is not used.
        QTest::newRow("a partial one added to the next full one")
            << QStringList{"03-01 F 40 10000", "03-05 P 10 10200", "03-10 F 26 10500"}
            << QStringList{"03-01..03-10 500 36"};
        // 5 + 10.5 + 20.5 = 36 litres over 500 km.
        QTest::newRow("two partial ones")
            << QStringList{"03-01 F 40 10000", "03-03 P 5", "03-05 P 10.5", "03-10 F 20.5 10500"}
            << QStringList{"03-01..03-10 500 36"};
        // 20 + 25 = 45 litres over 10600 - 10000 = 600 km.
        QTest::newRow("a partial one needs no reading")
            << QStringList{"03-01 F 40 10000", "03-05 P 20 -", "03-15 F 25 10600"}
            << QStringList{"03-01..03-15 600 45"};
        QTest::newRow("partial ones before the first full one are not counted")
            << QStringList{"02-20 P 15 9700", "03-01 F 40 10000", "03-10 F 36 10500"}
            << QStringList{"03-01..03-10 500 36"};
        QTest::newRow("only partial ones") << QStringList{"03-01 P 15 9700", "03-10 P 20 10000"} << QStringList{};
        QTest::newRow("three stretches in a row")
            << QStringList{"01-01 F 40 10000", "01-20 F 30 10400", "02-10 F 35 10900", "03-01 F 33 11350"}
            << QStringList{"01-01..01-20 400 30", "01-20..02-10 500 35", "02-10..03-01 450 33"};
        // Nothing ends at 04-20. That fill-up anchors the next stretch: 11750 - 11300 = 450 km on
        // 36 litres.
        QTest::newRow("a missed fill-up breaks the chain; the marked full one is the new anchor")
            << QStringList{"03-01 F 40 10000", "04-20 F 30 11300 missed", "04-28 F 36 11750"}
            << QStringList{"04-20..04-28 450 36"};
        // The marked partial fill-up voids 03-01..03-10, and 03-10 anchors 10900 - 10500 = 400 km
        // on 30 litres.
        QTest::newRow("a marked partial one breaks the chain until the next full one")
            << QStringList{"03-01 F 40 10000", "03-05 P 10 missed", "03-10 F 26 10500", "03-20 F 30 10900"}
            << QStringList{"03-10..03-20 400 30"};
        QTest::newRow("pending partial ones are dropped at a break")
            << QStringList{"03-01 F 40 10000", "03-05 P 10", "03-10 F 26 10500 missed", "03-20 F 30 10900"}
            << QStringList{"03-10..03-20 400 30"};
        QTest::newRow("a missed mark on the very first fill-up changes nothing")
            << QStringList{"03-01 F 40 10000 missed", "03-10 F 36 10500"} << QStringList{"03-01..03-10 500 36"};
        QTest::newRow("a full one without a reading breaks the chain")
            << QStringList{"03-01 F 40 10000", "03-10 F 36 -", "03-20 F 30 10900", "03-30 F 31 11300"}
            << QStringList{"03-20..03-30 400 31"};
        // A quantity of 0 voids the stretch in progress, and 03-10 becomes the next anchor.
        QTest::newRow("a fill-up of unknown quantity breaks the chain")
            << QStringList{"03-01 F 40 10000", "03-05 P 0 10200", "03-10 F 26 10500", "03-20 F 30 10900"}
            << QStringList{"03-10..03-20 400 30"};
        QTest::newRow("a full one of unknown quantity with a reading is a new anchor")
            << QStringList{"03-01 F 40 10000", "03-10 F 0 10500", "03-20 F 30 10900"}
            << QStringList{"03-10..03-20 400 30"};
        // The 2-litre top-up at reading 10000 becomes the anchor. Neither the 40 nor the 2 litres
        // count, leaving 36 litres over 500 km.
        QTest::newRow("topping up at the same reading moves the anchor and counts nothing")
            << QStringList{"03-01 F 40 10000", "03-01 F 2 10000", "03-10 F 36 10500"}
            << QStringList{"03-01..03-10 500 36"};
        QTest::newRow("a reading going back, left out by the caller, breaks the chain")
            << QStringList{"03-01 F 40 10000", "03-10 F 36 -", "03-20 F 30 10900"} << QStringList{};
        // 9500 lies below the anchor's 10000, so no stretch ends at 03-10 or at 03-20. 03-20
        // anchors the stretch that follows.
        QTest::newRow("a reading below the anchor given anyway counts nothing")
            << QStringList{"03-01 F 40 10000", "03-10 F 36 9500", "03-20 F 30 10900", "03-30 F 31 11300"}
            << QStringList{"03-20..03-30 400 31"};
        QTest::newRow("partial ones with readings: the readings do not matter")
            << QStringList{"03-01 F 40 10000", "03-04 P 8 10150", "03-07 P 8 10300", "03-10 F 20 10500"}
            << QStringList{"03-01..03-10 500 36"};
        QTest::newRow("a stretch over a month's end belongs to its closing fill-up")
            << QStringList{"01-28 F 40 10000", "02-06 F 36 10500"} << QStringList{"01-28..02-06 500 36"};
        QTest::newRow("two fill-ups on one day, the second closing the stretch")
            << QStringList{"03-01 F 40 10000", "03-10 P 10 -", "03-10 F 26 10500"}
            << QStringList{"03-01..03-10 500 36"};
        // 12.5 + 30 = 42.5 kWh over 2300 - 2000 = 300 km.
        QTest::newRow("kWh of an electric car, the same rule")
            << QStringList{"03-01 F 50 2000", "03-04 P 12.5 -", "03-08 F 30 2300"}
            << QStringList{"03-01..03-08 300 42.5"};
        // 20 + 25 = 45 litres over 600 km. The missed mark then voids 03-15..04-20, and 04-20
        // anchors 450 km on 36 litres.
        QTest::newRow("the worked example of the rule")
            << QStringList{"03-01 F 40 10000", "03-09 P 20 -", "03-15 F 25 10600", "04-20 F 30 11300 missed",
                           "04-28 F 36 11750"}
            << QStringList{"03-01..03-15 600 45", "04-20..04-28 450 36"};
        // The unknown quantity of 03-05 voids the chain, and the 10 litres of 03-06 go with it.
        // 03-10 anchors, then 5 + 25 = 30 litres over 400 km.
        QTest::newRow("a break, partial ones, then two full ones")
            << QStringList{"03-01 F 40 10000", "03-05 P 0", "03-06 P 10", "03-10 F 26 10500", "03-12 P 5",
                           "03-20 F 25 10900"}
            << QStringList{"03-10..03-20 400 30"};
    }
    void stretchesFromFullToFull()
    {
        QFETCH(QStringList, fills);
        QFETCH(QStringList, expected);
        // The helper is called as ::fills because the fetched local variable of the same name
        // hides it.
        QCOMPARE(stretches(fuelStretches(::fills(fills))), expected);
    }

    void per100()
    {
        // 45000 thousandths is 45 litres: 45 / 600 × 100 = 7.5 per 100 km.
        QCOMPARE(per100Km(45000, 600).value(), 7.5);
        // 45 + 36 = 81 litres over 600 + 450 = 1050 km is 7.714…, rounded to two decimals by
        // default.
        QCOMPARE(per100Km(81000, 1050).value(), 7.71);  // the worked example's two months
        // The third argument asks for three decimals.
        QCOMPARE(per100Km(81000, 1050, 3).value(), 7.714);
        // 0.001 litres over 1000 km is 0.0001 per 100 km, which rounds to 0.
        QCOMPARE(per100Km(1, 1000).value(), 0.0);
        // Zero km gives an empty result.
        QVERIFY(!per100Km(36000, 0));
    }
};

QTEST_MAIN(TstFuelEconomy)
#include "tst_fueleconomy.moc"
