// What one step of the lighting preview costs, effect by effect: the engine alone,
// writing a frame of 106 key colours, and (in a build with the user interface) the step
// through the view onto real key buttons, painting included. The window steps it every 50 ms; the target is at
// most 0.2 ms of processor time per step. Counters: step_cpu_ns, and target/step, the
// target over the step's cost (above 1 is inside the target). The medians over the
// repetitions are the figures that count; the machine's other load shows in the wall
// time, not in these.

#include <benchmark/benchmark.h>
#include <time.h>

#include "model/LightPreview.h"

#ifdef T44_PREVIEW_BUTTONS
#include <QApplication>
#include <QWidget>
#include <map>

#include "ui/controls/PngButton.h"
#include "ui/main/PreviewView.h"
#endif

using namespace t44::model;

namespace {

constexpr double kTargetSeconds = 0.2e-3;

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_PreviewStep(benchmark::State &state) {
    LightSettings s;
    s.effect = static_cast<int>(state.range(0));
    s.colourful = true;
    s.direction = 255;
    s.colour = makeColour(255, 128, 32);
    LightPreview preview(1);
    PreviewFrame frame;
    uint64_t tick = 100;
    const double start = threadCpuSeconds();
    for (auto _ : state) {
        preview.step(s, tick, frame);
        tick += 50;
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
    const double perStep = (threadCpuSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["step_cpu_ns"] = perStep * 1e9;
    state.counters["target/step"] = kTargetSeconds / perStep;
}
BENCHMARK(BM_PreviewStep)
    ->ArgName("effect")
    ->DenseRange(1, 20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

#ifdef T44_PREVIEW_BUTTONS
// The same step through the view onto 106 real key buttons of a shown window on the
// offscreen platform, painting included: the tints the step changed are drawn before the
// next step. Target below 0.5 ms per step.
void BM_PreviewStepButtons(benchmark::State &state) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_preview";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    (void)app;
    QWidget window;
    window.resize(720, 160);
    std::map<int, t44::ui::PngButton *> byId;
    QImage face(720, 160, QImage::Format_RGB32);
    face.fill(Qt::darkGray);
    for (size_t i = 0; i < previewOrder.size(); ++i) {
        auto *b = new t44::ui::PngButton(&window);
        b->setGeometry(int(i % 23) * 31, int(i / 23) * 31, 29, 29);
        b->SetPictures(face, face, face, face, face, false);
        byId[previewOrder[i]] = b;
    }
    window.show();
    QCoreApplication::processEvents();
    LightSettings s;
    s.effect = static_cast<int>(state.range(0));
    s.colourful = true;
    s.direction = 255;
    s.colour = makeColour(255, 128, 32);
    t44::ui::PreviewView view({[] { return true; }, [&s]() -> const LightSettings & { return s; },
                               [&byId](int id) -> t44::ui::PngButton * {
                                   auto it = byId.find(id);
                                   return it == byId.end() ? nullptr : it->second;
                               }});
    double repaints = 0;
    const double start = threadCpuSeconds();
    for (auto _ : state) {
        view.step();
        QCoreApplication::processEvents();
        repaints += view.lastRepaints();
    }
    const double perStep = (threadCpuSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["step_cpu_ns"] = perStep * 1e9;
    state.counters["target/step"] = 0.5e-3 / perStep;
    state.counters["repainted/step"] = repaints / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PreviewStepButtons)
    ->ArgName("effect")
    ->DenseRange(1, 20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
#endif

}  // namespace

BENCHMARK_MAIN();
