// Redrawing the whole keyboard view: ShowAssignments (tooltips, assigned marks and
// legends of the 106 keys and nine G keys, the Flip state) plus ShowKeyColours (a tint per
// key), on the real widgets of a dialog built from the default skin, offscreen. The
// profile is a busy one: every key does something else, across every assignment type.
//   BM_RedrawView           the two calls, as the window makes them after "PROF"
//   BM_RedrawViewAndPaint   the same, then the whole keyboard drawn (every button's
//                           picture, outline and legend rendered into a picture)
// Counters per redraw: ms_per_redraw (wall time), cpu_ms_per_redraw (CPU time of the
// user-interface thread, the figure that holds on a busy machine too) and target_ratio,
// the wall time against the target of 2 ms.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <QApplication>

#include "../tests/gui/KeyboardTestHost.h"
#include "../tests/support/VirtualKeyboard.h"
#include "base/ProgramPaths.h"
#include "model/ConfigImage.h"
#include "model/KeyboardPicture.h"

using namespace t44;

namespace {

constexpr double kTargetSeconds = 0.002;

struct Setup {
    test::TempDir home;
    session::Session session;
    std::unique_ptr<test::KeyboardTestHost> host;
    Setup() {
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("LANG", "en_US.UTF-8", 1);
        // The language files and the default skin are beside the build's programs.
        static const std::string buildDir = base::programPaths().programDir + "../";
        base::setProgramDir(buildDir);
        const std::string skins = base::programPaths().data("Skins/");
        model::ConfigImage &image = session.image();
        image.resetWorkingToEmptyProfile();
        session.noteActiveProfile(0);
        {
            auto m = image.model();
            for (uint16_t id = 1; id <= 20; ++id) {
                m->macros.emplace_back();
                m->macros.back().id = id;
                m->macros.back().setName(u"Macro number " + std::u16string(1, u'A' + id));
            }
            int n = 0;
            auto next = [&](model::KeyAssignment &r) {
                switch (n++ % 6) {
                case 0:
                    r.assign(model::AssignmentType::Key, model::KeyButtonTable[n % 106].keyCode);
                    break;
                case 1: r.assign(model::AssignmentType::Macro, 1 + n % 25); break;  // some deleted
                case 2: r.assign(model::AssignmentType::Multimedia, n % 18); break;
                case 3: r.assign(model::AssignmentType::Function, n % 11); break;
                case 4: r.assign(model::AssignmentType::Disabled, 0); break;
                default: r.assign(model::AssignmentType::Key, 0x171); break;
                }
            };
            for (const model::KeyButton &k : model::KeyButtonTable)
                next(m->assignments->record(0, model::KeyTableIndexOf(k.keyCode)));
            for (size_t g = 0; g < 9; ++g) next(m->assignments->record(0, model::kGKeyRecord + g));
        }
        host = std::make_unique<test::KeyboardTestHost>(skins + "Main.ini", skins, session);
        host->view->PlaceKeyButtons();
    }
};

QApplication &app() {
    static int argc = 1;
    static char name[] = "bench_ui_keyboard_view";
    static char *argv[] = {name, nullptr};
    if (!::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication a(argc, argv);
    return a;
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void report(benchmark::State &state, double seconds, double cpuSeconds) {
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_per_redraw"] = seconds / n * 1000.0;
    state.counters["cpu_ms_per_redraw"] = cpuSeconds / n * 1000.0;
    state.counters["target_ratio"] = seconds / n / kTargetSeconds;
}

}  // namespace

static void BM_RedrawView(benchmark::State &state) {
    app();
    Setup s;
    const auto start = std::chrono::steady_clock::now();
    const double cpu = threadCpuSeconds();
    for (auto _ : state) {
        s.host->view->ShowAssignments();
        s.host->view->ShowKeyColours();
    }
    report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
           threadCpuSeconds() - cpu);
}

static void BM_RedrawViewAndPaint(benchmark::State &state) {
    app();
    Setup s;
    QRect keyboard;
    for (ui::PngButton *b : s.host->view->keyButtons()) keyboard |= b->geometry();
    const auto start = std::chrono::steady_clock::now();
    const double cpu = threadCpuSeconds();
    for (auto _ : state) {
        s.host->view->ShowAssignments();
        s.host->view->ShowKeyColours();
        benchmark::DoNotOptimize(s.host->dialog.grab(keyboard));
    }
    report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
           threadCpuSeconds() - cpu);
}

BENCHMARK(BM_RedrawView)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RedrawViewAndPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
