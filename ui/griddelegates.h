// The grid's cell editors: one delegate that picks the editor by the field's
// type and button (pick list, ellipsis, calendar, drop-down calculator), and
// the small calculator it drops down.
//
// The delegate holds no rules of the windows: typed text is handed to the
// Grid, which runs the window's text checks before anything is written.
#pragma once

#include "recordbuffer.h"

#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>

class QToolButton;
class QLabel;

namespace castrel {

class Grid;

// A desk calculator dropped down under an amount cell: digits, the four
// operations worked left to right as a desk calculator does, "=", clear,
// back-space, and "确定" which hands the shown value to the cell.
class CalculatorPopup : public QFrame {
    Q_OBJECT
public:
    explicit CalculatorPopup(QWidget *parent = nullptr);
    void setValue(const QString &text);  // starts from the cell's amount
    QString display() const;             // the shown number, plain ("12.5")
    // Feeds one key as the buttons do: '0'-'9', '.', '+', '-', '*', '/',
    // '=', 'C' (clear), '<' (back-space); Enter/'=' then accept() hands over.
    void press(QChar key);
    void accept();

signals:
    void accepted(const QString &value);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void apply();
    void showNumber(double v);

    QLabel *screen_;
    QString entry_;          // the number being typed ("" after an operation)
    double accumulator_ = 0;
    QChar pending_;          // the operation waiting for its right operand
    bool fresh_ = true;      // the next digit starts a new entry
};

// The amount editor: a line edit with a drop-down button for the calculator.
class CalculatorEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CalculatorEdit(QWidget *parent = nullptr);
    void showCalculator();
    CalculatorPopup *calculator() const { return popup_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QToolButton *button_;
    CalculatorPopup *popup_;  // Owned (child popup window).
};

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(Grid *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // The editor currently open (null when none).
    QWidget *openEditor() const { return editor_; }
    // Where a cell's always-shown button is drawn (empty when it has none).
    QRect buttonRect(const QRect &cell, const QModelIndex &index) const;
    // Opens the next editor with its drop-down shown (button clicks).
    void openNextWithPopup() { popupNext_ = true; }

private:
    const FieldDef *fieldOf(const QModelIndex &index) const;

    Grid *grid_;  // Not owned.
    mutable QPointer<QWidget> editor_;
    mutable QString editorStartText_;  // to tell a real change from passing through
    mutable int editorStartEntry_ = -1;  // the pick-list entry of the row's record
    mutable bool popupNext_ = false;
};

} // namespace castrel
