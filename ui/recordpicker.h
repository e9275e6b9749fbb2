// The record picker: a modal dialog that shows the rows of a list prepared
// by the caller in a read-only grid and lets the user choose one.
#pragma once

#include "recordbuffer.h"

#include <QDialog>

class QPushButton;

namespace castrel {

class Grid;

class TFzlselect : public QDialog {
    Q_OBJECT
public:
    explicit TFzlselect(QWidget *parent = nullptr);

    // Shows data (Not owned) under the title; the buffer's cursor is the
    // dialog's cursor, so the chosen row is the buffer's current row.
    void setData(const QString &title, RecordBuffer &data);
    Grid *grid() const { return grid_; }

private:
    Grid *grid_;            // Owned (child).
    QPushButton *ok_;       // Owned (child).
    QPushButton *cancel_;   // Owned (child).
};

// Lets the user choose one row of a list the caller has read.
//
// The caller reads its query into data (RecordBuffer::defineFields + load;
// declare Money columns so they show as amounts), hides the fields it does not
// want shown (FieldDef::visible = false), and calls this with a title. Two
// titles bring their own column set-up (captions and widths of data's fields
// are set): S(327) "客商选择" for contacts (AddressList columns LinkCode,
// Linkman, Linkadd, Linkphone, Email, QQMSN) and S(662) "库存选择" for stock
// items (StockName, mlv, cbje, kcje). For these two an empty list is not
// shown: the user is told to maintain the list first (S(971) / S(973)), the
// maintenance window is opened through RunFunction (S(45) with hint
// "AddessList" / S(48) with an empty hint), and false is returned. Any other
// title shows data's fields as the caller left them, an empty list as an
// empty grid.
//
// Returns true when the user confirmed (OK button, Enter or a double-click
// in the grid): data's current row is then the chosen row; read its columns
// there. False when cancelled (Cancel button, Escape, close box); data's
// current row may then have moved. data is neither reloaded nor cleared.
bool SelectFromList(const QString &title, RecordBuffer &data, QWidget *parent = nullptr);

} // namespace castrel
