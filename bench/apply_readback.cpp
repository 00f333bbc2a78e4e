// The user-level Apply of one changed key against the virtual keyboard as a separate
// process: as it is (read what the keyboard holds, keep the snapshot, send, read back) and
// as it was without those steps (save the working file, send the batch). Also the batch
// with only the read-back added. The ratios to the plain Apply, measured in one run, are
// the figures.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "../tests/support/VirtualKeyboard.h"
#include "device/Protocol.h"
#include "model/Apply.h"
#include "model/KeyCodes.h"
#include "model/KeyEdits.h"
#include "session/AreaWrites.h"
#include "session/Session.h"
#include "storage/ProfileStore.h"

using namespace t44;

namespace {

// One keyboard, one user folder and one session for the whole run.
struct Setup {
    test::TempDir home;
    std::unique_ptr<test::SimProcess> sim;
    std::unique_ptr<session::Session> session;
    bool ready = false;
    int toggle = 0;

    Setup() {
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        sim = std::make_unique<test::SimProcess>();
        session = std::make_unique<session::Session>();
        model::PlainApplyHost host;
        ready = test::connectCommandLink(sim->dir()) &&
                session->arrive() == device::ResultCode::Success && session->loadFromKeyboard(host);
    }
    // Key A does B or C in turn, so every Apply has a change to write.
    void changeKey() {
        auto model = session->image().model();
        model::storeAssignment(*model, 0, model::KeyTableIndexOf(0x1E), model::AssignmentType::Key,
                               toggle++ % 2 ? 0x30 : 0x2E, 1);
    }
};

Setup &setup() {
    static Setup s;
    return s;
}

void BM_ApplyWithoutChecks(benchmark::State &state) {
    Setup &s = setup();
    if (!s.ready) return state.SkipWithError("no keyboard");
    for (auto _ : state) {
        s.changeKey();
        std::lock_guard lock(s.session->image().modelLock());
        storage::SaveWorkingProfile(s.session->image());
        if (!model::writeConfiguration(s.session->image(), false, [] { return 0; }).ok)
            return state.SkipWithError("write failed");
    }
}

void BM_ApplyWithReadBackOnly(benchmark::State &state) {
    Setup &s = setup();
    if (!s.ready) return state.SkipWithError("no keyboard");
    for (auto _ : state) {
        s.changeKey();
        model::ConfigImage &image = s.session->image();
        std::lock_guard lock(image.modelLock());
        storage::SaveWorkingProfile(image);
        model::ConfigurationBytes bytes;
        model::WriteReport report = model::encodeConfiguration(
            image, false, [] { return 0; }, bytes);
        model::sendConfiguration(bytes, report);
        std::string area;
        if (session::checkKept(session::expectedAreas(bytes), area) != device::ResultCode::Success)
            return state.SkipWithError("not kept");
    }
}

void BM_ApplyAsBuilt(benchmark::State &state) {
    Setup &s = setup();
    if (!s.ready) return state.SkipWithError("no keyboard");
    for (auto _ : state) {
        s.changeKey();
        model::PlainApplyHost host(true);
        if (!s.session->apply(host).ok()) return state.SkipWithError("apply failed");
    }
}

}  // namespace

BENCHMARK(BM_ApplyWithoutChecks)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyWithReadBackOnly)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyAsBuilt)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);
// The console's table, then each Apply's time as a ratio to the plain one.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration)
                times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void printRatios() const {
        const auto plain = times_.find("BM_ApplyWithoutChecks/min_time:2.000/real_time");
        if (plain == times_.end()) return;
        for (const auto &[name, time] : times_)
            std::printf("ratio %s / plain Apply: %.2f\n", name.c_str(), time / plain->second);
    }

private:
    std::map<std::string, double> times_;
};

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
