#pragma once
// The keyboard picture of the main window: one image button per key (the 106 keys, G1-G9,
// Fn, the spare keys D1-D6 of the flipped layout), the lock indicators, the Flip buttons
// and the two arrows. The view places and owns them on the dialog it is given, shows
// the active profile's assignments (tooltip, assigned mark and a compact legend per key)
// and the per-key colours of the shown lighting profile, and turns a click on a key into painting
// (while the lighting view is on) or into choosing the key for the composite editor.
//
// Reads of the working model take the model lock only for the copy; what a key shows is
// built outside it (model/KeyLegends.h).

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shell/SkinRect.h"

namespace t44::model {
class LightModel;
}
namespace t44::session {
class Session;
}

namespace t44::ui {

class PngButton;

// What the view needs of the window it lives in.
struct KeyboardHost {
    QWidget *dialog = nullptr;  // the buttons' parent
    const shell::SkinFile *skin = nullptr;  // the main skin file, read
    model::LightModel *light = nullptr;  // lightView, paintKey, the key colours
    session::Session *session = nullptr;  // the working model and the active profile
    // Places an image button from section BUTTONINFO with the looks of picture set `set`
    // of the main skin (0 the skin's own, 1 the highlight of the key being edited, 2 the
    // Flip0 button's).
    std::function<shell::SkinRect(PngButton &, const std::string &key, int set)> placeImageButton;
    // Gives a placed button the looks of another picture set.
    std::function<void(PngButton &, int set)> setButtonPictures;
    // The window's arrow picture (Arrow.jpg).
    std::function<QImage()> arrowPicture;
};

// The skin setting that turns the key legends off: [SCREEN] KEY_LEGENDS=0 in Main.ini
// (any other value, or none, leaves them on).
inline constexpr const char *kKeyLegendsSkinKey = "KEY_LEGENDS";

// Picture sets of the main skin the view uses.
inline constexpr int kSkinSet = 0, kHighlightSet = 1, kFlipSet = 2;

class KeyboardView : public QObject {
    Q_OBJECT
public:
    // The key being edited: layer (always 0), record (table index of the key, or 256 + j
    // for G key j) and control id; macro-only exactly for G9 (1143).
    struct EditorTarget {
        int layer = 0;
        int record = -1;
        int controlId = 0;
        bool macroOnly = false;
    };

    explicit KeyboardView(KeyboardHost host, QObject *parent = nullptr);
    ~KeyboardView() override;

    // Makes and places its buttons of the main skin table (object name = skin key; D1..D6,
    // which the skin does not place, are "KEY_D1".."KEY_D6"), G6-G9 disabled, and restores
    // the Flip state. A button the dialog already has under the same skin key is taken
    // over rather than made twice.
    void PlaceKeyButtons();
    // A click on a key, G key, Fn or D button: paints it while the lighting view is on,
    // otherwise makes it the editor target (see selectForEditing).
    void OnKeyButton(int controlId);
    // The editor target without the paint check: a key or G key becomes the target, gets
    // the highlighted looks (the previous target gets its own back) and editorRequested
    // is emitted; any other id (D1-D6, Fn) does nothing. The macro button uses it for G9.
    void selectForEditing(int controlId);
    // Tooltips, assigned marks and legends of the G and key buttons from the active
    // profile's block, then the Flip state.
    void ShowAssignments();
    // The same without the Flip state.
    void RefreshTooltips();
    // Every record of the active profile's block Default with its texts, as restoring the
    // defaults does (session::ResetAssignments; the G keys lose their label numbers too),
    // then a redraw.
    void ResetAssignments();
    // Tints every key, G and Fn button with its LED's colour in the shown profile's table.
    void ShowKeyColours();
    // No tint, no mark and no legend on the G buttons, the keys and Fn. With keepLegends
    // the legends stay: an effect chosen in the lighting view still shows what keys do.
    void ClearKeyView(bool keepLegends = false);
    // Flip1 and Flip2: invert the Flip state, store it and apply it.
    void ToggleFlip();
    // F1-F4 enabled and D1-D6 disabled with Flip 0, the other way round otherwise; the
    // arrows take the offsets of the state.
    void ApplyFlip();
    // On: the key or G key gets the highlighted looks and the one highlighted before gets
    // its own back. Off (the editor closed): the highlighted key gets its own looks back.
    void setEditorHighlight(int controlId, bool on);

    // The calls of the main window.
    void resetGBank() { secondGBank_ = false; }
    void create() { PlaceKeyButtons(); }
    // The whole view again: the assignments, and the key colours while the lighting view
    // shows the user-defined effect (20).
    void refresh();
    void openEditorFor(int controlId) { selectForEditing(controlId); }
    // Marks the buttons of these records of the shown profile as changed on the keyboard
    // by another program (PngButton::SetChangedMark); every other button loses the mark.
    void markChangedUnderneath(const std::vector<std::pair<int, size_t>> &keys);

    const EditorTarget &editorTarget() const { return target_; }
    int flip() const { return flip_; }
    bool legendsOn() const { return legends_; }
    // An arrow's on flag: its last draw used the normal look, so it follows the Flip state.
    bool arrowOn(bool left) const { return arrowOn_[left ? 0 : 1]; }
    // The button of a control id (keys, G keys, Fn, D1-D6, locks, Flip, arrows); null if none.
    PngButton *buttonFor(int controlId) const;
    // The button of a record of a profile block (the table index of a key, or 256 + j for
    // G key j); null for a record no button shows.
    PngButton *buttonForRecord(int record) const;
    // The 106 key buttons in KeyButtonTable order, then G1-G9.
    const std::vector<PngButton *> &keyButtons() const { return keys_; }
    // The LED index a click on `controlId` paints: 125 for G1-G5, 116 for Fn, the table's
    // index for a key, 0 for any other id.
    static int LedIndexOf(int controlId);
    // The profile block the view shows: the keyboard's active profile, or -1 when it is
    // not known (the view then shows every key as unassigned).
    int ShownProfile() const;

    // The arrows' control ids (they have none of their own in the window).
    static constexpr int kLeftArrowId = -1, kRightArrowId = -2;

signals:
    // Open the composite editor for editorTarget(). Left unconnected until the editor
    // exists; the target is set either way.
    void editorRequested(int controlId);
    // A key was painted (LED index, colour red + green·256 + blue·65536).
    void keyPainted(int ledIndex, uint32_t colour);

private:
    PngButton *adoptOrMake(const std::string &key, int controlId);
    void makeArrow(const std::string &key);
    void placeArrow(PngButton &arrow, bool left);
    void paint(int controlId);
    void showFaces(bool withFlip);

    KeyboardHost host_;
    std::vector<PngButton *> keys_;  // 106 keys, then G1..G9
    std::array<PngButton *, 6> spares_{};
    PngButton *fn_ = nullptr;
    std::array<PngButton *, 2> arrows_{};
    std::array<std::string, 2> arrowKeys_;
    std::array<bool, 2> arrowOn_{};
    std::map<int, PngButton *> byId_;
    std::vector<PngButton *> outOfUse_;  // placed at (1, 1) by the skin: never enabled
    QPointer<PngButton> highlighted_;
    EditorTarget target_;
    int flip_ = 0;
    bool legends_ = true;
    bool secondGBank_ = false;  // the second G bank is never shown by this product
};

}  // namespace t44::ui
