#include "app/render/video_matroska.h"

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

void putId(Bytes& out, uint32_t id) {
    // Element ids carry their own length marker in their first byte.
    int bytes = id >= 0x1000000 ? 4 : id >= 0x10000 ? 3 : id >= 0x100 ? 2 : 1;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(id >> (8 * i)));
}

// A size as an EBML variable-length integer, always 8 bytes long (marker
// 0x01, then 56 bits): simple, and large enough for any frame.
void putSize(Bytes& out, uint64_t size) {
    out.push_back(0x01);
    for (int i = 6; i >= 0; --i) out.push_back(uint8_t(size >> (8 * i)));
}

void putElement(Bytes& out, uint32_t id, const Bytes& body) {
    putId(out, id);
    putSize(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
}

void putUint(Bytes& out, uint32_t id, uint64_t value) {
    Bytes body;
    int bytes = 1;
    while (bytes < 8 && (value >> (8 * bytes)) != 0) ++bytes;
    for (int i = bytes - 1; i >= 0; --i) body.push_back(uint8_t(value >> (8 * i)));
    putElement(out, id, body);
}

void putString(Bytes& out, uint32_t id, const char* text) {
    putElement(out, id, Bytes(text, text + std::strlen(text)));
}

// Element ids of the Matroska format used here.
constexpr uint32_t ebmlHeaderId = 0x1A45DFA3, ebmlVersionId = 0x4286, ebmlReadVersionId = 0x42F7,
                   ebmlMaxIdLengthId = 0x42F2, ebmlMaxSizeLengthId = 0x42F3, docTypeId = 0x4282,
                   docTypeVersionId = 0x4287, docTypeReadVersionId = 0x4285;
constexpr uint32_t segmentId = 0x18538067, infoId = 0x1549A966, timestampScaleId = 0x2AD7B1, muxingAppId = 0x4D80,
                   writingAppId = 0x5741;
constexpr uint32_t tracksId = 0x1654AE6B, trackEntryId = 0xAE, trackNumberId = 0xD7, trackUidId = 0x73C5,
                   trackTypeId = 0x83, codecId = 0x86, videoId = 0xE0, pixelWidthId = 0xB0, pixelHeightId = 0xBA,
                   colourSpaceId = 0x2EB524;
constexpr uint32_t clusterId = 0x1F43B675, clusterTimestampId = 0xE7, simpleBlockId = 0xA3;

}  // namespace

Bytes matroskaRawHeader(int width, int height) {
    Bytes out, body;
    putUint(body, ebmlVersionId, 1);
    putUint(body, ebmlReadVersionId, 1);
    putUint(body, ebmlMaxIdLengthId, 4);
    putUint(body, ebmlMaxSizeLengthId, 8);
    putString(body, docTypeId, "matroska");
    putUint(body, docTypeVersionId, 4);
    putUint(body, docTypeReadVersionId, 2);
    putElement(out, ebmlHeaderId, body);

    // The segment runs to the end of the stream: size "unknown" (all ones).
    putId(out, segmentId);
    out.push_back(0x01);
    for (int i = 0; i < 7; ++i) out.push_back(0xFF);

    Bytes info;
    putUint(info, timestampScaleId, 1000000);  // timestamps count milliseconds
    putString(info, muxingAppId, "kelvarin-render");
    putString(info, writingAppId, "kelvarin-render");
    putElement(out, infoId, info);

    Bytes video;
    putUint(video, pixelWidthId, uint64_t(width));
    putUint(video, pixelHeightId, uint64_t(height));
    // The pixel layout as a raw-video four-character code: 'R' 'G' 'B' 24,
    // red, green, blue bytes in that order.
    putElement(video, colourSpaceId, Bytes{'R', 'G', 'B', 24});
    Bytes track;
    putUint(track, trackNumberId, 1);
    putUint(track, trackUidId, 1);
    putUint(track, trackTypeId, 1);  // video
    putString(track, codecId, "V_UNCOMPRESSED");
    putElement(track, videoId, video);
    Bytes tracks;
    putElement(tracks, trackEntryId, track);
    putElement(out, tracksId, tracks);
    return out;
}

Bytes matroskaFrameHead(uint64_t timeMs, size_t pixelBytes) {
    // The block: track number 1 (as the one-byte integer 0x81), a time of 0
    // relative to its cluster, flags 0x80 (a key frame), then the pixels.
    const Bytes blockHead{0x81, 0x00, 0x00, 0x80};
    Bytes timestamp;
    putUint(timestamp, clusterTimestampId, timeMs);
    uint64_t blockSize = blockHead.size() + pixelBytes;
    uint64_t clusterSize = timestamp.size() + 1 + 8 + blockSize;  // SimpleBlock id, size, body
    Bytes out;
    putId(out, clusterId);
    putSize(out, clusterSize);
    out.insert(out.end(), timestamp.begin(), timestamp.end());
    putId(out, simpleBlockId);
    putSize(out, blockSize);
    out.insert(out.end(), blockHead.begin(), blockHead.end());
    return out;
}
