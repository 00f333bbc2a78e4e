#include "model/MacroRecorder.h"

namespace t44::model {
namespace {

// Keys whose press a program may never see: Pause, Sys Req, the Hanja and Hangul keys and
// Print Screen.
bool mayArriveWithoutPress(KeyCode k) {
    return k == 0x045 || k == 0x054 || k == 0x071 || k == 0x072 || k == 0x137;
}

}  // namespace

void MacroRecorder::start(uint32_t now, int delayMode) {
    recording_ = true;
    delayMode_ = delayMode == 1 ? 1 : 0;
    lastEventTime_ = now;
    held_.clear();
}

void MacroRecorder::stop() {
    recording_ = false;
    held_.clear();
}

MacroRecorder::Outcome MacroRecorder::feed(const KeyEvent &event) {
    Outcome out;
    const KeyCode k = event.key;
    if (!recording_ || k == 0 || IsMediaKey(k)) return out;
    out.disposition = KeyDisposition::Swallow;
    if (event.autoRepeat) return out;
    bool synthesizePress = false;
    if (event.release) {
        synthesizePress = !held_.release(k) && mayArriveWithoutPress(k);
    } else if (!held_.press(k)) {
        return out;  // a repeat the window system did not mark
    }

    // Unsigned difference: a tick count that wrapped still gives the real pause.
    const uint32_t measured = event.time - lastEventTime_;
    lastEventTime_ = event.time;
    out.disposition = KeyDisposition::Take;
    if (synthesizePress) {
        out.actions.push_back({pause(measured), k, kPress});
        out.actions.push_back({pause(kSynthesizedPressLeadMs), k, kRelease});
    } else {
        out.actions.push_back({pause(measured), k, event.release ? kRelease : kPress});
    }
    return out;
}

}  // namespace t44::model
