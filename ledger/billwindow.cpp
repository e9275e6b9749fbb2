// The income and expense bill windows: the bill window plus their pickers.
#include "billwindow.h"

#include "billfields.h"
#include "categorypicker.h"
#include "entryopeners.h"
#include "grid.h"
#include "pickers.h"
#include "session.h"
#include "stringtable.h"
#include "sysvalue.h"

#include <QAction>
#include <QTimer>

namespace castrel {

using namespace billfields;

namespace {
// Field names match regardless of case, so "f_type" matches "F_TYPE".
bool sameField(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Expense gives TFConsume; every other kind gives TFearning.
TFBill *make(BillKind kind, QWidget *parent)
{
    if (kind == BillKind::Expense)
        return new TFConsume(parent);
    return new TFearning(parent);
}
} // namespace

// The static_cast requires dayBill() to be the Bill created just above. bill_ then reaches the
// Bill-only calls without a cast each time.
TFBill::TFBill(BillKind kind, QWidget *parent)
    : BillWindow(new Bill(kind, db(), CurrentUser.UserId, CurrentUser.Admin), parent), kind_(kind),
      bill_(static_cast<Bill *>(&dayBill()))
{
    // The second argument is the field whose footer cell carries the label text.
    build({saveAction(), modifyAction(), deleteRowAction(), newRowAction(),
           {QStringLiteral("ActDraw"), billKindInfo(kind).drawCaption, QStringLiteral("BMP_CITE"), [this] { draw(); }},
           calculatorAction(), closeAction()},
          F_TYPE);
    // Drawing is hidden altogether when Bill::drawAvailable() is false.
    action(QStringLiteral("ActDraw"))->setVisible(Bill::drawAvailable());
    // Typing into the category cell opens the picker; the typed text (from
    // any editor) is discarded.
    grid()->setTypingOpensEllipsis(F_TYPE);
    // Returning false means the grid writes nothing into the cell. The picker is deferred so that
    // it opens only after the cell's editor has closed.
    grid()->setTextCheck(F_TYPE, [this](int, const QString &, QString &) {
        grid()->keepCellAfterTypedText();
        QTimer::singleShot(0, this, &TFBill::pickCategory);
        return false;
    });
}

TFBill::~TFBill() = default;

void TFBill::ellipsisClicked(const QString &field)
{
    if (sameField(field, F_TYPE))
        pickCategory();
    else
        BillWindow::ellipsisClicked(field);
}

void TFBill::cellDoubleClicked(const QString &field)
{
    // Double-clicks on other fields do nothing.
    if (sameField(field, F_ADVANCE))
        bill_->toggleAdvance();
}

void TFBill::draw()
{
    // Pending text is committed first, and an untouched new row is dropped before the bill is
    // checked for drawing.
    commitGridEditor();
    dropUntouchedRow();
    if (!bill_->prepareDraw())
        return;
    try {
        QString chosen;
        // The picker hands back ids joined by commas. For example, "A1, B2," becomes A1 and B2:
        // blank parts are skipped and spaces are trimmed.
        if (!PickBills(bill_->kind().drawKind, bill_->userId(), bill_->isAdmin(), chosen, this))
            return;
        QStringList ids;
        for (const QString &id : chosen.split(QLatin1Char(','), Qt::SkipEmptyParts))
            ids << id.trimmed();
        bill_->loadDrawn(ids);
    } catch (const DbError &e) {
        reportError(e);
    }
    // The focus returns to the grid after a load or a database error, but not after an early
    // return.
    grid()->setFocus();
}

void TFBill::pickCategory()
{
    if (!bill_->isReady())
        return;
    commitGridEditor();
    // Grid focus is read before the modal picker takes it, so the move to the next column
    // afterwards depends on where the user was.
    const bool focused = gridFocused();
    PickedCategory picked;
    try {
        if (!PickCategory(bill_->kind().pickerKind, picked))
            return;
    } catch (const DbError &e) {
        reportError(e);
        return;
    }
    CategoryChoice choice;
    choice.id = picked.id;
    choice.caption = picked.caption;
    choice.stockId = picked.stockId;
    choice.mlv = picked.mlv;
    // The cursor moves on only when the bill took the category.
    if (bill_->chooseCategory(choice) && focused)
        moveOnAfterPick();
}

// ---------------------------------------------------------------- openers

TFBill *openBillWindow(BillKind kind)
{
    return static_cast<TFBill *>(
        openBillWindowNamed(billKindInfo(kind).day.windowName, [kind] { return make(kind, nullptr); }));
}

bool openBillForEntry(BillKind kind, const QString &dateText, const QString &personName, const QString &entryId,
                      QWidget *parent)
{
    // Each entry window is built inside the dialog that shows it.
    return openBillForEntryWith([kind](QWidget *dialog) { return make(kind, dialog); }, dateText, personName,
                                entryId, parent);
}

void registerBillWindows()
{
    // Each kind gets a menu opener under its caption and an entry opener under its id prefix.
    for (BillKind kind : {BillKind::Expense, BillKind::Income}) {
        const DayBillKind &k = billKindInfo(kind).day;
        RegisterFunction(S(k.registryCaption), [kind](const QString &, const QString &) { openBillWindow(kind); });
        registerEntryOpener(k.prefix, [kind](QWidget *parent, const EntryRef &e) {
            return openBillForEntry(kind, e.date, e.userName, e.recordId, parent);
        });
    }
}

} // namespace castrel
