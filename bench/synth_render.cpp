// renderInstrument on programs shaped like the built-in instruments, in
// output values per second: additive synthesis with 5 oscillators of 10
// partials over a 32-entry note sequence, the other waveforms, and one
// sound through each filter type.
#include "representative_programs.h"
#include "synth/synth.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Both buffers are shared by all the benchmarks here and allocated before main, so no allocation
// of them is timed. Each render writes over the previous one's sample.
std::vector<uint8_t> work(synthWorkBytes);
std::vector<int16_t> sample(synthDefaultLength);

// N is deduced from the program passed in, so programs of different lengths share this one loop.
template <size_t N>
void renderLoop(benchmark::State& state, const ProgramBytes<N>& program) {
    // Hands the synth its work memory before the timing starts; work must stay allocated and
    // unresized while renderInstrument is in use.
    initSynth(work.data());
    uint32_t values = 0;
    for (auto _ : state) {
        values = renderInstrument(program.data(), uint32_t(program.size()), sample.data(), "bench");
        benchmark::DoNotOptimize(sample.data());
    }
    // values is the count from the last render, not a sum: this counter kind multiplies it by the
    // iterations itself. With 1,000 values, 50 iterations and 2 seconds it reports 25,000 a
    // second.
    state.counters["values/s"] = benchmark::Counter(double(values), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Additive5x10Sequence32(benchmark::State& s) { renderLoop(s, representative::additive); }
void BM_OtherWaveforms(benchmark::State& s) { renderLoop(s, representative::otherWaves); }
// The unfiltered run is the baseline: the extra time of the four below is the cost of their
// filters.
void BM_FilterNone(benchmark::State& s) { renderLoop(s, representative::filtered<FilterType::none>); }
void BM_FilterLowPass(benchmark::State& s) { renderLoop(s, representative::filtered<FilterType::lowPass>); }
void BM_FilterHighPass(benchmark::State& s) { renderLoop(s, representative::filtered<FilterType::highPass>); }
void BM_FilterBandPass(benchmark::State& s) { renderLoop(s, representative::filtered<FilterType::bandPass>); }
void BM_FilterPeaking(benchmark::State& s) { renderLoop(s, representative::filtered<FilterType::peaking>); }

BENCHMARK(BM_Additive5x10Sequence32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OtherWaveforms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterNone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterLowPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterHighPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterBandPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterPeaking)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
