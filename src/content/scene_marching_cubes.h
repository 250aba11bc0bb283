// The marching-cubes tables of the surface builder.
#pragma once

#include <cstdint>

// Edge k joins the corners marchingCubesEdgeCorners[k][0] and [1].
inline constexpr int8_t marchingCubesEdgeCorners[12][2] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
};

// Edge mask of a cube index: bit k set when the two corners of edge k lie on
// different sides of the surface. Entry 1 is 0x109 (edges 0, 3 and 8).
constexpr uint16_t marchingCubesEdgeMask(int cubeIndex) {
    uint16_t mask = 0;
    for (int k = 0; k < 12; ++k) {
        int a = (cubeIndex >> marchingCubesEdgeCorners[k][0]) & 1;
        int b = (cubeIndex >> marchingCubesEdgeCorners[k][1]) & 1;
        if (a != b) mask = static_cast<uint16_t>(mask | (1 << k));
    }
    return mask;
}

// Row i: the triangles of cube index i as edge numbers, ended by -1 (and
// filled with -1 to its end). Made by makeMarchingCubesTriangles, which
// initGeometryBuffers calls before any surface is built.
extern int8_t marchingCubesTriangles[256][16];
void makeMarchingCubesTriangles();
