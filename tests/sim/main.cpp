// halvex-t44-simulate: seeded random use of the session's use cases against a virtual
// keyboard that fails on purpose. Every run goes in a child process of its own, so a crash,
// a sanitizer report or a step that hangs is caught and reported like a broken invariant.
// A failing run is shrunk to the shortest step list that still fails the same way.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/Simulation.h"

using namespace t44::simulation;

namespace {

// A step that runs longer than this gets SIGALRM from the alarm armed in the child's beforeStep,
// and finishChild then reports a "hang" instead of a crash.
constexpr int kStepSeconds = 20;  // a step that takes longer counts as a hang
// Every child run made by shrink counts toward this limit. Once it is reached, both shrink loops
// stop and the shortest failing list found so far is kept.
constexpr int kShrinkRuns = 250;  // runs the shrinker may spend on one failure

// finishChild fills failure from the child's "failed" line, or makes one up when the child died.
// result.failure is never read back from the child.
struct Outcome {
    RunResult result;
    std::string failure;  // empty when the run passed
};

// The failure's kind: the invariant's name, "crash" or "hang".
std::string kindOf(const std::string &failure) { return failure.substr(0, failure.find(':')); }

// A run going on in a child process: its id and the pipe it reports through.
struct Child {
    // A pid of -1 marks a child that never started. finishChild reports it as a crash without
    // waiting.
    pid_t pid = -1;
    int fd = -1;
};

// options is taken by value so that beforeStep can be replaced in the child alone. The child
// reports through a line protocol: "at N" as each step starts, then "steps", one "fault k n" per
// kind, an optional "failed", and "end" last.
Child startChild(const std::vector<Step> &steps, Options options) {
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return {};
    // Output still buffered at fork would be copied into the child and printed twice, so every
    // stream is flushed first.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        FILE *out = ::fdopen(pipeFd[1], "w");
        // The alarm is re-armed at each step, so the limit applies to one step and not to the
        // whole run. The "at" line is flushed at once, so the parent still learns the last step
        // begun if the child is killed.
        options.beforeStep = [out](int step) {
            ::alarm(kStepSeconds);
            std::fprintf(out, "at %d\n", step);
            std::fflush(out);
        };
        const RunResult r = runSteps(steps, options);
        std::fprintf(out, "steps %d\n", r.stepsRun);
        for (size_t k = 0; k < r.faults.size(); ++k)
            std::fprintf(out, "fault %zu %d\n", k, r.faults[k]);
        if (!r.failure.empty())
            std::fprintf(out, "failed %d %s\n", r.failedStep, r.failure.c_str());
        std::fprintf(out, "end\n");
        std::fclose(out);
        // exit, not _exit, runs the usual exit-time handlers. A nonzero code from them turns into
        // a "crash: exit N ... (at the end)" failure.
        std::exit(0);  // leak checks run here, as in any program
    }
    ::close(pipeFd[1]);
    return {pid, pipeFd[0]};
}

// Waits for the child to end and reads back what it did.
Outcome finishChild(const Child &child) {
    // A child that never started is reported as a crash, so the seed counts as failed.
    if (child.pid < 0) return {{}, "crash: no child process"};
    std::string text;
    char buf[4096];
    // The loop reads until end of file, which comes when the child closes its end, either by
    // fclose or by dying. Draining the pipe before waitpid keeps a child with a full pipe from
    // blocking forever.
    for (ssize_t n; (n = ::read(child.fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    ::close(child.fd);
    int status = 0;
    ::waitpid(child.pid, &status, 0);

    Outcome o;
    int at = -1;
    bool ended = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream w(line);
        std::string tag;
        w >> tag;
        if (tag == "at") w >> at;
        else if (tag == "steps") w >> o.result.stepsRun;
        else if (tag == "fault") {
            size_t k;
            int n;
            w >> k >> n;
            if (k < o.result.faults.size()) o.result.faults[k] = n;
        } else if (tag == "failed") {
            w >> o.result.failedStep;
            std::getline(w >> std::ws, o.failure);
        } else if (tag == "end") ended = true;
    }
    // No "failed" line was seen, but the child did not reach "end" or did not exit with 0. The
    // last "at" line names the step. For example, "at 0", "at 1", "at 2" followed by SIGALRM gives
    // "hang: step 2 took over 20 s" with stepsRun 3.
    if (o.failure.empty() && (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        o.result.failedStep = at;
        o.result.stepsRun = at + 1;
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
            o.failure = "hang: step " + std::to_string(at) + " took over " +
                        std::to_string(kStepSeconds) + " s";
        else
            o.failure = "crash: " +
                        (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                             : "exit " + std::to_string(WEXITSTATUS(status))) +
                        " in step " + std::to_string(at) + (ended ? " (at the end)" : "");
    }
    return o;
}

Outcome runIsolated(const std::vector<Step> &steps, const Options &options) {
    return finishChild(startChild(steps, options));
}

// The positions (in `all`) of the shortest list found that still fails as `failure` did.
std::vector<size_t> shrink(const std::vector<Step> &all, const Outcome &failed,
                           const Options &options) {
    // Only steps up to the failed one are candidates, because later ones never ran. For example,
    // failedStep 5 of 24 starts keep as positions 0..5. Without a failed step, every position is
    // kept.
    std::vector<size_t> keep;
    const size_t last =
        failed.result.failedStep >= 0 ? size_t(failed.result.failedStep) : all.size() - 1;
    for (size_t i = 0; i <= last && i < all.size(); ++i) keep.push_back(i);
    const std::string kind = kindOf(failed.failure);
    int runs = 0;
    // A candidate counts only if it fails with the same kind: the same invariant name, "crash" or
    // "hang". This keeps shrinking from sliding onto a different failure.
    auto fails = [&](const std::vector<size_t> &candidate) {
        std::vector<Step> steps;
        for (size_t i : candidate) steps.push_back(all[i]);
        ++runs;
        const Outcome o = runIsolated(steps, options);
        return !o.failure.empty() && kindOf(o.failure) == kind;
    };
    // Drop halves, then quarters, ... then single steps, keeping every cut that still fails.
    for (size_t chunk = std::max<size_t>(1, keep.size() / 2); chunk >= 1 && runs < kShrinkRuns;
         chunk /= 2) {
        // When a cut still fails, at stays put, because the steps after the cut have moved into
        // its place. Otherwise at moves past the chunk. With 6 positions, chunks of 3 are tried
        // first, then chunks of 1. An empty list is never tried.
        for (size_t at = 0; at < keep.size() && runs < kShrinkRuns;) {
            std::vector<size_t> candidate(keep.begin(), keep.begin() + long(at));
            candidate.insert(candidate.end(),
                             keep.begin() + long(std::min(keep.size(), at + chunk)), keep.end());
            if (!candidate.empty() && fails(candidate)) keep = candidate;
            else at += chunk;
        }
        if (chunk == 1) break;
    }
    return keep;
}

// The output is comma-separated positions such as "0,3,7", the form that --only parses back.
std::string joined(const std::vector<size_t> &v) {
    std::string s;
    for (size_t i : v) s += (s.empty() ? "" : ",") + std::to_string(i);
    return s;
}

// Index 0 of faults is FaultKind::None, which print skips. failed keeps every failing seed, but
// print lists only the first 20.
struct Totals {
    long seeds = 0, steps = 0;
    std::array<long, static_cast<size_t>(FaultKind::Count)> faults{};
    std::vector<uint64_t> failed;

    void add(const RunResult &r) {
        ++seeds;
        steps += r.stepsRun;
        for (size_t k = 0; k < faults.size(); ++k) faults[k] += r.faults[k];
    }
    void print(double seconds) const {
        std::printf("seeds %ld, steps %ld, %.1f s; faults injected:", seeds, steps, seconds);
        for (size_t k = 1; k < faults.size(); ++k)
            std::printf(" %s %ld%s", faultName(FaultKind(k)), faults[k],
                        k + 1 < faults.size() ? "," : "");
        std::printf("; failures %zu", failed.size());
        // The first seed opens the parenthesis, as in " (seeds 3 9 14)", and the printf after the
        // loop closes it.
        for (size_t i = 0; i < failed.size() && i < 20; ++i)
            std::printf("%s%llu", i ? " " : " (seeds ", (unsigned long long)failed[i]);
        std::printf("%s\n", failed.empty() ? "" : ")");
    }
};

// One seed's run: its steps (those at `picked` of `all`) going on in a child.
struct SeedRun {
    uint64_t seed;
    std::vector<Step> all;
    std::vector<size_t> picked;
    Child child;
};

// The steps are always made from the whole seed, so positions in picked mean the same thing as in
// a full run. An empty only picks every step. Positions at or past the end are dropped.
SeedRun startSeed(uint64_t seed, const Options &options, const std::vector<size_t> &only) {
    SeedRun run{seed, makeSteps(seed, options), only, {}};
    if (run.picked.empty())
        for (size_t i = 0; i < run.all.size(); ++i) run.picked.push_back(i);
    std::vector<Step> steps;
    for (size_t i : run.picked)
        if (i < run.all.size()) steps.push_back(run.all[i]);
    run.child = startChild(steps, options);
    return run;
}

// Waits for a seed's run; a failure is shrunk and printed. True when it passed.
bool finishSeed(SeedRun &run, const Options &options, bool doShrink, Totals &totals) {
    // The child numbers steps by their position in its own list. The printed step is mapped back
    // through picked to its index in the seed's full list, so it matches the numbers given to
    // --only.
    const Outcome o = finishChild(run.child);
    totals.add(o.result);
    if (o.failure.empty()) return true;
    const std::vector<Step> &all = run.all;
    const std::vector<size_t> &picked = run.picked;
    totals.failed.push_back(run.seed);
    std::printf("FAIL seed %llu: %s (step %d)\n", (unsigned long long)run.seed, o.failure.c_str(),
                o.result.failedStep >= 0 ? int(picked[size_t(o.result.failedStep)]) : -1);
    std::vector<size_t> keep;
    if (doShrink) {
        std::vector<Step> sub;
        for (size_t i : picked) sub.push_back(all[i]);
        // shrink returns positions in sub. Mapping them through picked gives indices into the full
        // list, ready for --only.
        for (size_t k : shrink(sub, o, options)) keep.push_back(picked[k]);
    } else {
        keep = picked;
    }
    std::printf("  %s %zu of %zu steps; replay: scripts/simulate --seed %llu --only %s\n",
                doShrink ? "shortest failing run:" : "steps:", keep.size(), all.size(),
                (unsigned long long)run.seed, joined(keep).c_str());
    for (size_t i : keep) std::printf("  %3zu  %s\n", i, describe(all[i]).c_str());
    std::fflush(stdout);
    return false;
}

// Runs seeds from `next` (none left: nullopt), `jobs` at once: a run mostly waits for the
// keyboard's replies, so several share a core well. Results are taken in seed order.
void runSeeds(const std::function<std::optional<uint64_t>()> &next, int jobs,
              const Options &options, bool doShrink, Totals &totals) {
    // Up to jobs children run at once, and the loop always waits on the oldest one. Results
    // therefore print in seed order. While a failure at the front is shrunk, the children started
    // after it keep running.
    std::deque<SeedRun> running;
    for (;;) {
        while (int(running.size()) < jobs)
            if (const auto seed = next()) running.push_back(startSeed(*seed, options, {}));
            else break;
        if (running.empty()) return;
        finishSeed(running.front(), options, doShrink, totals);
        running.pop_front();
    }
}

// Seeds of a table file: one a line, "#" starts a comment.
std::vector<uint64_t> tableSeeds(const std::string &path, bool &ok) {
    // ok reflects only whether the file opened. Text after "#" is cut off, lines that do not start
    // with a number are skipped, and in "12 extra" only 12 is kept.
    std::ifstream in(path);
    ok = bool(in);
    std::vector<uint64_t> seeds;
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        std::istringstream w(line);
        uint64_t s;
        if (w >> s) seeds.push_back(s);
    }
    return seeds;
}

// Exit code 2 marks bad usage, apart from 1, which main returns when a seed failed.
int usage(const char *why) {
    std::fprintf(
        stderr,
        "halvex-t44-simulate: %s\n"
        "usage: halvex-t44-simulate [options] (--seed S [--only I,J,...] | --seeds FIRST COUNT\n"
        "                            | --minutes M [--from FIRST] | --table FILE)\n"
        "  --steps N              steps per seed (default 24)\n"
        "  --process              the keyboard as a separate halvex-t44-sim process\n"
        "  --with-other-writer    the other program writes through a session of its own,\n"
        "                         and no write may lose its change\n"
        "  --with-undo            undo steps, and every undo restores what it promises\n"
        "  --with-readback        faults that drop a write while answering success\n"
        "  --with-stale-replies   replies late enough to arrive during later requests\n"
        "                         (depends on timing: a seed may not fail twice)\n"
        "  --no-shrink            print a failing seed's steps as they are\n"
        "  --verbose              each step as it starts\n",
        why);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    std::optional<uint64_t> seed;
    uint64_t first = 1, count = 0;
    double minutes = 0;
    std::string table;
    std::vector<size_t> only;
    bool doShrink = true;
    int jobs = 4;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        // The generic lambda reads into uint64_t, double or int alike. The eof check rejects an
        // argument with trailing text such as "12x".
        auto number = [&](auto &out) {
            const auto v = next();
            if (!v) return false;
            std::istringstream w(*v);
            return bool(w >> out) && w.eof();
        };
        if (a == "--seed") {
            uint64_t s;
            if (!number(s)) return usage("--seed needs a number");
            seed = s;
        } else if (a == "--seeds") {
            if (!number(first) || !number(count)) return usage("--seeds needs FIRST and COUNT");
        } else if (a == "--minutes") {
            if (!number(minutes) || minutes <= 0) return usage("--minutes needs a positive number");
        } else if (a == "--from") {
            if (!number(first)) return usage("--from needs a number");
        } else if (a == "--table") {
            const auto v = next();
            if (!v) return usage("--table needs a file");
            table = *v;
        } else if (a == "--only") {
            const auto v = next();
            if (!v) return usage("--only needs step numbers");
            std::istringstream w(*v);
            for (std::string n; std::getline(w, n, ',');) only.push_back(std::stoul(n));
        } else if (a == "--jobs") {
            if (!number(jobs) || jobs < 1) return usage("--jobs needs a positive number");
        } else if (a == "--steps") {
            if (!number(options.steps) || options.steps < 1)
                return usage("--steps needs a positive number");
        } else if (a == "--process") options.separateProcess = true;
        else if (a == "--with-other-writer") options.otherWriter = true;
        else if (a == "--with-undo") options.undo = true;
        else if (a == "--with-readback") options.readBack = true;
        else if (a == "--with-stale-replies") options.staleReplies = true;
        else if (a == "--no-shrink") doShrink = false;
        else if (a == "--verbose") options.verbose = true;
        else return usage(("unknown option " + a).c_str());
    }
    // When several modes are given, --seed wins, then --table. After those, a nonzero COUNT from
    // --seeds is used, and otherwise --minutes.
    if (!seed && !count && minutes <= 0 && table.empty()) return usage("nothing to run");

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    Totals totals;
    if (seed) {
        SeedRun run = startSeed(*seed, options, only);
        finishSeed(run, options, doShrink, totals);
    } else if (!table.empty()) {
        bool ok;
        const std::vector<uint64_t> seeds = tableSeeds(table, ok);
        if (!ok) return usage(("cannot read " + table).c_str());
        size_t at = 0;
        runSeeds(
            [&]() -> std::optional<uint64_t> {
                if (at < seeds.size()) return seeds[at++];
                return std::nullopt;
            },
            jobs, options, doShrink, totals);
    } else {
        uint64_t s = first;
        runSeeds(
            [&]() -> std::optional<uint64_t> {
                // With a count, the seeds run are first to first+count-1. Otherwise new seeds
                // start until the minutes have passed, and runs already started still finish. For
                // example, --minutes 2 --from 100 runs 100, 101, ... for about two minutes.
                if (count ? s >= first + count : elapsed() >= minutes * 60) return std::nullopt;
                return s++;
            },
            jobs, options, doShrink, totals);
    }
    totals.print(elapsed());
    // The process exits with 1 when any seed failed, including a single --seed run.
    return totals.failed.empty() ? 0 : 1;
}
