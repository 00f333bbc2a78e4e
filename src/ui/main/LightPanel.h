#pragma once
// The lighting panel of the main window: the lighting switch, the effect list, the
// brightness and speed sliders, the direction pictures, colour groups A and B, the four
// colour-choice pictures, the user-mode controls of effect 20 and the clamping of the
// red, green and blue number fields. Its controls are children of the dialog it is given,
// placed from the dialog's skin file and named by their skin keys.
//
// Every action goes through the lighting model, which writes each change to the keyboard
// at once. The panel is the model's view: it shows what the model holds after a reload
// (refresh), and passes what concerns the key picture (key colours, the lighting switch,
// re-selecting the keyboard's profile) on to the view behind it.

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <string>

#include "model/LightModel.h"
#include "model/LightPanelRules.h"
#include "model/LightPreview.h"
#include "session/Session.h"
#include "shell/SkinRect.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace t44::shell {
struct SkinKey;
}
namespace t44::session {
class Session;
}

namespace t44::ui {

class BitmapSlider;
class PictureStatic;
class SkinColorButton;

class LightPanel : public QObject, public model::LightViewSink {
    Q_OBJECT
public:
    LightPanel(QWidget &dialog, const shell::SkinFile &skin, session::Session &session);
    ~LightPanel() override;

    // Initialisation, once: loads the lighting pictures, creates and places the panel's
    // controls of the main skin table (the red, green and blue fields among them), sets up
    // sliders and colour buttons, and becomes the model's view.
    void create();
    // refreshLightPanel: shows the model's settings after a reload. Sends nothing.
    void refresh();
    // Label texts of language `index` (section LIGHT), and the effect names, now and at
    // every later refresh.
    void applyLanguage(int index);

    // What the rest of the window hooks in: the view behind the panel (key picture,
    // profile re-selection), clearing the key picture's tint and marks when an effect is
    // chosen, and the lighting preview, told when an effect is chosen.
    void setNextView(model::LightViewSink *next) { next_ = next ? next : &none_; }
    void setClearKeyView(std::function<void()> f) { clearKeyView_ = std::move(f); }
    void setPreview(model::LightPreview *preview) { preview_ = preview; }

    // For the key picture's painting in effect 20: the tool chosen (0 paint colour, 1 base
    // colour) and the colour it paints with.
    int paintTool() const { return model_.paintTool(); }
    model::Colour toolColour() const {
        return model_.paintTool() == 1 ? model_.baseColour() : model_.paintColour();
    }

    // The handlers, as the controls call them.
    void effectChosen(int position);
    void sliderChanged(int id, int position);
    void directionClicked(int direction);
    void singleColourChosen(model::Colour colour);
    void colourfulClicked();
    void colourChoiceClicked(int choice);
    void toolClicked(int tool);
    void userModeChosen(int mode);
    void userModeEdited(const QString &name);
    void lightViewClicked();
    void colourFieldChanged(QLineEdit *field);
    void colourFieldsEdited();

    // The groups shown now, and the effect the visibility and direction follow.
    const model::LightGroups &shownGroups() const { return shown_; }
    // The line under the lighting switch while it is off (hidden while it is on): the
    // keyboard still runs the shown profile's effect, and the switch shows it here.
    const QLabel *viewNote() const { return viewNote_; }
    int shownEffect() const { return shownEffect_; }

    // model::LightViewSink
    void keyColoursChanged() override { next_->keyColoursChanged(); }
    void userModesChanged() override;
    void settingsChanged() override { refresh(); }
    void lightViewChanged(bool on) override;
    bool reselectKeyboardProfile() override { return next_->reselectKeyboardProfile(); }

private:
    // One lighting change through the session. A failed write is not reported, but a
    // write the keyboard answered without keeping it is: the user would trust it.
    void light(const session::Session::LightChange &change);
    // The panel's picture `file`, loaded the first time a control shows it (a null image
    // when it cannot be loaded); most of the slider faces and choice pictures are never
    // shown in a session, so they are not decoded up front.
    const QImage &picture(const std::string &file) const;
    void show(PictureStatic *w, const std::string &file);
    void showSlider(BitmapSlider *s, int position, int pictureNumber);
    void showSingleColour();
    void showColourful();
    void showColourChoice();
    void showTools();
    model::Colour fieldColour() const;
    void showFields();
    void showUserModes();
    void showDirection(int effect);
    void showSwitch();
    void showViewNote();
    void placeDirection(int effect);
    void applyVisibility(int effect);
    QWidget *make(const shell::SkinKey &key);
    void setUp(QWidget &control);
    template <class W>
    W *control(const char *key) const;

    QWidget &dialog_;
    const shell::SkinFile &skin_;
    session::Session &session_;  // every write of the lighting goes through it
    model::LightModel &model_;
    model::LightViewSink none_;
    model::LightViewSink *next_ = &none_;
    std::function<void()> clearKeyView_;
    model::LightPreview *preview_ = nullptr;
    mutable std::map<std::string, QImage> pictures_;  // the pictures shown so far
    model::LightGroups shown_;
    int shownEffect_ = 0;
    int language_ = 0;  // the language of the effect names
    bool filling_ = false;  // refilling lists: their notifications are not the user's

    QLabel *switchLabel_ = nullptr;
    PictureStatic *switch_ = nullptr;
    QLabel *viewNote_ = nullptr;  // under the switch while it is off: the lighting goes on
    QComboBox *effects_ = nullptr;
    QLabel *brightnessLabel_ = nullptr, *speedLabel_ = nullptr, *directionLabel_ = nullptr;
    BitmapSlider *brightness_ = nullptr, *speed_ = nullptr;
    PictureStatic *firstDirection_ = nullptr, *secondDirection_ = nullptr;
    QLabel *colourLabelA_ = nullptr, *colourfulLabelA_ = nullptr, *colourLabelB_ = nullptr,
           *colourfulLabelB_ = nullptr;
    SkinColorButton *colourA_ = nullptr, *colourB_ = nullptr;
    PictureStatic *colourfulA_ = nullptr, *colourfulB_ = nullptr;
    std::array<PictureStatic *, 4> choices_{};
    QLabel *paintLabel_ = nullptr, *baseLabel_ = nullptr, *toolLabel_ = nullptr;
    SkinColorButton *paintColour_ = nullptr, *baseColour_ = nullptr;
    PictureStatic *paintTool_ = nullptr, *baseTool_ = nullptr;
    QComboBox *userModes_ = nullptr;
    std::array<QLineEdit *, 3> fields_{};
};

}  // namespace t44::ui
