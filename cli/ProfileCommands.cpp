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
#include "ProfileFormat.h"
#include "WorkingModel.h"
#include "base/Language.h"
#include "base/Prompt.h"
#include "device/DeviceFacts.h"
#include "device/DeviceLink.h"
#include "device/Protocol.h"
#include "model/ConfigImage.h"
#include "storage/ProfileImport.h"
#include "storage/ProfileStore.h"

namespace t44::cli {
namespace {

using device::ResultCode::Success;

// dump and export: the keyboard's profiles, or the working profile as last saved, into a
// file the user lets us write, as .fwc or as JSON (a dump's JSON with the lighting).
int writeProfiles(CliContext &ctx, bool fromKeyboard) {
    const std::string &command = ctx.command;
    ProfileFormat format;
    // The format is taken first, so a bad --format value fails before the file or the keyboard is
    // touched.
    if (int r = takeFormat(ctx, format); r != kExitOk) return r;
    const std::string &path = ctx.args[0];
    // unwritable accepts a file not yet there when its folder exists, and accepts a read-only one
    // only with --force.
    if (auto why = unwritable(path, ctx.has("--force"))) return fail(command, kExitFailure, *why);
    model::ProfileImage image;
    if (fromKeyboard) {
        if (int r = connectKeyboard(command); r != kExitOk) return r;
        // A result other than Success is reported by reportResult, and no file is written.
        if (int r = session().readKeyboard(image); r != Success) return reportResult(command, r);
    } else {
        // With no working profile yet, ensureWorkingFile first reads the keyboard into one, so
        // export also works on a fresh setup.
        if (int r = ensureWorkingFile(command); r != kExitOk) return r;
        if (!storage::LoadProfileFile(storage::WorkingProfilePath(), image))
            return fail(command, kExitFailure, "cannot read " + storage::WorkingProfilePath());
    }
    // The image is encoded to .fwc bytes and converted from those. Only dump adds lighting, since
    // fromKeyboard is passed on as `lighting`.
    if (format == ProfileFormat::Json)
        return writeProfileAsJson(command, storage::encodeProfileFile(image), path, fromKeyboard);
    if (!storage::WriteProfileFile(path, image))
        return fail(command, kExitFailure, path + ": cannot be written: " + std::strerror(errno));
    return kExitOk;
}

int runDump(CliContext &ctx) { return writeProfiles(ctx, true); }

int runImport(CliContext &ctx) {
    const std::string &path = ctx.args[0];
    // unreadable names a missing, folder, special, empty or unreadable path before anything else
    // runs.
    if (auto why = unreadable(path)) return fail("import", kExitFailure, *why);
    // A file the import would refuse is refused before the keyboard is read, in the
    // import's own words, so it sends nothing.
    if (session::Outcome check = session().checkImportFile(path); check.refused) {
        base::tellAll(check.tell);
        return kExitFailure;
    }
    // The keyboard is connected before ensureWorkingFile, whose own connectKeyboard call then
    // returns at once.
    if (int r = connectKeyboard("import"); r != kExitOk) return r;
    if (int r = ensureWorkingFile("import"); r != kExitOk) return r;
    // A Ctrl-C after the keyboard was read still stops the command before anything is written.
    if (interrupted()) return kExitInterrupted;
    model::PlainApplyHost host;
    const session::Outcome out = session().importFile(path, host);
    tellOutcome(out);
    // A nonzero macroBytes means the file's macros do not fit. It is checked before ok() and
    // reported with the file's path, rather than in reportWrite's words, which point at 'macro
    // rm'.
    if (out.macroBytes)
        return fail("import", kExitFailure,
                    "the macros of " + path + " need " + std::to_string(out.macroBytes) +
                        " bytes even without their names and the keyboard holds " +
                        std::to_string(out.macroCapacity) +
                        "; nothing was changed. Import a file with fewer or shorter macros");
    if (out.ok()) return kExitOk;
    // A refused file has been reported in the language's texts and changed nothing.
    if (out.refused) return kExitFailure;
    // Any other failure, such as a busy keyboard or a conflict, gets reportWrite's message and
    // exit code.
    return reportWrite("import", out);
}

int runApply(CliContext &) {
    const std::string working = storage::WorkingProfilePath();
    // Unlike export, apply does not make a working profile from the keyboard; one has to exist
    // already.
    if (!pathExists(working))
        return fail("apply", kExitFailure,
                    "there is no working profile yet (" + working +
                        "); 'halvex-t44ctl import FILE.fwc' makes one");
    if (int r = connectKeyboard("apply"); r != kExitOk) return r;
    // The file is loaded after connecting, and a file that cannot be read stops the command before
    // anything is sent.
    if (!session().loadWorkingFile()) return fail("apply", kExitFailure, "cannot read " + working);
    if (interrupted()) return kExitInterrupted;
    model::PlainApplyHost host(true);
    const session::Outcome out = session().apply(host);
    tellOutcome(out);
    if (out.ok()) return kExitOk;
    return reportWrite("apply", out);
}

int runExport(CliContext &ctx) { return writeProfiles(ctx, false); }

int runValidate(CliContext &ctx) {
    const std::string &path = ctx.args[0];
    if (auto why = unreadable(path)) return fail("validate", kExitFailure, *why);
    model::ProfileImage image;
    // ReadImportFile gives an empty string when the file could be imported. validate never opens
    // the keyboard.
    if (std::string why = storage::ReadImportFile(path, image); !why.empty())
        return fail("validate", kExitFailure, path + ": " + why);
    if (ctx.json) std::printf("{\"valid\":true,\"macros\":%zu}\n", image.macros.size());
    else std::printf("%s: valid profile file, %zu macros\n", path.c_str(), image.macros.size());
    return kExitOk;
}

// Only the single characters 1, 2 and 3 count, giving 0, 1 and 2; '01', '4' and an empty string
// give nullopt.
std::optional<int> profileNumber(const std::string &text) {
    if (text.size() != 1 || text[0] < '1' || text[0] > '3') return std::nullopt;
    return text[0] - '1';
}

int runProfile(CliContext &ctx) {
    std::optional<int> wanted;
    // wanted is set inside the condition. With no argument it stays empty, and the active profile
    // is shown instead of set.
    if (ctx.args.size() == 1 && !(wanted = profileNumber(ctx.args[0])))
        return usageFail("profile",
                         "'" + ctx.args[0] + "' is not a profile; profiles are 1, 2 and 3");
    if (int r = connectKeyboard("profile"); r != kExitOk) return r;
    if (wanted) {
        const int r = session().setActiveProfile(*wanted);
        // A busy keyboard gets its own message and exit code; any other result goes to
        // reportResult.
        return r == session::kKeyboardBusy ? reportBusy("profile") : reportResult("profile", r);
    }
    const int active = session().activeProfile();
    // A negative active profile means the keyboard reported none, which is reported as NoKeyboard.
    if (active < 0) return reportResult("profile", device::ResultCode::NoKeyboard);
    // Profiles are 0..2 inside the program and 1..3 to the user.
    if (ctx.json) std::printf("{\"activeProfile\":%d}\n", active + 1);
    else std::printf("%d\n", active + 1);
    return kExitOk;
}

CliRegistration dump(
    {.name = "dump",
     .synopsis = "[--format json] [--force] FILE",
     .description = "the keyboard's three profiles into a profile file",
     .example = "dump keyboard.fwc",
     .run = runDump,
     .minWords = 1,
     .maxWords = 1,
     .options = "--format=fwc|json --force",
     .details = "--format json writes the JSON form (docs/profile.schema.json), with each\n"
                "profile's lighting as 'light --json' shows it.\n"
                "A read-only FILE is not replaced unless --force is given."});
CliRegistration import(
    {.name = "import",
     .synopsis = "FILE",
     .description = "load a profile file (.fwc or JSON) and write all three profiles",
     .example = "import ~/games.fwc",
     .run = runImport,
     .minWords = 1,
     .maxWords = 1,
     .details = "FILE is a .fwc file or its JSON form, told apart by the content.\n"
                "The file is checked first; a file that is refused changes nothing. When the\n"
                "keyboard does not take it, the import stays in the working profile and\n"
                "'halvex-t44ctl apply' writes all three profiles later."});
CliRegistration exportCommand(
    {.name = "export",
     .synopsis = "[--format json] [--force] FILE",
     .description = "the working profile into a profile file",
     .example = "export --format json ~/games.json",
     .run = runExport,
     .minWords = 1,
     .maxWords = 1,
     .options = "--format=fwc|json --force",
     .details = "--format json writes the JSON form (docs/profile.schema.json).\n"
                "When there is no working profile yet it is read from the keyboard first.\n"
                "A read-only FILE is not replaced unless --force is given."});
CliRegistration validate({.name = "validate",
                          .synopsis = "FILE",
                          .description = "whether a profile file (.fwc or JSON) can be imported",
                          .example = "validate ~/games.fwc",
                          .run = runValidate,
                          .minWords = 1,
                          .maxWords = 1});
CliRegistration apply(
    {.name = "apply",
     .synopsis = "[--force]",
     .description = "write the working profile, as the window's Apply",
     .example = "apply",
     .run = runApply,
     .options = "--force",
     .details = "Writes the macros and the active profile's keys; while an import has not\n"
                "reached the keyboard, all three profiles, as the import would have.\n"
                "Only the working profile's own changes are written over what another program\n"
                "changed since; when both changed the same key or macro nothing is written\n"
                "(exit 7), and --force writes the working profile's."});
CliRegistration profile({.name = "profile",
                         .synopsis = "[1|2|3]",
                         .description = "show or set the active profile",
                         .example = "profile 2",
                         .run = runProfile,
                         .maxWords = 1});

}  // namespace
}  // namespace t44::cli
