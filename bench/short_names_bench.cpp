// The short names of one folder: a lookup by a short name makes the short
// name of every entry of the folder to find the one it was made from (and to
// refuse it when two give it). A saved-archives folder grows with every
// download, and its names share their first letters.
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
