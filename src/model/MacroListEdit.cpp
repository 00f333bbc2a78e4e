/*
 * Keeps an editable copy of the macro list, with one shown macro whose action rows and loop count
 * live in rows_ and loopCount_ until saveShown writes them back into its record. Every path that
 * shows another macro, adds one or commits saves the shown one first, so edits survive switching.
 * New records carry isNew until commitInto, which remaps or resets the key records that play
 * macros, clears isNew and swaps the copies into the working list.
 */
#include "model/MacroListEdit.h"

#include <algorithm>
#include <new>

namespace t44::model {
namespace {

// Folds only ASCII and Latin-1 capitals, so 'Ä' (0xC4) becomes 'ä' (0xE4); every other character
// compares as it is.
char16_t foldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
    // Latin-1 capitals À-Þ, except the multiplication sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
    return c;
}

// A fresh record as Add macro makes it: all bytes 0 but the name, one play, new, the id.
MacroRecord newRecord(std::u16string_view name, uint16_t id) {
    MacroRecord r;
    r.setName(name);
    r.cycles = 1;
    r.isNew = 1;
    r.id = id;
    return r;
}

// std::to_string gives ASCII digits, so each widens to the same UTF-16 digit.
std::u16string decimal(int n) {
    std::u16string s;
    for (char c : std::to_string(n)) s += static_cast<char16_t>(c);
    return s;
}

}  // namespace

// Any run of digits returns "255" as soon as the running value passes 255, so a long run never
// overflows: "300" goes 3, 30, 300 and gives "255"; "0" gives "1"; "12a" gives "1".
std::optional<std::string> LoopCountReplacement(std::string_view text) {
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::string("1");
    long value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
        if (value > kMaxLoopCount) return std::string("255");
    }
    if (value < kMinLoopCount) return std::string("1");
    return std::nullopt;
}

// The digits used are always 1-255 once replaced, so the result is in that range.
int LoopCountOfText(std::string_view text) {
    const std::optional<std::string> replaced = LoopCountReplacement(text);
    const std::string_view digits = replaced ? std::string_view(*replaced) : text;
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

bool BeginsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (foldCase(text[i]) != foldCase(prefix[i])) return false;
    return true;
}

void MacroListEdit::load(const MacroList &macros) {
    items_ = macros;
    // Loaded macros count as existing: deleteNeedsQuestion may ask about them and commit keeps key
    // records that play them.
    for (MacroRecord &r : items_) r.isNew = 0;
    current_ = -1;
    rows_.clear();
    loopCount_ = 1;
}

void MacroListEdit::clear() {
    // Swapping with an empty list also gives up its storage, which clear() alone need not do.
    MacroList().swap(items_);
    current_ = -1;
    rows_.clear();
    loopCount_ = 1;
}

const MacroRecord *MacroListEdit::shown() const {
    return current_ >= 0 && static_cast<size_t>(current_) < items_.size()
               ? &items_[static_cast<size_t>(current_)]
               : nullptr;
}

void MacroListEdit::show(int position) {
    current_ = position >= 0 && static_cast<size_t>(position) < items_.size() ? position : -1;
    if (const MacroRecord *r = shown()) {
        rows_.load(r->usedActions());
        // cycles is a byte, so a damaged 0 is shown as 1.
        loopCount_ = std::clamp<int>(r->cycles, kMinLoopCount, kMaxLoopCount);
    } else {
        rows_.clear();
    }
}

void MacroListEdit::saveShown() {
    if (!shown()) return;
    MacroRecord &r = items_[static_cast<size_t>(current_)];
    // setLoopCount takes any int, so the value is clamped before it narrows to a byte.
    r.cycles = static_cast<uint8_t>(std::clamp(loopCount_, kMinLoopCount, kMaxLoopCount));
    rows_.storeInto(r);
}

void MacroListEdit::select(int position) {
    // The save must come first: show reloads rows_, which would drop the unsaved edits.
    saveShown();
    show(position);
}

int MacroListEdit::positionOfId(uint32_t id) const {
    const uint16_t wanted = static_cast<uint16_t>(id);
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].id == wanted) return static_cast<int>(i);
    return -1;
}

MacroListEdit::AddResult MacroListEdit::add(std::u16string_view prefix) {
    if (items_.size() >= kMaxMacros) return AddResult::TooMany;
    // Numbering starts again at 1 once the list is empty.
    if (items_.empty()) newMacroCounter_ = 0;
    std::u16string name;
    // A name that begins another macro's name would find that macro in the list's prefix
    // search; the counter moves on until no name begins with the new one. Names are
    // finite, so a long enough number always ends the search.
    for (;;) {
        // With items "Macro1" and "Macro10" and prefix "Macro", 1 gives "Macro1", which both begin
        // with; 2 gives the free "Macro2".
        ++newMacroCounter_;
        name = std::u16string(prefix) + decimal(newMacroCounter_);
        const bool taken = std::any_of(items_.begin(), items_.end(), [&](const MacroRecord &r) {
            return BeginsWithNoCase(r.nameView(), name);
        });
        if (!taken) break;
    }
    uint16_t id = 1;
    while (positionOfId(id) >= 0) ++id;  // at most 99 items: a free id below 101 exists
    // Saved before the append so the old shown macro keeps its rows when the new one is shown.
    saveShown();
    items_.push_back(newRecord(name, id));
    show(static_cast<int>(items_.size()) - 1);
    return AddResult::Added;
}

bool MacroListEdit::rename(std::u16string_view text) {
    if (items_.empty()) {
        // The name is taken as typed; the new-name counter is not touched.
        items_.push_back(newRecord(text, 1));
        show(0);
        return true;
    }
    if (!shown()) return false;
    items_[static_cast<size_t>(current_)].setName(text);
    return true;
}

bool MacroListEdit::deleteNeedsQuestion(const AssignmentTable &table) const {
    const MacroRecord *r = shown();
    // A new macro is never asked about, since no key record can play it yet.
    if (!r || r->isNew) return false;
    return std::any_of(table.records.begin(), table.records.end(), [&](const KeyAssignment &k) {
        return k.kind() == AssignmentType::Macro && static_cast<uint16_t>(k.code) == r->id;
    });
}

bool MacroListEdit::removeShown() {
    if (!shown()) return false;
    items_.erase(items_.begin() + current_);
    // Erasing position 0 shows the new first macro, or none when the list is now empty; the
    // removed macro's rows are dropped unsaved.
    show(current_ == 0 ? 0 : current_ - 1);
    return true;
}

MacroAreaSizes MacroListEdit::sizes() const {
    // The same sum as macroAreaSizes, with the shown macro's rows in place of its record.
    uint64_t minimal = kMacroAreaHeaderSize + 2 * items_.size(), names = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        const size_t actions =
            static_cast<int>(i) == current_ ? rows_.size() : items_[i].usedActions().size();
        minimal += 4 + 4 * actions;
        names += 2 * items_[i].nameLength();
    }
    return {static_cast<uint32_t>(minimal), static_cast<uint32_t>(minimal + names)};
}

MacroMemoryFigures MacroListEdit::meter(uint32_t capacity) const {
    MacroMemoryFigures f;
    f.sizes = sizes();
    f.capacity = capacity;
    f.fit = macroImageFit(f.sizes, capacity);
    return f;
}

MacroCommitResult MacroListEdit::commit(ConfigImage &image) {
    auto model = image.model();  // holds the model lock until the list is installed
    return commitInto(model->assignments.get(), model->macros);
}

MacroCommitResult MacroListEdit::commitInto(AssignmentTable *table, MacroList &working) {
    MacroCommitResult result;
    MacroList next;
    try {
        // Reserving first means a failed allocation returns before the table, the shown record or
        // the working list is touched.
        next.reserve(items_.size());
    } catch (const std::bad_alloc &) {
        return result;
    }
    saveShown();
    // A null table skips the key-record pass; the list is still installed.
    if (table) {
        for (size_t n = 0; n < table->records.size(); ++n) {
            KeyAssignment &k = table->records[n];
            if (k.kind() != AssignmentType::Macro) continue;
            const uint16_t id = static_cast<uint16_t>(k.code);
            // A Macro record with id 0 takes the first macro's id; with an empty list it stays 0.
            if (id == 0) {
                if (!items_.empty()) {
                    k.code = items_.front().id;
                    result.recordsChanged = true;
                }
                continue;
            }
            const int at = positionOfId(id);
            // An id matching a new record was made for a macro since removed, so it is reset like
            // a missing id.
            if (at < 0 || items_[static_cast<size_t>(at)].isNew) {
                k.type = static_cast<uint16_t>(AssignmentType::Default);
                result.resetRecords.push_back(n);
                result.recordsChanged = true;
            }
        }
    }
    for (MacroRecord &r : items_) {
        // isNew is cleared in the editor's own list too, so a later commit treats these macros as
        // existing.
        r.isNew = 0;
        next.push_back(r);
    }
    // The swap installs the list in one step after every copy has been made.
    working.swap(next);
    result.committed = true;
    return result;
}

}  // namespace t44::model
