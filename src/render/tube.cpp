// The endless tube: a ring buffer of 32 rings of 16 vertices laid along a
// procedurally steered path and joined by 992 textured triangles. The camera
// glides along the path; every 4 camera steps the oldest ring is dropped and
// a new one generated at the far end. The tube has its own fixed-point
// transform and projection and draws far to near without sorting, since the
// segments are already ordered along the path.
//
// Angles are 11-bit sineTable indices (2048 = full turn), sines 16.16.
#include "render/internal.h"
#include "render/ops.h"
#include "render/tube_state.h"

#include <cstring>

uint8_t tubeReverseRequest;

TubeState tubeState;

namespace {

// One shape offset per vertex index j (only those near the top of the ring).
struct ShapeOffset {
    int32_t z, y;
};
constexpr ShapeOffset ringShape[ringVertices] = {
    {-1152, 256},  // 0
    {-512, 128},   // 1
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
    {512, 128},    // 12
    {1152, 256},   // 13
    {2304, 512},   // 14
    {-2304, 512},  // 15
};

inline int32_t sine(int32_t angle) { return sineTable[angle & 2047]; }
inline int32_t cosine(int32_t angle) { return sineTable[(angle & 2047) + 512]; }

// (x, y, z) in the ring's frame turned by the path angles and moved to P.
// Every product is a 64-bit multiply shifted right by 16.
TubeVertex orient(int32_t x, int32_t y, int32_t z, int32_t px, int32_t py, int32_t pz) {
    int32_t c1 = cosine(tubeState.a1), s1 = sine(tubeState.a1);
    int32_t c2 = cosine(tubeState.a2), s2 = sine(tubeState.a2);
    int32_t c3 = cosine(tubeState.a3), s3 = sine(tubeState.a3);
    int32_t y1 = mulShift16(y, c3) - mulShift16(z, s3);
    int32_t z1 = mulShift16(y, s3) + mulShift16(z, c3);
    int32_t y2 = mulShift16(y1, c2) - mulShift16(x, s2);
    int32_t x1 = mulShift16(y1, s2) + mulShift16(x, c2);
    return {wrapAdd(y2, px), wrapAdd(mulShift16(z1, c1) - mulShift16(x1, s1), py),
            wrapAdd(mulShift16(z1, s1) + mulShift16(x1, c1), pz)};
}

void generateRing(int slot) {
    for (int j = 0; j < ringVertices; ++j) {
        int32_t theta = (768 + 128 * j) & 2047;
        int32_t y = mulShift16(sine(theta), ringHalfY) + 256 + randomInt(63);
        int32_t z = mulShift16(cosine(theta), ringHalfZ);
        z += ringShape[j].z;
        y += ringShape[j].y;
        z += randomInt(63);
        tubeState.rings[slot * ringVertices + j] = orient(0, y, z, tubeState.px, tubeState.py, tubeState.pz);
    }
}

}  // namespace

void advanceTubePath() {
    tubeState.n += 2;
    if (tubeReverseRequest == 1 && !tubeState.reversed) {
        tubeState.reversed = 1;
        tubeState.mode = 1;
        tubeState.extraD = 1024;  // half a turn: the camera looks back along the tube
        tubeState.keyframe = 24;
        tubeState.extraE = 512;
    }
    int32_t wave = sineTable[(8 * tubeState.n) & 2047];
    tubeState.a1 = static_cast<int16_t>(tubeState.a1 + (wave >> 10));
    tubeState.a2 = static_cast<int16_t>(tubeState.a2 + (sineTable[(16 * tubeState.n) & 2047] >> 12));
    tubeState.a3 = static_cast<int16_t>(wave >> 11);
    tubeState.py = wrapAdd(tubeState.py, cosine(2 * tubeState.n) >> 8);
    tubeState.px = wrapAdd(tubeState.px, sine(4 * tubeState.n) >> 8);
    TubeVertex f = orient(tubePathStep, 0, 0, 0, 0, 0);
    tubeState.forward[0] = f.x, tubeState.forward[1] = f.y, tubeState.forward[2] = f.z;
    tubeState.px = wrapAdd(tubeState.px, f.x);
    tubeState.py = wrapAdd(tubeState.py, f.y);
    tubeState.pz = wrapAdd(tubeState.pz, f.z);
}

namespace {

void storeRecord(int index) {
    tubeState.records[index] = {tubeState.px, tubeState.py, tubeState.pz, tubeState.a1, tubeState.a2, tubeState.a3};
}

inline uint16_t texturePair(int along, int around) {
    return static_cast<uint16_t>((along & 255) | ((around & 255) << 8));
}

// The 32 triangles joining ring `segment` (previous) and ring `segment + 1`.
void generateFaces(int segment) {
    tubeState.along = static_cast<uint8_t>(tubeState.along + 16);
    int along = tubeState.along;
    TubeFace* face = tubeState.faces + segment * segmentFaces;
    for (int q = 0; q < ringVertices; ++q) {
        int q1 = (q + 1) & 15;
        int w = tubeState.around;
        int32_t prev = segment * ringBytes, cur = (segment + 1) * ringBytes;
        face[0] = {{prev + q * 12, prev + q1 * 12, cur + q1 * 12},
                   {tubeFaceDrawable, tubeFaceSecondFlags},
                   {texturePair(along - 16, w), texturePair(along - 16, w + 16), texturePair(along, w + 16)}};
        face[1] = {{prev + q * 12, cur + q1 * 12, cur + q * 12},
                   {tubeFaceDrawable, tubeFaceSecondFlags},
                   {texturePair(along - 16, w), texturePair(along, w + 16), texturePair(along, w)}};
        face += 2;
        tubeState.around = static_cast<uint8_t>(tubeState.around + 16);
    }
}

inline int32_t interpolate(int32_t a, int32_t b, int32_t s) { return a + (b - a) * s / 4; }

void scroll() {
    tubeState.subStep = 0;
    std::memmove(tubeState.records, tubeState.records + 1, (segmentCount - 1) * sizeof(PathRecord));
    std::memmove(tubeState.rings, tubeState.rings + ringVertices, (ringCount - 1) * ringVertices * sizeof(TubeVertex));
    std::memmove(tubeState.faces, tubeState.faces + segmentFaces, (segmentCount - 1) * segmentFaces * sizeof(TubeFace));
    for (int i = 0; i < (segmentCount - 1) * segmentFaces; ++i)
        for (int32_t& offset : tubeState.faces[i].offsets) offset -= ringBytes;
    storeRecord(segmentCount - 1);
    generateRing(ringCount - 1);
    generateFaces(segmentCount - 1);
    advanceTubePath();
}

void cameraStep() {
    if (tubeState.subStep == cameraStepsPerSegment) scroll();
    int32_t s = tubeState.subStep;
    int k = tubeState.keyframe;
    const PathRecord& angleA = tubeState.records[tubeState.mode == 0 ? k + 1 : k - 2];
    const PathRecord& angleB = tubeState.records[tubeState.mode == 0 ? k + 2 : k - 1];
    tubeState.c1 = -interpolate(angleA.a1, angleB.a1, s) & 2047;
    tubeState.c2 = -interpolate(angleA.a2, angleB.a2, s) & 2047;
    tubeState.c3 = (-interpolate(angleA.a3, angleB.a3, s) - 128) & 2047;
    const PathRecord& from = tubeState.records[k];
    const PathRecord& to = tubeState.records[k + 1];
    tubeState.tx = -interpolate(from.x, to.x, s);
    tubeState.ty = -interpolate(from.y, to.y, s);
    tubeState.tz = -interpolate(from.z, to.z, s);
    tubeState.subStep = s + 1;
}

// a * b - c * d (or +) with 32-bit products kept modulo 2^32, then >> 16.
inline int32_t rotateDifference(int32_t a, int32_t b, int32_t c, int32_t d) {
    return wrapSub(wrapMul(a, b), wrapMul(c, d)) >> 16;
}
inline int32_t rotateSum(int32_t a, int32_t b, int32_t c, int32_t d) {
    return wrapAdd(wrapMul(a, b), wrapMul(c, d)) >> 16;
}

void transformTube() {
    int32_t cos1 = cosine(tubeState.c1), sin1 = sine(tubeState.c1);
    int32_t cos2 = cosine(tubeState.c2), sin2 = sine(tubeState.c2);
    int32_t cos3 = cosine(tubeState.c3), sin3 = sine(tubeState.c3);
    int32_t cosD = cosine(tubeState.extraD), sinD = sine(tubeState.extraD);
    int32_t cosE = cosine(tubeState.extraE), sinE = sine(tubeState.extraE);
    for (int i = 0; i < tubeVertexCount; ++i) {
        const TubeVertex& v = tubeState.rings[i];
        int32_t x = wrapAdd(v.x, tubeState.tx), y = wrapAdd(v.y, tubeState.ty), z = wrapAdd(v.z, tubeState.tz);
        int32_t y1 = rotateDifference(y, cos1, z, sin1);
        int32_t z1 = rotateSum(y, sin1, z, cos1);
        int32_t x1 = rotateDifference(x, cos2, z1, sin2);
        int32_t z2 = rotateSum(x, sin2, z1, cos2);
        int32_t x2 = rotateDifference(x1, sin3, y1, cos3);
        int32_t y2 = rotateSum(x1, cos3, y1, sin3);
        int32_t x3 = rotateDifference(x2, cosD, z2, sinD);
        int32_t z3 = rotateSum(x2, sinD, z2, cosD);
        int32_t y3 = rotateSum(x3, cosE, y2, sinE);
        int32_t x4 = rotateDifference(x3, sinE, y2, cosE);
        int32_t depth = z3 <= -256 ? 1 : z3;
        int32_t divisor = depth + 256;
        tubeState.projected[i] = {shiftLeft(x4, 7) / divisor + 160, 100 - shiftLeft(y3, 7) / divisor, depth};
    }
}

// A coordinate 0 next to one >= 128 lies across the texture's wrap: 255
// keeps the triangle from smearing the whole texture across its width.
inline void repairSeam(int32_t& c, int32_t other1, int32_t other2) {
    if (c == 0 && (other1 >= 128 || other2 >= 128)) c = 255;
}

}  // namespace

void tubeTextureCoords(const TubeFace& face, int32_t u[3], int32_t v[3]) {
    for (int k = 0; k < 3; ++k) {
        u[k] = face.texturePairs[k] >> 8;
        v[k] = face.texturePairs[k] & 255;
    }
    repairSeam(u[0], u[1], u[2]);
    repairSeam(v[0], v[1], v[2]);
    repairSeam(u[2], u[0], u[1]);
    repairSeam(v[2], v[0], v[1]);
    repairSeam(u[1], u[0], u[2]);
    repairSeam(v[1], v[0], v[2]);
}

// Faces of segments 1..30; segment 0 lies behind the camera. Far to near:
// from the last face down while looking forward, from the first up while
// the camera looks back along the tube.
int32_t tubeFaceAt(int32_t position) {
    return tubeState.extraD <= 512 ? tubeFaceCount - 1 - position : segmentFaces + position;
}

namespace {

void drawTubeFace(const TubeFace& face) {
    if ((face.flags[0] & 0xFC) != 0x0C) return;
    const TubeVertex* p[3];
    for (int k = 0; k < 3; ++k) {
        p[k] = tubeState.projected + face.offsets[k] / 12;
        if (p[k]->z <= 1) return;
    }
    int64_t area = int64_t{p[1]->x - p[0]->x} * (p[2]->y - p[0]->y) -
                   int64_t{p[1]->y - p[0]->y} * (p[2]->x - p[0]->x);
    if ((face.flags[0] & 3) == 2 ? area < 0 : area > 0) return;
    int32_t u[3], v[3];
    tubeTextureCoords(face, u, v);
    FillVertex corners[3];
    for (int k = 0; k < 3; ++k) corners[k] = {p[k]->x, p[k]->y, u[k], v[k], 0, 0};
    fillTriangle(&corners[0], &corners[1], &corners[2]);
}

}  // namespace

void allocTubeBuffers() {
    tubeState.rings = static_cast<TubeVertex*>(renderAlloc(tubeVertexCount * sizeof(TubeVertex)));
    tubeState.projected = static_cast<TubeVertex*>(renderAlloc(tubeVertexCount * sizeof(TubeVertex)));
    tubeState.faces = static_cast<TubeFace*>(renderAlloc(tubeFaceSlots * sizeof(TubeFace)));
    // two further vertex-sized buffers belong to the tube's layout; nothing uses them
    renderAlloc(tubeVertexCount * sizeof(TubeVertex));
    renderAlloc(tubeVertexCount * sizeof(TubeVertex));
    tubeState.px = tubeState.py = tubeState.pz = 0;
    tubeState.a1 = tubeState.a2 = tubeState.a3 = 0;
    tubeState.n = 0;
    tubeState.along = 0;
    tubeState.around = 16;
    tubeState.subStep = 0;
    tubeState.keyframe = 1;
    tubeState.mode = 0;
    tubeState.extraD = 0;
    tubeState.extraE = 600;
    tubeState.reversed = 0;
}

// Both presets hold the same generators and 4 camera steps per segment, so
// one serves for both.
void buildTube(int32_t /*preset*/) {
    generateRing(0);
    advanceTubePath();
    for (int i = 0; i < segmentCount; ++i) {
        storeRecord(i);
        generateRing(i + 1);
        generateFaces(i);
        advanceTubePath();
    }
    cameraStep();
}

void advanceTube() { cameraStep(); }

void drawTube() {
    transformTube();
    for (int32_t i = 0; i < tubeFaceCount - segmentFaces; ++i) drawTubeFace(tubeState.faces[tubeFaceAt(i)]);
}
