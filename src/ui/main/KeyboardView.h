#pragma once
// The keyboard picture of the main window: one image button per key, the G keys, the Fn
// key and the lock indicators. The window creates it in its initialisation and calls it
// when the working model changed; what a click on a key does, the key marks and colours
// and the G-key bank are this part's own.

#include <vector>

namespace t44::ui {

class CTesselDlg;
class CPngButton;

class KeyboardView {
public:
    explicit KeyboardView(CTesselDlg &window) : window_(window) {}

    // Initialisation, before the key buttons exist: the G-key bank returns to the first.
    void resetGBank();
    // Initialisation: places the key and G-key buttons from the main skin file, each
    // with the skin key as its object name, and restores the remembered Flip state.
    void create();
    // The working model or the active profile changed: redraw the keys.
    void refresh();
    // Opens the composite editor for a key button (the macro button opens it for 1143).
    void openEditorFor(int controlId);

    const std::vector<CPngButton *> &keyButtons() const { return keys_; }

private:
    CTesselDlg &window_;
    std::vector<CPngButton *> keys_;
};

}  // namespace t44::ui
