#pragma once
// RulesDialog: the "Profile rules" window, opened from the main window's button menu and
// the tray menu. It shows the profile rules of the settings file (read again at every
// opening, so changes made by halvex-t44ctl show), lets the user switch them on and off,
// add, edit in place, remove, and make rules from the windows running now, choose what
// happens when no rule matches, and says whether this desktop tells which window has
// focus at all. OK stores the rules; Cancel leaves the file as it was.

#include <QDialog>

#include <functional>
#include <vector>

#include "focus/FocusRules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace t44::ui {

class ReportList;

class RulesDialog : public QDialog {
    Q_OBJECT
public:
    // Lists the running windows for "pick"; empty when the desktop lists none.
    using WindowLister = std::function<std::vector<focus::FocusedWindow>()>;

    explicit RulesDialog(QWidget *parent = nullptr);

    // Reads the rules and shows the dialog (open(): it does not block). `status` is the
    // line that says how focus is followed, or why it cannot be.
    void openRules(const QString &status, WindowLister lister);
    void applyLanguage();

    const focus::RuleSet &rules() const { return rules_; }
    ReportList &list() const { return *list_; }
    // Makes a rule of a running window and adds it: its class when it has one, else its
    // program file.
    void addRuleFor(const focus::FocusedWindow &window);
    // OK: stores the rules; false (the dialog stays open and says so) when they could not
    // be written.
    bool save();

private:
    void fillList();
    void addRule();
    void removeRule();
    void pickWindow();
    QStringList kindTexts() const;
    QStringList profileTexts() const;

    focus::RuleSet rules_;
    focus::RuleSet opened_;  // the stored rules as this window read them
    std::vector<std::string> refused_;
    WindowLister lister_;
    QCheckBox *on_ = nullptr;
    QLabel *status_ = nullptr;
    QLabel *refusedLabel_ = nullptr;
    ReportList *list_ = nullptr;
    QLabel *defaultLabel_ = nullptr;
    QComboBox *default_ = nullptr;
    QPushButton *add_ = nullptr, *remove_ = nullptr, *pick_ = nullptr, *ok_ = nullptr,
                *cancel_ = nullptr;
};

}  // namespace t44::ui
