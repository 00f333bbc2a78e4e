#pragma once
// The firmware version check of an arriving keyboard. A keyboard whose firmware is older
// than this program expects (versions 1 to 260) is offered the separate updater
// "Help/FLASHKIT-0105" beside the executable, and the program ends whatever the user
// answers, so that the updater can have the keyboard. Version 0 (no answer from the
// keyboard) and 261 and up go on silently.

#include <cstdint>
#include <functional>
#include <string>

namespace t44::ui {

inline constexpr uint16_t kLowestAcceptedFirmware = 261;  // 0x0105
// The prompt's texts are fixed in the program, in English, not taken from the language
// files.
inline constexpr const char *kFirmwarePromptText =
    "The current version is too low! Please update the program after upgrading.";
inline constexpr const char *kFirmwarePromptCaption = "Version update";
inline constexpr const char *kUpdaterArgument = "In the upgrade";

bool FirmwareTooOld(uint16_t version);

// What the check does to the desktop; the program's own are below, tests give others.
struct FirmwareCheckActions {
    std::function<bool()> askUpdate;  // the prompt; true for OK
    std::function<void()> startUpdater;  // start the updater; failures are not reported
    std::function<void()> endProgram;  // end the program with exit code 0
};

// The check for a keyboard reporting `version`: nothing for an accepted one; otherwise
// the prompt, the updater on OK, and in both cases the end of the program.
void CheckFirmwareVersion(uint16_t version, const FirmwareCheckActions &actions);

// The program's check: reads the keyboard's device information (a failed read counts as
// version 0) and checks it with the prompt, the updater and the end below.
void RunFirmwareCheck();

// "Help/FLASHKIT-0105" in the executable's folder, and that Help folder.
std::string UpdaterPath();
std::string UpdaterFolder();
// Starts the updater with the single argument "In the upgrade" and the Help folder as
// its working folder, without a shell. False when it could not be started.
bool StartUpdater();
// The prompt as a message box with OK and Cancel and no owner; true for OK.
bool AskFirmwareUpdate();

}  // namespace t44::ui
