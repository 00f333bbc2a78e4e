#pragma once
// The macro page's own copies of the macros while the composite editor is shown: the
// list of records, the macro shown in the action list (its rows and play count are edited
// here and saved into its record when another macro is shown or the list is committed),
// the naming of new macros, deletion, and the commit that makes the list the working
// MacroList. Nothing reaches the working model before commit().
//
// A record made here carries isNew = 1 until it is committed: a key record naming the id
// of a new record was made for an older macro that has gone, so commit resets it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ConfigImage.h"
#include "model/MacroActionRows.h"
#include "model/Macros.h"

namespace t44::model {

inline constexpr int kMinLoopCount = 1;
inline constexpr int kMaxLoopCount = 255;

// The loop-count field after a change: the text to put in its place, or none when the
// text is a number 1-255. Above 255 gives "255"; below 1, empty or not a number gives "1".
std::optional<std::string> LoopCountReplacement(std::string_view text);
// The number a loop-count text stands for (after LoopCountReplacement).
int LoopCountOfText(std::string_view text);

// Case-insensitive "begins with", as a drop-down list's prefix search compares: ASCII and
// the Latin-1 letters fold to lower case.
bool BeginsWithNoCase(std::u16string_view text, std::u16string_view prefix);

// The macro memory meter's figures for a macro list against the keyboard's macro area.
struct MacroMemoryFigures {
    MacroAreaSizes sizes;
    uint32_t capacity = 0;
    MacroImageFit fit = MacroImageFit::WithNames;
};

// Which records a commit changed.
struct MacroCommitResult {
    bool committed = false;  // the list became the working MacroList
    bool recordsChanged = false;  // a key record was reset or given the first macro
    std::vector<size_t> resetRecords;  // record numbers (0-2047) that became Default
};

class MacroListEdit {
public:
    enum class AddResult { Added, TooMany };

    // LoadMacroList: copies of the macros in list order, isNew cleared; none shown.
    void load(const MacroList &macros);
    // Empties the list and the rows (the editor closes).
    void clear();

    const MacroList &items() const { return items_; }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // Position of the shown macro, -1 for none.
    int current() const { return current_; }
    const MacroRecord *shown() const;

    MacroActionRows &rows() { return rows_; }
    const MacroActionRows &rows() const { return rows_; }
    int loopCount() const { return loopCount_; }
    void setLoopCount(int count) { loopCount_ = count; }

    // LoadShownMacro: shows the macro at `position` (rows and loop count from its record);
    // a position outside the list shows none.
    void show(int position);
    // SaveShownMacro: the shown macro's record takes the rows and the loop count.
    void saveShown();
    // Selecting another macro in the list: the shown one is saved, the other shown.
    void select(int position);
    // The position of the macro with this id (low 16 bits), -1 when none has it.
    int positionOfId(uint32_t id) const;

    // Add macro: named `prefix` and the next number whose name no item begins with, id
    // the smallest of 1-100 no item has; appended, shown. TooMany at 100 macros.
    AddResult add(std::u16string_view prefix);
    // Typing in the list's edit field: renames the shown macro; with an empty list it
    // makes a macro of that name at position 0. With macros but none shown there is no
    // record to name and the text is ignored (false).
    bool rename(std::u16string_view text);

    // ConfirmMacroDelete's search: whether the shown macro must be asked about before it
    // goes, that is whether it is not new and a key record of any profile plays it.
    bool deleteNeedsQuestion(const AssignmentTable &table) const;
    // Removes the shown macro and shows the one before it (or the first). False when
    // nothing is shown.
    bool removeShown();

    // Bytes the macro area would need for the list as it stands now (the shown macro's
    // unsaved rows included).
    MacroAreaSizes sizes() const;
    MacroMemoryFigures meter(uint32_t capacity) const;

    // CommitMacroList: saves the shown macro, resets the key records of every profile
    // that name a macro no longer in the list (or a new one under a reused id), gives the
    // records with id 0 the first macro, and installs copies of the list (isNew cleared)
    // as the working MacroList, all under the model lock. When no memory can be had for
    // the new list, nothing changes (committed false).
    MacroCommitResult commit(ConfigImage &image);
    // The same on a table and a list directly.
    MacroCommitResult commitInto(AssignmentTable *table, MacroList &working);

private:
    MacroList items_;
    int current_ = -1;
    int newMacroCounter_ = 0;
    MacroActionRows rows_;
    int loopCount_ = 1;
};

}  // namespace t44::model
