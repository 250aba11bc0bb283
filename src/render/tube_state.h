// The tube's records and state, shared by tube.cpp and its tests.
#pragma once

#include <cstdint>

constexpr int ringVertices = 16;
constexpr int ringCount = 32;
constexpr int segmentCount = ringCount - 1;
constexpr int segmentFaces = 2 * ringVertices;
constexpr int tubeFaceCount = segmentCount * segmentFaces;  // 992
constexpr int tubeFaceSlots = 1024;
constexpr int tubeVertexCount = ringCount * ringVertices;  // 512
constexpr int32_t tubePathStep = 1500;
constexpr int32_t ringHalfY = 2304;
constexpr int32_t ringHalfZ = 2048;
constexpr int cameraStepsPerSegment = 4;
constexpr int32_t ringBytes = ringVertices * 12;  // vertex offsets are byte offsets of {x, y, z}

constexpr uint8_t tubeFaceDrawable = 0x0E;  // (flags & 0xFC) = 0x0C: drawable; (flags & 3) = 2: keep area >= 0
constexpr uint8_t tubeFaceSecondFlags = 0x3F;

struct TubeFace {
    int32_t offsets[3];
    uint8_t flags[2];
    uint16_t texturePairs[3];  // low byte along the tube, high byte around it
};
static_assert(sizeof(TubeFace) == 20);

struct TubeVertex {
    int32_t x, y, z;  // ring vertex; in the projected buffer sx, sy, depth
};

struct PathRecord {
    int32_t x, y, z;
    int16_t a1, a2, a3;
};

struct TubeState {
    TubeVertex* rings;
    TubeVertex* projected;
    TubeFace* faces;
    // path
    int32_t px, py, pz;
    int16_t a1, a2, a3;
    int32_t n;
    uint8_t along, around;
    int32_t forward[3];
    PathRecord records[segmentCount];
    // camera
    int32_t subStep;
    int32_t keyframe;
    int32_t mode;
    int32_t extraD, extraE;
    int32_t reversed;
    int32_t tx, ty, tz;
    int32_t c1, c2, c3;
};

extern TubeState tubeState;

// One step of the path: n += 2, the reverse request, new angles, the drift
// and the forward step of tubePathStep units.
void advanceTubePath();
// A face's texture coordinates (u around, v along) with the seam repaired.
void tubeTextureCoords(const TubeFace& face, int32_t u[3], int32_t v[3]);
// The index of the face drawn at the given position of drawTube's order.
int32_t tubeFaceAt(int32_t position);
