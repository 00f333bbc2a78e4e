#pragma once
// BitmapSlider: a horizontal slider drawn entirely by one picture, which its owner
// replaces for each position; the slider takes the size of its picture whenever the
// picture is set. Range 0..5 and page size 10 unless set otherwise. Every change of
// position, by mouse press and drag, arrow keys (±1), Page Up / Page Down (± the page),
// Home / End and the wheel (±1), is reported with positionChanged(id, position), which
// its owner connects queued (the main window's MsgSliderChanged): positions queue in
// order while dragging and the owner handles each.

#include <QImage>
#include <QWidget>

namespace t44::ui {

// The window message a slider's report stands for.
inline constexpr int kMsgSliderChanged = 0x28D1;

class BitmapSlider : public QWidget {
    Q_OBJECT
public:
    explicit BitmapSlider(int id, QWidget *parent = nullptr);

    int id() const { return id_; }
    void SetRange(int min, int max);
    void SetPageSize(int page) { page_ = page; }
    int minimum() const { return min_; }
    int maximum() const { return max_; }
    int pageSize() const { return page_; }
    // Moves the slider without reporting it (the owner sets what it shows).
    void SetPos(int position);
    int pos() const { return pos_; }
    // The face; the slider takes its size. A null picture keeps the size and draws
    // nothing.
    void SetBitmap(const QImage &picture);
    const QImage &bitmap() const { return picture_; }

    // The position under x (widget coordinates) on a track of `width` pixels whose ends
    // stand `margin` pixels inside the edges: the nearest step, kept within min..max.
    static int PositionAt(int x, int width, int margin, int min, int max);
    // The margin the ends of the track stand inside the edges: the thumb's half width,
    // taken as half the height and never more than a quarter of the width.
    int trackMargin() const;

signals:
    void positionChanged(int id, int position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    QSize sizeHint() const override { return size(); }

private:
    // Moves to `position` (kept within the range) and reports it when it changed.
    void moveTo(int position);

    int id_;
    int min_ = 0, max_ = 5, page_ = 10, pos_ = 0;
    bool dragging_ = false;
    int wheelRest_ = 0;  // angle delta below one notch, carried to the next wheel event
    QImage picture_;
};

}  // namespace t44::ui
