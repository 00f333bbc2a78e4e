#pragma once
// The macro recorder's timing: fed key events with their own time stamps, it returns the
// actions to add to the action list. Each action carries the pause since the event
// before it (or since the recording started), which the action list hands to the row
// before the new one (MacroActionRows::add without keepDelay).
//
// Delay mode 1 keeps the measured pause; mode 0 replaces every pause by 50 ms.
// Auto-repeat is swallowed, so a held key gives one press and one release. Multimedia
// keys and keys without a KeyCode are not recorded: they are left to the system.
// Print Screen, Pause, Sys Req and the two Korean keys may reach a program with their
// release only; such a release gets its press first, 2 ms (mode 0: 50 ms) before it.

#include <cstdint>
#include <vector>

#include "model/KeyCapture.h"
#include "model/Macros.h"

namespace t44::model {

inline constexpr uint32_t kFixedRecordDelayMs = 50;
inline constexpr uint32_t kSynthesizedPressLeadMs = 2;

class MacroRecorder {
public:
    struct Outcome {
        KeyDisposition disposition = KeyDisposition::PassOn;
        std::vector<MacroAction> actions;  // in order; empty unless taken
    };

    // Starts recording at `now` (the time stamp of the event that started it) with delay
    // mode 0 or 1 (anything else counts as 0).
    void start(uint32_t now, int delayMode);
    void stop();
    bool recording() const { return recording_; }

    // One key event while recording; PassOn without recording when not recording.
    Outcome feed(const KeyEvent &event);

private:
    uint32_t pause(uint32_t measured) const {
        return delayMode_ == 1 ? measured : kFixedRecordDelayMs;
    }

    bool recording_ = false;
    int delayMode_ = 0;
    uint32_t lastEventTime_ = 0;
    HeldKeys held_;
};

}  // namespace t44::model
