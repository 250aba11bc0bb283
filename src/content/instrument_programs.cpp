// The 26 synthesised instruments of the song, one program per module
// instrument (program k renders instrument k + 1 of the score). They are
// rendered in this order, and the order matters: programs 1..15 set no
// attack/release of their own and inherit program 0's 37 % / 26 %.
//
// Every program renders exactly half its instrument's byte length (the
// module's samples are 16-bit): setLengthByTempo's bpm / speed / rows give
// the length, e.g. 140 / 6 / 16 = 75,600 values = 151,200 bytes.
//
// Units, through the helpers below: pitches in Hz (frequency curves count in
// 440 Hz), cutoffs in Hz (2000 Hz units), filter gains in dB (50 dB units),
// resonance as the filter's Q (units of 10). Curve durations are fractions of
// the curve's length; a note envelope's curve is read as three thirds: the
// attack, the sustain (looped while the note holds) and the release.
//
// Where a loop sample's loop wraps (pads, bass, lead), the amplitude, the
// filter curves and the shaping are level across the wrap so that the loop
// does not pulse.
#include "content/built_in_music.h"
#include "synth/instrument_program.h"

namespace {

constexpr float hz(float f) { return f / 440.0f; }           // frequency curve values
constexpr float cutoffHz(float f) { return f / 2000.0f; }    // filter cutoff curve values
constexpr float gainDb(float g) { return g / 50.0f; }        // filter gain curve values
constexpr float filterQ(float q) { return q / 10.0f; }       // filter resonance curve values

constexpr float noteC4 = 130.81279f;
constexpr float noteCs4 = 138.59132f;

// The shape table is defined by every program (waveform 6 plays it; none of
// ours does): a flat zero table.
constexpr auto flatShapeTable = defineShapeTable(curve({{0.0f, 1.0f}, {0.0f, 0.0f}}));

// ---- 0: bass, instrument 1 — a sine driven into a huge peaking boost, so it
// clips into a square that brightens as the peak sweeps up; looped sustain.
constexpr auto bass = instrumentProgram(
    setSlideDivisor(4),
    setAttackRelease(37, 26),
    setLengthMultiplier(1),
    setLengthByTempo(125, 6, 4),  // 21,168 values
    flatShapeTable,
    definePartials(2, {{2.0f, 0.73f}, {3.0f, 0.48f}, {5.0f, 0.27f}, {6.0f, 0.16f}}),
    defineOscillator(0, Waveform::sine, 1.0f, 127, 100),
    sequenceNotes(1, curve({{34.0f / 45, 1.0f}, {34.0f / 45, 0.0f}}), notes({"C 3 "})),
    filter(FilterType::peaking, 1,
           curve({{2.0f / 45, 1.0f}, {119.0f / 45, 0.0f}}),
           curve({{14.0f / 135, 1.0f}, {226.0f / 135, 0.0f}}),
           curve({{10.0f / 135, 1.0f}, {196.0f / 135, 0.0f}})));

// ---- 1, 2, 3, 6: the pad family — four oscillators a few cents apart, one
// long C-4 held flat over the whole sample; the filter breathes and comes
// back to where it started before the loop end. 1 is thin (high-pass), 2
// dark, 3 hollow, 6 the strings for the breakdown. The detunes of 1, 2 and 3
// are picked so that every oscillator is close to a whole number of periods
// where the forward loop wraps (65,592 and 65,102 values), which keeps the
// wrap from clicking; 6 loops ping-pong and needs no such care.
constexpr auto padOscillators(uint8_t sineDetune, uint8_t curvedSawDetune, uint8_t triangleDetune,
                              uint8_t sawDetune) {
    return program_detail::concat(
        defineOscillator(0, Waveform::sine, 0.45f, sineDetune, 100),
        defineOscillator(1, Waveform::curvedSaw, 0.22f, curvedSawDetune, 100),
        defineOscillator(2, Waveform::triangle, 0.3f, triangleDetune, 100),
        defineOscillator(3, Waveform::saw, 0.16f, sawDetune, 100));
}

constexpr auto padA = instrumentProgram(
    setLengthMultiplier(1),
    setLengthByTempo(140, 6, 16),  // 75,600 values
    flatShapeTable,
    padOscillators(129, 124, 121, 124),
    sequenceNotes(1, curve({{1.0f, 1.0f}, {1.0f, 0.0f}}), notes({"C 4 "})),
    filter(FilterType::highPass, 1,
           curve({{cutoffHz(300), 0.45f}, {cutoffHz(900), 0.4f}, {cutoffHz(300), 0.15f}, {cutoffHz(300), 0.0f}}),
           curve({{gainDb(0), 1.0f}, {gainDb(0), 0.0f}}),
           curve({{filterQ(1.2f), 0.5f}, {filterQ(1.2f), 0.5f}, {filterQ(1.2f), 0.0f}})));

constexpr auto padB = instrumentProgram(
    setLengthMultiplier(1),
    setLengthByTempo(140, 6, 16),  // 75,600 values
    flatShapeTable,
    padOscillators(120, 131, 133, 134),
    sequenceNotes(1, curve({{1.0f, 1.0f}, {1.0f, 0.0f}}), notes({"C 4 "})),
    filter(FilterType::lowPass, 1,
           curve({{cutoffHz(500), 0.45f}, {cutoffHz(1400), 0.4f}, {cutoffHz(500), 0.15f}, {cutoffHz(500), 0.0f}}),
           curve({{gainDb(0), 1.0f}, {gainDb(0), 0.0f}}),
           curve({{filterQ(2.5f), 0.5f}, {filterQ(2.5f), 0.5f}, {filterQ(2.5f), 0.0f}})));

constexpr auto padC = instrumentProgram(
    setLengthMultiplier(1),
    setLengthByTempo(140, 6, 16),  // 75,600 values
    flatShapeTable,
    padOscillators(123, 135, 133, 128),
    sequenceNotes(1, curve({{0.8f, 1.0f}, {0.8f, 0.0f}}), notes({"C 4 "})),
    filter(FilterType::peaking, 1,
           curve({{cutoffHz(700), 0.3f}, {cutoffHz(1500), 0.3f}, {cutoffHz(1100), 0.25f}, {cutoffHz(700), 0.15f},
                  {cutoffHz(700), 0.0f}}),
           curve({{gainDb(9), 0.5f}, {gainDb(12), 0.5f}, {gainDb(9), 0.0f}}),
           curve({{filterQ(2), 0.5f}, {filterQ(3), 0.5f}, {filterQ(2), 0.0f}})));

// ---- 4: stab, instrument 5 — four stabs 640 ms apart, each dying away
// over its step, the last a semitone up; the note list sets the grid the
// echo uses, the curves draw the stabs.
constexpr auto stab = instrumentProgram(
    setLengthMultiplier(1),
    setLengthByTempo(125, 16, 8),  // 112,896 values, four steps of 28,224
    flatShapeTable,
    defineOscillator(0, Waveform::sine, 0.5f, 127, 60),
    defineOscillator(1, Waveform::curvedSaw, 0.5f, 129, 100),
    sequenceNotes(1, curve({{1.0f, 1.0f}, {0.0f, 0.0f}}), notes({"C 4 ", "C 4 ", "C 4 ", "C 4 "})),
    renderCurves(
        curve({{1.0f, 0.25f}, {0.0f, 0.0f}, {0.8f, 0.25f}, {0.0f, 0.0f}, {0.9f, 0.25f}, {0.0f, 0.0f},
               {0.75f, 0.25f}, {0.0f, 0.0f}}),
        curve({{hz(noteC4), 0.75f}, {hz(noteC4), 0.0f}, {hz(noteCs4), 0.25f}, {hz(noteCs4), 0.0f}})),
    filter(FilterType::highPass, 1,
           curve({{cutoffHz(120), 1.0f}, {cutoffHz(120), 0.0f}}),
           curve({{gainDb(0), 1.0f}, {gainDb(0), 0.0f}}),
           curve({{filterQ(0.9f), 1.0f}, {filterQ(0.9f), 0.0f}})),
    sequenceEcho(35, 2));

// ---- 5: kick, instrument 6 — three sines falling from 180 Hz to 50 Hz in
// 80 ms, driven into clipping, the body gone by 150 ms (the song cuts it there: the sample loops
// back to its attack at 8,000 values).
constexpr auto kick = instrumentProgram(
    setLengthMultiplier(1),
    setLengthByTempo(125, 6, 2),  // 10,584 values
    flatShapeTable,
    defineOscillator(0, Waveform::sine, 0.8f, 127, 100),
    defineOscillator(1, Waveform::sine, 0.25f, 127, 55),
    defineOscillator(2, Waveform::sine, 0.15f, 254, 100),
    renderCurves(
        curve({{1.0f, 0.16f}, {0.85f, 0.2f}, {0.35f, 0.24f}, {0.0f, 0.4f}, {0.0f, 0.0f}}),
        curve({{hz(180), 0.05f}, {hz(100), 0.1f}, {hz(62), 0.2f}, {hz(50), 0.65f}, {hz(48), 0.0f}})),
    filter(FilterType::highPass, 1,
           curve({{cutoffHz(28), 1.0f}, {cutoffHz(28), 0.0f}}),
           curve({{gainDb(0), 1.0f}, {gainDb(0), 0.0f}}),
           curve({{filterQ(0.7f), 1.0f}, {filterQ(0.7f), 0.0f}})),
    waveshape(170, 0, curve({{0.0f, 1.0f}, {1.0f, 0.0f}})));

constexpr auto strings = instrumentProgram(
    setLengthMultiplier(1),
    setLengthByTempo(140, 6, 16),  // 75,600 values
    flatShapeTable,
    padOscillators(127, 130, 125, 128),
    sequenceNotes(1, curve({{1.0f, 1.0f}, {1.0f, 0.0f}}), notes({"C 4 "})),
    filter(FilterType::lowPass, 1,
           curve({{cutoffHz(900), 0.5f}, {cutoffHz(1800), 0.5f}, {cutoffHz(1000), 0.0f}}),
           curve({{gainDb(0), 1.0f}, {gainDb(0), 0.0f}}),
           curve({{filterQ(1.5f), 0.5f}, {filterQ(2.5f), 0.5f}, {filterQ(1.5f), 0.0f}})));

// ---- 7: lead, instrument 8 — a curved saw over three sines a few cents
// apart, one C-5, a low-pass that opens; a ping-pong loop in the middle.
constexpr auto lead = instrumentProgram(
    setLengthMultiplier(1),
    setLengthByTempo(140, 6, 16),  // 75,600 values
    flatShapeTable,
    defineOscillator(0, Waveform::sine, 0.4f, 127, 80),
    defineOscillator(1, Waveform::curvedSaw, 0.3f, 128, 100),
    defineOscillator(2, Waveform::sine, 0.3f, 125, 100),
    defineOscillator(3, Waveform::sine, 0.3f, 130, 100),
    sequenceNotes(1, curve({{1.0f, 1.0f}, {1.0f, 0.0f}}), notes({"C 5 "})),
    filter(FilterType::lowPass, 1,
           curve({{cutoffHz(700), 0.25f}, {cutoffHz(2600), 0.5f}, {cutoffHz(1800), 0.25f}, {cutoffHz(1800), 0.0f}}),
           curve({{gainDb(0), 1.0f}, {gainDb(0), 0.0f}}),
           curve({{filterQ(3), 1.0f}, {filterQ(3), 0.0f}})));

// ---- 8: sweep, instrument 9 — a held tone rich in partials through a
// band-pass that sweeps up and back (the ping-pong loop sweeps it again).
constexpr auto sweep = instrumentProgram(
    setLengthMultiplier(1),
    setLengthByTempo(140, 6, 12),  // 56,700 values
    flatShapeTable,
    definePartials(0, {{1.0f, 0.7f}, {2.0f, 0.45f}, {3.0f, 0.35f}, {5.0f, 0.25f}}),
    defineOscillator(0, Waveform::sine, 0.6f, 127, 100),
    defineOscillator(1, Waveform::triangle, 0.4f, 129, 100),
    renderCurves(
        curve({{0.0f, 0.05f}, {1.0f, 0.95f}, {1.0f, 0.0f}}),
        curve({{hz(noteC4), 1.0f}, {hz(noteC4), 0.0f}})),
    filter(FilterType::bandPass, 1,
           curve({{cutoffHz(250), 0.15f}, {cutoffHz(900), 0.35f}, {cutoffHz(3200), 0.35f}, {cutoffHz(1200), 0.15f},
                  {cutoffHz(600), 0.0f}}),
           curve({{gainDb(14), 1.0f}, {gainDb(14), 0.0f}}),
           curve({{filterQ(5), 1.0f}, {filterQ(5), 0.0f}})));

// ---- 9..15: percussion hits — one hit, a sine and a triangle falling in
// pitch, that the sequence echo repeats on the grid of four 320 ms steps
// (125 / 16 / 4), each repeat `echoLevel` % of the one before; the note list
// only sets that grid. They differ in pitch, fall, body and high-pass. A
// step lasts 14,112 values: ofs=55 starts a sample at its second hit.
template <std::size_t A>
constexpr auto hitProgram(uint8_t triangleShape, const ProgramBytes<A>& amplitude, float fromHz, float toHz,
                          float highPassHz, uint8_t echoLevel, uint8_t drive) {
    const float knee = toHz + (fromHz - toHz) * 0.25f;
    return instrumentProgram(
        setLengthMultiplier(1),
        setLengthByTempo(125, 16, 4),  // 56,448 values, four steps of 14,112
        flatShapeTable,
        defineOscillator(0, Waveform::sine, 0.7f, 127, 100),
        defineOscillator(1, Waveform::triangle, 0.35f, 131, triangleShape),
        sequenceNotes(1, curve({{1.0f, 1.0f}, {0.0f, 0.0f}}), notes({"C 4 ", "C 4 ", "C 4 ", "C 4 "})),
        renderCurves(amplitude, curve({{hz(fromHz), 0.005f}, {hz(knee), 0.05f}, {hz(toHz), 0.945f}, {hz(toHz), 0.0f}})),
        filter(FilterType::highPass, 1,
               curve({{cutoffHz(highPassHz), 1.0f}, {cutoffHz(highPassHz), 0.0f}}),
               curve({{gainDb(0), 1.0f}, {gainDb(0), 0.0f}}),
               curve({{filterQ(0.8f), 1.0f}, {filterQ(0.8f), 0.0f}})),
        waveshape(drive, 0, curve({{0.0f, 1.0f}, {1.0f, 0.0f}})),
        sequenceEcho(echoLevel, 1));
}

// The hit within the first step (a quarter of the curve), silent after it.
constexpr auto shortHit = curve({{1.0f, 0.02f}, {0.4f, 0.08f}, {0.0f, 0.9f}, {0.0f, 0.0f}});
constexpr auto longHit = curve({{1.0f, 0.03f}, {0.55f, 0.2f}, {0.0f, 0.77f}, {0.0f, 0.0f}});

constexpr auto hitA = hitProgram(100, longHit, 220, 62, 40, 45, 120);
constexpr auto hitB = hitProgram(100, curve({{0.0f, 0.002f}, {1.0f, 0.02f}, {0.4f, 0.1f}, {0.0f, 0.878f}, {0.0f, 0.0f}}),
                                 420, 140, 90, 50, 120);
constexpr auto hitC = hitProgram(40, shortHit, 900, 560, 250, 55, 110);
constexpr auto percA = hitProgram(100, shortHit, 330, 180, 120, 60, 120);
constexpr auto percB = hitProgram(60, shortHit, 620, 380, 300, 62, 110);
constexpr auto percC = hitProgram(100, longHit, 160, 52, 30, 50, 130);
constexpr auto percD = hitProgram(30, shortHit, 1300, 900, 500, 65, 100);

// ---- 16..19: basslines — 32 sixteenths of C and C# over two octaves in
// four sections of eight (140 / 6 / 8, four times), a curved saw, a
// trapezoid and a sub sine, plucked by a short attack and a long release,
// through a peaking filter that opens over the 64 rows.
template <std::size_t N>
constexpr auto basslineProgram(const ProgramBytes<N>& line, float peakFromHz, float peakToHz, uint8_t echoLevel,
                               uint8_t echoSteps) {
    return instrumentProgram(
        setSlideDivisor(4),
        setAttackRelease(4, 46),
        setLengthMultiplier(4),
        setLengthByTempo(140, 6, 8),  // 4 x 37,800 = 151,200 values
        flatShapeTable,
        definePartials(0, {{1.0f, 1.0f}, {2.0f, 0.35f}, {3.0f, 0.12f}}),
        definePartials(2, {{1.0f, 1.0f}, {0.5f, 0.6f}}),
        defineOscillator(0, Waveform::curvedSaw, 0.32f, 128, 100),
        defineOscillator(1, Waveform::trapezoid, 0.22f, 126, 100),
        defineOscillator(2, Waveform::sine, 0.45f, 127, 100),
        sequenceNotes(4, curve({{0.0f, 1.0f / 3}, {1.0f, 1.0f / 3}, {0.85f, 1.0f / 3}, {0.0f, 0.0f}}),
                      line),
        filter(FilterType::peaking, 1,
               curve({{cutoffHz(peakFromHz), 1.0f}, {cutoffHz(peakToHz), 0.0f}}),
               curve({{gainDb(10), 1.0f}, {gainDb(10), 0.0f}}),
               curve({{filterQ(2.5f), 1.0f}, {filterQ(2.5f), 0.0f}})),
        waveshape(90, 0, curve({{0.0f, 1.0f}, {1.0f, 0.0f}})),
        sequenceEcho(echoLevel, echoSteps));
}

constexpr auto lineA = basslineProgram(
    notes({"C 3 ", "C 3 ", "C 4 ", "C 3 ", "C 3 ", "C#3 ", "C 3 ", "C 4 ",
           "C 3 ", "C 3 ", "C 4 ", "C 3 ", "C#3 ", "C 3 ", "C#4 ", "C 3 ",
           "C 3 ", "C 3 ", "C 4 ", "C 3 ", "C 3 ", "C#3 ", "C 3 ", "C 4 ",
           "C 3 ", "C#3 ", "C 3 ", "C#4 ", "C 3 ", "C 4 ", "C#3 ", "C 4 "}),
    250, 900, 25, 3);
constexpr auto lineB = basslineProgram(
    notes({"C 3 ", "C 4 ", "C 3 ", "C 3 ", "C 4 ", "C 3 ", "C#3 ", "C 3 ",
           "C 3 ", "C 4 ", "C 3 ", "C 3 ", "C#4 ", "C 3 ", "C#3 ", "C 4 ",
           "C 3 ", "C 4 ", "C 3 ", "C 3 ", "C 4 ", "C 3 ", "C#3 ", "C 3 ",
           "C#3 ", "C#4 ", "C#3 ", "C 3 ", "C 4 ", "C 3 ", "C#3 ", "C#4 "}),
    300, 1400, 30, 3);
constexpr auto lineC = basslineProgram(
    notes({"C 3 ", "C 3 ", "C 3 ", "C 4 ", "C 3 ", "C 3 ", "C#3 ", "C#3 ",
           "C 3 ", "C 3 ", "C 3 ", "C 4 ", "C 3 ", "C#4 ", "C#3 ", "C 3 ",
           "C 3 ", "C 3 ", "C 3 ", "C 4 ", "C 3 ", "C 3 ", "C#3 ", "C#3 ",
           "C 3 ", "C 4 ", "C 3 ", "C#4 ", "C 3 ", "C 4 ", "C#4 ", "C 4 "}),
    200, 700, 20, 5);
constexpr auto lineD = basslineProgram(
    notes({"C 3 ", "C#3 ", "C 3 ", "C 4 ", "C#3 ", "C 3 ", "C 4 ", "C#4 ",
           "C 3 ", "C#3 ", "C 3 ", "C 4 ", "C#3 ", "C 3 ", "C#4 ", "C 4 ",
           "C 3 ", "C#3 ", "C 3 ", "C 4 ", "C#3 ", "C 3 ", "C 4 ", "C#4 ",
           "C#3 ", "C 3 ", "C#3 ", "C#4 ", "C 3 ", "C 4 ", "C#4 ", "C 4 "}),
    400, 1800, 30, 3);

// ---- 20..23: arpeggio and pluck riffs — 16 steps of four of our rows, two
// squared sines a few cents apart, plucked short, echoed on the grid and
// low-passed.
template <std::size_t N, std::size_t C>
constexpr auto arpProgram(const ProgramBytes<N>& riff, const ProgramBytes<C>& cutoff, uint8_t shape,
                          uint8_t echoLevel, uint8_t echoSteps, uint8_t drive) {
    return instrumentProgram(
        setAttackRelease(2, 62),
        setLengthMultiplier(1),
        setLengthByTempo(140, 6, 16),  // 75,600 values, 16 steps of 4,725
        flatShapeTable,
        defineOscillator(0, Waveform::sine, 0.45f, 127, shape),
        defineOscillator(1, Waveform::sine, 0.35f, 129, shape),
        sequenceNotes(1, curve({{0.0f, 1.0f / 3}, {1.0f, 1.0f / 3}, {0.9f, 0.15f}, {0.2f, 0.183f}, {0.0f, 0.0f}}),
                      riff),
        filter(FilterType::lowPass, 1, cutoff,
               curve({{gainDb(0), 1.0f}, {gainDb(0), 0.0f}}),
               curve({{filterQ(3), 0.5f}, {filterQ(4), 0.5f}, {filterQ(3), 0.0f}})),
        sequenceEcho(echoLevel, echoSteps),
        waveshape(drive, 0, curve({{0.0f, 1.0f}, {1.0f, 0.0f}})));
}

constexpr auto arpA = arpProgram(
    notes({"C 4 ", "C 3 ", "C#4 ", "C 4 ", "NONE", "C 4 ", "C#3 ", "C 4 ",
           "C 4 ", "C 3 ", "C#4 ", "NONE", "C 4 ", "C#4 ", "C 3 ", "C 4 "}),
    curve({{cutoffHz(900), 0.3f}, {cutoffHz(2200), 0.4f}, {cutoffHz(1200), 0.3f}, {cutoffHz(900), 0.0f}}), 60, 40,
    3, 80);
constexpr auto arpB = arpProgram(
    notes({"C#4 ", "C 4 ", "C 3 ", "C 4 ", "C#4 ", "C 4 ", "NONE", "C 3 ",
           "C#4 ", "C 4 ", "C 3 ", "C 4 ", "C#3 ", "C 4 ", "NONE", "C#4 "}),
    curve({{cutoffHz(1400), 0.5f}, {cutoffHz(2600), 0.3f}, {cutoffHz(1600), 0.2f}, {cutoffHz(1400), 0.0f}}), 50, 35,
    2, 80);
constexpr auto arpC = arpProgram(
    notes({"C 4 ", "NONE", "C 3 ", "C 4 ", "NONE", "C#4 ", "C 4 ", "NONE",
           "C 4 ", "NONE", "C 3 ", "C#4 ", "NONE", "C 4 ", "C#3 ", "NONE"}),
    curve({{cutoffHz(600), 0.3f}, {cutoffHz(1500), 0.4f}, {cutoffHz(700), 0.3f}, {cutoffHz(600), 0.0f}}), 70, 45,
    3, 85);
constexpr auto arpD = arpProgram(
    notes({"C 3 ", "C 4 ", "C#4 ", "C 4 ", "C 3 ", "C 4 ", "C#4 ", "C 4 ",
           "C#3 ", "C 4 ", "C#4 ", "C 4 ", "C#3 ", "C 4 ", "C#4 ", "NONE"}),
    curve({{cutoffHz(800), 0.2f}, {cutoffHz(1800), 0.2f}, {cutoffHz(1000), 0.2f}, {cutoffHz(2400), 0.2f},
           {cutoffHz(1200), 0.2f}, {cutoffHz(900), 0.0f}}),
    45, 40, 3, 95);

// ---- 24: riser, instrument 25 — noise and a tone climbing from 180 Hz to
// 1.8 kHz through a band-pass that climbs with them, cut at the top.
constexpr auto riser = instrumentProgram(
    setLengthMultiplier(1),
    setLengthByTempo(140, 6, 12),  // 56,700 values
    defineShapeTable(curve({{-1.0f, 0.5f}, {1.0f, 0.5f}, {-1.0f, 0.0f}})),
    definePartials(1, {{1.0f, 1.0f}, {2.0f, 0.5f}, {4.0f, 0.25f}}),
    defineOscillator(0, Waveform::sine, 0.25f, 127, 100),
    defineOscillator(1, Waveform::triangle, 0.2f, 131, 100),
    defineOscillator(2, Waveform::noise, 0.55f, 127, 100),
    renderCurves(
        curve({{0.0f, 0.35f}, {0.3f, 0.35f}, {1.0f, 0.28f}, {1.0f, 0.02f}, {0.0f, 0.0f}}),
        curve({{hz(180), 0.35f}, {hz(500), 0.35f}, {hz(1800), 0.3f}, {hz(1800), 0.0f}})),
    filter(FilterType::bandPass, 1,
           curve({{cutoffHz(400), 0.35f}, {cutoffHz(1500), 0.35f}, {cutoffHz(8000), 0.3f}, {cutoffHz(8000), 0.0f}}),
           curve({{gainDb(8), 1.0f}, {gainDb(8), 0.0f}}),
           curve({{filterQ(2), 1.0f}, {filterQ(2), 0.0f}})));

// ---- 25: closed hat, instrument 26 — white noise with a click and a fast
// decay over 120 ms (the instrument's envelope cuts it at 5 ticks).
constexpr auto hat = instrumentProgram(
    setAttackRelease(1, 90),
    setLengthMultiplier(1),
    setLengthByTempo(125, 3, 2),  // 5,292 values
    flatShapeTable,
    definePartials(0, {{1.0f, 0.6f}, {1.0f, 0.4f}}),
    defineOscillator(0, Waveform::noise, 0.7f, 127, 100),
    defineOscillator(1, Waveform::noise, 0.3f, 127, 100),
    sequenceNotes(1, curve({{0.0f, 1.0f / 3}, {1.0f, 1.0f / 3}, {1.0f, 0.03f}, {0.45f, 0.05f}, {0.2f, 0.08f},
                            {0.07f, 0.1f}, {0.0f, 0.073f}, {0.0f, 0.0f}}),
                  notes({"B 10"})),
    waveshape(90, 0, curve({{0.0f, 1.0f}, {1.0f, 0.0f}})));

}  // namespace

// Instrument k + 1 of the score is rendered by program k.
const uint8_t* const instrumentPrograms[26] = {
    bass.data(),     // 1  bass
    padA.data(),     // 2  padA
    padB.data(),     // 3  padB
    padC.data(),     // 4  padC
    stab.data(),     // 5  stab
    kick.data(),     // 6  kick
    strings.data(),  // 7  strings
    lead.data(),     // 8  lead
    sweep.data(),    // 9  sweep
    hitA.data(),     // 10 hitA
    hitB.data(),     // 11 hitB
    hitC.data(),     // 12 hitC
    percA.data(),    // 13 percA
    percB.data(),    // 14 percB
    percC.data(),    // 15 percC
    percD.data(),    // 16 percD
    lineA.data(),    // 17 lineA
    lineB.data(),    // 18 lineB
    lineC.data(),    // 19 lineC
    lineD.data(),    // 20 lineD
    arpA.data(),     // 21 arpA
    arpB.data(),     // 22 arpB
    arpC.data(),     // 23 arpC
    arpD.data(),     // 24 arpD
    riser.data(),    // 25 riser
    hat.data(),      // 26 hat
};

const uint32_t instrumentProgramSizes[26] = {
    uint32_t(bass.size()),
    uint32_t(padA.size()),
    uint32_t(padB.size()),
    uint32_t(padC.size()),
    uint32_t(stab.size()),
    uint32_t(kick.size()),
    uint32_t(strings.size()),
    uint32_t(lead.size()),
    uint32_t(sweep.size()),
    uint32_t(hitA.size()),
    uint32_t(hitB.size()),
    uint32_t(hitC.size()),
    uint32_t(percA.size()),
    uint32_t(percB.size()),
    uint32_t(percC.size()),
    uint32_t(percD.size()),
    uint32_t(lineA.size()),
    uint32_t(lineB.size()),
    uint32_t(lineC.size()),
    uint32_t(lineD.size()),
    uint32_t(arpA.size()),
    uint32_t(arpB.size()),
    uint32_t(arpC.size()),
    uint32_t(arpD.size()),
    uint32_t(riser.size()),
    uint32_t(hat.size()),
};
