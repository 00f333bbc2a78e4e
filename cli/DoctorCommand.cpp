// doctor: why the keyboard can or cannot be reached, one line per step in the user's
// language, each failed step with the command that fixes it when there is one.

#include <cstdio>
#include <string>

#include "Cli.h"
#include "base/Language.h"
#include "device/DeviceLink.h"
#include "device/Diagnosis.h"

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

int runDoctor(CliContext &ctx) {
    device::DiagnosisRoots roots;
    roots.hid = device::defaultHidRoots();
    roots.virtualDir = device::virtualFolderOf(roots.hid);
    const device::Diagnosis d = device::diagnose(roots);

    if (ctx.json) std::printf("{\"ok\":%s,\"steps\":[", d.ok() ? "true" : "false");
    bool first = true;
    for (const auto &step : d.steps) {
        if (ctx.json) {
            std::printf("%s{\"step\":\"%s\",\"state\":\"%s\"", first ? "" : ",", step.id,
                        stateName(step.state));
            if (step.state != device::StepState::Skipped) {
                const std::string text = base::LangFormatString(step.textKey, step.argument);
                std::printf(",\"key\":%s,\"text\":%s", jsonString(step.textKey).c_str(),
                            jsonString(text).c_str());
                if (!step.argument.empty())
                    std::printf(",\"detail\":%s", jsonString(step.argument).c_str());
                if (!step.fix.empty()) std::printf(",\"fix\":%s", jsonString(step.fix).c_str());
            }
            std::printf("}");
            first = false;
            continue;
        }
        // A step that could not be looked at because an earlier one failed says nothing.
        if (step.state == device::StepState::Skipped) continue;
        std::string line = base::LangFormatString(step.textKey, step.argument);
        if (!step.fix.empty()) line += " " + base::LangFormatString("DOCTOR_FIX", step.fix);
        std::printf("%s %s\n", step.state == device::StepState::Ok ? "[ok]" : "[!!]", line.c_str());
    }
    if (ctx.json) std::printf("]}\n");
    else if (d.ok()) std::printf("%s\n", base::LangText("DOCTOR_ALL_OK").c_str());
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
                "a device-information read. With --virtual DIR it looks at the virtual\n"
                "keyboard's folder instead. Exit 0 only when every step is fine; else\n"
                "3 not reachable, 4 no answer, 5 refused, 1 another program holds it."});

}  // namespace
}  // namespace t44::cli
