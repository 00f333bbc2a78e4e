#include "ui/controls/BaseDialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QWindow>

#include <future>
#include <optional>

#include "ui/controls/PictureCache.h"
#include "ui/controls/SkinImages.h"

namespace {

// The standard controls of a skinned dialog (lists, edit boxes, check boxes, menus,
// tooltips) in the skin's dark colours; disabled ones dimmed. A palette, not a style sheet:
// a style sheet would polish each of a window's many picture buttons too.
QPalette darkPalette(QPalette p) {
    const QColor panel(0x17, 0x1C, 0x24), field(0x0E, 0x11, 0x16), text(0xE6, 0xEA, 0xF0);
    const QColor dim(0x6B, 0x74, 0x85);
    for (auto [role, colour] : {std::pair{QPalette::Window, panel},
                                {QPalette::WindowText, text},
                                {QPalette::Base, field},
                                {QPalette::AlternateBase, QColor(0x12, 0x16, 0x1C)},
                                {QPalette::Text, text},
                                {QPalette::Button, panel},
                                {QPalette::ButtonText, text},
                                {QPalette::Highlight, QColor(0x13, 0x8F, 0x86)},
                                {QPalette::HighlightedText, Qt::white},
                                {QPalette::ToolTipBase, panel},
                                {QPalette::ToolTipText, text},
                                {QPalette::PlaceholderText, QColor(0x8A, 0x94, 0xA6)}})
        p.setColor(role, colour);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dim);
    p.setColor(QPalette::Disabled, QPalette::Base, panel);
    return p;
}

}  // namespace

namespace t44::ui {

BaseDialog::BaseDialog(const std::string &skinFile, const std::string &skinFolder, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      skinFile_(skinFile),
      folder_(skinFolder) {
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
    // The background covers the whole window, so nothing is erased before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setPalette(darkPalette(palette()));
}

void BaseDialog::SetupSkin() {
    skin_.load(skinFile_);
    const std::string main = skin_.value(shell::kScreenSection, "Main");
    const std::string mask = skin_.value(shell::kScreenSection, "Mask", main);
    // An empty name leaves the folder itself as the path, which cannot be loaded. The shape
    // is worked out from the mask on a worker thread while the background decodes.
    const QString maskPath = QString::fromStdString(folder_ + mask);
    std::future<std::optional<QRegion>> shape;  // nothing: the mask could not be loaded
    if (mask != main)
        shape = std::async(std::launch::async, [maskPath]() -> std::optional<QRegion> {
            const QRgb white = qRgb(255, 255, 255);
            if (std::optional<QRegion> cached = CachedMaskShape(maskPath, white, 0)) return cached;
            const QImage maskImage = LoadSkinPicture(maskPath);
            if (maskImage.isNull()) return std::nullopt;
            QRegion region = RegionFromMask(maskImage, white, 0);
            StoreMaskShape(maskPath, white, 0, region);
            return region;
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

void BaseDialog::FreeSkinImages() { background_ = QImage(); }

void BaseDialog::CompactBackground() {
    if (!background_.isNull() && !background_.hasAlphaChannel())
        background_.convertTo(QImage::Format_RGB888);
}

void BaseDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (!background_.isNull()) p.drawImage(0, 0, background_);
}

void BaseDialog::mousePressEvent(QMouseEvent *event) {
    // Only presses that no control took arrive here: the background moves the window,
    // through the window manager where there is one, by following the pointer otherwise.
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void BaseDialog::mouseMoveEvent(QMouseEvent *event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOffset_);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void BaseDialog::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
    QDialog::mouseReleaseEvent(event);
}

}  // namespace t44::ui
