#pragma once
// AboutDialog: the about box. Modeless; the main window keeps the one instance and shows it
// again when asked once more. It shows the program's description and copyright
// (GUANYU_JIESHAO, GUANYU_BANQUAN), the link address as a link the desktop opens, and an
// OK button (LANG_ABOUT_OK); its title is LANG_ABOUT_TITLE. OK, Esc and closing only hide
// it; F1 opens the help page.

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

namespace t44::ui {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // Control ids of the box (object names carry them as "ID_<n>").
    static constexpr int kIdLink = 1124, kIdCopyright = 1205, kIdDescription = 1206;

    AboutDialog(const std::string &link, QWidget *parent = nullptr);
    // The texts of language index `index` (the window forwards its language message).
    void applyLanguage(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *description_;
    QLabel *version_;  // the program and its version, as the command line prints them
    QLabel *copyright_;
    QLabel *link_;
    QPushButton *ok_;
};

}  // namespace t44::ui
