/*
 * Builds and runs the profile rules window: an on/off box, a status line, a line listing refused
 * rule lines, an editable three-column list, row buttons, a fallback drop-down and OK/Cancel.
 * openRules reads the stored rules into rules_, keeps a second copy in opened_, and shows the
 * dialog without blocking. Every edit, add, remove or pick changes rules_, and fillList then
 * redraws the whole list from it, so row i and rules_.rules[i] stay the same rule. save merges
 * rules_ with opened_ and with the file as it is now before writing, and OK closes only when that
 * write succeeds.
 */
#include "ui/editors/RulesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/EventLog.h"
#include "base/Language.h"
#include "ui/controls/ReportList.h"

namespace t44::ui {
namespace {

QString text(const char *key) { return QString::fromStdString(base::LangText(key)); }

// Column order of the list; it must match the headings set in applyLanguage and the cells fillList
// inserts.
enum Column { KindColumn, PatternColumn, ProfileColumn };
// kKinds and kKindKeys are parallel: entry i of the match drop-down is kKinds[i], shown with the
// text of kKindKeys[i].
constexpr focus::MatchKind kKinds[] = {focus::MatchKind::Exe, focus::MatchKind::Class,
                                       focus::MatchKind::Title};
constexpr const char *kKindKeys[] = {"RULES_EXE", "RULES_CLASS", "RULES_TITLE"};

// Turns a match kind into its drop-down index; a kind not in the table falls back to index 1, the
// class entry.
int kindIndex(focus::MatchKind kind) {
    for (int i = 0; i < 3; ++i)
        if (kKinds[i] == kind) return i;
    return 1;
}

}  // namespace

RulesDialog::RulesDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RULES"));
    if (parent) setPalette(parent->palette());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(8);
    on_ = new QCheckBox(this);
    on_->setObjectName(QStringLiteral("RULES_ON"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("RULES_STATUS"));
    status_->setWordWrap(true);
    refusedLabel_ = new QLabel(this);
    refusedLabel_->setObjectName(QStringLiteral("RULES_REFUSED"));
    refusedLabel_->setWordWrap(true);
    refusedLabel_->setStyleSheet(QStringLiteral("color: #c03020;"));
    list_ = new ReportList(this);
    list_->setObjectName(QStringLiteral("RULES_LIST"));
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setShowGrid(true);
    list_->setMinimumHeight(170);
    // Each cell is edited in place: the match and the profile from a drop-down list, the
    // pattern as text that may not be empty.
    list_->setEditCallbacks(
        [this](int row, int column) {
            // The first callback describes the editor for a cell; a row outside rules_ gets a
            // default-constructed editor.
            ReportList::CellEditor e;
            if (row < 0 || row >= static_cast<int>(rules_.rules.size())) return e;
            const focus::Rule &r = rules_.rules[static_cast<size_t>(row)];
            if (column == PatternColumn) {
                e.kind = ReportList::CellEditor::Kind::Text;
            } else {
                e.kind = ReportList::CellEditor::Kind::DropDown;
                e.items = column == KindColumn ? kindTexts() : profileTexts();
                // The drop-down opens on the rule's current value: the kind through kindIndex, the
                // profile as its 0-based index.
                e.current = column == KindColumn ? kindIndex(r.kind) : r.profile;
            }
            return e;
        },
        [this](int row, int column, ReportList::EditResult &result) {
            // The second callback applies the finished edit to rules_; returning false refuses the
            // edit and leaves the rule unchanged.
            if (row < 0 || row >= static_cast<int>(rules_.rules.size())) return false;
            focus::Rule &r = rules_.rules[static_cast<size_t>(row)];
            if (column == PatternColumn) {
                // The pattern is trimmed, and the trimmed text is written back into result so the
                // cell shows what is stored: "  foo " becomes "foo", while "   " is refused.
                const std::string pattern = result.text.trimmed().toStdString();
                if (pattern.empty()) return false;
                r.pattern = pattern;
                result.text = QString::fromStdString(pattern);
            } else if (column == KindColumn && result.index >= 0 && result.index < 3) {
                r.kind = kKinds[result.index];
            } else if (column == ProfileColumn && result.index >= 0 && result.index < 3) {
                r.profile = result.index;
            } else {
                return false;
            }
            return true;
        });

    auto *rowButtons = new QHBoxLayout;
    add_ = new QPushButton(this);
    add_->setObjectName(QStringLiteral("RULES_ADD"));
    remove_ = new QPushButton(this);
    remove_->setObjectName(QStringLiteral("RULES_REMOVE"));
    pick_ = new QPushButton(this);
    pick_->setObjectName(QStringLiteral("RULES_PICK"));
    rowButtons->addWidget(add_);
    rowButtons->addWidget(remove_);
    rowButtons->addStretch();
    rowButtons->addWidget(pick_);

    auto *defaultRow = new QHBoxLayout;
    defaultLabel_ = new QLabel(this);
    default_ = new QComboBox(this);
    default_->setObjectName(QStringLiteral("RULES_DEFAULT"));
    defaultRow->addWidget(defaultLabel_);
    defaultRow->addWidget(default_, 1);

    auto *buttons = new QHBoxLayout;
    ok_ = new QPushButton(this);
    ok_->setObjectName(QStringLiteral("ID_1"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("ID_2"));
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    layout->addWidget(on_);
    layout->addWidget(status_);
    layout->addWidget(list_, 1);
    layout->addLayout(rowButtons);
    layout->addWidget(refusedLabel_);
    layout->addLayout(defaultRow);
    layout->addLayout(buttons);

    connect(add_, &QPushButton::clicked, this, &RulesDialog::addRule);
    connect(remove_, &QPushButton::clicked, this, &RulesDialog::removeRule);
    connect(pick_, &QPushButton::clicked, this, &RulesDialog::pickWindow);
    // OK closes only when save() wrote the file; otherwise the dialog stays open with the failure
    // on its status line.
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (save()) accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumSize(520, 400);
    // Setting the texts also fills the list from rules_, which stays empty until openRules.
    applyLanguage();
}

QStringList RulesDialog::kindTexts() const {
    QStringList out;
    for (const char *key : kKindKeys) out << text(key);
    return out;
}

QStringList RulesDialog::profileTexts() const {
    return {text("PROFILE_1"), text("PROFILE_2"), text("PROFILE_3")};
}

void RulesDialog::applyLanguage() {
    setWindowTitle(text("RULES_CAPTION"));
    on_->setText(text("RULES_ON"));
    list_->setColumns(
        {{text("RULES_MATCH"), 170}, {text("RULES_PATTERN"), 200}, {text("RULES_PROFILE"), 100}});
    add_->setText(text("RULES_ADD"));
    remove_->setText(text("RULES_REMOVE"));
    pick_->setText(text("RULES_PICK"));
    defaultLabel_->setText(text("RULES_DEFAULT"));
    // The fallback drop-down is rebuilt in the new language with its selection carried over; -1
    // from the empty drop-down on the first call becomes 0, the leave-as-is entry.
    const int chosen = default_->currentIndex();
    default_->clear();
    default_->addItem(text("RULES_LEAVE"));
    default_->addItems(profileTexts());
    default_->setCurrentIndex(std::max(chosen, 0));
    ok_->setText(text("PROFILE_OK"));
    cancel_->setText(text("PROFILE_CANCLE"));
    // The list is refilled so that the match and profile cells also take the new texts.
    fillList();
}

void RulesDialog::openRules(const QString &status, WindowLister lister) {
    lister_ = std::move(lister);
    focus::RulesRead read = focus::readRules();
    rules_ = std::move(read.rules);
    // opened_ keeps the rules as read; save() uses it as the base of its merge.
    opened_ = rules_;
    refused_ = std::move(read.refused);
    applyLanguage();
    status_->setText(status);
    on_->setChecked(rules_.on);
    // Entry 0 is leave-as-is, so fallback -1 maps to index 0 and 0-based profile k maps to k+1;
    // save() undoes the shift.
    default_->setCurrentIndex(rules_.fallback + 1);
    QStringList refused;
    for (const auto &line : refused_) refused << QString::fromStdString(line);
    refusedLabel_->setText(refused.join(QLatin1Char('\n')));
    // The refused line is hidden when every stored rule line was accepted.
    refusedLabel_->setVisible(!refused.isEmpty());
    base::logEvent("rules window: open, " + std::to_string(rules_.rules.size()) + " rules");
    // open() shows the dialog without blocking; raise and activateWindow bring it to the front.
    open();
    raise();
    activateWindow();
}

void RulesDialog::fillList() {
    // Redraws every row from rules_, so row i always shows rules_.rules[i]; the edit callbacks and
    // removeRule rely on that order.
    list_->removeAllRows();
    const QStringList kinds = kindTexts(), profiles = profileTexts();
    for (const focus::Rule &r : rules_.rules)
        list_->insertRowWithCells(
            -1, {kinds[kindIndex(r.kind)], QString::fromStdString(r.pattern), profiles[r.profile]});
}

void RulesDialog::addRule() {
    // A new rule starts as the class of a window the user still has to name.
    rules_.rules.push_back({focus::MatchKind::Class, "*", 0});
    fillList();
    // The new rule is the last row, and its pattern cell opens for editing at once.
    const int row = static_cast<int>(rules_.rules.size()) - 1;
    list_->selectOnly(row);
    list_->setFocus();
    list_->beginEdit(row, PatternColumn);
}

// The pattern is taken from the class, else the instance, else the program file (as an Exe rule),
// else the title (as a Title rule); the class and instance cases keep the kind a default Rule has.
void RulesDialog::addRuleFor(const focus::FocusedWindow &w) {
    focus::Rule r;
    if (!w.windowClass.empty()) r.pattern = w.windowClass;
    else if (!w.instance.empty()) r.pattern = w.instance;
    else if (!w.exe.empty()) {
        r.kind = focus::MatchKind::Exe;
        r.pattern = w.exe;
    } else {
        r.kind = focus::MatchKind::Title;
        r.pattern = w.title;
    }
    // A window with none of these names adds no rule.
    if (r.pattern.empty()) return;
    rules_.rules.push_back(r);
    fillList();
    list_->selectOnly(static_cast<int>(rules_.rules.size()) - 1);
}

void RulesDialog::removeRule() {
    const int row = list_->selectedRow();
    if (row < 0 || row >= static_cast<int>(rules_.rules.size())) return;
    // A cell edit still in progress is ended without applying it before the rows shift.
    list_->endEdit(false);
    rules_.rules.erase(rules_.rules.begin() + row);
    fillList();
    // The selection stays at the same position, or moves to the new last row; removing row 4 of 5
    // rules selects row 3.
    list_->selectOnly(std::min(row, static_cast<int>(rules_.rules.size()) - 1));
}

void RulesDialog::pickWindow() {
    // Without a lister the menu shows only the disabled "none" entry.
    const auto windows = lister_ ? lister_() : std::vector<focus::FocusedWindow>{};
    // Shown without blocking; the menu goes once it has closed.
    auto *menu = new QMenu(this);
    // The menu deletes itself once closed, so each pick builds a new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("RULES_WINDOWS"));
    menu->setPalette(palette());
    if (windows.empty()) menu->addAction(text("RULES_PICK_NONE"))->setEnabled(false);
    for (const focus::FocusedWindow &w : windows) {
        // An entry is named by the window class, or by the program file when the window has no
        // class.
        const QString name = QString::fromStdString(w.windowClass.empty() ? w.exe : w.windowClass);
        QString title = QString::fromStdString(w.title);
        // Titles longer than 48 characters are cut to 47 plus an ellipsis, so a 60-character title
        // shows as 48 characters.
        if (title.size() > 48) title = title.left(47) + QChar(0x2026);
        QAction *a =
            menu->addAction(title.isEmpty() ? name : name + QStringLiteral(" \u2014 ") + title);
        // w is captured by value, so the action still has the window after this vector is gone.
        connect(a, &QAction::triggered, this, [this, w] { addRuleFor(w); });
    }
    menu->popup(pick_->mapToGlobal(QPoint(0, pick_->height())));
}

bool RulesDialog::save() {
    // A cell still being edited is committed first, so its text counts in what is saved.
    list_->endEdit(true);
    rules_.on = on_->isChecked();
    // The drop-down index is turned back into a fallback: index 0 gives -1, index 2 gives profile
    // 1.
    rules_.fallback = default_->currentIndex() - 1;
    // Rules changed elsewhere (halvex-t44ctl rules) while this window was open are kept.
    rules_ = focus::mergeRules(opened_, rules_, focus::readRules().rules);
    // After a successful write, opened_ becomes what was written, so a later save merges against
    // it.
    if (focus::writeRules(rules_)) {
        opened_ = rules_;
        base::logEvent("rules window: saved " + std::to_string(rules_.rules.size()) + " rules");
        return true;
    }
    // When the write fails, the status line says so and false keeps the dialog open.
    status_->setText(text("RULES_SAVE_FAILED"));
    return false;
}

}  // namespace t44::ui
