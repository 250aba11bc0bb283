// The module loader. It reads only what the playback engine uses and trusts
// the well-formed file's layout (header size, pattern header length and
// packed size, sample header size), but bounds every count and length by
// what the file can hold, so that a damaged or hostile module is refused or
// played safely instead of being read or written out of bounds.
#include "music/loader.h"

#include "music/audio_output.h"
#include "music/playback.h"
#include "platform/win.h"

#include <cstdlib>
#include <cstring>

Sample emptySample;
Instrument emptyInstrument;

namespace {

// Limits of the format that the player's tables rely on.
constexpr uint32_t maxOrders = 256;  // orderList
constexpr uint32_t maxChannels = 32;  // the channel table and the voice pairs
constexpr uint32_t maxPatterns = 256;
constexpr uint32_t maxRows = 256;
constexpr uint32_t maxInstruments = 128;  // cell instruments 1..128
constexpr uint32_t patternHeaderBytes = 9;
constexpr uint8_t fileNoteKeyOff = 97;
constexpr uint32_t sampleHeaderBytes = 40;
// Sample data carries 8 zero values before its first value and 8 after its
// last: the mixer interpolates one value ahead of its position, and a
// backward ping-pong segment may end a hair before a loop start of 0.
constexpr uint32_t sampleGuardValues = 8;

// The stream, with short reads giving zero-filled values and every seek kept
// inside the file.
struct Reader {
    ModuleStream* stream;
    int64_t size;

    void bytes(void* destination, uint32_t count) {
        memset(destination, 0, count);
        streamRead(destination, int32_t(count), stream);
    }
    uint8_t byte() {
        uint8_t b;
        bytes(&b, 1);
        return b;
    }
    uint16_t word16() {
        uint8_t b[2];
        bytes(b, 2);
        return uint16_t(b[0] | b[1] << 8);
    }
    uint32_t word32() {
        uint8_t b[4];
        bytes(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    int64_t tell() { return streamTell(stream); }
    void seekTo(int64_t position) {
        if (position > size) position = size;
        if (position < 0) position = 0;
        streamSeek(stream, int32_t(position), SEEK_FROM_START);
    }
    int64_t remaining() { return size - tell(); }
};

int64_t streamSize(ModuleStream* stream) {
    streamSeek(stream, 0, SEEK_FROM_END);
    int64_t size = streamTell(stream);
    streamSeek(stream, 0, SEEK_FROM_START);
    return size < 0 ? 0 : size;
}

void readCell(Reader& in, PatternCell& cell) {
    uint8_t b = in.byte();
    if (b & 0x80) {
        if (b & 0x01) cell.note = in.byte();
        if (b & 0x02) cell.instrument = in.byte();
        if (b & 0x04) cell.volume = in.byte();
        if (b & 0x08) cell.effect = in.byte();
        if (b & 0x10) cell.effectParam = in.byte();
    } else {
        cell.note = b;
        cell.instrument = in.byte();
        cell.volume = in.byte();
        cell.effect = in.byte();
        cell.effectParam = in.byte();
    }
    if (cell.note == fileNoteKeyOff)
        cell.note = noteKeyOff;
    else if (cell.note > noteCount)
        cell.note = 0;  // not a note: nothing in the player could index its sample map
    if (cell.instrument > maxInstruments) cell.instrument = 0;
}

bool readPatterns(Song* song, Reader& in, uint32_t filePatternCount) {
    const uint32_t channelCount = song->channelCount;
    for (uint32_t p = 0; p < filePatternCount; ++p) {
        Pattern& pattern = song->patterns[p];
        in.word32();  // header length: the data is taken to start after these 9 bytes
        in.byte();  // packing type
        uint32_t rowCount = in.word16();
        uint32_t packedSize = in.word16();
        if (rowCount == 0 || rowCount > maxRows) return false;
        pattern.rowCount = int32_t(rowCount);
        pattern.cells = static_cast<PatternCell*>(calloc(rowCount * channelCount, sizeof(PatternCell)));
        if (packedSize == 0) continue;
        for (uint32_t i = 0; i < rowCount * channelCount; ++i) readCell(in, pattern.cells[i]);
    }
    for (int32_t p = int32_t(filePatternCount); p < song->patternCount; ++p) {
        song->patterns[p].rowCount = 64;
        song->patterns[p].cells = static_cast<PatternCell*>(calloc(64 * channelCount, sizeof(PatternCell)));
    }
    return true;
}

void readEnvelope(Reader& in, EnvelopePoint* points) {
    for (int i = 0; i < maxEnvelopePoints; ++i) {
        points[i].x = in.word16();
        points[i].y = in.word16();
    }
}

// An envelope the player can step without leaving its 12 points: a count
// above 12 is cut to 12, a sustain or loop point outside the points switches
// that feature off, fewer than 2 points switch the envelope off.
void boundEnvelope(uint8_t& count, uint8_t sustain, uint8_t loopStart, uint8_t loopEnd, uint8_t& type) {
    if (count > maxEnvelopePoints) count = maxEnvelopePoints;
    if (count < 2) type = 0;
    if (sustain >= count) type &= uint8_t(~envelopeSustain);
    if (loopStart >= count || loopEnd >= count) type &= uint8_t(~envelopeLoop);
}

void readSampleHeader(Reader& in, Sample& sample) {
    sample.length = in.word32();
    sample.loopStart = in.word32();
    sample.loopLength = in.word32();
    sample.volume = in.byte();
    sample.finetune = int8_t(in.byte());
    uint8_t type = in.byte();
    sample.loopMode = loopNone;
    sample.bits = 8;
    if (type & 0x01) sample.loopMode = loopForward;
    if (type & 0x02) sample.loopMode = loopPingPong;
    if (type & 0x10) sample.bits = 16;
    if (sample.loopMode == loopNone) {
        sample.loopStart = 0;
        sample.loopLength = sample.length;
    }
    if (sample.bits == 16) {
        // byte counts become value counts
        sample.length /= 2;
        sample.loopStart /= 2;
        sample.loopLength /= 2;
    }
    if (sample.loopLength == 0) {
        sample.loopStart = 0;
        sample.loopLength = sample.length;
        sample.loopMode = loopNone;
    }
    // A loop reaching past the data is cut at its end; one starting past it
    // is dropped. The mixer never reads beyond the loop end's guard value.
    if (sample.loopStart >= sample.length) {
        sample.loopStart = 0;
        sample.loopLength = sample.length;
        sample.loopMode = loopNone;
    } else if (uint64_t(sample.loopStart) + sample.loopLength > sample.length) {
        sample.loopLength = sample.length - sample.loopStart;
    }
    sample.panning = in.byte();
    sample.relativeNote = int8_t(in.byte());
    uint8_t skipped[23];
    in.bytes(skipped, sizeof skipped);  // reserved byte and name
}

int16_t* allocateSampleData(uint32_t length) {
    int16_t* block = static_cast<int16_t*>(calloc(size_t(length) + 2 * sampleGuardValues, sizeof(int16_t)));
    return block + sampleGuardValues;
}

void freeSampleData(int16_t* data) {
    if (data) free(data - sampleGuardValues);
}

void readSampleData(Song* song, Reader& in, Sample& sample, uint32_t instrumentIndex, uint32_t sampleIndex) {
    const uint32_t length = sample.length;
    const uint32_t byteCount = uint32_t(uint64_t(sample.bits) * length / 8);
    uint8_t* destination;
    uint8_t* temporary = nullptr;
    if (sample.bits == 16) {
        destination = reinterpret_cast<uint8_t*>(sample.data);
    } else {
        temporary = static_cast<uint8_t*>(calloc(2 * size_t(length) + 16, 1));
        destination = temporary;
    }
    if (song->sampleLoadCallback) {
        song->sampleLoadCallback(destination, byteCount, sample.bits, instrumentIndex, sampleIndex);
        streamSeek(in.stream, int32_t(byteCount), SEEK_FROM_CURRENT);
    } else {
        in.bytes(destination, byteCount);
    }
    int16_t* data = sample.data;
    if (temporary) {
        for (uint32_t i = 0; i < length; ++i) data[i] = int16_t(uint16_t(temporary[i] << 8));
        free(temporary);
        sample.bits = 16;
    } else {
        for (uint32_t i = 0; i < length; ++i) {
            uint8_t* bytes = destination + 2 * size_t(i);
            data[i] = int16_t(uint16_t(bytes[0] | bytes[1] << 8));
        }
    }
    if (!song->sampleLoadCallback) {
        // The file stores differences; the running sum in 16-bit wrap-around
        // (for 8-bit data this equals the file's 8-bit decoding).
        uint16_t previous = 0;
        for (uint32_t i = 0; i < length; ++i) {
            previous = uint16_t(previous + uint16_t(data[i]));
            data[i] = int16_t(previous);
        }
    }
    // The guard value after the loop lets the mixer interpolate across the
    // loop end without a test.
    const uint32_t loopEnd = sample.loopStart + sample.loopLength;
    if (sample.loopMode == loopPingPong) data[loopEnd] = data[loopEnd - 1];
    if (sample.loopMode == loopForward) data[loopEnd] = data[sample.loopStart];
}

bool readInstrument(Song* song, Reader& in, uint32_t instrumentIndex) {
    Instrument& instrument = song->instruments[instrumentIndex];
    const int64_t instrumentStart = in.tell();
    const uint32_t headerSize = in.word32();
    uint8_t skipped[23];
    in.bytes(skipped, sizeof skipped);  // name and type
    const uint32_t sampleCount = in.word16();
    if (sampleCount > uint32_t(maxSamplesPerInstrument)) return false;
    instrument.sampleCount = int32_t(sampleCount);
    if (sampleCount == 0) {
        for (Sample*& slot : instrument.samples) slot = &emptySample;
        in.seekTo(instrumentStart + headerSize);
        return true;
    }
    in.word32();  // sample header size: taken as 40
    in.bytes(instrument.noteSampleMap, sizeof instrument.noteSampleMap);
    readEnvelope(in, instrument.volumeEnvelope);
    readEnvelope(in, instrument.panningEnvelope);
    instrument.volumePointCount = in.byte();
    instrument.panningPointCount = in.byte();
    instrument.volumeSustainPoint = in.byte();
    instrument.volumeLoopStart = in.byte();
    instrument.volumeLoopEnd = in.byte();
    instrument.panningSustainPoint = in.byte();
    instrument.panningLoopStart = in.byte();
    instrument.panningLoopEnd = in.byte();
    instrument.volumeType = in.byte();
    instrument.panningType = in.byte();
    instrument.vibratoType = in.byte();
    instrument.vibratoSweep = in.byte();
    instrument.vibratoDepth = in.byte();
    instrument.vibratoRate = in.byte();
    instrument.fadeout = uint16_t(in.word16() * 2);
    boundEnvelope(instrument.volumePointCount, instrument.volumeSustainPoint, instrument.volumeLoopStart,
                  instrument.volumeLoopEnd, instrument.volumeType);
    boundEnvelope(instrument.panningPointCount, instrument.panningSustainPoint, instrument.panningLoopStart,
                  instrument.panningLoopEnd, instrument.panningType);

    in.seekTo(instrumentStart + headerSize);
    if (in.remaining() < int64_t(sampleCount * sampleHeaderBytes)) return false;
    uint64_t dataBytes = 0;
    for (uint32_t s = 0; s < sampleCount; ++s) {
        Sample* sample = static_cast<Sample*>(calloc(1, sizeof(Sample)));
        instrument.samples[s] = sample;
        readSampleHeader(in, *sample);
        dataBytes += uint64_t(sample->bits) * sample->length / 8;
    }
    for (uint32_t s = sampleCount; s < uint32_t(maxSamplesPerInstrument); ++s) instrument.samples[s] = &emptySample;
    // The data of all the instrument's samples follows the headers: it must
    // lie inside the file, which bounds every allocation by the file's size.
    if (int64_t(dataBytes) > in.remaining()) return false;
    for (uint32_t s = 0; s < sampleCount; ++s) {
        Sample& sample = *instrument.samples[s];
        if (sample.length == 0) continue;
        sample.data = allocateSampleData(sample.length);
        readSampleData(song, in, sample, instrumentIndex, s);
    }
    return true;
}

}  // namespace

bool parseModule(Song* song, ModuleStream* stream) {
    Reader in{stream, streamSize(stream)};
    in.seekTo(0);
    uint8_t idText[17];
    in.bytes(idText, sizeof idText);  // "Extended Module: ", not checked
    song->tickRoutine = songTick;
    song->initialGlobalVolume = 64;

    in.seekTo(60);
    const uint32_t headerSize = in.word32();
    song->songLength = in.word16();
    song->restartPosition = in.word16();
    song->channelCount = in.word16();
    const uint32_t filePatternCount = in.word16();
    song->instrumentCount = in.word16();
    song->flags = in.word16();
    song->defaultTempo = in.word16();
    song->defaultBpm = in.word16();
    in.bytes(song->orderList, sizeof song->orderList);
    if (song->songLength == 0 || song->songLength > maxOrders) return false;
    if (song->channelCount == 0 || song->channelCount > maxChannels) return false;
    if (filePatternCount > maxPatterns || song->instrumentCount > maxInstruments) return false;
    // Only the linear frequency table is played: with the other one every
    // note would keep period 0 and sound as a constant value.
    if ((song->flags & 1) == 0) return false;
    // The song continues at the restart position after its last order; one
    // outside the order list would play orders no pattern count covers.
    if (song->restartPosition >= song->songLength) song->restartPosition = 0;

    in.seekTo(60 + int64_t(headerSize));
    // Every pattern of the file has at least its 9-byte header in the file.
    if (in.remaining() < int64_t(filePatternCount * patternHeaderBytes)) return false;

    int32_t highest = -1;
    for (uint32_t i = 0; i < song->songLength; ++i)
        if (song->orderList[i] > highest) highest = song->orderList[i];
    song->referencedPatternCount = highest + 1;
    song->patternCount = song->referencedPatternCount > int32_t(filePatternCount) ? song->referencedPatternCount
                                                                                  : int32_t(filePatternCount);
    song->patterns = static_cast<Pattern*>(calloc(size_t(song->patternCount), sizeof(Pattern)));
    if (!readPatterns(song, in, filePatternCount)) return false;

    song->instruments = static_cast<Instrument*>(calloc(song->instrumentCount ? song->instrumentCount : 1,
                                                        sizeof(Instrument)));
    for (uint32_t i = 0; i < song->instrumentCount; ++i)
        if (!readInstrument(song, in, i)) return false;
    return true;
}

Song* loadSong(const char* name, SampleLoadCallback callback) {
    Song* song = static_cast<Song*>(calloc(1, sizeof(Song)));
    ModuleStream* stream = streamOpen(name, 0, 0);
    if (!stream) {
        free(song);
        return nullptr;
    }
    song->sampleLoadCallback = callback;
    bool parsed = parseModule(song, stream);
    streamClose(stream);
    if (!parsed) {
        freeSong(song);
        return nullptr;
    }
    return song;
}

bool freeSong(Song* song) {
    if (!song) return false;
    while (audioOutputBusy()) Sleep(1);
    stopSong(song);
    if (song->instruments) {
        for (uint32_t i = 0; i < song->instrumentCount; ++i) {
            for (Sample* sample : song->instruments[i].samples) {
                if (!sample || sample == &emptySample) continue;
                freeSampleData(sample->data);
                free(sample);
            }
        }
        free(song->instruments);
    }
    if (song->patterns) {
        for (int32_t p = 0; p < song->patternCount; ++p) free(song->patterns[p].cells);
        free(song->patterns);
    }
    free(song);
    return true;
}
