// halvex-t44ctl: the configurator's core on the command line.
//
// The words are read in two steps: the options that every command takes (--virtual DIR,
// --json, --yes) anywhere, and, after the command's name, the options of that command's
// row. An unknown command or option, a missing word and a word too many are each refused
// with exit 2 before anything is opened, so a typing error never reaches the keyboard.

#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "Cli.h"
#include "WorkingModel.h"
#include "device/DeviceLink.h"
#include "device/Diagnosis.h"
#include "device/Protocol.h"
#include "model/Apply.h"
#include "session/KeyboardLock.h"

#ifndef T44_VERSION
#define T44_VERSION "unknown"
#endif

namespace t44::cli {

static std::vector<CliCommand> &registry() {
    static std::vector<CliCommand> commands;
    return commands;
}

CliRegistration::CliRegistration(const CliCommand &command) { registry().push_back(command); }

const std::vector<CliCommand> &cliCommands() { return registry(); }

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void onInterrupt(int) {
    // Said at once, so the user knows the key was heard while the batch under way ends.
    static const char said[] = "halvex-t44ctl: stopping once the batch under way has ended\n";
    if (!gInterrupted && ::write(STDERR_FILENO, said, sizeof said - 1) < 0) {
    }
    gInterrupted = 1;
}

void catchInterrupts() {
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sa.sa_flags = SA_RESTART;  // reads and writes to the keyboard go on undisturbed
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// Whether the keyboard is gone: no node of it is listed any more. A failed command then
// has that cause, not a fault of the keyboard.
bool keyboardGone() { return device::findKeyboardNodes(device::defaultHidRoots()).empty(); }

void printLine(const std::string &command, const std::string &text) {
    if (command.empty()) std::fprintf(stderr, "halvex-t44ctl: %s\n", text.c_str());
    else std::fprintf(stderr, "halvex-t44ctl: %s: %s\n", command.c_str(), text.c_str());
}

}  // namespace

int fail(const std::string &command, int exitCode, const std::string &message) {
    // What the core told the user comes first, as the sentences it is; the program's own
    // words follow as one more.
    std::string told = takeToldTexts();
    if (told.empty()) {
        printLine(command, message);
    } else {
        std::string rest = message;
        if (!rest.empty() && rest[0] >= 'a' && rest[0] <= 'z')
            rest[0] = static_cast<char>(rest[0] - 'a' + 'A');
        printLine(command, told + " " + rest);
    }
    return exitCode;
}

int usageFail(const std::string &command, const std::string &message) {
    if (command.empty()) return fail("", kExitUsage, message + "; see 'halvex-t44ctl --help'");
    return fail(command, kExitUsage, message + "; see 'halvex-t44ctl " + command + " --help'");
}

bool interrupted() { return gInterrupted != 0; }

int reportResult(const std::string &command, int result, const std::string &then) {
    using namespace device::ResultCode;
    if (result == Success) return kExitOk;
    if (result == model::kNotKept) {
        // The core named the area that was not kept ("The keyboard did not keep ...").
        const std::string told = takeToldTexts();
        printLine(command, (told.empty() ? "the keyboard did not keep what was written" : told) +
                               (then.empty() ? "" : "; " + then));
        return kExitNotKept;
    }
    int code = kExitRefused;
    std::string cause = "the keyboard refused it (result " + std::to_string(result) + ")";
    std::string whatToDo = "'halvex-t44ctl doctor' shows what the keyboard offers";
    if (result == NoKeyboard || result == WriteFailed) {
        code = kExitNoAnswer;
        cause = result == NoKeyboard ? "the keyboard did not answer (result 0)"
                                     : "writing to the keyboard failed (result -1)";
        whatToDo = "unplug the keyboard, plug it in again and run the command again";
        if (keyboardGone()) {
            code = kExitNoKeyboard;
            cause = "the keyboard was unplugged";
            whatToDo = "plug it in and run the command again";
        }
    } else if (result == BadProfile) {
        code = kExitUsage;
        cause = "no such profile (result -201)";
        whatToDo = "profiles are 1, 2 and 3";
    }
    // The apply-later tail is itself what to do.
    if (then == kApplyLater) return fail(command, code, cause + "; " + then);
    return fail(command, code, cause + (then.empty() ? "" : "; " + then) + "; " + whatToDo);
}

namespace {

const CliCommand *findCommand(const std::string &name) {
    for (const auto &c : cliCommands())
        if (name == c.name) return &c;
    return nullptr;
}

std::string usageLine(const CliCommand &c) {
    return std::string(c.name) + (*c.synopsis ? " " : "") + c.synopsis;
}

void printUsage() {
    std::printf(
        "usage: halvex-t44ctl [--virtual DIR] [--json] [--yes] COMMAND [ARGS]\n"
        "       halvex-t44ctl help COMMAND    (or COMMAND --help)\n"
        "       halvex-t44ctl --version\n\n"
        "Commands:\n");
    constexpr size_t kColumn = 30;
    for (const auto &c : cliCommands()) {
        const std::string line = "  " + usageLine(c);
        if (line.size() + 2 <= kColumn)
            std::printf("%-*s%s\n", static_cast<int>(kColumn), line.c_str(), c.description);
        else std::printf("%s\n%*s%s\n", line.c_str(), static_cast<int>(kColumn), "", c.description);
        if (*c.example) std::printf("      e.g. halvex-t44ctl %s\n", c.example);
    }
    std::printf(
        "\nOptions:\n"
        "  --virtual DIR  use the virtual keyboard in DIR (halvex-t44-sim --dir DIR);\n"
        "                 HALVEX_T44_VIRTUAL=DIR does the same\n"
        "  --json         print what is read as JSON (list, info, profile, validate,\n"
        "                 light, report-rate)\n"
        "  --yes          answer Yes to the questions the configurator would ask\n"
        "  -h, --help     this text; COMMAND --help shows one command\n"
        "  --version      the program's name and version\n\n"
        "Exit codes: 0 done, 1 a bad file or an operation that could not be done,\n"
        "2 bad arguments, 3 no keyboard found, 4 the keyboard did not answer,\n"
        "5 the keyboard refused, 6 another program kept writing to the keyboard,\n"
        "7 another program changed the same keys or macros (--force writes over them).\n"
        "Profiles are numbered 1 to 3. The working profile\n"
        "and the light files live in $XDG_DATA_HOME/Halvex T44-ARC Keyboard/.\n");
}

void printCommandHelp(const CliCommand &c) {
    std::printf("usage: halvex-t44ctl [--virtual DIR] %s\n\n%s\n", usageLine(c).c_str(),
                c.description);
    if (c.details) std::printf("\n%s\n", c.details);
    if (*c.example) std::printf("\nexample:\n  halvex-t44ctl %s\n", c.example);
}

int runHelp(CliContext &ctx) {
    if (ctx.args.empty()) {
        printUsage();
        return kExitOk;
    }
    const CliCommand *c = findCommand(ctx.args[0]);
    if (!c) return usageFail("help", "unknown command '" + ctx.args[0] + "'");
    printCommandHelp(*c);
    return kExitOk;
}

CliRegistration help({.name = "help",
                      .synopsis = "[COMMAND]",
                      .description = "this text, or one command's usage and example",
                      .example = "help import",
                      .run = runHelp,
                      .maxWords = 1});

// The options of a row: name -> takes a value.
std::map<std::string, bool> optionsOf(const CliCommand &c) {
    std::map<std::string, bool> out;
    std::istringstream words(c.options);
    std::string w;
    while (words >> w) {
        const size_t eq = w.find('=');
        out[w.substr(0, eq)] = eq != std::string::npos;
    }
    return out;
}

// A word starting with '-' and a digit is a (negative) value, refused by the command that
// takes it with its own message, not an unknown option.
bool looksLikeOption(const std::string &word) {
    return word.size() > 1 && word[0] == '-' && !std::isdigit(static_cast<unsigned char>(word[1]));
}

int printVersion() {
    std::printf("halvex-t44ctl %s\n", T44_VERSION);
    return kExitOk;
}

}  // namespace
}  // namespace t44::cli

using namespace t44;

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    cli::CliContext ctx;
    const cli::CliCommand *command = nullptr;
    std::map<std::string, bool> commandOptions;
    bool wantHelp = false, endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const std::string where = command ? command->name : "";
        if (!endOfOptions && cli::looksLikeOption(a)) {
            const size_t eq = a.find('=');
            const std::string option = a.substr(0, eq);
            if (a == "--") {
                endOfOptions = true;
            } else if (a == "--virtual") {
                if (i + 1 >= argc) return cli::usageFail(where, "--virtual takes a folder");
                device::setDefaultHidRoots(device::HidRoots::virtualDir(argv[++i]));
            } else if (a == "--json") {
                ctx.json = true;
            } else if (a == "--yes") {
                ctx.yes = true;
            } else if (a == "--help" || a == "-h") {
                wantHelp = true;
            } else if (a == "--version" && !command) {
                return cli::printVersion();
            } else if (command && commandOptions.count(option)) {
                if (!commandOptions[option]) {
                    if (eq != std::string::npos)
                        return cli::usageFail(where, option + " takes no value");
                    ctx.options[option] = "";
                } else if (eq != std::string::npos) {
                    ctx.options[option] = a.substr(eq + 1);
                } else if (i + 1 < argc) {
                    ctx.options[option] = argv[++i];
                } else {
                    return cli::usageFail(where, option + " takes a value");
                }
            } else {
                return cli::usageFail(where, "unknown option '" + a + "'");
            }
        } else if (!command) {
            command = cli::findCommand(a);
            if (!command) return cli::usageFail("", "unknown command '" + a + "'");
            ctx.command = command->name;
            commandOptions = cli::optionsOf(*command);
        } else {
            ctx.args.push_back(a);
        }
    }
    if (!command) {
        if (wantHelp) {
            cli::printUsage();
            return cli::kExitOk;
        }
        return cli::usageFail("", "no command given");
    }
    if (wantHelp) {
        cli::printCommandHelp(*command);
        return cli::kExitOk;
    }
    const int words = static_cast<int>(ctx.args.size());
    if (words < command->minWords)
        return cli::usageFail(ctx.command,
                              "missing words; usage: halvex-t44ctl " + cli::usageLine(*command));
    if (command->maxWords >= 0 && words > command->maxWords)
        return cli::usageFail(
            ctx.command,
            "unexpected word '" + ctx.args[static_cast<size_t>(command->maxWords)] + "'");

    cli::installCliPrompter(ctx.yes);
    // A second writer waits for the first one, and says so once.
    session::setKeyboardLockNotice(
        [&ctx] { cli::printLine(ctx.command, session::kWaitingForWriter); });
    // --force: keys and macros another program changed too get this command's own.
    if (ctx.has("--force")) cli::session().setConflictChoice(session::KeepOnConflict::Ours);
    if (command->needsKeyboard)
        if (int r = cli::openKeyboard(ctx.command); r != cli::kExitOk) return r;
    cli::catchInterrupts();
    // Every snapshot this run keeps names the command line that caused it.
    std::string cause = "halvex-t44ctl " + ctx.command;
    for (const std::string &word : ctx.args) cause += " " + word;
    for (const auto &[option, value] : ctx.options)
        cause += " " + option + (value.empty() ? "" : " " + value);
    cli::session().setCause(cause);
    const int result = command->run(ctx);
    // Texts the core told that no error line took: a refused file, a warning.
    if (std::string told = cli::takeToldTexts(); !told.empty()) cli::printLine(ctx.command, told);
    if (cli::interrupted())
        return cli::fail(ctx.command, cli::kExitInterrupted,
                         "interrupted; no batch was left half-written, and what was not begun "
                         "was not sent: run the command again to finish it");
    return result;
}
