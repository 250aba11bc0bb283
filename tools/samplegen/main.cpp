// samplegen: makes the recorded 8-bit instruments from their recipes
// (src/content/recorded_samples.txt) and writes them, delta coded, as the
// generated source of recordedSampleDeltas (synth/instrument_program.h).
// Usage: samplegen RECIPES OUTPUT.cpp [WAV_DIRECTORY]
// With a directory, each sample is also written there as NAME.wav.
//
// The noise is a fixed 32-bit generator, so the bytes are the same on every
// build; the recipe arithmetic is plain double precision.
#include "app/common/wav.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int recordedCount = 5;
constexpr double fadeSeconds = 0.004;

struct Layer {
    bool noise;
    double startHz, endHz, sweep;  // tone
    double level, decay, delay;
    double highpassHz, lowpassHz;  // noise; 0: off
    int bursts;
    double burstEvery;
};

struct Recipe {
    std::string name;
    int length;
    int relativeNote, finetune;
    double drive;
    std::vector<Layer> layers;
};

double playbackRate(const Recipe& r) { return 8363.0 * std::pow(2.0, (r.relativeNote + r.finetune / 128.0) / 12.0); }

bool fail(int line, const std::string& what) {
    std::fprintf(stderr, "samplegen: line %d: %s\n", line, what.c_str());
    return false;
}

bool readNumber(std::istringstream& in, double& v) { return bool(in >> v); }

bool parseRecipes(std::istream& text, std::vector<Recipe>& recipes) {
    std::string line;
    int lineNo = 0;
    while (std::getline(text, line)) {
        lineNo++;
        std::istringstream in(line.substr(0, line.find('#')));
        std::string word;
        if (!(in >> word)) continue;
        if (word == "sample") {
            Recipe r{};
            r.drive = 1;
            std::string k1, k2, k3;
            if (!(in >> r.name >> k1 >> r.length >> k2 >> r.relativeNote >> k3 >> r.finetune) || k1 != "length" ||
                k2 != "relnote" || k3 != "finetune" || r.length <= 0)
                return fail(lineNo, "expected: sample NAME length N relnote N finetune N");
            recipes.push_back(r);
            continue;
        }
        if (recipes.empty()) return fail(lineNo, "a layer before any sample");
        Recipe& r = recipes.back();
        if (word == "drive") {
            if (!readNumber(in, r.drive) || r.drive <= 0) return fail(lineNo, "drive takes a positive gain");
            continue;
        }
        Layer l{};
        l.bursts = 1;
        if (word == "tone") {
            if (!(in >> l.startHz >> l.endHz >> l.sweep)) return fail(lineNo, "tone START END SWEEP ...");
        } else if (word == "noise") {
            l.noise = true;
        } else {
            return fail(lineNo, "unknown word '" + word + "'");
        }
        while (in >> word) {
            bool ok = true;
            if (word == "level") ok = readNumber(in, l.level);
            else if (word == "decay") ok = readNumber(in, l.decay) && l.decay > 0;
            else if (word == "delay") ok = readNumber(in, l.delay);
            else if (word == "highpass" && l.noise) ok = readNumber(in, l.highpassHz);
            else if (word == "lowpass" && l.noise) ok = readNumber(in, l.lowpassHz);
            else if (word == "bursts" && l.noise) ok = bool(in >> l.bursts >> l.burstEvery) && l.bursts > 0;
            else return fail(lineNo, "unknown field '" + word + "'");
            if (!ok) return fail(lineNo, "bad value for " + word);
        }
        if (l.decay <= 0) return fail(lineNo, "a layer needs a decay");
        r.layers.push_back(l);
    }
    return true;
}

std::vector<double> render(const Recipe& r) {
    const double rate = playbackRate(r);
    const double pi = 3.14159265358979323846;
    std::vector<double> out(r.length, 0.0);
    uint32_t noiseState = 0x2545F491u;
    for (const Layer& l : r.layers) {
        double phase = 0, low = 0, lowForHigh = 0;
        const double lowCoeff = l.lowpassHz > 0 ? 1 - std::exp(-2 * pi * l.lowpassHz / rate) : 1;
        const double highCoeff = l.highpassHz > 0 ? 1 - std::exp(-2 * pi * l.highpassHz / rate) : 0;
        for (int i = 0; i < r.length; i++) {
            const double t = i / rate - l.delay;
            if (t < 0) continue;
            double env = 0;
            for (int b = 0; b < l.bursts; b++) {
                double tb = t - b * l.burstEvery;
                if (tb >= 0 && (b + 1 == l.bursts || tb < l.burstEvery)) env = std::exp(-tb / l.decay);
            }
            double v;
            if (l.noise) {
                noiseState = noiseState * 1664525u + 1013904223u;
                double white = int32_t(noiseState) / 2147483648.0;
                low += (white - low) * lowCoeff;            // one-pole low-pass
                lowForHigh += (low - lowForHigh) * highCoeff;  // minus its own low-pass: high-pass
                v = low - lowForHigh;
            } else {
                double hz = l.endHz + (l.startHz - l.endHz) * std::exp(-t / l.sweep);
                v = std::sin(2 * pi * phase);
                phase += hz / rate;
                phase -= std::floor(phase);
            }
            out[i] += l.level * env * v;
        }
    }
    const int fade = int(fadeSeconds * rate);
    for (int i = 0; i < r.length; i++) {
        double v = std::tanh(r.drive * out[i]) / std::tanh(r.drive);
        int fromEnd = r.length - 1 - i;
        if (fromEnd < fade) v *= double(fromEnd) / fade;
        out[i] = v;
    }
    return out;
}

std::vector<int8_t> quantise(const std::vector<double>& v) {
    std::vector<int8_t> q;
    for (double x : v) {
        long s = std::lround(x * 127.0);
        q.push_back(int8_t(s > 127 ? 127 : s < -127 ? -127 : s));
    }
    return q;
}

// Each byte is the difference to the previous value (8-bit wrap-around),
// starting from 0.
std::vector<int8_t> deltaCode(const std::vector<int8_t>& values) {
    std::vector<int8_t> d;
    uint8_t previous = 0;
    for (int8_t v : values) {
        d.push_back(int8_t(uint8_t(uint8_t(v) - previous)));
        previous = uint8_t(v);
    }
    return d;
}

void writeWav(const std::string& path, const std::vector<int8_t>& values, double rate) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::vector<uint8_t> header = wavHeader(1, uint32_t(rate), 8, uint32_t(values.size()));
    std::fwrite(header.data(), 1, header.size(), f);
    for (int8_t v : values) std::fputc(uint8_t(v) ^ 0x80, f);  // WAV 8-bit is unsigned
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: samplegen RECIPES OUTPUT.cpp [WAV_DIRECTORY]\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::vector<Recipe> recipes;
    if (!in) return std::fprintf(stderr, "samplegen: cannot read %s\n", argv[1]), 1;
    if (!parseRecipes(in, recipes)) return 1;
    if (recipes.size() != recordedCount)
        return std::fprintf(stderr, "samplegen: %zu recipes, %d wanted\n", recipes.size(), recordedCount), 1;

    std::string src =
        "// Generated by samplegen from src/content/recorded_samples.txt: the\n"
        "// recorded instruments 27..31, delta coded. Do not edit; edit the recipes.\n"
        "#include \"synth/instrument_program.h\"\n\n";
    char buf[16];
    for (const Recipe& r : recipes) {
        std::vector<int8_t> values = quantise(render(r));
        if (argc == 4) writeWav(std::string(argv[3]) + "/" + r.name + ".wav", values, playbackRate(r));
        std::vector<int8_t> deltas = deltaCode(values);
        src += "// " + r.name + ": " + std::to_string(r.length) + " values at " +
               std::to_string(int(std::lround(playbackRate(r)))) + " Hz\n";
        src += "static const int8_t " + r.name + "Deltas[" + std::to_string(r.length) + "] = {\n";
        for (size_t i = 0; i < deltas.size(); i++) {
            if (i % 16 == 0) src += "   ";
            std::snprintf(buf, sizeof buf, " %d,", int(deltas[i]));
            src += buf;
            if (i % 16 == 15 || i + 1 == deltas.size()) src += "\n";
        }
        src += "};\n\n";
    }
    src += "const int8_t* const recordedSampleDeltas[5] = {\n";
    for (const Recipe& r : recipes) src += "    " + r.name + "Deltas,\n";
    src += "};\n\nconst uint32_t recordedSampleSizes[5] = {\n";
    for (const Recipe& r : recipes) src += "    " + std::to_string(r.length) + ",  // " + r.name + "\n";
    src += "};\n";

    if (!writeFileBytes(argv[2], src.data(), src.size()))
        return std::fprintf(stderr, "samplegen: cannot write %s\n", argv[2]), 1;
    return 0;
}
