// The 8.3 names of one folder: every directory search that misses, and every
// one that finds a long name, makes them for the whole folder. A saved-archives
// folder grows with every download, and its names share their first letters.
//
//   build-bench/bench/short_names_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/hosted/short_names.h"

namespace {

void SimilarNames(benchmark::State& state) {
    std::vector<std::string> names;
    for (int i = 0; i < state.range(0); ++i) {
        names.push_back("archive-number-" + std::to_string(i) + ".zip");
    }
    const CodePage codePage(1252);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MakeShortNames(names, codePage));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(SimilarNames)->RangeMultiplier(10)->Range(10, 10000)->Complexity();

}  // namespace

BENCHMARK_MAIN();
