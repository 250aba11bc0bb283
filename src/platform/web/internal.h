// What the files of the web backend share: the page's side (library.js),
// called through these imports, and the scheduler's services for the device
// files. Everything runs on the page's one thread; a fiber runs until it
// waits, so shared state needs no lock.
#pragma once

#include "platform/backend.h"

#include <cstdint>

extern "C" {
// Suspends the whole program and lets the browser run for up to
// `milliseconds` (0: one turn of its event loop); input, a played sound
// block or a finished asynchronous step end the pause early.
void klvWebYield(double milliseconds);
double klvNow();  // the page's monotonic clock, in milliseconds

// The dialog form: built control by control, then shown; a click on
// control i queues i; klvDialogTakeClick returns the oldest or -1.
void klvDialogBegin(const char* caption, int width, int height);
void klvDialogControl(int index, int kind, const char* caption, int x, int y, int width, int height, int group,
                      int alignRight);
void klvDialogShow();
void klvDialogSetChecked(int index, int checked);
int klvDialogTakeClick();
void klvDialogEnd();

// Input on the show's stage: 1 Escape, 2 the page gained focus, 3 lost it;
// 0 when nothing is queued.
int klvTakeInput();
int klvInputPending();
void klvShowStage();
void klvSetCursor(int visible);
void klvMessageBox(const char* text, const char* caption);

// The canvas: opened at the mode's size, fed 8-bit RGBA pixels, closed.
void klvDisplayOpen(int width, int height);
void klvDisplayShow(const uint8_t* rgba, int width, int height);
void klvDisplayClose();

// The sound device: klvAudioOpen waits (letting the browser run) until the
// page's audio node is ready; frames are 16-bit stereo at the open rate.
int klvAudioOpen(int rate);
// The dialog's trial: 1 when the browser makes an audio context (made and
// closed again at once), 0 without WebAudio or when making one throws.
int klvSoundDeviceOpens();
void klvAudioStart();
void klvAudioFeed(const uint8_t* frames, int count);
double klvAudioPlayed();  // frames played since klvAudioStart
void klvAudioStop();
void klvAudioClose();

// The show has ended with this exit code.
void klvShowEnded(int code);
}

// Each device file fills the slots of its concern.
void fillWebDisplaySlots(PlatformBackend& backend);
void fillWebAudioSlots(PlatformBackend& backend);
void fillWebWindowSlots(PlatformBackend& backend);  // events, dialog, cursor, message box

// Called by the scheduler on every pass, before it looks for a thread to
// run: the sound device takes what is due from the ring.
void serviceWebAudio();
// True while the sound device plays: the scheduler then gives the browser
// short turns so that the device never runs dry.
bool webAudioPlaying();
// The flip's wait for the display: the browser gets one turn of its event
// loop (it paints the canvas then), then the threads take their turns.
void webYieldForDisplay();
