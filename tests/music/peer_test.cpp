// Our loader and player against an independent module reader: the same
// order and row sequence over time, and the same sample lengths and loop
// points, the latter read off the reader's output of a note played at
// exactly one source value per output frame.
#include "content/built_in_music.h"
#include "music_support.h"
#include "xm_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#ifdef KLV_HAVE_OPENMPT
#include <libopenmpt/libopenmpt.h>
#endif

namespace {

#ifdef KLV_HAVE_OPENMPT

struct PeerModule {
    openmpt_module* module = nullptr;
    explicit PeerModule(const std::vector<uint8_t>& bytes) {
        int error = 0;
        module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr,
                                                    &error, nullptr, nullptr);
    }
    ~PeerModule() {
        if (module) openmpt_module_destroy(module);
    }
};

struct RowStart {
    int order, row;
    int64_t frame;
};

// Ours: every row start at 44,100 Hz, up to the first row after the order
// list wraps to the restart position (where the peer reports its end).
std::vector<RowStart> ourRows(Song* song) {
    startOffline(song);
    std::vector<RowStart> rows;
    int64_t frame = 0;
    for (;;) {
        const bool rowStarts = song->tick == 0;
        const bool wraps = rowStarts && song->nextOrder >= 0 && song->nextOrder <= song->orderPosition;
        songTick(song);
        if (rowStarts) rows.push_back({song->orderPosition, song->row, frame});
        if (wraps) break;
        frame += song->samplesPerTick;
    }
    return rows;
}

// The peer's: the position it reports after each small chunk, until the end.
std::vector<RowStart> peerRows(openmpt_module* module) {
    constexpr size_t chunk = 32;
    std::vector<float> buffer(2 * chunk);
    std::vector<RowStart> rows;
    int64_t frame = 0;
    int order = openmpt_module_get_current_order(module), row = openmpt_module_get_current_row(module);
    rows.push_back({order, row, 0});
    for (;;) {
        const size_t n = openmpt_module_read_interleaved_float_stereo(module, 44100, chunk, buffer.data());
        if (n == 0) break;
        frame += int64_t(n);
        const int o = openmpt_module_get_current_order(module), r = openmpt_module_get_current_row(module);
        if (o != order || r != row) {
            order = o;
            row = r;
            rows.push_back({o, r, frame});
        }
    }
    return rows;
}

// Plays the module with both players and compares their row starts; returns
// ours.
std::vector<RowStart> compareRowStarts(const std::vector<uint8_t>& bytes) {
    Song* song = loadBytes(bytes);
    EXPECT_TRUE(song);
    if (!song) return {};
    const auto ours = ourRows(song);
    freeSong(song);
    PeerModule peer(bytes);
    EXPECT_TRUE(peer.module);
    if (!peer.module) return ours;
    const auto theirs = peerRows(peer.module);
    EXPECT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
        EXPECT_EQ(ours[i].order, theirs[i].order) << i;
        EXPECT_EQ(ours[i].row, theirs[i].row) << i;
        // Our ticks are whole frames (781 for 781.9): the row starts drift
        // apart by about 0.12 %, plus the peer's chunk of 32 frames.
        const double tolerance = 32 + 0.0015 * double(ours[i].frame);
        EXPECT_LE(std::abs(double(ours[i].frame - theirs[i].frame)), tolerance) << i;
        if (::testing::Test::HasFailure()) break;
    }
    return ours;
}

TEST(PeerReader, SameOrderAndRowSequenceOverTime) {
    XmModule m = busyModule(8, 6);
    m.orders = {0, 1, 2, 1, 3, 0};
    m.patterns[2].rows = 64;
    m.patterns[2].cells.resize(64 * 8);
    m.restart = 2;
    ASSERT_EQ(m.tempo, 3);
    ASSERT_EQ(m.bpm, 141);
    const auto ours = compareRowStarts(writeXm(m));
    ASSERT_EQ(ours.size(), size_t(128 * 5 + 64 + 1));
    EXPECT_EQ(ours.back().order, 2);
}

// The module the show plays, as the build embeds it (silent: its sample
// data is generated at start-up), against the peer.
TEST(PeerReader, SameOrderAndRowSequenceOnTheEmbeddedModule) {
    ASSERT_TRUE(assembleModuleImage(embeddedModuleImage, embeddedModuleImageSize));
    const std::vector<uint8_t> bytes(moduleImage.base, moduleImage.base + moduleImage.size);
    releaseModuleImage();
    const auto ours = compareRowStarts(bytes);
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours.back().order, 0);
}

struct SampleShape {
    bool loops;
    uint32_t length;  // of a sample without loop: the values played
    uint32_t loopStart, loopLength;
};

// Plays C-4 of the module's only instrument at 8363 Hz: one source value per
// frame, nearest-neighbour, no ramps. Every value is a distinct multiple of
// `unit`, so each frame tells which value was played; the peer fades a
// sample's end out, which ends the run of whole multiples.
SampleShape peerShape(const std::vector<uint8_t>& bytes, int32_t unit, int frames) {
    PeerModule peer(bytes);
    EXPECT_TRUE(peer.module);
    openmpt_module_set_render_param(peer.module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
    openmpt_module_set_render_param(peer.module, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, 0);
    std::vector<float> out(2 * size_t(frames), 0.0f);
    openmpt_module_read_interleaved_float_stereo(peer.module, 8363, size_t(frames), out.data());
    size_t first = 0;
    while (first < size_t(frames) && out[2 * first] == 0.0f) ++first;
    const double gain = double(out[2 * first]) / unit;
    std::vector<int> indices;
    for (size_t k = first; k < size_t(frames); ++k) {
        const double ratio = double(out[2 * k]) / gain / unit;
        if (std::abs(ratio - std::round(ratio)) > 1e-3 || std::round(ratio) < 1) break;
        indices.push_back(int(std::round(ratio)) - 1);
    }
    size_t turn = 1;
    while (turn < indices.size() && indices[turn] == indices[turn - 1] + 1) ++turn;
    if (turn == indices.size()) return SampleShape{false, uint32_t(indices.back() + 1), 0, 0};
    int lowest = indices[turn];
    for (size_t k = turn; k < indices.size(); ++k) lowest = std::min(lowest, indices[k]);
    if (indices[turn] < indices[turn - 1] - 1 || indices[turn] > indices[turn - 1]) {
        // forward: the end is where it jumps back to the start
        return SampleShape{true, 0, uint32_t(indices[turn]), uint32_t(indices[turn - 1] + 1 - indices[turn])};
    }
    // ping-pong: the peer plays the values at both turning points once, so
    // the loop spans from the lowest to the highest index.
    return SampleShape{true, 0, uint32_t(lowest), uint32_t(indices[turn - 1] - lowest)};
}

TEST(PeerReader, SameSampleLengthsAndLoopPoints) {
    struct Case {
        const char* what;
        bool sixteenBit;
        uint32_t length;
        uint8_t loopType;
        uint32_t loopStart, loopLength;
    };
    const Case cases[] = {
        {"16-bit, no loop", true, 900, 0, 0, 0},
        {"16-bit forward", true, 900, 1, 100, 300},
        {"16-bit ping-pong", true, 900, 2, 200, 400},
        {"16-bit forward of length 0", true, 500, 1, 100, 0},
        {"16-bit forward past the end", true, 500, 1, 300, 400},
        {"8-bit, no loop", false, 100, 0, 0, 0},
        {"8-bit forward", false, 100, 1, 10, 50},
        {"8-bit ping-pong", false, 100, 2, 20, 60},
    };
    for (const Case& c : cases) {
        XmModule m;
        m.channels = 1;
        m.patterns.push_back(XmPattern{32, emptyCells(32, 1)});
        m.patterns[0].cells[0] = XmCell{49, 1};
        XmInstrument ins;
        XmSample s;
        s.sixteenBit = c.sixteenBit;
        const int32_t unit = c.sixteenBit ? 30 : 1;
        for (uint32_t i = 0; i < c.length; ++i) s.values.push_back(int16_t((i + 1) * unit));
        s.loopType = c.loopType;
        s.loopStart = c.loopStart;
        s.loopLength = c.loopLength;
        ins.samples.push_back(s);
        m.instruments.push_back(ins);
        const auto bytes = writeXm(m);

        Song* song = loadBytes(bytes);
        ASSERT_TRUE(song) << c.what;
        const Sample& ours = *song->instruments[0].samples[0];
        const SampleShape theirs = peerShape(bytes, unit, int(c.length) * 3 + 50);
        EXPECT_EQ(ours.loopMode != loopNone, theirs.loops) << c.what;
        if (theirs.loops) {
            EXPECT_EQ(ours.loopStart, theirs.loopStart) << c.what;
            EXPECT_EQ(ours.loopLength, theirs.loopLength) << c.what;
        } else {
            EXPECT_EQ(ours.length, theirs.length) << c.what;
        }
        freeSong(song);
    }
}

#else

TEST(PeerReader, NeedsLibopenmpt) { GTEST_SKIP() << "libopenmpt-dev is not installed"; }

#endif

}  // namespace
