#include "session/Session.h"

#include <cstring>
#include <mutex>

#include "base/Language.h"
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
    const int known = active_;
    if (known != -1) return known;
    device::DeviceInfo info;
    if (device::readDeviceInfo(info) != Success) return -1;
    active_ = info.activeProfile();
    return info.activeProfile();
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
    model::KeyMatrixBlock matrix;
    if (int r = device::readDefaultMatrix(matrix.data()); r != Success) return r;
    defaultMatrixRead(matrix.data());
    device::DeviceInfo info;
    if (int r = device::readDeviceInfo(info); r != Success) return r;
    macroCapacityRead(info.macroUnits() * 128u);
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

bool Session::macrosFit(Outcome &out) {
    const uint32_t capacity = image_.macroCapacity();
    if (capacity == 0) return true;
    const model::MacroAreaSizes sizes = model::macroAreaSizes(image_.model()->macros);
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

bool Session::exportFile(const std::string &path) { return storage::SaveProfileFile(image_, path); }

}  // namespace t44::session
