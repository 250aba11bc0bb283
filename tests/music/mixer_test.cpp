/*
 * Plays small samples through voice 0 and compares the interleaved stereo floats from mixVoices
 * with values worked out independently. TestSample supplies the sample memory, playVoice resets
 * the shared mixer state and starts the voice, and the test then mixes and reads back both the
 * buffer and the voice. Loop positions are checked against frame-by-frame models, and a whole song
 * is checked against mixVoicesReference. Voices and mix settings are global, so a mixing test sets
 * them up before its first mix.
 */
#include "music/mixer.h"
#include "music_support.h"
#include "xm_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The sample points into storage and the voice points at the sample, so this object must outlive
// the mixing. A copy would still point into the original's storage.
struct TestSample {
    std::vector<int16_t> storage;
    Sample sample{};
    // values, then the loader's guard value and spare zeros; 8 zeros before.
    TestSample(std::vector<int16_t> values, uint8_t mode, uint32_t loopStart, uint32_t loopLength) {
        storage.assign(8, 0);
        storage.insert(storage.end(), values.begin(), values.end());
        storage.resize(storage.size() + 8, 0);
        sample.data = storage.data() + 8;
        sample.length = uint32_t(values.size());
        sample.loopMode = mode;
        sample.loopStart = loopStart;
        sample.loopLength = loopLength;
        const uint32_t end = loopStart + loopLength;
        // Interpolation at the last loop value also reads data[end], so the guard holds what is
        // heard next. With loop start 5 and length 10, data[15] becomes data[5].
        if (mode == loopForward) sample.data[end] = sample.data[loopStart];
        if (mode == loopPingPong) sample.data[end] = sample.data[end - 1];
    }
};

// Voice 0 playing a sample from its start at a step given in 32.32.
Voice& playVoice(const Sample& sample, uint64_t step, int32_t target, bool rampFromSilence) {
    setMixRate(44100);
    // Position and fraction are not set below, so starting at the first value depends on this
    // reset. So does the zero gain that a ramp from silence needs.
    clearVoices();
    Voice& v = voices[0];
    v.sample = &sample;
    v.stepInteger = uint32_t(step >> 32);
    v.stepFraction = uint32_t(step);
    v.targetLeft = v.targetRight = target;
    // Gains count in 1/256 of a target unit, so target 100 is gain 25600. Starting there leaves
    // nothing to ramp.
    if (!rampFromSilence) v.gainLeft = v.gainRight = target * 256;
    return v;
}

constexpr uint64_t one = uint64_t(1) << 32;

TEST(MixVoices, MatchingGainsMixConstantlyWithoutARamp) {
    TestSample s(std::vector<int16_t>(100, 1000), loopForward, 0, 100);
    Voice& v = playVoice(s.sample, one, 100, false);
    std::vector<float> out(2 * 10, 0.0f);
    mixVoices(out.data(), 10);
    EXPECT_EQ(v.rampRemaining, 0);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(out[2 * k], 1000.0f * (100.0f / 255.0f));
}

TEST(MixVoices, RampFromSilenceReachesTheTargetExactlyAfterRFramesAcrossCalls) {
    for (uint32_t rate : {44100u, 22050u, 11025u}) {
        // A short loop makes segments end inside the ramp as well.
        TestSample s(std::vector<int16_t>(37, 1000), loopForward, 0, 37);
        Voice& v = playVoice(s.sample, one + one / 3, 100, true);
        // Must follow playVoice, which sets 44100, and precede the read of rampLength.
        setMixRate(rate);
        const int32_t r = mixSettings.rampLength;
        std::vector<float> out(2 * 400, 0.0f);
        int32_t done = 0;
        // The last chunk takes what the integer divisions drop, so the sum is exactly r. For r =
        // 50 the chunks are 12, 1, 25 and 12.
        for (int32_t chunk : {r / 4, 1, r / 2, r - r / 4 - 1 - r / 2}) {
            mixVoices(out.data() + 2 * done, chunk);
            done += chunk;
        }
        ASSERT_EQ(done, r);
        EXPECT_EQ(v.gainLeft, 100 * 256) << rate;
        EXPECT_EQ(v.gainRight, 100 * 256) << rate;
        EXPECT_EQ(v.rampRemaining, 0) << rate;
        EXPECT_LT(out[0], out[2 * (r - 1)]);
        mixVoices(out.data() + 2 * done, 5);
        EXPECT_EQ(out[2 * done], 1000.0f * (100.0f / 255.0f)) << "constant after the ramp";
    }
}

TEST(MixVoices, NonLoopingSampleOfAThousandValuesStopsAfterAThousandFrames) {
    TestSample s(std::vector<int16_t>(1000, 3000), loopNone, 0, 1000);
    Voice& v = playVoice(s.sample, one, 127, false);
    std::vector<float> out(2 * 1500, 0.0f);
    // The sample ends inside the second call, after 116 of its 616 frames, so the voice must still
    // be active here.
    mixVoices(out.data(), 884);
    EXPECT_EQ(v.sample, &s.sample);
    mixVoices(out.data() + 2 * 884, 616);
    EXPECT_EQ(v.sample, nullptr);
    for (int k = 0; k < 1000; ++k) ASSERT_NE(out[2 * k], 0.0f) << k;
    for (int k = 1000; k < 1500; ++k) ASSERT_EQ(out[2 * k], 0.0f) << k;
}

// The position reached after `frames` frames of a forward loop, frame by frame.
uint32_t loopedPosition(uint32_t start, uint32_t length, uint32_t step, int frames, std::vector<uint32_t>* seen) {
    // Records the position heard in a frame before stepping. With start 5, length 10 and step 35,
    // position 0 goes to 35 and then back through 25 and 15 to 5, three lengths in one frame.
    uint32_t p = 0;
    for (int k = 0; k < frames; ++k) {
        if (seen) seen->push_back(p);
        p += step;
        while (p >= start + length) p -= length;
    }
    return p;
}

TEST(MixVoices, ForwardLoopWrapsByAsManyLoopLengthsAsNeeded) {
    std::vector<int16_t> values(40);
    for (int i = 0; i < 40; ++i) values[i] = int16_t(100 * i);
    for (uint32_t step : {1u, 7u, 25u, 35u}) {
        TestSample s(values, loopForward, 5, 10);
        Voice& v = playVoice(s.sample, uint64_t(step) << 32, 127, false);
        std::vector<float> out(2 * 100, 0.0f);
        mixVoices(out.data(), 100);
        std::vector<uint32_t> seen;
        EXPECT_EQ(v.position, loopedPosition(5, 10, step, 100, &seen)) << step;
        // Whole steps keep the fraction at zero, so the outputs below are stored values without
        // interpolation.
        EXPECT_EQ(v.fraction, 0u);
        for (int k = 0; k < 100; ++k)
            ASSERT_EQ(out[2 * k], float(values[seen[k]]) * (127.0f / 255.0f)) << "step " << step << " frame " << k;
    }
}

// The mixer's ping-pong arithmetic, one frame at a time: mirror at the end
// (2 x end - old - 2^-32) and at the start.
std::vector<float> pingPongModel(const Sample& s, uint64_t step, int frames, float gain) {
    std::vector<float> out;
    uint64_t p = 0;
    bool forward = true;
    const uint64_t start = uint64_t(s.loopStart) << 32, end = uint64_t(s.loopStart + s.loopLength) << 32;
    for (int k = 0; k < frames; ++k) {
        const int32_t i = int32_t(p >> 32);
        // Dropping the lowest bit leaves 31 bits, hence the scale of 2^-31. A fraction of all ones
        // rounds to exactly 1.0 as a float.
        const float t = float(uint32_t(p) >> 1) * (1.0f / 2147483648.0f);
        const float x = float(s.data[i]) + float(s.data[i + 1] - s.data[i]) * t;
        out.push_back(x * gain);
        if (forward) {
            p += step;
            if (p >= end) p = 2 * end - p - 1, forward = false;
        } else {
            p -= step;
            // With start 2 and step 1, 3 - 2^-32 steps to 2 - 2^-32 and mirrors to exactly 2, so
            // the forward pass is free of the offset again.
            if (p <= start) p = 2 * start - p - 1, forward = true;
        }
    }
    return out;
}

TEST(MixVoices, PingPongTurnsAtTheLoopEndReadingTheGuardValue) {
    // The 9999s lie outside the loop, so reading past the guard would show clearly.
    std::vector<int16_t> values = {0, 1000, 2000, -3000, 4000, 5000, 9999, 9999};
    TestSample s(values, loopPingPong, 2, 4);  // loop 2..5; the guard at 6 repeats 5000
    ASSERT_EQ(s.sample.data[6], 5000);
    Voice& v = playVoice(s.sample, one, 127, false);
    std::vector<float> out(2 * 40, 0.0f);
    mixVoices(out.data(), 40);
    const auto expected = pingPongModel(s.sample, one, 40, 127.0f / 255.0f);
    for (int k = 0; k < 40; ++k) ASSERT_EQ(out[2 * k], expected[k]) << k;
    // Frame 6 is the first backward one: at 6 - 2^-32 it interpolates 5000
    // with the guard 5000, so it repeats the last loop value.
    EXPECT_EQ(out[2 * 6], 5000.0f * (127.0f / 255.0f));
    EXPECT_EQ(out[2 * 7], expected[7]);
    EXPECT_NE(v.sample, nullptr);
}

TEST(ConvertToPcm16, RoundsToNearestEvenAndClamps) {
    // NaN clamps high, as the plain comparisons do, in the vector loops too
    const std::vector<float> in = {NAN, INFINITY, -INFINITY, -0.0f, 40000.4f, -40000.6f, 1.5f, 2.5f,
                                   -1.5f, -2.5f, 0.49f, 32767.4f, -32768.4f, 3e10f, -3e10f, 100.0f};
    const std::vector<int16_t> expected = {32767, 32767, -32768, 0, 32767, -32768, 2, 2,
                                           -2, -2, 0, 32767, -32768, 32767, -32768, 100};
    // No expected value is 7, so an element left unwritten would show.
    std::vector<int16_t> out(in.size(), 7);
    convertToPcm16(out.data(), in.data(), int32_t(in.size() / 2));
    EXPECT_EQ(out, expected);
    convertToPcm16(out.data(), in.data(), 0);
    convertToPcm16(nullptr, in.data(), 2);
    convertToPcm16(out.data(), nullptr, 2);
    EXPECT_EQ(out, expected);
}

TEST(MixVoices, FastMixerGivesTheReferenceFloatsOnABusyModule) {
    const auto bytes = writeXm(busyModule(30, 4));
    Song* song = loadBytes(bytes);
    ASSERT_TRUE(song);
    std::vector<float> fast, reference;
    for (std::vector<float>* out : {&fast, &reference}) {
        // Restarts the song so that both mixers see the same sequence of ticks.
        startOffline(song);
        out->assign(2 * 781 * 400, 0.0f);
        for (int t = 0; t < 400; ++t) {
            songTick(song);
            if (out == &fast) mixVoices(out->data() + 2 * 781 * t, 781);
            else mixVoicesReference(out->data() + 2 * 781 * t, 781);
        }
    }
    size_t differing = 0, nonZero = 0;
    for (size_t i = 0; i < fast.size(); ++i) {
        differing += fast[i] != reference[i];
        nonZero += fast[i] != 0.0f;
    }
    EXPECT_EQ(differing, 0u);
    // Two silent mixers would also agree, so more than half of the floats must be nonzero.
    EXPECT_GT(nonZero, fast.size() / 2);
    freeSong(song);
}

}  // namespace
