#include "ui/main/KeyboardView.h"

#include "model/KeyboardPicture.h"
#include "shell/SkinKeys.h"
#include "ui/controls/PngButton.h"
#include "ui/main/MainWindow.h"

namespace t44::ui {

void KeyboardView::resetGBank() {}

void KeyboardView::create() {
    auto add = [&](const std::string &key) {
        auto *b = new CPngButton(&window_);
        b->setObjectName(QString::fromStdString(key));
        window_.placeImageButton(*b, key);
        b->setFocusPolicy(Qt::NoFocus);
        keys_.push_back(b);
    };
    for (const model::KeyButton &k : model::KeyButtonTable) add(shell::KeyButtonSkinKey(k.keyCode));
    for (size_t g = 0; g < model::GKeyControlIds.size(); ++g) add(shell::GKeySkinKey(static_cast<int>(g)));
}

void KeyboardView::refresh() {}

void KeyboardView::openEditorFor(int) {}

}  // namespace t44::ui
