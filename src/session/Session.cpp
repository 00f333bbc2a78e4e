#include "session/Session.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

#include <unistd.h>

#include "base/Language.h"
#include "model/KeyEdits.h"
#include "model/MacroListEdit.h"
#include "session/AreaWrites.h"
#include "session/KeyboardLock.h"
#include "session/ProfileActions.h"
#include "storage/ProfileImport.h"
#include "storage/ProfileStore.h"

namespace t44::session {

using device::ResultCode::Success;

namespace {

// What a light write did: its result and whether the light file took it.
Outcome written(const model::LightWrite &w) {
    Outcome out;
    out.written = w.result;
    out.saved = w.fileSaved;
    return out;
}

// Another program of ours kept the keyboard for longer than a writer waits.
Outcome keyboardBusy() {
    Outcome out;
    out.busy = true;
    out.written = model::kNothingSent;
    return out;
}

Outcome refusal(const std::string &why) {
    Outcome out;
    out.refused = true;
    out.tell.push_back(why);
    return out;
}

Outcome unchanged(const std::string &what) {
    Outcome out;
    out.tell.push_back(what + "; nothing was sent");
    return out;
}

bool keysAndMacrosKnown(const model::KeyboardAreas &a) {
    return a.macroArea && std::all_of(a.matrices.begin(), a.matrices.end(),
                                      [](const auto &m) { return m.has_value(); });
}

bool sameKeysAndMacros(const model::KeyboardAreas &a, const model::KeyboardAreas &b) {
    return a.matrices == b.matrices && a.macroArea == b.macroArea;
}

}  // namespace

Session::Session(model::LightViewSink *lightView) : light_(lightView) {
    light_.setLoadStarting([this] { noteChangesSeen(); });
    device::setDeviceFactsSink(this);
}

void Session::noteChangesSeen() {
    seenChangeFile_ = changeFilePath();
    seenChange_ = readChangeNote().count;
}

bool Session::changedElsewhere() {
    // The change file is the keyboard's: a session that has not loaded this keyboard's
    // lighting yet has no copy that could be stale.
    if (changeFilePath() != seenChangeFile_) {
        noteChangesSeen();
        return false;
    }
    const ChangeNote note = readChangeNote();
    if (note.pid == ::getpid() || note.count == seenChange_) return false;
    seenChange_ = note.count;
    return true;
}

Session::~Session() {
    if (device::deviceFactsSink() == this) device::setDeviceFactsSink(nullptr);
}

// --- the active profile ---

int Session::activeProfile() {
    int profile = -1;
    return readActiveProfile(profile) == Success ? profile : -1;
}

int Session::readActiveProfile(int &profile) {
    const int known = active_;
    if (known != -1) {
        profile = known;
        return Success;
    }
    device::DeviceInfo info;
    if (int r = device::readDeviceInfo(info); r != Success) return r;
    active_ = info.activeProfile();
    profile = info.activeProfile();
    return Success;
}

int Session::setActiveProfile(int profile) {
    if (profile < 0 || profile >= static_cast<int>(model::kProfileCount))
        return device::ResultCode::BadProfile;
    KeyboardLock lock;
    if (!lock.held()) return kKeyboardBusy;
    device::DeviceInfo info;
    int r = device::readDeviceInfo(info);
    if (r != Success) return r;
    info.bytes[10] = static_cast<uint8_t>(profile);
    r = device::writeDeviceInfo(info);
    // Read back: a switch answered with success is not always kept.
    if (r == Success) {
        device::DeviceInfo kept;
        r = device::readDeviceInfo(kept);
        if (r == Success && kept.activeProfile() != profile) r = model::kNotKept;
    }
    active_ = r == Success ? profile : -1;
    if (r == Success) noteKeyboardChanged();
    return r;
}

// --- arrive and load ---

void Session::defaultMatrixRead(const uint8_t *matrix378) {
    // A keyboard that arrives may hold anything: the next write reads it first.
    baseVerified_ = false;
    // Copied whole before it is swapped in under the facts lock.
    model::KeyMatrixBlock m;
    std::memcpy(m.data(), matrix378, m.size());
    image_.setDefaultMatrix(m);
}

void Session::macroCapacityRead(uint32_t bytes) { image_.setMacroCapacity(bytes); }

int Session::arrive() {
    device::DeviceInfo info;
    if (int r = device::readArrivalFacts(this, info); r != Success) return r;
    if (info.activeProfile() <= 2) noteActiveProfile(info.activeProfile());
    return Success;
}

int Session::readKeyboard(model::ProfileImage &out) {
    const int active = activeProfile();
    if (active < 0 || active > 3) return device::ResultCode::NoKeyboard;
    return model::readKeyboardProfiles(image_, out);
}

bool Session::loadFromKeyboard(model::ApplyHost &host, bool keepModified) {
    storage::EnsureProfileFolder();
    // The keyboard is read before the model lock is taken. What was read becomes the
    // working model even when the working file cannot be written: an all-Default model
    // in its place would be written over the keyboard's keys by the next Apply.
    model::ProfileImage read;
    model::KeyboardAreas areas;
    const bool loaded = activeProfile() >= 0 &&
                        model::readKeyboardAreas(model::AreaSet::keys(true, -1), areas) == Success;
    if (loaded) read = model::decodeKeyboardAreas(areas, image_.defaultMatrix());
    if (loaded) storage::WriteProfileFile(storage::WorkingProfilePath(), read);
    // What the working model is made against from now on.
    if (loaded) {
        setBase({areas, {}});
        baseVerified_ = true;
        baseNote_ = readChangeNote().count;
    }
    // The working file mirrors the keyboard again: no import is waiting for it any more.
    if (loaded) {
        storage::SetImportPending(false);
        importUnwritten_ = false;
    }
    {
        std::lock_guard lock(image_.modelLock());
        if (loaded) image_.replaceWorking(std::move(read));
        else image_.resetWorkingToEmptyProfile();
        host.refreshKeys();
    }
    if (!keepModified) host.setModified(false);
    return loaded;
}

bool Session::loadWorkingFile() {
    if (!loadProfileFile(storage::WorkingProfilePath())) return false;
    // The base kept beside the working file; without one, the working file as it stands
    // (so a write carries only the edits made after this load).
    auto model = image_.model();
    const auto kept = loadBase(baseFilePath());
    base_ = kept ? *kept : baseOf(*model, image_.defaultMatrix());
    baseVerified_ = false;
    return true;
}

bool Session::workingModelOnKeyboard() {
    if (!keysAndMacrosKnown(base_.areas)) return true;
    // Both encoded the same way: an erased macro area and an empty macro list are alike.
    const model::KeyMatrixBlock defaults = image_.defaultMatrix();
    const model::ProfileImage held = model::decodeKeyboardAreas(base_.areas, defaults);
    auto model = image_.model();
    return sameKeysAndMacros(baseOf(*model, defaults).areas, baseOf(held, defaults).areas);
}

bool Session::loadProfileFile(const std::string &path) {
    return storage::LoadProfileFile(image_, path);
}

bool Session::saveWorkingFile() {
    if (!storage::SaveWorkingProfile(image_)) return false;
    // The working file and its base go together: another program of ours may have saved
    // the pair since, and its base beside this working model would make the next merge
    // take the keys it wrote for edits of this one, and write them back.
    // (A session that never read the keyboard nor the working file knows no base of its
    // own: an import of the command line then leaves the one there.)
    if (keysAndMacrosKnown(base_.areas)) saveBase(baseFilePath(), base_);
    return true;
}

void Session::setBase(Base base) {
    base_ = std::move(base);
    saveBase(baseFilePath(), base_);
}

bool Session::baseIsCurrent(const ChangeNote &note) const {
    return baseVerified_ && note.count == baseNote_;
}

void Session::freeModels() {
    {
        std::lock_guard lock(image_.modelLock());
        image_.freeAssignmentTable(model::Layer::Working);
        image_.freeMacroList(model::Layer::Working);
        image_.freeTextTable(model::Layer::Working);
    }
    {
        std::lock_guard lock(image_.applyLock());
        image_.freeAssignmentTable(model::Layer::Snapshot);
        image_.freeMacroList(model::Layer::Snapshot);
        image_.freeTextTable(model::Layer::Snapshot);
    }
}

// --- the profile buttons and restoring the defaults ---

void Session::showLightingOf(int k) {
    light_.showProfile(k);
    {
        // The load pushes the profile's user mode (key colour writes): one writer at a
        // time. When another program keeps the keyboard, the settings are loaded without it.
        KeyboardLock lock;
        if (lock.held()) light_.loadLightSettingsForProfile();
        else light_.loadLightSettings();
    }
    if (light_.lightView()) light_.setLightView(false);
}

Session::Restored Session::restoreDefaults() {
    const RestoreDefaultPlan plan = PlanRestoreDefault(light_.lightView());
    Restored done;
    done.profile = activeProfile();
    done.apply = plan.apply;
    {
        auto model = image_.model();
        ResetAssignments(*model, done.profile);
    }
    if (plan.restoreLight) {
        KeyboardLock lock;
        if (lock.held()) {
            lightWrite("restore default", [this] { return written(light_.restoreDefaultLight()); });
            noteKeyboardChanged();
            done.light = true;
        }
    }
    if (plan.apply) nextCause_ = "restore default";
    return done;
}

// --- apply, import, export ---

Outcome Session::writeWorkingModel(bool allProfiles, bool replace, const std::string &cause) {
    Outcome out;
    std::lock_guard modelLock(image_.modelLock());
    // 1. One writer at a time, from the read before the batch to the read-back after it.
    KeyboardLock lock;
    if (!lock.held()) return keyboardBusy();
    // 2. What the keyboard holds now in the areas a write touches: read when there is
    // something to merge with and the keyboard may hold something else than the base.
    model::KeyboardAreas now = base_.areas;
    const bool baseCurrent = baseIsCurrent(readChangeNote());
    if (!replace && keysAndMacrosKnown(base_.areas) && !baseCurrent) {
        now = {};
        if (int r = model::readKeyboardAreas(model::AreaSet::keys(true, -1), now); r != Success) {
            out.written = r;
            return out;
        }
    }
    // 3. Only this program's edits go onto it.
    std::array<bool, 3> also{};
    if (!replace && !mergeOnto(now, out, also)) return out;
    // A merged model replaces what the working file got before it, whether or not the
    // batch then gets through.
    if (out.merged) saveWorkingFile();
    // Every profile whose keys differ from the keyboard's goes too, not only the active
    // one: an Apply that failed leaves its edits unapplied across a switch of profile, and
    // a switch the keyboard did not take leaves the key editor on another profile.
    if (!replace && keysAndMacrosKnown(now)) {
        auto model = image_.model();
        for (size_t p = 0; p < 3; ++p)
            if (model->assignments &&
                model::EncodeKeyMatrix(model->assignments->block(static_cast<int>(p)),
                                       image_.defaultMatrix(), model->macros) != *now.matrices[p])
                also[p] = true;
    }
    // 4. The batch's bytes.
    std::lock_guard applyLock(image_.applyLock());
    model::ConfigurationBytes bytes;
    model::WriteReport report = model::encodeConfiguration(
        image_, allProfiles, [this] { return activeProfile(); }, bytes, also);
    out.written = report.result;
    if (report.tooLong) out.tell.push_back(base::LangText("EXTRA_MACRO_TOO_LONG"));
    if (report.result != Success) return out;

    // 5. What the keyboard holds now in the areas about to be written, read once: the
    // no-op check and the snapshot both use it.
    const model::KeyboardAreas wanted = expectedAreas(bytes);
    model::KeyboardAreas held;
    if (int r = readAreas(areasIn(wanted), bytes.macroArea.size(), held); r != Success) {
        out.written = r;
        return out;
    }
    // 6. Nothing to write: the keyboard holds the working model already.
    if (firstDifference(wanted, held).empty()) {
        out.alreadyHeld = true;
        // (Said when the user's own settings were there already, not when keeping the
        // other program's side of every change left nothing to write.)
        if (!out.merged) out.tell.push_back(kAlreadyHeld);
        afterWrite(now, wanted, false);
        return out;
    }
    // 7. The snapshot: no write that cannot be undone.
    if (!keepSnapshot(held, causeOf(cause), out)) return out;
    // 8. Send.
    model::sendConfiguration(bytes, report);
    out.written = report.result;
    if (report.withoutNames) out.tell.push_back(base::LangText("EXTRA_PROFILE_SPACE_TIGHT"));
    // 9. Read back and compare; what the keyboard then holds is the new base.
    if (out.written == Success) checkWritten(wanted, out);
    if (out.written == Success) {
        afterWrite(now, wanted, true);
    } else {
        // A batch that failed may still have landed in part: the other programs look
        // again. This one's next write sends its areas whole, as it stands; what landed is
        // its own, not another program's change to merge with.
        noteKeyboardChanged();
        if (baseCurrent) baseNote_ = readChangeNote().count;
    }
    return out;
}

std::optional<uint32_t> Session::keepSnapshot(const model::KeyboardAreas &held,
                                              const std::string &cause, Outcome &out) {
    std::string why;
    if (auto id = history().save(cause, held, std::time(nullptr), why)) return id;
    out.written = model::kNothingSent;
    out.tell.push_back(
        "Nothing was written: the snapshot that would let this change be undone could not be "
        "saved (" +
        why + ")");
    return std::nullopt;
}

void Session::checkWritten(const model::KeyboardAreas &wanted, Outcome &out) {
    std::string area;
    out.written = checkKept(wanted, area);
    if (out.written == model::kNotKept) out.tell.push_back(notKeptText(area));
}

Outcome Session::undo(std::optional<uint32_t> id, model::ApplyHost &host) {
    Outcome out;
    History history = this->history();
    const std::optional<Snapshot> snapshot = id ? history.load(*id) : history.newest();
    if (!snapshot) {
        out.refused = true;
        out.written = model::kNothingSent;
        out.tell.push_back(id ? "There is no snapshot " + std::to_string(*id) + " in " +
                                    history.folder()
                              : "There is no change to undo");
        return out;
    }
    // One writer at a time, from the read before to the read-back after.
    KeyboardLock lock;
    if (!lock.held()) return keyboardBusy();
    model::KeyboardAreas held;
    const size_t macroBytes = snapshot->areas.macroArea ? snapshot->areas.macroArea->size() : 0;
    if (int r = readAreas(areasIn(snapshot->areas), macroBytes, held); r != Success) {
        out.written = r;
        return out;
    }
    const model::KeyboardAreas target = differingAreas(snapshot->areas, held);
    if (areasIn(target).empty()) {
        out.alreadyHeld = true;
        out.tell.push_back(kAlreadyHeld);
        return out;
    }
    // What the keyboard holds in just those areas. The cause names the snapshot gone back
    // to, also on the command line, so the history reads as a chain.
    const std::string cause = "undo " + std::to_string(snapshot->id) + " (" + snapshot->cause + ")";
    if (!keepSnapshot(onlyAreas(held, areasIn(target)), cause, out)) return out;
    out.written = writeAreas(target);
    noteKeyboardChanged();  // whatever reached the keyboard, the other programs look again
    if (out.written == Success) checkWritten(target, out);
    // The working model shows what the keyboard holds now.
    // When the keyboard cannot be read (gone during the undo), the working file stays the
    // working model, marked unapplied, rather than an empty one that the next write would
    // send over the keyboard's keys.
    if (target.macroArea || target.matrices[0] || target.matrices[1] || target.matrices[2]) {
        if (!loadFromKeyboard(host) && loadWorkingFile()) {
            host.refreshKeys();
            host.setModified(true);
        }
    }
    if (target.activeProfile) noteActiveProfile(*target.activeProfile);
    return out;
}

bool Session::mergeOnto(const model::KeyboardAreas &now, Outcome &out, std::array<bool, 3> &also) {
    // Nothing changed elsewhere (or nothing is known to merge with): the working model
    // goes as it stands.
    if (!keysAndMacrosKnown(base_.areas) || !keysAndMacrosKnown(now) ||
        sameKeysAndMacros(now, base_.areas))
        return true;
    auto model = image_.model();
    if (!model->assignments) return true;
    MergeResult m = mergeEdits(base_, now, *model, image_.defaultMatrix(),
                               conflictChoice_.value_or(KeepOnConflict::Ours));
    if (!m.conflicts.empty() && !conflictChoice_) {
        out.conflicts = std::move(m.conflicts);
        out.written = model::kNothingSent;
        return false;
    }
    out.merged = true;
    also = m.macrosMoved;
    image_.replaceWorking(std::move(m.merged));
    return true;
}

void Session::afterWrite(const model::KeyboardAreas &now, const model::KeyboardAreas &sent,
                         bool changed) {
    // The keyboard now holds what it held before with the written areas replaced, and the
    // working macros sit at the places of the macro area written.
    Base base{now, {}};
    base.areas.macroArea = sent.macroArea;
    for (size_t p = 0; p < 3; ++p)
        if (sent.matrices[p]) base.areas.matrices[p] = sent.matrices[p];
    for (const model::MacroRecord &m : image_.model()->macros) base.macroIds.push_back(m.id);
    setBase(std::move(base));
    if (changed) noteKeyboardChanged();
    baseVerified_ = true;
    baseNote_ = readChangeNote().count;
}

std::vector<std::pair<int, size_t>> Session::keysChangedUnderneath() {
    std::vector<std::pair<int, size_t>> keys;
    if (!keysAndMacrosKnown(base_.areas)) return keys;
    model::KeyboardAreas now;
    {
        KeyboardLock lock;
        if (!lock.held() ||
            model::readKeyboardAreas(model::AreaSet::keys(true, -1), now) != Success)
            return keys;
    }
    // The base as the working model: what changed underneath is every key a merge with
    // no edits of ours would take from the keyboard.
    const model::KeyMatrixBlock defaults = image_.defaultMatrix();
    model::ProfileImage unchanged = model::decodeKeyboardAreas(base_.areas, defaults);
    const MergeResult m =
        mergeEdits({base_.areas, {}}, now, unchanged, defaults, KeepOnConflict::Theirs);
    for (int p = 0; p < 3; ++p)
        for (size_t i = 0; i < model::kRecordsPerBlock; ++i) {
            const model::KeyAssignment &a = unchanged.assignments->record(p, i);
            const model::KeyAssignment &b = m.merged.assignments->record(p, i);
            if (a.type != b.type || a.code != b.code) keys.emplace_back(p, i);
        }
    return keys;
}

bool Session::macrosFit(Outcome &out) { return macrosFit(image_.model()->macros, out); }

bool Session::macrosFit(const model::MacroList &macros, Outcome &out) {
    const uint32_t capacity = image_.macroCapacity();
    if (capacity == 0) return true;
    const model::MacroAreaSizes sizes = model::macroAreaSizes(macros);
    if (model::macroImageFit(sizes, capacity) != model::MacroImageFit::TooLong) return true;
    out.refused = true;
    out.written = model::kNothingSent;
    out.macroBytes = sizes.minimal;
    out.macroCapacity = capacity;
    out.tell.push_back(base::LangText("EXTRA_MACRO_TOO_LONG"));
    return false;
}

Outcome Session::apply(model::ApplyHost &host) {
    Outcome out;
    const bool allProfiles = storage::ImportPending();
    if (!allProfiles) importUnwritten_ = false;  // written by another program since
    const std::string cause = nextCause_.empty() ? "Apply" : std::exchange(nextCause_, {});
    // Macros the keyboard cannot hold are neither saved nor sent: the working file keeps
    // what the keyboard can take.
    if (host.modified() && !macrosFit(out)) return out;
    host.showProgress();
    if (host.modified()) {  // Apply with nothing changed sends nothing
        {
            std::lock_guard lock(image_.modelLock());
            const bool saved = saveWorkingFile();
            // An import not yet written still replaces the keyboard's keys and macros whole,
            // unless another program wrote since: it may have carried the import with
            // changes of its own, which a merge keeps.
            const bool replace = allProfiles && importUnwritten_ && baseIsCurrent(readChangeNote());
            out = writeWorkingModel(allProfiles, replace, cause);
            out.saved = saved;
        }
        if (out.merged) host.refreshKeys();
        if (out.ok()) {
            host.setModified(false);
            if (allProfiles) storage::SetImportPending(false);
            if (allProfiles) importUnwritten_ = false;
        }
    }
    host.hideProgress();
    return out;
}

Outcome Session::saveAndWriteAll() {
    std::lock_guard lock(image_.modelLock());
    const bool saved = saveWorkingFile();
    // Marked before the keyboard is written, as an import is: when the batch fails, the
    // next Apply writes all three profiles, not only the active one that may not hold the
    // edit.
    if (saved) markAllProfiles();
    Outcome out = writeWorkingModel(true);
    out.saved = saved;
    if (out.ok()) {  // all three profiles reached the keyboard
        storage::SetImportPending(false);
        importUnwritten_ = false;
    }
    return out;
}

void Session::markAllProfiles() {
    // Another program of ours that wrote the import this one could not (it carries the
    // marked working file) cleared the mark: what is there now is merged with, not replaced.
    if (!storage::ImportPending()) importUnwritten_ = false;
    storage::SetImportPending(true);
}

Outcome Session::storeEdit(std::optional<int> profile, bool write) {
    // An edit whose macros cannot fit is refused before it is stored.
    if (Outcome out; !macrosFit(out)) return out;
    if (!write) {
        Outcome out;
        out.saved = saveWorkingFile();
        // Apply writes only the active profile: an edit of another one, or of the macros
        // every profile plays, waits for all three to be written. So does one of the
        // active profile: the mark is what keeps it unapplied when the working file is
        // read again (the edits of the window dropped).
        if (out.saved) markAllProfiles();
        return out;
    }
    model::PlainApplyHost host(true);
    if (profile && *profile == activeProfile()) return apply(host);
    return saveAndWriteAll();
}

namespace {

// A file the import takes (.fwc or JSON): read whole into `file`. Otherwise `out` is
// refused with the one message that names the file, the reason and what to do.
bool takeImportFile(const std::string &path, model::ProfileImage &file, Outcome &out) {
    const std::string why = storage::ReadImportFile(path, file);
    if (why.empty()) return true;
    out.tell.push_back(storage::ImportRefusal(path, why));
    out.refused = true;
    return false;
}

}  // namespace

Outcome Session::checkImportFile(const std::string &path) {
    Outcome out;
    model::ProfileImage probe;
    takeImportFile(path, probe, out);
    return out;
}

Outcome Session::importFile(const std::string &path, model::ApplyHost &host) {
    // The file is read whole into an image of its own first; the working model is
    // replaced only by a file that loaded completely.
    model::ProfileImage file;
    Outcome out;
    if (!takeImportFile(path, file, out)) return out;
    // A file whose macros the keyboard cannot hold even without their names is refused
    // before it replaces anything: no Apply could ever write it.
    if (!macrosFit(file.macros, out)) return out;
    {
        std::lock_guard lock(image_.modelLock());
        image_.replaceWorking(std::move(file));
        const bool saved = saveWorkingFile();
        // Marked before the keyboard is written: a program ended half-way through the
        // batch leaves the mark, and the next Apply writes all three profiles again.
        if (saved) storage::SetImportPending(true);
        // The file replaces the keyboard's keys and macros whole: nothing to merge.
        out = writeWorkingModel(true, true, "import " + FileNamePart(path));
        out.saved = saved;
        if (out.ok()) storage::SetImportPending(false);
        importUnwritten_ = !out.ok();
        host.refreshKeys();
    }
    host.setModified(!out.ok());
    return out;
}

// --- set a key, edit the macros, set the lighting and the report rate ---

Outcome Session::setKey(int profile, size_t index, model::AssignmentType type, uint32_t code,
                        uint16_t repeat, bool write) {
    {
        auto model = image_.model();
        model::storeAssignment(*model, profile, index, type, code, repeat);
    }
    return storeEdit(profile, write);
}

model::KeyAssignment Session::setKey(int profile, const model::KeyEditState &state) {
    return model::WriteKeyEdit(image_, profile, state);
}

model::MacroCommitResult Session::commitMacros(model::MacroListEdit &edit) {
    model::MacroCommitResult result = edit.commit(image_);
    // Keys of every profile play macros by their place in the list, and the commit may
    // have moved or reset them: the next Apply writes all three profiles.
    if (result.committed) markAllProfiles();
    return result;
}

Outcome Session::addMacro(model::MacroRecord macro, bool write) {
    {
        auto model = image_.model();
        if (model->macros.size() >= model::kMaxMacros) {
            Outcome out;
            out.refused = true;
            out.tell.push_back(base::LangFormatInt("MACRO_ERR_MAX", long(model::kMaxMacros)));
            return out;
        }
        macro.id = model::freeMacroId(model->macros);
        model->macros.push_back(macro);
    }
    return storeEdit(std::nullopt, write);
}

bool Session::keysPlayMacro(size_t at) {
    auto model = image_.model();
    if (at >= model->macros.size() || !model->assignments) return false;
    const uint16_t id = model->macros[at].id;
    return std::any_of(model->assignments->records.begin(), model->assignments->records.end(),
                       [id](const model::KeyAssignment &r) {
                           return r.kind() == model::AssignmentType::Macro &&
                                  (r.code & 0xFFFF) == id;
                       });
}

Outcome Session::deleteMacro(size_t at, bool write) {
    {
        auto model = image_.model();
        model->macros.erase(model->macros.begin() + long(at));
        model::commitMacroAssignments(*model);
    }
    return storeEdit(std::nullopt, write);
}

Outcome Session::renameMacro(size_t at, const std::u16string &name, bool write) {
    {
        auto model = image_.model();
        model->macros[at].setName(name);
    }
    return storeEdit(std::nullopt, write);
}

Outcome Session::lightWrite(const std::string &cause, const std::function<Outcome()> &change) {
    const int profile = light_.profile();
    History history = this->history();
    const int64_t now = std::time(nullptr);
    // A change following one to the same block within half a minute shares its snapshot.
    const std::optional<Snapshot> newest = history.newest();
    const bool shared = newest && newest->id == lightSnapshot_ &&
                        lightSnapshotProfile_ == profile && now - lightSnapshotTime_ < 30;
    std::optional<uint32_t> kept;
    if (!shared) {
        model::AreaSet block;
        block.lightBlocks[static_cast<size_t>(profile)] = true;
        model::KeyboardAreas held;
        // A keyboard that cannot be read will not take the write either: the change goes
        // on without a snapshot and reports the keyboard's answer.
        if (model::readKeyboardAreas(block, held) == Success) {
            Outcome refused;
            if (!(kept = keepSnapshot(held, causeOf(cause), refused))) return refused;
        }
    }
    light_.clearLightBytesSent();
    Outcome out = change();
    const std::map<int, uint8_t> &sent = light_.lightBytesSent();
    if (sent.empty()) {  // nothing reached the keyboard: nothing to undo
        if (kept) history.drop(*kept);
        return out;
    }
    if (kept) {
        lightSnapshot_ = *kept;
        lightSnapshotProfile_ = profile;
        lightSnapshotTime_ = now;
    }
    if (out.written != Success) return out;
    // Read back at the light block's size: every byte sent must be there.
    constexpr int kBlock = device::kLightBlockSize;
    model::AreaSet blocks;
    for (const auto &[offset, value] : sent)
        if (offset < 3 * kBlock) blocks.lightBlocks[static_cast<size_t>(offset / kBlock)] = true;
    model::KeyboardAreas back;
    if (int r = model::readKeyboardAreas(blocks, back); r != Success) {
        out.written = r;
        return out;
    }
    for (const auto &[offset, value] : sent) {
        if (offset >= 3 * kBlock) continue;
        const model::LightBlock &block = *back.lightBlocks[static_cast<size_t>(offset / kBlock)];
        if (block[static_cast<size_t>(offset % kBlock)] != value) {
            out.written = model::kNotKept;
            out.tell.push_back(
                notKeptText("the lighting of profile " + std::to_string(offset / kBlock + 1)));
            break;
        }
    }
    return out;
}

Outcome Session::setLight(const LightChange &c) {
    KeyboardLock lock;
    if (!lock.held()) return keyboardBusy();
    // The block as the keyboard holds it now: a change another program made to it is
    // kept, not written back from a stale copy.
    if (changedElsewhere()) light_.loadLightSettings();
    if (std::optional<Outcome> out = refusedOrUnchanged(c)) return *out;
    // Only these write the light block; the others send key colours, which no snapshot
    // holds, or nothing (an effect without settings).
    using F = LightChange::Field;
    const bool block = c.field != F::UserMode && c.field != F::Base && c.field != F::Paint &&
                       (c.field != F::Effect || model::effectGroup(c.value));
    Outcome out =
        block ? lightWrite("lighting", [this, &c] { return changeLight(c); }) : changeLight(c);
    if (!out.refused && out.written == Success) noteKeyboardChanged();
    return out;
}

std::optional<Outcome> Session::refusedOrUnchanged(const LightChange &c) const {
    using F = LightChange::Field;
    const model::LightModel &m = light_;
    switch (c.field) {
    case F::Effect:
        if (!m.offers(c.value))
            return refusal("the keyboard does not offer effect " + std::to_string(c.value));
        return std::nullopt;
    case F::Brightness:
        if (c.value == m.settings().brightness)
            return unchanged("brightness is already " + std::to_string(c.value));
        return std::nullopt;
    case F::Speed:
        if (c.value == m.settings().speed)
            return unchanged("speed is already " + std::to_string(c.value));
        return std::nullopt;
    case F::UserMode:
    case F::Base:
    case F::Paint: break;
    default: return std::nullopt;
    }
    // The user-defined effect's per-key colours.
    if (!m.offers(model::kUserDefinedEffect))
        return refusal("the keyboard does not offer the user-defined effect (20)");
    if (c.field == F::Base && c.colour == m.baseColour())
        return unchanged("the base colour is already " + model::colourText(c.colour));
    if (c.field == F::Paint && m.settings().effect != model::kUserDefinedEffect)
        return refusal(
            "keys are painted only while the user-defined effect (20) is selected; "
            "nothing was sent");
    return std::nullopt;
}

Outcome Session::changeLight(const LightChange &c) {
    using F = LightChange::Field;
    model::LightModel &m = light_;
    switch (c.field) {
    case F::Effect: return written(m.selectEffect(c.value));
    case F::Brightness: return written(m.setBrightness(c.value));
    case F::Speed: return written(m.setSpeed(c.value));
    case F::Direction: return written(m.setDirection(c.value));
    case F::Colourful: return written(m.setColourful(c.value != 0));
    case F::Colour: return written(m.setSingleColour(c.colour));
    case F::Choice: return written(m.setColourChoice(c.value));
    case F::Default: return written(m.restoreDefaultLight());
    case F::UserMode: return written(m.selectUserMode(c.value));
    case F::Base: return written(m.setBaseColour(c.colour));
    default: break;
    }
    // Paint: the pen with the given colour, then the key.
    if (!m.setPaintTool(0) || !m.setPaintColour(c.colour))
        return refusal("the light file could not be written");
    auto paint = m.paintKey(c.value);
    return paint ? written(paint->write) : refusal("nothing was painted");
}

Outcome Session::setReportRate(int rate, std::optional<int> profile) {
    KeyboardLock lock;
    if (!lock.held()) return keyboardBusy();
    if (profile) light_.showProfile(*profile);
    if (changedElsewhere()) light_.loadLightSettings();
    Outcome out =
        lightWrite("report rate", [this, rate] { return written(light_.setReportRate(rate)); });
    if (out.written == Success) noteKeyboardChanged();
    return out;
}

bool Session::exportFile(const std::string &path) { return storage::SaveProfileFile(image_, path); }

}  // namespace t44::session
