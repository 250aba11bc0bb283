// texdump DIR: generates the built-in textures and writes every bank slot as
// DIR/NN.png, and two overview sheets. texdump --crc prints the CRC-32 of
// each generated texture, the table the texture tests compare against.
#include "app/common/standard_streams.h"
#include "app/pictures/texture_dump.h"
#include "app/common/args.h"

#include "base/crc32.h"
#include "platform/headless/headless.h"
#include "platform/win.h"
#include "base/settings.h"
#include "display/present.h"
#include "texgen/bank.h"
#include "timeline/arena.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    reopenClosedStandardStreams();
    bool crcOnly = false;
    const CommandLineOption options[] = {{"--crc", nullptr, setCommandLineFlag, &crcOnly}};
    ToolCommandLine line{"texdump", "texdump DIRECTORY | texdump --crc\n", options, 1, {}};
    if (int status = parseToolArguments(argc, argv, line); status >= 0) return status;
    if (crcOnly != line.operands.empty())
        return refuseToolArguments(line, crcOnly ? "--crc takes no directory" : "one output directory is needed");
    if (line.operands.size() > 1) return refuseToolArguments(line, "one output directory only");
    // No display is opened: the progress frames are not shown anywhere.
    installHeadlessBackend(HeadlessConfig{});
    InitializeCriticalSection(&displayLock);
    static constexpr uint32_t workBytes = 4u << 20;
    uint8_t* bank = static_cast<uint8_t*>(calloc(1, textureBankBytes));
    uint8_t* work = static_cast<uint8_t*>(calloc(1, workBytes + 4096));
    if (!bank || !work) return 1;
    for (int i = 0; i < textureSlotCount; ++i) textureSlots[i] = reinterpret_cast<uint32_t*>(bank + i * textureSlotBytes);
    workArena.next = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(work) + 4095) & ~uintptr_t(4095));
    generateTextures();
    if (crcOnly) {
        // The table of tests/texgen/texture_crc32.txt.
        for (int i = 0; i < 28; ++i)
            printf("%d %08x\n", i, unsigned(crc32Update(0, textureSlots[i], textureSlotBytes)));
        return 0;
    }
    const std::string& directory = line.operands[0];
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        fprintf(stderr, "texdump: cannot create %s: %s\n", directory.c_str(), error.message().c_str());
        return 1;
    }
    std::string failed;
    if (!dumpTexturesPng(directory.c_str(), &failed)) {
        fprintf(stderr, "texdump: cannot write %s\n", failed.c_str());
        return 1;
    }
    // Two overview sheets of the script's textures, 0-13 and 14-27.
    bool sheets = writeTextureSheetPng((directory + "/sheet_a.png").c_str(), 0, 14, 5);
    sheets = writeTextureSheetPng((directory + "/sheet_b.png").c_str(), 14, 14, 5) && sheets;
    if (!sheets) {
        fprintf(stderr, "texdump: cannot write the overview sheets into %s\n", directory.c_str());
        return 1;
    }
    return 0;
}
