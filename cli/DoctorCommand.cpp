// doctor: why the keyboard can or cannot be reached, one line per step in the user's
// language, each failed step with the command that fixes it when there is one.

#include <cstdio>
#include <string>

#include "Cli.h"
#include "base/Language.h"
#include "base/ProgramPaths.h"
#include "device/DeviceLink.h"
#include "device/Diagnosis.h"
#include "focus/FocusSource.h"

namespace t44::cli {
namespace {

std::string jsonString(const std::string &s) {
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

const char *stateName(device::StepState s) {
    switch (s) {
    case device::StepState::Ok: return "ok";
    case device::StepState::Failed: return "failed";
    default: return "skipped";
    }
}

// The exit code of the first failed step: nothing reachable, no answer, refused, or
// (another program in the way) a plain failure.
int exitCodeOf(const device::Diagnosis &d) {
    const device::DiagnosisStep *f = d.firstFailure();
    if (!f) return kExitOk;
    const std::string id = f->id;
    if (id == "answer") return f->textKey == "DOCTOR_ANSWER_REFUSED" ? kExitRefused : kExitNoAnswer;
    if (id == "holders") return kExitFailure;
    return kExitNoKeyboard;
}

void printStepJson(const device::DiagnosisStep &step) {
    std::printf("{\"step\":\"%s\",\"state\":\"%s\"", step.id, stateName(step.state));
    if (step.state != device::StepState::Skipped) {
        const std::string text = base::LangFormatString(step.textKey, step.argument);
        std::printf(",\"key\":%s,\"text\":%s", jsonString(step.textKey).c_str(),
                    jsonString(text).c_str());
        if (!step.argument.empty())
            std::printf(",\"detail\":%s", jsonString(step.argument).c_str());
        if (!step.fix.empty()) std::printf(",\"fix\":%s", jsonString(step.fix).c_str());
    }
    std::printf("}");
}

void printStep(const device::DiagnosisStep &step) {
    // A step that could not be looked at because an earlier one failed says nothing.
    if (step.state == device::StepState::Skipped) return;
    std::string line = base::LangFormatString(step.textKey, step.argument);
    if (!step.fix.empty()) line += " " + base::LangFormatString("DOCTOR_FIX", step.fix);
    std::printf("%s %s\n", step.state == device::StepState::Ok ? "[ok]" : "[!!]", line.c_str());
}

// "/dev/hidraw3 (command)", or "/dev/hidraw2 (keystrokes)" for an interface that carries
// what is typed.
std::string nodeLabel(const device::KeyboardNode &n) {
    return n.path + " (" + (n.keystrokes ? "keystrokes" : device::roleName(n.role)) + ")";
}

// Whether the keyboard has interfaces besides the two the program uses: only then does the
// list of what this user may open say more than the access step.
bool hasOtherInterfaces(const device::Diagnosis &d) {
    for (const auto &n : d.interfaces)
        if (n.role == device::InterfaceRole::Other) return true;
    return false;
}

// Which of the keyboard's interfaces this user may open and which are closed to it.
void printInterfaces(const device::Diagnosis &d) {
    std::string open, closed;
    for (const auto &n : d.interfaces) {
        std::string &list = n.accessible ? open : closed;
        list += (list.empty() ? "" : ", ") + nodeLabel(n);
    }
    if (!open.empty())
        std::printf("     %s\n", base::LangFormatString("DOCTOR_NODES_OPEN", open).c_str());
    if (!closed.empty())
        std::printf("     %s\n", base::LangFormatString("DOCTOR_NODES_CLOSED", closed).c_str());
}

void printInterfacesJson(const device::Diagnosis &d) {
    std::printf(",\"interfaces\":[");
    bool first = true;
    for (const auto &n : d.interfaces) {
        std::printf("%s{\"node\":%s,\"role\":\"%s\",\"keystrokes\":%s,\"open\":%s}",
                    first ? "" : ",", jsonString(n.path).c_str(), device::roleName(n.role),
                    n.keystrokes ? "true" : "false", n.accessible ? "true" : "false");
        first = false;
    }
    std::printf("]");
}

// With the profile rules on: whether this desktop tells which window has focus, and
// through what. With them off nothing is said: nothing depends on it.
struct FocusCheck {
    bool asked = false, ok = false;
    std::string key, text;
};
FocusCheck checkFocus() {
    FocusCheck f;
    if (!focus::readRules().rules.on) return f;
    f.asked = true;
    std::string why;
    const auto source = focus::openFocusSource(focus::DesktopEnvironment::fromProcess(), why);
    f.ok = source != nullptr;
    f.key = f.ok ? "DOCTOR_FOCUS_OK" : "DOCTOR_FOCUS_NONE";
    f.text = base::LangFormatString(f.key, f.ok ? source->name() : why);
    return f;
}

int runDoctor(CliContext &ctx) {
    device::DiagnosisRoots roots;
    roots.hid = device::defaultHidRoots();
    roots.virtualDir = device::virtualFolderOf(roots.hid);
    // An install lays the rule out in PREFIX/lib/udev/rules.d, beside PREFIX/bin.
    roots.shippedRule =
        base::programPaths().program("../lib/udev/rules.d/") + device::kUdevRuleName;
    const device::Diagnosis d = device::diagnose(roots);

    if (ctx.json) {
        std::printf("{\"ok\":%s,\"steps\":[", d.ok() ? "true" : "false");
        bool first = true;
        for (const auto &step : d.steps) {
            std::printf("%s", first ? "" : ",");
            printStepJson(step);
            first = false;
        }
        std::printf("]");
        if (hasOtherInterfaces(d)) printInterfacesJson(d);
        if (d.exposure.state != device::StepState::Skipped) {
            std::printf(",\"exposure\":");
            printStepJson(d.exposure);
        }
        if (const FocusCheck f = checkFocus(); f.asked)
            std::printf(",\"focus\":{\"state\":\"%s\",\"key\":%s,\"text\":%s}",
                        f.ok ? "ok" : "failed", jsonString(f.key).c_str(),
                        jsonString(f.text).c_str());
        std::printf("}\n");
        return exitCodeOf(d);
    }
    for (const auto &step : d.steps) {
        printStep(step);
        if (std::string(step.id) == "access" && step.state != device::StepState::Skipped &&
            hasOtherInterfaces(d))
            printInterfaces(d);
    }
    printStep(d.exposure);
    if (const FocusCheck f = checkFocus(); f.asked)
        std::printf("%s %s\n", f.ok ? "[ok]" : "[!!]", f.text.c_str());
    // The exposure leaves the keyboard reachable (the exit code), but it is not fine.
    if (d.ok() && d.exposure.state != device::StepState::Failed)
        std::printf("%s\n", base::LangText("DOCTOR_ALL_OK").c_str());
    return exitCodeOf(d);
}

CliRegistration doctor(
    {.name = "doctor",
     .synopsis = "[--json]",
     .description = "why the keyboard can or cannot be reached, and the fixes",
     .example = "doctor",
     .run = runDoctor,
     .details = "Looks, step by step, whether a keyboard 0c45:5004 is on the USB bus,\n"
                "whether both of its hidraw interfaces are there, whether this user may\n"
                "open them (and if not: whether the udev rule is missing, the node's\n"
                "owner, group and mode, and the command that fixes it), whether another\n"
                "process holds the command interface, and whether the keyboard answers\n"
                "a device-information read. It lists which of the keyboard's interfaces\n"
                "this user may open and warns when one the program does not use (the\n"
                "one that carries every keystroke) is open to it. With --virtual DIR it\n"
                "looks at the virtual keyboard's folder instead. Exit 0 only when every\n"
                "step is fine; else 3 not reachable, 4 no answer, 5 refused, 1 another\n"
                "program holds it. With the profile rules on it also says whether this\n"
                "desktop tells which window has focus (it does not change the exit code)."});

}  // namespace
}  // namespace t44::cli
