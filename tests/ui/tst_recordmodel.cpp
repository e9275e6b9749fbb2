// The table model over a record buffer, watched by QAbstractItemModelTester
// through every kind of buffer change.
#include "db.h"
#include "recordmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace castrel;

namespace {
// Builds a field definition from the four settings these tests vary.
FieldDef fd(const QString &name, FieldType type, const QString &format = QString(), bool readOnly = false)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.displayFormat = format;
    f.readOnly = readOnly;
    return f;
}
// The rows of table t after the last id read, a page at a time.
class TablePages : public RowSource {
public:
    explicit TablePages(Connection &db) : db_(db) {}
    // Reads a page from the row after the last id read, ordered by id, so pages neither overlap
    // nor skip rows. A short page means the table is used up; a full page records the new lower
    // bound.
    bool fetch(RecordBuffer &buffer, int limit) override
    {
        Statement q = db_.prepare(QStringLiteral("select id,je from t where id>:after order by id limit :n"));
        q.bind(QStringLiteral("after"), after_).bind(QStringLiteral("n"), limit);
        // Appends at most limit rows to the buffer and says how many were read.
        const int read = buffer.appendRows(q, limit);
        if (read < limit)
            return false;
        // Column 0 of the statement as it stands after appendRows gives the id that the next page
        // starts after.
        after_ = q.text(0);
        return true;
    }

private:
    Connection &db_;
    QString after_;
};
} // namespace

class TstRecordModel : public QObject {
    Q_OBJECT
private slots:
    // Typed text (TypedTextRole): the field's check first, then the text
    // read as the field's type, then the write; refused text writes nothing
    // and says why (a check may refuse without a word, having dealt with it).
    void typedTextIsCheckedReadAndWritten_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("shown");    // the cell afterwards
        QTest::addColumn<QString>("refusal");  // part of the reason; "" for none
        // Columns: the field written, the typed text, whether setData accepts it, the cell text
        // afterwards, and a fragment expected in the refusal. A refused write leaves the stored
        // 1.00, 7 or was showing.
        QTest::newRow("amount") << "je" << "12.5" << true << "12.50" << "";
        // The 0.00 display format has no grouping, so 1,234.5 is read as 1234.5 and shown as
        // 1234.50.
        QTest::newRow("amount with thousands") << "je" << "1,234.5" << true << "1234.50" << "";
        QTest::newRow("amount, comma misplaced") << "je" << "12,34" << false << "1.00" << "\"12,34\"";
        QTest::newRow("amount, five decimals") << "je" << "1.23456" << false << "1.00" << "1.23456";
        QTest::newRow("amount cleared") << "je" << "" << true << "" << "";
        QTest::newRow("whole number") << "n" << "42" << true << "42" << "";
        QTest::newRow("no whole number") << "n" << "4x" << false << "7" << "\"4x\"";
        QTest::newRow("text the check takes") << "remark" << "ok" << true << "ok" << "";
        QTest::newRow("text refused with a word") << "remark" << "bad" << false << "was" << "no bad";
        QTest::newRow("text refused silently") << "remark" << "mine" << false << "was" << "";
    }
    void typedTextIsCheckedReadAndWritten()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(QString, shown);
        QFETCH(QString, refusal);
        Connection db;
        db.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
        db.exec(QStringLiteral("create table t(remark text, je integer, n integer)"));
        // je is stored as 10000, which shows as 1.00.
        db.exec(QStringLiteral("insert into t values('was',10000,7)"));
        RecordBuffer buf;
        buf.setFields({fd(QStringLiteral("remark"), FieldType::Text), fd(QStringLiteral("je"), FieldType::Money, QStringLiteral("0.00")),
                       fd(QStringLiteral("n"), FieldType::Integer)});
        Statement q = db.prepare(QStringLiteral("select * from t"));
        buf.load(q);
        RecordModel model(&buf);
        QStringList seen;
        // Registered under REMARK while the field is named remark, so the check is found
        // regardless of letter case. It records every row and text it is asked about.
        model.setTextCheck(QStringLiteral("REMARK"), [&](int row, const QString &t, QString &why) {
            seen << QString::number(row) + QLatin1Char(':') + t;
            if (t == QLatin1String("bad"))
                why = QStringLiteral("no bad");
            // Only ok is taken. bad is refused with a reason, and mine is refused with no reason
            // set.
            return t == QLatin1String("ok");
        });
        const int column = buf.fieldIndex(field);
        QCOMPARE(model.setData(model.index(0, column), text, RecordModel::TypedTextRole), taken);
        QCOMPARE(model.data(model.index(0, column)).toString(), shown);
        if (refusal.isEmpty())
            QVERIFY2(model.refusal().isEmpty(), qPrintable(model.refusal()));
        else
            QVERIFY2(model.refusal().contains(refusal), qPrintable(model.refusal()));
        // The check records nothing for je and n, showing that it runs only for its own field.
        QCOMPARE(seen.isEmpty(), field != QLatin1String("remark"));  // only that field's check runs
    }

    // A buffer read page by page: the view's fetchMore reads the next page,
    // and the model announces exactly the rows added.
    void fetchesPagesAsTheViewAsks()
    {
        Connection db;
        db.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
        db.exec(QStringLiteral("create table t(id text, je integer)"));
        // 1200 rows with ids R00001 to R01200 and je equal to x times 10000.
        db.exec(QStringLiteral("with recursive c(x) as (select 1 union all select x+1 from c where x<1200)"
                               " insert into t select printf('R%05d',x), x*10000 from c"));
        RecordBuffer buf;
        buf.setFields({fd(QStringLiteral("id"), FieldType::Text), fd(QStringLiteral("je"), FieldType::Money)});
        RecordModel model(&buf);
        // Opening with a first page of 100 rows leaves more to fetch.
        buf.open(std::make_unique<TablePages>(db), 100);
        QCOMPARE(model.rowCount(), 100);
        QVERIFY(model.canFetchMore(QModelIndex()));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.fetchMore(QModelIndex());
        // One fetchMore appends one page of kPageRows rows and announces them with a single
        // rowsInserted. Row 100 is then R00101.
        QCOMPARE(model.rowCount(), 100 + RecordModel::kPageRows);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(model.data(model.index(100, 0)).toString(), QStringLiteral("R00101"));
        // The tester fetches pages of its own and checks each insertion.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        while (model.canFetchMore(QModelIndex()))
            model.fetchMore(QModelIndex());
        QCOMPARE(model.rowCount(), 1200);
        QCOMPARE(model.data(model.index(1199, 0)).toString(), QStringLiteral("R01200"));
    }

    void followsEveryBufferChange()
    {
        Connection db;
        db.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
        db.exec(QStringLiteral("create table t(id text, je integer, rq text)"));
        db.exec(QStringLiteral("insert into t values('a',10000,'2024-01-01'),('b',20000,'2024-01-02'),('c',30000,null)"));

        RecordBuffer buf;
        RecordModel model(&buf);
        // The tester is attached before any field exists, so it watches every change below.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        FieldDef je = fd(QStringLiteral("je"), FieldType::Money, QStringLiteral("0.00"));
        je.caption = QStringLiteral("金额");
        buf.setFields({fd(QStringLiteral("id"), FieldType::Text, QString(), true), je,
                       fd(QStringLiteral("rq"), FieldType::Date, QStringLiteral("yyyy-mm-dd"))});
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("金额"));
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("id"));

        Statement q = db.prepare(QStringLiteral("select * from t order by id"));
        buf.load(q);
        // setFields and load each reset the model once.
        QCOMPARE(resets.count(), 2);
        QCOMPARE(model.rowCount(), 3);
        // Row 1 is b, whose je of 20000 shows as 2.00 and is 2 units as a Money value.
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("2.00"));
        QCOMPARE(model.data(model.index(1, 2), Qt::EditRole).toDate(), QDate(2024, 1, 2));
        QCOMPARE(model.data(model.index(1, 1), RecordModel::ValueRole).value<Money>(), Money::fromUnits(2));
        QVERIFY(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
        // The id field was made read-only through fd's last argument, so it is not editable.
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

        // Edit role writes through the buffer, making the row current.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Edit-role text "7.5" is stored as 750 cents in row 2, makes row 2 current, and emits one
        // dataChanged.
        QVERIFY(model.setData(model.index(2, 1), QStringLiteral("7.5")));
        QCOMPARE(buf.currentRow(), 2);
        QCOMPARE(buf.money(2, QStringLiteral("je")), Money::fromCents(750));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!model.setData(model.index(2, 0), QStringLiteral("x")));  // read-only field
        QVERIFY(buf.post());

        // An appended row shows at once as row 4, and cancel removes it again.
        QVERIFY(buf.append());
        QCOMPARE(model.rowCount(), 4);
        buf.setValue(QStringLiteral("id"), QStringLiteral("d"));
        buf.cancel();
        QCOMPARE(model.rowCount(), 3);
        buf.setCurrentRow(0);
        // Inserted at current row 0 and posted, so row 0 shows 0. Deleting that current row
        // returns the count to 3.
        QVERIFY(buf.insert());
        buf.setValue(QStringLiteral("id"), QStringLiteral("0"));
        QVERIFY(buf.post());
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("0"));
        QVERIFY(buf.deleteCurrent());
        QCOMPARE(model.rowCount(), 3);

        // Hides the source rows whose column 0 is b, leaving a and c, so view row 1 is c.
        buf.setFilter([](const RecordBuffer &b, int s) { return b.sourceValue(s, 0).toString() != QLatin1String("b"); });
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("c"));

        FieldDef wider = buf.field(1);
        wider.caption = QStringLiteral("收入金额");
        QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
        // Changing only the caption of a copied definition and passing it back raises one
        // headerDataChanged.
        buf.updateField(wider);
        QCOMPARE(headers.count(), 1);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("收入金额"));

        // Computed columns written in bulk: no editing state, one signal.
        QSignalSpy bulk(&model, &QAbstractItemModel::dataChanged);
        // buf.rowCount() is 2 under the filter. Row 1, which is c, gets Money::fromUnits(2) and
        // therefore shows 2.00.
        for (int r = 0; r < buf.rowCount(); ++r)
            buf.store(r, 1, QVariant::fromValue(Money::fromUnits(r + 1)));
        QCOMPARE(buf.state(), RecordBuffer::State::Browse);
        QCOMPARE(bulk.count(), 0);
        // store emits nothing and leaves the buffer in browse state, so the model learns of the
        // bulk write only from this one valuesChanged.
        emit buf.valuesChanged();
        QCOMPARE(bulk.count(), 1);
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("2.00"));

        model.setReadOnly(true);
        QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
        // An invalid QColor means no background, so only row 0 returns a colour for the background
        // role.
        model.setRowColours([](int row) { return RowColours{row == 0 ? QColor(Qt::red) : QColor(), QColor()}; });
        QCOMPARE(model.data(model.index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
        QVERIFY(!model.data(model.index(1, 0), Qt::BackgroundRole).isValid());

        // Clearing the buffer leaves the model with no rows.
        buf.clear();
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TstRecordModel)
#include "tst_recordmodel.moc"
