#pragma once
// The working model on the command line: the working profile file in the profile folder
// stands for the configurator's working model between runs. Commands that change keys or
// macros load it, change it, and store and apply it as the window's Apply does.

#include <optional>
#include <string>
#include <vector>

namespace t44::cli {

// Opens the command link and reads what the configurator reads when the keyboard
// arrives (default matrix, macro capacity, active profile). kExitOk or an exit code.
int connectWithFacts();
// Loads the working file into the working model, reading the keyboard into a new one
// first when there is none.
int loadWorkingModel(const char *what);
// The profile to work on (0..2): `asked`, else the keyboard's active profile.
int chooseProfile(const char *what, std::optional<int> asked, int &profile);
// Stores the working model in the working file and, with `apply`, writes it to the
// keyboard: with the window's Apply when `profile` is the active profile, else (another
// profile, or none given: the macros changed) all three profiles in the same batch, as an
// import writes them. Messages of Apply (capacity) go to stderr.
int storeAndApply(const char *what, bool apply, std::optional<int> profile);

// Takes "--profile P" (P shown 1..3) and flags such as "--no-apply" out of `args`;
// false with `error` on a bad value.
bool takeProfileOption(std::vector<std::string> &args, std::optional<int> &profile,
                       std::string &error);
bool takeFlag(std::vector<std::string> &args, const char *flag);
// Takes "NAME VALUE" out of `args`; false with `error` when NAME is last.
bool takeValue(std::vector<std::string> &args, const char *name, std::optional<std::string> &value,
               std::string &error);

// Prints "halvex-t44ctl: WHAT: WHY" on stderr and returns `code`.
int fail(const char *what, const std::string &why, int code);
// JSON string literal of UTF-8 text.
std::string jsonText(const std::string &text);

}  // namespace t44::cli

#include "model/Macros.h"

namespace t44::cli {

// The position of the macro a user names: digits are an id, anything else a name (the
// first macro with exactly that name). nullopt with `error` when none matches.
std::optional<size_t> findMacro(const model::MacroList &macros, const std::string &nameOrId,
                                std::string &error);

}  // namespace t44::cli
