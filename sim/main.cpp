// halvex-t44-sim: the virtual keyboard.
//   halvex-t44-sim --dir DIR [--firmware N] [--profile P] [--macro-units U]
//                  [--modes 1,2,...] [--state FILE] [--frame-log FILE]
//   halvex-t44-sim --uhid [--dir DIR] [same options]
//   halvex-t44-sim ctl DIR COMMAND...
//   halvex-t44-sim --help | --version
//
// Start-up takes a lock in DIR first, so a second keyboard on the same folder is refused
// before it touches anything; every later start-up error removes what this run made.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Control.h"
#include "Keyboard.h"
#include "Server.h"
#include "Uhid.h"

#ifndef T44_VERSION
// Used by --version when the build defines no version.
#define T44_VERSION "unknown"
#endif

namespace {

// Read by onSignal; serve() sets each pointer just before run() and clears it once run() returns.
t44::sim::Server *volatile gServer = nullptr;
t44::sim::UhidServer *volatile gUhidServer = nullptr;
// Stays set once a signal has come, so serve() can stop a server that was published too late to be
// reached from the handler.
volatile std::sig_atomic_t gStopRequested = 0;

// A signal that comes before the server runs is remembered and honoured once it does,
// so a keyboard stopped right after it appeared still saves its state.
void onSignal(int) {
    gStopRequested = 1;
    if (gServer) gServer->requestStop();
    if (gUhidServer) gUhidServer->requestStop();
}

// Made inside DIR; it holds the pid of the keyboard that owns the folder.
constexpr const char *kLockName = "halvex-t44-sim.lock";

void printHelp() {
    std::printf(
        "usage: halvex-t44-sim --dir DIR [OPTIONS]          the keyboard on Unix sockets under "
        "DIR\n"
        "       halvex-t44-sim --uhid [--dir DIR] [OPTIONS] the keyboard as real HID devices "
        "(/dev/uhid)\n"
        "       halvex-t44-sim ctl DIR COMMAND              a control command to a running "
        "keyboard\n"
        "       halvex-t44-sim --help | --version\n\n"
        "Options:\n"
        "  --dir DIR         folder for DIR/sys, DIR/dev and DIR/ctl.sock (with --uhid only\n"
        "                    ctl.sock); made when missing. One virtual keyboard per folder.\n"
        "  --uhid            create real HID devices through /dev/uhid (needs the uhid module\n"
        "                    and, usually, root)\n"
        "  --firmware N      firmware version, device information bytes 8-9; 0x0201 is 2.01\n"
        "                    (default 0x0201)\n"
        "  --profile P       active profile counted from 0: 0, 1 or 2 (default 0)\n"
        "  --macro-units U   macro memory in units of 128 bytes, 0 to 255 (default 255, 32640 "
        "bytes)\n"
        "  --modes LIST      offered lighting effects, up to 32 numbers 0-255 separated by commas\n"
        "                    (default 1,2,...,18,20)\n"
        "  --state FILE      the keyboard's memory: loaded at start when FILE exists, saved there\n"
        "                    at exit (default: none, a factory-fresh keyboard). Options given\n"
        "                    win over the file. A file that is not a state file is refused.\n"
        "  --frame-log FILE  one line per frame: \"> \" and 128 hex digits for a request, \"< \"\n"
        "                    for a reply (default: none)\n\n"
        "Control commands (halvex-t44-sim ctl DIR COMMAND):\n"
        "  unplug | plug           take the keyboard away, bring it back\n"
        "  drop N                  no reply to the next N requests\n"
        "  refuse STATUS N         status 0xFF or 0xFE to the next N requests (default 1)\n"
        "  forget N                answer the next N writes with success but keep nothing\n"
        "  delay MS                every reply MS milliseconds late (default 0)\n"
        "  late MS                 the next reply only MS milliseconds late\n"
        "  clear                   drop every waiting fault and \"after\" command; no delay\n"
        "  event CODE              one event report carrying the 16-bit usage CODE\n"
        "  after N COMMAND         run COMMAND once N more requests have been answered\n"
        "  dump FILE               write the state file now\n"
        "  poke AREA OFFSET HEX    change memory as the keyboard would; AREA is info, default,\n"
        "                          matrix, light, colours or macro\n"
        "  quit                    end the keyboard (the state file is saved)\n"
        "Stop it with Ctrl-C or SIGTERM; it saves --state on the way out.\n");
}

// Usage errors exit with 2; failure() below exits with 1.
int usageError(const std::string &message) {
    std::fprintf(stderr, "halvex-t44-sim: %s; see 'halvex-t44-sim --help'\n", message.c_str());
    return 2;
}

int failure(const std::string &message) {
    std::fprintf(stderr, "halvex-t44-sim: %s\n", message.c_str());
    return 1;
}

// strtol with base 0 accepts decimal, "0x" hex and leading-zero octal. The whole text must be used
// and errno must stay clear. For example, "0x0201" gives 513, "010" gives 8, and "", "12abc" and
// overflowing text are all refused.
bool number(const char *text, long lo, long hi, long &out) {
    char *end = nullptr;
    errno = 0;
    out = std::strtol(text, &end, 0);
    return errno == 0 && end != text && *end == '\0' && out >= lo && out <= hi;
}

// argv[2] is DIR, and the words after it are joined with single spaces: "ctl /tmp/k drop 3" sends
// "drop 3" to /tmp/k/ctl.sock. Only an answer that begins with "ok" exits with 0; any other answer
// is printed and exits with 1.
int control(int argc, char **argv) {
    if (argc < 4) return usageError("ctl takes a folder and a command");
    std::string line;
    for (int i = 3; i < argc; ++i) line += (i > 3 ? " " : "") + std::string(argv[i]);
    std::string error;
    auto answer = t44::sim::sendControlCommand(std::string(argv[2]) + "/ctl.sock", line, &error);
    if (!answer) return failure(error);
    if (answer->rfind("ok", 0) == 0) return 0;
    return failure(*answer);
}

void catchSignals() {
    // The zeroed sigaction has no flags and an empty mask, so the handler runs without SA_RESTART.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, a write to a client that has gone away fails with EPIPE instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

// The pointer is published before gStopRequested is checked. A signal therefore either finds the
// server or set the flag in time for this check.
template <class S>
void serve(S &server, S *volatile &global) {
    global = &server;
    if (gStopRequested) server.requestStop();
    server.run();
    global = nullptr;
}

// The folders and files this run made, removed again when start-up fails.
class MadeOnStart {
public:
    // Notes each folder of `path` (and `path`) that does not exist yet.
    void folders(const std::string &path) {
        // Walks up from path, collecting components that do not exist, until it meets one that
        // does. With only /tmp present, /tmp/a/b gives /tmp/a/b and then /tmp/a. Appending them
        // reversed puts the parent first, so undo() removes b before a.
        std::vector<std::string> missing;
        for (std::filesystem::path p = path; !p.empty() && p != p.root_path();
             p = p.parent_path()) {
            std::error_code ec;
            if (std::filesystem::exists(p, ec)) break;
            missing.push_back(p.string());
            // Ends the walk for a path that is its own parent.
            if (p.parent_path() == p) break;
        }
        made_.insert(made_.end(), missing.rbegin(), missing.rend());
    }
    // Callers note only files that did not exist before this run.
    void file(const std::string &path) { made_.push_back(path); }
    // Removes what was made, newest first; a folder only when it is empty again.
    void undo() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
            std::error_code ec;
            // With an error_code, a folder that is no longer empty or an entry already gone is
            // skipped without stopping the rest.
            std::filesystem::remove(*it, ec);
        }
        made_.clear();
    }

private:
    std::vector<std::string> made_;
};

// Holds the lock file DIR/halvex-t44-sim.lock for the whole run. False, with the reason,
// when another virtual keyboard holds it.
bool lockFolder(const std::string &dir, MadeOnStart &made, std::string &error) {
    // The folders are noted before create_directories makes them, so a failed start can remove
    // them.
    made.folders(dir);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = dir + "/" + kLockName;
    // Checked before open with O_CREAT, so only a lock file that this run creates is noted for
    // removal.
    const bool existed = ::access(path.c_str(), F_OK) == 0;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot make " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!existed) made.file(path);
    // The nonblocking exclusive lock fails at once when another process holds it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The zeroed buffer keeps the read terminated within 31 bytes. The pid is cut at its
        // newline, and an empty file adds no pid to the message.
        char pid[32] = {};
        [[maybe_unused]] auto n = ::read(fd, pid, sizeof pid - 1);
        ::close(fd);
        const std::string who =
            *pid ? " (pid " + std::string(pid, std::strcspn(pid, "\n")) + ")" : "";
        error = "another virtual keyboard" + who + " runs in " + dir +
                "; stop it or choose another --dir";
        return false;
    }
    // The file is truncated before writing at offset 0, so a shorter pid leaves no old digits
    // behind. Failures here are ignored.
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) [[maybe_unused]]
        auto n = ::pwrite(fd, text.data(), text.size(), 0);
    return true;  // the descriptor stays open, and the lock held, until the process ends
}

}  // namespace

int main(int argc, char **argv) {
    // ctl is handled before option parsing, so its command words are not rejected as unknown.
    if (argc >= 2 && std::string(argv[1]) == "ctl") return control(argc, argv);

    t44::sim::KeyboardOptions options;
    std::string dir, state, frameLog;
    // These flags record which options were given on the command line, so that only those override
    // a loaded state file.
    bool firmwareSet = false, profileSet = false, unitsSet = false, modesSet = false;
    bool uhid = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            printHelp();
            return 0;
        }
        if (a == "--version") {
            std::printf("halvex-t44-sim %s\n", T44_VERSION);
            return 0;
        }
        if (a == "--uhid") {
            uhid = true;
            continue;
        }
        // Every option left here takes a value; --uhid, --help and --version were dealt with
        // above.
        const bool known = a == "--dir" || a == "--state" || a == "--frame-log" ||
                           a == "--firmware" || a == "--profile" || a == "--macro-units" ||
                           a == "--modes";
        // An argument that does not start with '-' is reported as a "word".
        if (!known)
            return usageError("unknown " + std::string(a[0] == '-' ? "option" : "word") + " '" + a +
                              "'");
        if (i + 1 >= argc) return usageError(a + " takes a value");
        const char *v = argv[++i];
        long n = 0;
        if (a == "--dir") {
            dir = v;
        } else if (a == "--state") {
            state = v;
        } else if (a == "--frame-log") {
            frameLog = v;
        } else if (a == "--firmware") {
            if (!number(v, 0, 0xFFFF, n))
                return usageError("--firmware takes 0 to 0xFFFF, not '" + std::string(v) + "'");
            // The comma operator stores the value and sets the flag in one statement.
            options.firmware = static_cast<uint16_t>(n), firmwareSet = true;
        } else if (a == "--profile") {
            if (!number(v, 0, 2, n))
                return usageError("--profile takes 0, 1 or 2, not '" + std::string(v) + "'");
            options.profile = static_cast<int>(n), profileSet = true;
        } else if (a == "--macro-units") {
            if (!number(v, 0, 255, n))
                return usageError("--macro-units takes 0 to 255, not '" + std::string(v) + "'");
            options.macroUnits = static_cast<int>(n), unitsSet = true;
        } else {
            // A given list replaces the default. With several --modes, the last one wins. An empty
            // value gives no effects, and an empty item such as the one in "1,,2" is refused by
            // number().
            options.modes.clear();
            std::stringstream list(v);
            std::string item;
            while (std::getline(list, item, ',')) {
                if (!number(item.c_str(), 0, 255, n))
                    return usageError("--modes takes numbers 0 to 255, not '" + item + "'");
                options.modes.push_back(static_cast<uint8_t>(n));
            }
            // The count is checked after the whole list has been parsed.
            if (options.modes.size() > 32) return usageError("--modes takes at most 32 effects");
            modesSet = true;
        }
    }
    // Socket mode needs DIR. --uhid without DIR takes no lock and runs with no control socket.
    if (dir.empty() && !uhid) return usageError("--dir DIR is needed (or --uhid)");
    // Signals are caught before any start-up step, so a Ctrl-C during start-up is kept in
    // gStopRequested.
    catchSignals();

    MadeOnStart made;
    std::string error;
    if (!dir.empty() && !lockFolder(dir, made, error)) {
        made.undo();
        return failure(error);
    }

    t44::sim::Keyboard keyboard(options);
    if (!state.empty()) {
        switch (keyboard.loadState(state, &error)) {
        // A refused state file stays untouched, and everything this run made is removed before
        // exiting.
        case t44::sim::Keyboard::StateLoad::Refused:
            made.undo();
            return failure("--state " + error + "; it is left as it is");
        case t44::sim::Keyboard::StateLoad::Missing: break;
        case t44::sim::Keyboard::StateLoad::Loaded: {
            // Options given on the command line win over the saved memory.
            t44::sim::Keyboard fresh(options);
            if (firmwareSet) {
                keyboard.info[8] = fresh.info[8];
                keyboard.info[9] = fresh.info[9];
            }
            if (profileSet) keyboard.info[10] = fresh.info[10];
            if (unitsSet) {
                keyboard.info[11] = fresh.info[11];
                // The macro memory takes the new size; added bytes are 0xFF, and shrinking drops
                // the tail.
                keyboard.macro.resize(fresh.macro.size(), 0xFF);
            }
            if (modesSet)
                std::copy(fresh.info.begin() + 12, fresh.info.end(), keyboard.info.begin() + 12);
            break;
        }
        }
    }
    if (!frameLog.empty()) {
        // The check comes before opening, so only a log file this run creates is removed on a
        // failed start.
        const bool existed = ::access(frameLog.c_str(), F_OK) == 0;
        if (!keyboard.openFrameLog(frameLog)) {
            made.undo();
            return failure("cannot open the frame log " + frameLog + ": " + std::strerror(errno));
        }
        if (!existed) made.file(frameLog);
    }

    // Each server takes its nodes, devices and sockets away as it goes; what this run
    // made besides is removed after it when start-up failed.
    bool started;
    if (uhid) {
        t44::sim::UhidServer server(keyboard, dir);
        started = server.start(&error);
        if (started) serve(server, gUhidServer);
    } else {
        // Socket mode makes these subfolders, so they are noted for removal. uhid mode uses only
        // DIR itself.
        for (const char *sub : {"/dev", "/sys/class/hidraw"}) made.folders(dir + sub);
        t44::sim::Server server(keyboard, dir);
        started = server.start(&error);
        if (started) serve(server, gServer);
    }
    if (!started) {
        // The frame log is closed before undo() removes the file that this run may have created.
        keyboard.closeFrameLog();
        made.undo();
        return failure(error);
    }
    // The state is saved only after a server has started and run. A failed save exits with 1 and
    // removes nothing.
    if (!state.empty() && !keyboard.saveState(state))
        return failure("cannot save the state to " + state);
    return 0;
}
