/*
 * A widget that draws one picture supplied by its owner and keeps a position within min_..max_.
 * Mouse, key and wheel input all end in moveTo, which clamps the position, repaints, and emits
 * positionChanged only when the value actually changed. SetPos and SetRange move the position
 * without emitting. A mouse x is turned into a position by PositionAt, using trackMargin so the
 * track's ends stand inside the edges.
 */
#include "ui/controls/BitmapSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace t44::ui {

BitmapSlider::BitmapSlider(int id, QWidget *parent) : QWidget(parent), id_(id) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void BitmapSlider::SetRange(int min, int max) {
    min_ = std::min(min, max);
    max_ = std::max(min, max);
    // Reversed bounds are swapped, so SetRange(5, 0) gives 0..5, and the current position is
    // re-clamped without emitting.
    pos_ = std::clamp(pos_, min_, max_);
    update();
}

void BitmapSlider::SetPos(int position) {
    pos_ = std::clamp(position, min_, max_);
    update();
}

void BitmapSlider::SetBitmap(const QImage &picture) {
    picture_ = picture;
    if (!picture_.isNull()) resize(picture_.size());
    update();
}

int BitmapSlider::PositionAt(int x, int width, int margin, int min, int max) {
    if (max <= min) return min;
    const int track = width - 2 * margin;
    if (track <= 0) return min;
    // With width 100 and height 20, the margin is min(10, 25) = 10 and the track is 80; for range
    // 0..5 the step is 16. Then x = 50 gives 40 / 16 = 2.5, which rounds to 3, and x = 5 gives
    // -0.3 → 0. Points past either end are clamped.
    const double step = double(track) / (max - min);
    const int p = min + static_cast<int>(std::lround((x - margin) / step));
    return std::clamp(p, min, max);
}

int BitmapSlider::trackMargin() const { return std::min(height() / 2, width() / 4); }

void BitmapSlider::moveTo(int position) {
    position = std::clamp(position, min_, max_);
    if (position == pos_) return;
    pos_ = position;
    update();
    emit positionChanged(id_, pos_);
}

void BitmapSlider::paintEvent(QPaintEvent *) {
    if (picture_.isNull()) return;
    QPainter p(this);
    p.drawImage(0, 0, picture_);
    if (hasFocus()) {
        // A thin focus line under the face, so the keyboard user sees where arrows go.
        p.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
        p.drawLine(2, height() - 1, width() - 3, height() - 1);
    }
}

void BitmapSlider::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    dragging_ = true;
    moveTo(PositionAt(int(event->position().x()), width(), trackMargin(), min_, max_));
}

void BitmapSlider::mouseMoveEvent(QMouseEvent *event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    moveTo(PositionAt(int(event->position().x()), width(), trackMargin(), min_, max_));
}

void BitmapSlider::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

void BitmapSlider::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: moveTo(pos_ - 1); break;
    case Qt::Key_Right:
    case Qt::Key_Down: moveTo(pos_ + 1); break;
    case Qt::Key_PageUp: moveTo(pos_ - page_); break;
    case Qt::Key_PageDown: moveTo(pos_ + page_); break;
    case Qt::Key_Home: moveTo(min_); break;
    case Qt::Key_End: moveTo(max_); break;
    default: return QWidget::keyPressEvent(event);
    }
    event->accept();
}

void BitmapSlider::wheelEvent(QWheelEvent *event) {
    // One notch (120) is one step; turning the wheel away from the user moves left, as
    // the arrow keys' "up" does.
    wheelRest_ += event->angleDelta().y();
    // Division truncates toward zero, so a part-notch of either sign stays in wheelRest_. Deltas
    // 60 then 90 give 0 notches and then 1, leaving 30. A delta of -150 gives -1 notch and moves
    // right.
    const int notches = wheelRest_ / 120;
    wheelRest_ -= notches * 120;
    if (notches) moveTo(pos_ - notches);
    event->accept();
}

}  // namespace t44::ui
