// What kelvarin-render writes: the frame index, PNG frames, the heard
// audio as WAV, and the programs it starts (ffmpeg, for the video: video.h).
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

// Runs a program with these arguments, no shell in between; with input
// set, its standard input is a pipe that *input writes. Returns its pid, or
// -1.
int spawnProgram(const std::vector<std::string>& arguments, std::FILE** input);
// Waits for it; true when it exited with status 0.
bool waitForProgram(int pid);
