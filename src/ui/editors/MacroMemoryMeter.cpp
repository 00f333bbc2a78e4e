/*
 * Reads the meter's colours from a skin file's METER section and draws the macro memory figures as
 * a rounded bar along the widget's bottom with a line of text above it. setFigures stores the
 * figures, picks a warning tooltip from their fit and repaints. text and bytesWritten derive the
 * shown line from that same fit. paintEvent draws the track, then the with-names length, then the
 * without-names length over it, so the shorter solid part stays visible inside the longer one.
 */
#include "ui/editors/MacroMemoryMeter.h"

#include <QPainter>
#include <algorithm>

#include "base/Language.h"

namespace t44::ui {

namespace {

constexpr const char *kMeterSection = "METER";

// Accepts only three integers joined by commas. The trailing %c makes "10,20,30x" count 4 and
// "10,20" counts 2, so both fall back, as does a missing key. Any part outside 0-255 also falls
// back.
QColor colourOf(const shell::SkinFile &skin, const char *key, const QColor &fallback) {
    const std::string text = skin.value(kMeterSection, key);
    int r, g, b;
    char tail;
    if (std::sscanf(text.c_str(), "%d,%d,%d%c", &r, &g, &b, &tail) != 3) return fallback;
    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return fallback;
    return QColor(r, g, b);
}

}  // namespace

// Each key starts from the default that MeterColours holds, so a skin may set any subset.
MeterColours MeterColoursOf(const shell::SkinFile &skin) {
    MeterColours c;
    c.fill = colourOf(skin, "FILL", c.fill);
    c.names = colourOf(skin, "NAMES", c.names);
    c.tight = colourOf(skin, "TIGHT", c.tight);
    c.full = colourOf(skin, "FULL", c.full);
    c.track = colourOf(skin, "TRACK", c.track);
    c.text = colourOf(skin, "TEXT", c.text);
    return c;
}

MacroMemoryMeter::MacroMemoryMeter(QWidget *parent) : QWidget(parent) {}

void MacroMemoryMeter::setColours(const MeterColours &colours) {
    colours_ = colours;
    update();
}

void MacroMemoryMeter::setFigures(const model::MacroMemoryFigures &figures) {
    figures_ = figures;
    using model::MacroImageFit;
    // A warning tooltip appears only when the names do not fit or nothing fits; WithNames clears
    // it.
    const char *warning = figures.fit == MacroImageFit::TooLong        ? "EXTRA_MACRO_TOO_LONG"
                          : figures.fit == MacroImageFit::WithoutNames ? "EXTRA_PROFILE_SPACE_TIGHT"
                                                                       : nullptr;
    setToolTip(warning ? QString::fromStdString(base::LangText(warning)) : QString());
    update();
}

uint32_t MacroMemoryMeter::bytesWritten() const {
    // TooLong also reports the minimal size, the least Apply could write.
    return figures_.fit == model::MacroImageFit::WithNames ? figures_.sizes.full
                                                           : figures_.sizes.minimal;
}

QString MacroMemoryMeter::text() const {
    using model::MacroImageFit;
    std::string line = base::LangFormatInt("MACRO_MEMORY_USED", static_cast<long>(bytesWritten())) +
                       " " +
                       base::LangFormatInt("MACRO_MEMORY_OF", static_cast<long>(figures_.capacity));
    if (figures_.fit == MacroImageFit::WithoutNames)
        line += " - " + base::LangText("MACRO_MEMORY_NO_NAMES");
    if (figures_.fit == MacroImageFit::TooLong)
        line += " - " + base::LangText("MACRO_MEMORY_TOO_LONG");
    return QString::fromStdString(line);
}

void MacroMemoryMeter::paintEvent(QPaintEvent *) {
    using model::MacroImageFit;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The bar takes a quarter of the height, at least 4 pixels: 24 gives 6, 12 gives 4.
    const int barHeight = std::max(4, height() / 4);
    const QRectF bar(0.5, height() - barHeight - 0.5, width() - 1.0, barHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(colours_.track);
    p.drawRoundedRect(bar, barHeight / 2.0, barHeight / 2.0);

    // A zero capacity counts as 1 so the division stays finite. Each share is capped at the bar's
    // width: capacity 1000 with minimal 400 and full 700 gives 0.4 and 0.7 of the bar.
    const double capacity = std::max<uint32_t>(figures_.capacity, 1);
    const double minimal = std::min(1.0, figures_.sizes.minimal / capacity);
    const double full = std::min(1.0, figures_.sizes.full / capacity);
    const QColor lead = figures_.fit == MacroImageFit::TooLong        ? colours_.full
                        : figures_.fit == MacroImageFit::WithoutNames ? colours_.tight
                                                                      : colours_.fill;
    if (full > minimal) {
        // When the names do not fit, their share is drawn in a darkened tight colour instead of
        // the names colour.
        p.setBrush(figures_.fit == MacroImageFit::WithNames ? colours_.names
                                                            : colours_.tight.darker(160));
        p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * full, bar.height()),
                          barHeight / 2.0, barHeight / 2.0);
    }
    p.setBrush(lead);
    p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * minimal, bar.height()),
                      barHeight / 2.0, barHeight / 2.0);

    // The text takes the plain text colour only when the names fit, otherwise the bar's warning
    // colour. It sits above the bar with a 2-pixel gap.
    p.setPen(figures_.fit == MacroImageFit::WithNames ? colours_.text : lead);
    p.drawText(QRectF(0, 0, width(), height() - barHeight - 2), Qt::AlignLeft | Qt::AlignVCenter,
               text());
}

}  // namespace t44::ui
