#include "session/ProfileActions.h"

#include "base/EventLog.h"
#include "base/Language.h"
#include "model/LightData.h"
#include "storage/ProfileStore.h"

namespace t44::session {

int SwitchTarget(int k) { return k >= 0 && k < kProfileCount ? k : 0; }

SwitchDecision DecideProfileSwitch(const SwitchState &s) {
    if (s.openEditors > 0) return SwitchDecision::RefuseEditorOpen;
    // A switch while a batch is being written, or from inside the open question, would
    // change the profile under the batch or answer the question twice.
    if (s.keyboardBusy || s.asking) return SwitchDecision::RefuseBusy;
    if (s.modified || s.managerChanged) return SwitchDecision::AskFirst;
    return SwitchDecision::Switch;
}

RestoreDefaultPlan PlanRestoreDefault(bool lightView) {
    RestoreDefaultPlan plan;
    plan.restoreLight = lightView;
    return plan;
}

bool ResetAssignments(model::ProfileImage &image, int profile) {
    if (!image.assignments || profile < 0 || profile >= kProfileCount) return false;
    for (size_t i = 0; i < model::kRecordsPerBlock; ++i) {
        const size_t n = model::recordNumber(profile, i);
        image.assignments->records[n] = model::KeyAssignment{};
        image.texts.clear(n);
    }
    return true;
}

int ReportRateOffset(int profile) {
    return SwitchTarget(profile) * static_cast<int>(model::kLightBlockSize) +
           model::LightByte::ReportRate;
}

std::string FileNamePart(const std::string &path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

ProfileMenu MakeProfileMenu(int activeProfile, const std::vector<std::string> &profileFiles,
                            const std::string &defaultName) {
    ProfileMenu menu;
    menu.items.push_back({kProfileMenuDefault, defaultName});
    menu.items.push_back({0, {}});
    for (size_t k = 0; k < profileFiles.size(); ++k)
        menu.items.push_back(
            {kProfileMenuFirst + static_cast<int>(k), FileNamePart(profileFiles[k])});
    const bool known =
        activeProfile >= 0 && static_cast<size_t>(activeProfile) < profileFiles.size();
    menu.checked = known ? activeProfile + 2 : 0;
    return menu;
}

int ProfileSwitcher::SelectProfile(int k, ProfileSwitchHost &host, std::function<void(int)> done) {
    k = SwitchTarget(k);
    SwitchState state = host.switchState();
    state.asking = state.asking || asking_;
    switch (DecideProfileSwitch(state)) {
    case SwitchDecision::RefuseEditorOpen:
        host.tell(base::LangText("PROFILE_SEELCT_PROMPT2"));
        return 0;
    case SwitchDecision::RefuseBusy: return 0;
    case SwitchDecision::Switch:
        if (!switchTo(k, host)) return 0;
        host.managerSwitched(k);
        finish(k, host, done);
        return 1;
    case SwitchDecision::AskFirst: break;
    }

    asking_ = true;
    const bool yes = host.ask(base::LangText("PROFILE_SELECT_PROMPT"));
    asking_ = false;
    if (yes) {
        // Apply writes the profile being left; the switch follows once it has ended.
        host.apply([this, k, &host, done] {
            if (switchTo(k, host)) finish(k, host, done);
        });
        return 1;
    }
    // No: the edits of all three profiles go, the model is read again from the working
    // file. When that file cannot be read the edits are still in memory, so they stay
    // marked as unapplied rather than silently pretending to match the keyboard.
    bool discarded = true;
    if (host.session().activeProfile() >= 0) discarded = host.session().loadWorkingFile();
    // A working file marked for a write of all three profiles, or one an Apply saved
    // before its write failed, holds edits the keyboard has not taken: reloaded, they are
    // still unapplied.
    host.setModified(!discarded || storage::ImportPending() ||
                     !host.session().workingModelOnKeyboard());
    if (!discarded)
        base::logEvent("profile switch: the working file could not be read; edits kept");
    if (!switchTo(k, host)) return 0;
    finish(k, host, done);
    return 1;
}

bool ProfileSwitcher::switchTo(int k, ProfileSwitchHost &host) {
    if (host.session().setActiveProfile(k) == device::ResultCode::Success) return true;
    base::logEvent("profile switch: the keyboard did not take profile " + std::to_string(k));
    host.tell(base::LangText("PROFILE_SWITCH_FAILED"));
    if (const int stays = host.session().activeProfile(); stays >= 0) host.stayed(stays);
    return false;
}

void ProfileSwitcher::finish(int k, ProfileSwitchHost &host, const std::function<void(int)> &done) {
    host.switched(k);
    if (done) done(k);
}

}  // namespace t44::session
