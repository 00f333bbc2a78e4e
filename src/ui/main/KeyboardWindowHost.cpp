// The keyboard view inside the main window: what the view needs of MainWindow (its skin,
// its picture sets cut per button, the arrow picture and the lighting model).

#include "ui/main/KeyboardView.h"
#include "ui/main/MainWindow.h"

namespace t44::ui {

KeyboardHost KeyboardHostOf(MainWindow &window) {
    KeyboardHost h;
    h.dialog = &window;
    h.skin = &window.skin();
    h.light = &window.lightModel();
    h.session = &window.session();
    h.placeImageButton = [&window](PngButton &b, const std::string &key, int set) {
        return window.placeImageButton(b, key, set);
    };
    h.setButtonPictures = [&window](PngButton &b, int set) { window.setButtonPictures(b, set); };
    h.arrowPicture = [&window] { return window.pictures().picture("Arrow.jpg"); };
    return h;
}

KeyboardView::KeyboardView(MainWindow &window) : KeyboardView(KeyboardHostOf(window)) {}

}  // namespace t44::ui
