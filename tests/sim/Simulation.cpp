#include "sim/Simulation.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>

#include "Control.h"
#include "Keyboard.h"
#include "device/DeviceFacts.h"
#include "model/KeyCodes.h"
#include "model/KeyEdits.h"
#include "model/KeyMatrix.h"
#include "model/LightData.h"
#include "model/MacroListEdit.h"
#include "session/ProfileActions.h"
#include "session/Session.h"
#include "storage/ProfileJson.h"
#include "storage/ProfileStore.h"
#include "support/Files.h"
#include "support/UserEnvironment.h"
#include "support/VirtualKeyboard.h"

namespace t44::simulation {

using device::ResultCode::Success;
using model::AssignmentType;
using Bytes = std::vector<uint8_t>;

const char *stepName(StepKind kind) {
    static const char *names[] = {"set-key",      "edit-key",        "add-macro",
                                  "delete-macro", "rename-macro",    "commit-macros",
                                  "set-light",    "set-report-rate", "switch-profile",
                                  "import-valid", "import-damaged",  "export",
                                  "apply",        "store",           "other-program",
                                  "unplug",       "replug",          "undo"};
    static_assert(std::size(names) == static_cast<size_t>(StepKind::Count));
    return names[static_cast<size_t>(kind)];
}

const char *faultName(FaultKind kind) {
    static const char *names[] = {"none",    "unplug",     "no-answer", "lost-reply",
                                  "refusal", "late-reply", "forget"};
    static_assert(std::size(names) == static_cast<size_t>(FaultKind::Count));
    return names[static_cast<size_t>(kind)];
}

std::string describe(const Step &s) {
    std::string out = std::string(stepName(s.kind)) + " " + std::to_string(s.a) + " " +
                      std::to_string(s.b) + " " + std::to_string(s.c);
    if (s.fault != FaultKind::None)
        out += " [" + std::string(faultName(s.fault)) + " at frame " +
               std::to_string(s.faultFrame) + "]";
    return out;
}

namespace {

// Steps that send nothing to the keyboard carry no fault.
bool talksToKeyboard(StepKind k) {
    return k != StepKind::EditKey && k != StepKind::CommitMacros && k != StepKind::Export &&
           k != StepKind::Store && k != StepKind::Unplug && k != StepKind::Replug;
}

template <class Enum, size_t N>
Enum weighted(std::mt19937_64 &rng, const std::array<int, N> &weights) {
    int total = 0;
    for (int w : weights) total += w;
    int pick = static_cast<int>(rng() % static_cast<uint64_t>(total));
    for (size_t i = 0; i < N; ++i) {
        if (pick < weights[i]) return static_cast<Enum>(i);
        pick -= weights[i];
    }
    return static_cast<Enum>(0);
}

}  // namespace

std::vector<Step> makeSteps(uint64_t seed, const Options &o) {
    std::mt19937_64 rng(seed);
    // How often each step comes, in StepKind order.
    const std::array<int, static_cast<size_t>(StepKind::Count)> stepWeights = {
        12, 8, 6, 4, 3, 4, 8, 4, 6, 4, 4, 2, 10, 2, 4, 2, 2, o.undo ? 6 : 0};
    // How often each fault comes, in FaultKind order; a step talking to the keyboard gets
    // one about every other time.
    const std::array<int, static_cast<size_t>(FaultKind::Count)> faultWeights = {
        11, 2, 3, 3, 3, 3, o.readBack ? 3 : 0};
    std::vector<Step> steps(static_cast<size_t>(o.steps));
    for (Step &s : steps) {
        s.kind = weighted<StepKind>(rng, stepWeights);
        s.a = static_cast<uint32_t>(rng());
        s.b = static_cast<uint32_t>(rng());
        s.c = static_cast<uint32_t>(rng());
        if (talksToKeyboard(s.kind)) {
            s.fault = weighted<FaultKind>(rng, faultWeights);
            s.faultFrame = static_cast<int>(rng() % 32);
        }
    }
    return steps;
}

namespace {

// The keyboard's memory as the invariants compare it.
struct Memory {
    std::array<uint8_t, device::kDeviceInfoSize> info{};
    std::array<uint8_t, sim::kMatricesSize> matrices{};
    std::array<uint8_t, sim::kLightAreaSize> light{};
    Bytes macro;
};

Memory memoryOf(const sim::Keyboard &k) { return {k.info, k.matrices, k.light, k.macro}; }

// The virtual keyboard the run talks to, on a thread here or as its own process.
class KeyboardSide {
public:
    virtual ~KeyboardSide() = default;
    virtual std::string dir() const = 0;
    virtual bool control(const std::string &line) = 0;
    virtual Memory memory() = 0;
    bool plugged() const { return ::access((dir() + "/dev/hidraw0").c_str(), F_OK) == 0; }
};

class ThreadKeyboard : public KeyboardSide {
public:
    ThreadKeyboard() { kb_.stopFrameLog(); }
    std::string dir() const override { return kb_.dir(); }
    bool control(const std::string &line) override { return kb_.control(line) == "ok"; }
    Memory memory() override { return kb_.server().withKeyboard(memoryOf); }

private:
    test::InProcessKeyboard kb_;
};

class ProcessKeyboard : public KeyboardSide {
public:
    std::string dir() const override { return sim_.dir(); }
    bool control(const std::string &line) override {
        return sim::sendControlCommand(sim_.dir() + "/ctl.sock", line) == "ok";
    }
    Memory memory() override {
        const std::string file = sim_.dir() + "/memory.state";
        sim::Keyboard k;
        if (!control("dump " + file) || k.loadState(file) != sim::Keyboard::StateLoad::Loaded)
            return {};
        return memoryOf(k);
    }

private:
    test::SimProcess sim_;
};

// The keys the run's own edits use, and those the other program uses: apart, so that a
// change of the other program is lost only when a write loses it.
constexpr size_t kOtherKeysFrom = 90;

model::KeyCode ownKey(uint32_t n) {
    // The offered keys before kOtherKeysFrom, and the nine G keys.
    const uint32_t k = n % (kOtherKeysFrom + 9);
    return k < kOtherKeysFrom ? model::AssignKeyList[k]
                              : static_cast<model::KeyCode>(model::kFirstGKey + k - kOtherKeysFrom);
}

model::KeyCode otherKey(uint32_t n) {
    return model::AssignKeyList[kOtherKeysFrom + n % (model::kAssignKeyCount - kOtherKeysFrom)];
}

// A key assignment of any type the keyboard takes: type and code from `b` and `c`.
void randomAssignment(uint32_t b, uint32_t c, const model::MacroList &macros, AssignmentType &type,
                      uint32_t &code) {
    static const model::KeyCode mouse[] = {0x171, 0x172, 0x173, 0x161, 0x162};
    code = 0;
    switch (b % 8) {
    case 0: type = AssignmentType::Default; break;
    case 1: type = AssignmentType::Disabled; break;
    case 2:
        type = AssignmentType::Key, code = model::AssignKeyList[c % model::kAssignKeyCount];
        break;
    case 3: type = AssignmentType::Key, code = mouse[c % 5]; break;
    case 4:
        type = AssignmentType::Macro;
        code = macros.empty() ? 1 : macros[c % macros.size()].id;
        break;
    case 5: type = AssignmentType::StopMacro; break;
    case 6: type = AssignmentType::Multimedia, code = c % model::kConsumerKeyCount; break;
    default: type = AssignmentType::Function, code = c % 11; break;
    }
}

model::MacroRecord randomMacro(uint32_t a, uint32_t b, uint32_t c) {
    std::vector<model::MacroAction> actions;
    for (uint32_t i = 0; i < 1 + b % 40; ++i)
        actions.push_back(
            {10u * ((c >> (i % 16)) % 50), ownKey(c + i), static_cast<uint16_t>(i % 2)});
    const std::string name = "m" + std::to_string(a % 1000);
    return test::macroRecord(std::u16string(name.begin(), name.end()), 0, actions,
                             static_cast<uint8_t>(1 + c % 3));
}

// A profile file's image made from one number: a few keys on each profile, a few macros.
model::ProfileImage randomProfile(uint32_t seed) {
    std::mt19937 engine(seed);
    auto rng = [&engine] { return static_cast<uint32_t>(engine()); };
    model::ProfileImage image = test::emptyProfileImage();
    for (uint32_t i = 0, n = rng() % 5; i < n; ++i) {
        image.macros.push_back(randomMacro(rng(), rng(), rng()));
        image.macros.back().id = static_cast<uint16_t>(i + 1);
    }
    for (uint32_t i = 0, n = 1 + rng() % 12; i < n; ++i) {
        AssignmentType type;
        uint32_t code;
        randomAssignment(rng(), rng(), image.macros, type, code);
        model::storeAssignment(image, static_cast<int>(rng() % 3),
                               model::KeyTableIndexOf(ownKey(rng())), type, code);
    }
    return image;
}

// A change the other program made and the keyboard took.
struct OtherChange {
    int profile;
    size_t index;
    model::KeyAssignment record;
};

// The window around a profile switch: the question answered as the step says, Apply run
// at once.
class SwitchHost : public session::ProfileSwitchHost {
public:
    SwitchHost(session::Session &s, model::ApplyHost &h, bool yes, session::Outcome &applied,
               int &appliedProfile)
        : s_(s), h_(h), yes_(yes), applied_(applied), appliedProfile_(appliedProfile) {}
    session::Session &session() override { return s_; }
    void tell(const std::string &) override {}
    bool ask(const std::string &) override { return yes_; }
    session::SwitchState switchState() const override {
        session::SwitchState st;
        st.modified = h_.modified();
        return st;
    }
    // Apply of the profile being left; `appliedProfile` tells which one it wrote.
    void apply(std::function<void()> then) override {
        applied_ = s_.apply(h_);
        appliedProfile_ = s_.knownActiveProfile();
        then();
    }
    void setModified(bool modified) override { h_.setModified(modified); }

private:
    session::Session &s_;
    model::ApplyHost &h_;
    bool yes_;
    session::Outcome &applied_;
    int &appliedProfile_;
};

// What one step did, for the invariants to judge.
struct Effect {
    bool keysWritten = false;  // a key and macro batch was asked for
    bool keysOk = false;  // ...and the session said it succeeded
    bool allProfiles = false;  // ...of all three profiles
    int writtenProfile = -1;  // ...else of this one, the active profile when it was written
    bool applyFailed = false;  // the window's Apply failed: its edits must stay
    bool merged = false;  // ...after another program's changes were merged into the model
    Bytes modelBefore;  // the working model before the step (Apply and refused imports)
    bool refusedImport = false;
    bool modifiedBefore = false;
    bool lightChecked = false;  // a light write went out and succeeded
    session::Session::LightChange::Field lightField{};
    bool reportRate = false;
    std::string exported;  // a file the step exported
    // The areas of the snapshot an undo went back to, when it said it succeeded.
    std::optional<model::KeyboardAreas> undone;
};

class Runner;
using Check = bool (Runner::*)(const Effect &, std::string &why);
struct Invariant {
    const char *name;
    Check check;
    bool Options::*needs = nullptr;  // the option that switches it on; none: always on
};

class Runner {
public:
    explicit Runner(const Options &o) : o_(o) {
        // Two tries of 50 ms each: long enough that a busy machine does not lose replies
        // on its own, so that a seed fails the same way each time it runs.
        device::setExchangeTimeouts({200, 50, 2, 0});
        if (o.separateProcess) kb_ = std::make_unique<ProcessKeyboard>();
        else kb_ = std::make_unique<ThreadKeyboard>();
        arriveAsWindow();
    }
    ~Runner() {
        test::disconnectCommandLink();
        device::setExchangeTimeouts({});
    }

    RunResult run(const std::vector<Step> &steps);
    static const std::vector<Invariant> &invariants();

private:
    // --- the steps ---
    void arriveAsWindow();
    void runStep(const Step &s, Effect &e);
    void keyWrite(const session::Outcome &out, bool write, bool allProfiles, Effect &e);
    void setKey(const Step &s, Effect &e);
    void editKey(const Step &s);
    void macroStep(const Step &s, Effect &e);
    void commitMacros(const Step &s);
    void setLight(const Step &s, Effect &e);
    void switchProfile(const Step &s, Effect &e);
    void import(const Step &s, bool damaged, Effect &e);
    void otherProgram(const Step &s);
    void undo(const Step &s, Effect &e);
    void armFault(const Step &s);

    // --- what the invariants compare ---
    // The keyboard's memory after the step, read once for all invariants.
    const Memory &memory() {
        if (!memory_) memory_ = kb_->memory();
        return *memory_;
    }
    Bytes modelBytes() {
        model::ProfileImage copy = session_.image().model()->copy();
        return storage::encodeProfileFile(copy);
    }
    bool keysOnKeyboard(const Memory &mem, int profile, std::string &why);
    bool macrosOnKeyboard(const Memory &mem, std::string &why);
    bool fileHoldsModel(const std::string &path, std::string &why);

    // --- the invariants ---
    bool writtenKeysReachedKeyboard(const Effect &e, std::string &why);
    bool failedWriteKeepsEdits(const Effect &e, std::string &why);
    bool refusedImportChangesNothing(const Effect &e, std::string &why);
    bool cleanModelIsOnKeyboard(const Effect &e, std::string &why);
    bool workingFileLoadsToModel(const Effect &e, std::string &why);
    bool exportLoadsToModel(const Effect &e, std::string &why);
    bool knownActiveProfileIsKeyboards(const Effect &e, std::string &why);
    bool lightWriteReachedKeyboard(const Effect &e, std::string &why);
    bool noLostOtherChange(const Effect &e, std::string &why);
    bool undoRestoresPromisedBytes(const Effect &e, std::string &why);

    Options o_;
    test::UserEnvironment env_;
    std::unique_ptr<KeyboardSide> kb_;
    session::Session session_;
    model::PlainApplyHost host_;
    // Edits the key editor or the macro page made that no use case saved yet.
    bool unsaved_ = false;
    // Profiles another program wrote behind the session's back since the last reload.
    std::array<bool, 3> otherWrote_{};
    // The other program's session wrote the macro area (every batch of keys carries it)
    // since the last reload or successful write of this one.
    bool otherWroteMacros_ = false;
    // The other program's session saved the working file since this session last did.
    bool otherSavedFile_ = false;
    // The keyboard's memory when it was last loaded: what a write cut short left there
    // (keys playing macros the macro area no longer has) is all the model can be, until
    // the next write of it.
    Bytes loadedMacroArea_;
    std::array<std::optional<Bytes>, 3> loadedMatrices_;
    std::vector<OtherChange> otherChanges_;
    int unpluggedSteps_ = 0;
    std::optional<Memory> memory_;
    int files_ = 0;
};

const std::vector<Invariant> &Runner::invariants() {
    static const std::vector<Invariant> list = {
        {"written_keys_reached_keyboard", &Runner::writtenKeysReachedKeyboard},
        {"failed_write_keeps_edits", &Runner::failedWriteKeepsEdits},
        {"refused_import_changes_nothing", &Runner::refusedImportChangesNothing},
        {"clean_model_is_on_keyboard", &Runner::cleanModelIsOnKeyboard},
        {"working_file_loads_to_model", &Runner::workingFileLoadsToModel},
        {"export_loads_to_model", &Runner::exportLoadsToModel},
        {"known_active_profile_is_keyboards", &Runner::knownActiveProfileIsKeyboards},
        {"light_write_reached_keyboard", &Runner::lightWriteReachedKeyboard},
        {"no_lost_other_change", &Runner::noLostOtherChange, &Options::otherWriter},
        {"undo_restores_promised_bytes", &Runner::undoRestoresPromisedBytes, &Options::undo},
    };
    return list;
}

// The keyboard arrives as the window sees it: connected, its facts read, its configuration
// loaded as the working model, its active profile's lighting shown.
void Runner::arriveAsWindow() {
    test::connectCommandLink(kb_->dir());
    session_.arrive();
    session_.loadFromKeyboard(host_);
    if (const int active = session_.knownActiveProfile(); active >= 0)
        session_.light().showProfile(active);
    session_.light().loadLightSettingsForProfile();
    unsaved_ = false;
    otherWrote_ = {};
    otherWroteMacros_ = false;
    otherChanges_.clear();
    const Memory mem = kb_->memory();
    loadedMacroArea_ = mem.macro;
    for (size_t p = 0; p < 3; ++p)
        loadedMatrices_[p] = Bytes(mem.matrices.begin() + long(p * device::kMatrixSize),
                                   mem.matrices.begin() + long((p + 1) * device::kMatrixSize));
}

void Runner::armFault(const Step &s) {
    std::string command;
    switch (s.fault) {
    case FaultKind::None: return;
    case FaultKind::Unplug: command = "unplug"; break;
    case FaultKind::NoAnswer: command = "drop 2"; break;
    case FaultKind::LostReply: command = "drop 1"; break;
    case FaultKind::Refusal: command = s.faultFrame % 2 ? "refuse 255 1" : "refuse 254 1"; break;
    // Late within the try's wait; or, with stale replies on, after it, so the retry gets
    // through first and the late reply arrives while later requests wait for theirs.
    case FaultKind::LateReply: command = o_.staleReplies && s.c % 2 ? "late 120" : "late 25"; break;
    case FaultKind::Forget: command = "forget 1"; break;
    case FaultKind::Count: return;
    }
    kb_->control(s.faultFrame == 0 ? command
                                   : "after " + std::to_string(s.faultFrame) + " " + command);
}

void Runner::keyWrite(const session::Outcome &out, bool write, bool allProfiles, Effect &e) {
    if (out.refused) return;
    unsaved_ = false;  // the use case saved the working model
    if (!write) {
        host_.setModified(true);  // stored, not yet on the keyboard
        return;
    }
    e.keysWritten = true;
    e.keysOk = out.ok();
    e.allProfiles = allProfiles;
    e.writtenProfile = session_.knownActiveProfile();
    // Kept in the working file but not on the keyboard: Apply writes it later.
    if (!out.ok()) host_.setModified(true);
}

void Runner::setKey(const Step &s, Effect &e) {
    const int profile = static_cast<int>(s.a % 3);
    const bool write = (s.a >> 8) % 4 != 0;
    AssignmentType type;
    uint32_t code;
    randomAssignment(s.b, s.c, session_.image().model()->macros, type, code);
    const bool pending = storage::ImportPending();
    const session::Outcome out =
        session_.setKey(profile, model::KeyTableIndexOf(ownKey(s.c >> 8)), type, code,
                        static_cast<uint16_t>(1 + s.b % 3), write);
    keyWrite(out, write, pending || profile != session_.knownActiveProfile(), e);
}

// The key editor changes a key of the shown profile; the window's Apply writes it.
void Runner::editKey(const Step &s) {
    AssignmentType type;
    uint32_t code;
    {
        auto model = session_.image().model();
        randomAssignment(s.b, s.c, model->macros, type, code);
        model::storeAssignment(*model, session_.light().profile(),
                               model::KeyTableIndexOf(ownKey(s.a)), type, code);
    }
    host_.setModified(true);
    unsaved_ = true;
}

void Runner::macroStep(const Step &s, Effect &e) {
    const bool write = s.a % 4 != 0;
    const size_t count = session_.image().model()->macros.size();
    session::Outcome out;
    if (s.kind == StepKind::AddMacro) {
        out = session_.addMacro(randomMacro(s.a, s.b, s.c), write);
    } else if (count == 0) {
        return;
    } else if (s.kind == StepKind::DeleteMacro) {
        out = session_.deleteMacro(s.b % count, write);
    } else {
        const std::string name = "renamed " + std::to_string(s.c % 100);
        out = session_.renameMacro(s.b % count, std::u16string(name.begin(), name.end()), write);
    }
    keyWrite(out, write, true, e);
}

// The macro page: one change to its list, then committed; the window's Apply writes it.
void Runner::commitMacros(const Step &s) {
    model::MacroListEdit edit;
    edit.load(session_.image().model()->macros);
    if (s.a % 3 == 0 || edit.empty()) {
        edit.add(u"Macro ");
    } else {
        edit.select(static_cast<int>(s.b % edit.size()));
        if (s.a % 3 == 1) edit.rename(u"page " + std::u16string(1, char16_t(u'a' + s.c % 26)));
        else edit.removeShown();
    }
    if (session_.commitMacros(edit).committed) {
        host_.setModified(true);
        unsaved_ = true;
    }
}

void Runner::setLight(const Step &s, Effect &e) {
    using F = session::Session::LightChange::Field;
    static const F fields[] = {F::Effect, F::Brightness, F::Speed,  F::Direction,
                               F::Colour, F::Colourful,  F::Choice, F::Paint,
                               F::Base,   F::UserMode,   F::Default};
    session::Session::LightChange c;
    c.field = fields[s.a % std::size(fields)];
    const uint32_t v = s.b;
    switch (c.field) {
    case F::Effect: c.value = static_cast<int>(v % 19 == 18 ? 20 : 1 + v % 19); break;
    case F::Brightness:
    case F::Speed: c.value = static_cast<int>(v % 6); break;
    case F::Direction: c.value = v % 2 ? model::kDirectionFirst : model::kDirectionSecond; break;
    case F::Colourful: c.value = static_cast<int>(v % 2); break;
    case F::Choice: c.value = static_cast<int>(v % 4); break;
    case F::Paint: c.value = static_cast<int>(v % 126); break;
    case F::UserMode: c.value = static_cast<int>(v % 10); break;
    default: break;
    }
    c.colour = s.c & 0xFFFFFF;
    session::Outcome out;
    if (s.kind == StepKind::SetReportRate) {
        out = session_.setReportRate(static_cast<int>(s.b % 4));
        e.reportRate = true;
    } else {
        out = session_.setLight(c);
    }
    // "Nothing was sent" comes with a text; a change that went out and took says nothing.
    e.lightChecked = out.ok() && out.tell.empty();
    e.lightField = c.field;
}

// A profile button: the lighting of the pressed profile, then the switch, asking about
// unapplied changes first (answered yes or no by the step).
void Runner::switchProfile(const Step &s, Effect &e) {
    const int k = static_cast<int>(s.a % 3);
    session_.showLightingOf(k);
    if (session_.activeProfile() == k) return;
    const bool pending = storage::ImportPending();
    session::Outcome applied;
    int appliedProfile = -2;  // stays -2 when no Apply ran
    e.modelBefore = modelBytes();
    SwitchHost host(session_, host_, s.b % 2 == 0, applied, appliedProfile);
    const bool wasModified = host_.modified();
    session::ProfileSwitcher switcher;
    const bool wasUnsaved = unsaved_;
    switcher.SelectProfile(k, host);
    const bool didApply = appliedProfile != -2;
    if (didApply && wasModified && !applied.refused) {
        unsaved_ = false;
        e.keysWritten = true;
        e.keysOk = applied.ok();
        e.allProfiles = pending;
        e.writtenProfile = appliedProfile;
        e.applyFailed = !applied.ok();
        e.merged = applied.merged;
    } else if (!didApply && wasUnsaved && !host_.modified()) {
        unsaved_ = false;  // "No": the edits went, the working file came back
    }
}

void Runner::import(const Step &s, bool damaged, Effect &e) {
    model::ProfileImage image = randomProfile(s.a);
    Bytes bytes = storage::encodeProfileFile(image);
    const bool json = s.b % 2 == 0;
    if (json) {
        std::string error;
        const auto text = storage::profileFileToJson(bytes, error);
        if (text) bytes.assign(text->begin(), text->end());
    }
    if (damaged && !bytes.empty()) {
        std::mt19937 engine(s.c);
        auto rng = [&engine] { return static_cast<uint32_t>(engine()); };
        switch (s.b / 2 % 4) {
        case 0: bytes.resize(rng() % bytes.size()); break;  // cut short
        case 1:
            for (int i = 0; i < 8; ++i)
                bytes[rng() % bytes.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
            break;
        case 2:
            std::fill_n(bytes.begin(), std::min<size_t>(bytes.size(), 1 + rng() % 64), 0);
            break;
        default:
            bytes.insert(bytes.begin() + long(rng() % bytes.size()), 1 + rng() % 40, '"');
            break;
        }
    }
    const std::string path =
        env_.dir() / ("import-" + std::to_string(files_++) + (json ? ".json" : ".fwc"));
    test::writeFile(path, bytes);
    e.modelBefore = modelBytes();
    e.modifiedBefore = host_.modified();
    const session::Outcome out = session_.importFile(path, host_);
    if (out.refused) {
        e.refusedImport = true;
        return;
    }
    unsaved_ = false;
    otherChanges_.clear();  // the user replaced everything with the file
    e.keysWritten = true;
    e.keysOk = out.ok();
    e.allProfiles = true;
}

// Another program writes between two steps. By default it changes one key of one
// profile's matrix straight through the protocol; with the other-writer option it sets a
// key through a session of its own, as a second halvex-t44ctl would.
void Runner::otherProgram(const Step &s) {
    const int p = static_cast<int>(s.a % 3);
    if (o_.otherWriter) otherSavedFile_ = true;
    if (!o_.otherWriter) {
        // As another configurator would: the keyboard's keys read, one changed, the
        // profile's matrix written back.
        model::ProfileImage keyboard;
        if (model::readKeyboardProfiles(session_.image(), keyboard) != Success) return;
        model::storeAssignment(keyboard, p, model::KeyTableIndexOf(otherKey(s.b)),
                               AssignmentType::Key, otherKey(s.c));
        const model::KeyMatrixBlock matrix = model::EncodeKeyMatrix(
            keyboard.assignments->block(p), session_.image().defaultMatrix(), keyboard.macros);
        otherWrote_[static_cast<size_t>(p)] = true;  // even a failed batch may have landed
        device::beginBatch();
        device::writeKeyMatrix(matrix.data(), p);
        device::endBatch();
        return;
    }
    session::Outcome out;
    model::KeyAssignment record;
    const size_t index = model::KeyTableIndexOf(otherKey(s.b));
    {
        session::Session other;
        other.arrive();
        if (!other.loadWorkingFile()) {
            model::PlainApplyHost plain;
            other.loadFromKeyboard(plain);
        }
        out = other.setKey(p, index, AssignmentType::Key, otherKey(s.c), 1, true);
        record = other.image().model()->assignments->record(p, index);
    }
    device::setDeviceFactsSink(&session_);
    // Its batch may carry every profile (an edit of another profile than the active one,
    // a marked working file, keys that differ from the keyboard's), not only `p`.
    otherWrote_ = {true, true, true};
    otherWroteMacros_ = true;
    // A later change of the same key replaces the earlier one, even one that was not
    // written: it stays in the working file the two programs share.
    std::erase_if(otherChanges_,
                  [&](const OtherChange &c) { return c.profile == p && c.index == index; });
    if (out.ok()) otherChanges_.push_back({p, index, record});
}

// Undo, of the newest write or of a snapshot picked from the history as the command-line
// tool's "undo ID" would.
void Runner::undo(const Step &s, Effect &e) {
    const session::History history = session_.history();
    std::optional<uint32_t> id;
    if (const std::vector<session::Snapshot> kept = history.list(); s.a % 2 && !kept.empty())
        id = kept[s.b % kept.size()].id;
    const std::optional<session::Snapshot> snapshot = id ? history.load(*id) : history.newest();
    const Memory before = kb_->memory();
    const session::Outcome out = session_.undo(id, host_);
    if (out.refused || !snapshot) return;
    // Keys or macros written back: the working model was loaded again from the keyboard,
    // edits not applied are gone, and the undo took back whatever other programs wrote in
    // the snapshot's areas. (An undo that failed before writing changed nothing.)
    const Memory mem = kb_->memory();
    const bool changed = mem.matrices != before.matrices || mem.macro != before.macro;
    if (changed) {
        unsaved_ = false;
        otherWrote_ = {};
        otherWroteMacros_ = false;
        otherChanges_.clear();
    }
    // One that failed part-way reloads what the keyboard then holds, as far as it can be
    // read: a macro area cut short is all the model can be until the next write.
    if (changed || !out.ok()) {
        loadedMacroArea_ = mem.macro;
        for (size_t p = 0; p < 3; ++p)
            loadedMatrices_[p] = Bytes(mem.matrices.begin() + long(p * device::kMatrixSize),
                                       mem.matrices.begin() + long((p + 1) * device::kMatrixSize));
    }
    if (out.ok()) e.undone = snapshot->areas;
}

void Runner::runStep(const Step &s, Effect &e) {
    switch (s.kind) {
    case StepKind::SetKey: setKey(s, e); break;
    case StepKind::EditKey: editKey(s); break;
    case StepKind::AddMacro:
    case StepKind::DeleteMacro:
    case StepKind::RenameMacro: macroStep(s, e); break;
    case StepKind::CommitMacros: commitMacros(s); break;
    case StepKind::SetLight:
    case StepKind::SetReportRate: setLight(s, e); break;
    case StepKind::SwitchProfile: switchProfile(s, e); break;
    case StepKind::ImportValid: import(s, false, e); break;
    case StepKind::ImportDamaged: import(s, true, e); break;
    case StepKind::Export:
        e.exported = env_.dir() / ("export-" + std::to_string(files_++) + ".fwc");
        if (!session_.exportFile(e.exported)) e.exported += " (not written)";
        break;
    case StepKind::Apply: {
        const bool pending = storage::ImportPending();
        const bool modified = host_.modified();
        e.modelBefore = modelBytes();
        const session::Outcome out = session_.apply(host_);
        if (modified && !out.refused) {
            unsaved_ = false;
            e.keysWritten = true;
            e.keysOk = out.ok();
            e.allProfiles = pending;
            e.writtenProfile = session_.knownActiveProfile();
            e.applyFailed = !out.ok();
            e.merged = out.merged;
        }
        break;
    }
    case StepKind::Store:
        if (session_.storeEdit(std::nullopt, false).saved) unsaved_ = false;
        break;
    case StepKind::OtherProgram: otherProgram(s); break;
    case StepKind::Unplug: kb_->control("unplug"); break;
    case StepKind::Replug:
        kb_->control("unplug");
        kb_->control("plug");
        arriveAsWindow();
        break;
    case StepKind::Undo: undo(s, e); break;
    case StepKind::Count: break;
    }
}

RunResult Runner::run(const std::vector<Step> &steps) {
    RunResult r;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &s = steps[i];
        // A keyboard gone for three steps is plugged in again, as a user would.
        if (!kb_->plugged() && ++unpluggedSteps_ > 3) {
            kb_->control("plug");
            arriveAsWindow();
        }
        if (kb_->plugged()) unpluggedSteps_ = 0;
        if (o_.beforeStep) o_.beforeStep(static_cast<int>(i));
        if (o_.verbose) std::fprintf(stderr, "step %zu: %s\n", i, describe(s).c_str());
        armFault(s);
        if (s.fault != FaultKind::None) ++r.faults[static_cast<size_t>(s.fault)];
        Effect e;
        runStep(s, e);
        kb_->control("clear");
        ++r.stepsRun;
        if (e.keysWritten || s.kind == StepKind::Store) otherSavedFile_ = false;
        if (o_.verbose)
            std::fprintf(stderr, "  written %d ok %d all %d, modified %d, active %d, pending %d\n",
                         e.keysWritten, e.keysOk, e.allProfiles, host_.modified(),
                         session_.knownActiveProfile(), storage::ImportPending());
        if (e.keysWritten) {
            // What the write left as it was loaded still counts as loaded (a batch that
            // failed before it was sent changed nothing).
            const Memory mem = kb_->memory();
            if (mem.macro != loadedMacroArea_) loadedMacroArea_.clear();
            for (size_t p = 0; p < 3; ++p) {
                auto &loaded = loadedMatrices_[p];
                if (loaded && !std::equal(loaded->begin(), loaded->end(),
                                          mem.matrices.begin() + long(p * device::kMatrixSize)))
                    loaded.reset();
            }
        }
        if (e.keysOk) {
            // What a successful write covered now holds the model again.
            otherWroteMacros_ = false;
            if (e.allProfiles) otherWrote_ = {};
            else if (e.writtenProfile >= 0 && e.writtenProfile < 3)
                otherWrote_[static_cast<size_t>(e.writtenProfile)] = false;
        }
        memory_.reset();
        for (const Invariant &inv : invariants()) {
            if (inv.needs && !(o_.*inv.needs)) continue;
            std::string why;
            if (!(this->*inv.check)(e, why)) {
                r.failure = std::string(inv.name) + ": " + why;
                r.failedStep = static_cast<int>(i);
                return r;
            }
        }
    }
    return r;
}

// --- what the invariants compare ---

bool Runner::keysOnKeyboard(const Memory &mem, int profile, std::string &why) {
    const model::KeyMatrixBlock defaults = session_.image().defaultMatrix();
    auto model = session_.image().model();
    const model::KeyMatrixBlock want =
        model::EncodeKeyMatrix(model->assignments->block(profile), defaults, model->macros);
    const uint8_t *have = mem.matrices.data() + profile * device::kMatrixSize;
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != have[i]) {
            why = "profile " + std::to_string(profile) + " key matrix differs at byte " +
                  std::to_string(i) + ": model " + std::to_string(want[i]) + ", keyboard " +
                  std::to_string(have[i]);
            return false;
        }
    return true;
}

bool Runner::macrosOnKeyboard(const Memory &mem, std::string &why) {
    auto model = session_.image().model();
    // A macro area never written (no magic at its start) holds no macros.
    if (mem.macro.size() < 2 || mem.macro[0] != 0xAA || mem.macro[1] != 0x55) {
        if (model->macros.empty()) return true;
        why = "the model has macros, the keyboard's macro area was never written";
        return false;
    }
    const model::MacroImageFit fit = model::macroImageFit(model::macroAreaSizes(model->macros),
                                                          session_.image().macroCapacity());
    if (fit == model::MacroImageFit::TooLong) return true;
    const Bytes want =
        model::encodeMacroArea(model->macros, fit == model::MacroImageFit::WithNames);
    if (mem.macro.size() < want.size() ||
        !std::equal(want.begin(), want.end(), mem.macro.begin())) {
        why = "the macro area differs from the model's " + std::to_string(model->macros.size()) +
              " macros (" + std::to_string(want.size()) + " bytes)";
        return false;
    }
    return true;
}

bool Runner::fileHoldsModel(const std::string &path, std::string &why) {
    model::ProfileImage file;
    if (!storage::LoadProfileFile(path, file)) {
        why = path + " does not load";
        return false;
    }
    if (storage::encodeProfileFile(file) != modelBytes()) {
        why = path + " loads to something other than the working model";
        return false;
    }
    return true;
}

// --- the invariants ---

// After a write the session called successful, the keyboard holds what it wrote: the
// macro area and the key matrix of every profile the write covered.
bool Runner::writtenKeysReachedKeyboard(const Effect &e, std::string &why) {
    if (!e.keysOk) return true;
    const Memory &mem = memory();
    if (!macrosOnKeyboard(mem, why)) return false;
    for (int p = 0; p < 3; ++p)
        if ((e.allProfiles || p == e.writtenProfile) && !keysOnKeyboard(mem, p, why)) return false;
    return true;
}

// An Apply that failed leaves the working model as it was and the edits marked unapplied;
// so does any failed write.
bool Runner::failedWriteKeepsEdits(const Effect &e, std::string &why) {
    if (!e.keysWritten || e.keysOk) return true;
    if (!host_.modified()) {
        why = "a failed write cleared 'modified'";
        return false;
    }
    // (Another program's changes merged in before the batch failed stay: they are on the
    // keyboard already.)
    if (e.applyFailed && !e.merged && modelBytes() != e.modelBefore) {
        why = "a failed Apply changed the working model";
        return false;
    }
    return true;
}

bool Runner::refusedImportChangesNothing(const Effect &e, std::string &why) {
    if (!e.refusedImport) return true;
    if (modelBytes() != e.modelBefore || host_.modified() != e.modifiedBefore) {
        why = "a refused import changed the working model or 'modified'";
        return false;
    }
    return true;
}

// With nothing unapplied, the keyboard holds the whole working model: every profile's keys
// (but those another program changed since) and the macros.
bool Runner::cleanModelIsOnKeyboard(const Effect &, std::string &why) {
    if (host_.modified() || !kb_->plugged()) return true;
    const Memory &mem = memory();
    if (mem.macro != loadedMacroArea_ && !otherWroteMacros_ && !macrosOnKeyboard(mem, why))
        return false;
    for (int p = 0; p < 3; ++p) {
        const auto &loaded = loadedMatrices_[static_cast<size_t>(p)];
        if (loaded && std::equal(loaded->begin(), loaded->end(),
                                 mem.matrices.begin() + p * long(device::kMatrixSize)))
            continue;
        if (!otherWrote_[static_cast<size_t>(p)] && !keysOnKeyboard(mem, p, why)) {
            why = "nothing is marked unapplied, but " + why;
            return false;
        }
    }
    return true;
}

bool Runner::workingFileLoadsToModel(const Effect &, std::string &why) {
    // The key editor's and the macro page's edits reach the file with the next Apply; a
    // session of another program may have written it since this one last saved.
    if (unsaved_ || otherSavedFile_) return true;
    return fileHoldsModel(storage::WorkingProfilePath(), why);
}

bool Runner::exportLoadsToModel(const Effect &e, std::string &why) {
    return e.exported.empty() || fileHoldsModel(e.exported, why);
}

bool Runner::knownActiveProfileIsKeyboards(const Effect &, std::string &why) {
    const int known = session_.knownActiveProfile();
    if (known < 0 || !kb_->plugged()) return true;
    const int real = memory().info[10];
    if (known != real) {
        why = "the session takes profile " + std::to_string(known) + " as active, the keyboard " +
              std::to_string(real);
        return false;
    }
    return true;
}

// A light change that went out and succeeded is in the shown profile's light block.
bool Runner::lightWriteReachedKeyboard(const Effect &e, std::string &why) {
    if (!e.lightChecked) return true;
    using F = session::Session::LightChange::Field;
    const model::LightModel &light = session_.light();
    const Memory &mem = memory();
    model::LightSettings kb;
    model::decodeLightBlock(mem.light.data() + light.profile() * device::kLightBlockSize, kb);
    const model::LightSettings &m = light.settings();
    struct Field {
        const char *name;
        int model, keyboard;
    };
    std::vector<Field> compare;
    const Field effect{"effect", m.effect, kb.effect},
        rate{"report rate", m.reportRate, kb.reportRate},
        brightness{"brightness", m.brightness, kb.brightness}, speed{"speed", m.speed, kb.speed},
        direction{"direction", m.direction, kb.direction},
        colourful{"colourful", m.colourful, kb.colourful},
        colour{"colour", int(m.colour), int(kb.colour)},
        choice{"colour choice", m.colourChoice, kb.colourChoice};
    if (e.reportRate) compare = {rate};
    else switch (e.lightField) {
        case F::Effect: compare = {effect}; break;
        case F::Brightness: compare = {brightness}; break;
        case F::Speed: compare = {speed}; break;
        case F::Direction: compare = {direction}; break;
        case F::Colourful: compare = {colourful}; break;
        case F::Colour: compare = {colourful, colour}; break;
        case F::Choice: compare = {choice}; break;
        case F::Default: compare = {effect, brightness, speed, direction, rate}; break;
        default: break;  // key colours: not compared here
        }
    for (const Field &f : compare)
        if (f.model != f.keyboard) {
            why = std::string("profile ") + std::to_string(light.profile()) + " " + f.name +
                  ": model " + std::to_string(f.model) + ", keyboard " + std::to_string(f.keyboard);
            return false;
        }
    return true;
}

// A key the other program set is still set, in the model and on the keyboard, after this
// session's next successful write of its profile. A write of another profile leaves it on
// the keyboard, unread: the write of its own profile merges it in.
bool Runner::noLostOtherChange(const Effect &e, std::string &why) {
    if (!e.keysOk) return true;
    auto model = session_.image().model();
    const model::KeyMatrixBlock defaults = session_.image().defaultMatrix();
    for (const OtherChange &c : otherChanges_) {
        if (!e.allProfiles && c.profile != e.writtenProfile) continue;
        // Compared as the keyboard holds it: a key set to the code it has by default reads
        // back as Default.
        model::ProfileImage with = model->copy();
        model::storeAssignment(with, c.profile, c.index, AssignmentType(c.record.type),
                               c.record.code);
        if (model::EncodeKeyMatrix(with.assignments->block(c.profile), defaults, with.macros) !=
            model::EncodeKeyMatrix(model->assignments->block(c.profile), defaults, model->macros)) {
            why = "the other program's key " + std::to_string(c.index) + " of profile " +
                  std::to_string(c.profile) + " is gone from the model";
            return false;
        }
    }
    return true;
}

// After an undo that said it succeeded, the keyboard holds the snapshot's bytes in every
// area the snapshot kept.
bool Runner::undoRestoresPromisedBytes(const Effect &e, std::string &why) {
    if (!e.undone) return true;
    const model::KeyboardAreas &want = *e.undone;
    const Memory &mem = memory();
    auto differs = [&](const std::string &area, const uint8_t *have, const uint8_t *begin,
                       size_t size) {
        if (std::equal(begin, begin + size, have)) return false;
        why = "the undo said it succeeded, but " + area + " differs from its snapshot";
        return true;
    };
    for (size_t p = 0; p < 3; ++p) {
        const std::string n = std::to_string(p);
        if (const auto &m = want.matrices[p];
            m && differs("profile " + n + "'s key matrix",
                         mem.matrices.data() + p * device::kMatrixSize, m->data(), m->size()))
            return false;
        if (const auto &l = want.lightBlocks[p];
            l && differs("profile " + n + "'s light block",
                         mem.light.data() + p * device::kLightBlockSize, l->data(), l->size()))
            return false;
    }
    if (const auto &m = want.macroArea) {
        if (mem.macro.size() < m->size()) {
            why = "the undo said it succeeded, but the macro area is shorter than its snapshot";
            return false;
        }
        if (differs("the macro area", mem.macro.data(), m->data(), m->size())) return false;
    }
    if (want.activeProfile && mem.info[10] != *want.activeProfile) {
        why = "the undo said it succeeded, but the active profile is " +
              std::to_string(mem.info[10]) + ", its snapshot's " +
              std::to_string(*want.activeProfile);
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> invariantNames() {
    std::vector<std::string> out;
    for (const Invariant &inv : Runner::invariants()) out.push_back(inv.name);
    return out;
}

RunResult runSteps(const std::vector<Step> &steps, const Options &options) {
    Runner runner(options);
    return runner.run(steps);
}

}  // namespace t44::simulation
