#include "ui/controls/BaseDialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <future>
#include <optional>

#include "ui/controls/SkinImages.h"

namespace t44::ui {

CBaseDialog::CBaseDialog(const std::string &skinFile, const std::string &skinFolder,
                         QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      skinFile_(skinFile),
      folder_(skinFolder) {
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
    // The background covers the whole window, so nothing is erased before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CBaseDialog::SetupSkin() {
    skin_.load(skinFile_);
    const std::string main = skin_.value(shell::kScreenSection, "Main");
    const std::string mask = skin_.value(shell::kScreenSection, "Mask", main);
    // An empty name leaves the folder itself as the path, which cannot be loaded. The shape
    // is worked out from the mask on a worker thread while the background decodes.
    const QString maskPath = QString::fromStdString(folder_ + mask);
    std::future<std::optional<QRegion>> shape;  // nothing: the mask could not be loaded
    if (mask != main)
        shape = std::async(std::launch::async, [maskPath]() -> std::optional<QRegion> {
            const QImage maskImage = LoadSkinPicture(maskPath);
            if (maskImage.isNull()) return std::nullopt;
            return RegionFromMask(maskImage);
        });
    background_ = LoadSkinPictureOrEnd(QString::fromStdString(folder_ + main));
    if (shape.valid()) {
        std::optional<QRegion> region = shape.get();
        if (!region) shell::EndForMissingSkinPicture(maskPath.toStdString());
        shape_ = *region;
    } else {
        shape_ = RegionFromMask(background_);
    }
    setFixedSize(background_.size());
    if (shape_.isEmpty()) clearMask();
    else setMask(shape_);
    update();
}

void CBaseDialog::FreeSkinImages() { background_ = QImage(); }

void CBaseDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (!background_.isNull()) p.drawImage(0, 0, background_);
}

void CBaseDialog::mousePressEvent(QMouseEvent *event) {
    // Only presses that no control took arrive here: the background moves the window,
    // through the window manager where there is one, by following the pointer otherwise.
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void CBaseDialog::mouseMoveEvent(QMouseEvent *event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOffset_);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CBaseDialog::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
    QDialog::mouseReleaseEvent(event);
}

}  // namespace t44::ui
