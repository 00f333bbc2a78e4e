/*
 * Places a window's controls at the rectangles its skin file gives. Each skin rectangle is clamped
 * into a range QRect accepts and applied as geometry, and image buttons also get their state
 * pictures. PlaceWindowControls walks a window's button keys, finds each control by object name
 * and sends it to either image-button or plain placement.
 */
#include "ui/controls/SkinPlacement.h"

#include <algorithm>

namespace t44::ui {
namespace {

constexpr int kLimit = 32767;

// Clamps v into [lo, 32767]. Positions may go down to −32767 and sizes not below 0, so a width of
// −5 becomes 0 and an x of 40000 becomes 32767.
int within(int v, int lo) { return std::clamp(v, lo, kLimit); }

}  // namespace

QRect GeometryOf(const shell::SkinRect &r) {
    return QRect(within(r.x, -kLimit), within(r.y, -kLimit), within(r.width, 0),
                 within(r.height, 0));
}

shell::SkinRect PlaceImageButton(PngButton &button, const shell::SkinFile &skin,
                                 std::string_view section, std::string_view key,
                                 const ButtonPictures &pictures) {
    const shell::SkinRect r = skin.rect(section, key);
    const QRect g = GeometryOf(r);
    button.setGeometry(g);
    // The picture offset is the button's own position.
    button.SetPicturesAndOffset(g.x(), g.y(), pictures, false);
    // The rectangle can only disable the button here; nothing in this function enables it again.
    if (r.disablesButton()) button.setEnabled(false);
    return r;
}

shell::SkinRect PlaceControl(QWidget &control, const shell::SkinFile &skin,
                             std::string_view section, std::string_view key) {
    const shell::SkinRect r = skin.rect(section, key);
    control.setGeometry(GeometryOf(r));
    return r;
}

shell::SkinRect PlaceControlKeepSize(QWidget &control, const shell::SkinFile &skin,
                                     std::string_view section, std::string_view key) {
    const shell::SkinRect r = skin.rect(section, key);
    // Only the top-left corner is used; the rectangle's width and height are ignored.
    control.move(GeometryOf(r).topLeft());
    control.update();
    return r;
}

shell::SkinRect PlaceWithPictureOffset(PngButton &button, const shell::SkinFile &skin,
                                       std::string_view section, std::string_view key,
                                       std::string_view section2, std::string_view key2,
                                       const QImage &picture) {
    const shell::SkinRect r = PlaceControl(button, skin, section, key);
    // The offset comes from a second key, and only its x and y are used.
    const QRect offset = GeometryOf(skin.rect(section2, key2));
    button.SetPicturesAndOffset(offset.x(), offset.y(),
                                {picture, picture, picture, picture, picture}, true);
    return r;
}

void PlaceWindowControls(QWidget &window, const shell::SkinFile &skin,
                         const shell::WindowSkin &keys, const SkinPictureSet &pictures) {
    for (const shell::SkinKey &k : keys.buttonInfo) {
        // Controls are matched by object name equal to the key, among direct children only. Keys
        // with no such child are skipped.
        QWidget *w =
            window.findChild<QWidget *>(QString::fromStdString(k.key), Qt::FindDirectChildrenOnly);
        if (!w) continue;
        // The control of an ImageButton key is treated as a PngButton, and k.pictureSet picks
        // which of the window's picture sets it receives.
        if (k.use == shell::SkinUse::ImageButton)
            PlaceImageButton(
                *static_cast<PngButton *>(w), skin, shell::kButtonInfoSection, k.key,
                pictures.buttonPictures(keys.pictureSets[static_cast<size_t>(k.pictureSet)]));
        else PlaceControl(*w, skin, shell::kButtonInfoSection, k.key);
    }
}

}  // namespace t44::ui
