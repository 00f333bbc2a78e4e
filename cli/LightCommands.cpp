// light and report-rate: the lighting of a profile, shown and changed field by field.
// Each change sends the same batch the lighting panel sends for it.

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Cli.h"
#include "LightJson.h"
#include "WorkingModel.h"
#include "device/DeviceLink.h"
#include "device/Protocol.h"
#include "model/LightModel.h"

namespace t44::cli {
namespace {

using model::Colour;
using model::LightModel;

// A stored colourChoice is used as an index into this table: parseChange stores the position of
// the matching word, and both forms of show print the word at that position.
constexpr const char *kChoices[] = {"red", "yellow", "green", "blue"};
// A report-rate setting as shown: its number and, for the four the window's buttons name,
// the rate in Hz.
std::string rateText(int setting) {
    // Settings are kept counted from 0 and shown counted from 1. For example setting 3 gives "4
    // (1000 Hz)", while an out-of-range setting such as 6 gives "7" with no rate.
    constexpr int kRateHz[model::kReportRates] = {125, 250, 500, 1000};
    std::string text = std::to_string(setting + 1);
    if (setting >= 0 && setting < model::kReportRates)
        text += " (" + std::to_string(kRateHz[setting]) + " Hz)";
    return text;
}

// Accepts plain decimal digits only, with no sign or spaces; leading zeros are allowed, so "007"
// is 7. The nine-digit limit keeps v below 10^9, so it cannot overflow int before the range check.
std::optional<int> number(const std::string &text, int lo, int hi) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

// Takes exactly three comma-separated numbers, each 0..255. For example "255,0,0" gives red, while
// "1,2", "1,2,3,4" and "1,,3" are all refused.
std::optional<Colour> colourArg(const std::string &text) {
    int parts[3];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t comma = text.find(',', start);
        // For the first two parts a comma must follow, and the last part must have none. A missing
        // or extra comma makes both sides of the comparison equal.
        if ((i < 2) == (comma == std::string::npos)) return std::nullopt;
        if (comma == std::string::npos) comma = text.size();
        auto v = number(text.substr(start, comma - start), 0, 255);
        if (!v) return std::nullopt;
        parts[i] = *v;
        start = comma + 1;
    }
    return model::makeColour(parts[0], parts[1], parts[2]);
}

// A key position: 0..125, or G1..G9 (all at the G keys' shared position), or Fn.
std::optional<int> positionArg(const std::string &text) {
    // Every G1..G9 gives the same shared position. "Fn" is accepted only in the three spellings
    // below, and anything else must be a number within the key positions.
    if (text.size() == 2 && (text[0] == 'G' || text[0] == 'g') && text[1] >= '1' && text[1] <= '9')
        return model::kGKeyPosition;
    if (text == "Fn" || text == "fn" || text == "FN") return model::kFnPosition;
    return number(text, 0, model::kKeyPositions - 1);
}

storage::Json colourJson(Colour c) {
    return {model::colourRed(c), model::colourGreen(c), model::colourBlue(c)};
}

// Only the two known directions have words; any other stored value is shown as its number.
std::string directionText(int d) {
    if (d == model::kDirectionFirst) return "first";
    if (d == model::kDirectionSecond) return "second";
    return std::to_string(d);
}

int failure(const char *what, const std::string &why) { return fail(what, kExitFailure, why); }

// What a lighting change did: a refusal (followed by `whatToDo`) or a failed write as one
// line, else its note.
int report(const char *what, const session::Outcome &out, const std::string &whatToDo = {}) {
    if (out.busy) return reportBusy(what);
    // A refusal reports its first message with whatToDo appended directly after it, so whatToDo
    // begins with its own punctuation.
    if (out.refused) return failure(what, out.tell.front() + whatToDo);
    if (out.written == model::kNothingSent)  // the snapshot could not be saved
        return failure(what, out.tell.empty() ? "nothing was sent" : out.tell.front());
    if (out.written != device::ResultCode::Success) {
        base::tellAll(out.tell);  // the area the keyboard did not keep, the snapshot's failure
        return reportResult(what, out.written);
    }
    // Reached when the keyboard accepted the write but the light file was not saved. This still
    // counts as a failure.
    if (!out.saved)
        return failure(what, "the light file could not be written or restored from its template");
    for (const std::string &text : out.tell) std::printf("%s\n", text.c_str());
    return kExitOk;
}

// Effect numbers in the mode table's order, joined by the separator. For example effects 1, 2 and
// 20 with ", " give "1, 2, 20". An empty table gives "".
std::string effectList(const LightModel &m, const char *separator) {
    const model::ModeTable table = m.modeTable();
    std::string effects;
    for (int i = 0; i < table.size(); ++i) {
        if (!effects.empty()) effects += separator;
        effects += std::to_string(table.effectAt(i));
    }
    return effects;
}

std::string shownEffectName(int effect) {
    std::string name = model::effectName(effect);
    // An effect name of "#Error" counts as no name, so the JSON carries "" and the text form shows
    // no parentheses.
    if (name == "#Error") name.clear();
    return name;
}

}  // namespace

storage::Json lightJson(const LightModel &m, int profile) {
    const model::LightSettings &s = m.settings();
    storage::Json effects = storage::Json::array();
    const model::ModeTable table = m.modeTable();
    for (int i = 0; i < table.size(); ++i) effects.push_back(table.effectAt(i));
    // The profile and report rate are counted from 1 here, as the command line counts them, while
    // the settings keep them counted from 0.
    storage::Json j = {{"profile", profile + 1},
                       {"effect", s.effect},
                       {"effectName", shownEffectName(s.effect)},
                       {"brightness", s.brightness},
                       {"speed", s.speed},
                       {"direction", directionText(s.direction)},
                       {"colourful", s.colourful},
                       {"colour", colourJson(s.colour)},
                       {"colourChoice", kChoices[s.colourChoice]},
                       {"reportRate", s.reportRate + 1},
                       {"triggerKind", s.triggerKind},
                       {"secondColour", colourJson(s.secondColour)},
                       {"secondColourful", s.secondColourful},
                       {"thirdColour", colourJson(s.thirdColour)},
                       {"thirdColourful", s.thirdColourful},
                       {"effects", effects}};
    // The user mode block appears only when the keyboard offers the user-defined effect. Its mode
    // is also counted from 1.
    if (m.offers(model::kUserDefinedEffect)) {
        const int mode = m.presentUserMode();
        j["userMode"] = {{"mode", mode + 1},
                         {"name", m.userModeNames()[static_cast<size_t>(mode)]},
                         {"tool", m.paintTool()},
                         {"baseColour", colourJson(m.baseColour())},
                         {"paintColour", colourJson(m.paintColour())}};
    }
    return j;
}

namespace {

void show(const LightModel &m, int profile, bool json) {
    if (json) {
        std::printf("%s\n", lightJson(m, profile)
                                .dump(-1, ' ', false, storage::Json::error_handler_t::replace)
                                .c_str());
        return;
    }
    const model::LightSettings &s = m.settings();
    const bool userModes = m.offers(model::kUserDefinedEffect);
    const std::string effects = effectList(m, " ");
    const std::string name = shownEffectName(s.effect);
    const int mode = m.presentUserMode();
    std::printf("profile:         %d\n", profile + 1);
    std::printf("effect:          %d%s%s%s\n", s.effect, name.empty() ? "" : " (", name.c_str(),
                name.empty() ? "" : ")");
    std::printf("brightness:      %d\n", s.brightness);
    std::printf("speed:           %d\n", s.speed);
    std::printf("direction:       %s\n", directionText(s.direction).c_str());
    std::printf("colourful:       %s\n", s.colourful ? "on" : "off");
    std::printf("colour:          %s\n", model::colourText(s.colour).c_str());
    std::printf("colour choice:   %s\n", kChoices[s.colourChoice]);
    std::printf("report rate:     %s\n", rateText(s.reportRate).c_str());
    std::printf("trigger kind:    %d\n", s.triggerKind);
    std::printf("second colour:   %s (colourful %s)\n", model::colourText(s.secondColour).c_str(),
                s.secondColourful ? "on" : "off");
    std::printf("third colour:    %s (colourful %s)\n", model::colourText(s.thirdColour).c_str(),
                s.thirdColourful ? "on" : "off");
    std::printf("effects:         %s\n", effects.empty() ? "(none)" : effects.c_str());
    if (userModes) {
        std::printf("user mode:       %d \"%s\"\n", mode + 1,
                    m.userModeNames()[static_cast<size_t>(mode)].c_str());
        // Paint tool 0 is shown as pen and 1 as base colour; any other value is shown as none.
        std::printf("paint tool:      %s\n", m.paintTool() == 0   ? "pen"
                                             : m.paintTool() == 1 ? "base colour"
                                                                  : "none");
        std::printf("base colour:     %s\n", model::colourText(m.baseColour()).c_str());
        std::printf("paint colour:    %s\n", model::colourText(m.paintColour()).c_str());
    }
}

using Change = session::Session::LightChange;

// The fields and the values each takes, as the usage text shows them.
struct Field {
    const char *name;
    const char *values;
    // parseChange requires exactly this many words. For example paint needs three, "paint G1
    // 0,255,0", and default needs only its name.
    size_t words;  // the field's name included
    Change::Field field;
};
constexpr Field kFields[] = {
    {"effect", "N", 2, Change::Effect},
    {"brightness", "0..5", 2, Change::Brightness},
    {"speed", "0..5", 2, Change::Speed},
    {"direction", "first|second", 2, Change::Direction},
    {"colour", "R,G,B", 2, Change::Colour},
    {"colourful", "on|off", 2, Change::Colourful},
    {"choice", "red|yellow|green|blue", 2, Change::Choice},
    {"paint", "POS|G1..G9|Fn R,G,B", 3, Change::Paint},
    {"base", "R,G,B", 2, Change::Base},
    {"user-mode", "1..10", 2, Change::UserMode},
    {"default", "", 1, Change::Default},
};

// args must not be empty; runLight calls this only when there is at least one word. The field's
// name has to match exactly, since no case folding is done.
std::optional<Change> parseChange(const std::vector<std::string> &args, std::string &error) {
    Change c;
    const std::string &name = args[0];
    const Field *field = nullptr;
    for (const Field &f : kFields)
        if (name == f.name) field = &f;
    if (!field) {
        error = "unknown field '" + name + "'";
        return std::nullopt;
    }
    c.field = field->field;
    const std::string expected =
        "usage: light " + name + (field->words > 1 ? " " : "") + field->values;
    if (args.size() != field->words) {
        error = expected;
        return std::nullopt;
    }
    // Default has no value word, so v is "" for it.
    const std::string v = args.size() > 1 ? args[1] : "";
    std::optional<int> n;
    std::optional<Colour> colour;
    // Each branch sets n only for a valid value, so an empty n means a bad value. The colour
    // fields set n to 0, which leaves the colour alone to decide.
    if (c.field == Change::Effect) {
        n = number(v, 1, 255);
    } else if (c.field == Change::Brightness || c.field == Change::Speed) {
        n = number(v, 0, model::kMaxLevel);
    } else if (c.field == Change::Direction) {
        if (v == "first") n = model::kDirectionFirst;
        else if (v == "second") n = model::kDirectionSecond;
    } else if (c.field == Change::Colour || c.field == Change::Base) {
        colour = colourArg(v);
        n = 0;
    } else if (c.field == Change::Colourful) {
        if (v == "on") n = 1;
        else if (v == "off") n = 0;
    } else if (c.field == Change::Choice) {
        for (int i = 0; i < model::kColourChoices; ++i)
            if (v == kChoices[i]) n = i;
    } else if (c.field == Change::UserMode) {
        // User modes are given as 1..kUserModes and kept counted from 0.
        if ((n = number(v, 1, model::kUserModes))) n = *n - 1;
    } else if (c.field == Change::Paint) {
        n = positionArg(v);
        colour = colourArg(args[2]);
    } else {
        n = 0;  // default
    }
    const bool needsColour =
        c.field == Change::Colour || c.field == Change::Base || c.field == Change::Paint;
    // For example "colour 300,0,0" gives "usage: light colour R,G,B (colour components 0..255, got
    // '300,0,0')". For paint the word quoted is the colour, unless the position itself was bad.
    if (!n || (needsColour && !colour)) {
        error = expected + " (" + (needsColour ? "colour components 0..255, " : "") + "got '" +
                (needsColour ? args.back() : v) + "')";
        if (c.field == Change::Paint && !n) error = expected + " (position 0..125, G1..G9 or Fn)";
        return std::nullopt;
    }
    // The value is the number, choice index or position; colour changes also carry the parsed
    // colour.
    c.value = *n;
    if (colour) c.colour = *colour;
    return c;
}

// The effects the keyboard offers, in its order, with their names in the user's language.
int showEffects(bool json) {
    // This reads only the device info, without any profile or light settings. An --profile given
    // alongside is parsed by runLight but not used.
    if (int r = openKeyboard("light"); r != kExitOk) return r;
    device::DeviceInfo info;
    if (int r = device::readDeviceInfo(info); r != device::ResultCode::Success)
        return reportResult("light", r);
    // The mode table built from the supported modes gives the order in which the effects are
    // listed.
    const model::ModeTable table(info.supportedModes());
    storage::Json list = storage::Json::array();
    for (int i = 0; i < table.size(); ++i) {
        const int effect = table.effectAt(i);
        const std::string name = shownEffectName(effect);
        if (json) list.push_back({{"effect", effect}, {"name", name}});
        else std::printf("%3d  %s\n", effect, name.empty() ? "(no name)" : name.c_str());
    }
    if (json)
        std::printf("%s\n",
                    list.dump(-1, ' ', false, storage::Json::error_handler_t::replace).c_str());
    return kExitOk;
}

// The light settings of the profile asked for (else the active one), read from the keyboard
// into the session's lighting model.
int readLight(const char *what, std::optional<int> asked, int &profile) {
    // The keyboard must be open before chooseProfile, and the profile must be shown in the model
    // before its settings are loaded.
    if (int r = openKeyboard(what); r != kExitOk) return r;
    if (int r = chooseProfile(what, asked, profile, false); r != kExitOk) return r;
    LightModel &m = session().light();
    m.showProfile(profile);
    // A failed load is reported with the device info result. A load that succeeded can still carry
    // a failed light read, and that is checked next.
    if (m.loadLightSettings() != 0) return reportResult(what, m.deviceInfoResult());
    if (m.lightReadResult() != device::ResultCode::Success)
        return reportResult(what, m.lightReadResult());
    return kExitOk;
}

int runLight(CliContext &ctx) {
    std::optional<int> asked;
    std::string error;
    if (int r = askedProfile(ctx, asked); r != kExitOk) return r;
    // "effects" takes no further word. Every other first word is parsed as a field before the
    // keyboard is touched, so a usage error never opens it.
    const bool effects = !ctx.args.empty() && ctx.args[0] == "effects";
    if (effects && ctx.args.size() > 1)
        return usageFail("light", "unexpected word '" + ctx.args[1] + "'");
    std::optional<Change> change;
    if (!effects && !ctx.args.empty() && !(change = parseChange(ctx.args, error)))
        return usageFail("light", error);

    if (effects) return showEffects(ctx.json);
    int profile = 0;
    if (int r = readLight("light", asked, profile); r != kExitOk) return r;
    LightModel &m = session().light();
    // User modes are loaded before both show and setLight, and only when the effect that uses them
    // is offered.
    if (m.offers(model::kUserDefinedEffect)) m.loadUserModes();
    if (!change) {
        show(m, profile, ctx.json);
        return kExitOk;
    }
    // An offered effect this program has no settings for is not selected from here.
    if (change->field == Change::Effect && m.offers(change->value) &&
        !model::effectGroup(change->value))
        return failure("light", "effect " + std::to_string(change->value) +
                                    " has no settings this program knows; nothing was sent");
    // What to do after a refusal: choose what the keyboard offers.
    std::string whatToDo;
    // The list of offered effects follows a refused effect, or any refusal when user modes are not
    // offered. A refused paint instead tells the user to select the effect first.
    if (change->field == Change::Effect || !m.offers(model::kUserDefinedEffect))
        whatToDo = "; nothing was sent. It offers effects " + effectList(m, ", ") +
                   " ('halvex-t44ctl light effects' names them)";
    else if (change->field == Change::Paint)
        whatToDo = ". Select it first with 'halvex-t44ctl light effect 20'";
    return report("light", session().setLight(*change), whatToDo);
}

int runReportRate(CliContext &ctx) {
    std::optional<int> asked;
    if (int r = askedProfile(ctx, asked); r != kExitOk) return r;
    std::optional<int> rate;
    // The rate is 1..kReportRates as typed, and it is passed to setReportRate counted from 0, so
    // "4" sends 3.
    if (!ctx.args.empty() && !(rate = number(ctx.args[0], 1, model::kReportRates)))
        return usageFail("report-rate", "the rate is 1, 2, 3 or 4, not '" + ctx.args[0] + "'");
    int profile = 0;
    if (!rate) {
        // Showing the rate reads the whole light settings of the profile, and both output forms
        // count it from 1.
        if (int r = readLight("report-rate", asked, profile); r != kExitOk) return r;
        const int shown = session().light().settings().reportRate;
        if (ctx.json) std::printf("{\"profile\":%d,\"reportRate\":%d}\n", profile + 1, shown + 1);
        else std::printf("%s\n", rateText(shown).c_str());
        return kExitOk;
    }
    // Setting the rate does not read the lighting first; it only opens the keyboard and chooses
    // the profile.
    if (int r = openKeyboard("report-rate"); r != kExitOk) return r;
    if (int r = chooseProfile("report-rate", asked, profile, false); r != kExitOk) return r;
    return report("report-rate", session().setReportRate(*rate - 1, profile));
}

// The longest form, "paint POS R,G,B", is three words, which is what maxWords allows.
CliRegistration light(
    {.name = "light",
     .synopsis = "[--profile P] [effects | FIELD VALUE]",
     .description = "show or set a profile's lighting; list the effects",
     .example = "light --profile 2 colour 255,0,0",
     .run = runLight,
     .maxWords = 3,
     .options = "--profile=P",
     .details = "Without --profile the active profile. 'light effects' lists the effects the\n"
                "keyboard offers with their names. FIELD VALUE is one of:\n"
                "  effect N              select an offered effect\n"
                "  brightness 0..5       speed 0..5        direction first|second\n"
                "  colour R,G,B          colourful on|off  choice red|yellow|green|blue\n"
                "  user-mode 1..10       base R,G,B        paint POS|G1..G9|Fn R,G,B\n"
                "  default               the profile's factory lighting\n"
                "Each change is written to the keyboard at once, as the lighting panel does."});
// The only word is the rate, so maxWords is 1.
CliRegistration reportRate(
    {.name = "report-rate",
     .synopsis = "[--profile P] [1..4]",
     .description = "show or set a profile's report rate setting",
     .example = "report-rate --profile 1 4",
     .run = runReportRate,
     .maxWords = 1,
     .options = "--profile=P",
     .details = "The four settings of the window's polling-rate buttons, 1 to 4 (125, 250,\n"
                "500 and 1000 Hz), as the keyboard keeps them in the profile's lighting block.\n"
                "Without a setting it prints the setting and its rate in Hz."});

}  // namespace
}  // namespace t44::cli
