// The music player's rendering speed in seconds of audio per CPU second, on a
// busy module of the song's shape (30 channels, 32 orders of 128 rows, speed
// 3, BPM 141, long 16-bit samples with forward and ping-pong loops) at
// 44,100 Hz; and, in the same run, the same module rendered by two
// independent players with linear interpolation (openmpt123 --filter 2 and
// xmp -i linear, Debian packages openmpt123 and xmp) when they are installed.
//
//   bench_music_render --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "xm_writer.h"
#include "app/common/wav.h"
#include "music/audio_output.h"
#include "music/loader.h"
#include "music/mixer.h"
#include "music/module_image.h"
#include "music/playback.h"
#include "music/stream.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t rate = 44100;

const std::vector<uint8_t>& songShapedModule() {
    static const std::vector<uint8_t> bytes = [] {
        XmModule m = busyModule(30, 32);
        // The song's instruments hold 75,000 to 150,000 values each.
        for (size_t i = 0; i < m.instruments.size(); ++i) {
            XmSample& s = m.instruments[i].samples[0];
            const size_t length = 75600 + 25200 * i;
            const size_t base = s.values.size();
            for (size_t k = base; k < length; ++k) s.values.push_back(s.values[k % base]);
            if (s.loopType) s.loopLength = uint32_t(length - s.loopStart - 1000);
        }
        return writeXm(m);
    }();
    return bytes;
}

Song* loadModule() {
    const auto& bytes = songShapedModule();
    useModuleBytes(bytes.data(), uint32_t(bytes.size()));
    return loadSong("bench.xm", nullptr);
}

bool wrapsNow(const Song* song) {
    return song->tick == 0 && song->nextOrder >= 0 && song->nextOrder <= song->orderPosition;
}

// The order list wraps to the restart position at this tick.
bool wrapped;
void watchedTick(Song* song) {
    if (wrapsNow(song)) wrapped = true;
    songTick(song);
}

// The whole song, block by block as the output thread mixes it.
void BM_OurPlayerWholeSong(benchmark::State& state) {
    Song* song = loadModule();
    song->tickRoutine = watchedTick;
    const uint32_t blockFrames = blockFramesAt(rate);
    std::vector<float> mix(2 * blockFrames);
    std::vector<int16_t> pcm(2 * blockFrames);
    double audioSeconds = 0;
    for (auto _ : state) {
        startOffline(song, rate);
        wrapped = false;
        uint64_t frames = 0;
        while (!wrapped) {
            mixSongFrames(song, mix.data(), blockFrames, 1.0f / rate);
            convertToPcm16(pcm.data(), mix.data(), int32_t(blockFrames));
            frames += blockFrames;
        }
        benchmark::DoNotOptimize(pcm.data());
        audioSeconds += double(frames) / rate;
    }
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    freeSong(song);
}
BENCHMARK(BM_OurPlayerWholeSong)->Unit(benchmark::kMillisecond);

// One 20 ms block of the busy middle of the song.
void BM_MixVoicesBlock(benchmark::State& state) {
    Song* song = loadModule();
    startOffline(song, rate);
    const uint32_t blockFrames = blockFramesAt(rate);
    std::vector<float> mix(2 * blockFrames);
    for (int b = 0; b < 500; ++b) mixSongFrames(song, mix.data(), blockFrames, 1.0f / rate);
    Voice saved[mixedVoiceCount];
    std::copy(voices, voices + mixedVoiceCount, saved);
    int active = 0;
    for (const Voice& v : saved) active += v.sample != nullptr;
    for (auto _ : state) {
        std::copy(saved, saved + mixedVoiceCount, voices);
        std::fill(mix.begin(), mix.end(), 0.0f);
        mixVoices(mix.data(), int32_t(blockFrames));
        benchmark::DoNotOptimize(mix.data());
    }
    state.counters["active_voices"] = active;
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(double(blockFrames) / rate, benchmark::Counter::kIsIterationInvariantRate);
    freeSong(song);
}
BENCHMARK(BM_MixVoicesBlock)->Unit(benchmark::kMicrosecond);

double childCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

std::string moduleFile() {
    static const std::string path = [] {
        std::string p = std::string(P_tmpdir) + "/kelvarin_bench_song.xm";
        const auto& bytes = songShapedModule();
        writeFileBytes(p.c_str(), bytes.data(), bytes.size());
        return p;
    }();
    return path;
}

// An external player's rendering of the module, timed by its CPU time.
void runPeer(benchmark::State& state, const std::string& commandLine, double audioSecondsPerRun) {
    double audioSeconds = 0;
    for (auto _ : state) {
        const double before = childCpuSeconds();
        const int status = std::system(commandLine.c_str());
        const double spent = childCpuSeconds() - before;
        if (status != 0) {
            state.SkipWithError("the peer player is not installed or failed");
            return;
        }
        state.SetIterationTime(spent);
        audioSeconds += audioSecondsPerRun;
    }
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

// The song's length as our player renders it, which the peers agree on.
double songSeconds() {
    static const double seconds = [] {
        Song* song = loadModule();
        setMixRate(rate);
        resetPlayState(song);
        uint64_t ticks = 0;
        while (!(wrapsNow(song) && ticks > 0)) {
            songTick(song);
            ++ticks;
        }
        const double s = double(ticks) * song->samplesPerTick / rate;
        freeSong(song);
        return s;
    }();
    return seconds;
}

void BM_Openmpt123LinearWholeSong(benchmark::State& state) {
    runPeer(state,
            "openmpt123 --batch --quiet --filter 2 --samplerate 44100 --no-float --stdout " + moduleFile() + " > /dev/null",
            songSeconds());
}
BENCHMARK(BM_Openmpt123LinearWholeSong)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_XmpLinearWholeSong(benchmark::State& state) {
    runPeer(state, "xmp --quiet -i linear -f 44100 -o /dev/null " + moduleFile() + " > /dev/null 2>&1",
            songSeconds());
}
BENCHMARK(BM_XmpLinearWholeSong)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
