// Every language lookup asks the file system whether LANGUAGE and the language file
// changed, so that a language changed outside takes effect at once, and parses a file
// again only when it did. This measures what a screen full of texts costs that way (every
// key name of the key table, as the key list and the key tooltips look them up) against
// reading the file once and looking the same keys up in memory.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "../tests/support/VirtualKeyboard.h"
#include "base/IniFile.h"
#include "base/Language.h"
#include "base/LanguageKeys.h"
#include "base/ProgramPaths.h"

using namespace t44;

namespace {

// A private configuration folder, and the language files of the build beside the
// executable's parent folder (build/bench/.. is where CMake copies them).
struct Setup {
    test::TempDir config;
    Setup() {
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        ::setenv("LANG", "pt_BR.UTF-8", 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        base::setProgramDir(base::programPaths().programDir + "../");
    }
};

}  // namespace

static void BM_KeyNamesEachLookedUp(benchmark::State &state) {
    Setup setup;
    size_t chars = 0;
    for (auto _ : state)
        for (const char *key : base::keyNameKeys()) chars += base::LangText(key).size();
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(base::keyNameKeys().size()));
}

static void BM_KeyNamesFromOneRead(benchmark::State &state) {
    Setup setup;
    size_t chars = 0;
    for (auto _ : state) {
        base::IniFile ini;
        ini.load(base::LanguageFilePath(base::LanguageIndex()));
        for (const char *key : base::keyNameKeys())
            chars += ini.get(base::kTextSection, key).value_or("").size();
    }
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(base::keyNameKeys().size()));
}

BENCHMARK(BM_KeyNamesFromOneRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeyNamesEachLookedUp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
