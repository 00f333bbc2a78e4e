// key: what each key and G key of a profile does, shown and changed one key at a time.
// A change is stored the way the composite key editor stores it and applied the way the
// window's Apply applies it.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Cli.h"
#include "WorkingModel.h"
#include "model/ConfigImage.h"
#include "model/KeyEdit.h"
#include "model/KeyNames.h"
#include "model/KeyboardPicture.h"
#include "model/StorableValues.h"
#include "storage/ProfileJson.h"

namespace t44::cli {
namespace {

using model::AssignmentType;

// Every argument error of this command goes through here, so each message is reported under the
// command name "key".
int usage(const std::string &why) { return usageFail("key", why); }

// The records `key` lists and changes: the keys of the keyboard picture, then G1..G9.
std::vector<size_t> keyboardRecords() {
    // The order is the listing order: the keyboard picture's keys in table order, each turned from
    // its key code into its record index, then the G keys.
    std::vector<size_t> records;
    for (const model::KeyButton &k : model::KeyButtonTable)
        records.push_back(model::KeyTableIndexOf(k.keyCode));
    // The G records are consecutive from kGKeyRecord, one for each entry of GKeyControlIds.
    for (size_t g = 0; g < model::GKeyControlIds.size(); ++g)
        records.push_back(model::kGKeyRecord + g);
    return records;
}

// A name is accepted only when its record is one of keyboardRecords(). A name that resolves to
// some other record is refused the same way as an unknown name: nullopt, with no message of its
// own.
std::optional<size_t> keyboardRecord(const std::string &name) {
    auto index = model::RecordIndexFromName(name);
    if (!index) return std::nullopt;
    for (size_t r : keyboardRecords())
        if (r == *index) return r;
    return std::nullopt;
}

// The change asked for, checked before anything is read or written.
struct Change {
    AssignmentType type = AssignmentType::Default;
    // Holds the key code, the mouse code, or the media or function index. For a macro it stays 0
    // here, and runKey later puts the macro's id into it. It stays 0 for default and disable.
    uint32_t code = 0;
    std::string macro;  // for Macro: resolved against the working macros
    std::optional<uint8_t> cycles;  // for Macro: --repeat, the macro's new cycles
};

// `words` are the words after "set". On any problem the result is nullopt and `error` holds the
// message. Nothing is looked up in the profile or the keyboard here.
std::optional<Change> parseChange(const std::vector<std::string> &words,
                                  std::optional<std::string> repeat, std::string &error) {
    Change c;
    const std::string kind = words.empty() ? "" : words[0];
    // Wants exactly n words, the target's kind included. For example "set mouse" has 1 word where
    // 2 are needed and gives "'set mouse' needs a value", while "set default x" gives "too many
    // words after 'set default'".
    auto needs = [&](size_t n) {
        if (words.size() == n) return true;
        error = words.size() < n ? "'set " + kind + "' needs a value"
                                 : "too many words after 'set " + kind + "'";
        return false;
    };
    if (words.empty()) {
        error = "'set' needs a target";
        return std::nullopt;
    }
    // --repeat is refused for every kind but macro before the kind's own words are checked, so
    // "set A --repeat 3" fails here.
    if (repeat && kind != "macro") {
        error = "--repeat goes with 'set macro'";
        return std::nullopt;
    }
    if (kind == "default" || kind == "disable") {
        if (!needs(1)) return std::nullopt;
        c.type = kind == "default" ? AssignmentType::Default : AssignmentType::Disabled;
    } else if (kind == "mouse") {
        if (!needs(2)) return std::nullopt;
        c.type = AssignmentType::Key;
        // A word that matches no choice leaves code at 0, and the check below treats 0 as unknown.
        for (const model::MouseChoice &m : model::MouseChoiceList)
            if (words[1] == m.word) c.code = m.code;
        if (!c.code) {
            error = "unknown mouse action '" + words[1] +
                    "' (left, right, middle, wheel-up, wheel-down)";
            return std::nullopt;
        }
    } else if (kind == "media" || kind == "function") {
        if (!needs(2)) return std::nullopt;
        const bool media = kind == "media";
        auto index =
            media ? model::MediaIndexFromName(words[1]) : model::FunctionIndexFromName(words[1]);
        if (!index) {
            error = media ? model::noMediaText(words[1]) : model::noFunctionText(words[1]);
            return std::nullopt;
        }
        c.type = media ? AssignmentType::Multimedia : AssignmentType::Function;
        c.code = *index;
    } else if (kind == "macro") {
        if (!needs(2)) return std::nullopt;
        c.type = AssignmentType::Macro;
        c.macro = words[1];
        if (repeat) {
            const std::string &r = *repeat;
            // The limit of three digits keeps std::stoi from overflowing. For example "300" passes
            // the digit test but fails the range, "0" fails the lower bound, and "+5" or "-1" fail
            // the digit test.
            const bool ok = !r.empty() && r.size() <= 3 &&
                            r.find_first_not_of("0123456789") == std::string::npos &&
                            std::stoi(r) >= 1 && std::stoi(r) <= 255;
            if (!ok) {
                error = "--repeat takes 1..255";
                return std::nullopt;
            }
            // The range was already checked to be 1..255, so the value fits in uint8_t.
            c.cycles = static_cast<uint8_t>(std::stoi(r));
        }
    } else {
        // Any other first word is read as the name of a key to send, and it must stand alone.
        if (!needs(1)) return std::nullopt;
        auto code = model::KeyCodeFromName(kind);
        // keyTargetProblem gets the lookup result, possibly empty, together with the word. Only
        // when it reports no problem is *code used.
        if (auto problem = model::keyTargetProblem(code, kind)) {
            error = *problem;
            return std::nullopt;
        }
        c.type = AssignmentType::Key;
        c.code = *code;
    }
    return c;
}

// What a key does as the key buttons' tooltips say it; a disabled key says so after the arrow.
std::string keyText(size_t index, const model::KeyAssignment &r, const model::MacroList &macros) {
    std::string text = model::AssignmentTooltip(index, r, macros);
    if (r.kind() == AssignmentType::Disabled) text += "disabled";
    return text;
}

std::string keyJson(int profile, size_t index, const model::ProfileImage &image,
                    const std::optional<std::string> &onKeyboard) {
    // The record number combines profile and index, and it picks the record out of the flat
    // records array.
    const size_t number = model::recordNumber(profile, index);
    const model::KeyAssignment &r = image.assignments->records[number];
    storage::Json j;
    j["key"] = model::RecordShortName(index);
    j["name"] = model::RecordDisplayName(index);
    j["text"] = keyText(index, r, image.macros);
    const storage::Json assignment = storage::assignmentToJson(index, r, image.texts, number, true);
    // The assignment's fields are copied in after key, name and text, so a field with one of those
    // names would replace it.
    for (auto it = assignment.begin(); it != assignment.end(); ++it) j[it.key()] = it.value();
    if (onKeyboard) j["keyboardText"] = *onKeyboard;
    // This is a compact dump without ASCII escaping. Invalid UTF-8 is replaced instead of raising
    // an error.
    return j.dump(-1, ' ', false, storage::Json::error_handler_t::replace);
}

// The keys as the working profile holds them. A key the keyboard (when there is one) holds
// otherwise says what the keyboard holds, and a note after the list says the working
// profile is not on the keyboard.
void show(int profile, const std::vector<size_t> &records, bool json, bool list,
          const std::optional<model::ProfileImage> &keyboard) {
    auto working = session().image().model();
    size_t stale = 0;
    // A listing wraps the objects in {"profile":P,"keys":[...]}, with P counted from 1. A single
    // key prints its object alone.
    if (json && list) std::printf("{\"profile\":%d,\"keys\":[", profile + 1);
    for (size_t i = 0; i < records.size(); ++i) {
        const size_t index = records[i];
        const std::string text =
            keyText(index, working->assignments->record(profile, index), working->macros);
        std::optional<std::string> held;
        if (keyboard) {
            std::string k =
                keyText(index, keyboard->assignments->record(profile, index), keyboard->macros);
            // Working profile and keyboard are compared by their shown text, so two records with
            // the same tooltip text count as the same.
            if (k != text) held = std::move(k);
        }
        // This counts the keys whose held text differs from the working profile, adding 1 for each
        // one that has a held text.
        stale += held.has_value();
        if (json)
            std::printf("%s%s", i ? "," : "", keyJson(profile, index, *working, held).c_str());
        else
            std::printf(
                "%-14s %s%s\n", model::RecordShortName(index).c_str(), text.c_str(),
                held ? ("   (not on the keyboard, which holds: " + *held + ")").c_str() : "");
    }
    if (json) std::printf(list ? "]}\n" : "\n");
    std::fflush(stdout);
    // Passes the singular or plural noun that matches the count of differing keys.
    noteStale("key", stale, stale == 1 ? "key" : "keys");
}

int runKey(CliContext &ctx) {
    const std::vector<std::string> &args = ctx.args;
    std::optional<std::string> repeat;
    // An option can be given with an empty value, and parseChange rejects that for macro.
    if (auto given = ctx.options.find("--repeat"); given != ctx.options.end())
        repeat = given->second;
    const bool noApply = ctx.has("--no-apply");
    std::string error;
    std::optional<size_t> index;
    // The first word, when given, must name a keyboard record. index is assigned inside the
    // condition.
    if (!args.empty() && !(index = keyboardRecord(args[0])))
        return usage("'" + args[0] +
                     "' is not a key of the keyboard (A, F12, RightCtrl, G1 ... G9)");
    std::optional<Change> change;
    if (args.size() > 1) {
        if (args[1] != "set") return usage("expected 'set' after the key, got '" + args[1] + "'");
        // Everything after "set" is the target. For example "G1 set macro Build" passes {"macro",
        // "Build"}.
        if (!(change = parseChange({args.begin() + 2, args.end()}, repeat, error)))
            return usage(error);
    } else if (repeat || noApply) {
        return usage("--repeat and --no-apply go with 'set'");
    }

    // --no-apply stores the change without the keyboard, as 'macro ... --no-apply' does; only
    // the profile must then be named when no keyboard tells which one is active.
    std::optional<int> asked;
    if (int r = askedProfile(ctx, asked); r != kExitOk) return r;
    // The keyboard is only opened here to learn the active profile. With --profile named,
    // --no-apply needs no keyboard at all.
    if (noApply && !asked && !tryOpenKeyboard())
        return usage("no keyboard tells which profile is active; name it with --profile 1, 2 or 3");
    int profile = 0;
    if (int r = chooseProfile(ctx.command, asked, profile, !noApply); r != kExitOk) return r;
    // The working model is loaded before either listing or changing, because both read
    // session().image().
    if (int r = loadWorkingModel("key"); r != kExitOk) return r;
    if (!change) {
        std::optional<model::ProfileImage> keyboard;
        if (int r = readForListing("key", keyboard); r != kExitOk) return r;
        // With no KEY every record is listed, and the JSON output is then wrapped as a list.
        show(profile, index ? std::vector<size_t>{*index} : keyboardRecords(), ctx.json, !index,
             keyboard);
        return kExitOk;
    }
    // A change reaches this point only when args has at least two words, so args[0] was checked
    // and index holds a value. A key that plays no macro stores a loop count of 1.
    uint16_t loopCount = 1;
    if (change->type == AssignmentType::Macro) {
        auto image = session().image().model();
        // The macro is looked up by name or id in the working image's macros. A miss is a usage
        // error carrying findMacro's message.
        auto position = findMacro(image->macros, change->macro, error);
        if (!position) return usage(error);
        // The keyboard plays a macro its own cycles times, on every key that plays it:
        // --repeat sets them, as the editor's loop count does, and the key's record
        // carries the same count.
        model::MacroRecord &m = image->macros[*position];
        if (change->cycles) m.cycles = *change->cycles;
        // The key's record stores the macro's id and, below, its cycles after any --repeat change.
        // For example "--repeat 3" stores 3 in both.
        change->code = m.id;
        loopCount = m.cycles;
    }
    return storeAndApply("key", !noApply, [&] {
        // The same flag, !noApply, tells both storeAndApply and setKey whether the keyboard is
        // written.
        return session().setKey(profile, *index, change->type, change->code, loopCount, !noApply);
    });
}

// The longest form, such as "G1 set macro Build" or "A set mouse left", is four words, which is
// what maxWords allows.
CliRegistration key(
    {.name = "key",
     .synopsis = "[--profile P] [KEY [set TARGET] [--no-apply]]",
     .description = "show what keys do, or set what one key does",
     .example = "key --profile 2 G1 set macro Build",
     .run = runKey,
     .maxWords = 4,
     .options = "--profile=P --repeat=N --no-apply --force",
     .details = "Without KEY every key and G key of the profile is listed; P is 1, 2 or 3, the\n"
                "active profile when not given. KEY is A, F12, RightCtrl, G1 ... G9 or the key's\n"
                "name in the language file, in any case. TARGET is one of:\n"
                "  KEY                      another key\n"
                "  mouse left|right|middle|wheel-up|wheel-down\n"
                "  media NAME|INDEX         a multimedia key\n"
                "  function NAME|INDEX      a keyboard function\n"
                "  macro NAME|ID [--repeat N]\n"
                "  disable | default\n"
                "--repeat N (1..255) sets how many times the macro plays: its cycles, as\n"
                "'macro show' lists them, on every key that plays it.\n"
                "The change is stored in the working profile and applied as the window's Apply\n"
                "does; --no-apply only stores it, without the keyboard (name the profile with\n"
                "--profile when no keyboard is there). The listing shows the working profile and\n"
                "marks what the keyboard does not hold. When another program changed the same\n"
                "key since, nothing is written (exit 7); --force writes this change over it."});

}  // namespace
}  // namespace t44::cli
