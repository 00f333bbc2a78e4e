#pragma once
// The working model on the command line: the working profile file in the profile folder
// stands for the configurator's working model between runs. What every command that reads
// the keyboard, checks a user's file or changes keys, macros or profiles shares: connecting
// as the configurator does when the keyboard arrives, the checks of paths, the working file,
// and storing and applying it as the window's Apply does.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "Cli.h"
#include "model/Macros.h"
#include "session/Session.h"
#include "storage/ProfileStore.h"

namespace t44::cli {

// Said after a failed write to the keyboard: the change is not lost.
inline constexpr const char *kApplyLater =
    "the profile is kept in the working profile; write it with 'halvex-t44ctl apply'";

// The command's session: the working model, the lighting and the active profile.
session::Session &session();

// Opens the command link and reads what the configurator reads when the keyboard arrives:
// its default matrix and its device information (macro capacity, active profile). A
// keyboard that does not answer these is reported as such, before anything of the user's
// is changed. kExitOk or the exit code after one line.
int connectKeyboard(const std::string &command);

bool pathExists(const std::string &path);
// Why `path` cannot be read as a profile file (missing, a folder, empty, not readable), or
// none when it can be tried.
std::optional<std::string> unreadable(const std::string &path);
// Why `path` must not be written, or none. A read-only file is the user's way of saying
// "keep this"; only `force` replaces it.
std::optional<std::string> unwritable(const std::string &path, bool force);

// The working file, made from the keyboard when there is none yet.
int ensureWorkingFile(const std::string &command);
// The working file loaded into the working model (made from the keyboard first when there
// is none).
int loadWorkingModel(const std::string &command);

// The profile asked for with --profile P (shown 1..3), if any; a bad P is a usage error.
int askedProfile(const CliContext &ctx, std::optional<int> &asked);
// The profile to work on (0..2): the one asked for, else the keyboard's active profile
// (an active profile beyond 0..2 counts as the first). With `arrive` the keyboard is
// connected as on its arrival first; otherwise only its command link is opened. A read
// that fails is reported with its result.
int chooseProfile(const std::string &command, std::optional<int> asked, int &profile,
                  bool arrive = true);
// Both: --profile P parsed, then the profile chosen after the keyboard arrived.
int chooseProfile(const CliContext &ctx, int &profile);

// What a failed store or write of the working profile says: the real cause, and that the
// working profile keeps what was to be written.
// Another writer held the keyboard too long (exit 6), and keys or macros another program
// changed too (exit 7, naming them) are said here as well.
int reportWrite(const std::string &command, const session::Outcome &out);
int reportBusy(const std::string &command);

// Runs an edit of the working model, a session use case that stores it in the working
// file and, with `apply`, writes it (session::Session::storeEdit); the keyboard is
// connected before, so one that does not answer is reported before anything changes.
// The outcome's texts (capacity) go to the command's line, a refusal is one line.
int storeAndApply(const std::string &command, bool apply,
                  const std::function<session::Outcome()> &edit);

// What a listing compares the working profile with: the keyboard's profiles, read when a
// keyboard is there, so a listing can say where the keyboard holds something else. With no
// keyboard `read` stays empty and a note says the working profile is shown, which the
// keyboard may not hold.
// kExitOk, or the exit code after one line when a keyboard is there but its reads fail.
int readForListing(const std::string &command, std::optional<model::ProfileImage> &read);
// The note after a listing in which the working profile differs from the keyboard in
// `count` entries (keys or macros, `what`); nothing when count is 0.
void noteStale(const std::string &command, size_t count, const std::string &what);
// Tells a use case's texts; "the keyboard already holds these settings" is the command's
// answer, not a warning, and goes to stdout.
void tellOutcome(const session::Outcome &out);

// JSON string literal of UTF-8 text.
std::string jsonText(const std::string &text);

// The position of the macro a user names: digits are an id, anything else a name (the
// first macro with exactly that name). nullopt with `error` when none matches.
std::optional<size_t> findMacro(const model::MacroList &macros, const std::string &nameOrId,
                                std::string &error);

}  // namespace t44::cli
