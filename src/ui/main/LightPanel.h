#pragma once
// The lighting panel of the main window: effect list, sliders, direction and colour
// controls, the lighting switch and the web-site button's layout. The window creates it
// in its initialisation and refreshes it after every reload of the lighting model. Its
// controls carry their skin keys as object names; the window sets their label texts.

namespace t44::ui {

class CTesselDlg;

class LightPanel {
public:
    explicit LightPanel(CTesselDlg &window) : window_(window) {}

    // Initialisation: lighting pictures, the controls laid out from the skin, sliders and
    // colour buttons.
    void create();
    // The lighting model was reloaded: show its settings.
    void refresh();

private:
    CTesselDlg &window_;
};

}  // namespace t44::ui
