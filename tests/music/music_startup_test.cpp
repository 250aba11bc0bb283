// The music start-up with a small fixture module of the show's layout (31
// instruments, one sample each: 0..25 synthesised 16-bit, 26..30 recorded
// 8-bit) and programs written here: mute and cache settings, the samples the
// loader and the module image receive, and the "out.xm" cache across runs
// and with damaged files.
#include "xm_writer.h"
#include "music/audio_output.h"
#include "music/loader.h"
#include "music/module_image.h"
#include "music/music_cache.h"
#include "platform/backend.h"
#include "cache/cache_files.h"
#include "base/settings.h"
#include "synth/instrument_program.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Both programs below set their length with the same three numbers, and the tests expect this many
// values from each synthesised instrument. Change the programs and this constant together.
constexpr uint32_t synthValues = 5292;  // 125/3/2
// Bytes and values are the same count here, as these samples are 8-bit. The odd sizes and the
// single-value sample cover data that is not a multiple of two or four bytes.
const uint32_t recordedSizes[5] = {100, 57, 64, 1, 80};

constexpr auto toneProgram = instrumentProgram(
    setAttackRelease(30, 30), setLengthByTempo(125, 3, 2), defineOscillator(0, Waveform::sine, 0.8f, 127, 100),
    sequenceNotes(1, curve({{0.0f, 0.3f}, {1.0f, 0.4f}, {1.0f, 0.3f}, {0.0f, 0.0f}}), notes({"C 4 "})));
// Has to sound different from toneProgram, because a test tells instruments 0 and 1 apart by their
// values.
constexpr auto sweepProgram = instrumentProgram(
    setLengthByTempo(125, 3, 2), defineOscillator(0, Waveform::triangle, 1.5f, 127, 100),
    renderCurves(curve({{1.0f, 1.0f}, {0.2f, 0.0f}}), curve({{0.5f, 1.0f}, {2.0f, 0.0f}})));

// Builds the input for a start-up run and owns the memory behind it. The content member holds raw
// pointers into the other members, including cachePath's characters, so a Fixture must not be
// copied or moved and cachePath must not change after construction.
struct Fixture {
    std::vector<uint8_t> stored;
    std::vector<std::vector<int8_t>> recorded;
    const uint8_t* programs[26];
    uint32_t programSizes[26];
    const int8_t* recordedPointers[5];
    std::string dir, cachePath;
    MusicContent content;
    std::vector<uint8_t> work = std::vector<uint8_t>(16u << 20);

    Fixture() {
        XmModule m;
        m.channels = 1;
        XmPattern pattern;
        pattern.rows = 64;
        pattern.cells = emptyCells(64, 1);
        pattern.cells[0].note = 49;
        pattern.cells[0].instrument = 1;
        m.patterns.push_back(pattern);
        std::vector<uint32_t> bytes;
        for (int i = 0; i < 31; i++) {
            XmInstrument ins;
            XmSample s;
            s.sixteenBit = i < 26;
            // The module is written with silent samples of the right length. Start-up has to fill
            // them in, so nonzero values in a loaded song cannot come from this file.
            s.values.assign(i < 26 ? synthValues : recordedSizes[i - 26], 0);
            ins.samples.push_back(s);
            m.instruments.push_back(ins);
            // Sizes in bytes, needed for the offsets below: a synthesised sample takes 2 x 5292 =
            // 10584, a recorded one just its value count.
            bytes.push_back(uint32_t(s.values.size()) * (s.sixteenBit ? 2 : 1));
        }
        std::vector<uint8_t> xm = writeXm(m);
        // The stored form: the sample offsets (each sample right after its
        // 263 + 40 header bytes), the size, one chunk of the whole file.
        uint32_t offsets[31];
        uint32_t end = uint32_t(xm.size());
        // Walks back from the end of the file, where the last sample's data ends. Offset 30 is
        // size - 80; taking off the 303 header bytes gives the end of sample 29, which is 1 byte
        // long, so offset 29 is size - 384. This holds only while an instrument has one sample and
        // nothing follows the last one.
        for (int i = 30; i >= 0; i--) {
            offsets[i] = end - bytes[i];
            end = offsets[i] - 303;
        }
        auto put32 = [this](uint32_t v) { xmwriter::put32(stored, v); };
        for (uint32_t o : offsets) put32(o);
        put32(uint32_t(xm.size()));
        // The chunk's destination offset. A zero is accepted for the first chunk, while the zero
        // written after the file's bytes ends the list.
        put32(0);
        put32(uint32_t(xm.size()));
        stored.insert(stored.end(), xm.begin(), xm.end());
        put32(0);

        // Even instruments get the tone and odd ones the sweep, so 0 and 1 must differ while 1 and
        // 3 must match. A mix-up in program order would break one of the two.
        for (int i = 0; i < 26; i++) {
            programs[i] = i % 2 ? sweepProgram.data() : toneProgram.data();
            programSizes[i] = i % 2 ? uint32_t(sweepProgram.size()) : uint32_t(toneProgram.size());
        }
        // A fixed seed gives the same recorded bytes in each run, so results can be compared
        // between runs. The unsigned multiplication wraps by definition, and bits 16 to 23 become
        // the delta.
        uint32_t seed = 12345;
        for (int r = 0; r < 5; r++) {
            std::vector<int8_t> deltas(recordedSizes[r]);
            for (int8_t& d : deltas) {
                seed = seed * 1103515245u + 12345u;
                d = int8_t(seed >> 16);
            }
            recorded.push_back(deltas);
        }
        for (int r = 0; r < 5; r++) recordedPointers[r] = recorded[r].data();

        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir = testing::TempDir() + "klv_music_startup_" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
        cachePath = dir + "/out.xm";
        std::filesystem::remove(cachePath);
        content = {stored.data(), uint32_t(stored.size()), programs, programSizes, recordedPointers, recordedSizes,
                   cachePath.c_str(), nullptr};
    }
    ~Fixture() { std::filesystem::remove_all(dir); }

    // Runs one start-up with the given settings. A mix rate of 0 means mute, and saveAll switches
    // the cache file on. The audio device is closed again whatever the result, so that a test can
    // call this repeatedly; the song stays with the caller, who frees it. The musicStartup
    // counters can be read until the next run.
    MusicLoadResult run(int32_t mixRate, int32_t saveAll, Song** song) {
        settings.mixRate = mixRate;
        settings.saveAll = saveAll;
        MusicLoadResult result = loadMusicFrom(work.data(), content, song);
        closeAudioDevice();
        return result;
    }
};

// Claims that the device opened without making a sound. A default PlatformBackend has no
// openAudio, which is how the device failure is produced elsewhere.
PlatformBackend withAudio() {
    PlatformBackend b{};
    b.name = "music startup test";
    b.openAudio = [](uint32_t) { return true; };
    return b;
}

// A file that cannot be opened gives an empty vector, just as an empty file does. Where the
// difference matters, the caller must check for it.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the next run reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Every instrument's loaded values.
std::vector<std::vector<int16_t>> samplesOf(const Song* song) {
    std::vector<std::vector<int16_t>> all;
    for (int i = 0; i < song->instrumentCount; i++) {
        const Sample* s = song->instruments[i].samples[0];
        // Copies the values, so they can still be compared after freeSong.
        all.emplace_back(s->data, s->data + s->length);
    }
    return all;
}

// The test framework makes a new object for each test, so each starts with a newly built Fixture
// and no out.xm. The backend is global and is put back to the default afterwards.
class MusicStartup : public testing::Test {
protected:
    void SetUp() override { installBackend(withAudio()); }
    void TearDown() override { installBackend(PlatformBackend{}); }
    Fixture f;
};

TEST_F(MusicStartup, MuteLoadsNothingAndTouchesNoFile) {
    const std::vector<uint8_t> garbage(1000, 0xAB);
    writeFile(f.cachePath, garbage);
    // A non-null marker, so that the null check below proves the call wrote to the pointer.
    Song* song = reinterpret_cast<Song*>(1);
    EXPECT_EQ(f.run(0, 1, &song), MusicLoadResult::muted);
    EXPECT_EQ(song, nullptr);
    EXPECT_EQ(musicStartup.instrumentsGenerated, 0u);
    EXPECT_EQ(fileBytes(f.cachePath), garbage);
    EXPECT_FALSE(std::filesystem::exists(f.cachePath + ".tmp"));
}

TEST_F(MusicStartup, WithoutSaveAllAlwaysSynthesisesAndTouchesNoFile) {
    const std::vector<uint8_t> garbage(1000, 0xAB);
    writeFile(f.cachePath, garbage);
    Song* song;
    ASSERT_EQ(f.run(44100, 0, &song), MusicLoadResult::loaded);
    ASSERT_NE(song, nullptr);
    // The count takes in the five recorded instruments as well as the 26 synthesised ones.
    EXPECT_EQ(musicStartup.instrumentsGenerated, 31u);
    EXPECT_FALSE(musicStartup.fromCache);
    EXPECT_EQ(fileBytes(f.cachePath), garbage);
    EXPECT_FALSE(std::filesystem::exists(f.cachePath + ".tmp"));
    freeSong(song);
}

TEST_F(MusicStartup, AudioDeviceFailure) {
    installBackend(PlatformBackend{});
    Song* song;
    EXPECT_EQ(f.run(44100, 1, &song), MusicLoadResult::audioFailure);
    EXPECT_EQ(song, nullptr);
    // The cache is switched on in this run, so a missing file shows that the failure came before
    // anything was written.
    EXPECT_FALSE(std::filesystem::exists(f.cachePath));
}

TEST_F(MusicStartup, LoaderGetsPlainValuesAndImageGetsDeltaCoding) {
    Song* song;
    // Runs at 22050 to show that the mix rate does not change the length of the synthesised
    // samples, still 5292 values below.
    ASSERT_EQ(f.run(22050, 0, &song), MusicLoadResult::loaded);
    for (int i = 0; i < 31; i++) {
        const Sample* s = song->instruments[i].samples[0];
        const uint8_t* image = moduleImage.base + sampleOffsetTable.offset[i];
        if (i < 26) {
            ASSERT_EQ(s->length, synthValues);
            // deltaCode16 works in place, so a copy is coded and the song's own values stay plain.
            std::vector<int16_t> coded(s->data, s->data + s->length);
            deltaCode16(coded.data(), uint32_t(coded.size()));
            ASSERT_EQ(std::memcmp(image, coded.data(), 2 * coded.size()), 0) << i;
        } else {
            // The stored delta bytes unchanged; the loader has their running sum.
            const std::vector<int8_t>& deltas = f.recorded[i - 26];
            ASSERT_EQ(s->length, deltas.size());
            ASSERT_EQ(std::memcmp(image, deltas.data(), deltas.size()), 0) << i;
            uint8_t sum = 0;
            for (size_t k = 0; k < deltas.size(); k++) {
                // The sum wraps at 8 bits and then becomes the high byte of a 16-bit value. A sum
                // of 200 plus a delta of 100 gives 44, loaded as 11264, while 200 itself loads as
                // -14336.
                sum = uint8_t(sum + deltas[k]);
                ASSERT_EQ(s->data[k], int16_t(uint16_t(sum << 8))) << i << " " << k;
            }
        }
    }
    // Synthesised instruments sound, and follow the fixture's program order.
    auto all = samplesOf(song);
    EXPECT_NE(all[0], std::vector<int16_t>(synthValues, 0));
    EXPECT_NE(all[0], all[1]);
    EXPECT_EQ(all[1], all[3]);
    freeSong(song);
}

TEST_F(MusicStartup, StopRequestEndsGenerationWithoutWritingTheCache) {
    // The flag is set before the run, so generation must stop ahead of the first instrument.
    currentThreadRecord()->stopRequested.store(true);
    Song* song;
    MusicLoadResult result = f.run(44100, 1, &song);
    // Cleared before the first check, since the flag belongs to the thread and would stop the runs
    // of later tests too.
    currentThreadRecord()->stopRequested.store(false);
    EXPECT_EQ(result, MusicLoadResult::stopped);
    EXPECT_EQ(musicStartup.instrumentsGenerated, 0u);
    EXPECT_FALSE(std::filesystem::exists(f.cachePath));
    freeSong(song);
}

TEST(MusicStartupDelta, SixteenBitCoding) {
    int16_t values[] = {100, 150, 120, 32767, -32768, 0};
    deltaCode16(values, 6);
    // The first value stays and the others become the difference from the value before, modulo
    // 65536. Thus 32767 - 120 = 32647, -32768 - 32767 = -65535 wraps to 1, and 0 + 32768 wraps to
    // -32768.
    const int16_t expected[] = {100, 50, -30, 32647, 1, -32768};
    for (int i = 0; i < 6; i++) EXPECT_EQ(values[i], expected[i]) << i;
}

TEST_F(MusicStartup, CacheAcrossRunsAndDamagedFiles) {
    Song* song;
    ASSERT_EQ(f.run(44100, 1, &song), MusicLoadResult::loaded);
    EXPECT_EQ(musicStartup.instrumentsGenerated, 31u);
    EXPECT_FALSE(musicStartup.fromCache);
    EXPECT_TRUE(musicStartup.cacheWritten);
    const std::vector<uint8_t> written = fileBytes(f.cachePath);
    // The cache is the finished module image byte for byte, with no header of its own.
    ASSERT_EQ(written.size(), moduleImage.size);
    EXPECT_EQ(std::memcmp(written.data(), moduleImage.base, written.size()), 0);
    EXPECT_FALSE(std::filesystem::exists(f.cachePath + ".tmp"));
    const auto firstSamples = samplesOf(song);
    freeSong(song);

    // Second run: read from the file, nothing synthesised, same samples,
    // the file written again unchanged.
    ASSERT_EQ(f.run(44100, 1, &song), MusicLoadResult::loaded);
    EXPECT_TRUE(musicStartup.fromCache);
    EXPECT_EQ(musicStartup.instrumentsGenerated, 0u);
    EXPECT_EQ(samplesOf(song), firstSamples);
    EXPECT_EQ(fileBytes(f.cachePath), written);
    freeSong(song);

    // Damaged files are not used: the samples are synthesised again and the
    // file is rewritten whole.
    const uint32_t sampleHeader3 = sampleOffsetTable.offset[3] - 40;
    struct Damage {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The flipped copies keep the file's size, so only a check of the contents can reject them.
    std::vector<uint8_t> flippedHeader = written, flippedPattern = written, flippedSampleHeader = written;
    flippedHeader[70] ^= 1;       // the pattern count
    flippedPattern[340] ^= 0x40;  // inside the pattern data
    // The 40 header bytes before the sample data begin with its length in bytes. Flipping this bit
    // turns 10584 into 10586, a believable length that would shift what follows.
    flippedSampleHeader[sampleHeader3] ^= 2;  // instrument 3's sample length
    std::vector<uint8_t> longer = written;
    longer.push_back(0);
    std::vector<uint8_t> flippedSample = written, flippedLastByte = written;
    flippedSample[sampleOffsetTable.offset[5] + 100] ^= 0x10;  // inside instrument 5's sample data
    flippedLastByte.back() ^= 1;                                // the last recorded sample's last byte
    // The first four cases have the wrong size; the others have the right size and wrong bytes.
    const Damage damages[] = {
        {"empty", {}},
        {"truncated", std::vector<uint8_t>(written.begin(), written.end() - 1)},
        {"half", std::vector<uint8_t>(written.begin(), written.begin() + written.size() / 2)},
        {"longer", longer},
        {"module header", flippedHeader},
        {"pattern", flippedPattern},
        {"sample header", flippedSampleHeader},
        {"noise", std::vector<uint8_t>(written.size(), 0x5A)},
        {"sample data", flippedSample},
        {"last byte", flippedLastByte},
    };
    for (const Damage& d : damages) {
        writeFile(f.cachePath, d.bytes);
        ASSERT_EQ(f.run(44100, 1, &song), MusicLoadResult::loaded) << d.what;
        EXPECT_FALSE(musicStartup.fromCache) << d.what;
        EXPECT_EQ(musicStartup.instrumentsGenerated, 31u) << d.what;
        EXPECT_EQ(samplesOf(song), firstSamples) << d.what;
        // Comparing with the first run's file also shows that synthesis gives the same bytes each
        // time and that nothing of a longer file is left behind.
        EXPECT_EQ(fileBytes(f.cachePath), written) << d.what;
        freeSong(song);
    }

    // A directory in the cache's place: nothing can be read or written, the
    // music still loads, and the file is named once with the reason.
    std::filesystem::remove(f.cachePath);
    std::filesystem::create_directory(f.cachePath);
    // A failed write is reported once per file, so earlier reports are forgotten to make sure the
    // message appears here.
    forgetCacheWriteReports();
    testing::internal::CaptureStderr();
    ASSERT_EQ(f.run(44100, 1, &song), MusicLoadResult::loaded);
    // Compares the whole of stderr, so a second report or any other output would fail as well.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kelvarin: cache file " + f.cachePath + " could not be written: Is a directory\n");
    EXPECT_FALSE(musicStartup.cacheWritten);
    EXPECT_EQ(samplesOf(song), firstSamples);
    EXPECT_FALSE(std::filesystem::exists(f.cachePath + ".tmp"));
    freeSong(song);
}

TEST_F(MusicStartup, CacheWithoutItsChecksumIsMadeAgainOnceThenListed) {
    Song* song;
    ASSERT_EQ(f.run(44100, 1, &song), MusicLoadResult::loaded);
    freeSong(song);
    const std::string list = f.dir + "/kelvarin.sums";
    const std::vector<uint8_t> listed = fileBytes(list);
    // Without this check, a missing list would read as empty and could match another missing list
    // below.
    ASSERT_FALSE(listed.empty());
    // An earlier version's cache: the file, no list.
    std::filesystem::remove(list);
    ASSERT_EQ(f.run(44100, 1, &song), MusicLoadResult::loaded);
    // The cache file itself is undamaged here; lacking its entry in the list is enough for it not
    // to be used.
    EXPECT_FALSE(musicStartup.fromCache);
    EXPECT_EQ(musicStartup.instrumentsGenerated, 31u);
    EXPECT_EQ(fileBytes(list), listed);
    freeSong(song);
    // The previous run wrote both the file and its entry, so this one reads the cache again.
    ASSERT_EQ(f.run(44100, 1, &song), MusicLoadResult::loaded);
    EXPECT_TRUE(musicStartup.fromCache);
    freeSong(song);
}

TEST_F(MusicStartup, HostileNamesAreNeitherWaitedOnNorWrittenThrough) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs and symbolic links are POSIX kinds of file (a link needs a privilege on Windows)";
#else
    Song* song;
    // A FIFO without a writer would block a plain open for ever.
    ASSERT_EQ(mkfifo(f.cachePath.c_str(), 0644), 0);
    // Has to return although nobody writes to the FIFO, which means the kind of file must be dealt
    // with before a blocking read.
    ASSERT_EQ(f.run(44100, 1, &song), MusicLoadResult::loaded);
    EXPECT_FALSE(musicStartup.fromCache);
    EXPECT_TRUE(musicStartup.cacheWritten) << "the FIFO is replaced by the file";
    EXPECT_TRUE(std::filesystem::is_regular_file(f.cachePath));
    freeSong(song);

    // Links planted under the temporary names (the old one, and this
    // run's own): the file they point at keeps its content, and out.xm
    // becomes a plain file.
    const std::string victim = f.dir + "/victim";
    writeFile(victim, {'k', 'e', 'e', 'p'});
    // Removes the file made by the run above, so this run has no cache to read and must write a
    // new one past the links.
    std::filesystem::remove(f.cachePath);
    const std::string temporaries[] = {f.cachePath + ".tmp", f.cachePath + "." + std::to_string(getpid()) + ".tmp"};
    for (const std::string& temporary : temporaries) std::filesystem::create_symlink(victim, temporary);
    ASSERT_EQ(f.run(44100, 1, &song), MusicLoadResult::loaded);
    EXPECT_TRUE(musicStartup.cacheWritten);
    // Opening a planted link for writing would have emptied or overwritten these four bytes.
    EXPECT_EQ(fileBytes(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(std::filesystem::is_symlink(f.cachePath));
    // symlink_status looks at the link itself instead of its target, so a link left behind is
    // found even if its target is gone.
    for (const std::string& temporary : temporaries)
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary))) << temporary;
    EXPECT_EQ(fileBytes(f.cachePath).size(), moduleImage.size);
    freeSong(song);
#endif
}

}  // namespace
