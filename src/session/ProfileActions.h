#pragma once
// The whole-profile actions of the main window without their widgets: the profile switch
// (when it is refused, when it first asks about unapplied changes, what Yes and No do),
// what restoring the defaults writes, and the profile menu whose checked item titles the
// profile-name button. The profile bar (ProfileBar) and the profile manager call these;
// unit tests drive them without a window.

#include <functional>
#include <string>
#include <vector>

#include "model/ConfigImage.h"
#include "session/Session.h"

namespace t44::session {

inline constexpr int kProfileCount = 3;

// The profile a switch goes to: 3 or more counts as 0, and so does a negative number
// (it cannot name a profile either).
int SwitchTarget(int k);

// What a profile switch looks at before it goes ahead.
struct SwitchState {
    int openEditors = 0;  // editors open inside the main window
    bool modified = false;  // the window's unapplied edits
    bool managerChanged = false;  // the profile manager's "changed" state
    bool asking = false;  // the unapplied-changes question is already on screen
    bool keyboardBusy = false;  // Apply, an import or a restore is still writing
};

enum class SwitchDecision {
    RefuseEditorOpen,  // tell "PROFILE_SEELCT_PROMPT2"; nothing changes
    RefuseBusy,  // nothing changes, nothing is said: the running job or question decides
    AskFirst,  // ask "PROFILE_SELECT_PROMPT": Yes applies, No discards; then switch
    Switch,  // switch at once
};
SwitchDecision DecideProfileSwitch(const SwitchState &state);

// What restoring the active profile's defaults does besides resetting its keys.
struct RestoreDefaultPlan {
    bool resetKeys = true;  // every key and G-key record of the active profile Default
    bool restoreLight = false;  // the 35 default light bytes and the template light file
    bool apply = true;  // then Apply writes the reset keys
};
RestoreDefaultPlan PlanRestoreDefault(bool lightView);

// Every record of one profile's block (0..2) becomes Default (all 16 bytes zero, the G
// keys' label numbers too), and the texts those records held are dropped with them, so
// the text area written next only counts texts that still have a record. False when the
// image has no AssignmentTable or the profile is not 0..2.
bool ResetAssignments(model::ProfileImage &image, int profile);

// The offset within the light area of the report-rate byte of a profile's light block.
int ReportRateOffset(int profile);

// The profile menu: the default entry (command 9000), a separator, then one entry per
// on-board profile (9001 + k) titled with the file name of that profile's file. The
// active profile's entry (position k + 2) is checked; the default entry when the active
// profile is unknown.
inline constexpr int kProfileMenuDefault = 9000;
inline constexpr int kProfileMenuFirst = 9001;
struct ProfileMenuItem {
    int command = 0;  // 0 for the separator
    std::string text;
};
struct ProfileMenu {
    std::vector<ProfileMenuItem> items;
    int checked = 0;  // position in items
    const std::string &caption() const { return items[static_cast<size_t>(checked)].text; }
};
// `profileFiles` holds the file of each on-board profile (all three are the working file).
ProfileMenu MakeProfileMenu(int activeProfile, const std::vector<std::string> &profileFiles,
                            const std::string &defaultName);
// The file name part of a path: what follows the last '/' (or '\').
std::string FileNamePart(const std::string &path);

// What the profile switch needs from the window around it.
class ProfileSwitchHost {
public:
    virtual ~ProfileSwitchHost() = default;
    // The session whose active profile and working model the switch changes.
    virtual Session &session() = 0;
    // Tells a text, and asks a Yes/No question (true only for Yes).
    virtual void tell(const std::string &text) = 0;
    virtual bool ask(const std::string &text) = 0;
    virtual SwitchState switchState() const = 0;
    // Apply (the window's command 1006); `then` runs on the caller's thread after Apply
    // ended, whatever its result.
    virtual void apply(std::function<void()> then) = 0;
    virtual void setModified(bool modified) = 0;
    // Without unapplied changes: the profile manager, when its list has rows, checks row
    // `profile` and clears its "changed" state.
    virtual void managerSwitched(int /*profile*/) {}
    // After the switch was issued: the key view for the new profile and the profile menu.
    virtual void switched(int /*profile*/) {}
    // The keyboard did not take the switch and stays on `profile`: its lighting is shown
    // again, so the key editor and Apply go on with the profile the keyboard uses.
    virtual void stayed(int profile) { session().showLightingOf(profile); }
};

// The common profile switch of the profile buttons, the lighting switch and the
// profile manager.
class ProfileSwitcher {
public:
    // Switches the keyboard to profile `k` (SwitchTarget). Returns 1 when the switch was
    // done or goes on after Apply, 0 when refused. `done` runs after the switch was
    // issued (at once, or after Apply when the question was answered Yes).
    int SelectProfile(int k, ProfileSwitchHost &host, std::function<void(int profile)> done = {});
    bool asking() const { return asking_; }

private:
    // Writes the switch; when the keyboard does not take it, says so and shows the profile
    // it stays on. False then.
    bool switchTo(int k, ProfileSwitchHost &host);
    void finish(int k, ProfileSwitchHost &host, const std::function<void(int)> &done);

    bool asking_ = false;
};

}  // namespace t44::session
