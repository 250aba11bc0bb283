// pack: compresses a program for a stub (stub_linux.cpp) to unpack and run.
//   pack PROGRAM OUT           the payloads OUT.cm and OUT.lzma, each with
//                              its header for the stub (OUT.cm.h, OUT.lzma.h)
//   pack --finish PACKED CM_STUB LZMA_STUB
//                              PACKED: the smaller of each stub followed by
//                              its payload (OUT.cm, OUT.lzma beside it)
//   pack --trim PROGRAM        (see trimSectionTable)
// Both coders see the program after an x86 branch filter (x86_branches.h):
// liblzma's for LZMA, the call filter for context mixing. The LZMA stream
// (its properties byte first) is liblzma's, with the literal coder's
// parameters that give the shortest stream of a small grid of them. The
// context-mixing stream (cm_stream.h) is our own, with the model settings
// a bounded search finds best for this program. Each payload is decoded
// again with the stub's own decoder before it is written, so a payload the
// stub could not unpack is never made.
#include "app/common/standard_streams.h"
#include "cm_encoder.h"
#include "cm_stream.h"
#include "lzma_decoder.h"
#include "x86_branches.h"

#include <lzma.h>

#include <elf.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

bool readFile(const char* path, Bytes& bytes) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

uint32_t crc32(const Bytes& data) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : data) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320 & -(crc & 1));
    }
    return ~crc;
}

// The dictionary covers the whole program: the stub decodes into one buffer.
lzma_options_lzma lzmaOptions(size_t size, uint32_t lc, uint32_t lp, uint32_t pb) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME);
    options.lc = lc;
    options.lp = lp;
    options.pb = pb;
    options.nice_len = 273;
    options.depth = 0;
    uint32_t dictionary = 4096;
    while (dictionary < size) dictionary *= 2;
    options.dict_size = dictionary;
    return options;
}

// The raw stream of `program` through the x86 filter and LZMA with these
// parameters; empty when liblzma refuses.
Bytes lzmaCompress(const Bytes& program, uint32_t lc, uint32_t lp, uint32_t pb) {
    lzma_options_lzma options = lzmaOptions(program.size(), lc, lp, pb);
    lzma_filter filters[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes out(program.size() + program.size() / 2 + 4096);
    size_t outPos = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, program.data(), program.size(), out.data(), &outPos, out.size()) !=
        LZMA_OK)
        return {};
    out.resize(outPos);
    return out;
}

// The best LZMA payload: the properties byte and the stream.
Bytes bestLzma(const Bytes& program) {
    Bytes best;
    // lc + lp <= 4 keeps the stub's literal tables at most 24 KiB.
    for (uint32_t pb = 0; pb <= 2; ++pb)
        for (uint32_t lp = 0; lp <= 2; ++lp)
            for (uint32_t lc = 0; lc + lp <= 4; ++lc) {
                Bytes stream = lzmaCompress(program, lc, lp, pb);
                if (stream.empty()) return {};
                if (best.empty() || stream.size() + 1 < best.size()) {
                    best.assign(1, uint8_t((pb * 5 + lp) * 9 + lc));
                    best.insert(best.end(), stream.begin(), stream.end());
                }
            }
    return best;
}

bool lzmaUnpacksTo(const Bytes& payload, const Bytes& program) {
    LzmaProperties properties;
    if (payload.empty() || !lzmaReadProperties(payload[0], properties)) return false;
    std::vector<uint16_t> workspace(lzmaWorkspaceWords(properties));
    Bytes out(program.size());
    size_t written = 0;
    if (lzmaDecode(properties, workspace.data(), payload.data() + 1, payload.size() - 1, out.data(), out.size(),
                   &written) != lzmaDone ||
        written != program.size())
        return false;
    x86BranchesDecode(out.data(), out.size());
    return out == program;
}

bool cmUnpacksTo(const Bytes& payload, const Bytes& program) {
    cm::Settings settings;
    if (payload.size() < cm::headerBytes || !cm::readSettings(payload.data(), settings)) return false;
    void* workspace = std::calloc(1, cm::workspaceBytes(settings));
    if (!workspace) return false;
    Bytes out(program.size());
    bool ok = cm::decode(payload.data(), payload.size(), static_cast<uint8_t*>(workspace), out.data(), out.size());
    std::free(workspace);
    x86CallsDecode(out.data(), out.size());
    return ok && out == program;
}

// The search for the context-mixing model's settings: rounds of
// candidates, each round's best the start of the next, the candidates of
// a round coded two at a time. Every candidate is a whole coding of the
// program, so the search is bounded by its count: about 30 codings.
struct Search {
    const Bytes* data;
    cm::Settings best;
    size_t bestSize;
};

std::vector<size_t> sizesOf(const Bytes& data, const std::vector<cm::Settings>& candidates) {
    std::vector<size_t> sizes(candidates.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < candidates.size();) {
            sizes[i] = cm::encode(candidates[i], data.data(), data.size()).size();
            if (sizes[i] == 0) sizes[i] = SIZE_MAX;
        }
    };
    std::thread other(work);
    work();
    other.join();
    return sizes;
}

void tryRound(Search& search, const std::vector<cm::Settings>& candidates) {
    std::vector<size_t> sizes = sizesOf(*search.data, candidates);
    for (size_t i = 0; i < candidates.size(); ++i)
        if (sizes[i] < search.bestSize) {
            search.bestSize = sizes[i];
            search.best = candidates[i];
        }
}

cm::Settings searchSettings(const Bytes& filtered, size_t& withoutX86) {
    const uint32_t allModels = (1u << cm::modelCount) - 1;
    Search search{&filtered, {allModels, 16, 1023, 6}, SIZE_MAX};
    std::vector<cm::Settings> first;
    for (uint32_t rate : {3u, 4u, 6u, 8u, 10u, 12u}) first.push_back({allModels, 16, 1023, rate});
    tryRound(search, first);
    std::vector<cm::Settings> second;
    for (uint32_t bits : {15u, 17u}) second.push_back({allModels, bits, 1023, search.best.mixerRate});
    for (uint32_t limit : {255u, 511u}) second.push_back({allModels, search.best.tableBits, limit, search.best.mixerRate});
    tryRound(search, second);
    // Each model left out in turn; those whose absence helps stay out.
    std::vector<cm::Settings> third;
    for (uint32_t i = 0; i < cm::modelCount; ++i) {
        cm::Settings s = search.best;
        s.models &= ~(1u << i);
        third.push_back(s);
    }
    cm::Settings withoutX86Settings = search.best;
    withoutX86Settings.models &= ~cm::x86Models;
    third.push_back(withoutX86Settings);
    std::vector<size_t> sizes = sizesOf(filtered, third);
    withoutX86 = sizes.back();
    cm::Settings combined = search.best;
    size_t before = search.bestSize;
    for (uint32_t i = 0; i < cm::modelCount; ++i)
        if (sizes[i] < before) combined.models &= ~(1u << i);
    for (size_t i = 0; i < third.size(); ++i)
        if (sizes[i] < search.bestSize) {
            search.bestSize = sizes[i];
            search.best = third[i];
        }
    if (combined.models != search.best.models && combined.models != 0) tryRound(search, {combined});
    return search.best;
}

bool writeHeader(const std::string& path, bool cm, const Bytes& payload, const Bytes& program) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "// Made by pack: the payload's coder and figures for the stub.\n"
                  "#define KLV_CODER_CM %d\n#define KLV_PAYLOAD_BYTES %zuL\n#define KLV_PAYLOAD_CRC 0x%08Xu\n"
                  "#define KLV_PROGRAM_BYTES %zuUL\n#define KLV_PROGRAM_CRC 0x%08Xu\n",
                  cm ? 1 : 0, payload.size(), crc32(payload), program.size(), crc32(program));
    return writeFile(path, Bytes(text, text + std::strlen(text)));
}

// A program without its section table and section names, which the system
// does not read to run it: the file ends where the last loaded byte is.
// For the stub once linked, and for the program before it is packed. Refused (the file kept as it is) unless the file is a
// 64-bit ELF program whose section table lies after everything loaded.
bool trimSectionTable(const char* path) {
    Bytes file;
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

int pack(const char* programPath, const std::string& out) {
    Bytes program;
    if (!readFile(programPath, program)) {
        std::fprintf(stderr, "pack: cannot read %s\n", programPath);
        return 1;
    }
    if (program.size() > 0x7FFFFFFFu) {
        std::fprintf(stderr, "pack: %s is too large\n", programPath);
        return 1;
    }
    auto started = std::chrono::steady_clock::now();
    Bytes lzma = bestLzma(program);
    Bytes filtered = program;
    x86CallsEncode(filtered.data(), filtered.size());
    if (lzma.empty()) {
        std::fprintf(stderr, "pack: liblzma failed to compress %s\n", programPath);
        return 1;
    }
    size_t withoutX86 = 0;
    cm::Settings settings = searchSettings(filtered, withoutX86);
    Bytes cm = cm::encode(settings, filtered.data(), filtered.size());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!lzmaUnpacksTo(lzma, program) || !cmUnpacksTo(cm, program)) {
        std::fprintf(stderr, "pack: a stream does not decode to %s again\n", programPath);
        return 1;
    }
    if (!writeFile(out + ".lzma", lzma) || !writeHeader(out + ".lzma.h", false, lzma, program) ||
        !writeFile(out + ".cm", cm) || !writeHeader(out + ".cm.h", true, cm, program)) {
        std::fprintf(stderr, "pack: cannot write %s.*\n", out.c_str());
        return 1;
    }
    std::printf("pack: %s: %zu bytes -> LZMA %zu (lc=%u lp=%u pb=%u), context mixing %zu "
                "(models %03X, tables 2^%u, limit %u, rate %u; without the x86 models %zu) in %.1f s\n",
                programPath, program.size(), lzma.size(), lzma[0] % 9, lzma[0] / 9 % 5, lzma[0] / 45, cm.size(),
                settings.models, settings.tableBits, settings.countLimit, settings.mixerRate, withoutX86, seconds);
    return 0;
}

// Each stub followed by its payload (the stub X.stub's payload is X), the
// smaller pair as `packed`; both kept as PACKED.cm and PACKED.lzma, and
// their sizes and the choice in PACKED.sizes.
int finish(const std::string& packed, const char* cmStub, const char* lzmaStub) {
    struct Candidate {
        const char* name;
        const char* stubPath;
        Bytes stub, payload;
    } candidates[2] = {{"cm", cmStub, {}, {}}, {"lzma", lzmaStub, {}, {}}};
    std::string sizes;
    Candidate* best = nullptr;
    for (Candidate& c : candidates) {
        std::string stubPath = c.stubPath;
        std::string payloadPath = stubPath.substr(0, stubPath.size() - (stubPath.size() > 5 ? 5 : 0));
        if (stubPath.size() <= 5 || stubPath.compare(stubPath.size() - 5, 5, ".stub") != 0 ||
            !readFile(c.stubPath, c.stub) || !readFile(payloadPath.c_str(), c.payload)) {
            std::fprintf(stderr, "pack: cannot read %s and its payload\n", c.stubPath);
            return 1;
        }
        Bytes joined = c.stub;
        joined.insert(joined.end(), c.payload.begin(), c.payload.end());
        std::string path = packed + "." + c.name;
        if (!writeFile(path, joined) || chmod(path.c_str(), 0755) != 0) {
            std::fprintf(stderr, "pack: cannot write %s\n", path.c_str());
            return 1;
        }
        sizes += std::string(c.name) + " " + std::to_string(c.stub.size()) + " " + std::to_string(c.payload.size()) +
                 "\n";
        if (!best || joined.size() < best->stub.size() + best->payload.size()) best = &c;
    }
    sizes += std::string("chosen ") + best->name + "\n";
    Bytes joined = best->stub;
    joined.insert(joined.end(), best->payload.begin(), best->payload.end());
    if (!writeFile(packed, joined) || chmod(packed.c_str(), 0755) != 0 ||
        !writeFile(packed + ".sizes", Bytes(sizes.begin(), sizes.end()))) {
        std::fprintf(stderr, "pack: cannot write %s\n", packed.c_str());
        return 1;
    }
    for (const Candidate& c : candidates)
        std::printf("pack: %s: %s stub %zu + payload %zu = %zu%s\n", packed.c_str(), c.name, c.stub.size(),
                    c.payload.size(), c.stub.size() + c.payload.size(), &c == best ? " (chosen)" : "");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    reopenClosedStandardStreams();
    if (argc == 3 && std::strcmp(argv[1], "--trim") == 0) {
        if (trimSectionTable(argv[2])) return 0;
        std::fprintf(stderr, "pack: cannot trim the section table of %s\n", argv[2]);
        return 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "--finish") == 0) return finish(argv[2], argv[3], argv[4]);
    if (argc == 3 && argv[1][0] != '-') return pack(argv[1], argv[2]);
    std::fprintf(stderr, "usage: pack PROGRAM OUT | pack --finish PACKED CM_STUB LZMA_STUB | pack --trim PROGRAM\n");
    return 2;
}
