/*
 * Keeps snapshots of keyboard areas as numbered files in one folder, so a change can be taken back
 * later. encodeSnapshot and decodeSnapshot define the file format. History names files by id,
 * finds them by listing the folder, writes each through base::writeFileAtomically and deletes the
 * oldest beyond kKept. Ids rise by one from the largest on disk, so sorted ids are also
 * oldest-first order. Files that cannot be read or decoded are skipped rather than reported.
 */
#include "session/History.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/AtomicFile.h"
#include "base/UserPaths.h"

namespace t44::session {

namespace {

constexpr char kMagic[] = "T44SNAP1";
constexpr size_t kMagicSize = 8;
constexpr const char *kSuffix = ".snap";

void put(std::vector<uint8_t> &out, uint64_t value, int bytes) {
    // Writes the low `bytes` bytes of value, least significant byte first.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Reads little-endian fields and byte runs, refusing to go past the end.
struct Reader {
    const std::vector<uint8_t> &bytes;
    size_t at = 0;
    bool get(uint64_t &value, int n) {
        // at never passes bytes.size(), so the subtraction cannot wrap; the same test guards every
        // read.
        if (bytes.size() - at < size_t(n)) return false;
        value = 0;
        for (int i = 0; i < n; ++i) value |= uint64_t(bytes[at++]) << (8 * i);
        return true;
    }
    template <class Out>
    bool take(Out &out, size_t n) {
        if (bytes.size() - at < n) return false;
        out.assign(bytes.begin() + long(at), bytes.begin() + long(at + n));
        at += n;
        return true;
    }
    template <size_t N>
    bool take(std::array<uint8_t, N> &out) {
        if (bytes.size() - at < N) return false;
        std::copy_n(bytes.begin() + long(at), N, out.begin());
        at += N;
        return true;
    }
};

}  // namespace

// Layout: the 8-byte magic, id (4 bytes), time (8), cause length (2) and cause, one flag byte,
// then each present matrix, the macro area after a 4-byte length, each present light block, and
// the active profile byte. All numbers are little-endian.
std::vector<uint8_t> encodeSnapshot(const Snapshot &s) {
    std::vector<uint8_t> out(kMagic, kMagic + kMagicSize);
    put(out, s.id, 4);
    put(out, static_cast<uint64_t>(s.time), 8);
    // The length field has two bytes, so a longer cause is cut to 65535 bytes.
    const std::string cause = s.cause.substr(0, 0xFFFF);
    put(out, cause.size(), 2);
    out.insert(out.end(), cause.begin(), cause.end());
    const model::KeyboardAreas &a = s.areas;
    // Bits 0 to 2 mark the matrices of profiles 1 to 3, bit 3 the macro area, bits 4 to 6 the
    // light blocks and bit 7 the active profile. For example, the matrix of profile 2 plus macros
    // gives 0x0A.
    uint8_t flags = 0;
    for (size_t p = 0; p < 3; ++p) {
        if (a.matrices[p]) flags |= uint8_t(1u << p);
        if (a.lightBlocks[p]) flags |= uint8_t(1u << (4 + p));
    }
    if (a.macroArea) flags |= 1u << 3;
    if (a.activeProfile) flags |= 1u << 7;
    out.push_back(flags);
    // Matrices and light blocks carry no length, because the decoder reads them at their fixed
    // array size.
    for (const auto &m : a.matrices)
        if (m) out.insert(out.end(), m->begin(), m->end());
    if (a.macroArea) {
        put(out, a.macroArea->size(), 4);
        out.insert(out.end(), a.macroArea->begin(), a.macroArea->end());
    }
    for (const auto &b : a.lightBlocks)
        if (b) out.insert(out.end(), b->begin(), b->end());
    if (a.activeProfile) out.push_back(static_cast<uint8_t>(*a.activeProfile));
    return out;
}

bool decodeSnapshot(const std::vector<uint8_t> &bytes, Snapshot &out) {
    if (bytes.size() < kMagicSize || !std::equal(kMagic, kMagic + kMagicSize, bytes.begin()))
        return false;
    Reader r{bytes, kMagicSize};
    Snapshot s;
    uint64_t id = 0, time = 0, length = 0, flags = 0;
    if (!r.get(id, 4) || !r.get(time, 8) || !r.get(length, 2) || !r.take(s.cause, length) ||
        !r.get(flags, 1))
        return false;
    s.id = static_cast<uint32_t>(id);
    s.time = static_cast<int64_t>(time);
    model::KeyboardAreas &a = s.areas;
    for (size_t p = 0; p < 3; ++p) {
        if (!(flags & (1u << p))) continue;
        a.matrices[p].emplace();
        // The array overload of take reads exactly the array's size, so a short file fails here.
        if (!r.take(*a.matrices[p])) return false;
    }
    if (flags & (1u << 3)) {
        a.macroArea.emplace();
        if (!r.get(length, 4) || !r.take(*a.macroArea, length)) return false;
    }
    for (size_t p = 0; p < 3; ++p) {
        if (!(flags & (1u << (4 + p)))) continue;
        a.lightBlocks[p].emplace();
        if (!r.take(*a.lightBlocks[p])) return false;
    }
    if (flags & (1u << 7)) {
        uint64_t profile = 0;
        // A profile index above 2 is refused, since the areas hold only three profiles.
        if (!r.get(profile, 1) || profile > 2) return false;
        a.activeProfile = static_cast<int>(profile);
    }
    // Any bytes left after the last area make the whole file invalid.
    if (r.at != bytes.size()) return false;
    out = std::move(s);
    return true;
}

History::History(std::string folder) : folder_(std::move(folder)) {}

std::string History::defaultFolder() { return base::profileFolder() + "/history"; }

std::string History::pathOf(uint32_t id) const {
    char name[32];
    // Zero-pads the id to eight digits, so id 7 becomes /00000007.snap and ids() can parse the
    // name back.
    std::snprintf(name, sizeof name, "/%08u%s", id, kSuffix);
    return folder_ + name;
}

std::vector<uint32_t> History::ids() const {
    std::vector<uint32_t> ids;
    DIR *dir = ::opendir(folder_.c_str());
    if (!dir) return ids;
    // Only "NNNNNNNN.snap": a temporary file a killed write left behind is not a snapshot.
    while (const dirent *e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // Accepts exactly eight digits followed by the suffix; the first non-digit must be the '.'
        // at position 8.
        if (name.size() != 8 + std::strlen(kSuffix) || name.substr(8) != kSuffix ||
            name.find_first_not_of("0123456789") != 8)
            continue;
        ids.push_back(static_cast<uint32_t>(std::stoul(name.substr(0, 8))));
    }
    ::closedir(dir);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<uint32_t> History::save(const std::string &cause, const model::KeyboardAreas &areas,
                                      int64_t time, std::string &why) {
    if (!base::ensureFolder(folder_)) {
        why = "the folder " + folder_ + " cannot be made: " + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<uint32_t> kept = ids();
    // A missing or empty folder starts at id 1; otherwise the new id follows the largest one
    // present.
    Snapshot s{kept.empty() ? 1 : kept.back() + 1, time, cause, areas};
    if (!base::writeFileAtomically(pathOf(s.id), encodeSnapshot(s))) {
        why = pathOf(s.id) + " cannot be written: " + std::strerror(errno);
        return std::nullopt;
    }
    kept.push_back(s.id);
    // After adding the new id, deletes the oldest files until kKept remain. Failures to delete are
    // ignored.
    for (size_t i = 0; i + kKept < kept.size(); ++i) ::unlink(pathOf(kept[i]).c_str());
    return s.id;
}

std::optional<Snapshot> History::load(uint32_t id) const {
    // Passes a limit of 1u << 20 bytes to the read. A file whose stored id differs from its name
    // is rejected.
    const auto bytes = base::readWholeFile(pathOf(id), 1u << 20);
    Snapshot s;
    if (!bytes || !decodeSnapshot({bytes->begin(), bytes->end()}, s) || s.id != id)
        return std::nullopt;
    return s;
}

std::vector<Snapshot> History::list() const {
    std::vector<Snapshot> out;
    for (uint32_t id : ids())
        if (auto s = load(id)) out.push_back(std::move(*s));
    return out;
}

std::optional<Snapshot> History::newest() const {
    const std::vector<uint32_t> all = ids();
    // Walks down from the largest id, so if the newest file cannot be decoded, the one before it
    // is returned.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (auto s = load(*it)) return s;
    return std::nullopt;
}

void History::drop(uint32_t id) { ::unlink(pathOf(id).c_str()); }

std::string describeAreas(const model::KeyboardAreas &a) {
    std::string text;
    // Joins parts with commas and profile numbers with plus signs. For example, the matrices of
    // profiles 1 and 3 with macros read "keys of profile 1+3, macros".
    auto add = [&text](const std::string &part) { text += (text.empty() ? "" : ", ") + part; };
    auto profiles = [](const auto &blocks) {
        std::string list;
        for (size_t p = 0; p < 3; ++p)
            if (blocks[p]) list += (list.empty() ? "" : "+") + std::to_string(p + 1);
        return list;
    };
    if (std::string m = profiles(a.matrices); !m.empty()) add("keys of profile " + m);
    if (a.macroArea) add("macros");
    if (std::string l = profiles(a.lightBlocks); !l.empty()) add("lighting of profile " + l);
    if (a.activeProfile) add("active profile");
    return text;
}

}  // namespace t44::session
