// Fuzz target: our LZMA decoder against liblzma's on the same bytes, and
// the x86 branch filter's reverse against liblzma's filter.
//  1. The input's first byte chooses lc, lp and pb, the rest is a raw
//     stream: both decoders must end it alike (both at the end marker with
//     the same bytes, or both refusing it), and ours must stay inside its
//     buffers (AddressSanitizer) whatever it holds.
//  2. The input as data, compressed by liblzma with the x86 filter, must
//     come back whole from our decoder and our filter's reverse.
#include "lzma_decoder.h"
#include "x86_branches.h"

#include <lzma.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t outputCap = 1 << 18;
// Kept between runs: a fresh buffer each time would dominate the run time.
uint8_t ours[outputCap];
uint8_t theirs[outputCap];

void decodeBoth(const uint8_t* data, size_t size) {
    if (size < 1) return;
    LzmaProperties p;
    if (!lzmaReadProperties(uint8_t(data[0] % 225), p)) abort();
    if (p.lc + p.lp > 4) p.lc %= 5 - p.lp;
    std::vector<uint16_t> workspace(lzmaWorkspaceWords(p));
    size_t written = 0;
    LzmaResult result = lzmaDecode(p, workspace.data(), data + 1, size - 1, ours, outputCap, &written);

    lzma_options_lzma options{};
    options.dict_size = outputCap;
    options.lc = p.lc;
    options.lp = p.lp;
    options.pb = p.pb;
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK) abort();
    stream.next_in = data + 1;
    stream.avail_in = size - 1;
    stream.next_out = theirs;
    stream.avail_out = outputCap;
    lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
    size_t theirCount = outputCap - stream.avail_out;
    lzma_end(&stream);

    bool theyEnded = ret == LZMA_STREAM_END;
    if (result == lzmaTooLong) {
        // More than the buffer: liblzma cannot have ended within it either.
        if (theyEnded) abort();
        return;
    }
    if ((result == lzmaDone) != theyEnded) abort();
    if (theyEnded && (written != theirCount || std::memcmp(ours, theirs, written) != 0)) abort();
}

void roundTrip(const uint8_t* data, size_t size) {
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 0)) abort();
    options.dict_size = LZMA_DICT_SIZE_MIN;
    options.lc = size ? data[0] % 5u : 3;
    options.lp = 0;
    options.pb = size > 1 ? data[1] % 5u : 2;
    lzma_filter filters[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<uint8_t> packed(size + size / 2 + 1024);
    size_t packedSize = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, data, size, packed.data(), &packedSize, packed.size()) != LZMA_OK)
        abort();
    LzmaProperties p{options.lc, options.lp, options.pb};
    std::vector<uint16_t> workspace(lzmaWorkspaceWords(p));
    std::vector<uint8_t> out(size + 1);
    size_t written = 0;
    if (lzmaDecode(p, workspace.data(), packed.data(), packedSize, out.data(), out.size(), &written) != lzmaDone ||
        written != size)
        abort();
    x86BranchesDecode(out.data(), written);
    if (size && std::memcmp(out.data(), data, size) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decodeBoth(data, size);
    roundTrip(data, size);
    return 0;
}
