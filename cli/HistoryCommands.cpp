// history and undo: the snapshots kept before each write, and putting the keyboard back to
// one of them.

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Cli.h"
#include "WorkingModel.h"

namespace t44::cli {
namespace {

// The time is given in seconds since the epoch and shown in the local zone, for example
// "2024-03-05 14:07:09", which fits the 32-byte buffer.
std::string localTime(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

int runHistory(CliContext &ctx) {
    const session::History history = session().history();
    const std::vector<session::Snapshot> snapshots = history.list();
    if (ctx.json) {
        nlohmann::json list = nlohmann::json::array();
        // "bytes" is the size of the snapshot once encoded, found by encoding it again here.
        for (const session::Snapshot &s : snapshots)
            list.push_back({{"id", s.id},
                            {"time", s.time},
                            {"cause", s.cause},
                            {"areas", session::describeAreas(s.areas)},
                            {"bytes", session::encodeSnapshot(s).size()}});
        // The replace handler puts substitutes in place of invalid UTF-8 in a cause, so the dump
        // does not throw.
        std::printf("%s\n",
                    list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        return kExitOk;
    }
    // With --json an empty history is printed as [] above; only the text form names the folder.
    if (snapshots.empty()) {
        std::printf("no snapshots yet in %s\n", history.folder().c_str());
        return kExitOk;
    }
    // The id is right-aligned in four columns and the cause is padded to 40, so the areas line up.
    for (const session::Snapshot &s : snapshots)
        std::printf("%4u  %s  %-40s  %s\n", s.id, localTime(s.time).c_str(), s.cause.c_str(),
                    session::describeAreas(s.areas).c_str());
    return kExitOk;
}

int runUndo(CliContext &ctx) {
    std::optional<uint32_t> id;
    if (!ctx.args.empty()) {
        const std::string &word = ctx.args[0];
        // At most nine digits keeps the number below 4294967296, so stoul cannot overflow and the
        // cast to uint32_t loses nothing; signs, spaces and an empty word are refused.
        if (word.empty() || word.size() > 9 ||
            word.find_first_not_of("0123456789") != std::string::npos)
            return usageFail(
                "undo",
                "'" + word + "' is not a snapshot number; 'halvex-t44ctl history' lists them");
        id = static_cast<uint32_t>(std::stoul(word));
    }
    // The word is checked before the keyboard is touched, so a bad ID is a usage error even with
    // no keyboard; any other exit code from connectKeyboard is returned as it stands.
    if (int r = connectKeyboard("undo"); r != kExitOk) return r;
    // Checked before the write begins, so a Ctrl-C that came earlier leaves the keyboard
    // untouched.
    if (interrupted()) return kExitInterrupted;
    model::PlainApplyHost host;
    const session::Outcome out = session().undo(id, host);
    // A refused undo reports the first text of its outcome as the error line.
    if (out.refused) return fail("undo", kExitFailure, out.tell.front());
    tellOutcome(out);
    if (out.written == model::kNothingSent)  // its own snapshot could not be saved
        return fail("undo", kExitFailure, "nothing was changed");
    // Any other result goes to reportResult, which turns it into the exit code.
    return reportResult("undo", out.written);
}

// maxWords keeps its default of 0, so history takes no words.
CliRegistration history(
    {.name = "history",
     .synopsis = "[--json]",
     .description = "list the snapshots kept before each write, oldest first",
     .example = "history",
     .run = runHistory,
     .details = "Before each write to the keyboard, what it held in the areas about to be\n"
                "written is kept as a snapshot with its time and cause; the newest 50 are kept\n"
                "in the history folder of the profile folder. 'halvex-t44ctl undo ID' goes\n"
                "back to one."});
// minWords 0 and maxWords 1 make the ID optional; needsKeyboard is left off because runUndo checks
// the ID and then connects itself.
CliRegistration undo(
    {.name = "undo",
     .synopsis = "[ID]",
     .description = "put the keyboard back to a snapshot (the newest when no ID)",
     .example = "undo 12",
     .run = runUndo,
     .maxWords = 1,
     .details = "Writes only the areas of the snapshot that differ from what the keyboard\n"
                "holds, reads them back, and keeps what it replaced as a snapshot of its own,\n"
                "so an undo can be undone. The working profile is read from the keyboard\n"
                "afterwards."});

}  // namespace
}  // namespace t44::cli
