#pragma once
// PictureStatic: a picture that reports clicks. It shows one bitmap at its own place and
// size (the skin's); a missing picture shows nothing and the control still reacts. It
// remembers the name of the picture it shows, so the owner and its tests can ask.

#include <QImage>
#include <QString>
#include <QWidget>

namespace t44::ui {

class PictureStatic : public QWidget {
    Q_OBJECT
public:
    explicit PictureStatic(QWidget *parent = nullptr);

    void SetPicture(const QString &name, const QImage &picture);
    const QString &pictureName() const { return name_; }
    const QImage &picture() const { return picture_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    QSize sizeHint() const override { return size(); }

private:
    QString name_;
    QImage picture_;
};

}  // namespace t44::ui
