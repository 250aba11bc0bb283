/*
 * Loads the embedded module and plays it offline into 16-bit stereo. The synth must be initialised
 * and the memory file installed before loadSong, because loading calls supplySample, which renders
 * instruments. Unwanted channels are then blanked, and the song is mixed in fixed blocks that
 * ticks may split anywhere. Results are appended to the caller's RenderedSong, which must start
 * empty: its order count also decides when to stop.
 */
#include "song_render.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "content/built_in_music.h"
#include "music/loader.h"
#include "music/mixer.h"
#include "music/module_image.h"
#include "music/playback.h"
#include "music/stream.h"
#include "synth/synth.h"

namespace {

constexpr uint32_t mixRate = 44100;

// The loader's sample callback: instruments 0..25 synthesised in order,
// 26..30 the recorded samples decoded to plain 8-bit values.
void supplySample(uint8_t* buffer, uint32_t byteCount, uint32_t, uint32_t instrument, uint32_t) {
    static std::vector<int16_t> rendered(synthDefaultLength);
    if (instrument < 26) {
        uint32_t values = renderInstrument(instrumentPrograms[instrument], instrumentProgramSizes[instrument],
                                           rendered.data(), "song");
        // The length is in bytes, two per value; the smaller size wins, so neither buffer is
        // overrun.
        std::memcpy(buffer, rendered.data(), std::min<uint32_t>(byteCount, values * 2));
        return;
    }
    const uint32_t k = instrument - 26;
    uint8_t value = 0;
    for (uint32_t i = 0; i < byteCount && i < recordedSampleSizes[k]; i++) {
        // Each byte is a difference from the value before, wrapping at 256: 250 then 10 gives 250,
        // 4.
        value = uint8_t(value + recordedSampleDeltas[k][i]);
        buffer[i] = value;
    }
}

}  // namespace

bool renderSong(uint32_t endOrder, RenderedSong& out, uint32_t channelMask) {
    static std::vector<uint8_t> synthWork(synthWorkBytes + 16);
    initSynth(synthWork.data());
    if (!assembleModuleImage(embeddedModuleImage, embeddedModuleImageSize)) return false;
    installMemoryFile();
    Song* song = loadSong("song", supplySample);
    if (!song) return false;
    // Frees the song on every return below.
    const std::unique_ptr<Song, bool (*)(Song*)> freedAtReturn(song, freeSong);
    for (int i = 0; i < song->instrumentCount; i++) {
        const Sample* sample = song->instruments[i].samples[0];
        out.samples.emplace_back(sample->data, sample->data + sample->length);
        // Twelve semitones double the rate: relativeNote 12 with finetune 0 gives 16726 Hz. A
        // finetune of 128 would be one semitone.
        out.sampleRates.push_back(8363.0 * std::pow(2.0, (sample->relativeNote + sample->finetune / 128.0) / 12.0));
    }
    // Cells run row by row: with 4 channels, cell 6 is row 1, mask bit 2. Blanking removes the
    // cell's effects as well as its note.
    for (int32_t p = 0; p < song->patternCount; p++)
        for (int32_t i = 0; i < song->patterns[p].rowCount * song->channelCount; i++)
            if (!(channelMask >> (i % song->channelCount) & 1)) song->patterns[p].cells[i] = PatternCell{};

    startOffline(song, mixRate);
    std::vector<float> mix;
    int32_t left = 0;
    int32_t lastOrder = -1;
    const int32_t blockFrames = 884;
    while (true) {
        mix.assign(size_t(blockFrames) * 2, 0.0f);
        for (int32_t done = 0; done < blockFrames;) {
            if (left == 0) {
                song->tickRoutine(song);
                left = song->samplesPerTick;
                if (song->orderPosition != lastOrder) {
                    lastOrder = song->orderPosition;
                    // Checked before the new tick is mixed, so nothing of the end order is heard.
                    // An order below the count already recorded means the song has jumped back,
                    // which also ends it.
                    if (uint32_t(lastOrder) >= endOrder || lastOrder < int32_t(out.orderStarts.size())) {
                        out.frames.resize(out.frames.size() + size_t(done) * 2);
                        convertToPcm16(out.frames.data() + out.frames.size() - size_t(done) * 2, mix.data(), done);
                        return true;
                    }
                    // Whole blocks already stored plus the part of this one: 3 blocks and 100
                    // frames give 2752.
                    out.orderStarts.push_back(uint32_t(out.frames.size() / 2 + done));
                }
            }
            // Mixes up to the next tick or the block's end, whichever is nearer; the rest of the
            // tick carries over.
            const int32_t run = std::min(left, blockFrames - done);
            mixVoices(mix.data() + 2 * done, run);
            done += run;
            left -= run;
        }
        out.frames.resize(out.frames.size() + size_t(blockFrames) * 2);
        convertToPcm16(out.frames.data() + out.frames.size() - size_t(blockFrames) * 2, mix.data(), blockFrames);
    }
}
