#pragma once
// The rows of the macro page's action list: one MacroAction per row, in playing order,
// and the selected row. The list widget shows these rows; every rule about them lives
// here.
//
// A row's delay is the pause after its action. Adding an action without keeping its
// delay hands the delay over: the row before the new one takes the action's delay (the
// pause that led up to the new action) and gives its old delay to the new row. So a
// recording inserted after row s leaves row s with the pause until the first recorded
// event, and the last recorded row with the pause row s had before.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/Macros.h"

namespace t44::model {

// The longest delay typed by hand, and the step such delays are rounded down to.
inline constexpr uint32_t kMaxTypedDelayMs = 40000;
inline constexpr uint32_t kTypedDelayStepMs = 10;

// What a typed delay becomes.
struct TypedDelay {
    std::optional<uint32_t> value;  // none: the text leaves the delay as it was
    bool tooLong = false;  // above the maximum: the user is told, the maximum is kept
};
// A delay typed into the delay cell: empty text (or text that starts with no digit)
// changes nothing; above 40000 gives 40000 and tooLong; the value is rounded down to a
// multiple of 10. Leading digits are read; anything after them is ignored.
TypedDelay ParseTypedDelay(std::string_view text);

enum class RowMove { Top, Up, Down, Bottom };

class MacroActionRows {
public:
    static constexpr size_t kMaxRows = kMaxMacroActions;  // 2000

    const std::vector<MacroAction> &rows() const { return rows_; }
    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const MacroAction &at(size_t row) const { return rows_[row]; }

    // The selected row, -1 for none.
    int selected() const { return selected_; }
    // Selects a row; a row outside the list selects none.
    void select(int row);

    // Replaces the rows by the actions as they stand (delays kept, no selection). Actions
    // beyond 2000 are not loaded; a state above 1 reads as a press.
    void load(std::span<const MacroAction> actions);

    // AddActionRow: adds a copy of `action` at the end, or after the selected row with
    // `afterSelection`. Without `keepDelay` the delay is handed over (see above); a row at
    // position 0 then gets 0. With `selectNew` the new row becomes the selected one.
    // Returns the new row's position, or -1 when the list already holds 2000 rows.
    int add(MacroAction action, bool afterSelection, bool keepDelay, bool selectNew);

    // Removes the selected row; the next row becomes selected, or the previous one when
    // the last row was removed. False when no row is selected.
    bool removeSelected();
    void clear();
    // Moves the selected row to the top, up one, down one or to the bottom; it keeps its
    // action and delay and stays selected. False when nothing moved.
    bool moveSelected(RowMove move);

    void setKey(size_t row, KeyCode key) { rows_[row].key = key; }
    void setState(size_t row, uint16_t state) { rows_[row].state = state > 1 ? 0 : state; }
    void setDelay(size_t row, uint32_t delay) { rows_[row].delay = delay; }

    // Writes the rows into a record's actions and action count.
    void storeInto(MacroRecord &record) const;

private:
    std::vector<MacroAction> rows_;
    int selected_ = -1;
};

}  // namespace t44::model
