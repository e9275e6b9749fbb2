// The about box (menu "关于") and the maker's addresses.
#pragma once

#include <QDialog>

namespace castrel {

// The maker's home page, opened by help and by the functions of richer
// editions.
QString makerHomePage();
// The not-in-this-edition message, then the maker's home page.
void showNotInEdition();

class TFabout : public QDialog {
    Q_OBJECT
public:
    explicit TFabout(QWidget *parent = nullptr);
};

// Registers "关于" (string 68): shows TFabout modally ("Fabout").
void registerFrameWindows();

} // namespace castrel
