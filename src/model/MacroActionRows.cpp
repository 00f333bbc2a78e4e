/*
 * Keeps the action list's rules: ParseTypedDelay turns typed text into a bounded, rounded delay,
 * and MacroActionRows keeps the rows vector and the selected index in step through load, add,
 * remove, move and clear. Each of these leaves selected_ either -1 or a valid row index. storeInto
 * copies the rows into a record and zeroes the slots after them.
 */
#include "model/MacroActionRows.h"

#include <algorithm>

namespace t44::model {

TypedDelay ParseTypedDelay(std::string_view text) {
    TypedDelay result;
    uint64_t value = 0;
    size_t digits = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Saturates well above the maximum, so any long run of digits reads as too long.
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'),
                                   10ull * kMaxTypedDelayMs);
        ++digits;
    }
    if (digits == 0) return result;
    // Example: "40005" reads 40005, which is above the maximum, so it becomes 40000 with tooLong
    // set; "1234x" reads 1234 and is rounded down to 1230.
    if (value > kMaxTypedDelayMs) {
        result.tooLong = true;
        value = kMaxTypedDelayMs;
    }
    result.value = static_cast<uint32_t>(value - value % kTypedDelayStepMs);
    return result;
}

void MacroActionRows::select(int row) {
    selected_ = row >= 0 && static_cast<size_t>(row) < rows_.size() ? row : -1;
}

void MacroActionRows::load(std::span<const MacroAction> actions) {
    // Only the first kMaxRows actions are copied.
    rows_.assign(actions.begin(),
                 actions.begin() + static_cast<ptrdiff_t>(std::min(actions.size(), kMaxRows)));
    for (MacroAction &a : rows_)
        if (a.state > 1) a.state = kPress;
    selected_ = -1;
}

int MacroActionRows::add(MacroAction action, bool afterSelection, bool keepDelay, bool selectNew) {
    if (rows_.size() >= kMaxRows) return -1;
    if (action.state > 1) action.state = kPress;
    size_t at = rows_.size();
    // With a selection the row goes in at selected_ + 1; with no selection it goes at the end even
    // when afterSelection is set.
    if (afterSelection && selected_ >= 0) at = static_cast<size_t>(selected_) + 1;
    if (!keepDelay) {
        if (at == 0) {
            action.delay = 0;
        } else {
            // Example: if the earlier row has delay 500 and the new action 120, the earlier row
            // now pauses 120 and the new row 500.
            std::swap(rows_[at - 1].delay, action.delay);
        }
    }
    rows_.insert(rows_.begin() + static_cast<ptrdiff_t>(at), action);
    if (selectNew) selected_ = static_cast<int>(at);
    else if (selected_ >= static_cast<int>(at)) ++selected_;  // the selection stays on its row
    return static_cast<int>(at);
}

bool MacroActionRows::removeSelected() {
    if (selected_ < 0) return false;
    rows_.erase(rows_.begin() + selected_);
    // Removing the last row moves the selection to the new last row; emptying the list gives -1.
    if (static_cast<size_t>(selected_) >= rows_.size())
        selected_ = static_cast<int>(rows_.size()) - 1;
    return true;
}

void MacroActionRows::clear() {
    rows_.clear();
    selected_ = -1;
}

bool MacroActionRows::moveSelected(RowMove move) {
    if (selected_ < 0) return false;
    const int last = static_cast<int>(rows_.size()) - 1;
    int target = selected_;
    switch (move) {
    case RowMove::Top: target = 0; break;
    case RowMove::Up: target = selected_ - 1; break;
    case RowMove::Down: target = selected_ + 1; break;
    case RowMove::Bottom: target = last; break;
    }
    // Because of the clamp, Up on row 0 or Down on the last row yields the same index, so nothing
    // moves and false is returned.
    target = std::clamp(target, 0, last);
    if (target == selected_) return false;
    const MacroAction row = rows_[static_cast<size_t>(selected_)];
    rows_.erase(rows_.begin() + selected_);
    rows_.insert(rows_.begin() + target, row);
    selected_ = target;
    return true;
}

void MacroActionRows::storeInto(MacroRecord &record) const {
    std::copy(rows_.begin(), rows_.end(), record.actions.begin());
    // The fill clears any actions that an earlier, longer list left in the record.
    std::fill(record.actions.begin() + static_cast<ptrdiff_t>(rows_.size()), record.actions.end(),
              MacroAction{});
    record.actionCount = static_cast<uint16_t>(rows_.size());
}

}  // namespace t44::model
