/*
 * Gives the commands one Session for the run and the steps they share: connecting the keyboard
 * once, checking paths before touching it, making the working profile file from the keyboard when
 * it is missing, choosing a profile, and turning a session Outcome into one message and exit code.
 * connectKeyboard latches after its first success, so ensureWorkingFile, chooseProfile,
 * storeAndApply and readForListing can all call it while arrive runs only once. An edit normally
 * runs loadWorkingModel first, then storeAndApply, whose failing Outcome goes to reportWrite.
 */
#include "WorkingModel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "device/DeviceLink.h"
#include "device/Protocol.h"
#include "model/StorableValues.h"
#include "model/Utf16.h"

namespace t44::cli {

using device::ResultCode::Success;

session::Session &session() {
    // One Session serves the whole run. It is made on first use, so every command and helper works
    // on the same state.
    static session::Session one;
    return one;
}

int connectKeyboard(const std::string &command) {
    // arrived is set only after a successful arrive. A failed open or read is tried again by the
    // next call, and a successful one is never repeated.
    static bool arrived = false;
    if (arrived) return kExitOk;
    if (int r = openKeyboard(command); r != kExitOk) return r;
    if (int r = session().arrive(); r != Success)
        return reportResult(command, r, "nothing was changed");
    arrived = true;
    // Ctrl-C while the keyboard was read: nothing has been written yet.
    return interrupted() ? kExitInterrupted : kExitOk;
}

bool pathExists(const std::string &path) {
    std::error_code ec;
    // The error_code form reports a path that cannot be checked as absent rather than throwing.
    return std::filesystem::exists(path, ec);
}

std::optional<std::string> unreadable(const std::string &path) {
    struct stat st {};
    // The checks run in order: missing, folder, not a plain file, empty, not readable. Each path
    // gets the message for the first of these that fits.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return path + ": no such file";
        return path + ": " + std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) return path + ": is a folder, not a profile file";
    if (!S_ISREG(st.st_mode)) return path + ": not a plain file";
    if (st.st_size == 0) return path + ": the file is empty";
    if (::access(path.c_str(), R_OK) != 0)
        return path + ": cannot be read: " + std::strerror(errno);
    return std::nullopt;
}

std::optional<std::string> unwritable(const std::string &path, bool force) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return path + ": is a folder; name a file in it";
        if (!S_ISREG(st.st_mode)) return path + ": not a plain file";
        // 0222 tests the owner, group and other write bits of the mode, not whether this user may
        // write. With none of them set, only --force passes.
        if ((st.st_mode & 0222) == 0 && !force)
            return path + ": the file is read-only; --force replaces it";
        return std::nullopt;
    }
    const std::string parent = std::filesystem::path(path).parent_path().string();
    // A new file needs an existing parent folder; a bare name has an empty parent and means the
    // current folder. For out/a.fwc with no out folder, the message names out.
    if (!parent.empty() && ::stat(parent.c_str(), &st) != 0)
        return path + ": the folder " + parent + " does not exist";
    return std::nullopt;
}

int ensureWorkingFile(const std::string &command) {
    // An existing file is taken as it is, without reading it or the keyboard.
    if (pathExists(storage::WorkingProfilePath())) return kExitOk;
    if (int r = connectKeyboard(command); r != kExitOk) return r;
    model::PlainApplyHost host;
    // Both the read and the file it should have made must be there.
    if (!session().loadFromKeyboard(host) || !pathExists(storage::WorkingProfilePath()))
        return fail(
            command, kExitFailure,
            "the keyboard's configuration could not be read into " + storage::WorkingProfilePath());
    return kExitOk;
}

int loadWorkingModel(const std::string &command) {
    if (int r = ensureWorkingFile(command); r != kExitOk) return r;
    if (!session().loadWorkingFile())
        return fail(command, kExitFailure, "cannot read " + storage::WorkingProfilePath());
    return kExitOk;
}

int askedProfile(const CliContext &ctx, std::optional<int> &asked) {
    auto given = ctx.options.find("--profile");
    if (given == ctx.options.end()) return kExitOk;
    const std::string &p = given->second;
    if (p.size() != 1 || p[0] < '1' || p[0] > '3')
        return usageFail(ctx.command, "--profile takes 1, 2 or 3, not '" + p + "'");
    asked = p[0] - '1';
    return kExitOk;
}

// A --profile value wins without opening the keyboard. Otherwise the keyboard's active profile is
// read, after a full arrive or, with arrive false, after just an open.
int chooseProfile(const std::string &command, std::optional<int> asked, int &profile, bool arrive) {
    if (asked) {
        profile = *asked;
        return kExitOk;
    }
    if (int r = arrive ? connectKeyboard(command) : openKeyboard(command); r != kExitOk) return r;
    int active = 0;
    if (int r = session().readActiveProfile(active); r != Success) return reportResult(command, r);
    // An active profile outside 0..2 falls back to 0, shown to the user as profile 1.
    profile = active >= 0 && active <= 2 ? active : 0;
    return kExitOk;
}

int chooseProfile(const CliContext &ctx, int &profile) {
    std::optional<int> asked;
    if (int r = askedProfile(ctx, asked); r != kExitOk) return r;
    return chooseProfile(ctx.command, asked, profile);
}

int reportBusy(const std::string &command) {
    return fail(command, kExitBusy,
                "another program kept writing to the keyboard; nothing was written, try again");
}

int reportWrite(const std::string &command, const session::Outcome &out) {
    // The checks go from busy to conflicts, oversized macros, an unsaved working file and nothing
    // sent; only then does the write's own result decide.
    if (out.busy) return reportBusy(command);
    if (!out.conflicts.empty()) {
        std::string names;
        for (const session::MergeConflict &c : out.conflicts)
            names += (names.empty() ? "" : ", ") + c.what;
        return fail(command, kExitConflict,
                    "another program changed " + names +
                        " too; nothing was written. --force writes this command's change over "
                        "it");
    }
    if (out.macroBytes)
        return fail(command, kExitFailure,
                    "the macros need " + std::to_string(out.macroBytes) +
                        " bytes even without their names and the keyboard holds " +
                        std::to_string(out.macroCapacity) +
                        "; nothing was changed. Make room with 'halvex-t44ctl macro rm NAME', "
                        "or use fewer actions");
    if (!out.saved)
        return fail(command, kExitFailure,
                    "the working profile " + storage::WorkingProfilePath() +
                        " could not be written" +
                        (out.written == Success ? " (the keyboard took the profiles)"
                                                : "; nothing was kept"));
    if (out.written == model::kNothingSent)
        return fail(command, kExitFailure,
                    "nothing was written to the keyboard; " + std::string(kApplyLater));
    return reportResult(command, out.written, kApplyLater);
}

int storeAndApply(const std::string &command, bool apply,
                  const std::function<session::Outcome()> &edit) {
    if (apply)
        if (int r = connectKeyboard(command); r != kExitOk) return r;
    if (interrupted()) return kExitInterrupted;
    const session::Outcome out = edit();
    // Macros that cannot fit are told with their sizes by reportWrite.
    if (out.refused && !out.macroBytes)
        return fail(command, kExitFailure, out.tell.empty() ? "refused" : out.tell.front());
    tellOutcome(out);
    return out.ok() ? kExitOk : reportWrite(command, out);
}

int readForListing(const std::string &command, std::optional<model::ProfileImage> &read) {
    read.reset();
    // No keyboard is not an error here: the result is a note, kExitOk and `read` left empty.
    if (!tryOpenKeyboard()) {
        fail(command, kExitOk,
             "note: no keyboard found, so this is the working profile " +
                 storage::WorkingProfilePath() + ", which the keyboard may not hold");
        return kExitOk;
    }
    if (int r = connectKeyboard(command); r != kExitOk) return r;
    model::ProfileImage image;
    if (int r = session().readKeyboard(image); r != Success) return reportResult(command, r);
    read = std::move(image);
    return kExitOk;
}

void noteStale(const std::string &command, size_t count, const std::string &what) {
    if (count == 0) return;
    fail(command, kExitOk,
         "note: the working profile differs from the keyboard in " + std::to_string(count) + " " +
             what + " (marked); 'halvex-t44ctl apply' writes it to the keyboard");
}

void tellOutcome(const session::Outcome &out) {
    for (const std::string &text : out.tell) {
        // The already-held text goes plainly to stdout; every other text goes through the
        // prompter.
        if (out.alreadyHeld && text == session::kAlreadyHeld) std::printf("%s\n", text.c_str());
        else base::prompter().tell(text);
    }
}

std::string jsonText(const std::string &text) {
    // The result includes its quotes, and invalid UTF-8 is replaced rather than thrown on: Build
    // becomes "Build".
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<size_t> findMacro(const model::MacroList &macros, const std::string &nameOrId,
                                std::string &error) {
    // Up to five digits are read as an id, which keeps stoul in range; a longer number is looked
    // up as a name. The first match wins.
    const bool digits = !nameOrId.empty() && nameOrId.size() <= 5 &&
                        nameOrId.find_first_not_of("0123456789") == std::string::npos;
    for (size_t i = 0; i < macros.size(); ++i) {
        if (digits ? macros[i].id == std::stoul(nameOrId)
                   : model::utf16ToUtf8(macros[i].nameView()) == nameOrId)
            return i;
    }
    error = digits ? model::noMacroIdText(nameOrId) : "no macro is named '" + nameOrId + "'";
    return std::nullopt;
}

}  // namespace t44::cli
