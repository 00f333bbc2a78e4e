#include "ui/editors/EditorPlacement.h"

#include <algorithm>

namespace t44::ui {

QPoint PlaceEditor(const QRect &key, const QSize &dialog, const QSize &screen, bool centred) {
    if (centred)
        return {(screen.width() - dialog.width()) / 2, (screen.height() - dialog.height()) / 2};
    // Right and bottom edges as the window system counts them: one past the last pixel.
    const int right = key.x() + key.width(), bottom = key.y() + key.height();
    const bool roomRight = screen.width() - right >= dialog.width();
    const bool roomBelow = screen.height() - bottom >= dialog.height();
    const bool roomAbove = key.y() >= dialog.height();
    if (roomRight && roomBelow) return {right, bottom};
    if (roomRight && roomAbove) return {right, key.y() - dialog.height()};
    if (key.x() >= dialog.width()) {
        if (roomBelow) return {key.x() - dialog.width(), bottom};
        if (roomAbove) return {key.x() - dialog.width(), key.y() - dialog.height()};
    }
    // No side has room: below-right of the key, moved back as far as needed to keep the
    // whole dialog, its OK and Cancel buttons included, on the screen.
    return {std::max(0, std::min(right, screen.width() - dialog.width())),
            std::max(0, std::min(bottom, screen.height() - dialog.height()))};
}

}  // namespace t44::ui
