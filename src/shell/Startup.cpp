/*
 * Handles start-up without windows. parseCommandLine takes "--virtual" out, and unknownArgument
 * checks the rest against the switches and Qt's own options. applyInstanceRules acts on the
 * switches, then settles the single instance through the lock, findOtherInstance and
 * signalInstance. instanceFolder supplies the folder those steps use, or "" to skip the lock.
 */
#include "shell/Startup.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "base/EventLog.h"
#include "base/UserPaths.h"

namespace t44::shell {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Sizes are compared first; each byte goes through unsigned char because tolower is undefined
    // for negative values other than EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Qt's own command-line options, which QApplication takes out of the arguments itself;
// the first group is followed by a value.
constexpr std::string_view kQtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",
    "display",     "geometry",           "title",         "name",   "visual"};
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

}  // namespace

Switch parseSwitch(std::string_view arg) {
    if (equalsIgnoringCase(arg, "/Start") || equalsIgnoringCase(arg, "--start"))
        return Switch::Start;
    if (equalsIgnoringCase(arg, "/Kill") || equalsIgnoringCase(arg, "--kill")) return Switch::Kill;
    return Switch::None;
}

std::optional<CommandLine> parseCommandLine(int argc, const char *const *argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // The argument after "--virtual" is taken whatever it looks like, even "-x". A later
        // "--virtual" replaces an earlier one, and "--virtual=" gives an empty folder and so
        // nullopt.
        if (a == "--virtual") {
            if (i + 1 >= argc) return std::nullopt;
            line.virtualDir = argv[++i];
        } else if (a.rfind("--virtual=", 0) == 0) {
            line.virtualDir = std::string(a.substr(10));
        } else {
            line.args.emplace_back(a);
        }
    }
    if (line.virtualDir && line.virtualDir->empty()) return std::nullopt;
    return line;
}

std::optional<std::string> unknownArgument(const std::vector<std::string> &args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (parseSwitch(a) != Switch::None) continue;
        // Qt accepts "-name" and "--name", and "-name=value" for the options with a value.
        std::string_view name = a;
        // "--style" and "-style" both reduce to "style"; a word with no leading dash is refused
        // here, and a bare "-" or "--" leaves an empty name that is refused below.
        if (name.rfind("--", 0) == 0) name.remove_prefix(2);
        else if (name.rfind("-", 0) == 0) name.remove_prefix(1);
        else return a;
        const size_t eq = name.find('=');
        const bool inlineValue = eq != std::string_view::npos;
        if (inlineValue) name = name.substr(0, eq);
        auto is = [&](auto &list) {
            return std::find(std::begin(list), std::end(list), name) != std::end(list);
        };
        if (is(kQtOptionsWithValue) && !name.empty()) {
            // With "-style fusion", "fusion" is taken as the value whatever it is and skipped;
            // "-style" as the last argument is refused. Names match case-sensitively, so "-Style"
            // is refused.
            if (!inlineValue && ++i >= args.size()) return a;  // the value is missing
        } else if (!is(kQtFlags) || inlineValue || name.empty()) {
            return a;
        }
    }
    return std::nullopt;
}

InstanceDecision applyInstanceRules(const std::vector<std::string> &args,
                                    const std::string &exeName, const std::string &dir,
                                    InstanceLock &lock, std::chrono::milliseconds settle) {
    InstanceDecision d;
    for (const std::string &a : args) {
        switch (parseSwitch(a)) {
        case Switch::Kill:
            // With no folder the pid is 0, so "/Kill" is only logged and reading goes on.
            if (pid_t pid = dir.empty() ? 0 : findOtherInstance(exeName, dir)) {
                const bool ok = signalInstance(pid, InstanceRequest::Kill, dir);
                base::logEvent(std::string("instance: KILL sent to ") + std::to_string(pid) +
                               (ok ? "" : " (no answer)"));
                // Arguments after a "/Kill" that reached an instance are not read.
                d.endNow = true;
                return d;
            }
            base::logEvent("instance: KILL with no other instance");
            break;
        case Switch::Start: d.startHidden = true; break;
        case Switch::None: break;
        }
    }
    if (dir.empty()) {
        base::logEvent(
            "instance: no private runtime folder, running without the single-instance rule");
        return d;
    }
    const auto end = std::chrono::steady_clock::now() + settle;
    for (;;) {
        if (lock.acquire(dir)) {
            // A failed listen still counts as the only instance; the process goes on without the
            // channel.
            const bool listening = lock.listen() >= 0;
            base::logEvent(listening ? "instance: only instance"
                                     : "instance: only instance, channel not open");
            return d;
        }
        if (pid_t pid = findOtherInstance(exeName, dir)) {
            const bool ok = signalInstance(pid, InstanceRequest::Open, dir);
            base::logEvent(std::string("instance: OPEN sent to ") + std::to_string(pid) +
                           (ok ? "" : " (no answer)"));
            d.endNow = true;
            return d;
        }
        // The deadline is checked after an attempt, so even a zero settle tries once; the default
        // 2 s with 20 ms sleeps allows about 100 attempts.
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    base::logEvent("instance: lock held but no instance answers, going on");
    return d;
}

std::string instanceFolder() {
    std::string dir = base::runtimeDir();
    // The empty string makes applyInstanceRules skip the lock entirely.
    return isPrivateFolder(dir) ? dir : std::string();
}

}  // namespace t44::shell
