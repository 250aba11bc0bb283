// The start-up's whole synthesis: the 26 built-in instrument programs
// rendered in instrument order, as the music start-up renders them while
// the module is loaded. Target: at most 500 ms on one core.
#include "content/built_in_music.h"
#include "synth/synth.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_AllInstruments(benchmark::State& state) {
    std::vector<uint8_t> work(synthWorkBytes);
    std::vector<int16_t> sample(synthDefaultLength);
    initSynth(work.data());
    uint64_t values = 0;
    for (auto _ : state) {
        values = 0;
        for (int i = 0; i < 26; i++)
            values += renderInstrument(instrumentPrograms[i], instrumentProgramSizes[i], sample.data(), "instrument");
        benchmark::DoNotOptimize(sample.data());
    }
    state.counters["values/s"] = benchmark::Counter(double(values), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_AllInstruments)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
