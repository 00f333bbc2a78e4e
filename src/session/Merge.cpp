/*
 * A three-way merge of the working model onto the keyboard, and the base file it needs. mergeEdits
 * decodes the base and the keyboard now, gives every macro on each side an identity (a base
 * position, or a number from kTheirsNew or kOursNew for a new one), then builds the merged macro
 * list in the keyboard's present order, choosing per macro which side wins. Keys are then compared
 * position by position as Tokens, in which a played macro is its identity rather than its place,
 * and each merged record that plays a macro is pointed at that macro's place in the merged list.
 * baseOf derives a Base from a model; saveBase and loadBase write and read it.
 */
#include "session/Merge.h"

#include <algorithm>
#include <map>

#include "base/AtomicFile.h"
#include "model/KeyCodes.h"
#include "model/KeyMatrix.h"
#include "model/KeyNames.h"
#include "model/Utf16.h"
#include "storage/ProfileStore.h"

namespace t44::session {

using model::KeyAssignment;
using model::MacroList;
using model::MacroRecord;
using model::MatrixEntry;

namespace {

// The identity of a macro with no counterpart on that side; also "nowhere" in the oursTo and nowTo
// maps.
constexpr int kGone = -1;
// Identities of macros that are new on one side, beyond any base position.
constexpr int kTheirsNew = 1000, kOursNew = 2000;

// Whether the macro area carries the macros' names (header byte 6).
bool carriesNames(const std::optional<std::vector<uint8_t>> &area) {
    // The size check comes first so that byte 6 of a short area is never read.
    return area && area->size() >= model::kMacroAreaHeaderSize && (*area)[6] == 1;
}

// Whether two macros are the same on the keyboard: their entries in the area are equal.
bool sameMacro(const MacroRecord &a, const MacroRecord &b, bool withNames) {
    // Compares the encoded bytes, so any difference the keyboard would store counts, names
    // included only when the area carries them.
    return model::encodeMacroArea(MacroList{a}, withNames) ==
           model::encodeMacroArea(MacroList{b}, withNames);
}

// A matrix entry with a macro's place replaced by its identity.
struct Token {
    MatrixEntry entry;
    int macro = 0;
    bool operator==(const Token &) const = default;
};

bool playsMacro(MatrixEntry e) { return e.cls == 5 && e.sub == 1; }

Token tokenOf(MatrixEntry e, const std::vector<int> &identityAt) {
    if (!playsMacro(e)) return {e, 0};
    // A place past the identity list gives kGone; the value is zeroed so two entries playing a
    // macro compare equal exactly when their identities do, whatever places they sit at.
    const int identity = e.value < identityAt.size() ? identityAt[e.value] : kGone;
    return {{e.cls, e.sub, 0}, identity};
}

std::string macroName(const MacroRecord &m) { return model::utf16ToUtf8(m.nameView()); }

// The record index of each key matrix position (0 for a position that names no key).
std::array<uint16_t, model::kMatrixPositions> recordsOf(const model::KeyMatrixBlock &defaults) {
    std::array<uint16_t, model::kMatrixPositions> at{};
    for (size_t p = 0; p < at.size(); ++p) {
        const uint16_t index =
            model::KeyTableIndexOf(model::KeyCodeOfEntry(model::entryAt(defaults, p)));
        // An index outside the block becomes 0, which the key merge below skips.
        at[p] = index < model::kRecordsPerBlock ? index : 0;
    }
    return at;
}

}  // namespace

MergeResult mergeEdits(const Base &kept, const model::KeyboardAreas &now,
                       const model::ProfileImage &working, const model::KeyMatrixBlock &defaults,
                       KeepOnConflict keep) {
    const model::KeyboardAreas &base = kept.areas;
    const model::ProfileImage b = model::decodeKeyboardAreas(base, defaults);
    const model::ProfileImage n = model::decodeKeyboardAreas(now, defaults);
    const MacroList &W = working.macros, &B = b.macros, &N = n.macros;
    // Whether names take part in macro comparisons follows the base's macro area.
    const bool names = carriesNames(base.macroArea);
    MergeResult out;

    // The base identity of each working macro (the place its id had) and of each macro
    // now (by name).
    std::vector<int> oursIdentity(W.size(), kGone), oursOf(B.size(), kGone);
    // Without a kept id, place i has id i + 1: an empty macroIds gives place 0 id 1.
    auto baseIdAt = [&kept](size_t i) {
        return i < kept.macroIds.size() ? kept.macroIds[i] : static_cast<uint16_t>(i + 1);
    };
    for (size_t w = 0; w < W.size(); ++w) {
        oursIdentity[w] = kOursNew + static_cast<int>(w);
        for (size_t i = 0; i < B.size(); ++i)
            if (baseIdAt(i) == W[w].id && oursOf[i] == kGone) {
                oursIdentity[w] = static_cast<int>(i);
                oursOf[i] = static_cast<int>(w);
                break;
            }
    }
    // The keys are views into B's records, valid while B lives.
    std::map<std::u16string_view, std::vector<int>> baseByName;
    for (size_t i = 0; i < B.size(); ++i)
        baseByName[B[i].nameView()].push_back(static_cast<int>(i));
    std::map<std::u16string_view, size_t> seen;
    std::vector<int> nowIdentity(N.size()), nowOf(B.size(), kGone);
    for (size_t j = 0; j < N.size(); ++j) {
        const auto &same = baseByName[N[j].nameView()];
        // k counts how often this name has come up so far: the second "A" on the keyboard pairs
        // with the second base "A", and a third, with only two in the base, is new.
        const size_t k = seen[N[j].nameView()]++;
        nowIdentity[j] = k < same.size() ? same[k] : kTheirsNew + static_cast<int>(j);
        if (k < same.size()) nowOf[static_cast<size_t>(same[k])] = static_cast<int>(j);
    }

    // The merged macro list in the keyboard's present order, with this program's changes,
    // then the macros another program deleted but this one changed (when ours is kept),
    // then this program's new ones. Where each side's macro went:
    std::vector<int> oursTo(W.size(), kGone), nowTo(N.size(), kGone);
    MacroList &R = out.merged.macros;
    auto put = [&R](const MacroRecord &m) {
        R.push_back(m);
        return static_cast<int>(R.size()) - 1;
    };
    auto conflict = [&](size_t i, int w, int j) {
        out.conflicts.push_back({-1, 0, "macro " + macroName(B[i]),
                                 w == kGone ? "deleted" : "changed",
                                 j == kGone ? "deleted" : "changed"});
    };
    for (size_t j = 0; j < N.size(); ++j) {
        const int i = nowIdentity[j];
        // A macro only the other program added is always kept, in its place.
        if (i >= kTheirsNew) {
            nowTo[j] = put(N[j]);
            continue;
        }
        const int w = oursOf[static_cast<size_t>(i)];
        // A working macro that is gone (w is kGone) means this program deleted it, which counts as
        // its change.
        const bool oursChanged =
            w == kGone || !sameMacro(W[static_cast<size_t>(w)], B[static_cast<size_t>(i)], names);
        const bool theirsChanged = !sameMacro(N[j], B[static_cast<size_t>(i)], names);
        bool takeOurs = oursChanged && !theirsChanged;
        if (oursChanged && theirsChanged) {
            // Both changed it alike: no conflict, and taking ours gives the same bytes.
            if (w != kGone && sameMacro(W[static_cast<size_t>(w)], N[j], names)) {
                takeOurs = true;
            } else {
                conflict(static_cast<size_t>(i), w, static_cast<int>(j));
                takeOurs = keep == KeepOnConflict::Ours;
            }
        }
        // The keyboard's version stays; our working macro maps to it, so our keys that play it
        // follow it.
        if (!takeOurs) {
            nowTo[j] = put(N[j]);
            if (w != kGone) oursTo[static_cast<size_t>(w)] = nowTo[j];
        } else if (w != kGone) {
            nowTo[j] = oursTo[static_cast<size_t>(w)] = put(W[static_cast<size_t>(w)]);
        }
    }
    // Base macros the other program deleted: a conflict only when this program changed them;
    // deleted by both or unchanged here, they go silently.
    for (size_t i = 0; i < B.size(); ++i) {
        const int w = oursOf[i];
        if (nowOf[i] != kGone || w == kGone || sameMacro(W[static_cast<size_t>(w)], B[i], names))
            continue;
        conflict(i, w, kGone);
        if (keep == KeepOnConflict::Ours)
            oursTo[static_cast<size_t>(w)] = put(W[static_cast<size_t>(w)]);
    }
    // A macro both sides added alike (the other program took this one's working file
    // before this one wrote it) is one macro, not two.
    std::vector<bool> paired(N.size(), false);
    for (size_t w = 0; w < W.size(); ++w) {
        // Only macros new in the working model are left to place.
        if (oursIdentity[w] < kOursNew) continue;
        for (size_t j = 0; j < N.size() && oursTo[w] == kGone; ++j)
            if (nowIdentity[j] >= kTheirsNew && !paired[j] && sameMacro(W[w], N[j], true)) {
                paired[j] = true;
                oursTo[w] = nowTo[j];
            }
        // Unpaired new macros go at the end of the list.
        if (oursTo[w] == kGone) oursTo[w] = put(W[w]);
    }
    // Ids become position + 1, the form the keyboard and MergeResult expect.
    for (size_t r = 0; r < R.size(); ++r) R[r].id = static_cast<uint16_t>(r + 1);

    // The keys, position by position.
    out.merged.assignments = std::make_unique<model::AssignmentTable>(*working.assignments);
    out.merged.texts = working.texts;
    std::vector<int> baseIdentity(B.size());
    // In the base, a macro's identity is its own position.
    for (size_t i = 0; i < B.size(); ++i) baseIdentity[i] = static_cast<int>(i);
    const auto records = recordsOf(defaults);
    for (int p = 0; p < 3; ++p) {
        const auto ps = static_cast<size_t>(p);
        // A profile missing from either side keeps the working keys unmerged.
        if (!base.matrices[ps] || !now.matrices[ps]) continue;
        const model::KeyMatrixBlock ours =
            model::EncodeKeyMatrix(working.assignments->block(p), defaults, W);
        model::AssignmentBlock merged = out.merged.assignments->block(p);
        std::array<bool, model::kRecordsPerBlock> fromNow{};
        for (size_t pos = 0; pos < model::kMatrixPositions; ++pos) {
            const uint16_t index = records[pos];
            if (index == 0) continue;
            const MatrixEntry nowEntry = model::entryAt(*now.matrices[ps], pos);
            // A key on the keyboard playing place 2 while that macro now sits at merged place 3,
            // or is gone, plays the wrong macro unless its profile is written too.
            if (playsMacro(nowEntry) &&
                (nowEntry.value >= N.size() || nowTo[nowEntry.value] != nowEntry.value))
                out.macrosMoved[ps] = true;
            const Token tb = tokenOf(model::entryAt(*base.matrices[ps], pos), baseIdentity);
            const Token tn = tokenOf(nowEntry, nowIdentity);
            const Token to = tokenOf(model::entryAt(ours, pos), oursIdentity);
            const bool oursChanged = !(to == tb), theirsChanged = !(tn == tb);
            // Theirs is taken where we changed nothing, or in a conflict when keep is Theirs.
            bool takeTheirs = !oursChanged;
            if (oursChanged && theirsChanged && !(to == tn)) {
                out.conflicts.push_back(
                    {p, index,
                     model::RecordDisplayName(index) + " (profile " + std::to_string(p + 1) + ")",
                     model::AssignmentTooltip(index, working.assignments->record(p, index), W),
                     model::AssignmentTooltip(index, n.assignments->record(p, index), N)});
                takeTheirs = keep == KeepOnConflict::Theirs;
            }
            // Only differing records are copied; fromNow marks them so their macro code is read as
            // a keyboard position.
            if (takeTheirs && !(tn == to)) {
                merged[index] = n.assignments->record(p, index);
                fromNow[index] = true;
            }
        }
        // Macro records point at the merged list: by the side they came from.
        for (size_t index = 0; index < model::kRecordsPerBlock; ++index) {
            KeyAssignment &r = merged[index];
            if (r.kind() != model::AssignmentType::Macro) continue;
            int to = kGone;
            if (fromNow[index]) {
                // Keyboard codes are 1-based places: code 3 maps through nowTo[2]; a code outside
                // the list gives kGone.
                if (r.code >= 1 && r.code <= N.size()) to = nowTo[r.code - 1];
            } else {
                const auto w = std::find_if(W.begin(), W.end(), [&r](const MacroRecord &m) {
                    // Working records name a macro by its id in the low 16 bits of the code.
                    return m.id == (r.code & 0xFFFF);
                });
                if (w != W.end()) to = oursTo[static_cast<size_t>(w - W.begin())];
            }
            // A macro with no place in the merged list turns the key back to its default.
            if (to == kGone) r.type = static_cast<uint16_t>(model::AssignmentType::Default);
            else r.code = static_cast<uint32_t>(to + 1);
        }
    }
    // The header is rewritten with the merged macro count and text size.
    model::writeProfileHeader(*out.merged.assignments, out.merged.macroCount(),
                              out.merged.texts.totalSize());
    return out;
}

Base baseOf(const model::ProfileImage &image, const model::KeyMatrixBlock &defaults) {
    Base base;
    // A model without assignments gives an empty base.
    if (!image.assignments) return base;
    for (int p = 0; p < 3; ++p)
        base.areas.matrices[static_cast<size_t>(p)] =
            model::EncodeKeyMatrix(image.assignments->block(p), defaults, image.macros);
    // Always with names, so the base can pair macros by name.
    base.areas.macroArea = model::encodeMacroArea(image.macros, true);
    for (const MacroRecord &m : image.macros) base.macroIds.push_back(m.id);
    return base;
}

// --- the base file ---
// "T44BASE2", then three matrices, the macro area and three light blocks, each a presence
// byte and, when present, its bytes (the macro area with its 32-bit length before them),
// the active profile as a presence byte and a byte, and the macro ids: a 16-bit count and
// the ids. Numbers are little-endian.

namespace {

constexpr std::string_view kBaseMagic = "T44BASE2";

void put32(std::string &out, uint32_t n) {
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<char>(n >> s));
}

// Reads the base file's fields in order; any read past the end marks it damaged.
struct BaseReader {
    const uint8_t *p, *end;
    bool ok = true;
    // ok is sticky: after one short read every later has() fails, and the caller checks ok once at
    // the end.
    bool has(size_t n) { return ok = ok && static_cast<size_t>(end - p) >= n; }
    uint32_t number(size_t bytes) {
        if (!has(bytes)) return 0;
        uint32_t n = 0;
        for (size_t i = 0; i < bytes; ++i) n |= uint32_t(*p++) << (8 * i);
        return n;
    }
    template <class Block>
    void block(std::optional<Block> &out) {
        // A presence byte of 0 leaves the block absent.
        if (number(1) == 0) return;
        Block b{};
        // A block cut short sets ok to false; loadBase then rejects the whole file.
        if (!has(b.size())) return;
        std::copy_n(p, b.size(), b.begin());
        p += b.size();
        out = b;
    }
};

}  // namespace

std::string baseFilePath() { return storage::WorkingProfilePath() + ".base"; }

bool saveBase(const std::string &path, const Base &base) {
    const model::KeyboardAreas &a = base.areas;
    std::string bytes(kBaseMagic);
    auto put = [&bytes](const auto &block) {
        bytes.push_back(block ? 1 : 0);
        if (block) bytes.append(reinterpret_cast<const char *>(block->data()), block->size());
    };
    for (const auto &m : a.matrices) put(m);
    bytes.push_back(a.macroArea ? 1 : 0);
    if (a.macroArea) {
        put32(bytes, static_cast<uint32_t>(a.macroArea->size()));
        bytes.append(reinterpret_cast<const char *>(a.macroArea->data()), a.macroArea->size());
    }
    for (const auto &l : a.lightBlocks) put(l);
    bytes.push_back(a.activeProfile ? 1 : 0);
    bytes.push_back(static_cast<char>(a.activeProfile.value_or(0)));
    // The id count as 16 bits, low byte first, as loadBase reads it with number(2).
    bytes.push_back(static_cast<char>(base.macroIds.size()));
    bytes.push_back(static_cast<char>(base.macroIds.size() >> 8));
    for (uint16_t id : base.macroIds) {
        bytes.push_back(static_cast<char>(id));
        bytes.push_back(static_cast<char>(id >> 8));
    }
    return base::writeFileAtomically(path, bytes);
}

std::optional<Base> loadBase(const std::string &path) {
    const auto text = base::readWholeFile(path, 1u << 20);
    // compare copes with a file shorter than the magic, which then does not match.
    if (!text || text->compare(0, kBaseMagic.size(), kBaseMagic) != 0) return std::nullopt;
    const auto *data = reinterpret_cast<const uint8_t *>(text->data());
    BaseReader in{data + kBaseMagic.size(), data + text->size()};
    Base base;
    model::KeyboardAreas &a = base.areas;
    for (auto &m : a.matrices) in.block(m);
    if (in.number(1) == 1) {
        const uint32_t n = in.number(4);
        // The stated length is checked against the bytes left before the copy.
        if (!in.has(n)) return std::nullopt;
        a.macroArea = std::vector<uint8_t>(in.p, in.p + n);
        in.p += n;
    }
    for (auto &l : a.lightBlocks) in.block(l);
    const bool active = in.number(1) == 1;
    const uint32_t profile = in.number(1);
    // The profile byte is always there; it only counts when the presence byte is 1.
    if (active) a.activeProfile = static_cast<int>(profile);
    const uint32_t count = in.number(2);
    for (uint32_t i = 0; i < count && in.ok; ++i)
        base.macroIds.push_back(static_cast<uint16_t>(in.number(2)));
    // Bytes left over after the ids mark the file damaged as well.
    if (!in.ok || in.p != in.end) return std::nullopt;
    return base;
}

}  // namespace t44::session
