/*
 * Drives songTick one tick at a time on modules written in memory and checks the channel and voice
 * state it leaves behind; no audio is mixed. A test edits the module in the Fixture, calls load to
 * write it, read it back and start offline play, then advances it and looks at the global channels
 * and voices. Expected values come from counting ticks: a row's first tick takes in its cells, and
 * portamento moves the period only on the later ones.
 */
#include "music/playback.h"
#include "music_support.h"
#include "xm_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// One channel, instrument 1 with one long looping sample (or as given),
// cells given per row.
struct Fixture {
    XmModule m;
    std::vector<uint8_t> bytes;
    Song* song = nullptr;

    // The sample loops over its whole length, so a note does not run out. Its volume of 48 differs
    // from the maximum of 64, which lets tests tell a reset to the sample's volume from a full
    // one.
    explicit Fixture(uint16_t speed = 3, uint16_t rows = 16) {
        m.channels = 1;
        m.tempo = speed;
        m.patterns.push_back(XmPattern{rows, emptyCells(rows, 1)});
        XmInstrument ins;
        XmSample s;
        s.values.assign(20000, 1000);
        s.loopType = 1;
        s.loopStart = 0;
        s.loopLength = 20000;
        s.volume = 48;
        ins.samples.push_back(s);
        m.instruments.push_back(ins);
    }
    ~Fixture() { freeSong(song); }
    // Indexes by the module's current channel count, so a test that changes it must also resize
    // the cell table before using this.
    XmCell& cell(int row, int channel = 0) { return m.patterns[0].cells[size_t(row) * m.channels + channel]; }
    // Call it once, after all edits: the song is built from the bytes written here, and later
    // changes to m do not reach it.
    void load() {
        bytes = writeXm(m);
        song = loadBytes(bytes);
        ASSERT_TRUE(song);
        startOffline(song);
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) songTick(song);
    }
    Channel& channel(int c = 0) { return channels[c]; }
};

// 768 period units make an octave, 64 a semitone. Period 4608 gives 8363 Hz and 3840 gives 16,726
// Hz; a positive offset raises the pitch. The result is cut to whole Hz, as the tests expect from
// the player.
int32_t frequencyOf(int32_t period, int32_t offset = 0) {
    return int32_t(8363.0 * std::exp2(double(4608 - period + offset) / 768.0));
}

TEST(SongTick, NoteStartsWithItsPeriodFrequencyAndStep) {
    Fixture f;
    f.cell(0) = XmCell{49, 1};  // C-4
    f.m.instruments[0].samples[0].finetune = -28;
    f.m.instruments[0].samples[0].relativeNote = 29;
    f.load();
    f.ticks(1);
    // Worked out: 7680 - 64 x 77 + 14 = 2766. Half the finetune is subtracted, so the negative
    // finetune lengthens the period and lowers the pitch.
    const int32_t period = 7680 - 64 * (49 + 29 - 1) - (-28 / 2);
    EXPECT_EQ(f.channel().period, period);
    Voice& v = *f.channel().voice;
    EXPECT_EQ(v.frequency, frequencyOf(period));
    // The step is source values per output frame as a 32.32 fixed-point number. About 44,092 Hz is
    // just below the output rate, so the integer part is 0 and the fraction is nearly full.
    EXPECT_EQ(v.stepInteger, uint32_t(v.frequency / 44100));
    EXPECT_EQ(v.stepFraction, uint32_t((uint64_t(v.frequency % 44100) << 32) / 44100));
    EXPECT_EQ(v.sample, f.song->instruments[0].samples[0]);
    // volume 48 x envelope 64 x fade 65536 x global 64 x 255 / 2^35 = 95
    EXPECT_EQ(v.volume, 95);
    // Centre panning is 128, which leaves 255 - 128 = 127 for the left side; both targets come to
    // 47 after the division.
    EXPECT_EQ(v.targetLeft, 127 * 95 / 255);
    EXPECT_EQ(v.targetRight, 128 * 95 / 255);
    // A tick lasts 2.5 / bpm seconds: 44100 x 2.5 / 141 = 781.9, cut to whole frames.
    EXPECT_EQ(f.song->samplesPerTick, 781);
}

TEST(SongTick, C4WithoutTuningPlaysAt8363Hz) {
    Fixture f;
    f.cell(0) = XmCell{49, 1};
    f.load();
    f.ticks(1);
    // Note 49 has index 48, and 7680 - 64 x 48 = 4608.
    EXPECT_EQ(f.channel().period, 4608);
    EXPECT_EQ(f.channel().voice->frequency, 8363);
}

TEST(SongTick, ArpeggioOffsetsFollowTheTickModThree) {
    struct Case {
        uint16_t speed;
        std::vector<int32_t> offsets;  // periodOffset after each tick of the row
    };
    for (const Case& c : {Case{3, {0, 4 * 64, 7 * 64}}, Case{6, {0, 4 * 64, 7 * 64, 0, 4 * 64, 7 * 64}}}) {
        Fixture f(c.speed);
        // Parameter 0x47 adds 4 semitones on the second tick and 7 on the third, at 64 units each.
        // The offset is kept apart from the period, which stays at 4608.
        f.cell(0) = XmCell{49, 1, 0, 0, 0x47};
        f.load();
        for (size_t t = 0; t < c.offsets.size(); ++t) {
            f.ticks(1);
            EXPECT_EQ(f.channel().periodOffset, c.offsets[t]) << "speed " << c.speed << " tick " << t;
            EXPECT_EQ(f.channel().voice->frequency, frequencyOf(4608, c.offsets[t]));
        }
    }
}

TEST(SongTick, PortamentoUpStopsAt56AndDownHasNoLimit) {
    Fixture up(3, 16);
    up.cell(0) = XmCell{49, 1, 0, 1, 0xFF};
    for (int r = 1; r < 8; ++r) up.cell(r) = XmCell{0, 0, 0, 1, 0};  // parameter 0 keeps the speed
    up.load();
    up.ticks(2);
    // One slide so far, since the row's first tick does not slide: 0xFF x 4 = 1020 units.
    EXPECT_EQ(up.channel().period, 4608 - 1020);
    up.ticks(20);
    // Four slides reach 528; the fifth would give -492 and is held at 56.
    EXPECT_EQ(up.channel().period, 56);

    Fixture down(3, 16);
    down.cell(0) = XmCell{49, 1, 0, 2, 0xFF};
    for (int r = 1; r < 8; ++r) down.cell(r) = XmCell{0, 0, 0, 2, 0};
    down.load();
    down.ticks(24);  // 8 rows: 16 ticks of sliding
    EXPECT_EQ(down.channel().period, 4608 + 16 * 1020);
    // The period is now 20,928, where 8363 x 2^-21.25 is far below 1 Hz; the frequency must not
    // turn negative there.
    EXPECT_GE(down.channel().voice->frequency, 0);
}

TEST(SongTick, TonePortamentoRowKeepsNoteAndInstrumentButResetsVolume) {
    Fixture f;
    XmInstrument second = f.m.instruments[0];
    // Volume and relative note differ from instrument 1, so using the wrong instrument on row 1
    // would show in both the volume and the slide target.
    second.samples[0].volume = 20;
    second.samples[0].relativeNote = 12;
    f.m.instruments.push_back(second);
    f.cell(0) = XmCell{49, 1, 0x20};  // volume 16
    f.cell(1) = XmCell{61, 2, 0, 3, 0x10};  // C-5 with instrument 2, tone portamento
    f.load();
    f.ticks(3);
    Voice* voice = f.channel().voice;
    const uint32_t position = voice->position;
    EXPECT_EQ(f.channel().volume, 16);
    f.ticks(1);  // row 1
    EXPECT_EQ(f.channel().voice, voice) << "no note start";
    EXPECT_GE(voice->position, position);
    EXPECT_EQ(f.channel().noteIndex, 48);
    EXPECT_EQ(f.channel().instrumentIndex, 0);
    EXPECT_EQ(f.channel().volume, 48) << "instrument byte resets from the latched instrument's sample";
    // The target uses the latched instrument's relative note of 0: 7680 - 64 x 60 = 3840. With the
    // 12 of instrument 2 it would be 3072.
    EXPECT_EQ(f.channel().tonePortaTarget, 7680 - 64 * 60);
    EXPECT_EQ(f.channel().period, 4608);
    f.ticks(1);
    // Parameter 0x10 moves 0x10 x 4 = 64 units per tick towards the target, from the row's second
    // tick on.
    EXPECT_EQ(f.channel().period, 4608 - 64);
    f.ticks(1);
    EXPECT_EQ(f.channel().period, 4608 - 128);
    EXPECT_EQ(voice->frequency, frequencyOf(4608 - 128));
}

TEST(SongTick, SampleOffsetBeyondTheLoopEndRestartsTheOldVoiceInstead) {
    Fixture f;
    XmSample& s = f.m.instruments[0].samples[0];
    s.values.assign(10000, 1000);
    s.loopType = 0;
    f.cell(0) = XmCell{49, 1};
    // The parameter counts in steps of 256 values: 0x30 x 256 = 12,288.
    f.cell(1) = XmCell{49, 1, 0, 9, 0x30};  // 12,288 >= 10,000
    f.cell(2) = XmCell{49, 1, 0, 9, 0x10};  // 4,096
    f.load();
    f.ticks(3);
    Voice* first = f.channel().voice;
    // Nothing is mixed here, so the position has to be moved by hand; otherwise a return to 0
    // could not be seen.
    first->position = 777;  // as if it had played on
    f.ticks(1);
    EXPECT_EQ(f.channel().voice, first) << "the note start is cancelled";
    EXPECT_EQ(first->position, 0u);
    EXPECT_EQ(first->sample, f.song->instruments[0].samples[0]);
    // Finishes row 1 and runs the first tick of row 2, where the offset lies inside the sample and
    // the note starts on another voice.
    f.ticks(3);
    EXPECT_NE(f.channel().voice, first);
    EXPECT_EQ(f.channel().voice->position, 4096u);
    EXPECT_EQ(f.channel().sampleOffset, 0x10);
}

TEST(SongTick, KeyOffWithoutEnvelopeSilencesAtOnce) {
    Fixture f;
    f.cell(0) = XmCell{49, 1};
    f.cell(1) = XmCell{97};
    f.load();
    f.ticks(3);
    EXPECT_GT(f.channel().voice->volume, 0);
    f.ticks(1);
    EXPECT_EQ(f.channel().keyOff, 1);
    EXPECT_EQ(f.channel().envelopeVolume, 0);
    EXPECT_EQ(f.channel().voice->volume, 0);
    EXPECT_EQ(f.channel().voice->targetLeft, 0);
}

// The envelope value after each tick of a sequence of rows.
std::vector<int32_t> envelopeTrace(Fixture& f, int ticks) {
    std::vector<int32_t> trace;
    for (int i = 0; i < ticks; ++i) {
        f.ticks(1);
        trace.push_back(f.channel().envelopeVolume);
    }
    return trace;
}

TEST(SongTick, SustainedEnvelopeHoldsUntilKeyOffThenFallsAndFades) {
    Fixture f(1);  // one tick per row
    XmInstrument& ins = f.m.instruments[0];
    ins.volume.points = {{0, 64}, {2, 32}, {4, 0}};
    ins.volume.type = 1 | 2;
    ins.volume.sustain = 1;
    ins.fadeout = 1000;
    f.cell(0) = XmCell{49, 1};
    f.cell(6) = XmCell{0, 0, 0, 0x14, 0};  // key off by effect
    f.load();
    const auto trace = envelopeTrace(f, 10);
    // The value falls 16 per tick and stops at the sustain point, tick 2. The key off on row 6
    // still shows 32, then the fall goes on: 16, 0.
    EXPECT_EQ(trace, (std::vector<int32_t>{64, 48, 32, 32, 32, 32, 32, 16, 0, 0}));
    // A stored fadeout of 1000 takes 2000 off per tick, on the four ticks of rows 6 to 9.
    EXPECT_EQ(f.channel().fadeoutVolume, 65536 - 4 * 2000);
    EXPECT_EQ(f.channel().envelopeDone, 1);
}

TEST(SongTick, LoopedEnvelopeRepeatsAndFadeoutZeroKeepsTheLevel) {
    Fixture f(1);
    XmInstrument& ins = f.m.instruments[0];
    ins.volume.points = {{0, 64}, {2, 0}, {4, 64}, {8, 0}};
    ins.volume.type = 1 | 4;
    ins.volume.loopStart = 1;
    ins.volume.loopEnd = 2;
    f.cell(0) = XmCell{49, 1};
    f.cell(3) = XmCell{97};
    f.load();
    const auto trace = envelopeTrace(f, 10);
    // The loop runs from tick 2 to tick 4. On reaching tick 4 it jumps back at once, so the 64 of
    // the loop end never appears and 0, 32 repeats. The key off on row 3 does not leave the loop.
    EXPECT_EQ(trace, (std::vector<int32_t>{64, 32, 0, 32, 0, 32, 0, 32, 0, 32}));
    EXPECT_EQ(f.channel().fadeoutVolume, 65536);
}

TEST(SongTick, OrderAfterTheLastContinuesAtTheRestartPosition) {
    XmModule m;
    m.channels = 1;
    m.tempo = 1;
    m.orders = {0, 1, 0};
    m.restart = 1;
    m.patterns.push_back(XmPattern{2, emptyCells(2, 1)});
    m.patterns.push_back(XmPattern{3, emptyCells(3, 1)});
    auto bytes = writeXm(m);
    Song* song = loadBytes(bytes);
    ASSERT_TRUE(song);
    startOffline(song);
    std::vector<std::pair<int, int>> seen;
    for (int i = 0; i < 12; ++i) {
        songTick(song);
        seen.push_back({song->orderPosition, song->row});
    }
    // Three orders of 2, 3 and 2 rows make 7 ticks at one tick per row; the eighth is back at
    // order 1, not 0.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 0},
                                                       {2, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}};
    EXPECT_EQ(seen, expected);
    freeSong(song);
}

TEST(SongTick, RetriggeringAlternatesBetweenTheVoicePair) {
    Fixture f(1);
    // The second channel is used so that the voice numbers depend on the channel: channel 1 owns
    // voices 1 and 33, which are 32 apart.
    f.m.channels = 2;
    f.m.patterns[0].cells = emptyCells(16, 2);
    for (int r = 0; r < 4; ++r) f.cell(r, 1) = XmCell{uint8_t(49 + r), 1};
    f.load();
    std::vector<int> owners;
    for (int r = 0; r < 4; ++r) {
        f.ticks(1);
        owners.push_back(channels[1].voice->index);
        if (r > 0) {
            const Voice& old = voices[owners[r - 1]];
            EXPECT_EQ(old.targetLeft, 0);
            EXPECT_EQ(old.targetRight, 0);
            EXPECT_EQ(old.sample, f.song->instruments[0].samples[0]) << "the old note plays on to fade out";
        }
    }
    EXPECT_EQ(owners, (std::vector<int>{1, 33, 1, 33}));
    // The new voice starts silent with no ramp running; songTick has set only its targets.
    EXPECT_EQ(channels[1].voice->gainLeft, 0);
    EXPECT_EQ(channels[1].voice->rampRemaining, 0);
}

TEST(SongTick, VolumeColumnCommands) {
    struct Case {
        uint8_t first, second;  // volume bytes of rows 0 and 1 (row 1 runs one extra tick)
        int32_t volume, panning;
    };
    // Row 0 sets the volume as byte - 0x10, so 0x30 is 32 and 0x50 is 64. A plain slide acts on
    // three ticks (32 - 3 x 2 = 26, 32 + 3 x 3 = 41), and so do the panning slides, 3 x 3 = 9.
    // 0xC4 sets the panning to 4 x 16 = 64.
    const Case cases[] = {
        {0x30, 0x00, 32, 128},
        {0x30, 0x62, 26, 128},  // slide down 2 on the row and on ticks 1 and 2
        {0x30, 0x73, 41, 128},
        {0x30, 0x85, 27, 128},  // fine: once on the row
        {0x50, 0x95, 64, 128},  // not above 64
        {0x30, 0xC4, 32, 64},
        {0x30, 0xD3, 32, 128 - 9},
        {0x30, 0xE3, 32, 128 + 9},
        {0x30, 0x55, 32, 128},  // 0x51..0x5F: nothing
    };
    for (const Case& c : cases) {
        Fixture f;
        f.cell(0) = XmCell{49, 1, c.first};
        f.cell(1) = XmCell{0, 0, c.second};
        f.load();
        f.ticks(6);
        EXPECT_EQ(f.channel().volume, c.volume) << std::hex << int(c.second);
        EXPECT_EQ(f.channel().panning, c.panning) << std::hex << int(c.second);
    }
}

}  // namespace
