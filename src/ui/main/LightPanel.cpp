#include "ui/main/LightPanel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "base/Language.h"
#include "base/Prompt.h"
#include "model/Apply.h"
#include "model/LightData.h"
#include "session/Session.h"
#include "shell/SkinKeys.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/controls/PictureStatic.h"
#include "ui/controls/SkinColorButton.h"
#include "ui/controls/SkinImages.h"
#include "ui/controls/SkinPlacement.h"

namespace t44::ui {

using Change = session::Session::LightChange;
namespace {

using shell::kButtonInfoSection;

// The colour-choice pictures, unselected and selected, red, yellow, green, blue.
constexpr const char *kChoiceKeys[4] = {"CONTROL_HONGPIC", "CONTROL_HUANGPIC", "CONTROL_LVPIC",
                                        "CONTROL_LANPIC"};
constexpr const char *kChoicePictures[4][2] = {{"hong.bmp", "hongok.bmp"},
                                               {"huang.bmp", "huangok.bmp"},
                                               {"lv.bmp", "lvok.bmp"},
                                               {"lan.bmp", "lanok.bmp"}};

// The panel's labels and their texts in section LIGHT.
constexpr std::pair<const char *, const char *> kLabels[] = {
    {"CONTROL_DengStatic", "Deng"},    {"CONTROL_LightStatic", "Light"},
    {"CONTROL_SpeedStatic", "Speed"},  {"CONTROL_BLFXStatic", "FX"},
    {"CONTROL_HXysStatic", "Color"},   {"CONTROL_HXsjsStatic", "DC"},
    {"CONTROL_FYYSStatic", "Color"},   {"CONTROL_FYSJSStatic", "DC"},
    {"CONTROL_USERysStatic", "Color"}, {"CONTROL_USERjsStatic", "JColor"},
    {"CONTROL_USERgjStatic", "Tool"}};

}  // namespace

LightPanel::LightPanel(QWidget &dialog, const shell::SkinFile &skin, session::Session &session)
    : dialog_(dialog), skin_(skin), session_(session), model_(session.light()) {}

LightPanel::~LightPanel() {
    // The model outlives the panel in the window; it must not call into a panel that went.
    model_.setView(next_ == &none_ ? nullptr : next_);
}

const QImage &LightPanel::picture(const std::string &file) const {
    static const QImage empty;
    if (file.empty()) return empty;
    auto it = pictures_.find(file);
    if (it == pictures_.end())
        it = pictures_.emplace(file, LoadSkinPicture(QString::fromStdString(skin_.folder() + file)))
                 .first;
    return it->second;
}

void LightPanel::show(PictureStatic *w, const std::string &file) {
    w->SetPicture(QString::fromStdString(file), picture(file));
}

// A control of the panel for a key of the main skin table; null for a key that is not
// the panel's.
QWidget *LightPanel::make(const shell::SkinKey &k) {
    using C = shell::SkinControl;
    switch (k.control) {
    case C::Label: {
        // A palette rather than a style sheet: the text colour is all a label changes, and
        // a style sheet would set up a style of its own for each of them.
        auto *l = new QLabel(&dialog_);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(0xD0, 0xD6, 0xDE));
        l->setPalette(p);
        return l;
    }
    case C::Picture: return new PictureStatic(&dialog_);
    case C::List:
    case C::EditableList: {
        auto *list = new QComboBox(&dialog_);
        list->setStyleSheet(QString::fromLatin1(kDarkListStyle));
        if (k.control == C::EditableList) {
            list->setEditable(true);
            list->setInsertPolicy(QComboBox::NoInsert);
        }
        return list;
    }
    case C::Slider: return new BitmapSlider(k.controlId, &dialog_);
    case C::ColourButton: return new SkinColorButton(&dialog_);
    case C::Field: {
        auto *field = new QLineEdit(&dialog_);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(3);
        return field;
    }
    default: return nullptr;
    }
}

// What a placed control of the panel is set up with.
void LightPanel::setUp(QWidget &w) {
    if (auto *s = qobject_cast<BitmapSlider *>(&w)) {
        s->SetRange(0, model::kSliderMax);
        s->SetPageSize(10);
        s->SetBitmap(picture(model::sliderPictureFile(s->id() == shell::MainId::SpeedSlider
                                                          ? model::speedPicture(0)
                                                          : model::brightnessPicture(0))));
        // Queued: positions reported while dragging are handled one after another, in order.
        connect(s, &BitmapSlider::positionChanged, this, &LightPanel::sliderChanged,
                Qt::QueuedConnection);
    } else if (auto *b = qobject_cast<SkinColorButton *>(&w)) {
        b->SetColumns(10);
        b->EnableOtherButton(QStringLiteral("other"));
    } else if (auto *field = qobject_cast<QLineEdit *>(&w)) {
        field->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
        connect(field, &QLineEdit::textChanged, this, [this, field] { colourFieldChanged(field); });
        connect(field, &QLineEdit::editingFinished, this, &LightPanel::colourFieldsEdited);
    }
}

template <class W>
W *LightPanel::control(const char *key) const {
    return dialog_.findChild<W *>(QString::fromLatin1(key), Qt::FindDirectChildrenOnly);
}

void LightPanel::create() {
    // Every control of the panel from the main skin table, in its order.
    for (const shell::SkinKey &k : shell::MainWindowSkin().buttonInfo) {
        if (k.use != shell::SkinUse::Control) continue;
        QWidget *w = make(k);
        if (!w) continue;
        w->setObjectName(QString::fromStdString(k.key));
        PlaceControl(*w, skin_, kButtonInfoSection, k.key);
        setUp(*w);
    }

    switchLabel_ = control<QLabel>("CONTROL_DengStatic");
    switch_ = control<PictureStatic>("CONTROL_DengStaPic");
    connect(switch_, &PictureStatic::clicked, this, &LightPanel::lightViewClicked);

    effects_ = control<QComboBox>("CONTROL_XGcombox");
    connect(effects_, &QComboBox::activated, this, &LightPanel::effectChosen);
    // Below the switch, as wide as the effect list that takes its place when it is on.
    viewNote_ = new QLabel(&dialog_);
    viewNote_->setObjectName(QStringLiteral("LightViewNote"));
    viewNote_->setStyleSheet(QStringLiteral("color: #8A94A6; background: transparent;"));
    viewNote_->setWordWrap(true);
    viewNote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    viewNote_->setGeometry(switch_->x(), switch_->geometry().bottom() + 14,
                           std::max(effects_->width(), switchLabel_->width()), 64);

    brightnessLabel_ = control<QLabel>("CONTROL_LightStatic");
    brightness_ = control<BitmapSlider>("CONTROL_LightSlider");
    speedLabel_ = control<QLabel>("CONTROL_SpeedStatic");
    speed_ = control<BitmapSlider>("CONTROL_SpeedSlider");

    directionLabel_ = control<QLabel>("CONTROL_BLFXStatic");
    firstDirection_ = control<PictureStatic>("CONTROL_BLFXLStaPic");
    secondDirection_ = control<PictureStatic>("CONTROL_BLFXRStaPic");
    connect(firstDirection_, &PictureStatic::clicked, this,
            [this] { directionClicked(model::kDirectionFirst); });
    connect(secondDirection_, &PictureStatic::clicked, this,
            [this] { directionClicked(model::kDirectionSecond); });

    colourLabelA_ = control<QLabel>("CONTROL_HXysStatic");
    colourA_ = control<SkinColorButton>("CONTROL_HXysButton");
    colourfulA_ = control<PictureStatic>("CONTROL_HXsjsStaPic");
    colourfulLabelA_ = control<QLabel>("CONTROL_HXsjsStatic");
    colourLabelB_ = control<QLabel>("CONTROL_FYYSStatic");
    colourB_ = control<SkinColorButton>("CONTROL_FYYSButton");
    colourfulB_ = control<PictureStatic>("CONTROL_FYSJSStaPic");
    colourfulLabelB_ = control<QLabel>("CONTROL_FYSJSStatic");
    for (SkinColorButton *b : {colourA_, colourB_})
        connect(b, &SkinColorButton::colourChosen, this,
                [this](uint32_t c) { singleColourChosen(c); });
    for (PictureStatic *p : {colourfulA_, colourfulB_})
        connect(p, &PictureStatic::clicked, this, &LightPanel::colourfulClicked);

    for (int i = 0; i < 4; ++i) {
        choices_[size_t(i)] = control<PictureStatic>(kChoiceKeys[i]);
        connect(choices_[size_t(i)], &PictureStatic::clicked, this,
                [this, i] { colourChoiceClicked(i); });
    }

    paintLabel_ = control<QLabel>("CONTROL_USERysStatic");
    paintColour_ = control<SkinColorButton>("CONTROL_USERysButton");
    baseLabel_ = control<QLabel>("CONTROL_USERjsStatic");
    baseColour_ = control<SkinColorButton>("CONTROL_USERjsButton");
    toolLabel_ = control<QLabel>("CONTROL_USERgjStatic");
    paintTool_ = control<PictureStatic>("CONTROL_USERgjStaPic1");
    baseTool_ = control<PictureStatic>("CONTROL_USERgjStaPic2");
    connect(paintColour_, &SkinColorButton::colourChosen, this,
            [this](uint32_t c) { model_.setPaintColour(c); });
    connect(baseColour_, &SkinColorButton::colourChosen, this, [this](uint32_t c) {
        light({Change::Base, 0, c});
    });
    connect(paintTool_, &PictureStatic::clicked, this, [this] { toolClicked(0); });
    connect(baseTool_, &PictureStatic::clicked, this, [this] { toolClicked(1); });

    userModes_ = control<QComboBox>("CONTROL_umCombo");
    connect(userModes_, &QComboBox::activated, this, &LightPanel::userModeChosen);
    connect(userModes_->lineEdit(), &QLineEdit::textEdited, this, &LightPanel::userModeEdited);

    fields_ = {control<QLineEdit>("COLOR_R"), control<QLineEdit>("COLOR_G"),
               control<QLineEdit>("COLOR_B")};

    // Slider faces and the colour buttons as at initialisation; nothing is shown until the
    // first reload.
    model_.setView(this);
    applyLanguage(base::LanguageIndex());
    shownEffect_ = model_.settings().effect;
    applyVisibility(shownEffect_);
    showSwitch();
}

void LightPanel::applyLanguage(int index) {
    language_ = index;
    for (const auto &[key, text] : kLabels)
        if (auto *l =
                dialog_.findChild<QLabel *>(QString::fromLatin1(key), Qt::FindDirectChildrenOnly))
            l->setText(QString::fromStdString(base::LangText(base::kLightSection, text, index)));
    // Effect names are looked up when the list is filled: refill it in the new language.
    if (effects_ && effects_->count()) {
        const model::ModeTable table = model_.modeTable();
        for (int i = 0; i < table.size() && i < effects_->count(); ++i)
            effects_->setItemText(
                i, QString::fromStdString(model::effectName(table.effectAt(i), language_)));
    }
    showViewNote();
}

// ---- Showing the model ----

void LightPanel::showSlider(BitmapSlider *s, int position, int pictureNumber) {
    s->SetPos(position);
    s->SetBitmap(picture(model::sliderPictureFile(pictureNumber)));
}

void LightPanel::showSingleColour() {
    colourA_->SetColour(model_.settings().colour);
    colourB_->SetColour(model_.settings().colour);
    showFields();
}

void LightPanel::showColourful() {
    const char *file = model_.settings().colourful ? "sjsdown.bmp" : "sjsup.bmp";
    show(colourfulA_, file);
    show(colourfulB_, file);
}

void LightPanel::showColourChoice() {
    int choice = model_.settings().colourChoice;
    if (choice < 0 || choice >= model::kColourChoices)
        choice = 0;  // decoding already keeps it in range
    for (int i = 0; i < 4; ++i) show(choices_[size_t(i)], kChoicePictures[i][i == choice ? 1 : 0]);
}

void LightPanel::showTools() {
    const int tool = model_.paintTool();
    show(paintTool_, tool == 0 ? "user1down.bmp" : "user1up.bmp");
    show(baseTool_, tool == 1 ? "user2down.bmp" : "user2up.bmp");
    showFields();
}

// The red, green and blue fields show the colour they edit: the current tool's colour in
// the user-defined effect, the single colour in every other effect.
model::Colour LightPanel::fieldColour() const {
    return model_.settings().effect == model::kUserDefinedEffect ? toolColour()
                                                                 : model_.settings().colour;
}

void LightPanel::showFields() {
    if (!fields_[0]) return;
    const model::Colour c = fieldColour();
    const int parts[3] = {model::colourRed(c), model::colourGreen(c), model::colourBlue(c)};
    for (size_t i = 0; i < fields_.size(); ++i) fields_[i]->setText(QString::number(parts[i]));
}

void LightPanel::showUserModes() {
    filling_ = true;
    const auto &names = model_.userModeNames();
    if (userModes_->count() != int(names.size())) {
        userModes_->clear();
        for (const std::string &n : names) userModes_->addItem(QString::fromStdString(n));
    } else {
        for (int i = 0; i < int(names.size()); ++i)
            userModes_->setItemText(i, QString::fromStdString(names[size_t(i)]));
    }
    userModes_->setCurrentIndex(model_.presentUserMode());
    userModes_->setEditText(userModes_->itemText(model_.presentUserMode()));
    filling_ = false;
    baseColour_->SetColour(model_.baseColour());
    paintColour_->SetColour(model_.paintColour());
    showTools();
}

void LightPanel::showDirection(int effect) {
    const model::DirectionPictures p =
        model::directionPictures(model::directionKindShown(effect), model_.settings().direction);
    show(firstDirection_, p.first);
    show(secondDirection_, p.second);
}

void LightPanel::showSwitch() {
    show(switch_, model_.lightView() ? "dengdown.bmp" : "dengup.bmp");
    showViewNote();
}

// The switch only shows or hides the lighting here; the keyboard's lighting goes on.
// While it is off (a profile button turns it off) the note says so, naming the effect
// the shown profile runs, and the switch's tooltip carries the same words. Until the
// lighting was read (the window shows before the keyboard is read) there is no effect to
// name and no note.
void LightPanel::showViewNote() {
    if (!viewNote_) return;
    const bool off = !model_.lightView() && model_.lightReadResult() == device::ResultCode::Success;
    QString text;
    if (off) {
        const int effect = model_.settings().effect;
        std::string name = model::effectName(effect, language_);
        if (name == "#Error") name = std::to_string(effect);
        text = QString::fromStdString(base::formatWithString(
            base::LangText(base::kTextSection, "LIGHT_VIEW_OFF", language_), name));
    }
    viewNote_->setText(text);
    viewNote_->setVisible(off);
    switch_->setToolTip(text);
}

void LightPanel::placeDirection(int effect) {
    const std::string suffix = model::directionKeySuffix(effect);
    PlaceControlKeepSize(*directionLabel_, skin_, kButtonInfoSection,
                         "CONTROL_BLFXStatic" + suffix);
    PlaceControlKeepSize(*firstDirection_, skin_, kButtonInfoSection,
                         "CONTROL_BLFXLStaPic" + suffix);
    PlaceControlKeepSize(*secondDirection_, skin_, kButtonInfoSection,
                         "CONTROL_BLFXRStaPic" + suffix);
}

void LightPanel::applyVisibility(int effect) {
    shownEffect_ = effect;
    shown_ = model::visibleLightGroups(effect, model_.lightView());
    auto set = [](bool on, std::initializer_list<QWidget *> ws) {
        for (QWidget *w : ws) w->setVisible(on);
    };
    set(shown_.effectList, {effects_});
    set(shown_.brightness, {brightnessLabel_, brightness_});
    set(shown_.speed, {speedLabel_, speed_});
    set(shown_.direction, {directionLabel_, firstDirection_, secondDirection_});
    set(shown_.colourA, {colourLabelA_, colourA_, colourfulA_, colourfulLabelA_});
    set(shown_.colourB, {colourLabelB_, colourB_, colourfulB_, colourfulLabelB_});
    set(shown_.colourChoice, {choices_[0], choices_[1], choices_[2], choices_[3]});
    set(shown_.userModes, {paintLabel_, paintColour_, baseLabel_, baseColour_, toolLabel_,
                           paintTool_, baseTool_, userModes_});
}

void LightPanel::refresh() {
    const model::LightSettings &s = model_.settings();
    // The effect list, in the order the keyboard offers the effects.
    filling_ = true;
    effects_->clear();
    const model::ModeTable table = model_.modeTable();
    for (int i = 0; i < table.size(); ++i)
        effects_->addItem(QString::fromStdString(model::effectName(table.effectAt(i), language_)));
    filling_ = false;
    // Sliders, colours, user modes, colour choice and direction.
    // A value outside 0..5 (a keyboard may report one) shows the nearest end.
    const int bright = std::clamp(model::brightnessPosition(s.brightness), 0, model::kSliderMax);
    const int speed = std::clamp(model::speedPosition(s.speed), 0, model::kSliderMax);
    showSlider(brightness_, bright, model::brightnessPicture(bright));
    showSlider(speed_, speed, model::speedPicture(speed));
    showSingleColour();
    showColourful();
    showUserModes();
    showColourChoice();
    showDirection(0);  // the left/right kind
    // The current effect, the switch, the direction pictures of effects 12 and 18, and
    // the key picture of effect 20.
    effects_->setCurrentIndex(model::effectGroup(s.effect) ? table.positionOf(s.effect) : -1);
    showSwitch();
    if (s.effect == 12 || s.effect == 18) showDirection(s.effect);
    if (s.effect == model::kUserDefinedEffect && model_.lightView()) next_->keyColoursChanged();
    applyVisibility(s.effect);
    placeDirection(s.effect);
}

// ---- Handlers ----

void LightPanel::effectChosen(int position) {
    if (filling_) return;
    const int effect = model_.modeTable().effectAt(position);
    if (clearKeyView_) clearKeyView_();
    placeDirection(effect);
    showDirection(effect);
    light({Change::Effect, effect});  // effect 20 repaints the key picture through the view
    if (preview_) preview_->effectSelected();
    applyVisibility(effect);
    showFields();
}

void LightPanel::light(const Change &change) {
    const session::Outcome out = session_.setLight(change);
    if (out.written == model::kNotKept || out.written == model::kNothingSent)
        base::tellAll(out.tell);
}

void LightPanel::sliderChanged(int id, int position) {
    if (id == shell::MainId::BrightnessSlider) {
        brightness_->SetBitmap(
            picture(model::sliderPictureFile(model::brightnessPicture(position))));
        light({Change::Brightness, position});  // writes only a change
    } else if (id == shell::MainId::SpeedSlider) {
        speed_->SetBitmap(picture(model::sliderPictureFile(model::speedPicture(position))));
        light({Change::Speed, model::speedFromPosition(position)});
    }
}

void LightPanel::directionClicked(int direction) {
    const model::DirectionPictures p =
        model::directionPictures(model::directionKindShown(model_.settings().effect), direction);
    show(firstDirection_, p.first);
    show(secondDirection_, p.second);
    light({Change::Direction, direction});
}

void LightPanel::singleColourChosen(model::Colour colour) {
    light({Change::Colour, 0, colour});
    showColourful();
    showSingleColour();
}

void LightPanel::colourfulClicked() {
    light({Change::Colourful, !model_.settings().colourful});
    showColourful();
}

void LightPanel::colourChoiceClicked(int choice) {
    light({Change::Choice, choice});
    showColourChoice();
}

void LightPanel::toolClicked(int tool) {
    model_.setPaintTool(tool);
    showTools();
}

void LightPanel::userModeChosen(int mode) {
    if (filling_) return;
    light({Change::UserMode, mode});  // refreshes the user-mode controls through the view
}

void LightPanel::userModeEdited(const QString &name) {
    if (filling_) return;
    model_.renameUserMode(name.toStdString());
    // The list entry follows the name; the edit field keeps the text and the cursor.
    QLineEdit *edit = userModes_->lineEdit();
    const int cursor = edit->cursorPosition();
    filling_ = true;
    userModes_->setItemText(model_.presentUserMode(), name);
    if (edit->text() != name) edit->setText(name);
    edit->setCursorPosition(cursor);
    filling_ = false;
}

void LightPanel::lightViewClicked() { model_.setLightView(!model_.lightView()); }

void LightPanel::colourFieldChanged(QLineEdit *field) {
    const QString text =
        QString::fromStdString(model::clampedColourField(field->text().toStdString()));
    if (text != field->text())
        field->setText(text);  // changes it once; the next call finds it settled
}

// Enter in a field, or leaving it: the three fields become the colour they show. An
// emptied field counts as the value it showed.
void LightPanel::colourFieldsEdited() {
    const model::Colour shown = fieldColour();
    const int before[3] = {model::colourRed(shown), model::colourGreen(shown),
                           model::colourBlue(shown)};
    int parts[3];
    for (size_t i = 0; i < fields_.size(); ++i) {
        bool ok = false;
        const int v = fields_[i]->text().toInt(&ok);
        parts[i] = ok ? v : before[i];
    }
    const model::Colour colour = model::makeColour(parts[0], parts[1], parts[2]);
    if (colour == shown) {
        showFields();
        return;
    }
    if (model_.settings().effect != model::kUserDefinedEffect) {
        singleColourChosen(colour);
    } else if (model_.paintTool() == 1) {
        model_.setBaseColour(colour);  // retints the keys that follow it
        baseColour_->SetColour(colour);
    } else {
        model_.setPaintColour(colour);
        paintColour_->SetColour(colour);
    }
}

// ---- The model's view ----

void LightPanel::userModesChanged() { showUserModes(); }

void LightPanel::lightViewChanged(bool on) {
    showSwitch();
    applyVisibility(model_.settings().effect);
    next_->lightViewChanged(on);
}

}  // namespace t44::ui
