// Saves expense bills into an existing database one after another, through
// the bills' own saving code, until it is killed or has saved the number
// asked for. After each commit it prints "saved ID" for every entry of the
// bill (and flushes), so whoever kills it knows which entries were
// committed.
//
//   fault_billsaver DATABASE SEED [BILLS]
#include "bill.h"
#include "billfields.h"
#include "db.h"

#include <QCoreApplication>
#include <QDate>
#include <cstdio>
#include <random>

using namespace castrel;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const quint32 seed = quint32(QByteArray(argv[2]).toULongLong());
    const int bills = argc > 3 ? QByteArray(argv[3]).toInt() : 1000000;
    std::mt19937 dice(seed);
    try {
        Connection conn;
        conn.open(QString::fromLocal8Bit(argv[1]), Connection::Mode::ReadWrite);
        Statement leaf = conn.prepare(QStringLiteral(
            "select TreeNodeID,TreeNodeCaption from TreeStruMx where TreeCode='consume_type' and HasChildren<>'是'"));
        QVector<CategoryChoice> categories;
        while (leaf.next())
            categories.push_back({leaf.text(0), leaf.text(1), QStringLiteral(" "), 0});
        Bill bill(BillKind::Expense, conn, QStringLiteral("HRH00000001"), true);
        if (categories.isEmpty() || !bill.setUp())
            return 3;
        bill.afterWrite = [](DayBill &b) {
            for (int r = 0; r < b.buffer().rowCount(); ++r)
                std::printf("saved %s\n", qPrintable(b.buffer().value(r, billfields::F_RECORDID).toString()));
            std::fflush(stdout);
        };
        for (int i = 0; i < bills; ++i) {
            bill.setDay(QDate(2024, 1, 1).addDays(int(dice() % 366)));
            const int rows = 1 + int(dice() % 4);
            for (int r = 0; r < rows; ++r) {
                if (!bill.buffer().isEmpty())
                    bill.newRow();
                bill.chooseCategory(categories[int(dice() % categories.size())]);
                bill.typeAmount(QString::number(1 + dice() % 50000) + QStringLiteral(".25"));
                bill.chooseAccount(int(dice() % bill.accounts().size()));
                bill.choosePerson(0);
            }
            if (bill.save() != Bill::SaveResult::Saved)
                return 4;
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
