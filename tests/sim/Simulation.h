#pragma once
// Seeded simulation: from one seed, a random sequence of what users and other programs do
// through the session's use cases, run against the virtual keyboard while it is told to
// fail at random frames. After every step a list of invariants is checked; the first one
// that does not hold ends the run with its name and why.
//
// A run is a plain list of steps: every random choice of a step is drawn when the list is
// made, so a list with steps taken out still runs (which is how a failing run is shrunk).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace t44::simulation {

enum class StepKind {
    SetKey,  // a key set and written as the command-line tool does
    EditKey,  // a key changed in the key editor; Apply writes it later
    AddMacro,
    DeleteMacro,
    RenameMacro,
    CommitMacros,  // the macro page's list (add, rename, delete) committed
    SetLight,
    SetReportRate,
    SwitchProfile,  // a profile button, the unapplied-changes question answered yes or no
    ImportValid,
    ImportDamaged,
    Export,
    Apply,
    Store,  // the working model saved without a write
    OtherProgram,  // another program writes to the keyboard between two steps
    Unplug,
    Replug,
    Undo,  // only with the undo history
    Count
};

enum class FaultKind {
    None,
    Unplug,  // the keyboard goes away at frame N
    NoAnswer,  // every try of the exchange at frame N goes unanswered
    LostReply,  // one reply lost; the retry gets through
    Refusal,  // status 0xFF or 0xFE at frame N
    LateReply,  // replies from frame N on come late
    Forget,  // the write at frame N is answered with success but not kept
    Count
};

const char *stepName(StepKind kind);
const char *faultName(FaultKind kind);

struct Step {
    StepKind kind = StepKind::Apply;
    FaultKind fault = FaultKind::None;
    int faultFrame = 0;  // requests answered before the fault strikes
    uint32_t a = 0, b = 0, c = 0;  // the step's own random choices
};

std::string describe(const Step &step);

struct Options {
    bool separateProcess = false;  // the keyboard as halvex-t44-sim, not on a thread here
    bool otherWriter = false;  // the other program writes through a session of its own
    bool undo = false;  // undo steps and their invariant
    bool readBack = false;  // faults that drop a write while answering success
    // Replies so late that they arrive while later requests wait for theirs: what happens
    // then depends on timing, so a seed may not fail the same way twice.
    bool staleReplies = false;
    int steps = 24;
    bool verbose = false;
    std::function<void(int step)> beforeStep;  // called as each step starts
};

std::vector<Step> makeSteps(uint64_t seed, const Options &options);

struct RunResult {
    int stepsRun = 0;
    std::array<int, static_cast<size_t>(FaultKind::Count)> faults{};
    std::string failure;  // "<invariant>: <why>" of the first that broke; empty when none
    int failedStep = -1;
};

// Runs the steps in this process, in a fresh user folder against a fresh keyboard.
RunResult runSteps(const std::vector<Step> &steps, const Options &options);

// The names of the invariants, in the order they are checked.
std::vector<std::string> invariantNames();

}  // namespace t44::simulation
