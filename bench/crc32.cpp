// The CRC-32 over the size of the cache files a start reads (11 MiB) and
// over one frame line: the cached start's check is this loop.
#include "base/crc32.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

template <uint32_t (*crc)(uint32_t, const void*, size_t)>
void crc32OfBytes(benchmark::State& state) {
    std::vector<uint8_t> bytes(size_t(state.range(0)));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 2654435761u >> 13);
    for (auto _ : state) benchmark::DoNotOptimize(crc(0, bytes.data(), bytes.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(crc32OfBytes<crc32Update>)->Arg(11 << 20)->Arg(1280)->Unit(benchmark::kMicrosecond);
BENCHMARK(crc32OfBytes<crc32Sliced>)->Arg(11 << 20)->Arg(1280)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
