// The built-in music: the stored module, made by the build from the song
// score (song_score.txt), the programs of the synthesised instruments
// (instrument_programs.cpp, in the form of synth/instrument_program.h) and
// the recorded instruments, made by the build from their recipes
// (recorded_samples.txt). Only the music start-up (music/startup.cpp) puts
// them together; the tests and tools read them too.
#pragma once

#include <cstdint>

// The stored form of the module the show plays (music/module_image.h
// expands it).
extern const uint8_t embeddedModuleImage[];
extern const uint32_t embeddedModuleImageSize;

// Programs of the synthesised instruments 0..25, rendered in this order;
// sizes include the end byte.
extern const uint8_t* const instrumentPrograms[26];
extern const uint32_t instrumentProgramSizes[26];
// The recorded 8-bit instruments 26..30, delta coded (each byte is the
// difference to the previous value, starting from 0); sizes 2500, 1424,
// 1500, 2000, 2000 bytes, the module's sample lengths.
extern const int8_t* const recordedSampleDeltas[5];
extern const uint32_t recordedSampleSizes[5];
