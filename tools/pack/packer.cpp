// pack: compresses a program for a stub (stub_linux.cpp) to unpack and run.
//   pack PROGRAM PAYLOAD
//   pack --trim PROGRAM   (see trimSectionTable)
// The payload is the program's size (4 bytes, little-endian), the LZMA
// properties byte, then the raw LZMA stream of the program after the x86
// branch filter, made with liblzma. The literal coder's parameters (lc, lp,
// pb) are those that give the shortest stream of a small grid of them. The
// payload is decoded again with our own decoder before it is written, so a
// payload that the stub could not unpack is never made.
#include "app/common/standard_streams.h"
#include "lzma_decoder.h"
#include "x86_branches.h"

#include <lzma.h>

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool readFile(const char* path, std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The raw stream of `program` through the x86 filter and LZMA with these
// parameters; empty when liblzma refuses.
std::vector<uint8_t> compress(const std::vector<uint8_t>& program, uint32_t lc, uint32_t lp, uint32_t pb) {
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME)) return {};
    options.lc = lc;
    options.lp = lp;
    options.pb = pb;
    options.nice_len = 273;
    options.depth = 0;
    // The dictionary covers the whole program: the stub decodes into one buffer.
    uint32_t dictionary = 4096;
    while (dictionary < program.size()) dictionary *= 2;
    options.dict_size = dictionary;
    lzma_filter filters[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<uint8_t> out(program.size() + program.size() / 2 + 4096);
    size_t outPos = 0;
    lzma_ret ret = lzma_raw_buffer_encode(filters, nullptr, program.data(), program.size(), out.data(), &outPos,
                                          out.size());
    if (ret != LZMA_OK) return {};
    out.resize(outPos);
    return out;
}

bool unpacksTo(const std::vector<uint8_t>& stream, const LzmaProperties& properties,
               const std::vector<uint8_t>& program) {
    std::vector<uint16_t> workspace(lzmaWorkspaceWords(properties));
    std::vector<uint8_t> out(program.size() + 1);
    size_t written = 0;
    if (lzmaDecode(properties, workspace.data(), stream.data(), stream.size(), out.data(), out.size(), &written) !=
            lzmaDone ||
        written != program.size())
        return false;
    out.resize(written);
    x86BranchesDecode(out.data(), out.size());
    return out == program;
}

bool writeFile(const char* path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A program without its section table and section names, which the system
// does not read to run it: the file ends where the last loaded byte is.
// For the stub once linked, and for the program before it is packed. Refused (the file kept as it is) unless the file is a
// 64-bit ELF program whose section table lies after everything loaded.
bool trimSectionTable(const char* path) {
    std::vector<uint8_t> file;
    if (!readFile(path, file) || file.size() < sizeof(Elf64_Ehdr)) return false;
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phoff + header.e_phnum * sizeof(Elf64_Phdr) > file.size())
        return false;
    uint64_t end = header.e_phoff + header.e_phnum * sizeof(Elf64_Phdr);
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, file.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_offset + segment.p_filesz > end) end = segment.p_offset + segment.p_filesz;
    }
    if (end > file.size() || header.e_shoff < end) return false;
    header.e_shoff = 0;
    header.e_shnum = 0;
    header.e_shstrndx = SHN_UNDEF;
    std::memcpy(file.data(), &header, sizeof header);
    file.resize(end);
    return writeFile(path, file);
}

}  // namespace

int main(int argc, char** argv) {
    reopenClosedStandardStreams();
    if (argc == 3 && std::strcmp(argv[1], "--trim") == 0) {
        if (trimSectionTable(argv[2])) return 0;
        std::fprintf(stderr, "pack: cannot trim the section table of %s\n", argv[2]);
        return 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: pack PROGRAM PAYLOAD | pack --trim PROGRAM\n");
        return 2;
    }
    std::vector<uint8_t> program;
    if (!readFile(argv[1], program)) {
        std::fprintf(stderr, "pack: cannot read %s\n", argv[1]);
        return 1;
    }
    if (program.size() > 0xFFFFFFFFu) {
        std::fprintf(stderr, "pack: %s is too large\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> best;
    uint32_t bestProperties = 0;
    // lc + lp <= 4 keeps the stub's literal tables at most 24 KiB.
    for (uint32_t pb = 0; pb <= 2; ++pb)
        for (uint32_t lp = 0; lp <= 2; ++lp)
            for (uint32_t lc = 0; lc + lp <= 4; ++lc) {
                std::vector<uint8_t> stream = compress(program, lc, lp, pb);
                if (stream.empty()) {
                    std::fprintf(stderr, "pack: liblzma failed to compress %s\n", argv[1]);
                    return 1;
                }
                if (best.empty() || stream.size() < best.size()) {
                    best = std::move(stream);
                    bestProperties = (pb * 5 + lp) * 9 + lc;
                }
            }
    LzmaProperties properties;
    lzmaReadProperties(uint8_t(bestProperties), properties);
    if (!unpacksTo(best, properties, program)) {
        std::fprintf(stderr, "pack: the stream does not decode to %s again\n", argv[1]);
        return 1;
    }
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f) {
        std::fprintf(stderr, "pack: cannot write %s\n", argv[2]);
        return 1;
    }
    uint32_t size = uint32_t(program.size());
    uint8_t header[5] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24),
                         uint8_t(bestProperties)};
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header &&
              std::fwrite(best.data(), 1, best.size(), f) == best.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "pack: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    std::printf("pack: %s: %zu bytes -> %zu (lc=%u lp=%u pb=%u)\n", argv[1], program.size(), best.size() + 5,
                properties.lc, properties.lp, properties.pb);
    return 0;
}
