// The timed raw picture stream kelvarin-render pipes into ffmpeg when each
// presented frame goes out once at its own time (--video-fps source): a
// minimal Matroska stream with one uncompressed RGB24 video track and one
// block per frame stamped with its virtual time in milliseconds. A plain
// raw pipe carries no timestamps, so ffmpeg would number the frames at a
// fixed rate; this stream keeps the show's irregular presentation times
// exactly. It is written front to back (the segment's size is left
// unknown), so it can go down a pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The stream's header: EBML header, segment start, info and the track.
std::vector<uint8_t> matroskaRawHeader(int width, int height);
// The bytes that go before one frame's pixels (width x height x 3 bytes,
// top line first): a cluster at timeMs holding one key-frame block.
std::vector<uint8_t> matroskaFrameHead(uint64_t timeMs, size_t pixelBytes);
