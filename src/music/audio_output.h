// The audio output: the sound device plays a ring of 20 ms blocks that the
// output thread refills, publishing each heard block's clock record.
#pragma once

#include <cstdint>

struct Song;

bool openAudioDevice(uint32_t mixRate);
void closeAudioDevice();
bool startSong(Song* song);
bool stopSong(Song* song);
