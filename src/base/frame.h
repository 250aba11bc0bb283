// The renderer's frame buffers as other subsystems see them. renderTarget is
// the buffer being drawn; presentRenderTarget hands it to presentFrame.
#pragma once

#include <cstdint>

extern uint32_t* renderTarget;  // 320x200 pixels, 1280-byte lines
void presentRenderTarget();
