#pragma once
// SkinColorButton: a button showing one colour. A click opens a palette of 10 columns (no
// "automatic" entry) with a button "other" under it that opens the standard colour
// dialog; a colour chosen either way becomes the button's colour and is reported with
// colourChosen. Colours are red + green·256 + blue·65536.

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace t44::ui {

class SkinColorButton : public QAbstractButton {
    Q_OBJECT
public:
    // Asks the user for any colour, starting at `current`; nothing when cancelled.
    using OtherPicker = std::function<std::optional<uint32_t>(uint32_t current, QWidget *parent)>;

    explicit SkinColorButton(QWidget *parent = nullptr);

    // The colour shown; setting it reports nothing.
    void SetColour(uint32_t colour);
    uint32_t colour() const { return colour_; }
    // The palette's layout and the "other" button (the panel sets 10 columns with it).
    void SetColumns(int columns) { columns_ = columns < 1 ? 1 : columns; }
    void EnableOtherButton(const QString &label) { otherLabel_ = label; }
    int columns() const { return columns_; }
    // The colours the palette offers, in reading order.
    static const std::vector<uint32_t> &PaletteColours();
    // Replaces the standard colour dialog behind "other" (tests, other front ends).
    void SetOtherPicker(OtherPicker picker) { other_ = std::move(picker); }

    // Opens the palette under the button (what a click does); the open palette, or null.
    void ShowPalette();
    QFrame *palettePopup() const { return popup_; }
    // Takes `colour` as chosen: shows it, closes the palette, reports it.
    void Choose(uint32_t colour);

signals:
    void colourChosen(uint32_t colour);

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override { return size(); }

private:
    void chooseOther();

    uint32_t colour_ = 0;
    int columns_ = 10;
    QString otherLabel_;
    OtherPicker other_;
    QPointer<QFrame> popup_;
};

}  // namespace t44::ui
