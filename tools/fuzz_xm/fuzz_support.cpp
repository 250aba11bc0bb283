// What the loader needs from the audio output when no device exists: the
// fuzz target never plays through the output thread.
#include "music/audio_output.h"

bool audioOutputBusy() { return false; }
bool stopSong(Song* song) { return song != nullptr; }
void Sleep(DWORD) {}
