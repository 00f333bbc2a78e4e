#pragma once
// Pictures of the skin on the window side: loading (a picture a window cannot do without
// ends the program when it is missing), the picture sets the windows cut their buttons
// from, and the window shape from a mask picture.

#include <QImage>
#include <QRegion>
#include <QString>
#include <map>
#include <string>
#include <vector>

#include "shell/SkinKeys.h"

namespace t44::ui {

// The look of a drop-down list on the skins' dark pages: light text on a dark field and a
// dark open list, in every state.
inline constexpr const char *kDarkListStyle =
    "QComboBox { color: #E6EAF0; background: #161A21; border: 1px solid #3A4250; border-radius: "
    "4px; padding: 2px 6px; }"
    "QComboBox:disabled { color: #7C8593; }"
    "QComboBox QAbstractItemView { color: #E6EAF0; background: #161A21; "
    "selection-background-color: #1F8F7E; }";

// Loads a picture; a null image when the file is missing or cannot be decoded. A picture
// whose decoding was started early is taken from there (once).
QImage LoadSkinPicture(const QString &path);
// Starts decoding `paths` (through the picture cache) on worker threads, in their order,
// so that the window finds them decoded when it asks for them. A picture asked for before
// a worker reached it is decoded by the caller instead.
void DecodeSkinPicturesEarly(const std::vector<QString> &paths);
// Loads a picture the window cannot do without; ends the program (exit code 0, one line
// on stderr naming the file) when it cannot be loaded.
QImage LoadSkinPictureOrEnd(const QString &path);

// The region of a mask picture's pixels that are not the transparent colour (white by
// default, tolerance 0): the shape of a skinned window or button. Empty for a null image.
QRegion RegionFromMask(const QImage &mask, QRgb transparent = qRgb(255, 255, 255),
                       int tolerance = 0);

// The five pictures of an image button: normal, over, down, disabled, checked.
struct ButtonPictures {
    QImage normal, over, down, disabled, checked;
};

// The state pictures of one window, loaded together from the skin folder.
class SkinPictureSet {
public:
    // Loads every file; ends the program when one cannot be loaded.
    void Load(const QString &folder, const std::vector<std::string> &files);
    // Loads the state pictures of a window from the skin folder.
    void Load(const QString &folder, const shell::WindowSkin &window) {
        Load(folder, window.statePictures);
    }
    // Decodes `decode` on worker threads, one a file, and only checks that each file of
    // `check` can be read as a picture (it is required, but nothing draws it, so it is
    // not kept). Ends the program when one cannot be loaded or read. Returns the files
    // that failed instead of ending when `failed` is given.
    void LoadConcurrently(const QString &folder, const std::vector<std::string> &decode,
                          const std::vector<std::string> &check,
                          std::vector<std::string> *failed = nullptr);
    bool loaded() const { return !pictures_.empty(); }
    // A null image for a file that is not part of the set.
    QImage picture(const std::string &file) const;
    ButtonPictures buttonPictures(const shell::SkinPictureSet &set) const;
    void clear() { pictures_.clear(); }
    // Takes a picture that was loaded elsewhere into the set.
    void Adopt(const std::string &file, QImage picture) { pictures_[file] = std::move(picture); }

private:
    std::map<std::string, QImage> pictures_;
};

// The folder of the shipped skin: "Skins/" in the data folder of the program.
QString SkinFolder();
// The full path of a window's skin file.
QString SkinFilePath(const shell::WindowSkin &window);

}  // namespace t44::ui
