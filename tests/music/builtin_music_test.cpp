// The show's own music through the start-up: the embedded module, the 26
// built-in programs and the recorded samples, with the cache across two runs.
#include "content/built_in_music.h"
#include "music/audio_output.h"
#include "music/loader.h"
#include "music/module_image.h"
#include "music/music_cache.h"
#include "platform/backend.h"
#include "base/settings.h"
#include "synth/instrument_program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

TEST(BuiltInMusic, SynthesisedOnceThenLoadedFromTheCache) {
    PlatformBackend backend{};
    // The other backend members stay zero-initialised; opening audio reports success with no
    // device behind it.
    backend.openAudio = [](uint32_t) { return true; };
    installBackend(backend);
    // The process id keeps test runs that share a temporary directory out of each other's cache.
    const std::string dir = testing::TempDir() + "klv_builtin_music_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string cache = dir + "/out.xm";
    const MusicContent content = {embeddedModuleImage, embeddedModuleImageSize, instrumentPrograms,
                                  instrumentProgramSizes, recordedSampleDeltas, recordedSampleSizes,
                                  cache.c_str(), nullptr};
    std::vector<uint8_t> work(64u << 20);
    settings.mixRate = 44100;
    settings.saveAll = 1;

    Song* first = nullptr;
    ASSERT_EQ(loadMusicFrom(work.data(), content, &first), MusicLoadResult::loaded);
    closeAudioDevice();
    // The 31 are the 26 synthesised instruments and the 5 recorded ones, numbers 26 to 30.
    EXPECT_EQ(musicStartup.instrumentsGenerated, 31u);
    ASSERT_EQ(first->instrumentCount, 31);
    EXPECT_EQ(std::filesystem::file_size(cache), 4040519u);
    EXPECT_EQ(moduleImage.size, 4040519u);
    // Every synthesised instrument sounds.
    for (int i = 0; i < 26; i++) {
        const Sample* s = first->instruments[i].samples[0];
        int peak = 0;
        // A value of -32768 counts as 32768 here, since abs works on an int; the limit of 1000
        // below is about 3 percent of that.
        for (uint32_t k = 0; k < s->length; k++) peak = std::max(peak, std::abs(int(s->data[k])));
        EXPECT_GT(peak, 1000) << "instrument " << i;
    }
    // The bytes are kept before the second load, so the comparison further down shows whether that
    // load changed the file.
    std::ifstream in(cache, std::ios::binary);
    const std::vector<uint8_t> written{std::istreambuf_iterator<char>(in), {}};
    in.close();  // an open file can be neither replaced nor removed on Windows

    Song* second = nullptr;
    ASSERT_EQ(loadMusicFrom(work.data(), content, &second), MusicLoadResult::loaded);
    closeAudioDevice();
    EXPECT_TRUE(musicStartup.fromCache);
    EXPECT_EQ(musicStartup.instrumentsGenerated, 0u);
    for (int i = 0; i < 31; i++) {
        const Sample* a = first->instruments[i].samples[0];
        const Sample* b = second->instruments[i].samples[0];
        // The lengths must agree first, because memcmp reads a's length from both buffers. A
        // length counts 16-bit values, hence the factor of 2 for bytes.
        ASSERT_EQ(a->length, b->length) << i;
        EXPECT_EQ(std::memcmp(a->data, b->data, 2 * size_t(a->length)), 0) << "instrument " << i;
    }
    std::ifstream again(cache, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(again), {}), written);
    again.close();
    freeSong(first);
    freeSong(second);
    std::filesystem::remove_all(dir);
    // The empty backend takes this test's openAudio out again, so that later tests in the process
    // do not inherit it.
    installBackend(PlatformBackend{});
}

}  // namespace
