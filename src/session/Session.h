#pragma once
// The session: one object that owns what both programs work on — the working model (the
// configuration image), the lighting model and the keyboard's active profile — and the
// use cases the window and halvex-t44ctl share. A use case changes the model, the working
// file and the keyboard, and returns an Outcome: what was saved, what was written and the
// texts to tell the user. It never shows anything itself; the caller tells the texts.
//
// Threads: the window runs Apply and import on a worker thread, everything else on its
// own thread. The configuration image's model lock and apply lock guard the working model
// and the snapshot, the device's transaction lock every exchange; the active profile is
// atomic. The presence monitor's thread delivers the device facts of an arriving keyboard
// here (DeviceFactsSink).
//
// Every write of the working model to the keyboard goes through writeWorkingModel, the
// one place a step before or after a write batch belongs.

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Prompt.h"
#include "device/DeviceFacts.h"
#include "device/Protocol.h"
#include "model/Apply.h"
#include "model/ConfigImage.h"
#include "model/KeyEdit.h"
#include "model/KeyboardAreas.h"
#include "model/LightModel.h"
#include "session/History.h"
#include "session/KeyboardLock.h"
#include "session/Merge.h"

namespace t44::model {
class MacroListEdit;
struct MacroCommitResult;
}  // namespace t44::model

namespace t44::session {

// Said instead of writing when the keyboard already holds every byte a write would send.
inline constexpr const char *kAlreadyHeld = "The keyboard already holds these settings";

// What a use case did.
struct Outcome {
    bool refused = false;  // a file that was not taken, or macros that cannot fit; nothing changed
    // When the macros cannot fit the keyboard's macro area even without their names: the
    // bytes they need then and the bytes the keyboard holds (0 and 0 otherwise).
    uint32_t macroBytes = 0, macroCapacity = 0;
    bool saved = true;  // the working file holds the working model
    // The write batch's result: a protocol result code, model::kNothingSent, or
    // model::kNotKept when reading the written areas back found other bytes.
    int written = device::ResultCode::Success;
    bool alreadyHeld = false;  // the keyboard held it all already: nothing was sent
    base::Messages tell;  // texts for the user, in the order they arose
    // Another program of ours kept the keyboard for longer than a writer waits; nothing
    // was sent.
    bool busy = false;
    // Keys or macros both this program and another one changed; nothing was sent (the
    // caller asks which to keep, or refuses).
    std::vector<MergeConflict> conflicts;
    // The write carried this program's edits onto changes another program made.
    bool merged = false;
    bool ok() const {
        return !refused && !busy && conflicts.empty() && saved &&
               written == device::ResultCode::Success;
    }
    // After a failed Apply the window says "MAIN_PROMPT_APPLY" (after OK the window is
    // gone, so the lit Apply button alone would not tell), except when nothing was sent
    // for a reason already told (the macros do not fit).
    bool tellApplyFailed() const { return !ok() && (!saved || written != model::kNothingSent); }
};

// The result setActiveProfile gives when another program of ours kept the keyboard for
// longer than a writer waits (nothing was sent).
// (Apart from the results of writeConfiguration: kNothingSent, kNotKept.)
inline constexpr int kKeyboardBusy = 4;

class Session : public device::DeviceFactsSink {
public:
    // The new session receives the device facts the presence monitor reads.
    explicit Session(model::LightViewSink *lightView = nullptr);
    ~Session() override;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    model::ConfigImage &image() { return image_; }
    model::LightModel &light() { return light_; }

    // --- the active profile ---
    // The keyboard's active profile 0..2 as last read or set, else read from the keyboard
    // (and kept); -1 when the keyboard does not answer, and the next call asks again.
    int activeProfile();
    // The same, with the protocol's result code of the read (success when it was known).
    int readActiveProfile(int &profile);
    // The active profile as last read or set, without asking the keyboard; -1 unknown.
    int knownActiveProfile() const { return active_; }
    // Forgets the active profile: the next activeProfile reads it again.
    void forgetActiveProfile() { active_ = -1; }
    // Takes the active profile as the keyboard's device information gave it (0..2; any
    // other value forgets it).
    void noteActiveProfile(int profile) { active_ = profile >= 0 && profile <= 2 ? profile : -1; }
    // Makes `profile` (0..2) the keyboard's active profile: its device information is
    // read, byte 10 replaced and written back. Returns the protocol's result code; a
    // profile outside 0..2 sends nothing and gives BadProfile; a keyboard another program
    // keeps too long gives kKeyboardBusy. After a failed write the profile is unknown;
    // after a successful one it is `profile`.
    int setActiveProfile(int profile);

    // --- arrive and load ---
    // The reads of an arriving keyboard: its default matrix, then its device information
    // (macro capacity and active profile). The result code of the first read that failed,
    // or success.
    int arrive();
    // Reloads the working model from the keyboard: the keyboard's profiles are written to
    // the working file and become the working model; when no active profile can be read
    // or a read fails the working model becomes an empty profile. Ends a pending import.
    // Then the key buttons are redrawn and, unless `keepModified`, `modified` is cleared.
    // True when the keyboard's configuration was loaded.
    bool loadFromKeyboard(model::ApplyHost &host, bool keepModified = false);
    // The working file (or `path`) into the working model; false (and the model as it
    // was) when it cannot be read whole.
    bool loadWorkingFile();
    // Whether the working model's keys and macros are what the keyboard held when this
    // program last read or wrote them (true when that is not known). A working file saved
    // by an Apply that then failed holds edits the keyboard never took.
    bool workingModelOnKeyboard();
    bool loadProfileFile(const std::string &path);
    // An empty profile as the working model: all records Default, no macros, no texts.
    void resetWorkingModel() { image_.resetWorkingToEmptyProfile(); }
    // Throws the working model and the apply snapshot away (the exit): the working model
    // under the model lock, then the snapshot under the apply lock, never both at once.
    void freeModels();

    // --- the profile buttons and restoring the defaults ---
    // Shows the lighting of profile `k` (0..2): its settings read from the keyboard, its
    // user mode pushed, and the lighting view off. A profile button does this before the
    // switch is decided, so a refused switch still shows the pressed profile's lighting.
    void showLightingOf(int k);
    // Restores the active profile's defaults: every key and G-key record of it Default
    // with its texts, and with the lighting view on also its default lighting. Returns
    // what follows (restoreDefaultPlan: Apply writes the keys).
    struct Restored {
        int profile = -1;  // the active profile whose keys were reset; -1 when unknown
        bool light = false;  // its lighting was restored too
        bool apply = true;  // Apply writes the reset keys next
    };
    Restored restoreDefaults();

    // --- apply, import, export ---
    // The user-level Apply: with `modified` clear it only shows and hides the progress.
    // Otherwise, under the model lock, it saves the working file and writes the active
    // profile (all three while an import is pending, which a successful write ends);
    // `modified` is cleared only when both succeeded.
    Outcome apply(model::ApplyHost &host);
    // Saves the working file and writes all three profiles in one batch, as an import
    // does: marked pending first, so a write that fails leaves the next Apply writing all
    // three; a successful write ends it.
    Outcome saveAndWriteAll();
    // Stores an edit in the working file and, with `write`, writes it: an edit of the
    // active profile as Apply does, an edit of another profile or of the macros (no
    // profile) as all three profiles in one batch. Stored without `write`, any edit
    // marks all three profiles for the next Apply.
    Outcome storeEdit(std::optional<int> profile, bool write);
    // Imports a profile file (.fwc or its JSON form): loads it into a fresh image, makes
    // that the working model, saves the working file and writes all three profiles. A
    // file that cannot be read whole is refused with one message (storage::ImportRefusal)
    // and changes nothing. `modified` is cleared
    // when the working file and the keyboard both took the import, and set when either
    // failed (so Apply can try again). An import saved to the working file that did not
    // reach the keyboard stays pending (storage::ImportPending).
    Outcome importFile(const std::string &path, model::ApplyHost &host);
    // Whether the import would take `path`: valid and readable whole. Sends nothing.
    Outcome checkImportFile(const std::string &path);
    // The working model into `path`.
    bool exportFile(const std::string &path);
    // The keyboard's three key matrices and its macro area as a profile image (no texts),
    // once its active profile can be read. The protocol's result code.
    int readKeyboard(model::ProfileImage &out);

    // Whether the working macros (or `macros`) fit the keyboard's macro area, at least
    // without their names. When they cannot, `out` is refused with "EXTRA_MACRO_TOO_LONG"
    // and the sizes, before anything is stored or sent. True while the keyboard's capacity
    // is unknown.
    bool macrosFit(Outcome &out);
    bool macrosFit(const model::MacroList &macros, Outcome &out);

    // The one function that writes the working model to the keyboard: the active profile,
    // or all three. Takes the model lock, then the keyboard lock (one writer at a time). In
    // steps: what the keyboard holds now is read (unless it surely holds the base) and the
    // working model's edits are carried onto it (unless `replace`: an import replaces
    // everything); what the keyboard holds in the areas to be written is read once; when it
    // equals what would be sent nothing is sent (alreadyHeld); otherwise it is kept as a
    // snapshot named by `cause` (a snapshot that cannot be saved stops the write), the batch
    // is sent, the written areas are read back and compared (kNotKept names the first that
    // differs), and what the keyboard then holds becomes the new base.
    Outcome writeWorkingModel(bool allProfiles, bool replace = false,
                              const std::string &cause = "Apply");

    // --- history and undo ---
    // The snapshots kept before writes, in the user's data folder.
    History history() const { return History(); }
    // A cause every snapshot of this session records instead of its own: the command
    // line's words, for halvex-t44ctl.
    void setCause(std::string cause) { cause_ = std::move(cause); }
    // Puts the keyboard back to snapshot `id` (the newest when none): writes the areas of
    // the snapshot that differ from what the keyboard holds now, after keeping those as a
    // snapshot of their own (so the undo can be undone), and reads them back. Then the
    // working model is reloaded from the keyboard (unapplied edits are dropped); the
    // window reloads the lighting on its own thread. Refused when there is no such snapshot.
    Outcome undo(std::optional<uint32_t> id, model::ApplyHost &host);

    // --- what the working model was made against ---
    // The keyboard's keys and macros when the working model was loaded or last written
    // (empty when not known: a write then sends the working model as it stands).
    const Base &base() const { return base_; }
    // What a write does with a key or macro both sides changed: nullopt refuses the
    // write (Outcome::conflicts), else keeps that side.
    void setConflictChoice(std::optional<KeepOnConflict> keep) { conflictChoice_ = keep; }
    // The keys (profile, record index) whose assignment on the keyboard now differs
    // from the base; empty when it cannot be read.
    std::vector<std::pair<int, size_t>> keysChangedUnderneath();

    // --- set a key, edit the macros, set the lighting and the report rate ---
    // What key record `index` of `profile` does (model::storeAssignment), stored in the
    // working file and, with `write`, written as storeEdit writes it.
    Outcome setKey(int profile, size_t index, model::AssignmentType type, uint32_t code,
                   uint16_t repeat, bool write);
    // The key editor's choice for its key of `profile` into the working model
    // (model::WriteKeyEdit); the window's Apply writes it. The record as stored.
    model::KeyAssignment setKey(int profile, const model::KeyEditState &state);
    // The macro page's list becomes the working macro list (model::MacroListEdit::commit);
    // key records of macros that went are reset. The window's Apply writes it, with all
    // three profiles: their keys play macros by position.
    model::MacroCommitResult commitMacros(model::MacroListEdit &edit);
    // A new macro at the end of the working macro list, with the first free id; refused
    // ("MACRO_ERR_MAX") when the list is full. Then stored (and written) as storeEdit does
    // with no profile: every profile's keys find macros by position.
    Outcome addMacro(model::MacroRecord macro, bool write);
    // Whether key records play the macro at `at` (deleting it resets them).
    bool keysPlayMacro(size_t at);
    // Deletes the macro at `at`, resets the keys that played it, stores and writes.
    Outcome deleteMacro(size_t at, bool write);
    // Renames the macro at `at`, stores and writes.
    Outcome renameMacro(size_t at, const std::u16string &name, bool write);

    // One change of the shown profile's lighting, written at once (the lighting panel's
    // writes). A change the keyboard cannot take (an effect it does not offer, the
    // user-defined effect's colours without that effect) is refused with the text that
    // says why and sends nothing; a change to what is already set sends nothing and tells
    // so. The user modes are those last loaded (LightModel::loadUserModes).
    struct LightChange {
        enum Field {
            Effect,
            Brightness,
            Speed,
            Direction,
            Colour,
            Colourful,
            Choice,
            Paint,  // value: the key position; colour: the pen's colour
            Base,
            UserMode,
            Default,
        } field = Default;
        int value = 0;
        model::Colour colour = 0;
    };
    Outcome setLight(const LightChange &change);
    // The report rate setting (0..3) of the shown profile, or of `profile` shown first;
    // one byte of its light block.
    Outcome setReportRate(int rate, std::optional<int> profile = std::nullopt);

    // DeviceFactsSink: what the presence monitor reads from an arriving keyboard.
    void defaultMatrixRead(const uint8_t *matrix378) override;
    void macroCapacityRead(uint32_t bytes) override;
    void activeProfileUnknown() override { forgetActiveProfile(); }

private:
    std::string causeOf(const std::string &own) const { return cause_.empty() ? own : cause_; }
    // Saves `held` as a snapshot caused by `cause`: its id, or none (and `out` says why,
    // nothing sent).
    std::optional<uint32_t> keepSnapshot(const model::KeyboardAreas &held, const std::string &cause,
                                         Outcome &out);
    // Reads back the areas of `wanted`; a difference or a failed read goes into `out`.
    void checkWritten(const model::KeyboardAreas &wanted, Outcome &out);
    // A lighting change with its snapshot of the shown profile's light block before and
    // its read-back after.
    Outcome lightWrite(const std::string &cause, const std::function<Outcome()> &change);
    // A change the keyboard cannot take, or one to what is already set: the outcome that
    // says so; none when the change goes ahead. Sends nothing.
    std::optional<Outcome> refusedOrUnchanged(const LightChange &change) const;
    Outcome changeLight(const LightChange &change);

    // The steps of writeWorkingModel.
    bool mergeOnto(const model::KeyboardAreas &now, Outcome &out, std::array<bool, 3> &also);
    // `sent`: the areas the batch wrote (or found held already, `changed` false: then the
    // other programs are not told).
    void afterWrite(const model::KeyboardAreas &now, const model::KeyboardAreas &sent,
                    bool changed);
    void setBase(Base base);
    // The working model into the working file, with the base it was made against beside it.
    bool saveWorkingFile();
    // Marks the working file for a write of all three profiles.
    void markAllProfiles();
    // Whether the keyboard surely holds the base: it was read or written by this program
    // since the keyboard arrived, and no other program of ours has written since (the
    // change file's count is the one noted then). A write then need not read it first.
    bool baseIsCurrent(const ChangeNote &note) const;
    // Whether another program of ours wrote to the keyboard since this session last
    // looked (the change file); looking counts as having seen it.
    bool changedElsewhere();
    // Takes the keyboard's change file as it stands now as seen.
    void noteChangesSeen();

    Base base_;
    std::atomic<bool> baseVerified_{false};
    uint64_t baseNote_ = 0;
    std::optional<KeepOnConflict> conflictChoice_;
    // An import this session made that did not reach the keyboard: the next write of all
    // three profiles replaces the keyboard's keys and macros whole. Other reasons to write
    // all three (edits of other profiles, of the macros) merge like any write.
    bool importUnwritten_ = false;
    std::string seenChangeFile_;
    uint64_t seenChange_ = 0;
    model::ConfigImage image_;
    model::LightModel light_;
    std::atomic<int> active_{-1};
    std::string cause_;
    std::string nextCause_;  // the cause of the next Apply, when not "Apply"
    // The last lighting snapshot: changes to the same light block following each other
    // within a short time (a slider dragged) share it, so one undo takes them all back.
    uint32_t lightSnapshot_ = 0;
    int lightSnapshotProfile_ = -1;
    int64_t lightSnapshotTime_ = 0;
};

}  // namespace t44::session
