// The user-level Apply of one changed key against the virtual keyboard as a separate
// process: as it is (read what the keyboard holds, keep the snapshot, send, read back) and
// as it was without those steps (save the working file, send the batch), and the batch
// with only the read-back added. The ratios to the plain Apply, measured in one run, are
// the figures.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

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

// The three ways to Apply, each changing key A first.
bool applyWithoutChecks(Setup &s) {
    s.changeKey();
    std::lock_guard lock(s.session->image().modelLock());
    storage::SaveWorkingProfile(s.session->image());
    return model::writeConfiguration(s.session->image(), false, [] { return 0; }).ok;
}

bool applyWithReadBackOnly(Setup &s) {
    s.changeKey();
    model::ConfigImage &image = s.session->image();
    std::lock_guard lock(image.modelLock());
    storage::SaveWorkingProfile(image);
    model::ConfigurationBytes bytes;
    model::WriteReport report = model::encodeConfiguration(
        image, false, [] { return 0; }, bytes);
    model::sendConfiguration(bytes, report);
    std::string area;
    return session::checkKept(session::expectedAreas(bytes), area) == device::ResultCode::Success;
}

bool applyAsBuilt(Setup &s) {
    s.changeKey();
    model::PlainApplyHost host(true);
    return s.session->apply(host).ok();
}

}  // namespace

// Rounds of the three in turn, so a machine busy with other work slows each alike; the
// median of each, and their ratios to the plain Apply.
int main() {
    Setup &s = setup();
    if (!s.ready) {
        std::fprintf(stderr, "no keyboard\n");
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    struct Way {
        const char *name;
        bool (*apply)(Setup &);
        std::vector<double> ms;
    } ways[] = {{"Apply without checks (as before)", applyWithoutChecks, {}},
                {"Apply with read-back only", applyWithReadBackOnly, {}},
                {"Apply as built (read, snapshot, write, read back)", applyAsBuilt, {}}};
    constexpr int kRounds = 80;
    for (int round = 0; round < kRounds; ++round)
        for (Way &w : ways) {
            const auto start = Clock::now();
            if (!w.apply(s)) {
                std::fprintf(stderr, "%s failed\n", w.name);
                return 1;
            }
            w.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double plain = median(ways[0].ms);
    for (const Way &w : ways)
        std::printf("%-52s median %6.2f ms  ratio %.2f\n", w.name, median(w.ms),
                    median(w.ms) / plain);
    return 0;
}
