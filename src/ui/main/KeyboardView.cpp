#include "ui/main/KeyboardView.h"

#include "model/KeyboardPicture.h"
#include "shell/SkinKeys.h"
#include "ui/controls/PngButton.h"
#include "ui/main/KeyEditorLink.h"
#include "ui/main/MainWindow.h"

namespace t44::ui {

void KeyboardView::resetGBank() {}

void KeyboardView::create() {
    auto add = [&](const std::string &key, int controlId) {
        auto *b = new CPngButton(&window_);
        b->setObjectName(QString::fromStdString(key));
        window_.placeImageButton(*b, key);
        b->setFocusPolicy(Qt::NoFocus);
        QObject::connect(b, &QAbstractButton::clicked, b, [this, controlId] { openEditorFor(controlId); });
        keys_.push_back(b);
    };
    for (const model::KeyButton &k : model::KeyButtonTable) add(shell::KeyButtonSkinKey(k.keyCode), k.controlId);
    for (size_t g = 0; g < model::GKeyControlIds.size(); ++g)
        add(shell::GKeySkinKey(static_cast<int>(g)), model::GKeyControlIds[g]);
}

void KeyboardView::refresh() {}

void KeyboardView::openEditorFor(int controlId) { window_.keyEditor().open(controlId); }

}  // namespace t44::ui
