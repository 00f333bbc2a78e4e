/*
 * Builds and drives the main window's keyboard picture. PlaceKeyButtons runs once: it takes over
 * or makes a button per skin key and records each in byId_. The key and G buttons go into keys_,
 * while Fn and the hidden D buttons are kept apart. It then builds the two arrows and applies the
 * stored Flip state. Clicks return through OnKeyButton, which either paints the key's LED or sets
 * the editor target. showFaces copies the shown profile's records from the working model and then
 * sets each key's tooltip, mark and legend. ShowKeyColours tints the keys from the lighting model
 * instead.
 */
#include "ui/main/KeyboardView.h"

#include <QTimer>
#include <algorithm>

#include "base/EventLog.h"
#include "base/Language.h"
#include "model/ConfigImage.h"
#include "model/KeyLegends.h"
#include "model/KeyboardPicture.h"
#include "model/LightModel.h"
#include "session/ProfileActions.h"
#include "session/Session.h"
#include "shell/SkinKeys.h"
#include "storage/Settings.h"
#include "ui/controls/PngButton.h"
#include "ui/controls/SkinPlacement.h"

namespace t44::ui {
namespace {

// Enabled only while flip_ is 0; ApplyFlip swaps them with D1-D6 otherwise.
constexpr std::array<int, 4> kFKeyIds = {1010, 1011, 1012, 1013};  // F1-F4
constexpr int kG9 = model::GKeyControlIds[8];  // the key the macro button edits
// Compared with a zero-based G index: indices 0-4 (G1-G5) stay enabled and share one LED in
// LedIndexOf, indices 5-8 are disabled at placing.
constexpr size_t kFirstEnabledGKeys = 5;  // G6-G9 start disabled

// Zero-based position in GKeyControlIds, so kG9 gives 8; -1 for any id that is not a G key.
int gIndexOf(int controlId) {
    const auto &g = model::GKeyControlIds;
    const auto it = std::find(g.begin(), g.end(), controlId);
    return it == g.end() ? -1 : static_cast<int>(it - g.begin());
}

// Linear search of KeyButtonTable; -1 for an id the table does not hold.
int keyRowOf(int controlId) {
    for (size_t i = 0; i < model::KeyButtonTable.size(); ++i)
        if (model::KeyButtonTable[i].controlId == controlId) return static_cast<int>(i);
    return -1;
}

}  // namespace

KeyboardView::KeyboardView(KeyboardHost host, QObject *parent)
    : QObject(parent), host_(std::move(host)) {}

KeyboardView::~KeyboardView() = default;

// G1-G5 all paint the one G LED; G6-G9 fall through to the table lookup, and an id found nowhere
// gives 0.
int KeyboardView::LedIndexOf(int controlId) {
    const int g = gIndexOf(controlId);
    if (g >= 0 && g < static_cast<int>(kFirstEnabledGKeys)) return model::kGKeyLedIndex;
    if (controlId == model::kFnControlId) return model::kFnLedIndex;
    const int row = keyRowOf(controlId);
    return row >= 0 ? model::KeyButtonTable[static_cast<size_t>(row)].ledIndex : 0;
}

// -1 both without a session and for a profile outside 0..kProfileCount-1, so callers index profile
// blocks only with a checked value.
int KeyboardView::ShownProfile() const {
    const int profile = host_.session ? host_.session->activeProfile() : -1;
    return profile >= 0 && profile < static_cast<int>(model::kProfileCount) ? profile : -1;
}

PngButton *KeyboardView::buttonFor(int controlId) const {
    const auto it = byId_.find(controlId);
    return it == byId_.end() ? nullptr : it->second;
}

// The G range is tested first (kGKeyRecord+2 gives G3's button); any other record is matched
// against each table key's index, first match wins.
PngButton *KeyboardView::buttonForRecord(int record) const {
    const int g = record - static_cast<int>(model::kGKeyRecord);
    if (g >= 0 && g < static_cast<int>(model::GKeyControlIds.size()))
        return buttonFor(model::GKeyControlIds[static_cast<size_t>(g)]);
    for (const model::KeyButton &k : model::KeyButtonTable)
        if (model::KeyTableIndexOf(k.keyCode) == static_cast<size_t>(record))
            return buttonFor(k.controlId);
    return nullptr;
}

// A direct child already named after the skin key is reused rather than made again; otherwise a
// new button is placed with the skin's own picture set.
PngButton *KeyboardView::adoptOrMake(const std::string &key, int controlId) {
    const QString name = QString::fromStdString(key);
    auto *b = host_.dialog->findChild<PngButton *>(name, Qt::FindDirectChildrenOnly);
    if (!b) {
        b = new PngButton(host_.dialog);
        b->setObjectName(name);
        b->setFocusPolicy(Qt::NoFocus);
        host_.placeImageButton(*b, key, kSkinSet);
    }
    // A button the skin left at (1, 1) is out of use; Flip never enables it.
    if (!b->isEnabled()) outOfUse_.push_back(b);
    b->setProperty("controlId", controlId);
    byId_[controlId] = b;
    return b;
}

void KeyboardView::PlaceKeyButtons() {
    // keys_ is filled only here, so later calls return at once.
    if (!keys_.empty()) return;
    namespace id = shell::MainId;
    // Legends stay on unless the skin value is exactly "0"; a missing key reads as "1".
    legends_ = host_.skin->value(shell::kScreenSection, kKeyLegendsSkinKey, "1") != "0";
    QFont legendFont = host_.dialog->font();
    legendFont.setPointSize(8);
    legendFont.setWeight(QFont::DemiBold);
    // Read before any button exists so the closing ApplyFlip sets F1-F4, D1-D6 and the arrows from
    // the stored state.
    flip_ = storage::ReadFlip();
    // The view's buttons of the main skin table, in its order: the lock indicators, the
    // Flip buttons, Fn, the keys, the G keys, the arrows.
    for (const shell::SkinKey &k : shell::MainWindowSkin().buttonInfo) {
        if (k.control != shell::SkinControl::KeyboardButton) continue;
        if (k.use == shell::SkinUse::PictureOffset) {
            makeArrow(k.key);
            continue;
        }
        const int cid = k.controlId;
        PngButton *b = adoptOrMake(k.key, cid);
        switch (cid) {
        case id::LockCaps:
        case id::LockNum:
        case id::LockScroll:
        case id::LockAb: break;  // the lock indicators keep their skin pictures
        case id::Flip0:
            // Flip0 shows the flip looks whatever the state; Flip1 and Flip2 both turn it.
            if (host_.setButtonPictures) host_.setButtonPictures(*b, kFlipSet);
            break;
        case id::Flip1:
        case id::Flip2:
            connect(b, &QAbstractButton::clicked, this, &KeyboardView::ToggleFlip);
            break;
        default:
            b->setFont(legendFont);
            connect(b, &QAbstractButton::clicked, this, [this, cid] { OnKeyButton(cid); });
            // Fn stays out of keys_, which therefore holds only the key and G buttons that
            // showFaces and ShowKeyColours index.
            if (cid == model::kFnControlId) {
                fn_ = b;
                break;
            }
            // Disabled after adoptOrMake checked isEnabled, so G6-G9 are not counted out of use;
            // ApplyFlip never touches them, so they stay disabled.
            if (const int g = gIndexOf(cid); g >= static_cast<int>(kFirstEnabledGKeys))
                b->setEnabled(false);
            keys_.push_back(b);
        }
    }
    // D1-D6 have no place in the skin: they exist (Flip switches them) but take no room.
    for (size_t d = 0; d < spares_.size(); ++d) {
        const int sid = model::SpareKeyControlIds[d];
        auto *b = new PngButton(host_.dialog);
        b->setObjectName(QStringLiteral("KEY_D%1").arg(d + 1));
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(0, 0, 0, 0);
        b->hide();
        b->setProperty("controlId", sid);
        connect(b, &QAbstractButton::clicked, this, [this, sid] { OnKeyButton(sid); });
        byId_[sid] = spares_[d] = b;
    }
    ApplyFlip();
    base::logEvent("keyboard view: " + std::to_string(keys_.size()) + " key buttons placed");
}

// The left arrow first, then the right one.
void KeyboardView::makeArrow(const std::string &key) {
    // The slot is 0 until the first arrow exists, so the first call fills slot 0 and the next slot
    // 1.
    const size_t i = arrows_[0] ? 1 : 0;
    auto *a = new PngButton(host_.dialog);
    a->setObjectName(QString::fromStdString(key));
    a->setFocusPolicy(Qt::NoFocus);
    // The arrow's own draw tells whether it showed its normal look; while it does, it
    // follows the Flip state. Placing it again repaints it, so that waits for the end of
    // the paint.
    a->SetStateCallback([this, i](PngButton *, bool usedNormal) {
        arrowOn_[i] = usedNormal;
        // placeArrow returns early when the offset is unchanged, which keeps this from placing
        // again after every paint.
        if (usedNormal) QTimer::singleShot(0, this, [this, i] { placeArrow(*arrows_[i], i == 0); });
    });
    arrows_[i] = a;
    arrowKeys_[i] = key;
    byId_[i == 0 ? kLeftArrowId : kRightArrowId] = a;
    placeArrow(*a, i == 0);
}

void KeyboardView::placeArrow(PngButton &arrow, bool left) {
    // Flip nonzero takes the UP offsets, Flip 0 the DOWN ones; e.g. the left arrow with flip_ 1
    // reads UP_ARROW_LEFT1.
    const char *key2 = flip_ != 0 ? (left ? "UP_ARROW_LEFT1" : "UP_ARROW_RIGHT1")
                                  : (left ? "DOWN_ARROW_LEFT1" : "DOWN_ARROW_RIGHT1");
    const QRect offset = GeometryOf(host_.skin->rect(shell::kButtonInfo2Section, key2));
    // Placed again only when the offset changes, so a draw does not ask for another.
    if (!arrow.pictureFor(PngButton::Look::Normal).isNull() &&
        arrow.sourceOffset() == offset.topLeft())
        return;
    const QImage picture = host_.arrowPicture ? host_.arrowPicture() : QImage();
    PlaceWithPictureOffset(arrow, *host_.skin, shell::kButtonInfoSection, arrowKeys_[left ? 0 : 1],
                           shell::kButtonInfo2Section, key2, picture);
}

void KeyboardView::OnKeyButton(int controlId) {
    if (host_.light && host_.light->lightView()) {
        paint(controlId);
        return;
    }
    selectForEditing(controlId);
}

// A nullopt from paintKey leaves everything untouched. Only the clicked button is tinted here,
// though G1-G5 share an LED; ShowKeyColours tints them all.
void KeyboardView::paint(int controlId) {
    const int led = LedIndexOf(controlId);
    const std::optional<model::KeyPaint> painted = host_.light->paintKey(led);
    if (!painted) return;
    if (PngButton *b = buttonFor(controlId)) b->SetTint(painted->colour, 50, true);
    base::logEvent("keyboard view: painted LED " + std::to_string(led));
    emit keyPainted(led, painted->colour);
}

// record is the block index: kGKeyRecord plus the G index for a G key (G3 gives kGKeyRecord+2),
// otherwise the table index of the key's code.
void KeyboardView::selectForEditing(int controlId) {
    int record = -1;
    const int g = gIndexOf(controlId);
    if (g >= 0) {
        record = static_cast<int>(model::kGKeyRecord) + g;
    } else {
        const int row = keyRowOf(controlId);
        if (row < 0) return;  // D1-D6, Fn: no assignment to edit
        record = model::KeyTableIndexOf(model::KeyButtonTable[static_cast<size_t>(row)].keyCode);
    }
    // Reached only for a key or G key; layer is always 0 and only G9 is macro-only.
    target_ = {0, record, controlId, controlId == kG9};
    setEditorHighlight(controlId, true);
    emit editorRequested(controlId);
}

// Off passes a null button, which restores the previous one's skin looks; asking for the button
// already highlighted changes nothing, and a destroyed button reads as none through the QPointer.
void KeyboardView::setEditorHighlight(int controlId, bool on) {
    PngButton *b = on ? buttonFor(controlId) : nullptr;
    if (!host_.setButtonPictures || b == highlighted_) return;
    if (highlighted_) host_.setButtonPictures(*highlighted_, kSkinSet);
    if (b) host_.setButtonPictures(*b, kHighlightSet);
    highlighted_ = b;
}

void KeyboardView::showFaces(bool withFlip) {
    const model::TextSnapshot texts = model::TextSnapshot::current();
    const model::TextSource source = texts.source();
    // The records, the macros' names and the records' texts are copied under the model
    // lock; the faces are built after it is released.
    const int profile = ShownProfile();
    // Value-initialised, so with no known profile or no assignments every key is described from an
    // empty record.
    std::array<model::KeyAssignment, model::kRecordsPerBlock> block{};
    model::MacroNames macros;
    std::map<size_t, std::u16string> recordTexts;
    if (profile >= 0) {
        auto m = host_.session->image().model();
        if (m->assignments) {
            const auto b = m->assignments->block(profile);
            std::copy(b.begin(), b.end(), block.begin());
            macros = model::MacroNamesOf(m->macros);
            // Only launch-program and text-block records carry a text; the others get an empty
            // view in show.
            for (size_t r = 0; r < block.size(); ++r) {
                const auto t = block[r].kind();
                if (t == model::AssignmentType::LaunchProgram ||
                    t == model::AssignmentType::TextBlock)
                    recordTexts[r] = m->texts[model::recordNumber(profile, r)].text;
            }
        }
    }
    auto show = [&](PngButton *b, const std::string &name, const std::string &corner,
                    size_t record) {
        const auto t = recordTexts.find(record);
        const model::KeyFace face =
            model::DescribeKey(name, block[record], macros,
                               t == recordTexts.end() ? std::u16string_view() : t->second, source);
        b->SetButtonTooltip(QString::fromStdString(face.tooltip), true);
        b->SetAssignedMark(face.marked);
        // The corner name appears only with legends on and a non-empty legend.
        b->SetLegend(legends_ ? QString::fromStdString(face.legend) : QString(),
                     legends_ && !face.legend.empty() ? QString::fromStdString(corner) : QString());
    };
    // keys_[i] is taken as the button of table row i, and the G buttons follow the table's keys.
    for (size_t i = 0; i < model::KeyButtonTable.size(); ++i) {
        const model::KeyCode code = model::KeyButtonTable[i].keyCode;
        show(keys_[i], model::KeyButtonName(code, source), model::ShortKeyName(code, source),
             model::KeyTableIndexOf(code));
    }
    // The second G bank (records 265-273) would be shown instead with its flag set; this
    // product never sets it.
    const size_t firstG = model::kGKeyRecord + (secondGBank_ ? 9 : 0);
    for (size_t g = 0; g < model::GKeyControlIds.size(); ++g) {
        const std::string name = model::GKeyName(static_cast<int>(g));
        PngButton *b = keys_[model::KeyButtonTable.size() + g];
        show(b, name, name, firstG + g);
        // Off on this model: the tooltip (shown on a disabled button too) says why, and how
        // whatever they hold is undone.
        if (g >= kFirstEnabledGKeys)
            b->SetButtonTooltip(b->toolTip() + QStringLiteral("\n") +
                                    QString::fromStdString(base::LangText("KEY_G6_G9_OFF")),
                                true);
    }
    if (withFlip) ApplyFlip();
}

void KeyboardView::ShowAssignments() {
    if (keys_.empty()) return;
    showFaces(true);
}

void KeyboardView::refresh() {
    ShowAssignments();
    // Colours are redrawn only in the lighting view with the user-defined effect.
    if (host_.light && host_.light->lightView() &&
        host_.light->settings().effect == model::kUserDefinedEffect)
        ShowKeyColours();
}

void KeyboardView::markChangedUnderneath(const std::vector<std::pair<int, size_t>> &keys) {
    // Only keys_ is cleared and marked, so Fn and D1-D6 never carry the mark.
    for (PngButton *b : keys_) b->SetChangedMark(false);
    const int profile = ShownProfile();
    // Pairs for another profile are skipped; while the profile is unknown (-1), only a pair with
    // profile -1 matches, and a record no button shows is ignored.
    for (const auto &[p, record] : keys)
        if (p == profile)
            if (PngButton *b = buttonForRecord(static_cast<int>(record))) b->SetChangedMark(true);
}

void KeyboardView::RefreshTooltips() {
    if (keys_.empty()) return;
    showFaces(false);
}

void KeyboardView::ResetAssignments() {
    // With no known profile nothing is reset, but the faces are still redrawn.
    const int profile = ShownProfile();
    if (profile >= 0) {
        auto m = host_.session->image().model();
        session::ResetAssignments(*m, profile);
    }
    ShowAssignments();
}

void KeyboardView::ShowKeyColours() {
    if (keys_.empty() || !host_.light) return;
    // The table is that of the lighting model's own profile, not ShownProfile.
    const model::KeyColourTable &table = host_.light->keyColours(host_.light->profile());
    for (size_t i = 0; i < model::KeyButtonTable.size(); ++i)
        keys_[i]->SetTint(table.colourAt(model::KeyButtonTable[i].ledIndex), 50, true);
    const model::Colour g = table.colourAt(model::kGKeyLedIndex);
    for (size_t j = 0; j < model::GKeyControlIds.size(); ++j)
        keys_[model::KeyButtonTable.size() + j]->SetTint(g, 50, true);
    fn_->SetTint(table.colourAt(model::kFnLedIndex), 50, true);
}

void KeyboardView::ClearKeyView(bool keepLegends) {
    // Only the buttons in keys_ and Fn are cleared; D1-D6 and the arrows keep their state.
    auto clear = [keepLegends](PngButton *b) {
        b->SetTint(0, 50, false);
        b->SetAssignedMark(false);
        if (!keepLegends) b->SetLegend(QString());
    };
    for (PngButton *b : keys_) clear(b);
    if (fn_) clear(fn_);
}

void KeyboardView::ToggleFlip() {
    // Any nonzero state turns to 0, so a stored value other than 0 or 1 still toggles.
    flip_ = flip_ == 0 ? 1 : 0;
    storage::WriteFlip(flip_);
    base::logEvent("keyboard view: Flip " + std::to_string(flip_));
    ApplyFlip();
}

void KeyboardView::ApplyFlip() {
    auto enable = [this](PngButton *b, bool on) {
        if (b && std::find(outOfUse_.begin(), outOfUse_.end(), b) == outOfUse_.end())
            b->setEnabled(on);
    };
    for (int id : kFKeyIds) enable(buttonFor(id), flip_ == 0);
    for (PngButton *d : spares_) enable(d, flip_ != 0);
    // An arrow is moved only while its last draw used the normal look; the other waits for its
    // state callback on its next normal draw.
    for (int i = 0; i < 2; ++i)
        if (arrows_[static_cast<size_t>(i)] && arrowOn_[static_cast<size_t>(i)])
            placeArrow(*arrows_[static_cast<size_t>(i)], i == 0);
}

}  // namespace t44::ui
