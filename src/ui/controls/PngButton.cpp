#include "ui/controls/PngButton.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace t44::ui {

CaptionRect RotatedCaptionRect(CaptionRect r, int escapement, int cx, int cy) {
    const double a = escapement / 10.0 * 3.1415927 / 180.0;
    const int W = r.right - r.left, H = r.bottom - r.top;
    const int w = static_cast<int>(std::cos(a) * cx);
    const int h = static_cast<int>(std::sin(a) * cx);
    if (w < W) r.left = r.left + (W - w) / 2 - static_cast<int>(std::sin(a) * cy * 0.5);
    if (h < H) r.bottom = r.bottom - (H - h) / 2 - static_cast<int>(std::cos(a) * cy * -0.5);
    return r;
}

namespace {

FittedLegend fitLegendUncached(const QFont &font, const QString &text, int width, int minPoints) {
    QFont f(font);
    int points = f.pointSize() > 0 ? f.pointSize() : 8;
    minPoints = std::min(minPoints, points);
    for (; points > minPoints; --points) {
        f.setPointSize(points);
        if (QFontMetrics(f).horizontalAdvance(text) <= width) return {points, text};
    }
    f.setPointSize(minPoints);
    return {minPoints, QFontMetrics(f).elidedText(text, Qt::ElideRight, std::max(0, width))};
}

}  // namespace

FittedLegend FitLegend(const QFont &font, const QString &text, int width, int minPoints) {
    // Measuring shapes the text at each size tried; a whole keyboard redraw asks for the
    // same few hundred legends every time, so the answers are kept (user-interface thread
    // only, as all measuring is; emptied when it grows large).
    static QHash<QString, FittedLegend> known;
    const QString key = font.key() + QChar(0x1F) + text + QChar(0x1F) + QString::number(width) +
                        QChar(0x1F) + QString::number(minPoints);
    if (const auto it = known.constFind(key); it != known.constEnd()) return *it;
    if (known.size() > 4096) known.clear();
    const FittedLegend fit = fitLegendUncached(font, text, width, minPoints);
    known.insert(key, fit);
    return fit;
}

namespace {

constexpr int kLegendMinPoints = 6;
constexpr int kLegendWrap = Qt::AlignCenter | Qt::TextWrapAnywhere;

// The largest size from the font's own down to the smallest at which `text`, wrapped,
// fits `area`; 0 when none does.
int wrappedSize(const QFont &font, const QString &text, QSize area) {
    QFont f(font);
    for (int points = f.pointSize() > 0 ? f.pointSize() : 8; points >= kLegendMinPoints; --points) {
        f.setPointSize(points);
        const QFontMetrics m(f);
        const QRect r = m.boundingRect(QRect(QPoint(0, 0), area), kLegendWrap, text);
        if (r.height() <= area.height() && r.width() <= area.width()) return points;
    }
    return 0;
}

}  // namespace

namespace {

LegendLayout layOutUncached(const QFont &font, const QString &legend, QSize area,
                            int cornerHeight) {
    const FittedLegend line = FitLegend(font, legend, area.width(), kLegendMinPoints);
    if (line.text == legend) return {line.pointSize, legend};
    const QSize below(area.width(), area.height() - cornerHeight);
    if (const int points = wrappedSize(font, legend, below)) return {points, legend, true};
    if (cornerHeight > 0)
        if (const int points = wrappedSize(font, legend, area))
            return {points, legend, true, false};
    return {line.pointSize, line.text};
}

}  // namespace

LegendLayout LayOutLegend(const QFont &font, const QString &legend, QSize area, int cornerHeight) {
    // Every preview step redraws every key: the layouts are kept as FitLegend keeps its
    // answers.
    static QHash<QString, LegendLayout> known;
    const QString key =
        font.key() + QChar(0x1F) + legend + QChar(0x1F) + QString::number(area.width()) +
        QChar('x') + QString::number(area.height()) + QChar(0x1F) + QString::number(cornerHeight);
    if (const auto it = known.constFind(key); it != known.constEnd()) return *it;
    if (known.size() > 4096) known.clear();
    const LegendLayout layout = layOutUncached(font, legend, area, cornerHeight);
    known.insert(key, layout);
    return layout;
}

PngButton::PngButton(QWidget *parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void PngButton::SetPictures(const QImage &normal, const QImage &over, const QImage &pressed,
                            const QImage &disabled, const QImage &marked, bool redraw) {
    pictures_ = {normal, over, pressed, disabled, marked};
    hover_ = false;
    setDown(false);
    if (redraw) update();
}

void PngButton::SetPicturesAndOffset(int x, int y, const ButtonPictures &p, bool redraw) {
    offset_ = {x, y};
    SetPictures(p, redraw);
}

void PngButton::SetSourceOffset(int x, int y, bool redraw) {
    offset_ = {x, y};
    if (redraw) update();
}

void PngButton::SetAssignedMark(bool on, bool redraw) {
    marked_ = on;
    if (redraw) update();
}

void PngButton::SetChangedMark(bool on) {
    if (on == changed_) return;
    changed_ = on;
    update();
}

void PngButton::SetTint(uint32_t colour, int percent, bool on) {
    // What the button shows is kept while the tint is on, to stay inside the outline; only
    // then, so that buttons that are never tinted hold no copy of their face.
    if (on && !tintOn_ && width() > 0 && height() > 0) {
        lastDrawn_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        lastDrawn_.fill(Qt::transparent);
        QPainter q(&lastDrawn_);
        drawLook(q, currentLook());
    } else if (!on) {
        lastDrawn_ = QImage();
    }
    tintColour_ = colour;
    tintPercent_ = on ? std::min(percent, 100) : percent;
    tintOn_ = on;
    update();
}

void PngButton::SetCaptionStyle(bool on, int pointSize, const QString &face,
                                const std::array<uint32_t, 5> &colours, unsigned format) {
    captionOn_ = on;
    captionPoints_ = pointSize;
    captionFace_ = face;
    captionColours_ = colours;
    captionFormat_ = format;
    update();
}

void PngButton::SetCaptionOffsets(int left, int right, int top, int bottom) {
    captionLeft_ = left;
    captionRight_ = right;
    captionTop_ = top;
    captionBottom_ = bottom;
    update();
}

void PngButton::SetCaptionRotation(int escapement, bool on) {
    escapement_ = escapement;
    rotationOn_ = on;
    update();
}

void PngButton::SetButtonTooltip(const QString &text, bool active) {
    if (text.isEmpty()) return;
    tipText_ = text;
    tipActive_ = active;
    setToolTip(active ? text : QString());
}

void PngButton::SetPngPictures(const QImage &normal, const QImage &over, const QImage &pressed,
                               const QImage &disabled) {
    png_ = {normal, over, pressed, disabled};
    update();
}

void PngButton::SetPngShape(const QImage &shape, int flag) {
    pngMode_ = flag != 0;
    if (flag == 1) {
        const QRegion region = RegionFromMask(shape);
        if (region.isEmpty()) clearMask();
        else setMask(region);
    } else {
        clearMask();
    }
    update();
}

PngButton::Look PngButton::currentLook() const {
    if (!isEnabled()) return Look::Disabled;
    if (isDown()) return Look::Pressed;
    if (hover_) return Look::Over;
    if (marked_) return Look::Marked;
    return Look::Normal;
}

const QImage &PngButton::pictureFor(Look look) const {
    if (pngMode_) {
        // PNG mode has no marked picture of its own: the disabled one stands in.
        switch (look) {
        case Look::Normal: return png_[0];
        case Look::Over: return png_[1];
        case Look::Pressed: return png_[2];
        case Look::Disabled:
        case Look::Marked: return png_[3];
        }
    }
    return pictures_[static_cast<size_t>(look)];
}

QColor PngButton::captionColour(Look look) const {
    // Colours are kept in the order normal, over, pressed, disabled, marked, as Look is.
    return ColourFromRef(captionColours_[static_cast<size_t>(look)]);
}

void PngButton::drawLook(QPainter &p, Look look) {
    const QImage &picture = pictureFor(look);
    if (pngMode_) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!picture.isNull()) p.drawImage(0, 0, picture);
    } else if (!picture.isNull()) {
        const QRect piece(offset_.x() - 1, offset_.y() - 1, width(), height());
        p.drawImage(QPoint(0, 0), picture, piece);
    }
    if (captionOn_) drawCaption(p, look);
}

void PngButton::paintEvent(QPaintEvent *) {
    const Look look = currentLook();
    QPainter p(this);
    if (tintOn_) {
        // Only the outline is drawn; inside it the button keeps what it showed before.
        // The outline is the outer two pixels all round, filled as four bands: the
        // same pixels a 2-pixel mitred pen on the rectangle (1, 1, w - 2, h - 2) covers,
        // without going through the stroker, which made a preview step of all keys cost
        // several times more than the rest of its drawing.
        if (!lastDrawn_.isNull()) p.drawImage(0, 0, lastDrawn_);
        const QColor colour = ColourFromRef(tintColour_);
        const int w = width(), h = height();
        p.fillRect(0, 0, w, std::min(2, h), colour);
        if (h > 2) p.fillRect(0, h - 2, w, 2, colour);
        if (h > 4) {
            p.fillRect(0, 2, std::min(2, w), h - 4, colour);
            if (w > 2) p.fillRect(w - 2, 2, 2, h - 4, colour);
        }
    } else if (width() > 0 && height() > 0) {
        p.save();
        drawLook(p, look);
        p.restore();
        // A button whose face hides everything behind it says so: its later redraws (a
        // preview step tints every key) are then drawn one button at a time, without
        // working out what of the window lies beneath all of them together.
        const QImage &picture = pictureFor(look);
        const bool opaque = !pngMode_ && !picture.isNull() && !picture.hasAlphaChannel() &&
                            picture.rect().contains(QRect(offset_ - QPoint(1, 1), size()));
        if (testAttribute(Qt::WA_OpaquePaintEvent) != opaque)
            setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    }
    if (!legend_.isEmpty()) drawLegend(p);
    if (changed_) {
        const int side = std::max(6, std::min(width(), height()) / 3);
        const QPoint corner[] = {{width() - side, 0}, {width(), 0}, {width(), side}};
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xA0, 0x00));
        p.drawPolygon(corner, 3);
    }
    p.end();
    if (callback_) callback_(this, look == Look::Normal);
}

void PngButton::SetLegend(const QString &legend, const QString &corner) {
    if (legend == legend_ && corner == legendCorner_) return;
    legend_ = legend;
    legendCorner_ = corner;
    update();
}

void PngButton::drawLegend(QPainter &p) {
    // The plate leaves the face's edge and the assigned mark along its bottom visible.
    const QRect plate = rect().adjusted(3, 3, -3, -7);
    if (plate.width() < 4 || plate.height() < 6) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0B, 0x0E, 0x13));
    p.drawRoundedRect(QRectF(plate), 3, 3);
    const QRect inner = plate.adjusted(2, 1, -2, 0);
    QFont small(font());
    small.setPointSize(std::max(5, (font().pointSize() > 0 ? font().pointSize() : 8) - 2));
    small.setWeight(QFont::Normal);
    const int cornerHeight =
        legendCorner_.isEmpty() ? 0 : QFontMetrics(small).height() - 2;  // the lines overlap
    const LegendLayout layout = LayOutLegend(font(), legend_, inner.size(), cornerHeight);
    int top = inner.top();
    if (layout.corner && !legendCorner_.isEmpty()) {
        const FittedLegend c = FitLegend(small, legendCorner_, inner.width(), 5);
        small.setPointSize(c.pointSize);
        p.setFont(small);
        p.setPen(QColor(0x8A, 0x94, 0xA6));
        p.drawText(QRect(inner.left(), top, inner.width(), QFontMetrics(small).height()),
                   Qt::AlignLeft | Qt::AlignTop, c.text);
        top += cornerHeight;
    }
    QFont f(font());
    f.setPointSize(layout.pointSize);
    p.setFont(f);
    p.setPen(QColor(0x2E, 0xE6, 0xC8));
    const QRect area(inner.left(), top, inner.width(), inner.bottom() - top + 1);
    p.drawText(area, layout.wrapped ? kLegendWrap : int(Qt::AlignCenter), layout.text);
    p.restore();
}

void PngButton::drawCaption(QPainter &p, Look look) {
    const QString caption = text();
    if (caption.isEmpty()) return;
    QFont font(captionFace_);
    font.setPointSize(std::max(1, captionPoints_));
    font.setWeight(rotationOn_ ? QFont::Black : QFont::Normal);
    p.save();
    p.setFont(font);
    p.setPen(captionColour(look));
    p.setRenderHint(QPainter::TextAntialiasing);
    CaptionRect r{captionLeft_, captionTop_, width() + captionRight_, height() + captionBottom_};
    const QFontMetrics fm(font);
    const int cx = fm.horizontalAdvance(caption), cy = fm.height();
    Qt::Alignment align = Qt::AlignLeft;
    if (captionFormat_ & CaptionFormat::Center) align = Qt::AlignHCenter;
    else if (captionFormat_ & CaptionFormat::Right) align = Qt::AlignRight;
    if (captionFormat_ & CaptionFormat::SingleLine) {
        if (captionFormat_ & CaptionFormat::VCenter) align |= Qt::AlignVCenter;
        else if (captionFormat_ & CaptionFormat::Bottom) align |= Qt::AlignBottom;
        else align |= Qt::AlignTop;
    } else {
        align |= Qt::AlignTop;
    }
    if (!rotationOn_ || escapement_ == 0) {
        const int flags =
            int(align) | ((captionFormat_ & CaptionFormat::WordBreak) ? Qt::TextWordWrap : 0);
        p.drawText(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), flags, caption);
    } else {
        // The text is laid out as if unrotated and turned about the top-left corner of
        // its cell, as the window library draws text with an escapement.
        r = RotatedCaptionRect(r, escapement_, cx, cy);
        int x = r.left, y = r.top;
        if (align & Qt::AlignHCenter) x = r.left + (r.right - r.left - cx) / 2;
        else if (align & Qt::AlignRight) x = r.right - cx;
        if (align & Qt::AlignVCenter) y = r.top + (r.bottom - r.top - cy) / 2;
        else if (align & Qt::AlignBottom) y = r.bottom - cy;
        p.translate(x, y);
        p.rotate(-escapement_ / 10.0);
        p.drawText(QRect(0, 0, cx, cy), Qt::AlignLeft | Qt::AlignTop, caption);
    }
    p.restore();
}

void PngButton::enterEvent(QEnterEvent *event) {
    hover_ = true;
    if (!tipText_.isEmpty()) SetButtonTooltip(tipText_, true);
    update();
    QAbstractButton::enterEvent(event);
}

void PngButton::leaveEvent(QEvent *event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PngButton::mouseDoubleClickEvent(QMouseEvent *event) {
    // A double click is a second press, so it acts as two clicks.
    mousePressEvent(event);
}

}  // namespace t44::ui
