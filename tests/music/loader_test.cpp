/*
 * Checks what the module loader makes of a file: small modules are built in memory, written out as
 * XM bytes, loaded back, and the resulting Song is compared field by field. Damage that the writer
 * can express is done to the XmModule before writing, the rest by overwriting or cutting the
 * written bytes. Loaded songs must be freed, which SongHolder does in most tests. The stream
 * callbacks and the list of recorded sample callbacks are global, so a test that depends on them
 * sets them up itself. The last test loads the show's embedded module and pins the shapes the
 * player sees.
 */
#include "content/built_in_music.h"
#include "music/loader.h"
#include "music_support.h"
#include "xm_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Takes plain values, not deltas: the tests expect the same values back from the loader. With
// sixteenBit false they must fit in -128 to 127, and come back multiplied by 256.
XmSample sampleOf(std::vector<int16_t> values, bool sixteenBit = true) {
    XmSample s;
    s.values = std::move(values);
    s.sixteenBit = sixteenBit;
    return s;
}

// The smallest module the tests start from: one pattern of 4 rows by 2 channels and one instrument
// with one sample. The cell count has to match the channel count, so a test that changes one
// changes the other. The sample's data ends the written file, which the tests that cut or patch
// bytes from the end count on.
XmModule oneInstrument(XmSample sample) {
    XmModule m;
    m.channels = 2;
    m.patterns.push_back(XmPattern{4, emptyCells(4, 2)});
    XmInstrument ins;
    ins.samples.push_back(std::move(sample));
    m.instruments.push_back(ins);
    return m;
}

// Frees the song at the end of the scope, also when a failed ASSERT returns early. It may hold
// null, since freeSong accepts that. A copy would free the same song twice, so each holder is
// built in place from the loader's result.
struct SongHolder {
    Song* song;
    explicit SongHolder(Song* s) : song(s) {}
    ~SongHolder() { freeSong(song); }
    Song* operator->() const { return song; }
};

// The file holds 28 patterns in each case. The referenced count is the highest order plus one, and
// the pattern count is the larger of that and 28: order 30 gives 31 and 31, order 3 gives 4 and
// 28.
TEST(LoadSong, PatternCountGrowsToTheHighestOrderWithEmptyPatterns) {
    struct Case {
        uint8_t highestOrder;
        int32_t referenced, count;
    };
    for (const Case c : {Case{27, 28, 28}, Case{30, 31, 31}, Case{3, 4, 28}}) {
        XmModule m;
        m.channels = 3;
        // The highest order stands in the middle, so neither the first nor the last entry alone
        // gives the right count.
        m.orders = {0, c.highestOrder, 1};
        for (int p = 0; p < 28; ++p) m.patterns.push_back(XmPattern{8, emptyCells(8, 3)});
        auto bytes = writeXm(m);
        SongHolder song(loadBytes(bytes));
        ASSERT_TRUE(song.song);
        EXPECT_EQ(song->referencedPatternCount, c.referenced);
        EXPECT_EQ(song->patternCount, c.count);
        EXPECT_EQ(song->patterns[27].rowCount, 8);
        // Runs only for highest order 30, where patterns 28, 29 and 30 are not in the file and
        // must come out as 64 empty rows.
        for (int p = 28; p < song->patternCount; ++p) {
            EXPECT_EQ(song->patterns[p].rowCount, 64);
            for (int i = 0; i < 64 * 3; ++i) EXPECT_EQ(song->patterns[p].cells[i].note, 0);
        }
    }
}

// The same six cells, 3 rows by 2 channels, go through both encodings and must give the same
// result. Notes 1 to 96 are kept, 97 becomes 0xFF and 98 becomes 0. Instrument 200 becomes 0,
// while 128, the highest allowed, stays.
TEST(LoadSong, UnpacksPackedAndPlainCells) {
    for (bool packed : {true, false}) {
        XmModule m;
        m.channels = 2;
        XmPattern p{3, emptyCells(3, 2), packed};
        p.cells[0] = XmCell{49, 1, 0x30, 3, 0x20};
        p.cells[1] = XmCell{97, 200, 0, 0x14, 0};  // key off, instrument out of range
        p.cells[2] = XmCell{0, 2, 0, 0, 0};  // plain cell byte 0 is followed by 4 bytes
        p.cells[3] = XmCell{};  // packed cell 0x80: nothing follows
        p.cells[4] = XmCell{98, 0, 0, 9, 0x10};  // not a note
        p.cells[5] = XmCell{96, 128, 0x50, 8, 0xFF};
        m.patterns.push_back(p);
        auto bytes = writeXm(m);
        SongHolder song(loadBytes(bytes));
        ASSERT_TRUE(song.song);
        const PatternCell* c = song->patterns[0].cells;
        // The expected numbers are in the order note, instrument, volume, effect, effect
        // parameter.
        auto same = [](const PatternCell& a, std::vector<int> b) {
            return a.note == b[0] && a.instrument == b[1] && a.volume == b[2] && a.effect == b[3] &&
                   a.effectParam == b[4];
        };
        EXPECT_TRUE(same(c[0], {49, 1, 0x30, 3, 0x20})) << packed;
        EXPECT_TRUE(same(c[1], {0xFF, 0, 0, 0x14, 0})) << packed;
        EXPECT_TRUE(same(c[2], {0, 2, 0, 0, 0})) << packed;
        EXPECT_TRUE(same(c[3], {0, 0, 0, 0, 0})) << packed;
        EXPECT_TRUE(same(c[4], {0, 0, 0, 9, 0x10})) << packed;
        EXPECT_TRUE(same(c[5], {96, 128, 0x50, 8, 0xFF})) << packed;
    }
}

TEST(LoadSong, ReadsHeaderAndInstrumentFields) {
    XmModule m = oneInstrument(sampleOf({1, 2, 3}));
    m.restart = 0;
    m.tempo = 6;
    m.bpm = 125;
    m.orders = {0, 0, 0};
    XmInstrument& ins = m.instruments[0];
    ins.samples[0].volume = 40;
    ins.samples[0].finetune = -28;
    ins.samples[0].relativeNote = 29;
    ins.samples[0].panning = 99;
    // Note 5 is mapped to sample 1 although the instrument has only sample 0. The loader keeps the
    // mapping as it is; the slot it names holds emptySample, so the lookup still finds a valid
    // sample.
    ins.noteMap[5] = 1;
    ins.fadeout = 384;
    ins.volume.points = {{0, 64}, {2, 64}, {5, 13}};
    ins.volume.type = 3;
    ins.volume.sustain = 1;
    auto bytes = writeXm(m);
    SongHolder song(loadBytes(bytes));
    ASSERT_TRUE(song.song);
    EXPECT_EQ(song->songLength, 3);
    EXPECT_EQ(song->channelCount, 2);
    EXPECT_EQ(song->defaultTempo, 6);
    EXPECT_EQ(song->defaultBpm, 125);
    EXPECT_EQ(song->flags, 1);
    EXPECT_EQ(song->initialGlobalVolume, 64);
    EXPECT_EQ(song->tickRoutine, songTick);
    const Instrument& i = song->instruments[0];
    EXPECT_EQ(i.sampleCount, 1);
    // The loader doubles the file's fadeout: 384 becomes 768.
    EXPECT_EQ(i.fadeout, 768);
    EXPECT_EQ(i.noteSampleMap[5], 1);
    EXPECT_EQ(i.volumePointCount, 3);
    EXPECT_EQ(i.volumeType, 3);
    EXPECT_EQ(i.volumeEnvelope[2].x, 5);
    EXPECT_EQ(i.volumeEnvelope[2].y, 13);
    // Unused slots point to the one shared emptySample rather than to null.
    for (int s = 1; s < 16; ++s) EXPECT_EQ(i.samples[s], &emptySample);
    const Sample& s = *i.samples[0];
    EXPECT_EQ(s.volume, 40);
    EXPECT_EQ(s.finetune, -28);
    EXPECT_EQ(s.relativeNote, 29);
    EXPECT_EQ(s.panning, 99u);
    EXPECT_EQ(s.bits, 16);
}

TEST(LoadSong, SampleLengthsAndLoopsAreNormalised) {
    struct Case {
        const char* what;
        size_t values;
        bool sixteenBit;
        uint8_t loopType;
        // The expected figures are in values too, whatever the width in the file: 50 values of 16
        // bits are 100 bytes there and still have length 50. A sample without a usable loop gets
        // start 0 and its whole length as loop length. A loop running past the end is cut: start
        // 10 and length 100 in 50 values leave 40.
        uint32_t loopStart, loopLength;  // in values, as written
        uint32_t length, expectStart, expectLength;
        uint8_t expectMode;
    };
    const Case cases[] = {
        {"16-bit, 100 bytes, no loop", 50, true, 0, 7, 9, 50, 0, 50, loopNone},
        {"forward loop of length 0", 40, true, 1, 10, 0, 40, 0, 40, loopNone},
        {"8-bit forward loop", 30, false, 1, 5, 20, 30, 5, 20, loopForward},
        {"ping-pong wins over forward", 30, true, 3, 4, 6, 30, 4, 6, loopPingPong},
        {"loop past the end is cut", 50, true, 1, 10, 100, 50, 10, 40, loopForward},
        {"loop starting past the end is dropped", 50, true, 2, 60, 10, 50, 0, 50, loopNone},
    };
    for (const Case& c : cases) {
        XmSample s = sampleOf(std::vector<int16_t>(c.values, 1), c.sixteenBit);
        s.loopType = c.loopType;
        s.loopStart = c.loopStart;
        s.loopLength = c.loopLength;
        auto bytes = writeXm(oneInstrument(s));
        SongHolder song(loadBytes(bytes));
        ASSERT_TRUE(song.song) << c.what;
        const Sample& loaded = *song->instruments[0].samples[0];
        EXPECT_EQ(loaded.length, c.length) << c.what;
        EXPECT_EQ(loaded.loopStart, c.expectStart) << c.what;
        EXPECT_EQ(loaded.loopLength, c.expectLength) << c.what;
        EXPECT_EQ(loaded.loopMode, c.expectMode) << c.what;
    }
}

TEST(LoadSong, DecodesDeltasAndWritesLoopGuardValues) {
    // The step from 32767 to -32768 only works if the 16-bit sum wraps: its delta is 1. The loop
    // covers indexes 1 to 3, so the guard goes to index 4 and replaces -32768 with the value at
    // index 1, -200. The 5 after it still comes out right because the guard is written once the
    // deltas are decoded.
    XmSample forward = sampleOf({100, -200, 300, 32767, -32768, 5});
    forward.loopType = 1;
    forward.loopStart = 1;
    forward.loopLength = 3;
    // An 8-bit sample in the same instrument as a 16-bit one; it is widened on loading, so 127
    // becomes 127 * 256 = 32512. Its loop ends with the sample, which puts the guard at index 4,
    // past the last value.
    XmSample pingPong = sampleOf({-128, 127, 0, 64}, false);
    pingPong.loopType = 2;
    pingPong.loopStart = 0;
    pingPong.loopLength = 4;
    XmModule m = oneInstrument(forward);
    m.instruments[0].samples.push_back(pingPong);
    auto bytes = writeXm(m);
    SongHolder song(loadBytes(bytes));
    ASSERT_TRUE(song.song);
    const int16_t* a = song->instruments[0].samples[0]->data;
    // The forward guard, the loop start's value, is written after the loop
    // end, over a value that a forward loop never reaches.
    EXPECT_EQ(std::vector<int16_t>(a, a + 6), (std::vector<int16_t>{100, -200, 300, 32767, -200, 5}));
    const Sample& b = *song->instruments[0].samples[1];
    EXPECT_EQ(b.bits, 16);
    EXPECT_EQ(std::vector<int16_t>(b.data, b.data + 4), (std::vector<int16_t>{-32768, 32512, 0, 16384}));
    EXPECT_EQ(b.data[4], b.data[3]) << "ping-pong guard: the last loop value repeated";
    // The sample's buffer has zeroed room after the guard and at least one zero value before the
    // data; that is why reading index 11 and index -1 is allowed here.
    for (int i = 5; i < 12; ++i) EXPECT_EQ(b.data[i], 0);
    EXPECT_EQ(b.data[-1], 0);
}

struct CallbackCall {
    uint32_t byteCount, bits, instrument, sample;
};
// The callback is given no context argument, so its calls are collected in a global. It has to be
// cleared before a load whose calls are counted.
std::vector<CallbackCall> callbackCalls;

// Supplies plain values: the bytes 0x80, 0x01, 0x02, ... for every sample.
void supplySample(uint8_t* buffer, uint32_t byteCount, uint32_t bits, uint32_t instrument, uint32_t sample) {
    callbackCalls.push_back({byteCount, bits, instrument, sample});
    for (uint32_t i = 0; i < byteCount; ++i) buffer[i] = i == 0 ? 0x80 : uint8_t(i);
}

// The file's own values (9, 7 and so on) must not show up in the song. Byte counts follow the
// width: 3 values of 8 bits ask for 3 bytes, 2 values of 16 bits for 4. Instruments and samples
// are numbered from 0.
TEST(LoadSong, CallbackSuppliesPlainValuesInPlaceOfTheFile) {
    XmModule m = oneInstrument(sampleOf({9, 9, 9}, false));
    m.instruments[0].samples.push_back(sampleOf({7, 7}, true));
    XmInstrument second;
    second.samples.push_back(sampleOf({1, 2, 3, 4}, true));
    m.instruments.push_back(second);
    auto bytes = writeXm(m);
    callbackCalls.clear();
    SongHolder song(loadBytes(bytes, supplySample));
    ASSERT_TRUE(song.song);
    ASSERT_EQ(callbackCalls.size(), 3u);
    EXPECT_EQ(callbackCalls[0].byteCount, 3u);
    EXPECT_EQ(callbackCalls[0].bits, 8u);
    EXPECT_EQ(callbackCalls[1].byteCount, 4u);
    EXPECT_EQ(callbackCalls[1].bits, 16u);
    EXPECT_EQ(callbackCalls[1].sample, 1u);
    EXPECT_EQ(callbackCalls[2].instrument, 1u);
    EXPECT_EQ(callbackCalls[2].sample, 0u);
    // 8-bit: each byte shifted into the high byte, not delta-decoded.
    const int16_t* a = song->instruments[0].samples[0]->data;
    // The bytes 0x80, 0x01, 0x02 give -128, 1 and 2 times 256. Had they been summed as deltas, the
    // result would be -32768, -32512, -32000.
    EXPECT_EQ(std::vector<int16_t>(a, a + 3), (std::vector<int16_t>{-32768, 256, 512}));
    const int16_t* b = song->instruments[0].samples[1]->data;
    // Two bytes make one value, low byte first: 0x80, 0x01 is 0x0180 and 0x02, 0x03 is 0x0302.
    EXPECT_EQ(std::vector<int16_t>(b, b + 2), (std::vector<int16_t>{0x0180, 0x0302}));
    // The stream skipped the file's data, so the next instrument is in place.
    EXPECT_EQ(song->instruments[1].samples[0]->length, 4u);
}

// The lowest 8-bit value times 256 is exactly the lowest 16-bit one. The step from -128 to 0 is
// 128, which is stored as the byte 0x80, so the running sum has to wrap at 8 bits to come back to
// 0.
TEST(LoadSong, EightBitValueOfMinus128FromTheFile) {
    auto bytes = writeXm(oneInstrument(sampleOf({-128, -128, 0}, false)));
    SongHolder song(loadBytes(bytes));
    const int16_t* d = song->instruments[0].samples[0]->data;
    EXPECT_EQ(d[0], -32768);
    EXPECT_EQ(d[1], -32768);
    EXPECT_EQ(d[2], 0);
}

TEST(LoadSong, EnvelopesThePlayerCannotStepAreSwitchedOffOrCut) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, uint16_t>> points;
        uint8_t type, sustain, loopStart, loopEnd;
        uint8_t expectType, expectCount;
    };
    std::vector<std::pair<uint16_t, uint16_t>> many;
    for (int i = 0; i < 12; ++i) many.push_back({uint16_t(i * 2), 32});
    // Type is a set of bits: 1 switches the envelope on, 2 the sustain, 4 the loop. A sustain or
    // loop point outside the list clears only its own bit, so 3 and 5 both become 1, while a
    // single point switches off everything. With 2 points the last valid index is 1, so a loop end
    // of 2 is already outside.
    const Case cases[] = {
        {"one point", {{0, 64}}, 1, 0, 0, 0, 0, 1},
        {"well formed", {{0, 64}, {4, 0}, {8, 30}}, 7, 1, 0, 2, 7, 3},
        {"sustain outside", {{0, 64}, {4, 0}}, 3, 5, 0, 0, 1, 2},
        {"loop outside", {{0, 64}, {4, 0}}, 5, 0, 0, 2, 1, 2},
    };
    for (const Case& c : cases) {
        XmModule m = oneInstrument(sampleOf({1}));
        m.instruments[0].volume = XmEnvelope{c.points, c.type, c.sustain, c.loopStart, c.loopEnd};
        auto bytes = writeXm(m);
        SongHolder song(loadBytes(bytes));
        ASSERT_TRUE(song.song) << c.what;
        EXPECT_EQ(song->instruments[0].volumeType, c.expectType) << c.what;
        EXPECT_EQ(song->instruments[0].volumePointCount, c.expectCount) << c.what;
    }
    // A point count above 12 (the file holds only 12 points) is cut to 12.
    XmModule m = oneInstrument(sampleOf({1}));
    m.instruments[0].volume = XmEnvelope{many, 1, 0, 0, 0};
    auto bytes = writeXm(m);
    // Counts back from the end of the file: one 16-bit value, the 40-byte sample header, then the
    // 38 bytes from the point count at offset 225 to the end of the 263-byte instrument header.
    const size_t pointCountAt = bytes.size() - 2 * 1 - 40 - (263 - 225);
    // Makes sure the offset really hits the point count, so a change in what the writer puts out
    // fails here instead of damaging some other byte.
    ASSERT_EQ(bytes[pointCountAt], 12);
    bytes[pointCountAt] = 200;
    SongHolder song(loadBytes(bytes));
    ASSERT_TRUE(song.song);
    EXPECT_EQ(song->instruments[0].volumePointCount, 12);
}

TEST(LoadSong, RefusesModulesThatCannotBePlayed) {
    struct Case {
        const char* what;
        // Each change keeps the module writable: where the channel count changes, the cells are
        // changed to match. The counts 33, 257, 129 and 17 are each one past the limits of 32,
        // 256, 128 and 16.
        void (*damage)(XmModule& m);
    };
    const Case cases[] = {
        {"no orders", [](XmModule& m) { m.orders.clear(); }},
        {"no channels", [](XmModule& m) { m.channels = 0; m.patterns[0].cells.clear(); }},
        {"33 channels", [](XmModule& m) { m.channels = 33; m.patterns[0].cells = emptyCells(4, 33); }},
        {"pattern of 0 rows", [](XmModule& m) { m.patterns[0] = XmPattern{0, {}}; }},
        {"pattern of 257 rows", [](XmModule& m) { m.patterns[0] = XmPattern{257, {}}; }},
        {"129 instruments", [](XmModule& m) { m.instruments.resize(129); }},
        {"17 samples", [](XmModule& m) { m.instruments[0].samples.resize(17, m.instruments[0].samples[0]); }},
        {"the other frequency table", [](XmModule& m) { m.flags = 0; }},
    };
    for (const Case& c : cases) {
        XmModule m = oneInstrument(sampleOf({1, 2, 3}));
        c.damage(m);
        auto bytes = writeXm(m);
        EXPECT_EQ(loadBytes(bytes), nullptr) << c.what;
    }
}

TEST(LoadSong, RefusesCountsAndLengthsTheFileCannotHold) {
    const auto good = writeXm(oneInstrument(sampleOf(std::vector<int16_t>(100, 5))));
    struct Case {
        const char* what;
        // Offset into the written file, where numbers are stored low byte first: {0x01, 0x01} is
        // 257 and {0x00, 0x01} is 256. The header size becomes 0xFFFFFFF0; added to its offset 60
        // in 32 bits it would wrap round to 44, which looks like a place inside the file.
        size_t at;
        std::vector<uint8_t> bytes;
        size_t cut;  // bytes removed from the end
    };
    const Case cases[] = {
        {"song length 257", 64, {0x01, 0x01}, 0},
        {"256 patterns in a short file", 70, {0x00, 0x01}, 0},
        {"header size past the end", 60, {0xF0, 0xFF, 0xFF, 0xFF}, 0},
        {"sample data cut short", 0, {}, 1},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        // Overwrites in place, so the length is unchanged; only the last case, which has no bytes
        // to write, shortens the file.
        for (size_t i = 0; i < c.bytes.size(); ++i) bytes[c.at + i] = c.bytes[i];
        bytes.resize(bytes.size() - c.cut);
        EXPECT_EQ(loadBytes(bytes), nullptr) << c.what;
    }
    // A restart position past the order list restarts at the first order.
    auto bytes = good;
    bytes[66] = 5;
    SongHolder song(loadBytes(bytes));
    ASSERT_TRUE(song.song);
    EXPECT_EQ(song->restartPosition, 0);
}

TEST(LoadSong, EveryPrefixOfAModuleLoadsOrIsRefused) {
    // A prefix is refused, or it loads and plays: every tick moves the song
    // on through its rows and orders, never past its own tables.
    XmModule m = busyModule(3, 2);
    // 300 values per sample fix the size of the file, and with it the number of prefixes tried.
    for (XmInstrument& ins : m.instruments) ins.samples[0].values.resize(300);
    const auto bytes = writeXm(m);
    constexpr int playedTicks = 40;
    int loaded = 0, refused = 0;
    // Steps by 7 bytes, but min makes the last step land on the full size, so the whole module is
    // tried too. The loop has no condition of its own and ends at the break below.
    for (size_t size = 0;; size = std::min(size + 7, bytes.size())) {
        // Each prefix is a vector of its own, so the bytes that follow in the full module are not
        // there to be read by mistake.
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + long(size));
        Song* song = loadBytes(prefix);
        if (!song) {
            EXPECT_LT(size, bytes.size()) << "the whole module is refused";
            ++refused;
        } else {
            ++loaded;
            startOffline(song);
            for (int t = 0; t < playedTicks; ++t) {
                // Order and row are packed into one number; rows stay below 256, so two places
                // never share one. Order 1, row 3 is 259.
                const int position = song->orderPosition * 256 + song->row, tick = song->tick;
                songTick(song);
                // Fails only when order, row and tick are all unchanged. Within a row only the
                // tick moves, so the position alone may stay the same.
                ASSERT_NE(song->orderPosition * 256 + song->row == position && song->tick == tick, true)
                    << size << " bytes: tick " << t << " did not move the song";
                ASSERT_LT(song->orderPosition, int(song->songLength)) << size << " bytes, tick " << t;
                ASSERT_GE(song->row, 0) << size << " bytes, tick " << t;
                // The limit is the row count of the pattern that the current order names, which
                // may be one the file was cut off before and the loader filled in.
                ASSERT_LT(song->row, song->patterns[song->orderList[song->orderPosition]].rowCount)
                    << size << " bytes, tick " << t;
            }
            EXPECT_GT(song->orderPosition * 256 + song->row, 0) << size << " bytes: still on the first row";
            freeSong(song);
        }
        if (size == bytes.size()) break;
    }
    // Both ways are taken: short prefixes are refused, the whole file loads.
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
}

TEST(LoadSong, NullWhenTheStreamDoesNotOpenAndFreeSongOfNull) {
    // The callbacks stay null after this test, so a later one that calls loadSong itself has to
    // install a stream first, as TheEmbeddedModule does.
    installStreamCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(loadSong("x", nullptr), nullptr);
    EXPECT_FALSE(freeSong(nullptr));
}

}  // namespace

namespace {

// The module the show plays, loaded by the player (its sample data is zero
// until the start-up generates it): the loaded shapes of its instruments.
TEST(LoadSong, TheEmbeddedModule) {
    // The order matters: the image is put together first, then made readable as the memory file,
    // then loaded.
    ASSERT_TRUE(assembleModuleImage(embeddedModuleImage, embeddedModuleImageSize));
    ASSERT_EQ(moduleImage.size, 4040519u);
    EXPECT_EQ(sampleOffsetTable.offset[0], 134653u);
    // The last sample starts 2000 bytes before the end of the image: 4038519 + 2000 = 4040519. It
    // has 2000 values, so the file stores it with 8 bits each, though it is 16-bit once loaded.
    EXPECT_EQ(sampleOffsetTable.offset[30], 4038519u);
    installMemoryFile();
    Song* song = loadSong("embedded", nullptr);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->songLength, 32);
    EXPECT_EQ(song->restartPosition, 0);
    EXPECT_EQ(song->channelCount, 30);
    EXPECT_EQ(song->patternCount, 28);
    EXPECT_EQ(song->referencedPatternCount, 28);
    EXPECT_EQ(song->instrumentCount, 31);
    EXPECT_EQ(song->defaultTempo, 3);
    EXPECT_EQ(song->defaultBpm, 141);
    EXPECT_EQ(song->flags, 1);
    EXPECT_EQ(song->patterns[11].rowCount, 64);
    EXPECT_EQ(song->patterns[6].rowCount, 128);
    struct Row {
        int instrument;
        uint32_t length, loopStart, loopLength;
        uint8_t mode, volume;
        int8_t finetune, relativeNote;
        uint8_t volumeType, points;
    };
    // A selection of the 31 instruments, by index from 0, covering the three loop modes. Rows
    // without a loop show the loader's form for it: start 0 and the loop length equal to the
    // length.
    const Row rows[] = {
        {0, 21168, 820, 20212, loopForward, 32, -28, 29, 0, 0},
        {1, 75600, 8, 65592, loopForward, 42, -28, 41, 7, 6},
        {4, 112896, 0, 112896, loopNone, 64, -28, 29, 0, 0},
        {6, 75600, 34400, 30050, loopPingPong, 64, -28, 29, 7, 6},
        {7, 75600, 18000, 34900, loopPingPong, 64, -28, 29, 3, 5},
        {9, 56448, 0, 56448, loopNone, 44, -28, 29, 1, 3},
        {26, 2500, 0, 2500, loopNone, 46, 71, 7, 0, 0},
        {30, 2000, 0, 2000, loopNone, 64, 70, 22, 0, 0},
    };
    for (const Row& r : rows) {
        const Instrument& ins = song->instruments[r.instrument];
        const Sample& s = *ins.samples[0];
        EXPECT_EQ(ins.sampleCount, 1) << r.instrument;
        EXPECT_EQ(s.length, r.length) << r.instrument;
        EXPECT_EQ(s.loopStart, r.loopStart) << r.instrument;
        EXPECT_EQ(s.loopLength, r.loopLength) << r.instrument;
        EXPECT_EQ(s.loopMode, r.mode) << r.instrument;
        EXPECT_EQ(s.bits, 16) << r.instrument;
        EXPECT_EQ(s.volume, r.volume) << r.instrument;
        EXPECT_EQ(s.finetune, r.finetune) << r.instrument;
        EXPECT_EQ(s.relativeNote, r.relativeNote) << r.instrument;
        EXPECT_EQ(s.panning, 128u) << r.instrument;
        EXPECT_EQ(ins.volumeType, r.volumeType) << r.instrument;
        EXPECT_EQ(ins.volumePointCount, r.points) << r.instrument;
    }
    // The song goes first, then the image it was loaded from.
    freeSong(song);
    releaseModuleImage();
}

}  // namespace
