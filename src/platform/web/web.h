// The web backend: the show in a browser page.
//
// Provides: the platform threads as fibers that take turns on the page's
// one thread, as the headless backend's threads take a baton
// (platform/run_queue.h), but on the real clock: whenever none can run, or a
// frame has been shown, the program gives the browser its turn (to paint, to
// take input, to hand the sound device more samples) and resumes when the
// next thread is due. The dialog as an HTML form built from the template,
// the display a canvas, the sound device a WebAudio node, the 1 ms timer the
// page's clock, message boxes the page's own.
// Leaves to the defaults: destroying the show window (the page's stage
// stays), unlocking the back buffer and publishing sound (one thread runs
// at a time).
// Limits: the page is the screen (640x480 as far as the show asks); no
// full-screen switch of its own.
// Depends on: the web toolchain's fibers and the page's side
// (web/library.js). Only src/app/web uses this header.
#pragma once

// Call once, on the page's thread, before WinMain: that thread becomes the
// user-interface thread.
void installWebBackend();
// After WinMain: the page stores the cache files, then offers to play again.
void endWebShow(int exitCode);
