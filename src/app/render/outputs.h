// What kelvarin-render writes: the frame index, PNG frames and the heard
// audio as WAV (the video: video.h; the programs it starts:
// app/common/run_program.h).
#pragma once

#include "app/common/output_file.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct HeadlessFrame;

// The visible bytes of a frame, top line first: width x bytes per pixel per line.
uint32_t frameCrc(const HeadlessFrame& frame);
// RGB, 8 bits a channel, at the display resolution (16-bit pixels by bit replication).
void frameToRgb(const HeadlessFrame& frame, std::vector<uint8_t>& rgb);
// One frame into a frames directory that removeStaleFrameTemporaries has
// cleared once (a sweep per frame would read the whole directory each time).
bool writePng(const std::string& path, const uint8_t* rgb, int width, int height);
// Removes what killed runs left in a frames directory: "NNNNNN.png.PID.tmp"
// of runs that are gone, and "NNNNNN.png.tmp" (no run writes that name).
void removeStaleFrameTemporaries(const std::string& directory);

// The heard audio, through the output writer (app/common/output_file.h).
// Where the output cannot seek (a pipe, standard output) the header is a
// streaming one, its size fields at their maximum, as streaming tools
// write it; elsewhere it is mended at the end with the real sizes.
struct WavWriter {
    OutputFile out;
    uint32_t dataBytes = 0;
    uint32_t rate = 44100;
};
bool openWav(WavWriter& wav, const std::string& path, uint32_t rate);
void appendWav(WavWriter& wav, const uint8_t* bytes, uint32_t count);
bool closeWav(WavWriter& wav);
// The header of a WAV file that is written before its size is known.
std::vector<uint8_t> streamingWavHeader(uint32_t rate);
