// The record buffer: loading typed values, the edit cycle with its
// before-post check, append / insert / delete / cancel, the filter and the
// footer sums.
#include "db.h"
#include "recordbuffer.h"

#include <QSignalSpy>
#include <QtTest>

using namespace castrel;

namespace {

// Builds a FieldDef from the name, type and optional display format, leaving its other members at
// their defaults.
FieldDef fd(const QString &name, FieldType type, const QString &format = QString())
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.displayFormat = format;
    return f;
}

// The field indices are relied on elsewhere: 0..5 match the columns of table t in order, and memo
// is index 6.
QVector<FieldDef> itemFields()
{
    return {fd(QStringLiteral("id"), FieldType::Text),
            fd(QStringLiteral("rq"), FieldType::Date, QStringLiteral("yyyy-mm-dd")),
            fd(QStringLiteral("je"), FieldType::Money, QStringLiteral("0.00")),
            fd(QStringLiteral("sl"), FieldType::Real, QStringLiteral("0.00")),
            fd(QStringLiteral("n"), FieldType::Integer),
            fd(QStringLiteral("ok"), FieldType::Bool),
            fd(QStringLiteral("memo"), FieldType::Text)};  // memo has no column: stays null
}

// Three rows: amounts 12.50, -3.25 and null.
void loadItems(Connection &db, RecordBuffer &buf)
{
    // je holds raw money counts at 10000 per unit, so 125000 loads as 12.50 and -32500 as -3.25.
    // ok uses -1 for true and 0 for false. Ordering by id fixes the rows as A1, B2, C3.
    db.exec(QStringLiteral("create table t(id text, rq text, je integer, sl real, n integer, ok integer)"));
    db.exec(QStringLiteral("insert into t values('A1','2024-03-05',125000,1.5,7,-1),"
                           "('B2','2024-12-31 10:00:00',-32500,2.25,null,0),"
                           "('C3',null,null,null,3,null)"));
    buf.setFields(itemFields());
    Statement q = db.prepare(QStringLiteral("select * from t order by id"));
    buf.load(q);
}

// Rows 1..n of a counter, a page at a time, with a total that is known
// only once told; a page may be made to fail half way.
class CountingSource : public RowSource {
public:
    // The source only refers to the connection, so the connection must outlive it.
    CountingSource(Connection &db, int rows) : db_(db), rows_(rows) {}
    // Each call reads the counter values next_..to, where to is capped at the row count. With
    // next_ = 11, limit 10 and 25 rows, it reads R11..R20. When failNext is set, the page's last
    // row evaluates abs() of the smallest 64-bit integer, which SQLite rejects with an
    // integer-overflow error part way through the page.
    bool fetch(RecordBuffer &buffer, int limit) override
    {
        Statement q = db_.prepare(QStringLiteral(
            "with recursive c(x) as (select :from union all select x+1 from c where x<:to)"
            " select 'R'||x as id, x*10000 as je, case when :fail and x=:to then abs(-9223372036854775807-1) end as n from c"));
        const int to = std::min(rows_, next_ + limit - 1);
        q.bind(QStringLiteral("from"), next_).bind(QStringLiteral("to"), to).bind(QStringLiteral("fail"), failNext);
        // Once every row is read, to falls below next_ and no query is stepped.
        if (next_ > to)
            return false;
        const int read = buffer.appendRows(q, limit);
        next_ += read;
        // Returns whether rows remain. After R25 has been read, next_ is 26 and the call returns
        // false.
        return next_ <= rows_;
    }
    // Only je has a total, and it stays unknown until a test sets known. This lets a test see the
    // footer before and after the total is told.
    std::optional<Money> total(const QString &field) const override
    {
        return field == QLatin1String("je") ? known : std::nullopt;
    }
    std::optional<Money> known;
    bool failNext = false;

private:
    Connection &db_;
    int rows_;
    // The 1-based counter value of the next row to read.
    int next_ = 1;
};

} // namespace

// Every slot builds its own buffer, and most build their own in-memory database, so no state
// carries over between slots.
class TstRecordBuffer : public QObject {
    Q_OBJECT
private slots:
    // The cancel must neither post the row nor remove it twice. The beforePost counter detects a
    // post, and the loop below checks that no trace of the row remains.
    void cancellingAnInsertedRowWhileAViewMovesItsCursor()
    {
        // A view that moves its cursor as a row goes away (as a grid does)
        // must not make the buffer settle the cancelled row a second time.
        Connection db;
        db.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
        RecordBuffer buf;
        loadItems(db, buf);
        int posts = 0;
        buf.beforePost = [&](RecordBuffer &, PostRefusal &) { ++posts; return true; };
        // The handler runs while the cancelled row is being removed, and it moves the cursor.
        // Moving the cursor off a pending row would normally try to post that row.
        connect(&buf, &RecordBuffer::rowsAboutToBeRemoved, &buf, [&](int, int) { buf.setCurrentRow(0); });
        // The new row becomes index 3, after the three loaded rows.
        QVERIFY(buf.append());
        buf.setValue(QStringLiteral("id"), QStringLiteral("NEW"));
        buf.cancel();
        QCOMPARE(posts, 0);
        QCOMPARE(buf.rowCount(), 3);
        QCOMPARE(buf.state(), RecordBuffer::State::Browse);
        for (int r = 0; r < buf.rowCount(); ++r)
            QVERIFY(buf.text(r, QStringLiteral("id")) != QStringLiteral("NEW"));
    }

    void loadsTypedValuesAndFormats()
    {
        Connection db;
        db.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
        RecordBuffer buf;
        loadItems(db, buf);
        QCOMPARE(buf.rowCount(), 3);
        QCOMPARE(buf.currentRow(), 0);
        // The field is looked up as "ID" while it is named id, so name lookup ignores case.
        QCOMPARE(buf.text(0, QStringLiteral("ID")), QStringLiteral("A1"));
        QCOMPARE(buf.money(0, QStringLiteral("je")), Money::fromCents(1250));
        QCOMPARE(buf.value(0, QStringLiteral("je")).value<Money>(), Money::fromCents(1250));
        // The stored value carries a time of day, which the date reading drops.
        QCOMPARE(buf.date(1, QStringLiteral("rq")), QDate(2024, 12, 31));
        QVERIFY(buf.boolean(0, QStringLiteral("ok")));
        QVERIFY(!buf.boolean(1, QStringLiteral("ok")));
        QVERIFY(buf.isNull(2, QStringLiteral("je")));
        // memo has no column in the query, so every row leaves it null, and null text reads as an
        // empty string.
        QVERIFY(buf.isNull(0, QStringLiteral("memo")));
        QCOMPARE(buf.text(0, QStringLiteral("memo")), QString());
        // A null date gives an invalid QVariant rather than a null QDate.
        QVERIFY(!buf.value(2, QStringLiteral("rq")).isValid());
        QCOMPARE(buf.displayText(0, buf.fieldIndex(QStringLiteral("je"))), QStringLiteral("12.50"));
        QCOMPARE(buf.displayText(1, buf.fieldIndex(QStringLiteral("je"))), QStringLiteral("-3.25"));
        // A null amount displays as empty text, not as 0.00.
        QCOMPARE(buf.displayText(2, buf.fieldIndex(QStringLiteral("je"))), QString());
        QCOMPARE(buf.displayText(0, buf.fieldIndex(QStringLiteral("rq"))), QStringLiteral("2024-03-05"));
        QCOMPARE(buf.displayText(1, buf.fieldIndex(QStringLiteral("sl"))), QStringLiteral("2.25"));
        QCOMPARE(buf.displayText(0, buf.fieldIndex(QStringLiteral("ok"))), QStringLiteral("是"));
        QCOMPARE(buf.displayText(1, buf.fieldIndex(QStringLiteral("ok"))), QStringLiteral("否"));
    }

    void setValueConvertsToTheFieldType_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QString>("shown");
        QTest::newRow("money from Money") << "je" << QVariant::fromValue(Money::fromCents(-5)) << "-0.05";
        // A raw count is read at 10000 per unit: 123456 is 12.3456, which the 0.00 format rounds
        // to 12.35.
        QTest::newRow("money from raw count") << "je" << QVariant(qint64(123456)) << "12.35";
        // The comma grouping separator is accepted on input.
        QTest::newRow("money from text") << "je" << QVariant(QStringLiteral("1,234.5")) << "1234.50";
        QTest::newRow("money from bad text is null") << "je" << QVariant(QStringLiteral("x1")) << "";
        QTest::newRow("date from QDate") << "rq" << QVariant(QDate(2023, 1, 2)) << "2023-01-02";
        QTest::newRow("date from text") << "rq" << QVariant(QStringLiteral("2023-02-03")) << "2023-02-03";
        QTest::newRow("empty text is null") << "rq" << QVariant(QString()) << "";
        QTest::newRow("bool") << "ok" << QVariant(true) << "是";
        // The surrounding spaces are trimmed before the text is read as a whole number.
        QTest::newRow("integer from text") << "n" << QVariant(QStringLiteral(" 42 ")) << "42";
        QTest::newRow("text") << "memo" << QVariant(QStringLiteral("加油")) << "加油";
    }
    // Each data row runs on a fresh buffer with a single appended row, so the value always lands
    // in row 0.
    void setValueConvertsToTheFieldType()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, input);
        QFETCH(QString, shown);
        RecordBuffer buf;
        buf.setFields(itemFields());
        QVERIFY(buf.append());
        buf.setValue(field, input);
        QCOMPARE(buf.displayText(0, buf.fieldIndex(field)), shown);
    }

    void postRefusalKeepsTheRowAndNamesTheField()
    {
        RecordBuffer buf;
        buf.setFields(itemFields());
        // The new row's je is still null when the first post happens, and money() reads null as
        // zero, so the first post is refused.
        buf.beforePost = [](RecordBuffer &b, PostRefusal &why) {
            if (b.money(b.currentRow(), QStringLiteral("je")).isZero()) {
                why.message = QStringLiteral("金额不能为零");
                why.focusField = QStringLiteral("je");
                return false;
            }
            return true;
        };
        int posted = 0;
        buf.afterPost = [&](RecordBuffer &) { ++posted; };
        QSignalSpy refused(&buf, &RecordBuffer::postRefused);
        QVERIFY(buf.append());
        buf.setValue(QStringLiteral("id"), QStringLiteral("X"));
        // A refused post leaves the row in Insert with what was typed, and it emits postRefused
        // once.
        QVERIFY(!buf.post());
        QCOMPARE(buf.state(), RecordBuffer::State::Insert);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(buf.lastRefusal().message, QStringLiteral("金额不能为零"));
        QCOMPARE(buf.lastRefusal().focusField, QStringLiteral("je"));
        QCOMPARE(posted, 0);
        // A refused row cannot be left for a new one either.
        QVERIFY(!buf.append());
        QCOMPARE(buf.rowCount(), 1);

        buf.setMoney(QStringLiteral("je"), Money::fromUnits(3));
        QVERIFY(buf.post());
        QCOMPARE(buf.state(), RecordBuffer::State::Browse);
        QCOMPARE(posted, 1);
        // A successful post clears the stored refusal.
        QVERIFY(buf.lastRefusal().message.isEmpty());
    }

    void canInsertRefusesNewRows()
    {
        RecordBuffer buf;
        buf.setFields(itemFields());
        // The hook is asked before a row is added. The third call sees 2 rows and is refused, and
        // the two rows before it were posted as the cursor moved on.
        buf.canInsert = [](RecordBuffer &b) { return b.rowCount() < 2; };
        QVERIFY(buf.append());
        buf.setValue(QStringLiteral("id"), QStringLiteral("1"));
        QVERIFY(buf.append());
        buf.setValue(QStringLiteral("id"), QStringLiteral("2"));
        QVERIFY(!buf.append());
        QVERIFY(!buf.insert());
        QCOMPARE(buf.rowCount(), 2);
    }

    void appendInsertDeleteAndCancel()
    {
        Connection db;
        db.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
        RecordBuffer buf;
        loadItems(db, buf);
        QSignalSpy inserted(&buf, &RecordBuffer::rowsInserted);
        QSignalSpy removed(&buf, &RecordBuffer::rowsRemoved);

        buf.setCurrentRow(1);
        // insert() places the new row at the current index, so B2 moves down to row 2.
        QVERIFY(buf.insert());  // before B2
        QCOMPARE(buf.currentRow(), 1);
        QCOMPARE(inserted.takeFirst(), (QVariantList{1, 1}));
        buf.setValue(QStringLiteral("id"), QStringLiteral("AB"));
        // Cancelling an inserted row removes it, and it emits rowsRemoved for the same index that
        // rowsInserted reported.
        buf.cancel();  // an inserted row disappears
        QCOMPARE(removed.takeFirst(), (QVariantList{1, 1}));
        QCOMPARE(buf.rowCount(), 3);
        QCOMPARE(buf.text(1, QStringLiteral("id")), QStringLiteral("B2"));

        QVERIFY(buf.append());
        QCOMPARE(buf.currentRow(), 3);
        buf.setValue(QStringLiteral("id"), QStringLiteral("D4"));
        QVERIFY(buf.post());
        QCOMPARE(buf.rowCount(), 4);

        // Editing then cancelling restores every value.
        buf.setCurrentRow(0);
        // Writing to a browsed row puts it in Edit without an explicit edit() call, and the old
        // values are kept so that cancel can restore them.
        buf.setValue(QStringLiteral("id"), QStringLiteral("ZZ"));
        buf.setValue(QStringLiteral("je"), QVariant());
        QCOMPARE(buf.state(), RecordBuffer::State::Edit);
        buf.cancel();
        QCOMPARE(buf.text(0, QStringLiteral("id")), QStringLiteral("A1"));
        QCOMPARE(buf.money(0, QStringLiteral("je")), Money::fromCents(1250));

        buf.setCurrentRow(3);
        // Deleting the last row moves the cursor to the new last row.
        QVERIFY(buf.deleteCurrent());
        QCOMPARE(buf.currentRow(), 2);
        buf.setCurrentRow(0);
        QVERIFY(buf.deleteCurrent());
        QCOMPARE(buf.rowCount(), 2);
        QCOMPARE(buf.text(0, QStringLiteral("id")), QStringLiteral("B2"));
        QVERIFY(buf.deleteCurrent());
        QVERIFY(buf.deleteCurrent());
        // Once the buffer is empty the current row is -1, and a further delete returns false.
        QCOMPARE(buf.currentRow(), -1);
        QVERIFY(!buf.deleteCurrent());
    }

    void movingOffARefusedRowIsRefused()
    {
        RecordBuffer buf;
        buf.setFields(itemFields());
        QVERIFY(buf.append());
        buf.setValue(QStringLiteral("id"), QStringLiteral("A"));
        QVERIFY(buf.post());
        // The refusal sets a focus field but no message. The row is still refused, and no message
        // is stored.
        buf.beforePost = [](RecordBuffer &, PostRefusal &why) { why.focusField = QStringLiteral("id"); return false; };
        QVERIFY(buf.append());
        buf.setValue(QStringLiteral("id"), QStringLiteral("B"));
        // Leaving the row needs a post, and that post is refused, so the cursor stays on row 1.
        buf.setCurrentRow(0);
        QCOMPARE(buf.currentRow(), 1);
        QVERIFY(buf.lastRefusal().message.isEmpty());  // a silent refusal
        QCOMPARE(buf.lastRefusal().focusField, QStringLiteral("id"));
    }

    void filterHidesRowsAndFooterFollows()
    {
        Connection db;
        db.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
        RecordBuffer buf;
        loadItems(db, buf);
        // The null amount is skipped: 12.50 - 3.25 = 9.25. The sl sum is 1.5 + 2.25 = 3.75.
        QCOMPARE(buf.sum(QStringLiteral("je")), Money::fromCents(925));
        QCOMPARE(buf.realSum(QStringLiteral("sl")), 3.75);
        buf.setCurrentRow(2);
        const int je = buf.fieldIndex(QStringLiteral("je"));
        // The predicate receives source row indices, so it reads through sourceValue rather than
        // the view's row numbers.
        buf.setFilter([je](const RecordBuffer &b, int s) { return !b.sourceValue(s, je).isNull(); });
        QCOMPARE(buf.rowCount(), 2);
        QCOMPARE(buf.sourceRowCount(), 3);
        QCOMPARE(buf.currentRow(), 0);  // the old current row is hidden
        // The footer sums only the visible rows. C3's amount is null, so hiding C3 leaves the
        // total at 9.25.
        QCOMPARE(buf.sum(QStringLiteral("je")), Money::fromCents(925));

        buf.setCurrentRow(1);
        QVERIFY(buf.deleteCurrent());  // B2 goes from the source as well
        // With B2 gone, the sum is A1's 12.50 alone.
        QCOMPARE(buf.sum(QStringLiteral("je")), Money::fromCents(1250));
        QVERIFY(buf.append());  // a new row shows until the next filter
        buf.setMoney(QStringLiteral("je"), Money::fromUnits(1));
        QVERIFY(buf.post());
        QCOMPARE(buf.rowCount(), 2);
        // The sum becomes 12.50 + 1.00 = 13.50. The two visible rows are A1 and the posted new
        // row.
        QCOMPARE(buf.sum(QStringLiteral("je")), Money::fromCents(1350));

        buf.clearFilter();
        QCOMPARE(buf.rowCount(), 3);
        QCOMPARE(buf.text(1, QStringLiteral("id")), QStringLiteral("C3"));
        // With the filter cleared, the rows are A1, C3 and the new row. The new row is current and
        // sits at index 2.
        QCOMPARE(buf.currentRow(), 2);  // the current row keeps its place
        QCOMPARE(buf.sum(QStringLiteral("je")), Money::fromCents(1350));
    }

    // The find scan flags exactly the rows of which some cell's text (as
    // text() writes it) holds the needle, for every field type, nulls,
    // edited texts and dates outside four-digit years included.
    // A buffer read page by page: the first page at once, more on asking
    // (the views told of the new rows only), every row before a filter, the
    // source's total in the footer while rows remain unread, and a page that
    // fails taken back whole.
    void readsPageByPage()
    {
        Connection db;
        db.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
        RecordBuffer buf;
        // The fields match the three columns the source's query returns.
        buf.setFields({fd(QStringLiteral("id"), FieldType::Text), fd(QStringLiteral("je"), FieldType::Money, QStringLiteral("0.00")),
                       fd(QStringLiteral("n"), FieldType::Integer)});
        // The buffer takes ownership of the source. The raw pointer stays valid for as long as buf
        // lives, and the test uses it to change known and failNext.
        auto owned = std::make_unique<CountingSource>(db, 25);
        CountingSource *source = owned.get();
        buf.open(std::move(owned), 10);
        QCOMPARE(buf.rowCount(), 10);
        QVERIFY(buf.canFetchMore());
        // While rows remain unread, the footer shows the source's total or nothing at all. It
        // never shows a partial sum of the loaded rows.
        QCOMPARE(buf.sumText(QStringLiteral("je")), QString());  // total not known yet
        source->known = Money::fromUnits(325);
        // 325 is 1 + 2 + ... + 25, since each row Rx carries x units.
        QCOMPARE(buf.sumText(QStringLiteral("je")), QStringLiteral("325.00"));

        QSignalSpy inserted(&buf, &RecordBuffer::rowsInserted);
        QSignalSpy resets(&buf, &RecordBuffer::reset);
        source->failNext = true;
        // The page R11..R20 fails at R20, so the exception is thrown after nine rows were already
        // stepped.
        QVERIFY_THROWS_EXCEPTION(DbError, buf.fetchMore(10));
        // Those nine rows are taken back. No rowsInserted is emitted, and next_ is not advanced,
        // so a retry reads the same page.
        QCOMPARE(buf.rowCount(), 10);
        QCOMPARE(inserted.count(), 0);
        source->failNext = false;
        QCOMPARE(buf.fetchMore(10), 10);
        QCOMPARE(inserted.count(), 1);
        // The new rows are announced once as the range 10..19 rather than as a reset.
        QCOMPARE(inserted.at(0).at(0).toInt(), 10);
        QCOMPARE(inserted.at(0).at(1).toInt(), 19);
        QCOMPARE(buf.text(19, QStringLiteral("id")), QStringLiteral("R20"));
        QCOMPARE(resets.count(), 0);

        // A filter sees every row: the rest is read first.
        QVERIFY(buf.setFilter([](const RecordBuffer &b, int s) { return b.sourceText(s, 0).endsWith(u'5'); }));
        QVERIFY(!buf.canFetchMore());
        QCOMPARE(buf.rowCount(), 3);  // R5, R15, R25
        QCOMPARE(buf.sumText(QStringLiteral("je")), QStringLiteral("45.00"));
        buf.clearFilter();
        QCOMPARE(buf.rowCount(), 25);
        QCOMPARE(buf.sumText(QStringLiteral("je")), QStringLiteral("325.00"));
    }

    void findScanAgreesWithTheCellTexts()
    {
        Connection db;
        db.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
        RecordBuffer buf;
        loadItems(db, buf);
        // Values go in by field index 0..5 (id, rq, je, sl, n, ok), and memo stays null. Raw -1 is
        // -0.0001, and raw 12345678901 is 1234567.8901.
        const QVector<QVector<QVariant>> more = {
            {QStringLiteral("加油站A"), QDate(999, 1, 2), QVariant::fromValue(Money::fromRaw(-1)), -0.5, -42, true},
            {QStringLiteral("洗车"), QDate(2023, 11, 30), QVariant::fromValue(Money::fromRaw(12345678901)), 1e20, 0, false},
        };
        for (const QVector<QVariant> &row : more) {
            QVERIFY(buf.append());
            for (int f = 0; f < row.size(); ++f)
                buf.setValue(buf.currentRow(), f, row[f]);
            QVERIFY(buf.post());
        }
        // Field 6 is memo, so A1 gets a text that was written after loading.
        buf.setValue(0, 6, QStringLiteral("备注已改"));  // a text written after loading
        const QStringList needles = {
            QStringLiteral("A"), QStringLiteral("加油"), QStringLiteral("油站A"), QStringLiteral("已改"), QStringLiteral("车"),
            QStringLiteral("12.5"), QStringLiteral("12.50"), QStringLiteral("-3.25"), QStringLiteral("3.2500"), QStringLiteral(".25"), QStringLiteral("-0.0001"),
            QStringLiteral("1234567.8901"), QStringLiteral("67.89"), QStringLiteral("2024-03"), QStringLiteral("-12-3"),
            QStringLiteral("0999-01"), QStringLiteral("11-30"), QStringLiteral("True"), QStringLiteral("als"),
            QStringLiteral("1.5"), QStringLiteral("e+20"), QStringLiteral("-42"), QStringLiteral("7"),
            QStringLiteral("0"), QStringLiteral("-"), QStringLiteral("."), QStringLiteral("zz")};
        for (const QString &needle : needles) {
            const std::vector<bool> hit = buf.sourceRowsContaining(needle);
            QCOMPARE(int(hit.size()), buf.sourceRowCount());
            // No filter is set, so view row r is source row r, and the hit vector can be indexed
            // by r directly.
            for (int r = 0; r < buf.rowCount(); ++r) {
                bool expected = false;
                for (int f = 0; f < buf.fieldCount(); ++f)
                    expected = expected || buf.text(r, buf.field(f).name).contains(needle);
                QVERIFY2(hit[size_t(r)] == expected, qPrintable(needle + QStringLiteral(" row %1").arg(r)));
            }
        }
        // The empty needle is contained in every text, so every source row is flagged.
        QVERIFY(buf.sourceRowsContaining(QString()) == std::vector<bool>(size_t(buf.sourceRowCount()), true));
    }

    // The one footer-sum text that the grid, the printed grid and the report
    // show: the field's format (or the one given), exact money even beyond
    // the range of one amount, thousands separators only where asked.
    void footerSumText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        // The sum is Money::max() + 900000000000000 units, and C3 is null. The text is the field's
        // 0.00 rounding of that exact total.
        QTest::newRow("money, field format") << "je" << "" << "1822337203685477.58";
        QTest::newRow("money, thousands") << "je" << "#,##0.00" << "1,822,337,203,685,477.58";
        // With no decimals the .58 fraction rounds the last digit up, to ...478.
        QTest::newRow("money, no decimals") << "je" << "0" << "1822337203685478";
        // sl sums to 1234565.25 + 2.25 = 1234567.50, because C3 is null.
        QTest::newRow("real, field format") << "sl" << "" << "1234567.50";
        QTest::newRow("real, thousands") << "sl" << "#,##0.0" << "1,234,567.5";
        QTest::newRow("whole numbers") << "n" << "" << "10";
        // n sums to 7 + 3 = 10, with B2 null. The format adds decimals, and at this size there is
        // no separator to show.
        QTest::newRow("whole numbers, a format") << "n" << "#,##0.00" << "10.00";
    }
    void footerSumText()
    {
        QFETCH(QString, field);
        QFETCH(QString, format);
        QFETCH(QString, text);
        Connection db;
        db.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
        RecordBuffer buf;
        loadItems(db, buf);
        buf.setValue(0, buf.fieldIndex(QStringLiteral("je")), QVariant::fromValue(Money::max()));
        buf.setValue(1, buf.fieldIndex(QStringLiteral("je")), QVariant::fromValue(Money::fromUnits(900000000000000)));
        buf.setValue(0, buf.fieldIndex(QStringLiteral("sl")), 1234565.25);
        QCOMPARE(buf.sumText(field, format), text);
    }

    void filteringSettlesThePendingRowFirst()
    {
        Connection db;
        db.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
        RecordBuffer buf;
        loadItems(db, buf);
        const int je = buf.fieldIndex(QStringLiteral("je"));
        const auto withAmount = [je](const RecordBuffer &b, int s) { return !b.sourceValue(s, je).isNull(); };
        // The message and focus field are always filled in, but they only matter when the date is
        // null and the post is refused.
        buf.beforePost = [](RecordBuffer &b, PostRefusal &why) {
            why.message = QStringLiteral("请选择日期！");
            why.focusField = QStringLiteral("rq");
            return !b.isNull(b.currentRow(), QStringLiteral("rq"));
        };

        // A changed row that is refused keeps what was typed; no filter.
        QVERIFY(buf.append());
        buf.setValue(QStringLiteral("id"), QStringLiteral("D4"));
        QSignalSpy refused(&buf, &RecordBuffer::postRefused);
        // The pending row is changed but has no date, so posting it is refused. The filter is then
        // not applied, and all four rows stay visible.
        QVERIFY(!buf.setFilter(withAmount));
        QCOMPARE(refused.size(), 1);
        QCOMPARE(buf.state(), RecordBuffer::State::Insert);
        QCOMPARE(buf.rowCount(), 4);
        QCOMPARE(buf.currentText(QStringLiteral("id")), QStringLiteral("D4"));

        // An untouched new row is dropped and the filter applies.
        buf.cancel();
        QVERIFY(buf.append());
        // The fresh row has not been touched, so it is dropped without a post and without a
        // refusal. That leaves the three source rows, of which two pass the filter.
        QVERIFY(buf.setFilter(withAmount));
        QCOMPARE(refused.size(), 1);
        QCOMPARE(buf.state(), RecordBuffer::State::Browse);
        QCOMPARE(buf.sourceRowCount(), 3);
        QCOMPARE(buf.rowCount(), 2);
    }

    void leavingAnUntouchedNewRowDropsIt()
    {
        RecordBuffer buf;
        buf.setFields(itemFields());
        QVERIFY(buf.append());
        buf.setValue(QStringLiteral("id"), QStringLiteral("A"));
        // With no beforePost set, row A is posted as the cursor moves to the new row.
        QVERIFY(buf.append());
        QVERIFY(!buf.isModified());
        // The untouched row is removed before the new one is added, so the count stays at 2.
        QVERIFY(buf.append());  // the untouched row makes way for the new one
        QCOMPARE(buf.rowCount(), 2);
        buf.setCurrentRow(0);
        // Leaving the untouched new row drops it.
        QCOMPARE(buf.rowCount(), 1);
        QCOMPARE(buf.state(), RecordBuffer::State::Browse);
        QVERIFY(buf.edit());
        // Row 0 was opened with edit() but not changed, so it is left without a post. The append
        // then adds row 1.
        QVERIFY(buf.append());  // an opened but unchanged row is just left
        buf.setValue(QStringLiteral("id"), QStringLiteral("B"));
        QVERIFY(buf.isModified());
        // The modified row is posted as the cursor leaves, so it stays.
        buf.setCurrentRow(0);
        QCOMPARE(buf.rowCount(), 2);
        QCOMPARE(buf.text(1, QStringLiteral("id")), QStringLiteral("B"));
    }

    void fieldsFromTheQueryColumns()
    {
        Connection db;
        db.open(QStringLiteral(":memory:"), Connection::Mode::ReadWriteCreate);
        db.exec(QStringLiteral("create table s(Stockid text, StockName text, cbje integer)"));
        db.exec(QStringLiteral("insert into s values('K1','机油',1234500)"));
        Statement q = db.prepare(QStringLiteral("select * from s"));
        RecordBuffer buf;
        FieldDef cbje;
        cbje.name = QStringLiteral("CBJE");
        cbje.type = FieldType::Money;
        // Columns with no matching definition become Text. The override given as CBJE matches
        // column cbje regardless of case and turns it into Money.
        buf.defineFields(q, {cbje});
        buf.load(q);
        QCOMPARE(buf.fieldCount(), 3);
        QCOMPARE(buf.field(1).name, QStringLiteral("StockName"));
        QCOMPARE(buf.field(1).type, FieldType::Text);
        // 1234500 raw is 123.4500, shown as 123.45 even though no display format was given.
        QCOMPARE(buf.displayText(0, 2), QStringLiteral("123.45"));
        QCOMPARE(buf.sourceRow(0), 0);
        // A view row past the end maps to source row -1.
        QCOMPARE(buf.sourceRow(1), -1);
    }

    void textStorageSurvivesManyEdits()
    {
        RecordBuffer buf;
        buf.setFields({fd(QStringLiteral("memo"), FieldType::Text)});
        // Each append posts the previous row, so only the last of the 50 rows is still pending
        // when the loop ends.
        for (int i = 0; i < 50; ++i) {
            QVERIFY(buf.append());
            buf.setValue(QStringLiteral("memo"), QString::number(i));
        }
        QVERIFY(buf.post());
        const QString longText(4000, u'字');
        // Forty rounds overwrite rows 0, 7, ..., 49 with 4000-character texts, exercising text
        // storage under repeated replacement.
        for (int round = 0; round < 40; ++round)
            for (int r = 0; r < 50; r += 7)
                buf.setValue(r, 0, longText + QString::number(round));
        QVERIFY(buf.post());
        QCOMPARE(buf.text(7, QStringLiteral("memo")), longText + QStringLiteral("39"));
        // Row 8 is never overwritten, so it keeps its original text.
        QCOMPARE(buf.text(8, QStringLiteral("memo")), QStringLiteral("8"));
    }
};

// No widgets are used, so a core application object is enough. The QSignalSpy checks still work
// without a GUI.
QTEST_GUILESS_MAIN(TstRecordBuffer)
#include "tst_recordbuffer.moc"
