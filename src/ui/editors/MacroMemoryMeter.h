#pragma once
// The macro memory meter of the macro page: how many bytes of the keyboard's macro area
// the macros take as they stand in the editor, against its capacity, so the user learns
// before Apply whether the macros keep their names, go without them, or do not fit.
//
// The bar shows the image without names (solid) and what the names add (lighter); the
// text gives the bytes Apply would write and the capacity. The colours come from the
// skin file's section METER (FILL, NAMES, TIGHT, FULL, TRACK, TEXT as "r,g,b"), each
// falling back to the default skin's colour.

#include <QColor>
#include <QWidget>

#include "model/MacroListEdit.h"
#include "shell/SkinRect.h"

namespace t44::ui {

struct MeterColours {
    QColor fill{0x2E, 0xE6, 0xC8};  // the image without names
    QColor names{0x13, 0x8F, 0x86};  // what the names add
    QColor tight{0xFF, 0xB0, 0x2E};  // fits only without names
    QColor full{0xFF, 0x5A, 0x5F};  // does not fit
    QColor track{0x0E, 0x11, 0x16};
    QColor text{0xE6, 0xEA, 0xF0};
};
// The colours a skin file gives the meter; missing or unreadable ones keep the default.
MeterColours MeterColoursOf(const shell::SkinFile &skin);

class MacroMemoryMeter : public QWidget {
    Q_OBJECT
public:
    explicit MacroMemoryMeter(QWidget *parent = nullptr);

    void setColours(const MeterColours &colours);
    void setFigures(const model::MacroMemoryFigures &figures);
    const model::MacroMemoryFigures &figures() const { return figures_; }
    // The line of text the meter shows, in the current language.
    QString text() const;
    // The bytes Apply would write: with names when they fit, else without.
    uint32_t bytesWritten() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    model::MacroMemoryFigures figures_;
    MeterColours colours_;
};

}  // namespace t44::ui
