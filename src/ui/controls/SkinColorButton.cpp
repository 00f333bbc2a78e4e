/*
 * Draws a colour button and runs its pop-up palette. A click calls ShowPalette, which builds a new
 * palette frame of swatches from PaletteColours and, when a label was set, an "other" button. A
 * swatch, or the picker behind "other", ends in Choose, which stores the colour through SetColour,
 * closes the palette and emits colourChosen. Colours travel as red + green·256 + blue·65536
 * integers and become QColor only for drawing and for the dialog.
 */
#include "ui/controls/SkinColorButton.h"

#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/controls/PngButton.h"

namespace t44::ui {
namespace {

// For example, ref(255, 128, 0) = 255 + 128·256 = 33023 (0x0080FF).
constexpr uint32_t ref(int r, int g, int b) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

// This is the default picker behind "other". An invalid colour from the dialog means it was
// cancelled, which gives nothing and leaves the button's colour as it was.
std::optional<uint32_t> standardDialog(uint32_t current, QWidget *parent) {
    const QColor c = QColorDialog::getColor(ColourFromRef(current), parent);
    if (!c.isValid()) return std::nullopt;
    return ref(c.red(), c.green(), c.blue());
}

}  // namespace

SkinColorButton::SkinColorButton(QWidget *parent)
    : QAbstractButton(parent), other_(standardDialog) {
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, &SkinColorButton::ShowPalette);
}

const std::vector<uint32_t> &SkinColorButton::PaletteColours() {
    // Four rows of ten: greys, full colours, light tints, dark shades.
    static const std::vector<uint32_t> colours = {
        ref(0, 0, 0),       ref(64, 64, 64),    ref(96, 96, 96),    ref(128, 128, 128),
        ref(160, 160, 160), ref(192, 192, 192), ref(208, 208, 208), ref(224, 224, 224),
        ref(240, 240, 240), ref(255, 255, 255), ref(255, 0, 0),     ref(255, 128, 0),
        ref(255, 255, 0),   ref(128, 255, 0),   ref(0, 255, 0),     ref(0, 255, 128),
        ref(0, 255, 255),   ref(0, 128, 255),   ref(0, 0, 255),     ref(255, 0, 255),
        ref(255, 128, 128), ref(255, 192, 128), ref(255, 255, 128), ref(192, 255, 128),
        ref(128, 255, 128), ref(128, 255, 192), ref(128, 255, 255), ref(128, 192, 255),
        ref(128, 128, 255), ref(255, 128, 255), ref(128, 0, 0),     ref(128, 64, 0),
        ref(128, 128, 0),   ref(64, 128, 0),    ref(0, 128, 0),     ref(0, 128, 64),
        ref(0, 128, 128),   ref(0, 64, 128),    ref(0, 0, 128),     ref(128, 0, 128)};
    return colours;
}

void SkinColorButton::SetColour(uint32_t colour) {
    // Only the low 24 bits are kept, so bits above blue never reach the drawing or colourChosen.
    colour_ = colour & 0xFFFFFF;
    update();
}

void SkinColorButton::ShowPalette() {
    // A second click closes the palette that is already open before building a new one.
    if (popup_) popup_->close();
    auto *popup = new QFrame(this, Qt::Popup);
    // Qt::Popup closes the frame on a click outside it, and delete-on-close then frees it, which
    // the QPointer popup_ follows by becoming null.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("ColourPalette"));
    popup->setFrameShape(QFrame::Box);
    auto *column = new QVBoxLayout(popup);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    auto *grid = new QGridLayout;
    grid->setSpacing(2);
    const auto &colours = PaletteColours();
    for (size_t i = 0; i < colours.size(); ++i) {
        auto *swatch = new QToolButton(popup);
        swatch->setObjectName(QStringLiteral("swatch%1").arg(i));
        swatch->setFixedSize(18, 18);
        swatch->setAutoRaise(false);
        swatch->setStyleSheet(QStringLiteral("background:%1; border:1px solid #404040;")
                                  .arg(ColourFromRef(colours[i]).name()));
        connect(swatch, &QToolButton::clicked, this, [this, c = colours[i]] { Choose(c); });
        // Swatches fill rows left to right: with 10 columns, entry 23 lands in row 2, column 3.
        grid->addWidget(swatch, int(i) / columns_, int(i) % columns_);
    }
    column->addLayout(grid);
    if (!otherLabel_.isEmpty()) {
        auto *other = new QPushButton(otherLabel_, popup);
        other->setObjectName(QStringLiteral("other"));
        connect(other, &QPushButton::clicked, this, &SkinColorButton::chooseOther);
        column->addWidget(other);
    }
    popup_ = popup;
    popup->adjustSize();
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
}

void SkinColorButton::chooseOther() {
    // The palette is closed before the picker runs, so it does not stay open behind the dialog.
    if (popup_) popup_->close();
    if (const auto c = other_ ? other_(colour_, this) : std::nullopt) Choose(*c);
}

void SkinColorButton::Choose(uint32_t colour) {
    if (popup_) popup_->close();
    SetColour(colour);
    // Reports the masked colour_, not the argument as it was given.
    emit colourChosen(colour_);
}

void SkinColorButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The rectangle is inset by 1.5 pixels so the 1.5-pixel outline stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(isDown() ? QColor(0x2E, 0xE6, 0xC8) : QColor(0x55, 0x5E, 0x6E), 1.5));
    p.setBrush(QColor(0x16, 0x1A, 0x21));
    p.drawRoundedRect(r, 5, 5);
    // The colour fills the button but a strip on the right that carries the drop arrow.
    const qreal arrow = std::min<qreal>(16, r.width() / 3);
    p.setPen(Qt::NoPen);
    p.setBrush(ColourFromRef(colour_));
    p.drawRoundedRect(QRectF(r.left() + 4, r.top() + 4, r.width() - arrow - 8, r.height() - 8), 3,
                      3);
    const QPointF c(r.right() - arrow / 2 - 1, r.center().y());
    p.setBrush(QColor(0xD0, 0xD6, 0xDE));
    const QPointF tri[3] = {c + QPointF(-4, -2), c + QPointF(4, -2), c + QPointF(0, 3)};
    p.drawPolygon(tri, 3);
}

}  // namespace t44::ui
