#pragma once
// Taking keys from the live keyboard: the composite editor's single-key capture and the
// macro recorder both see key events here, as the window system reports them, and
// decide what each one is.
//
// A key event names its key by the scan code the window system gives (an XKB keycode:
// the kernel's evdev code + 8 on X11 and on Wayland), which the evdev table of KeyCodes
// turns into a KeyCode. Three answers are possible:
//   PassOn   the key is not the editor's: it reaches the system as usual (multimedia
//            keys, keys without a KeyCode)
//   Swallow  the editor consumes the event but takes nothing from it (auto-repeat,
//            a key pressed while the mouse choice is set)
//   Take     the event is the editor's
// Each event carries its own time stamp in milliseconds; nothing here reads a clock.

#include <cstdint>
#include <set>

#include "model/KeyCodes.h"

namespace t44::model {

struct KeyEvent {
    KeyCode key = 0;
    bool release = false;
    bool autoRepeat = false;  // marked as auto-repeat by the window system
    uint32_t time = 0;  // the event's own time stamp, ms (wraps like a 32-bit tick count)
};

enum class KeyDisposition { PassOn, Swallow, Take };

// The KeyCode of an XKB keycode (evdev code + 8); 0 for codes the table does not know.
KeyCode KeyCodeFromNativeScanCode(uint32_t nativeScanCode);
// The XKB keycode a window system reports for a key, 0 when the kernel has no code for it.
uint32_t NativeScanCodeOfKey(KeyCode code);

// One of the 18 multimedia keys (MediaKeyCodes, the KeyCodes of the ConsumerKeyTable).
bool IsMediaKey(KeyCode code);

// The Windows (Super) keys and the application key: taken on the single-key page
// whichever way they arrive, and never left to the desktop while it captures.
bool IsSystemMenuKey(KeyCode code);

// Which keys are down, as far as the events seen say: a press of a key already down is an
// auto-repeat even where the window system does not mark it.
class HeldKeys {
public:
    // Records a press; false when the key was already down.
    bool press(KeyCode key) { return held_.insert(key).second; }
    // Records a release; false when the key was not down.
    bool release(KeyCode key) { return held_.erase(key) != 0; }
    void clear() { held_.clear(); }

private:
    std::set<KeyCode> held_;
};

// The single-key page: a key is taken on its first press, auto-repeat is swallowed. Print
// Screen is taken on any transition (some keyboards send only its release), and so are
// the Super and application keys, whether or not the keyboard-key choice is set.
class SingleKeyCapture {
public:
    // `keyboardChosen`: the keyboard-key choice (not the mouse choice) is set.
    KeyDisposition feed(const KeyEvent &event, bool keyboardChosen);
    // Forgets which keys are down (each time the page starts capturing).
    void reset() { held_.clear(); }

private:
    HeldKeys held_;
};

}  // namespace t44::model
