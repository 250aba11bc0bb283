// The scenes' routines (declared with the scene table in scenes.h) and the
// state of scene 1 that another scene reads: the sparkle cloud around the
// spiky ball (20 sprite points), which scene 3 draws again while
// cloudVisible is 1. Written by scene1.cpp; scene 3 may set cloudVisible.
#pragma once

#include "render/mesh.h"
#include "scenes/scenes.h"

#include <cstdint>

extern MeshObject* sparkCloud;
extern int32_t cloudVisible;
