#pragma once
// A stand-in for the main window around the keyboard view: a skinned dialog built from a
// skin's Main.ini with the main window's picture sets, and a session with its lighting
// model. The view places its buttons on it as it does on the main window.

#include <memory>
#include <string>

#include "model/LightModel.h"
#include "session/Session.h"
#include "shell/SkinKeys.h"
#include "ui/controls/BaseDialog.h"
#include "ui/controls/SkinImages.h"
#include "ui/controls/SkinPlacement.h"
#include "ui/main/KeyboardView.h"

namespace t44::test {

class KeyboardTestHost {
public:
    // `skinFile` is a Main.ini, `skinFolder` the folder of its pictures.
    KeyboardTestHost(const std::string &skinFile, const std::string &skinFolder,
                     session::Session &session)
        : dialog(skinFile, skinFolder), session(session), light(session.light()) {
        dialog.SetupSkin();
        pictures.Load(QString::fromStdString(skinFolder), shell::MainWindowSkin());
        pictures.Load(QString::fromStdString(skinFolder), {"Arrow.jpg"});
        view = std::make_unique<ui::KeyboardView>(host());
    }

    ui::KeyboardHost host() {
        ui::KeyboardHost h;
        h.dialog = &dialog;
        h.skin = &dialog.skin();
        h.light = &light;
        h.session = &session;
        h.placeImageButton = [this](ui::PngButton &b, const std::string &key, int set) {
            return ui::PlaceImageButton(b, dialog.skin(), shell::kButtonInfoSection, key,
                                        picturesOf(set));
        };
        h.setButtonPictures = [this](ui::PngButton &b, int set) { b.SetPictures(picturesOf(set)); };
        h.arrowPicture = [this] { return pictures.picture("Arrow.jpg"); };
        return h;
    }
    ui::ButtonPictures picturesOf(int set) const {
        return pictures.buttonPictures(
            shell::MainWindowSkin().pictureSets[static_cast<size_t>(set)]);
    }
    ui::PngButton *button(const char *key) const {
        return dialog.findChild<ui::PngButton *>(QString::fromLatin1(key));
    }

    ui::BaseDialog dialog;
    ui::SkinPictureSet pictures;
    session::Session &session;
    model::LightModel &light;
    std::unique_ptr<ui::KeyboardView> view;
};

}  // namespace t44::test
