#pragma once
// Where the composite editor opens: beside the key button it edits, preferring below and
// to the right, then above and to the right, then to the left (below, else above), and
// below-right when nothing fits, moved back onto the screen as far as needed; centred on the
// screen for the macro-only editor.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace t44::ui {

// `key` is the key button's rectangle and `screen` the screen's size, both in screen
// coordinates from (0, 0); the result is the dialog's top-left corner.
QPoint PlaceEditor(const QRect &key, const QSize &dialog, const QSize &screen, bool centred);

}  // namespace t44::ui
