#pragma once
// What a key button of the keyboard picture says about its key's assignment: the tooltip
// (the key's name, then what it does, built from language texts), the assigned mark, and
// a compact legend drawn on the button so the whole profile reads at a glance (the target
// key's short name, a macro's name, a media or function symbol). No widgets: the keyboard
// view turns a KeyFace into the button's tooltip, mark and legend.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/IniFile.h"
#include "model/KeyAssignment.h"
#include "model/KeyCodes.h"
#include "model/Macros.h"

namespace t44::model {

// A language key of section TEXT to its text ("#Error" when missing).
using TextSource = std::function<std::string(std::string_view key)>;

// Section TEXT of the current language, read from the language file once and indexed by
// key. Every text is still looked up when it is shown; a redraw of the whole keyboard,
// which shows a few hundred of them, reads the file one time instead of once per text,
// and finds each text without going through the file's lines.
class TextSnapshot {
public:
    using Texts = std::unordered_map<std::string, std::string>;  // lower-case key -> text
    explicit TextSnapshot(const std::string &languageFile);
    // The language file of the current language, as LangText would read it now. The texts
    // are read again only when the language or the file (its time or size) changed.
    static TextSnapshot current();
    std::string operator()(std::string_view key) const;
    TextSource source() const {
        return [this](std::string_view key) { return (*this)(key); };
    }

private:
    explicit TextSnapshot(std::shared_ptr<const Texts> texts) : texts_(std::move(texts)) {}
    std::shared_ptr<const Texts> texts_;
};

struct KeyFace {
    std::string tooltip;
    bool marked = false;  // the assigned mark: on for every type but Default
    std::string legend;  // empty exactly when the key is Default
    friend bool operator==(const KeyFace &, const KeyFace &) = default;
};

// The id and name of each working macro: what a redraw copies out of the model under the
// model lock (the macros' actions are not needed to name them).
struct MacroName {
    uint16_t id;
    std::u16string name;
};
using MacroNames = std::vector<MacroName>;
MacroNames MacroNamesOf(const MacroList &macros);

// The key's name in tooltips: KeyDisplayName for a key, "G%d" (1..9) for G index 0..8.
std::string KeyButtonName(KeyCode code, const TextSource &texts);
std::string GKeyName(int gIndex);

// The tooltip, mark and legend of a key named `keyName` with `record`. `macros` is the
// working macros' names (a Macro record shows the name of the macro whose id equals its
// code, nothing when there is none); `recordText` is the record's TextTable entry
// (program path or text block), shown only in the legend.
KeyFace DescribeKey(const std::string &keyName, const KeyAssignment &record,
                    const MacroNames &macros, std::u16string_view recordText,
                    const TextSource &texts);

// Legend pieces. The short name of a key as its cap says it ("Esc", "A", "PgUp"), the
// mouse buttons and wheel by symbol, any other key by its display name.
std::string ShortKeyName(KeyCode code, const TextSource &texts);
// Symbols of the 18 multimedia keys (ConsumerKeyTable index) and of the keyboard's 11
// functions; "?" and "Fn%d" outside those ranges.
std::string MediaLegend(uint32_t index);
std::string FunctionLegend(uint32_t code);

}  // namespace t44::model
