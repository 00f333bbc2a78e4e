#pragma once
// The history of writes: before a write changes the keyboard, what the keyboard held in the
// areas about to be written is kept as a snapshot, with its time and what caused it, so the
// write can be taken back. Each snapshot is a small file of its own in the history folder
// (the user's data folder), written whole under a temporary name and renamed, so a program
// killed during a write leaves every snapshot whole; the newest 50 are kept.
//
// A snapshot file: "T44SNAP1", then little-endian u32 id, i64 time (seconds since the
// epoch), u16 cause length and the cause (UTF-8), a u8 of area flags (bits 0..2 the
// matrices of profiles 1..3, bit 3 the macro area, bits 4..6 the light blocks, bit 7 the
// active profile), then the areas in that order: each matrix 378 bytes, the macro area as
// u32 length and its bytes, each light block 42 bytes, the active profile one byte.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/KeyboardAreas.h"

namespace t44::session {

struct Snapshot {
    uint32_t id = 0;  // 1, 2, ... in the order they were taken
    int64_t time = 0;  // seconds since the epoch
    std::string cause;  // "Apply", "import Gaming.fwc", "halvex-t44ctl key A set B"
    model::KeyboardAreas areas;
};

std::vector<uint8_t> encodeSnapshot(const Snapshot &snapshot);
// False when `bytes` is not a whole snapshot; `out` is then left as it was.
bool decodeSnapshot(const std::vector<uint8_t> &bytes, Snapshot &out);

class History {
public:
    static constexpr size_t kKept = 50;

    // The history in `folder`; by default "history" in the profile folder.
    explicit History(std::string folder = defaultFolder());
    static std::string defaultFolder();
    const std::string &folder() const { return folder_; }

    // Keeps `areas` as the newest snapshot and drops the oldest beyond kKept. The new
    // snapshot's id, or nullopt with `why` saying what failed (nothing was kept).
    std::optional<uint32_t> save(const std::string &cause, const model::KeyboardAreas &areas,
                                 int64_t time, std::string &why);
    // The snapshots, oldest first. A file that is not a whole snapshot is left out.
    std::vector<Snapshot> list() const;
    std::optional<Snapshot> load(uint32_t id) const;
    std::optional<Snapshot> newest() const;
    // Removes a snapshot kept for a write that then sent nothing.
    void drop(uint32_t id);

private:
    std::vector<uint32_t> ids() const;
    std::string pathOf(uint32_t id) const;

    std::string folder_;
};

// What a history line says of the areas a snapshot holds: "keys of profile 1, macros".
std::string describeAreas(const model::KeyboardAreas &areas);

}  // namespace t44::session
