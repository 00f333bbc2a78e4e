#include "ui/controls/PictureStatic.h"

#include <QMouseEvent>
#include <QPainter>

namespace t44::ui {

CPictureStatic::CPictureStatic(QWidget *parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
}

void CPictureStatic::SetPicture(const QString &name, const QImage &picture) {
    name_ = name;
    picture_ = picture;
    update();
}

void CPictureStatic::paintEvent(QPaintEvent *) {
    if (picture_.isNull()) return;
    QPainter p(this);
    p.drawImage(0, 0, picture_);
}

void CPictureStatic::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) emit clicked();
    QWidget::mousePressEvent(event);
}

}  // namespace t44::ui
