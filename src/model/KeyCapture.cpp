/*
 * Converts between XKB keycodes and KeyCodes through the evdev table, and sorts live key events
 * for the single-key page. SingleKeyCapture tracks held keys so that an unmarked repeat still
 * counts as a repeat.
 */
#include "model/KeyCapture.h"

namespace t44::model {
namespace {

// X11 and Wayland number keys as the kernel does, shifted by 8 (XKB keeps 0-7 free).
constexpr uint32_t kXkbOffset = 8;

constexpr KeyCode kPrintScreen = 0x137;

}  // namespace

KeyCode KeyCodeFromNativeScanCode(uint32_t nativeScanCode) {
    // Codes below 8, or above 0xFFFF after the shift, give 0. XKB 38 becomes evdev 30 (KEY_A) and
    // then KeyCode 0x01E.
    if (nativeScanCode < kXkbOffset || nativeScanCode - kXkbOffset > 0xFFFF) return 0;
    return KeyCodeFromEvdev(static_cast<uint16_t>(nativeScanCode - kXkbOffset));
}

uint32_t NativeScanCodeOfKey(KeyCode code) {
    const uint16_t evdev = EvdevCodeOfKey(code);
    // A key without an evdev code gives 0 rather than 8.
    return evdev ? evdev + kXkbOffset : 0;
}

bool IsMediaKey(KeyCode code) {
    if (code == 0) return false;
    for (const ConsumerKey &k : ConsumerKeyTable)
        if (k.code == code) return true;
    return false;
}

bool IsSystemMenuKey(KeyCode code) { return code == 0x15B || code == 0x15C || code == 0x15D; }

KeyDisposition SingleKeyCapture::feed(const KeyEvent &event, bool keyboardChosen) {
    const KeyCode k = event.key;
    // Media keys pass on before held_ is updated, so they never enter the held set.
    if (k == 0 || IsMediaKey(k)) return KeyDisposition::PassOn;
    bool firstPress = false;
    if (!event.autoRepeat) {  // a repeat leaves the key down
        if (event.release) held_.release(k);
        else firstPress = held_.press(k);
    }
    // Print Screen and the system menu keys are taken on a release or a repeat too.
    if (k == kPrintScreen || IsSystemMenuKey(k)) return KeyDisposition::Take;
    // A release, a repeat or a second press gives firstPress false and is swallowed.
    return keyboardChosen && firstPress ? KeyDisposition::Take : KeyDisposition::Swallow;
}

}  // namespace t44::model
