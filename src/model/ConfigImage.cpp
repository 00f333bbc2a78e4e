/*
 * Keeps the two editable layers of the keyboard picture, the working model and the apply snapshot,
 * each behind its own recursive lock, and the default matrix behind a plain mutex. Editors change
 * the working model under the model lock. takeSnapshot copies it under both locks and rewrites the
 * copy's header; the encode calls then read only the snapshot under the apply lock. The free
 * operations go through freeIn, which picks the lock of the chosen layer, and readKeyboardProfiles
 * decodes a fresh image that the caller stores, for example through replaceWorking.
 */
#include "model/ConfigImage.h"

#include <cstring>

#include "device/Protocol.h"
#include "model/KeyboardAreas.h"

namespace t44::model {

// n must be below kEntries, since the vector index is not checked. The old size is taken out of
// the total before the new one is added, so replacing a text keeps the total exact: "abc" gives (3
// + 1) x 2 = 8 bytes.
void TextTable::set(size_t n, std::u16string text) {
    TextEntry &e = entries_[n];
    total_ -= e.size;
    e.size = static_cast<uint32_t>((text.size() + 1) * 2);
    e.text = std::move(text);
    total_ += e.size;
}

void TextTable::clear(size_t n) {
    TextEntry &e = entries_[n];
    total_ -= e.size;
    // The default entry has size 0, so hasText(n) turns false.
    e = TextEntry{};
}

void TextTable::clearAll() {
    for (TextEntry &e : entries_) e = TextEntry{};
    total_ = 0;
}

ProfileImage ProfileImage::copy() const {
    ProfileImage out;
    // The table is deep-copied only when present; a missing table stays missing in the copy.
    if (assignments) out.assignments = std::make_unique<AssignmentTable>(*assignments);
    out.macros = macros;
    out.texts = texts;
    return out;
}

void freeAssignmentTable(ProfileImage &image) { image.assignments.reset(); }

// Swapping with an empty list releases the storage as well, which clear() alone would not do.
void freeMacroList(ProfileImage &image) { MacroList().swap(image.macros); }

void freeTextTable(ProfileImage &image) { image.texts.clearAll(); }

ConfigImage::ConfigImage() : defaultMatrix_(kInitialDefaultMatrix) {}

KeyMatrixBlock ConfigImage::defaultMatrix() const {
    std::lock_guard lock(factsLock_);
    return defaultMatrix_;
}

void ConfigImage::setDefaultMatrix(const KeyMatrixBlock &matrix) {
    std::lock_guard lock(factsLock_);
    defaultMatrix_ = matrix;
}

uint16_t ConfigImage::macroPositionOfId(uint32_t id) {
    std::lock_guard lock(modelLock_);
    return macroPositionIn(working_.macros, id);
}

uint16_t ConfigImage::macroIdAt(int position) {
    std::lock_guard lock(modelLock_);
    if (position < 0 || static_cast<size_t>(position) >= working_.macros.size()) return 0;
    return working_.macros[static_cast<size_t>(position)].id;
}

void ConfigImage::replaceWorking(ProfileImage &&image) {
    std::lock_guard lock(modelLock_);
    model::freeTextTable(working_);
    model::freeMacroList(working_);
    model::freeAssignmentTable(working_);
    // The old texts, macros and table are freed under the same lock as the move, so a reader
    // holding the model lock sees either the old model or the new one.
    working_ = std::move(image);
}

void ConfigImage::resetWorkingToEmptyProfile() {
    ProfileImage empty;
    empty.assignments = std::make_unique<AssignmentTable>();
    makeEmptyAssignmentTable(*empty.assignments);
    // The empty profile is built outside the lock; replaceWorking takes the model lock only for
    // the swap.
    replaceWorking(std::move(empty));
}

bool ConfigImage::takeSnapshot() {
    // The model lock is taken before the apply lock, in the order the header sets for holding
    // both.
    std::lock_guard model(modelLock_);
    std::lock_guard apply(applyLock_);
    model::freeMacroList(snapshot_);
    model::freeAssignmentTable(snapshot_);
    model::freeTextTable(snapshot_);
    // The snapshot is already freed here, so a false result leaves it empty.
    if (!working_.assignments) return false;
    snapshot_ = working_.copy();
    // Only the copy's header is rewritten; the working header keeps its old counts.
    writeProfileHeader(*snapshot_.assignments, snapshot_.macroCount(), working_.texts.totalSize());
    return true;
}

MacroAreaSizes ConfigImage::snapshotMacroAreaSizes() {
    std::lock_guard lock(applyLock_);
    return macroAreaSizes(snapshot_.macros);
}

std::vector<uint8_t> ConfigImage::encodeSnapshotMacroArea(bool withNames) {
    std::lock_guard lock(applyLock_);
    return encodeMacroArea(snapshot_.macros, withNames);
}

bool ConfigImage::encodeSnapshotKeyMatrix(int profile, KeyMatrixBlock &out) {
    std::lock_guard lock(applyLock_);
    if (!snapshot_.assignments || profile < 0 || profile >= static_cast<int>(kProfileCount))
        return false;
    // defaultMatrix() takes the facts lock while the apply lock is held and returns a whole copy.
    out = EncodeKeyMatrix(snapshot_.assignments->block(profile), defaultMatrix(), snapshot_.macros);
    return true;
}

template <class Free>
void ConfigImage::freeIn(Layer layer, Free free) {
    if (layer == Layer::Working) {
        std::lock_guard lock(modelLock_);
        free(working_);
    } else {
        std::lock_guard lock(applyLock_);
        free(snapshot_);
    }
}

void ConfigImage::freeMacroList(Layer layer) { freeIn(layer, model::freeMacroList); }
void ConfigImage::freeTextTable(Layer layer) { freeIn(layer, model::freeTextTable); }
void ConfigImage::freeAssignmentTable(Layer layer) { freeIn(layer, model::freeAssignmentTable); }

void ConfigImage::reset() {
    {
        // Both layers are cleared while both locks are held. The default matrix and capacity are
        // reset afterwards under their own guards.
        std::lock_guard model(modelLock_);
        std::lock_guard apply(applyLock_);
        working_ = ProfileImage{};
        snapshot_ = ProfileImage{};
    }
    setDefaultMatrix(kInitialDefaultMatrix);
    macroCapacity_ = 0;
}

int readKeyboardProfiles(const ConfigImage &config, ProfileImage &out) {
    KeyboardAreas areas;
    const int r = readKeyboardAreas(AreaSet::keys(true, -1), areas);
    // On failure out is left untouched and the read's code is returned.
    if (r != device::ResultCode::Success) return r;
    out = decodeKeyboardAreas(areas, config.defaultMatrix());
    return r;
}

}  // namespace t44::model
