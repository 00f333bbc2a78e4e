// macro: the macros of the working model, listed, shown, added from text, renamed and
// deleted. A macro is written as text, one action per token (model/MacroText.h):
// "+A 30 -A 50 +B 30 -B" or "A↓ 30 A↑ 50 B↓ 30 B↑". Changes reach the keyboard as one
// Apply of all three profiles, since every profile's keys find macros by position.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Cli.h"
#include "WorkingModel.h"
#include "base/Language.h"
#include "base/Prompt.h"
#include "model/ConfigImage.h"
#include "model/KeyNames.h"
#include "model/MacroText.h"
#include "model/StorableValues.h"
#include "model/Utf16.h"

namespace t44::cli {
namespace {

int usage(const std::string &why) { return usageFail("macro", why); }

// Names are held as UTF-16 and compared and printed in this UTF-8 form, the form the user types,
// so nameTaken, findMacro and the output all agree with the command line.
std::string nameOf(const model::MacroRecord &m) { return model::utf16ToUtf8(m.nameView()); }

// The text of the used actions, or an empty string when formatMacroText gives none; sameMacro
// compares two macros' actions through this text rather than record by record.
std::string actionsOf(const model::MacroRecord &m) {
    auto text = model::formatMacroText(m.usedActions(), true);
    return text ? *text : std::string();
}

// A new name: not empty, at most 249 places (model::macroNameProblem), not digits only
// (those are ids), and no other macro's.
bool checkName(const std::string &name, std::string &error) {
    // macroNameProblem runs on the UTF-16 form first, so its message wins. An empty name that
    // passed it would still fail the digits test, since find_first_not_of on an empty string gives
    // npos. The result is read from `error`, so callers pass it in empty. Whether another macro
    // already has the name is left to nameTaken.
    if (auto problem = model::macroNameProblem(model::utf8ToUtf16(name))) error = *problem;
    else if (name.find_first_not_of("0123456789") == std::string::npos)
        error = "a name of digits only could not be told from an id";
    return error.empty();
}

// `except` is the position of the macro being renamed, so keeping a macro's own name is no clash;
// the SIZE_MAX default skips none. The comparison is exact, so 'build' and 'Build' count as
// different names.
bool nameTaken(const model::MacroList &macros, const std::string &name, size_t except = SIZE_MAX) {
    for (size_t i = 0; i < macros.size(); ++i)
        if (i != except && nameOf(macros[i]) == name) return true;
    return false;
}

// The object is built by hand and always ends in its closing brace, which list relies on when it
// inserts a field. Text goes through jsonText for quoting and numbers go in bare. For id 3 named
// Build with 4 actions and 1 cycle it gives {"id":3,"name":"Build","cycles":1,"actionCount":4}.
std::string macroJson(const model::MacroRecord &m, bool withActions) {
    std::string s = "{\"id\":" + std::to_string(m.id) + ",\"name\":" + jsonText(nameOf(m)) +
                    ",\"cycles\":" + std::to_string(m.cycles) +
                    ",\"actionCount\":" + std::to_string(m.usedActions().size());
    if (withActions) {
        s += ",\"actions\":" + jsonText(actionsOf(m)) + ",\"steps\":[";
        bool first = true;
        for (const model::MacroAction &a : m.usedActions()) {
            // Each step names its key by KeyTextName, and any state other than kPress is written
            // as release.
            s += std::string(first ? "" : ",") + "{\"key\":" + jsonText(model::KeyTextName(a.key)) +
                 ",\"action\":\"" + (a.state == model::kPress ? "press" : "release") +
                 "\",\"delay\":" + std::to_string(a.delay) + "}";
            first = false;
        }
        s += "]";
    }
    return s + "}";
}

// Whether the keyboard holds `working` as it is: the same id, cycles and actions, and its
// name unless the keyboard was given the macros without their names (for room).
bool sameMacro(const model::MacroRecord &keyboard, const model::MacroRecord &working) {
    // The argument order matters: only the first record's empty name is forgiven, so callers put
    // the keyboard's record first.
    return keyboard.id == working.id && keyboard.cycles == working.cycles &&
           actionsOf(keyboard) == actionsOf(working) &&
           (keyboard.nameView().empty() || nameOf(keyboard) == nameOf(working));
}

// keyboardSide says `macros` is the keyboard's list; either way the keyboard's record lands in
// sameMacro's first slot, as that function requires.
bool holds(const model::MacroList &macros, const model::MacroRecord &m, bool keyboardSide) {
    return std::any_of(macros.begin(), macros.end(), [&](const model::MacroRecord &o) {
        return keyboardSide ? sameMacro(o, m) : sameMacro(m, o);
    });
}

std::string row(const model::MacroRecord &m) {
    // Example: id 7 named Build with 4 actions and 1 cycle gives "  7  Build  (4 actions, 1
    // cycle)". The id is padded to three places, so names line up through id 999.
    const size_t n = m.usedActions().size();
    char line[64];
    std::snprintf(line, sizeof line, "%3u  ", m.id);
    return line + nameOf(m) + "  (" + std::to_string(n) + " action" + (n == 1 ? "" : "s") + ", " +
           std::to_string(m.cycles) + " cycle" + (m.cycles == 1 ? "" : "s") + ")";
}

// The macros as the working profile holds them. With a keyboard, a macro it does not hold
// so is marked, the keyboard's own macros follow, and a note says the working profile is
// not on the keyboard.
int list(bool json, const std::optional<model::ProfileImage> &keyboard) {
    auto working = session().image().model();
    // These are keyboard macros that match no working macro. The pointers point into
    // keyboard->macros, which outlives this function.
    std::vector<const model::MacroRecord *> keyboardOnly;
    if (keyboard)
        for (const model::MacroRecord &m : keyboard->macros)
            if (!holds(working->macros, m, false)) keyboardOnly.push_back(&m);
    // stale counts both kinds of difference. Two keyboard-only macros plus one working macro
    // missing from the keyboard give a note about 3 macros.
    size_t stale = keyboardOnly.size();
    if (json) std::printf("{\"macros\":[");
    for (size_t i = 0; i < working->macros.size(); ++i) {
        const model::MacroRecord &m = working->macros[i];
        const bool missing = keyboard && !holds(keyboard->macros, m, true);
        stale += missing;
        if (json) {
            std::string j = macroJson(m, false);
            // The field is inserted just before the closing brace that macroJson always ends with,
            // so the object stays whole.
            if (missing) j.insert(j.size() - 1, ",\"onKeyboard\":false");
            std::printf("%s%s", i ? "," : "", j.c_str());
        } else {
            std::printf("%s%s\n", row(m).c_str(), missing ? "   (not on the keyboard)" : "");
        }
    }
    if (json) {
        std::printf("]");
        if (!keyboardOnly.empty()) {
            std::printf(",\"keyboardOnly\":[");
            for (size_t i = 0; i < keyboardOnly.size(); ++i)
                std::printf("%s%s", i ? "," : "", macroJson(*keyboardOnly[i], false).c_str());
            std::printf("]");
        }
        std::printf("}\n");
    } else {
        for (const model::MacroRecord *m : keyboardOnly)
            std::printf("%s   (on the keyboard only)\n", row(*m).c_str());
    }
    std::fflush(stdout);
    // noteStale writes nothing when stale is zero, so a keyboard that matches gives the listing
    // alone.
    noteStale("macro", stale, stale == 1 ? "macro" : "macros");
    return kExitOk;
}

// One macro as the working profile holds it, with a note when the keyboard does not hold
// it so.
int show(const std::string &which, bool json, const std::optional<model::ProfileImage> &keyboard) {
    auto working = session().image().model();
    std::string error;
    // findMacro takes up to five digits as an id and anything else as a name. On failure, error
    // holds the message that usage prints.
    auto at = findMacro(working->macros, which, error);
    if (!at) return usage(error);
    const model::MacroRecord &m = working->macros[*at];
    if (json) {
        std::printf("%s\n", macroJson(m, true).c_str());
    } else {
        std::printf("id:       %u\nname:     %s\ncycles:   %u\nactions:  %s\n", m.id,
                    nameOf(m).c_str(), m.cycles, actionsOf(m).c_str());
    }
    std::fflush(stdout);
    // fail with kExitOk writes the note without changing the exit code, and show still returns
    // kExitOk.
    if (keyboard && !holds(keyboard->macros, m, true))
        fail("macro", kExitOk,
             "note: the keyboard does not hold this macro as the working profile does; "
             "'halvex-t44ctl apply' writes the working profile to the keyboard");
    return kExitOk;
}

int add(const std::string &name, const std::vector<model::MacroAction> &actions, uint8_t cycles,
        bool apply) {
    {
        // The braces end this model snapshot before the edit runs, so it is not held while
        // storeAndApply stores and writes.
        auto image = session().image().model();
        if (nameTaken(image->macros, name)) return usage("a macro is named '" + name + "' already");
    }
    model::MacroRecord m;
    // The name is stored as UTF-16, the form nameOf converts back. runMacro has already run
    // checkName on it.
    m.setName(model::utf8ToUtf16(name));
    m.cycles = cycles;
    m.actionCount = static_cast<uint16_t>(actions.size());
    std::copy(actions.begin(), actions.end(), m.actions.begin());
    // With apply false the macro is only stored in the working profile, and the keyboard is not
    // connected.
    return storeAndApply("macro", apply, [&] { return session().addMacro(m, apply); });
}

// The position of the macro the user names; nullopt after the usage line.
std::optional<size_t> named(const std::string &which) {
    // usage is printed here, so callers only return kExitUsage on nullopt, without a second
    // message.
    auto image = session().image().model();
    std::string error;
    auto at = findMacro(image->macros, which, error);
    if (!at) usage(error);
    return at;
}

int remove(const std::string &which, bool apply) {
    const auto at = named(which);
    if (!at) return kExitUsage;
    // A macro that no key plays is deleted without asking. When keys play it and the answer is no,
    // nothing is deleted and the exit is kExitFailure.
    if (session().keysPlayMacro(*at) &&
        !base::prompter().ask(base::LangText("MACRO_DELETE_CONFIRM_OF_KEYS")))
        return fail("macro", kExitFailure,
                    "not deleted: keys play it; --yes deletes it and resets those keys");
    return storeAndApply("macro", apply, [&] { return session().deleteMacro(*at, apply); });
}

int rename(const std::string &which, const std::string &name, bool apply) {
    const auto at = named(which);
    if (!at) return kExitUsage;
    {
        auto image = session().image().model();
        // Passing *at as except lets a macro keep its own name. Renaming Build to Build is no
        // clash, while renaming it to another macro's name is.
        if (nameTaken(image->macros, name, *at))
            return usage("a macro is named '" + name + "' already");
    }
    return storeAndApply("macro", apply, [&] {
        return session().renameMacro(*at, model::utf8ToUtf16(name), apply);
    });
}

int runMacro(CliContext &ctx) {
    const std::vector<std::string> &args = ctx.args;
    std::optional<std::string> keys, cyclesText;
    if (auto given = ctx.options.find("--keys"); given != ctx.options.end()) keys = given->second;
    if (auto given = ctx.options.find("--cycles"); given != ctx.options.end())
        cyclesText = given->second;
    std::string error;
    const bool noApply = ctx.has("--no-apply");
    const std::string verb = args.empty() ? "" : args[0];
    // words counts the verb too: 'macro list' has 1, 'macro rename Build Make' has 3, and the
    // others have 2.
    const size_t words = verb == "list" ? 1 : verb == "rename" ? 3 : 2;
    if (verb != "list" && verb != "show" && verb != "add" && verb != "rm" && verb != "rename")
        return usage(verb.empty() ? "expected list, show, add, rm or rename"
                                  : "unknown action '" + verb + "'");
    if (args.size() != words)
        return usage("'macro " + verb + "' takes " + std::to_string(words - 1) + " argument(s)");
    if ((keys || cyclesText) && verb != "add") return usage("--keys and --cycles go with 'add'");
    if (noApply && (verb == "list" || verb == "show"))
        return usage("--no-apply goes with add, rm and rename");

    std::vector<model::MacroAction> actions;
    uint8_t cycles = 1;
    if (verb == "add") {
        if (!keys) return usage("'macro add' needs --keys with the actions");
        // The actions are parsed before the working model is loaded, so bad TEXT is refused
        // without any keyboard read.
        auto parsed = model::parseMacroText(*keys, model::MacroTextRules::Typed, error);
        if (!parsed) return usage(error);
        actions = std::move(*parsed);
        if (cyclesText) {
            const std::string &c = *cyclesText;
            // Allowing at most three digits keeps std::stoi from throwing or overflowing. The
            // range is then 1..255, so '0' and '256' are refused and '007' gives 7.
            if (c.empty() || c.size() > 3 ||
                c.find_first_not_of("0123456789") != std::string::npos || std::stoi(c) < 1 ||
                std::stoi(c) > 255)
                return usage("--cycles takes 1..255");
            cycles = static_cast<uint8_t>(std::stoi(c));
        }
    }
    // args.back() is the new name for both verbs: args[1] for add and args[2] for rename.
    if ((verb == "add" || verb == "rename") && !checkName(args.back(), error)) return usage(error);

    if (int r = loadWorkingModel("macro"); r != kExitOk) return r;
    if (verb == "list" || verb == "show") {
        std::optional<model::ProfileImage> keyboard;
        // Without a keyboard, readForListing notes so and leaves `keyboard` empty, and then
        // nothing is marked.
        if (int r = readForListing("macro", keyboard); r != kExitOk) return r;
        return verb == "list" ? list(ctx.json, keyboard) : show(args[1], ctx.json, keyboard);
    }
    if (verb == "add") return add(args[1], actions, cycles, !noApply);
    if (verb == "rm") return remove(args[1], !noApply);
    return rename(args[1], args[2], !noApply);
}

// minWords and maxWords bound all verbs together; runMacro checks each verb's exact count.
CliRegistration macro(
    {.name = "macro",
     .synopsis = "list | show NAME|ID | add NAME --keys TEXT | rm NAME|ID | rename NAME|ID NEW",
     .description = "list, show, add, delete and rename macros",
     .example = "macro add Build --keys \"+A 30 -A 50 +B 30 -B\"",
     .run = runMacro,
     .minWords = 1,
     .maxWords = 3,
     .options = "--keys=TEXT --cycles=N --no-apply --force",
     .details = "TEXT is one action per token: +A presses A, -A releases it, a number after an\n"
                "action is the pause after it in ms (0..40000, in steps of 10); A↓ and\n"
                "A↑ may stand for +A and -A. --cycles N (1..255) plays the macro N times.\n"
                "At most 100 macros of 2000 actions, names up to 249 places (an emoji takes two).\n"
                "Deleting a macro that keys play asks first (--yes answers) and resets those\n"
                "keys. Changes are stored in the working profile and written to all three\n"
                "profiles; --no-apply only stores them. When another program changed the same\n"
                "macro since, nothing is written (exit 7); --force writes this change over it."});

}  // namespace
}  // namespace t44::cli
