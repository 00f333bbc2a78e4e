// dump, import, export, validate, apply and profile: profile files and the active profile.
//
// The working profile file in the profile folder stands for the configurator's working
// model between runs. A command that needs it and finds none first reads the keyboard
// into it, as the configurator does when the keyboard arrives.
//
// Files are checked before the keyboard is touched: a missing, empty or folder path is
// named as such, and a read-only file is never replaced unless --force says so.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "Cli.h"
#include "device/DeviceFacts.h"
#include "device/DeviceLink.h"
#include "device/Protocol.h"
#include "model/ConfigImage.h"
#include "base/Language.h"
#include "base/Prompt.h"
#include "storage/ProfileStore.h"

namespace t44::cli {
namespace {

using device::ResultCode::Success;

constexpr const char *kApplyLater = "the profile is kept in the working profile; write it with 'halvex-t44ctl apply'";

// The command link opened on the keyboard and what the configurator reads when it
// arrives: its default matrix and its device information (macro capacity, active
// profile). A keyboard that does not answer these is reported as such, before anything
// of the user's is changed.
int connectKeyboard(const std::string &command) {
    static bool arrived = false;
    if (arrived) return kExitOk;
    if (int r = openKeyboard(command); r != kExitOk) return r;
    model::installDeviceFactsSink();
    model::KeyMatrixBlock matrix;
    if (int r = device::readDefaultMatrix(matrix.data()); r != Success)
        return reportResult(command, r, "nothing was changed");
    device::deviceFactsSink()->defaultMatrixRead(matrix.data());
    device::DeviceInfo info;
    if (int r = device::readDeviceInfo(info); r != Success) return reportResult(command, r, "nothing was changed");
    device::deviceFactsSink()->macroCapacityRead(info.macroUnits() * 128u);
    if (info.activeProfile() <= 2) model::configImage().setActiveProfileCache(info.activeProfile());
    arrived = true;
    return kExitOk;
}

bool exists(const std::string &path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Why `path` cannot be read as a profile file, or none when it can be tried.
std::optional<std::string> unreadable(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return path + ": no such file";
        return path + ": " + std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) return path + ": is a folder, not a profile file";
    if (!S_ISREG(st.st_mode)) return path + ": not a plain file";
    if (st.st_size == 0) return path + ": the file is empty";
    if (::access(path.c_str(), R_OK) != 0) return path + ": cannot be read: " + std::strerror(errno);
    return std::nullopt;
}

// Why `path` must not be written, or none. A read-only file is the user's way of saying
// "keep this"; only --force replaces it.
std::optional<std::string> unwritable(const std::string &path, bool force) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return path + ": is a folder; name a file in it";
        if (!S_ISREG(st.st_mode)) return path + ": not a plain file";
        if ((st.st_mode & 0222) == 0 && !force) return path + ": the file is read-only; --force replaces it";
        return std::nullopt;
    }
    const std::string parent = std::filesystem::path(path).parent_path().string();
    if (!parent.empty() && ::stat(parent.c_str(), &st) != 0) return path + ": the folder " + parent + " does not exist";
    return std::nullopt;
}

// The working file, made from the keyboard when there is none yet.
int ensureWorkingFile(const std::string &command) {
    if (exists(storage::WorkingProfilePath())) return kExitOk;
    if (int r = connectKeyboard(command); r != kExitOk) return r;
    model::PlainApplyHost host;
    if (!storage::LoadFromKeyboard(host) || !exists(storage::WorkingProfilePath()))
        return fail(command, kExitFailure,
                    "the keyboard's configuration could not be read into " + storage::WorkingProfilePath());
    return kExitOk;
}

int runDump(CliContext &ctx) {
    const std::string &path = ctx.args[0];
    if (auto why = unwritable(path, ctx.has("--force"))) return fail("dump", kExitFailure, *why);
    if (int r = connectKeyboard("dump"); r != kExitOk) return r;
    int read = Success;
    if (storage::DumpKeyboardToProfile(path, &read)) return kExitOk;
    if (read != Success) return reportResult("dump", read);
    return fail("dump", kExitFailure, path + ": cannot be written: " + std::strerror(errno));
}

// What a failed write of the working profile says: the real cause, and that the working
// profile keeps what was to be written.
int reportWrite(const std::string &command, const storage::StoreOutcome &out) {
    if (!out.saved)
        return fail(command, kExitFailure,
                    "the working profile " + storage::WorkingProfilePath() + " could not be written" +
                        (out.written == Success ? " (the keyboard took the profiles)" : "; nothing was kept"));
    if (out.written == model::kNothingSent)
        return fail(command, kExitFailure, "nothing was written to the keyboard; " + std::string(kApplyLater));
    return reportResult(command, out.written, kApplyLater);
}

int runImport(CliContext &ctx) {
    const std::string &path = ctx.args[0];
    if (auto why = unreadable(path)) return fail("import", kExitFailure, *why);
    // A file the import would refuse is refused before the keyboard is read, in the
    // import's own words, so it sends nothing.
    model::ProfileImage probe;
    if (storage::ValidateProfileFile(path) != storage::ProfileCheck::Valid || !storage::LoadProfileFile(path, probe)) {
        base::prompter().tell(base::LangText("MAIN_PROMPT_INPORT"));
        return kExitFailure;
    }
    if (int r = connectKeyboard("import"); r != kExitOk) return r;
    if (int r = ensureWorkingFile("import"); r != kExitOk) return r;
    model::PlainApplyHost host;
    storage::StoreOutcome out;
    if (storage::ImportProfile(path, host, &out)) return kExitOk;
    // A refused file has been reported in the language's texts and changed nothing.
    if (out.refused) return kExitFailure;
    return reportWrite("import", out);
}

int runApply(CliContext &) {
    const std::string working = storage::WorkingProfilePath();
    if (!exists(working))
        return fail("apply", kExitFailure,
                    "there is no working profile yet (" + working + "); 'halvex-t44ctl import FILE.fwc' makes one");
    if (int r = connectKeyboard("apply"); r != kExitOk) return r;
    if (!storage::LoadProfileFile(working)) return fail("apply", kExitFailure, "cannot read " + working);
    model::PlainApplyHost host(true);
    storage::StoreOutcome out;
    if (storage::ApplyWorkingModel(host, &out)) return kExitOk;
    return reportWrite("apply", out);
}

int runExport(CliContext &ctx) {
    const std::string &path = ctx.args[0];
    if (auto why = unwritable(path, ctx.has("--force"))) return fail("export", kExitFailure, *why);
    if (int r = ensureWorkingFile("export"); r != kExitOk) return r;
    if (!storage::LoadProfileFile(storage::WorkingProfilePath()))
        return fail("export", kExitFailure, "cannot read " + storage::WorkingProfilePath());
    if (!storage::ExportProfile(path)) return fail("export", kExitFailure, path + ": cannot be written: " + std::strerror(errno));
    return kExitOk;
}

int runValidate(CliContext &ctx) {
    const std::string &path = ctx.args[0];
    if (auto why = unreadable(path)) return fail("validate", kExitFailure, *why);
    switch (storage::ValidateProfileFile(path)) {
    case storage::ProfileCheck::Valid:
        break;
    case storage::ProfileCheck::CannotOpen:
        return fail("validate", kExitFailure, path + ": cannot be opened for reading: " + std::strerror(errno));
    case storage::ProfileCheck::NoMemory:
        return fail("validate", kExitFailure, path + ": not enough memory to read it");
    default: {
        // A bad header has been reported already; say why for the silent cases.
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (!ec && size < storage::kProfileTableSize)
            return fail("validate", kExitFailure,
                        path + ": shorter than a profile file (" + std::to_string(size) + " bytes)");
        return kExitFailure;
    }
    }
    model::ProfileImage image;
    if (!storage::LoadProfileFile(path, image))
        return fail("validate", kExitFailure, path + ": shorter than its header says, or too large to read");
    if (ctx.json) std::printf("{\"valid\":true,\"macros\":%zu}\n", image.macros.size());
    else std::printf("%s: valid profile file, %zu macros\n", path.c_str(), image.macros.size());
    return kExitOk;
}

std::optional<int> profileNumber(const std::string &text) {
    if (text.size() != 1 || text[0] < '1' || text[0] > '3') return std::nullopt;
    return text[0] - '1';
}

int runProfile(CliContext &ctx) {
    std::optional<int> wanted;
    if (ctx.args.size() == 1 && !(wanted = profileNumber(ctx.args[0])))
        return usageFail("profile", "'" + ctx.args[0] + "' is not a profile; profiles are 1, 2 and 3");
    if (int r = connectKeyboard("profile"); r != kExitOk) return r;
    model::ConfigImage &image = model::configImage();
    if (wanted) return reportResult("profile", image.setActiveProfile(*wanted));
    const int active = image.activeProfile();
    if (active < 0) return reportResult("profile", device::ResultCode::NoKeyboard);
    if (ctx.json) std::printf("{\"activeProfile\":%d}\n", active + 1);
    else std::printf("%d\n", active + 1);
    return kExitOk;
}

CliRegistration dump({.name = "dump",
                      .synopsis = "[--force] FILE.fwc",
                      .description = "the keyboard's three profiles into a profile file",
                      .example = "dump keyboard.fwc",
                      .run = runDump,
                      .minWords = 1,
                      .maxWords = 1,
                      .options = "--force",
                      .details = "A read-only FILE is not replaced unless --force is given."});
CliRegistration import({.name = "import",
                        .synopsis = "FILE.fwc",
                        .description = "load a profile file and write all three profiles",
                        .example = "import ~/games.fwc",
                        .run = runImport,
                        .minWords = 1,
                        .maxWords = 1,
                        .details = "The file is checked first; a file that is refused changes nothing. When the\n"
                                   "keyboard does not take it, the import stays in the working profile and\n"
                                   "'halvex-t44ctl apply' writes all three profiles later."});
CliRegistration exportCommand({.name = "export",
                               .synopsis = "[--force] FILE.fwc",
                               .description = "the working profile into a profile file",
                               .example = "export ~/games.fwc",
                               .run = runExport,
                               .minWords = 1,
                               .maxWords = 1,
                               .options = "--force",
                               .details = "When there is no working profile yet it is read from the keyboard first.\n"
                                          "A read-only FILE is not replaced unless --force is given."});
CliRegistration validate({.name = "validate",
                          .synopsis = "FILE.fwc",
                          .description = "whether a profile file can be imported",
                          .example = "validate ~/games.fwc",
                          .run = runValidate,
                          .minWords = 1,
                          .maxWords = 1});
CliRegistration apply({.name = "apply",
                       .synopsis = "",
                       .description = "write the working profile, as the window's Apply",
                       .example = "apply",
                       .run = runApply,
                       .details = "Writes the macros and the active profile's keys; while an import has not\n"
                                  "reached the keyboard, all three profiles, as the import would have."});
CliRegistration profile({.name = "profile",
                         .synopsis = "[1|2|3]",
                         .description = "show or set the active profile",
                         .example = "profile 2",
                         .run = runProfile,
                         .maxWords = 1});

}  // namespace
}  // namespace t44::cli
