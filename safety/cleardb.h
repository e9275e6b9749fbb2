// The clearing dialog TFClearDB ("数据库初始化清空"): a red warning, one
// check box per choice of the clearing rules (those the edition hides are
// hidden and never acted on), the two group boxes, and "清  空", which asks,
// closes the child windows and clears in one transaction.
#pragma once

#include <QDialog>
#include <QHash>

class QCheckBox;
class QPlainTextEdit;

namespace castrel {

class TFClearDB : public QDialog {
    Q_OBJECT
public:
    explicit TFClearDB(QWidget *parent = nullptr);

    QCheckBox *box(const QString &name) const { return boxes_.value(name); }
    QPlainTextEdit *memo() const { return memo_; }
    // Adapts to the edition as each showing does (hidden and unticked boxes).
    void prepare();
    // "清  空". True when the data were cleared.
    bool clear();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCheckBox *addBox(const QString &name, int caption, bool ticked);

    QHash<QString, QCheckBox *> boxes_;
    QPlainTextEdit *memo_;
};

TFClearDB *openClearDialog();

} // namespace castrel
