// mixcheck: renders the song as the show's player does and measures its mix.
// Usage: mixcheck OUTPUT_DIRECTORY [CHANNEL ...]  (the directory is made when missing)
// With channels (1..30) given, only those play: for looking at one part.
// Writes song.wav (16-bit stereo, 44,100 Hz, orders 0..30 up to the show's
// end at order 31), orderNN.wav per order, instrumentNN.wav per instrument
// (1..31, at the rate it plays C-4), levels.tsv (loudness over time, 100 ms
// steps) and levels.png (its plot); with sox installed also a spectrogram
// NAME.png of every wav. It prints the report:
//   - full scale: samples at -32768 or 32767, wanted below 1 in 10,000;
//   - integrated loudness by ffmpeg's ebur128 filter, wanted -16..-9 LUFS;
//   - the longest silence (every sample within +-32, -60 dBFS) before order
//     30, wanted at most 1.5 s;
//   - per order: peak and RMS level.
// The exit status is 0 when the three figures are within their bounds and
// every file was written (each one that was not is named).
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/common/standard_streams.h"
#include "app/common/args.h"
#include "app/common/run_program.h"
#include "app/common/wav.h"
#include "song_render.h"

namespace {

constexpr uint32_t rate = 44100;
constexpr uint32_t showEndOrder = 31;
constexpr uint32_t silentOrder = 30;
constexpr int silenceThreshold = 32;

// Files that could not be written; each is named as it fails, and the
// status is then 1.
int unwritten = 0;

bool written(const std::string& path, bool ok) {
    if (!ok) {
        std::fprintf(stderr, "mixcheck: cannot write %s\n", path.c_str());
        ++unwritten;
    }
    return ok;
}

bool writeWav(const std::string& path, const int16_t* frames, size_t frameCount, int channels = 2,
              uint32_t frameRate = rate) {
    const uint32_t valueCount = uint32_t(frameCount * channels);
    std::vector<uint8_t> out = wavHeader(uint32_t(channels), frameRate, 16, valueCount * 2);
    for (uint32_t i = 0; i < valueCount; i++) appendLe16(out, uint16_t(frames[i]));
    return writeFileBytes(path.c_str(), out.data(), out.size());
}

// A spectrogram of path.wav as path.png, when sox is installed.
void spectrogram(const std::string& stem, const std::string& title) {
    static const bool haveSox = programOnPath("sox");
    if (!haveSox) return;
    if (runProgram({"sox", stem + ".wav", "-n", "remix", "-", "rate", "44100", "spectrogram", "-z", "80", "-x", "800",
                    "-y", "257", "-t", title, "-o", stem + ".png"}) != 0)
        std::fprintf(stderr, "mixcheck: sox failed on %s.wav\n", stem.c_str());
}

double dbfs(double amplitude) { return amplitude > 0 ? 20 * std::log10(amplitude / 32768.0) : -120.0; }

// Integrated loudness as ffmpeg's ebur128 filter measures it; NAN when
// ffmpeg is not there.
double integratedLoudness(const std::string& wav) {
    std::string report;
    if (!programOnPath("ffmpeg") ||
        runProgram({"ffmpeg", "-hide_banner", "-nostats", "-i", wav, "-af", "ebur128", "-f", "null", "-"}, &report) < 0)
        return NAN;
    double value = NAN;
    bool summary = false;
    for (size_t start = 0; start < report.size();) {
        size_t end = report.find('\n', start);
        if (end == std::string::npos) end = report.size();
        std::string s = report.substr(start, end - start);
        if (s.find("Integrated loudness:") != std::string::npos) summary = true;
        size_t at = s.find("I:");
        if (summary && at != std::string::npos) value = std::atof(s.c_str() + at + 2);
        start = end + 1;
    }
    return value;
}

// A plot of the 400 ms RMS level (dBFS, -60..0) over time with the order
// boundaries as vertical lines.
bool writePlot(const std::string& path, const std::vector<double>& levels, const std::vector<uint32_t>& orderStarts,
               uint32_t stepFrames) {
    const int width = int(levels.size()), height = 240;
    std::vector<uint8_t> rgb(size_t(width) * height * 3, 16);
    auto dot = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || x >= width || y < 0 || y >= height) return;
        uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        p[0] = r, p[1] = g, p[2] = b;
    };
    for (int db = -60; db <= 0; db += 10)
        for (int x = 0; x < width; x++) dot(x, int(-db * (height - 1) / 60.0), 50, 50, 50);
    for (uint32_t start : orderStarts)
        for (int y = 0; y < height; y++) dot(int(start / stepFrames), y, 70, 70, 140);
    for (int x = 0; x < width; x++) {
        int top = int(std::clamp(-levels[x], 0.0, 60.0) * (height - 1) / 60.0);
        for (int y = top; y < height; y++) dot(x, y, 230, 170, 40);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) png_write_row(png, &rgb[size_t(y) * width * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    reopenClosedStandardStreams();
    ToolCommandLine line{"mixcheck", "mixcheck OUTPUT_DIRECTORY [CHANNEL ...]\n", nullptr, 0, {}};
    if (int status = parseToolArguments(argc, argv, line); status >= 0) return status;
    if (line.operands.empty()) return refuseToolArguments(line, "an output directory is needed");
    const std::string dir = line.operands[0];
    uint32_t channelMask = line.operands.size() > 1 ? 0 : ~0u;
    for (size_t i = 1; i < line.operands.size(); i++) {
        char* end = nullptr;
        long channel = std::strtol(line.operands[i].c_str(), &end, 10);
        if (*end != '\0' || channel < 1 || channel > 32)
            return refuseToolArguments(line, "channels are 1..32, not " + line.operands[i]);
        channelMask |= 1u << (channel - 1);
    }
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    if (made) {
        std::fprintf(stderr, "mixcheck: cannot create %s: %s\n", dir.c_str(), made.message().c_str());
        return 2;
    }
    RenderedSong song;
    if (!renderSong(showEndOrder, song, channelMask)) {
        std::fprintf(stderr, "mixcheck: the module does not load\n");
        return 1;
    }
    const std::vector<int16_t>& pcm = song.frames;
    const size_t frameCount = pcm.size() / 2;
    if (!written(dir + "/song.wav", writeWav(dir + "/song.wav", pcm.data(), frameCount))) return 1;
    spectrogram(dir + "/song", "song");

    size_t fullScale = 0;
    for (int16_t v : pcm) fullScale += v == 32767 || v == -32768;

    const size_t silentFrom = song.orderStarts.size() > silentOrder ? song.orderStarts[silentOrder] : frameCount;
    size_t longestSilence = 0, run = 0, longestAt = 0;
    for (size_t i = 0; i < silentFrom; i++) {
        bool quiet = std::abs(int(pcm[2 * i])) <= silenceThreshold && std::abs(int(pcm[2 * i + 1])) <= silenceThreshold;
        run = quiet ? run + 1 : 0;
        if (run > longestSilence) longestSilence = run, longestAt = i + 1 - run;
    }

    const double loudness = integratedLoudness(dir + "/song.wav");
    const double fullScaleRatio = double(fullScale) / double(pcm.size());

    std::printf("song: %zu frames (%.1f s), %zu orders\n", frameCount, double(frameCount) / rate, song.orderStarts.size());
    std::printf("full scale: %zu of %zu samples (%.2f in 10,000; wanted below 1)\n", fullScale, pcm.size(),
                fullScaleRatio * 10000);
    std::printf("integrated loudness: %.1f LUFS (wanted -16..-9)\n", loudness);
    std::printf("longest silence before order 30: %.2f s at %.1f s (wanted at most 1.5)\n",
                double(longestSilence) / rate, double(longestAt) / rate);
    std::printf("order  start_s  peak_dBFS  rms_dBFS\n");
    for (size_t o = 0; o < song.orderStarts.size(); o++) {
        const size_t a = song.orderStarts[o];
        const size_t b = o + 1 < song.orderStarts.size() ? song.orderStarts[o + 1] : frameCount;
        double peak = 0, energy = 0;
        for (size_t i = 2 * a; i < 2 * b; i++) {
            peak = std::max(peak, std::fabs(double(pcm[i])));
            energy += double(pcm[i]) * pcm[i];
        }
        std::printf("%5zu  %7.2f  %9.1f  %8.1f\n", o, double(a) / rate, dbfs(peak),
                    dbfs(std::sqrt(energy / std::max<size_t>(1, 2 * (b - a)))));
        char name[32];
        std::snprintf(name, sizeof name, "/order%02zu", o);
        written(dir + name + ".wav", writeWav(dir + name + ".wav", pcm.data() + 2 * a, b - a));
        spectrogram(dir + name, "order " + std::to_string(o));
    }
    for (size_t i = 0; i < song.samples.size(); i++) {
        char name[32];
        std::snprintf(name, sizeof name, "/instrument%02zu", i + 1);
        written(dir + name + ".wav", writeWav(dir + name + ".wav", song.samples[i].data(), song.samples[i].size(), 1,
                                              uint32_t(std::lround(song.sampleRates[i]))));
        spectrogram(dir + name, "instrument " + std::to_string(i + 1));
    }

    // Loudness over time: 400 ms RMS every 100 ms.
    const uint32_t step = rate / 10, window = rate * 4 / 10;
    std::vector<double> levels;
    std::FILE* tsv = std::fopen((dir + "/levels.tsv").c_str(), "w");
    if (tsv) std::fprintf(tsv, "time_s\trms_dbfs\n");
    for (size_t at = 0; at + window <= frameCount; at += step) {
        double energy = 0;
        for (size_t i = 2 * at; i < 2 * (at + window); i++) energy += double(pcm[i]) * pcm[i];
        levels.push_back(dbfs(std::sqrt(energy / (2.0 * window))));
        if (tsv) std::fprintf(tsv, "%.1f\t%.1f\n", double(at) / rate, levels.back());
    }
    written(dir + "/levels.tsv", tsv && std::fclose(tsv) == 0);
    written(dir + "/levels.png", writePlot(dir + "/levels.png", levels, song.orderStarts, step));

    const bool ok = fullScaleRatio < 1e-4 && loudness >= -16 && loudness <= -9 &&
                    double(longestSilence) / rate <= 1.5;
    std::printf("%s\n", ok ? "mix within bounds" : "mix OUT OF BOUNDS");
    return ok && unwritten == 0 ? 0 : 1;
}
