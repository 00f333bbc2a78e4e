#pragma once
// halvex-t44ctl's command table. Each command lives in a file of its own under cli/ and
// adds its row with a static CliRegistration; the usage text, `help COMMAND`,
// `COMMAND --help` and the checks of options and word counts are all made from the rows.

#include <map>
#include <string>
#include <vector>

namespace t44::cli {

struct CliContext {
    std::string command;  // the command's name
    std::vector<std::string> args;  // its words, options taken out
    std::map<std::string, std::string> options;  // its own options given ("" for a flag)
    bool json = false;  // --json given anywhere
    bool yes = false;  // --yes: answer Yes to every question

    bool has(const std::string &option) const { return options.count(option) != 0; }
};

// One row of the table. Written with designated initialisers; what is left out takes the
// defaults below.
struct CliCommand {
    const char *name;
    const char *synopsis = "";  // what follows the name in the usage: "[--force] FILE.fwc"
    const char *description = "";  // one line
    const char *example = "";  // one invocation, without the program's name
    int (*run)(CliContext &) = nullptr;
    int minWords = 0;  // the words the command takes, options not counted
    int maxWords = 0;  // -1: no limit
    // The command's own options, space-separated; "--profile=P" takes a value, "--force"
    // is a flag. Anything else that starts with '-' is refused before run() is called.
    const char *options = "";
    const char *details = nullptr;  // more lines for `help COMMAND`, or none
    bool needsKeyboard = false;  // the command link is opened before run() is called
};

struct CliRegistration {
    explicit CliRegistration(const CliCommand &command);
};

const std::vector<CliCommand> &cliCommands();

// Exit codes shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // a bad file, an operation that could not be done
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoKeyboard = 3;
inline constexpr int kExitNoAnswer = 4;
inline constexpr int kExitRefused = 5;
inline constexpr int kExitNotKept = 8;  // the keyboard answered a write but did not keep it
// Another program of ours kept writing to the keyboard for longer than a writer waits.
inline constexpr int kExitBusy = 6;
// Another program changed the same keys or macros since the working profile was made;
// nothing was written (--force writes this command's own).
inline constexpr int kExitConflict = 7;
inline constexpr int kExitInterrupted = 130;  // Ctrl-C (SIGINT) or SIGTERM

// Whether Ctrl-C or SIGTERM came. Either one only marks the request: a command that writes
// checks it before it begins a batch and stops there, so the keyboard is never left inside
// a batch; main() then says so and exits with kExitInterrupted.
bool interrupted();

// Every failure is one line on stderr, "halvex-t44ctl: COMMAND: MESSAGE"; these print it
// and return the exit code.
int fail(const std::string &command, int exitCode, const std::string &message);
// A usage error (exit 2), followed by where the command's usage is shown.
int usageFail(const std::string &command, const std::string &message);
// A failed keyboard command by its protocol result code: 3 when the keyboard has gone
// (unplugged while the command ran), 4 no answer or a failed write, 5 refused, 2 a profile
// number out of range; each line says what to do. `then`, when given, is added after "; ".
int reportResult(const std::string &command, int result, const std::string &then = {});

// Opens the command link on the keyboard. When there is none, says which of the causes it
// is (nothing on the bus, a node this user may not open, a virtual folder with no virtual
// keyboard behind it) and what to do, and returns kExitNoKeyboard.
int openKeyboard(const std::string &command);
// The same without a word when there is none: whether the command link is open now.
bool tryOpenKeyboard();

// Messages of the core are held back for the command's line on stderr (fail() puts them
// first); questions are answered by --yes.
void installCliPrompter(bool yes);
// The texts told since the last call, joined by spaces; empty when none.
std::string takeToldTexts();

}  // namespace t44::cli
