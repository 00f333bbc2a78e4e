/*
 * Runs the key editor's macro page: its controls are made as named children of the dialog, and
 * every change goes to a MacroListEdit, which holds the macro list, the shown macro and that
 * macro's rows; the controls are then refilled from it. While the page fills controls itself,
 * filling_ is set, so the selection and activation signals those fills raise are not taken as the
 * user's choice. Every edit ends in afterEdit, which recomputes the memory meter against the
 * image's macro capacity and calls the modified callback. Recording goes through recorder_: key
 * events handed to feedRecording become rows, and starting or stopping a recording swaps the
 * record button's pictures, locks add, delete and the macro choice, and calls recordingChanged.
 */
#include "ui/editors/MacroPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>

#include "base/EventLog.h"
#include "base/Language.h"
#include "base/LanguageKeys.h"
#include "base/Prompt.h"
#include "model/StorableValues.h"
#include "model/Utf16.h"
#include "storage/Settings.h"
#include "ui/controls/PngButton.h"
#include "ui/controls/ReportList.h"
#include "ui/editors/MacroMemoryMeter.h"

namespace t44::ui {

namespace {

QString text(const char *key) { return QString::fromStdString(base::LangText(key)); }
QString qstr(std::u16string_view s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
// The QString's UTF-16 units are copied as they are, so the length is counted in UTF-16 places,
// the same measure as the name field's limit.
std::u16string u16(const QString &s) {
    return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), s.size());
}

// Columns of the action list: key, action, delay.
constexpr int kKeyColumn = 0, kActionColumn = 1, kDelayColumn = 2;
// Visible rows of the key and action drop-down cell editors.
constexpr int kKeyListRows = 20, kActionListRows = 6;

// Creates a W as a child of the parent widget, with the key as its object name.
template <class W>
W *named(QWidget &parent, const char *key) {
    auto *w = new W(&parent);
    w->setObjectName(QString::fromLatin1(key));
    return w;
}

}  // namespace

// The controls are children of the dialog widget, not of this object, which is itself the dialog's
// child. Either callback may be empty; each is checked before it is called.
MacroPage::MacroPage(QWidget &parent, model::ConfigImage &image, std::function<void()> modified,
                     std::function<void()> recordingChanged)
    : QObject(&parent),
      parent_(parent),
      image_(image),
      modified_(std::move(modified)),
      recordingChanged_(std::move(recordingChanged)) {
    add_ = named<PngButton>(parent, "FUNC_MACRO_ADD");
    delete_ = named<PngButton>(parent, "FUNC_MACRO_DELETE");
    top_ = named<PngButton>(parent, "FUNC_MACRO_UP_TOP");
    up_ = named<PngButton>(parent, "FUNC_MACRO_UP");
    down_ = named<PngButton>(parent, "FUNC_MACRO_DOWN");
    bottom_ = named<PngButton>(parent, "FUNC_MACRO_DOWN_BOTTOM");
    deleteRow_ = named<PngButton>(parent, "FUNC_MACRO_DELETE2");
    clearRows_ = named<PngButton>(parent, "FUNC_MACRO_CLEAR");
    record_ = named<PngButton>(parent, "FUNC_MACRO_RECORD");
    delayBox_ = named<QCheckBox>(parent, "FUNC_MACRO_RECORD_DELAY");
    delayLabel_ = named<QLabel>(parent, "FUNC_MACRO_RECORD_DELAY2");
    list_ = named<ReportList>(parent, "FUNC_MACRO_LIST2");
    cycles_ = named<QLineEdit>(parent, "FUNC_MACRO_CYCLES");
    cyclesLabel_ = named<QLabel>(parent, "FUNC_MACRO_CYCLES_PROMPT");
    nameLabel_ = named<QLabel>(parent, "MARCO_NAME_SETTING");
    nameLabel_->setWordWrap(true);  // the prompt may take two lines above the narrow list
    macros_ = named<QComboBox>(parent, "FUNC_MACRO_LIST");
    note_ = named<QLabel>(parent, kMacroNoteName);
    note_->setWordWrap(true);
    note_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    meter_ = named<MacroMemoryMeter>(parent, "FUNC_MACRO_MEMORY");

    // Typing renames the shown macro instead of adding an item, and with no completer a typed name
    // is never completed to another macro's name.
    macros_->setEditable(true);
    macros_->setInsertPolicy(QComboBox::NoInsert);
    macros_->setCompleter(nullptr);
    // The field holds what a record's name holds: 249 UTF-16 places, as QString counts.
    macros_->lineEdit()->setMaxLength(static_cast<int>(model::kMaxMacroNameLength));
    // The check box has no caption of its own; delayLabel_ carries its text.
    delayBox_->setText(QString());
    // At most three characters, starting at 1.
    cycles_->setMaxLength(3);
    cycles_->setText(QStringLiteral("1"));

    connect(add_, &QAbstractButton::clicked, this, &MacroPage::onAdd);
    connect(delete_, &QAbstractButton::clicked, this, &MacroPage::onDelete);
    connect(macros_, &QComboBox::activated, this, &MacroPage::onMacroChosen);
    connect(macros_->lineEdit(), &QLineEdit::textEdited, this, &MacroPage::onNameTyped);
    connect(cycles_, &QLineEdit::textEdited, this, &MacroPage::onLoopCountTyped);
    connect(record_, &QAbstractButton::clicked, this, &MacroPage::onRecord);
    connect(deleteRow_, &QAbstractButton::clicked, this, &MacroPage::onDeleteRow);
    connect(clearRows_, &QAbstractButton::clicked, this, &MacroPage::onClearRows);
    // These indices select from the moves table in onMove: 0 top, 1 up, 2 down, 3 bottom.
    connect(top_, &QAbstractButton::clicked, this, [this] { onMove(0); });
    connect(up_, &QAbstractButton::clicked, this, [this] { onMove(1); });
    connect(down_, &QAbstractButton::clicked, this, [this] { onMove(2); });
    connect(bottom_, &QAbstractButton::clicked, this, [this] { onMove(3); });
    // Stored at once as 1 or 0, the same values delayMode reports.
    connect(delayBox_, &QCheckBox::clicked, this,
            [this](bool on) { storage::WriteRecordDelayMode(on ? 1 : 0); });
    connect(list_, &QTableWidget::itemSelectionChanged, this, [this] {
        // A selection made by a refill is not written back into the rows.
        if (!filling_) edit_.rows().select(list_->selectedRow());
    });

    // The first callback builds a cell's editor from the row's current action; the second applies
    // what was typed or chosen, and returning false refuses the edit.
    list_->setEditCallbacks(
        [this](int row, int column) {
            ReportList::CellEditor e;
            const model::MacroAction &a = edit_.rows().at(static_cast<size_t>(row));
            if (column == kKeyColumn) {
                e.kind = ReportList::CellEditor::Kind::DropDown;
                for (int i = 0; i < static_cast<int>(model::kAssignKeyCount); ++i)
                    e.items << QString::fromStdString(model::KeyListName(i));
                const int position = model::ListPositionOfKey(a.key);
                // A key that is not among the list's first kAssignKeyCount positions opens with no
                // item chosen.
                e.current = position < static_cast<int>(model::kAssignKeyCount) ? position : -1;
                e.visibleRows = kKeyListRows;
            } else if (column == kActionColumn) {
                e.kind = ReportList::CellEditor::Kind::DropDown;
                e.items << QString::fromUtf8(kActionDownText) << QString::fromUtf8(kActionUpText);
                // Item 1 (up) stands for kRelease; any other state shows as item 0 (down).
                e.current = a.state == model::kRelease ? 1 : 0;
                e.visibleRows = kActionListRows;
            } else if (column == kDelayColumn) {
                // Recording stops before a delay is typed, so no recorded row is inserted while
                // the editor is open; up to 10 digits are allowed.
                stopRecording();
                e.kind = ReportList::CellEditor::Kind::Digits;
                e.maxLength = 10;
            }
            return e;
        },
        [this](int row, int column, ReportList::EditResult &result) {
            const size_t r = static_cast<size_t>(row);
            if (column == kKeyColumn) {
                // The chosen list position maps back to a KeyCode, and the cell shows that
                // position's list name.
                edit_.rows().setKey(r, model::KeyCodeFromListPosition(result.index));
                result.text = QString::fromStdString(model::KeyListName(result.index));
            } else if (column == kActionColumn) {
                edit_.rows().setState(
                    r, static_cast<uint16_t>(result.index == 1 ? model::kRelease : model::kPress));
            } else {
                const model::TypedDelay d = model::ParseTypedDelay(result.text.toStdString());
                // Text that yields no delay refuses the edit. A delay over the maximum is told to
                // the user, but the parsed value is still stored and shown.
                if (!d.value) return false;
                if (d.tooLong)
                    base::prompter().tell(
                        base::LangFormatInt(base::kMacroDelayMaxText, model::kMaxTypedDelayMs));
                edit_.rows().setDelay(r, *d.value);
                result.text = QString::number(*d.value);
            }
            return true;
        });
    // Every committed cell refreshes the meter and marks the model modified.
    connect(list_, &ReportList::cellCommitted, this, [this] { afterEdit(); });
}

// The macro name box gets 12 point and the action list 8 point, both in the given family.
void MacroPage::setFonts(const QString &family) {
    QFont big(family);
    big.setWeight(QFont::Normal);
    big.setPointSizeF(12);
    macros_->setFont(big);
    QFont small(family);
    small.setPointSizeF(8);
    list_->setFont(small);
}

void MacroPage::buildColumns() {
    // Header texts in the current language, widths in pixels for key and action.
    list_->setColumns({{text("MACRO_KEYS_TISHI"), 60},
                       {text("MACRO_ACTION_TISHI"), 55},
                       {text("MACRO_DELAY_MS"), 70}});
    // The delay column takes the rest of the list's width.
    list_->horizontalHeader()->setStretchLastSection(true);
}

// Called on a language change: captions, tooltips and columns are redone, and the rows are
// refilled after the columns are rebuilt.
void MacroPage::setTexts() {
    cyclesLabel_->setText(text("MACRO_CYCLES"));
    delayLabel_->setText(text("RECORD_DELAY"));
    nameLabel_->setText(text("MACRO_NAME_SETTING"));
    const std::pair<PngButton *, const char *> captions[] = {
        {top_, "A_TOP"},          {up_, "A_UP"},          {down_, "A_DOWN"}, {bottom_, "A_BOTTOM"},
        {deleteRow_, "A_DELETE"}, {clearRows_, "A_CLEAR"}};
    for (const auto &[button, key] : captions) {
        button->setText(text(key));
        button->SetButtonTooltip(text(key), true);
    }
    // The record button keeps matching the recording state in the new language.
    record_->setText(text(recording() ? "MACRO_ACTION_STOP_RECORD" : "A_RECORD"));
    buildColumns();
    fillRows();
    updateNote();
    meter_->setFigures(meter_->figures());  // its tooltip in the new language
}

// While recording, the normal and hover states show the pressed picture, so the button looks held
// down.
void MacroPage::setRecordPictures(const ButtonPictures &normal) {
    recordPictures_ = normal;
    recordingPictures_ = normal;
    recordingPictures_.normal = normal.down;
    recordingPictures_.over = normal.down;
}

void MacroPage::load() {
    {
        // The handle model() returns is kept only while the macros are loaded into edit_, before
        // any control is refilled.
        auto model = image_.model();
        edit_.load(model->macros);
    }
    cycles_->setText(QStringLiteral("1"));
    fillMacroList();
    fillRows();
    updateButtons();
    refreshMeter();
}

void MacroPage::showMacroWithId(uint32_t id) {
    // An id whose low 16 bits are zero counts as no macro, and an unknown id gives a negative
    // position; both show the first macro.
    const int at = static_cast<uint16_t>(id) == 0 ? -1 : edit_.positionOfId(id);
    edit_.show(at >= 0 ? at : 0);
    showShownMacro();
}

void MacroPage::showFirst() {
    edit_.show(0);
    showShownMacro();
}

void MacroPage::clear() {
    // Recording stops before the rows go, so no recorded row is added to a cleared page.
    stopRecording();
    list_->removeAllRows();
    edit_.clear();
    filling_ = true;
    macros_->clear();
    filling_ = false;
}

void MacroPage::showShownMacro() {
    const model::MacroRecord *shown = edit_.shown();
    // The name at show time is kept so that updateNote can tell when the macro has since been
    // renamed.
    shownName_ = shown ? std::u16string(shown->nameView()) : std::u16string();
    filling_ = true;
    macros_->setCurrentIndex(edit_.current());
    filling_ = false;
    cycles_->setText(QString::number(edit_.loopCount()));
    fillRows();
    updateButtons();
    refreshMeter();
    updateNote();
}

void MacroPage::setTargetNote(const QString &note) {
    targetNote_ = note;
    updateNote();
}

// The note holds, as paragraphs split by a blank line: the target note if set, a rename notice
// when the shown macro's name differs from a non-empty name kept at show time, and always the
// delay-rounding line. An unchanged text is neither set nor logged.
void MacroPage::updateNote() {
    QStringList lines;
    if (!targetNote_.isEmpty()) lines << targetNote_;
    const model::MacroRecord *shown = edit_.shown();
    if (shown && !shownName_.empty() && shown->nameView() != shownName_)
        lines << QString::fromStdString(
            base::LangFormatString("MACRO_RENAMES", model::utf16ToUtf8(shownName_)));
    lines << text("MACRO_DELAY_ROUNDED");
    const QString said = lines.join(QStringLiteral("\n\n"));
    if (said == note_->text()) return;
    note_->setText(said);
    base::logEvent("editor: note " + lines.join(QStringLiteral(" | ")).toStdString());
}

void MacroPage::fillMacroList() {
    filling_ = true;
    macros_->clear();
    for (const model::MacroRecord &r : edit_.items()) macros_->addItem(qstr(r.nameView()));
    macros_->setCurrentIndex(edit_.current());
    filling_ = false;
}

void MacroPage::setRowCells(int row) {
    const model::MacroAction &a = edit_.rows().at(static_cast<size_t>(row));
    list_->setCellText(row, kKeyColumn, QString::fromStdString(model::KeyDisplayName(a.key)));
    list_->setCellText(
        row, kActionColumn,
        QString::fromUtf8(a.state == model::kRelease ? kActionUpText : kActionDownText));
    // What the keyboard plays: a delay kept from an older recording shows its 10 ms steps.
    list_->setCellText(row, kDelayColumn, QString::number(model::heldDelay(a.delay)));
    const QColor grey = list_->palette().color(QPalette::Disabled, QPalette::Text);
    list_->setCellColors(row, kKeyColumn, grey);
    list_->setCellColors(row, kActionColumn, grey);
}

// Rebuilds every row from the model and reselects the model's selected row.
void MacroPage::fillRows() {
    filling_ = true;
    list_->removeAllRows();
    for (size_t r = 0; r < edit_.rows().size(); ++r) {
        list_->insertRowWithCells(-1, {});
        setRowCells(static_cast<int>(r));
    }
    list_->selectOnly(edit_.rows().selected());
    filling_ = false;
}

// Row editing and recording need a shown macro; add and delete are not touched here.
void MacroPage::updateButtons() {
    const bool shown = edit_.shown() != nullptr;
    for (PngButton *b : {record_, deleteRow_, clearRows_, top_, up_, down_, bottom_})
        b->setEnabled(shown);
    delayBox_->setEnabled(shown);
}

void MacroPage::afterEdit() {
    refreshMeter();
    if (modified_) modified_();
}

void MacroPage::refreshMeter() { meter_->setFigures(edit_.meter(image_.macroCapacity())); }

// The count comes from the field's current text, parsed by LoopCountOfText.
int MacroPage::loopCount() const { return model::LoopCountOfText(cycles_->text().toStdString()); }

void MacroPage::onAdd() {
    // The loop count is saved into the shown macro before add switches to the new one.
    edit_.setLoopCount(loopCount());
    if (edit_.add(model::utf8ToUtf16(base::LangText("MACRO_NEW_PREFIX"))) ==
        model::MacroListEdit::AddResult::TooMany) {
        base::prompter().tell(
            base::LangFormatInt(base::kMacroMaxText, static_cast<long>(model::kMaxMacros)));
        return;
    }
    fillMacroList();
    showShownMacro();
    afterEdit();
}

void MacroPage::onDelete() {
    if (!edit_.shown()) return;
    bool ask;
    {
        auto model = image_.model();
        // The question is asked only when assignments exist and deleteNeedsQuestion finds cause;
        // answering no keeps the macro.
        ask = model->assignments && edit_.deleteNeedsQuestion(*model->assignments);
    }
    if (ask && !base::prompter().ask(base::LangText("MACRO_DELETE_CONFIRM_OF_KEYS"))) return;
    edit_.removeShown();
    fillMacroList();
    showShownMacro();
    afterEdit();
}

void MacroPage::onMacroChosen(int index) {
    // A refill's own activation, or choosing the macro already shown, does nothing; otherwise the
    // loop count is saved into the macro being left.
    if (filling_ || index == edit_.current()) return;
    edit_.setLoopCount(loopCount());
    edit_.select(index);
    showShownMacro();
}

void MacroPage::onNameTyped(const QString &name) {
    const bool wasEmpty = edit_.empty();
    // A refused rename leaves the field and list untouched.
    if (!edit_.rename(u16(name))) return;
    QLineEdit *field = macros_->lineEdit();
    const int cursor = field->cursorPosition();
    filling_ = true;
    // When the list was empty, the typed name gives the first entry, so an item is added and the
    // whole macro is shown.
    if (wasEmpty) {
        macros_->addItem(name);
        macros_->setCurrentIndex(0);
    } else {
        macros_->setItemText(edit_.current(), name);
    }
    // The field text is restored and the cursor put back where it was, so typing continues in
    // place after the item text changes.
    field->setText(name);
    field->setCursorPosition(cursor);
    filling_ = false;
    if (wasEmpty) showShownMacro();
    updateNote();
    afterEdit();
}

void MacroPage::onLoopCountTyped(const QString &typed) {
    // When the typed text has a replacement, it goes into the field before the count is read from
    // it.
    if (const auto replacement = model::LoopCountReplacement(typed.toStdString()))
        cycles_->setText(QString::fromStdString(*replacement));
    edit_.setLoopCount(loopCount());
    afterEdit();
}

int MacroPage::delayMode() const { return delayBox_->isChecked() ? 1 : 0; }

void MacroPage::setDelayMode(int mode) { delayBox_->setChecked(mode == 1); }

// A second click while recording stops it.
void MacroPage::onRecord() {
    if (recording()) {
        stopRecording();
        return;
    }
    // The click that started the recording is the moment the first pause is measured from.
    startRecording(static_cast<uint32_t>(parent_.property("lastInputTime").toULongLong()));
}

void MacroPage::startRecording(uint32_t now) {
    // No recording starts without a shown macro; an open cell editor is ended first, so its value
    // is not lost.
    if (recording() || !edit_.shown()) return;
    list_->endEdit(true);
    recorder_.start(now, delayMode());
    base::logEvent("editor: recording");
    record_->setText(text("MACRO_ACTION_STOP_RECORD"));
    record_->SetPictures(recordingPictures_);
    for (QWidget *w : std::initializer_list<QWidget *>{add_, delete_, macros_})
        w->setEnabled(false);
    if (recordingChanged_) recordingChanged_();
}

void MacroPage::stopRecording() {
    if (!recording()) return;
    recorder_.stop();
    base::logEvent("editor: recording stopped");
    record_->setText(text("A_RECORD"));
    record_->SetPictures(recordPictures_);
    for (QWidget *w : std::initializer_list<QWidget *>{add_, delete_, macros_}) w->setEnabled(true);
    if (recordingChanged_) recordingChanged_();
}

model::KeyDisposition MacroPage::feedRecording(const model::KeyEvent &event) {
    const model::MacroRecorder::Outcome out = recorder_.feed(event);
    if (out.disposition == model::KeyDisposition::Take) {
        char line[64];
        // Only events the recorder takes are logged: key in three hex digits, direction and time.
        std::snprintf(line, sizeof line, "editor: recorded %03X %s %u", event.key,
                      event.release ? "up" : "down", event.time);
        base::logEvent(line);
    }
    bool added = false;
    for (model::MacroAction a : out.actions) {
        // Kept as the keyboard will play it, so the row shows what plays.
        a.delay = model::recordedDelay(a.delay);
        const int at = edit_.rows().add(a, true, false, true);
        if (at < 0) continue;  // 2000 rows: recording goes on, nothing more is added
        // Inserting and reselecting the row would otherwise write the selection back through the
        // list's selection signal.
        filling_ = true;
        list_->insertRowWithCells(at, {});
        setRowCells(at);
        if (at > 0) setRowCells(at - 1);  // its delay was handed over
        list_->selectOnly(at);
        filling_ = false;
        added = true;
    }
    // The meter and the modified flag are updated once per event, and only when a row was added.
    if (added) afterEdit();
    return out.disposition;
}

void MacroPage::endEdit() { list_->endEdit(true); }

// The loop count still in the field is saved into the shown macro before the list is committed.
model::MacroListEdit &MacroPage::readyToCommit() {
    edit_.setLoopCount(loopCount());
    return edit_;
}

void MacroPage::onDeleteRow() {
    // Without a selected row nothing is removed and nothing refreshes.
    if (!edit_.rows().removeSelected()) return;
    fillRows();
    list_->setFocus();
    afterEdit();
}

void MacroPage::onClearRows() {
    if (edit_.rows().empty()) return;
    // Clearing every row needs the user's confirmation; an empty list asks nothing.
    if (!base::prompter().ask(base::LangText("MACRO_ACTION_CLEAR_CONFIRM"))) return;
    edit_.rows().clear();
    fillRows();
    afterEdit();
}

void MacroPage::onMove(int how) {
    static constexpr model::RowMove moves[] = {model::RowMove::Top, model::RowMove::Up,
                                               model::RowMove::Down, model::RowMove::Bottom};
    // Without a selected row nothing moves. After the refill the row keeps its selection in its
    // new place.
    if (edit_.rows().selected() < 0) return;
    edit_.rows().moveSelected(moves[how]);
    fillRows();
    list_->setFocus();
    list_->selectOnly(edit_.rows().selected(), true);
    afterEdit();
}

}  // namespace t44::ui
