// State of scenes 0 and 1 that another scene reads, or that the tests look
// at; the scenes' routines themselves are declared with the scene table in
// scenes.h. Each record is written only by its own scene's source (named
// beside it); other scenes and the tests only read it, except where a line
// says otherwise. Worker thread only.
#pragma once

#include "render/mesh.h"
#include "scenes/scenes.h"

#include <cstdint>

// ---- scene 0, emblem intro (scene0.cpp) --------------------------------------------
struct LightBand {
    uint32_t colour;    // added to the lines it covers
    float position;     // screen line
    float speed;        // lines per tick
    int32_t thickness;  // lines
};

struct EmblemIntroState {
    LightBand bands[10];
    Fixed16 backgroundSway;  // added to the emblem sprite's scale
    int32_t flashLevel;      // weight of the plane flash, 0..255
};
extern EmblemIntroState emblemIntro;

// The bands over renderTarget (part of scene 0's render, public for the
// tests): each adds its colour, saturating per byte, to `thickness` whole
// lines after line trunc(position), taken modulo 200 as unsigned numbers.
void drawLightBands();

// ---- scene 1, tunnel flight (scene1.cpp) ---------------------------------------------
// The sparkle cloud around the spiky ball (20 sprite points), which scene 3
// draws again while cloudVisible is 1 (scene 3 also sets cloudVisible).
extern MeshObject* sparkCloud;
extern int32_t cloudVisible;

// A source with neither vertices nor faces, for objects made only of points
// (createObject kind 1).
extern const MeshObject emptyObjectSource;
