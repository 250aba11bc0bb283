// What kelvarin-render writes: the frame index, PNG frames and the heard
// audio as WAV (the video: video.h; the programs it starts:
// app/common/run_program.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct HeadlessFrame;

// The visible bytes of a frame, top line first: width x bytes per pixel per line.
uint32_t frameCrc(const HeadlessFrame& frame);
// RGB, 8 bits a channel, at the display resolution (16-bit pixels by bit replication).
void frameToRgb(const HeadlessFrame& frame, std::vector<uint8_t>& rgb);
bool writePng(const std::string& path, const uint8_t* rgb, int width, int height);

struct WavWriter {
    std::FILE* file = nullptr;
    uint32_t dataBytes = 0;
    uint32_t rate = 44100;
};
bool openWav(WavWriter& wav, const std::string& path, uint32_t rate);
void appendWav(WavWriter& wav, const uint8_t* bytes, uint32_t count);
bool closeWav(WavWriter& wav);
