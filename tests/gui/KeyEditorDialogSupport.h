#pragma once
// The composite editor's test fixture: the default skin the build made, a private user
// environment, a working model of its own, a host that records what the editor asks of
// the main window, and key events carrying XKB scan codes and time stamps, sent to a
// control inside the editor as the window system would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <map>
#include <memory>

#include "SkinTestSupport.h"
#include "model/ConfigImage.h"
#include "model/KeyCapture.h"
#include "model/MacroListEdit.h"
#include "support/RecordingPrompter.h"
#include "support/UserEnvironment.h"
#include "ui/controls/PngButton.h"
#include "ui/editors/KeyEditorDialog.h"

namespace t44::test {

// Key buttons of the fake main window: id 2000 + KeyCode.
inline constexpr int kKeyButtonBase = 2000;
inline constexpr int kKeyA = kKeyButtonBase + 0x01E;
inline constexpr uint16_t kIndexA = 0x01E;
inline constexpr int kProfile = 1;

class FakeEditorHost : public ui::KeyEditorHost {
public:
    // Stores into `image` as the session's use cases do.
    explicit FakeEditorHost(model::ConfigImage &image) : image_(image) {}
    int shownProfile() const override { return kProfile; }
    model::KeyCode keyOfButton(int id) const override {
        return id > kKeyButtonBase && id < kKeyButtonBase + 0x180
                   ? static_cast<model::KeyCode>(id - kKeyButtonBase)
                   : 0;
    }
    QRect buttonScreenRect(int) const override { return keyRect; }
    void setButtonHighlighted(int id, bool on) override { highlighted[id] = on; }
    void setRecordAssigned(uint16_t keyIndex, bool on) override { assigned[keyIndex] = on; }
    void refreshTooltips() override { ++tooltipRefreshes; }
    void setModified(bool on) override {
        modified = on;
        ++modifiedCalls;
    }
    void showHelp() override { ++helpShown; }
    model::KeyAssignment storeKeyEdit(int profile, const model::KeyEditState &state) override {
        return model::WriteKeyEdit(image_, profile, state);
    }
    model::MacroCommitResult commitMacros(model::MacroListEdit &edit) override {
        return edit.commit(image_);
    }

    QRect keyRect{100, 100, 40, 40};
    std::map<int, bool> highlighted;
    std::map<uint16_t, bool> assigned;
    int tooltipRefreshes = 0, modifiedCalls = 0, helpShown = 0;
    bool modified = false;

private:
    model::ConfigImage &image_;
};

// A control inside the editor that counts the key events reaching it.
class KeyProbe : public QWidget {
public:
    using QWidget::QWidget;
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keys; }
    void keyReleaseEvent(QKeyEvent *) override { ++keys; }
};

class KeyEditorDialogTest : public ::testing::Test {
protected:
    KeyEditorDialogTest() {
        image.resetWorkingToEmptyProfile();
        image.setMacroCapacity(4096);
        dlg = std::make_unique<ui::KeyEditorDialog>(host, image,
                                                    std::string(T44_BINARY_DIR) + "/Skins/");
        probe = new KeyProbe(dlg.get());
        probe->setGeometry(0, 0, 1, 1);
    }
    ~KeyEditorDialogTest() override {
        dlg->CloseIfOpen();
        dlg.reset();
    }

    bool openFor(int buttonId) {
        if (!dlg->OpenKeyEditorAsync(buttonId)) return false;
        probe->show();
        probe->keys = 0;
        return QTest::qWaitForWindowExposed(dlg.get());
    }

    // A key event as X11 and Wayland deliver it: the XKB keycode (evdev + 8) and the
    // server's time stamp, to the control that has the focus.
    void key(QEvent::Type type, uint16_t evdev, uint32_t time, bool autoRepeat = false) {
        QKeyEvent e(type, Qt::Key_unknown, Qt::NoModifier, evdev + 8u, 0, 0, QString(), autoRepeat);
        e.setTimestamp(time);
        QApplication::sendEvent(probe, &e);
    }
    void press(uint16_t evdev, uint32_t time, bool autoRepeat = false) {
        key(QEvent::KeyPress, evdev, time, autoRepeat);
    }
    void release(uint16_t evdev, uint32_t time, bool autoRepeat = false) {
        key(QEvent::KeyRelease, evdev, time, autoRepeat);
    }

    template <class W>
    W *child(const char *key) const {
        W *w = dlg->findChild<W *>(QString::fromLatin1(key));
        EXPECT_NE(w, nullptr) << key;
        return w;
    }
    QLineEdit *keyField() const { return child<QLineEdit>("FUNC_KEY_INPUT"); }
    void clickButton(const char *key, uint32_t time = 0) {
        QWidget *b = child<QWidget>(key);
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << key;
        // A click with its own time stamp, as the window system gives one.
        const QPoint at = b->rect().center();
        QMouseEvent down(QEvent::MouseButtonPress, at, b->mapToGlobal(at), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        down.setTimestamp(time);
        QApplication::sendEvent(b, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        up.setTimestamp(time);
        QApplication::sendEvent(b, &up);
    }

    model::KeyAssignment record(size_t index) {
        return image.model()->assignments->record(kProfile, index);
    }
    void addMacros(const std::vector<std::pair<std::u16string, uint16_t>> &macros) {
        auto m = image.model();
        for (const auto &[name, id] : macros) {
            model::MacroRecord r;
            r.setName(name);
            r.id = id;
            m->macros.push_back(r);
        }
    }

    bool app_ = (qtApp(), true);
    UserEnvironment env;
    RecordingPrompter prompter{true};
    model::ConfigImage image;
    FakeEditorHost host{image};
    std::unique_ptr<ui::KeyEditorDialog> dlg;
    KeyProbe *probe = nullptr;
};

}  // namespace t44::test
