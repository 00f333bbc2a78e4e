/*
 * Edits one key button's assignment in a dialog with four pages: single key, macro, multimedia and
 * function. prepare resolves the button to a key-table index. initialise then builds state_ from
 * the stored record, loads pictures and fonts once, refills the lists, shows the page and places
 * the dialog beside the key. ApplyEdits writes the edits through host_, and closeEditor undoes
 * what opening set up. openCount_ marks the editor as open. While it is open, an application-wide
 * event filter sends key events to single-key capture or macro recording, and updateGrab holds the
 * keyboard grab only while capturing. Controls are found by objectName, so each name must match
 * its skin key.
 */
#include "ui/editors/KeyEditorDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>
#include <algorithm>

#include "base/EventLog.h"
#include "base/Language.h"
#include "model/KeyNames.h"
#include "shell/SkinKeys.h"
#include "storage/Settings.h"
#include "ui/controls/PngButton.h"
#include "ui/controls/ReportList.h"
#include "ui/controls/SkinPlacement.h"
#include "ui/editors/EditorPlacement.h"
#include "ui/editors/MacroMemoryMeter.h"
#include "ui/editors/MacroPage.h"

namespace t44::ui {

namespace {

using model::EditorPage::Function;
using model::EditorPage::Macro;
using model::EditorPage::Multimedia;
using model::EditorPage::SingleKey;

QString text(const char *key) { return QString::fromStdString(base::LangText(key)); }

// Controls shown only on one page.
// clang-format off
constexpr const char *kMacroControls[] = {
    "FUNC_MACRO_ADD",  "FUNC_MACRO_DELETE",  "FUNC_MACRO_LIST2",       "FUNC_MACRO_RECORD",
    "FUNC_MACRO_DELETE2", "FUNC_MACRO_CLEAR", "FUNC_MACRO_UP_TOP",     "FUNC_MACRO_UP",
    "FUNC_MACRO_DOWN", "FUNC_MACRO_DOWN_BOTTOM", "FUNC_MACRO_RECORD_DELAY", "FUNC_MACRO_CYCLES",
    "FUNC_MACRO_LIST", "FUNC_MACRO_RECORD_DELAY2", "MARCO_NAME_SETTING", kMeterSkinKey,
    kMacroNoteName};
// Shown while model::ShowsSingleKeyPage holds for the current page; showPageControls hides them
// otherwise.
constexpr const char *kSingleKeyControls[] = {"FUNC_KEY_INPUT",     "FUNC_KEY_RADIO_KB_STATIC",
                                              "FUNC_KEY_RADIO_MOU_STATIC", "FUNC_KEY_RADIO_KB",
                                              "FUNC_KEY_RADIO_MOU", "FUNC_KEY_COMBO_MOU",
                                              "TISHI_SINGLE_STATIC"};
// Shown only on the multimedia page; the next list only on the function page.
constexpr const char *kMediaControls[] = {"FUNC_MEDIA_SELECT", "MEDIA_SETTING_TISHI"};
constexpr const char *kFunctionControls[] = {"FUNC_FUNCTION_SELECT", "FUNCTION_KEY_SETTING_TISHI"};

// The buttons that carry a caption drawn by themselves, white in every state.
constexpr const char *kCaptionButtons[] = {"CONTROL_KEY",       "CONTROL_MACRO",     "CONTROL_MEDIA",
                                           "CONTROL_FUNCTION",  "CONTROL_OK",        "CONTROL_CANCEL",
                                           kApplySkinKey,       "FUNC_MACRO_UP_TOP", "FUNC_MACRO_UP",
                                           "FUNC_MACRO_DOWN",   "FUNC_MACRO_DOWN_BOTTOM",
                                           "FUNC_MACRO_DELETE2", "FUNC_MACRO_CLEAR", "FUNC_MACRO_RECORD"};
// One colour for each of the five button looks, so captions never change colour with state.
constexpr std::array<uint32_t, 5> kWhite = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};

// The programs that may be the desktop's on-screen keyboard, in order of preference.
constexpr const char *kOnScreenKeyboards[] = {"onboard"};

// The desktop's own font where the skin's is missing.
QString fontFamily() {
    // Falls back to the application font's family when this family is not installed.
    const QString wanted = QStringLiteral("Arial Unicode MS");
    return QFontDatabase::hasFamily(wanted) ? wanted : QApplication::font().family();
}
// clang-format on

QFont fontOf(const QString &family, double points) {
    // The weight is set explicitly; sizes may be fractional, such as 10.8.
    QFont f(family);
    f.setWeight(QFont::Normal);
    f.setPointSizeF(points);
    return f;
}

// Maps a page to the id of its page button. None, SingleKey and any unknown value all map to
// KeyPage.
int pageButtonOf(uint16_t page) {
    switch (page) {
    case Macro: return CompositeId::MacroPage;
    case Multimedia: return CompositeId::MediaPage;
    case Function: return CompositeId::FunctionPage;
    default: return CompositeId::KeyPage;
    }
}

}  // namespace

// The skin file path is the folder plus "/" unless the folder is empty or already ends in one. For
// example, "Skins" gives "Skins/Composite.ini" and "" gives "Composite.ini".
KeyEditorDialog::KeyEditorDialog(KeyEditorHost &host, model::ConfigImage &image,
                                 const std::string &skinFolder, QWidget *parent)
    : BaseDialog(skinFolder + (skinFolder.empty() || skinFolder.back() == '/' ? "" : "/") +
                     "Composite.ini",
                 skinFolder, parent),
      host_(host),
      image_(image),
      skinFolder_(skinFolder) {
    // Normalised the same way so later code can append file names directly.
    if (!skinFolder_.empty() && skinFolder_.back() != '/') skinFolder_ += '/';
    setObjectName(QStringLiteral("KeyEditorDialog"));
    createControls();
}

KeyEditorDialog::~KeyEditorDialog() {
    // The filter is still installed only if the dialog is destroyed while open.
    if (filterInstalled_) qApp->removeEventFilter(this);
}

PngButton *KeyEditorDialog::pngButton(const char *key) const {
    // Searches only the dialog's direct children; returns null when none has that name.
    return findChild<PngButton *>(QString::fromLatin1(key), Qt::FindDirectChildrenOnly);
}

void KeyEditorDialog::createControls() {
    // Makes a named button that never takes keyboard focus. An empty action leaves it unconnected.
    auto button = [this](const char *key, std::function<void()> action) {
        auto *b = new PngButton(this);
        b->setObjectName(QString::fromLatin1(key));
        b->setFocusPolicy(Qt::NoFocus);
        if (action) connect(b, &QAbstractButton::clicked, this, std::move(action));
        return b;
    };
    // The page picture and the title are pictures only: presses on them move the window.
    button("CONTROL_MASK", {})->setAttribute(Qt::WA_TransparentForMouseEvents);
    button("CONTROL_TITLE", {})->setAttribute(Qt::WA_TransparentForMouseEvents);
    button("CONTROL_OSK", [this] { startOnScreenKeyboard(); });
    button("CONTROL_CLEAR", [this] { ClearKey(); });
    const std::pair<const char *, uint16_t> pages[] = {{"CONTROL_KEY", SingleKey},
                                                       {"CONTROL_MACRO", Macro},
                                                       {"CONTROL_MEDIA", Multimedia},
                                                       {"CONTROL_FUNCTION", Function}};
    for (const auto &[key, page] : pages) {
        // page is copied into the capture because a structured binding cannot be captured directly
        // in C++17.
        button(key, [this, page = page] {
            // The single-key button does nothing while the page is the single-key page
            // already (nothing chosen or a key).
            if (page == state_.page) return;
            if (page == SingleKey && state_.page == model::EditorPage::None) return;
            ShowPage(page);
            // A page change counts as an edit and enables Apply.
            setModifiedFlag(true);
        });
    }
    button("CONTROL_OK", [this] { accept(); });
    button("CONTROL_CANCEL", [this] { reject(); });
    button(kApplySkinKey, [this] { ApplyEdits(); });

    auto label = [this](const char *key) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(key));
        return l;
    };
    // Labels are named by their skin keys so placeControls can place them.
    settingLabel_ = label("KEY_SETTING");
    singleLabel_ = label("TISHI_SINGLE_STATIC");
    mediaLabel_ = label("MEDIA_SETTING_TISHI");
    functionLabel_ = label("FUNCTION_KEY_SETTING_TISHI");
    keyboardLabel_ = label("FUNC_KEY_RADIO_KB_STATIC");
    mouseLabel_ = label("FUNC_KEY_RADIO_MOU_STATIC");

    keyField_ = new QLineEdit(this);
    keyField_->setObjectName(QStringLiteral("FUNC_KEY_INPUT"));
    keyField_->setReadOnly(true);
    keyField_->setAlignment(Qt::AlignCenter);
    keyField_->setFocusPolicy(Qt::NoFocus);
    keyboardBox_ = new QCheckBox(this);
    keyboardBox_->setObjectName(QStringLiteral("FUNC_KEY_RADIO_KB"));
    mouseBox_ = new QCheckBox(this);
    mouseBox_->setObjectName(QStringLiteral("FUNC_KEY_RADIO_MOU"));
    // clicked, unlike toggled, is not emitted by setChecked, so ShowPage and ClearKey can set
    // these boxes without calling chooseKeyboard.
    connect(keyboardBox_, &QCheckBox::clicked, this, [this] { chooseKeyboard(true); });
    connect(mouseBox_, &QCheckBox::clicked, this, [this] { chooseKeyboard(false); });
    auto combo = [this](const char *key) {
        auto *c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(key));
        c->setStyleSheet(QString::fromLatin1(kDarkListStyle));
        return c;
    };
    mouseList_ = combo("FUNC_KEY_COMBO_MOU");
    mediaList_ = combo("FUNC_MEDIA_SELECT");
    functionList_ = combo("FUNC_FUNCTION_SELECT");

    // The first callback marks the edit modified; the second lets the macro page ask for the
    // keyboard grab to be re-evaluated.
    macroPage_ = new MacroPage(
        *this, image_, [this] { setModifiedFlag(true); }, [this] { updateGrab(); });

    // Labels and check boxes read light on the skin's dark pages.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(0xE6, 0xEA, 0xF0));
    // Applies only to labels that exist at this point, both those made above and any the macro
    // page created as children.
    for (QLabel *l : findChildren<QLabel *>()) l->setPalette(p);
    // Every child starts hidden; showPageControls shows the current page's set.
    for (QObject *o : children())
        if (auto *w = qobject_cast<QWidget *>(o)) w->setVisible(false);
}

bool KeyEditorDialog::prepare(int buttonId) {
    // Only one edit at a time: while open, nothing changes and the caller gets false.
    if (openCount_ > 0) return false;
    macroOnly_ = buttonId == kMacroOnlyButton;
    uint16_t keyIndex = 0;
    const auto &gKeys = model::GKeyControlIds;
    const auto g = std::find(gKeys.begin(), gKeys.end(), buttonId);
    if (g != gKeys.end()) {
        // A G key's index comes from its position in the list. For example, the third G key
        // becomes kFirstGKeyIndex + 2.
        keyIndex = static_cast<uint16_t>(model::kFirstGKeyIndex + (g - gKeys.begin()));
    } else {
        const model::KeyCode key = host_.keyOfButton(buttonId);
        // A button with no key opens nothing and gets no highlight.
        if (key == 0) return false;
        keyIndex = model::KeyTableIndexOf(key);
    }
    keyButtonId_ = buttonId;
    // state_ is reset before initialise reads the record, so the record is read with a fresh
    // state's layer.
    state_ = {};
    state_.keyIndex = keyIndex;
    // The highlight is undone in closeEditor.
    host_.setButtonHighlighted(buttonId, true);
    initialise();
    return true;
}

void KeyEditorDialog::OpenKeyEditor(int buttonId) {
    // exec blocks until accept or reject.
    if (prepare(buttonId)) exec();
}

bool KeyEditorDialog::OpenKeyEditorAsync(int buttonId) {
    if (!prepare(buttonId)) return false;
    open();
    return true;
}

void KeyEditorDialog::initialise() {
    // Counted first, so capturing() and updateGrab during the rest of initialise see the editor as
    // open.
    ++openCount_;
    macroPage_->buildColumns();
    if (!picturesLoaded_) {
        pictures_.Load(QString::fromStdString(skinFolder_), shell::CompositeSkin());
        picturesLoaded_ = true;
    }
    SetupSkin();
    placeControls();
    const QString family = fontFamily();
    // Fonts are set once; the caption styles below are applied again on every open with the family
    // found now.
    if (!fontsMade_) {
        keyField_->setFont(fontOf(family, 18));
        for (QComboBox *c : {mouseList_, mediaList_, functionList_}) c->setFont(fontOf(family, 12));
        macroPage_->setFonts(family);
        for (QLabel *l : {settingLabel_, singleLabel_, mediaLabel_, functionLabel_,
                          findChild<QLabel *>(QStringLiteral("MARCO_NAME_SETTING"))})
            if (l) l->setFont(fontOf(family, 10.8));
        macroPage_->note().setFont(fontOf(family, 8.5));
        PngButton *title = pngButton("CONTROL_TITLE");
        title->SetCaptionStyle(
            true, 15, family, {0xF0EAE6, 0xFFFFFF, 0xF0EAE6, 0xF0EAE6, 0xF0EAE6},
            CaptionFormat::Left | CaptionFormat::VCenter | CaptionFormat::SingleLine);
        // The skin's title picture holds the icon; the key's name stands beside it.
        title->SetCaptionOffsets(42, 0, 0, 0);
        fontsMade_ = true;
    }
    for (const char *key : kCaptionButtons)
        if (PngButton *b = pngButton(key))
            b->SetCaptionStyle(true, std::string_view(key) == "FUNC_MACRO_RECORD" ? 8 : 9, family,
                               kWhite);

    macroPage_->setDelayMode(storage::ReadRecordDelayMode());

    // The lists are refilled on every open, so they follow the current language texts, and each
    // starts at entry 0 until ShowPage picks the stored one.
    mediaList_->clear();
    for (const model::ConsumerKey &k : model::ConsumerKeyTable)
        mediaList_->addItem(QString::fromStdString(model::KeyDisplayName(k.code)));
    functionList_->clear();
    for (int i = 1; i <= static_cast<int>(model::kFunctionCount); ++i)
        functionList_->addItem(text(("FUNC_KEY_DESC" + std::to_string(i)).c_str()));
    mouseList_->clear();
    for (const model::MouseChoice &m : model::MouseChoiceList) mouseList_->addItem(text(m.langKey));
    for (QComboBox *c : {mediaList_, functionList_, mouseList_}) c->setCurrentIndex(0);
    macroPage_->load();

    shownProfile_ = host_.shownProfile();
    // Read with the fresh state's key and layer, before state_ is replaced by the state built from
    // this record.
    const model::KeyAssignment record =
        model::ReadKeyRecord(image_, shownProfile_, state_.keyIndex, state_.layer);
    // Kept so ShowPage can select the stored macro, media entry or function while initialising.
    openCode_ = record.code;
    state_ = model::OpenKeyEditState(record, state_.keyIndex, macroOnly_);

    const shell::WindowSkin &skinKeys = shell::CompositeSkin();
    // Picture sets are taken by position. In macro-only mode these buttons get set 2, and the page
    // buttons are disabled below.
    const ButtonPictures keySet = pictures_.buttonPictures(skinKeys.pictureSets[0]);
    const ButtonPictures macro2Set = pictures_.buttonPictures(skinKeys.pictureSets[2]);
    for (const char *key :
         {"CONTROL_KEY", "CONTROL_MEDIA", "CONTROL_FUNCTION", "CONTROL_TITLE", "CONTROL_CLEAR"})
        if (PngButton *b = pngButton(key)) b->SetPictures(macroOnly_ ? macro2Set : keySet);
    for (const char *key : {"CONTROL_KEY", "CONTROL_MEDIA", "CONTROL_FUNCTION", "CONTROL_CLEAR"})
        if (PngButton *b = pngButton(key))
            b->setEnabled(!macroOnly_ && !skin().rect(key).disablesButton());

    macroPageVisited_ = false;
    // initialising_ is true only for this call, so ShowPage loads openCode_ into the page instead
    // of treating it as a user's page change.
    initialising_ = true;
    ShowPage(state_.page);
    initialising_ = false;
    // Opening leaves the edit unmodified and Apply disabled.
    modified_ = false;
    if (PngButton *apply = pngButton(kApplySkinKey)) apply->setEnabled(false);

    if (!filterInstalled_) {
        // Installed on the whole application so key events for any child pass through eventFilter;
        // ownsReceiver then narrows them to this dialog.
        qApp->installEventFilter(this);
        filterInstalled_ = true;
    }
    const QRect screen =
        (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->geometry();
    // The key rectangle is made relative to the dialog's screen, and the placement is moved back
    // afterwards. For example, a screen at (1920, 0) turns a key at (2000, 300) into (80, 300).
    const QRect key = host_.buttonScreenRect(keyButtonId_).translated(-screen.topLeft());
    move(PlaceEditor(key, size(), screen.size(), macroOnly_) + screen.topLeft());
    setTexts();
    base::logEvent("editor: open " + std::to_string(keyButtonId_) + " page " +
                   std::to_string(state_.page));
}

void KeyEditorDialog::placeControls() {
    const shell::WindowSkin &skinKeys = shell::CompositeSkin();
    for (const shell::SkinKey &k : skinKeys.buttonInfo) {
        if (k.key == kApplySkinKey || k.key == kMeterSkinKey) continue;  // placed below
        QWidget *w =
            findChild<QWidget *>(QString::fromStdString(k.key), Qt::FindDirectChildrenOnly);
        if (!w) continue;
        if (k.use == shell::SkinUse::ImageButton) {
            // Image buttons get the picture set their skin key names.
            PlaceImageButton(
                *static_cast<PngButton *>(w), skin(), shell::kButtonInfoSection, k.key,
                pictures_.buttonPictures(skinKeys.pictureSets[static_cast<size_t>(k.pictureSet)]));
        } else {
            PlaceControl(*w, skin(), shell::kButtonInfoSection, k.key);
            // A drop-down list's rectangle includes its open list: the closed control
            // keeps its own height at the top of it.
            if (auto *combo = qobject_cast<QComboBox *>(w);
                combo && combo->height() > combo->sizeHint().height())
                combo->resize(combo->width(), combo->sizeHint().height());
        }
    }
    // Apply: from its own key, else beside Cancel as Cancel stands beside OK.
    PngButton *apply = pngButton(kApplySkinKey);
    const ButtonPictures keySet = pictures_.buttonPictures(skinKeys.pictureSets[0]);
    if (!skin().rect(kApplySkinKey).disablesButton()) {
        PlaceImageButton(*apply, skin(), shell::kButtonInfoSection, kApplySkinKey, keySet);
    } else {
        const shell::SkinRect ok = skin().rect("CONTROL_OK"),
                              cancel = skin().rect("CONTROL_CANCEL");
        // Apply stands as far beyond Cancel as Cancel stands from OK. For example, OK at x 400 and
        // Cancel at x 480 put Apply at 560.
        const QRect r(cancel.x - (ok.x - cancel.x), cancel.y, cancel.width, cancel.height);
        apply->SetPicturesAndOffset(r.x(), r.y(), keySet, false);
        apply->setGeometry(r);
    }
    MacroMemoryMeter &meter = macroPage_->meter();
    meter.setColours(MeterColoursOf(skin()));
    if (!skin().rect(kMeterSkinKey).disablesButton())
        PlaceControl(meter, skin(), shell::kButtonInfoSection, kMeterSkinKey);
    // showPageControls reads this property to keep a meter with no skin rectangle hidden on every
    // page.
    meter.setProperty("placed", !skin().rect(kMeterSkinKey).disablesButton());

    // The note fills the room under the closed macro list, down to the add button.
    QWidget *list = findChild<QWidget *>(QStringLiteral("FUNC_MACRO_LIST"));
    const shell::SkinRect add = skin().rect("FUNC_MACRO_ADD");
    // The note starts 10 pixels below the list and ends 8 above the add button, or 200 below the
    // list when add is disabled. For example, a list bottom of 300 and add at y 420 give top 310
    // and height 102. An add button above the note gives height 0.
    const int top = list->geometry().bottom() + 10;
    const int bottom = add.disablesButton() ? list->geometry().bottom() + 200 : add.y - 8;
    macroPage_->note().setGeometry(list->x(), top, list->width(), std::max(0, bottom - top));
}

void KeyEditorDialog::setTexts() {
    // findChild may return null here; the loop skips such labels.
    const std::pair<QLabel *, const char *> labels[] = {
        {findChild<QLabel *>(QStringLiteral("FUNC_MACRO_CYCLES_PROMPT")), "MACRO_CYCLES"},
        {keyboardLabel_, "IDS_MACRO_KB_KEY"},
        {mouseLabel_, "IDS_MACRO_MOU_KEY"},
        {singleLabel_, "SINGLE_STATIC"},
        {mediaLabel_, "MEDIA_EDIT_TISHI"},
        {functionLabel_, "FUNCTION_TISHI"},
        {settingLabel_, macroOnly_ ? "MACRO_EDIT_TISHI" : "KEY_SETTING_TISHI"}};
    for (const auto &[l, key] : labels)
        if (l) l->setText(text(key));
    showKeyNow();
    // The check boxes carry no text of their own; their captions are the separate labels.
    keyboardBox_->setText(QString());
    mouseBox_->setText(QString());
    const std::pair<const char *, const char *> captions[] = {{"CONTROL_KEY", "SINGLE_KEY"},
                                                              {"CONTROL_MEDIA", "MULTI_MEDIA"},
                                                              {"CONTROL_FUNCTION", "FUNCTION_KEY"}};
    for (const auto &[key, textKey] : captions)
        pngButton(key)->setText(macroOnly_ ? QString() : text(textKey));
    pngButton("CONTROL_MACRO")->setText(text("MACRO_SETTING"));
    pngButton("CONTROL_OK")->setText(text("MACRO_OK"));
    pngButton("CONTROL_CANCEL")->setText(text("MACRO_CANCLE"));
    pngButton(kApplySkinKey)->setText(text("PROFILE_APPLY"));
    pngButton("CONTROL_CLEAR")->SetButtonTooltip(text("COMPOSITE_PROMPT_CLEAR"), true);
    pngButton("CONTROL_OSK")->SetButtonTooltip(text("COMPOSITE_PROMPT_OSK"), true);
    macroPage_->setTexts();
}

void KeyEditorDialog::showKeyNow() {
    // The title names the edited key; the window system names the window by it too.
    const QString key = QString::fromStdString(model::RecordDisplayName(state_.keyIndex));
    pngButton("CONTROL_TITLE")->setText(key);
    // The key's name and the editor's purpose are joined with an en dash.
    setWindowTitle(key + QStringLiteral(" \u2013 ") +
                   text(macroOnly_ ? "MACRO_EDIT_TISHI" : "KEY_SETTING_TISHI"));
    // The macro-only editor reassigns its key on OK: the page says so, and what the key
    // does until then.
    QString note;
    if (macroOnly_) {
        const model::KeyAssignment record =
            model::ReadKeyRecord(image_, shownProfile_, state_.keyIndex, state_.layer);
        std::string now;
        {
            // Kept in its own block so the object from image_.model() lives only while the tooltip
            // is built.
            auto model = image_.model();
            now = model::AssignmentTooltip(state_.keyIndex, record, model->macros);
        }
        // A key still on its default function gets the note naming the key itself; otherwise the
        // note shows what the key does now.
        const bool own = record.kind() == model::AssignmentType::Default;
        note = QString::fromStdString(
            base::LangFormatString("MACRO_ONLY_KEY", key.toStdString()) + " " +
            base::LangFormatString(own ? "MACRO_KEY_NOW_OWN" : "MACRO_KEY_NOW",
                                   own ? key.toStdString() : now));
    }
    macroPage_->setTargetNote(note);
}

void KeyEditorDialog::MsgLanguage(int) {
    // Only while open; every open calls setTexts anyway.
    if (openCount_ > 0) setTexts();
}

void KeyEditorDialog::ShowPage(uint16_t page) {
    state_.page = page;
    const shell::WindowSkin &skinKeys = shell::CompositeSkin();
    auto set = [&](const char *name) {
        return pictures_.buttonPictures(
            skinKeys.pictureSets[static_cast<size_t>(skinKeys.pictureSetIndex(name))]);
    };
    pngButton("CONTROL_MASK")
        ->SetPictures(page == Macro        ? set("macro")
                      : page == Multimedia ? set("media")
                      : page == Function   ? set("function")
                                           : set("key"));
    if (page == Macro) {
        // On opening, the page shows the record's macro. On the first later visit, a key with no
        // macro (low 16 bits of openCode_ zero) shows the first macro, and later visits keep the
        // page as left.
        if (initialising_) {
            macroPage_->showMacroWithId(openCode_);
        } else if (!macroPageVisited_) {
            macroPageVisited_ = true;
            if (static_cast<uint16_t>(openCode_) == 0) macroPage_->showFirst();
        }
    } else if (page == Multimedia || page == Function) {
        macroPage_->stopRecording();
        if (initialising_) {
            QComboBox *list = page == Multimedia ? mediaList_ : functionList_;
            // The stored code is used as an entry index only when it lies within the list;
            // otherwise the list stays at entry 0.
            if (openCode_ < static_cast<uint32_t>(list->count()))
                list->setCurrentIndex(static_cast<int>(openCode_));
        }
    } else {
        macroPage_->stopRecording();
        // Key capture starts afresh whenever the single-key page is shown.
        capture_.reset();
        // The mouse side shows only on the SingleKey page with the keyboard not chosen; any other
        // page shows the keyboard side.
        const bool mouse = page == SingleKey && !state_.keyboardChosen;
        keyboardBox_->setChecked(!mouse);
        mouseBox_->setChecked(mouse);
        mouseList_->setEnabled(mouse);
        keyField_->setEnabled(!mouse);
        if (mouse) mouseList_->setCurrentIndex(state_.mouseChoice);
        // Nothing captured (the key keeps its own function): the field says so in grey.
        keyField_->setPlaceholderText(
            state_.keyIndex < model::kFirstGKeyIndex
                ? QString::fromStdString(model::RecordDisplayName(state_.keyIndex))
                : QString());
        keyField_->setText(page == SingleKey && !mouse && state_.capturedKey
                               ? QString::fromStdString(model::KeyDisplayName(state_.capturedKey))
                               : QString());
    }
    showPageControls();
    updateGrab();
}

void KeyEditorDialog::showPageControls() {
    const uint16_t page = state_.page;
    auto show = [this](const auto &keys, bool on) {
        for (const char *key : keys)
            if (QWidget *w =
                    findChild<QWidget *>(QString::fromLatin1(key), Qt::FindDirectChildrenOnly))
                w->setVisible(on);
    };
    show(kMacroControls, page == Macro);
    show(kSingleKeyControls, model::ShowsSingleKeyPage(page));
    show(kMediaControls, page == Multimedia);
    show(kFunctionControls, page == Function);
    // A meter with no skin rectangle stays hidden whatever the page.
    if (!macroPage_->meter().property("placed").toBool()) macroPage_->meter().hide();
    // The loop-count label stands beside the loop-count field: without it (on the other
    // pages) it would be a word on its own.
    findChild<QWidget *>(QStringLiteral("FUNC_MACRO_CYCLES_PROMPT"))->setVisible(page == Macro);
    findChild<QWidget *>(QStringLiteral("KEY_SETTING"))->setVisible(true);
    for (QObject *o : children())
        if (auto *b = qobject_cast<PngButton *>(o)) {
            const std::string key = b->objectName().toStdString();
            // A prefix test: every CONTROL_ button is visible on every page.
            if (key.rfind("CONTROL_", 0) == 0) b->setVisible(true);
        }

    // The shown page's button shows its pressed picture.
    const shell::WindowSkin &skinKeys = shell::CompositeSkin();
    const ButtonPictures keySet = pictures_.buttonPictures(skinKeys.pictureSets[0]);
    const ButtonPictures macro2Set = pictures_.buttonPictures(skinKeys.pictureSets[2]);
    const std::pair<const char *, int> buttons[] = {
        {"CONTROL_KEY", CompositeId::KeyPage},
        {"CONTROL_MACRO", CompositeId::MacroPage},
        {"CONTROL_MEDIA", CompositeId::MediaPage},
        {"CONTROL_FUNCTION", CompositeId::FunctionPage}};
    for (const auto &[key, id] : buttons) {
        ButtonPictures p = macroOnly_ && id != CompositeId::MacroPage ? macro2Set : keySet;
        // The normal and hover looks are replaced by the pressed one, so the current page's button
        // looks held down.
        if (id == pageButtonOf(page)) p.normal = p.over = p.down;
        pngButton(key)->SetPictures(p);
    }
}

void KeyEditorDialog::setModifiedFlag(bool on) {
    modified_ = on;
    // Apply is enabled exactly while there are unapplied edits.
    if (PngButton *apply = pngButton(kApplySkinKey)) apply->setEnabled(on);
}

bool KeyEditorDialog::capturing() const {
    // Keys are captured only while open and either the single-key page shows or a macro is
    // recording.
    return openCount_ > 0 && (model::ShowsSingleKeyPage(state_.page) || macroPage_->recording());
}

void KeyEditorDialog::chooseKeyboard(bool keyboard) {
    keyField_->setEnabled(keyboard);
    mouseList_->setEnabled(!keyboard);
    keyboardBox_->setChecked(keyboard);
    mouseBox_->setChecked(!keyboard);
    state_.keyboardChosen = keyboard;
    // Choosing keyboard or mouse makes the page SingleKey, even from None.
    state_.page = SingleKey;
}

void KeyEditorDialog::takeKey(model::KeyCode key) {
    char line[32];
    // Logs the key code as three or more hex digits, so 0x1E becomes "01E".
    std::snprintf(line, sizeof line, "editor: key %03X", key);
    base::logEvent(line);
    state_.capturedKey = key;
    keyField_->setText(QString::fromStdString(model::KeyDisplayName(key)));
    state_.page = SingleKey;
    setModifiedFlag(true);
}

void KeyEditorDialog::ClearKey() {
    // From the macro, media or function page, clearing first switches to the single-key page and
    // counts as an edit. From None, the next check returns, so a second clear does nothing.
    if (state_.page != model::EditorPage::None && state_.page != SingleKey) {
        ShowPage(SingleKey);
        setModifiedFlag(true);
    }
    if (state_.page != SingleKey) return;
    // The key taken before is forgotten with the field, so choosing the keyboard key again
    // cannot write a key the field no longer shows.
    keyField_->clear();
    state_.capturedKey = 0;
    // None leaves the key with its own function when applied.
    state_.page = model::EditorPage::None;
    keyField_->setEnabled(true);
    mouseList_->setEnabled(false);
    keyboardBox_->setChecked(true);
    mouseBox_->setChecked(false);
    state_.keyboardChosen = true;
    setModifiedFlag(true);
}

void KeyEditorDialog::ApplyEdits() {
    // Ignored when the editor is closed.
    if (openCount_ == 0) return;
    macroPage_->endEdit();
    macroPage_->stopRecording();
    const model::MacroCommitResult committed = host_.commitMacros(macroPage_->readyToCommit());
    // Record n belongs to profile n / kRecordsPerBlock and is record n % kRecordsPerBlock in it.
    // Only records of the shown profile lose their assigned mark.
    for (size_t n : committed.resetRecords)
        if (n / model::kRecordsPerBlock == static_cast<size_t>(shownProfile_))
            host_.setRecordAssigned(static_cast<uint16_t>(n % model::kRecordsPerBlock), false);
    if (committed.recordsChanged) host_.setModified(true);

    // The state is taken from the controls, and an empty list's index of -1 becomes 0.
    state_.keyboardChosen = keyboardBox_->isChecked();
    state_.mouseChoice = std::max(0, mouseList_->currentIndex());
    state_.macroListEmpty = macroPage_->edit().empty();
    state_.macroId = image_.macroIdAt(macroPage_->edit().current());
    state_.loopCount = macroPage_->loopCount();
    state_.mediaIndex = std::max(0, mediaList_->currentIndex());
    state_.functionIndex = std::max(0, functionList_->currentIndex());
    const model::KeyAssignment written = host_.storeKeyEdit(shownProfile_, state_);

    // The button is marked assigned unless the written record is the default.
    host_.setRecordAssigned(state_.keyIndex, written.kind() != model::AssignmentType::Default);
    host_.refreshTooltips();
    // Refreshes the title and the macro-only note from the newly written record.
    showKeyNow();
    setModifiedFlag(false);
    host_.setModified(true);
    updateGrab();
    base::logEvent("editor: applied type " + std::to_string(written.type) + " code " +
                   std::to_string(written.code));
}

void KeyEditorDialog::closeEditor() {
    // Guards against closing twice, for example accept after CloseIfOpen.
    if (openCount_ == 0) return;
    macroPage_->stopRecording();
    macroPage_->clear();
    setModifiedFlag(false);
    // Decremented before updateGrab so that call releases the grab.
    --openCount_;
    updateGrab();
    if (filterInstalled_) {
        qApp->removeEventFilter(this);
        filterInstalled_ = false;
    }
    host_.setButtonHighlighted(keyButtonId_, false);
    base::logEvent("editor: closed");
}

void KeyEditorDialog::accept() {
    // OK applies again even after Apply; it writes the controls' current state.
    if (openCount_ > 0) ApplyEdits();
    closeEditor();
    BaseDialog::accept();
}

void KeyEditorDialog::reject() {
    closeEditor();
    BaseDialog::reject();
}

void KeyEditorDialog::CloseIfOpen() {
    if (openCount_ > 0) reject();
}

void KeyEditorDialog::updateGrab() {
    // Returns early when nothing would change.
    const bool want = openCount_ > 0 && isVisible() && isActiveWindow() && capturing();
    if (want == grabbed_) return;
    QWindow *window = windowHandle();
    // With no native window yet the grab is recorded as not held, so a later call tries again.
    if (!window) {
        grabbed_ = false;
        return;
    }
    if (want) {
        // grabbed_ takes the call's result, so a refused grab is retried on the next call.
        grabbed_ = window->setKeyboardGrabEnabled(true);
    } else {
        window->setKeyboardGrabEnabled(false);
        grabbed_ = false;
    }
    base::logEvent(grabbed_ ? "editor: keyboard grabbed" : "editor: keyboard released");
}

void KeyEditorDialog::startOnScreenKeyboard() {
    // The first program found is started and its start result is ignored. If none is found,
    // nothing happens.
    for (const char *name : kOnScreenKeyboards) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (path.isEmpty()) continue;
        QProcess::startDetached(path, {});
        return;
    }
}

model::KeyEvent KeyEditorDialog::keyEventOf(const QKeyEvent &event) {
    model::KeyEvent k;
    // Uses the scan code, so the captured key does not depend on the keyboard layout.
    k.key = model::KeyCodeFromNativeScanCode(event.nativeScanCode());
    k.release = event.type() == QEvent::KeyRelease;
    k.autoRepeat = event.isAutoRepeat();
    // The event time is cut to 32 bits.
    k.time = static_cast<uint32_t>(event.timestamp());
    return k;
}

bool KeyEditorDialog::ownsReceiver(QObject *watched) const {
    auto *w = qobject_cast<QWidget *>(watched);
    // True for the dialog itself and any of its descendants.
    return w && (w == this || isAncestorOf(w));
}

bool KeyEditorDialog::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    const bool key =
        type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
    const bool input =
        key || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease;
    // Other event types, a closed editor and other windows' events pass on untouched.
    if (!input || openCount_ == 0 || !ownsReceiver(watched)) return false;
    // The moment a recording starts is the time stamp of the click (or key) that started it.
    setProperty("lastInputTime",
                QVariant::fromValue<qulonglong>(static_cast<QInputEvent *>(event)->timestamp()));
    // Mouse events only record the time; keys pass on while nothing is capturing.
    if (!key || !capturing()) return false;

    auto *keyEvent = static_cast<QKeyEvent *>(event);
    const model::KeyEvent k = keyEventOf(*keyEvent);
    if (k.key == 0 || model::IsMediaKey(k.key)) return false;  // the system's, as usual
    if (type == QEvent::ShortcutOverride) {
        // Claimed, so no shortcut acts on it and the key press itself comes here.
        event->accept();
        return true;
    }
    if (macroPage_->recording()) {
        macroPage_->feedRecording(k);
    } else if (capture_.feed(k, keyboardBox_->isChecked()) == model::KeyDisposition::Take) {
        takeKey(k.key);
    }
    // Consumed, so the key never reaches the focused widget or the window system's shortcuts.
    return true;
}

bool KeyEditorDialog::event(QEvent *event) {
    // The base class handles the event first; the grab is then re-evaluated on activation and
    // visibility changes.
    const bool handled = BaseDialog::event(event);
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Show:
    case QEvent::Hide: updateGrab(); break;
    default: break;
    }
    return handled;
}

void KeyEditorDialog::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: event->accept(); return;  // neither closes the editor
    case Qt::Key_F1:
        // No help is shown while a macro records.
        if (!macroPage_->recording()) host_.showHelp();
        event->accept();
        return;
    default: BaseDialog::keyPressEvent(event);
    }
}

}  // namespace t44::ui
