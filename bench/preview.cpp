// What one step of the lighting preview costs, effect by effect: the engine alone,
// writing a frame of 106 key colours. The window steps it every 50 ms; the target is at
// most 0.2 ms of processor time per step. Counters: step_cpu_ns, and target/step, the
// target over the step's cost (above 1 is inside the target). The medians over the
// repetitions are the figures that count; the machine's other load shows in the wall
// time, not in these.

#include <benchmark/benchmark.h>
#include <time.h>

#include "model/LightPreview.h"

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
BENCHMARK(BM_PreviewStep)->ArgName("effect")->DenseRange(1, 20)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
