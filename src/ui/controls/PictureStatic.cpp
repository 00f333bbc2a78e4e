/*
 * Shows one picture at the widget's top-left corner without scaling, and turns a left-button press
 * into the clicked signal. SetPicture stores the picture and its name and then schedules a redraw.
 */
#include "ui/controls/PictureStatic.h"

#include <QMouseEvent>
#include <QPainter>

namespace t44::ui {

PictureStatic::PictureStatic(QWidget *parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
}

void PictureStatic::SetPicture(const QString &name, const QImage &picture) {
    name_ = name;
    picture_ = picture;
    update();
}

void PictureStatic::paintEvent(QPaintEvent *) {
    if (picture_.isNull()) return;
    QPainter p(this);
    p.drawImage(0, 0, picture_);
}

void PictureStatic::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) emit clicked();
    QWidget::mousePressEvent(event);
}

}  // namespace t44::ui
