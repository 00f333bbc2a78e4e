#pragma once
// The lighting preview on the key picture: while the lighting view is on, the key
// buttons imitate the chosen effect. The window's timer 1052 calls step() every 50 ms
// (the first time 100 ms after initialisation) while the window is shown; hidden, the
// keys cannot be seen and the tick rests.

namespace t44::ui {

class CTesselDlg;

class PreviewView {
public:
    explicit PreviewView(CTesselDlg &window) : window_(window) {}

    // One step of the preview: nothing while the lighting view is off; a changed effect
    // starts the preview again first.
    void step();

private:
    CTesselDlg &window_;
};

}  // namespace t44::ui
