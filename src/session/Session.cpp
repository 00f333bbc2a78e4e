#include "session/Session.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/Language.h"
#include "model/KeyEdits.h"
#include "model/MacroListEdit.h"
#include "session/ProfileActions.h"
#include "storage/ProfileImport.h"
#include "storage/ProfileStore.h"

namespace t44::session {

using device::ResultCode::Success;

Session::Session(model::LightViewSink *lightView) : light_(lightView) {
    device::setDeviceFactsSink(this);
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
    device::DeviceInfo info;
    int r = device::readDeviceInfo(info);
    if (r != Success) return r;
    info.bytes[10] = static_cast<uint8_t>(profile);
    r = device::writeDeviceInfo(info);
    active_ = r == Success ? profile : -1;
    return r;
}

// --- arrive and load ---

void Session::defaultMatrixRead(const uint8_t *matrix378) {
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
    const bool loaded = activeProfile() >= 0 && readKeyboard(read) == Success;
    if (loaded) storage::WriteProfileFile(storage::WorkingProfilePath(), read);
    // The working file mirrors the keyboard again: no import is waiting for it any more.
    if (loaded) storage::SetImportPending(false);
    {
        std::lock_guard lock(image_.modelLock());
        if (loaded) image_.replaceWorking(std::move(read));
        else image_.resetWorkingToEmptyProfile();
        host.refreshKeys();
    }
    if (!keepModified) host.setModified(false);
    return loaded;
}

bool Session::loadWorkingFile() { return loadProfileFile(storage::WorkingProfilePath()); }

bool Session::loadProfileFile(const std::string &path) {
    return storage::LoadProfileFile(image_, path);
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
    light_.loadLightSettingsForProfile();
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
        light_.restoreDefaultLight();
        done.light = true;
    }
    return done;
}

// --- apply, import, export ---

Outcome Session::writeWorkingModel(bool allProfiles) {
    const model::WriteReport report =
        model::writeConfiguration(image_, allProfiles, [this] { return activeProfile(); });
    Outcome out;
    out.written = report.result;
    if (report.tooLong) out.tell.push_back(base::LangText("EXTRA_MACRO_TOO_LONG"));
    if (report.withoutNames) out.tell.push_back(base::LangText("EXTRA_PROFILE_SPACE_TIGHT"));
    return out;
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
    // Macros the keyboard cannot hold are neither saved nor sent: the working file keeps
    // what the keyboard can take.
    if (host.modified() && !macrosFit(out)) return out;
    host.showProgress();
    if (host.modified()) {  // Apply with nothing changed sends nothing
        {
            std::lock_guard lock(image_.modelLock());
            const bool saved = storage::SaveWorkingProfile(image_);
            out = writeWorkingModel(allProfiles);
            out.saved = saved;
        }
        if (out.ok()) {
            host.setModified(false);
            if (allProfiles) storage::SetImportPending(false);
        }
    }
    host.hideProgress();
    return out;
}

Outcome Session::saveAndWriteAll() {
    std::lock_guard lock(image_.modelLock());
    const bool saved = storage::SaveWorkingProfile(image_);
    // Marked before the keyboard is written, as an import is: when the batch fails, the
    // next Apply writes all three profiles, not only the active one that may not hold the
    // edit.
    if (saved) storage::SetImportPending(true);
    Outcome out = writeWorkingModel(true);
    out.saved = saved;
    if (out.ok()) storage::SetImportPending(false);  // all three profiles reached the keyboard
    return out;
}

Outcome Session::storeEdit(std::optional<int> profile, bool write) {
    // An edit whose macros cannot fit is refused before it is stored.
    if (Outcome out; !macrosFit(out)) return out;
    if (!write) {
        Outcome out;
        out.saved = storage::SaveWorkingProfile(image_);
        // Apply writes only the active profile: an edit of another one, or of the macros
        // every profile plays, waits for all three to be written.
        if (out.saved && !(profile && *profile == knownActiveProfile()))
            storage::SetImportPending(true);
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
        const bool saved = storage::SaveWorkingProfile(image_);
        // Marked before the keyboard is written: a program ended half-way through the
        // batch leaves the mark, and the next Apply writes all three profiles again.
        if (saved) storage::SetImportPending(true);
        out = writeWorkingModel(true);
        out.saved = saved;
        if (out.ok()) storage::SetImportPending(false);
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
    if (result.committed) storage::SetImportPending(true);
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

namespace {

// What a light write did: its result and whether the light file took it.
Outcome written(const model::LightWrite &w) {
    Outcome out;
    out.written = w.result;
    out.saved = w.fileSaved;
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

}  // namespace

Outcome Session::setLight(const LightChange &c) {
    using F = LightChange::Field;
    model::LightModel &m = light_;
    switch (c.field) {
    case F::Effect:
        if (!m.offers(c.value))
            return refusal("the keyboard does not offer effect " + std::to_string(c.value));
        return written(m.selectEffect(c.value));
    case F::Brightness:
        if (c.value == m.settings().brightness)
            return unchanged("brightness is already " + std::to_string(c.value));
        return written(m.setBrightness(c.value));
    case F::Speed:
        if (c.value == m.settings().speed)
            return unchanged("speed is already " + std::to_string(c.value));
        return written(m.setSpeed(c.value));
    case F::Direction: return written(m.setDirection(c.value));
    case F::Colourful: return written(m.setColourful(c.value != 0));
    case F::Colour: return written(m.setSingleColour(c.colour));
    case F::Choice: return written(m.setColourChoice(c.value));
    case F::Default: return written(m.restoreDefaultLight());
    default: break;
    }
    // The user-defined effect's per-key colours.
    if (!m.offers(model::kUserDefinedEffect))
        return refusal("the keyboard does not offer the user-defined effect (20)");
    if (c.field == F::UserMode) return written(m.selectUserMode(c.value));
    if (c.field == F::Base) {
        if (c.colour == m.baseColour())
            return unchanged("the base colour is already " + model::colourText(c.colour));
        return written(m.setBaseColour(c.colour));
    }
    // Paint: the pen with the given colour, then the key.
    if (m.settings().effect != model::kUserDefinedEffect)
        return refusal(
            "keys are painted only while the user-defined effect (20) is selected; "
            "nothing was sent");
    if (!m.setPaintTool(0) || !m.setPaintColour(c.colour))
        return refusal("the light file could not be written");
    auto paint = m.paintKey(c.value);
    return paint ? written(paint->write) : refusal("nothing was painted");
}

Outcome Session::setReportRate(int rate, std::optional<int> profile) {
    if (profile) light_.showProfile(*profile);
    return written(light_.setReportRate(rate));
}

bool Session::exportFile(const std::string &path) { return storage::SaveProfileFile(image_, path); }

}  // namespace t44::session
