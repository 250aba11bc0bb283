// The renderer's frame buffers, frame completion with the motion blend, the
// small full-frame operations, and the set-up of the buffers and tables.
#include "display/present.h"
#include "render/internal.h"
#include "render/ops.h"
#include "render/setup.h"
#include "texgen/bank.h"
#include "texgen/texture_slots.h"
#include "timeline/arena.h"

#include <cmath>
#include <cstring>

uint32_t* renderTarget;
uint32_t* previousFrame;
uint32_t* offscreenFrame;
uint32_t* offscreenFrameHome;

const uint32_t* currentTexture;
const uint32_t* currentEnvTexture;
int32_t fillShadeMode;
int32_t fillAddToTarget;
int32_t fillEnvAdditive;
int32_t fillSingleEnvTexel;
int32_t blendMode;

uint32_t greyRamp[256];
const uint32_t* lightMapTexture;
int32_t sineTable[2560];

namespace {

constexpr uint32_t frameBytes = screenPixels * 4;  // 256,000
// The first frame buffer sits 100 lines into a block of twice its size.
constexpr uint32_t firstFrameBlockBytes = 2 * frameBytes;
constexpr uint32_t firstFrameOffset = 100 * 1280;

}  // namespace

// Every renderer buffer starts zero-filled. The arena does not clear (the
// texture generator hands its scratch memory back to it), so this does.
void* renderAlloc(uint32_t size) {
    void* block = arenaAlloc(size);
    std::memset(block, 0, size);
    return block;
}

void presentRenderTarget() { presentFrame(renderTarget); }

void clearRenderTarget() { std::memset(renderTarget, 0, frameBytes); }

void clearRenderFrames() {
    if (renderTarget == offscreenFrameHome) swapRenderTarget();
    std::memset(renderTarget, 0, frameBytes);
    std::memset(previousFrame, 0, frameBytes);
    std::memset(offscreenFrame, 0, frameBytes);
}

void swapRenderTarget() {
    uint32_t* drawn = renderTarget;
    renderTarget = offscreenFrame;
    offscreenFrame = drawn;
}

// Each picture decays over the following frames: the fresh frame weighs one
// quarter, the last shown frame three quarters.
void finishFrame() {
    if (renderTarget == offscreenFrameHome) return;
    renderKernels->motionBlend(renderTarget, previousFrame, screenPixels);
    presentRenderTarget();
    uint32_t* shown = renderTarget;
    renderTarget = previousFrame;
    previousFrame = shown;
}

void crossFade(const uint32_t* a, const uint32_t* b, uint32_t* dst, int32_t t) {
    renderKernels->crossFade(a, b, dst, screenPixels, t);
}

void applyAlphaGlow() { renderKernels->alphaGlow(renderTarget, screenPixels); }

void addColourToPixels(uint32_t* pixels, int32_t count, uint32_t colour) {
    renderKernels->addColour(pixels, count, colour);
}

void fadePixelsByOne(uint32_t* pixels, int32_t count) { renderKernels->fadeByOne(pixels, count); }

void makeAlphaFromBrightness(const uint32_t* source, uint32_t* destination) {
    for (int32_t i = 0; i < texturePixels; ++i) {
        uint32_t texel = source[i];
        uint32_t brightness = (byteOf(texel, 0) + byteOf(texel, 1) + byteOf(texel, 2)) / 3;
        destination[i] |= brightness << 24;
    }
}

void setBlendNormal() { blendMode = 0; }
void setBlendAlternate() { blendMode = 1; }

// ---- randomness and the point scatterers --------------------------------------

uint32_t randomState;
int32_t cubeScatterRange = 1;
int32_t discScatterRadius = 70;

int32_t randomInt(int32_t n) {
    randomState = randomState * 129u + 0x361962E9u;
    return static_cast<int32_t>((randomState >> 16) % static_cast<uint32_t>(n));
}

namespace {

// The points are the pointCount vertices after the source vertices; the
// spare vertex after them is not a point.
MeshVertex* firstPoint(MeshObject* object) {
    return object->vertices + (object->vertexCount - object->pointCount - 1);
}

// x and z on a disc of discScatterRadius: the angle is drawn first, then the radius.
void placeOnDisc(MeshVertex* point) {
    double angle = randomInt(1024) / 163.0;
    int32_t radius = randomInt(discScatterRadius);
    point->x = roundToInt32(std::cos(angle) * radius * 65536.0);
    point->z = roundToInt32(std::sin(angle) * radius * 65536.0);
}

}  // namespace

void scatterPointsInDisc(MeshObject* object) {
    MeshVertex* points = firstPoint(object);
    for (int32_t i = object->pointCount - 1; i >= 0; --i) {
        placeOnDisc(&points[i]);
        int32_t a = randomInt(700);
        int32_t b = randomInt(700);
        points[i].y = (b - a) * fixedOne;
    }
}

void scatterPointsInCube(MeshObject* object) {
    MeshVertex* points = firstPoint(object);
    for (int32_t i = object->pointCount - 1; i >= 0; --i) {
        Fixed16* coordinates[3] = {&points[i].x, &points[i].y, &points[i].z};
        for (Fixed16* coordinate : coordinates) {
            int32_t a = randomInt(cubeScatterRange);
            int32_t b = randomInt(cubeScatterRange);
            *coordinate = (a - b) * fixedOne;
        }
    }
}

void updateFallingParticles(MeshObject* object) {
    MeshVertex* points = firstPoint(object);
    for (int32_t i = 0; i < object->pointCount; ++i) {
        Fixed16 fallen = wrapAdd(points[i].y, toFixed(6.0));
        if (fallen < particleFloor) {
            points[i].y = fallen;
        } else {
            placeOnDisc(&points[i]);
            points[i].y = toFixed(-700.0);
        }
    }
}

// ---- tables ------------------------------------------------------------------

void buildSineTable() {
    constexpr double pi = 3.14159265358979323846;
    for (int i = 0; i < 512; ++i) sineTable[i] = roundToInt32(std::sin(i * pi / 1024) * 65536.0);
    for (int i = 0; i < 512; ++i) {
        sineTable[512 + i] = sineTable[511 - i];
        sineTable[1024 + i] = -sineTable[i];
        sineTable[1536 + i] = -sineTable[511 - i];
        sineTable[2048 + i] = sineTable[i];
    }
}

// A soft highlight: 255 near the centre, 16 along the edges, grey, alpha 0.
void buildLightMap() {
    uint32_t* map = static_cast<uint32_t*>(renderAlloc(texturePixels * 4));
    // 3.14 / 256 as a float32 constant; its products with the texel
    // coordinates are exact in double precision
    const double k = static_cast<double>(0.0122656254f);
    for (int y = 0; y < 256; ++y) {
        double sy = std::sin(y * k);
        for (int x = 0; x < 256; ++x) {
            double sx = std::sin(x * k);
            double product = sx * sy;
            uint32_t g = static_cast<uint32_t>(roundToInt32(product * product * product * 239.0 + 16.0));
            map[y * 256 + x] = g * 0x010101u;
        }
    }
    lightMapTexture = map;
}

uint8_t rayFalloff[2048];

void setRayFalloff(float divisor) {
    for (int i = 0; i < 2048; ++i) {
        int32_t q = roundToInt32(i / static_cast<double>(divisor));
        rayFalloff[i] = static_cast<uint8_t>(q >= 256 ? 255 : q);
    }
}

// ---- the built-in cylinder ---------------------------------------------------------

namespace {

constexpr int ringVertexCount = 256;
constexpr int ringFaceCount = 240;
int32_t ringCylinderWords[2 + 3 * ringVertexCount + 3 * ringFaceCount];

void buildRingCylinder() {
    constexpr double pi = 3.14159265358979323846;
    int32_t* w = ringCylinderWords;
    *w++ = ringVertexCount;
    *w++ = ringFaceCount;
    for (int r = 0; r < 16; ++r) {
        for (int j = 0; j < 12; ++j) {
            *w++ = roundToInt32(std::cos(j * pi / 6) * 500 * 65536);
            *w++ = (-600 + 75 * r) * fixedOne;
            *w++ = roundToInt32(std::sin(j * pi / 6) * 500 * 65536);
        }
    }
    for (int i = 192; i < ringVertexCount; ++i) *w++ = 0, *w++ = 0, *w++ = 0;
    for (int r = 0; r < 15; ++r) {
        int32_t base = 12 * r;
        for (int s = 0; s < 6; ++s) {
            int32_t k = r + 2 * s;
            *w++ = base + k % 12;
            *w++ = base + 12 + (k + 1) % 12;
            *w++ = base + 12 + (k + 2) % 12;
            *w++ = base + k % 12;
            *w++ = base + (k + 1) % 12;
            *w++ = base + 12 + (k + 2) % 12;
        }
    }
    for (int f = 180; f < ringFaceCount; ++f) *w++ = 0, *w++ = 0, *w++ = 0;
}

// The scratch mesh's source: a {5000, 5000} header followed by zeros, so
// that every position starts at 0 and every face at vertex 0 until the
// geometry builders overwrite them. Zero-initialised (no 120 KB of zeros
// in the program file); createScratchObject writes the header.
constexpr int32_t scratchVertexCount = 5000;
constexpr int32_t scratchFaceCount = 5000;
int32_t scratchSourceWords[2 + 3 * scratchVertexCount + 3 * scratchFaceCount];

}  // namespace

const MeshSource* const ringCylinderSource = reinterpret_cast<const MeshSource*>(ringCylinderWords);
MeshObject* scratchObject;

// ---- set-up ------------------------------------------------------------------------

void initRenderer() {
    buildRingCylinder();
    uint8_t* firstBlock = static_cast<uint8_t*>(renderAlloc(firstFrameBlockBytes));
    renderTarget = reinterpret_cast<uint32_t*>(firstBlock + firstFrameOffset);
    previousFrame = static_cast<uint32_t*>(renderAlloc(frameBytes));
    offscreenFrame = static_cast<uint32_t*>(renderAlloc(frameBytes));
    offscreenFrameHome = offscreenFrame;
    allocFaceList();
    for (uint32_t i = 0; i < 256; ++i) greyRamp[i] = i * 0x010101u;
    buildSineTable();
}

void createScratchObject() {
    objectDefaults.shadeMode = shadeTextureAndEnv;
    objectDefaults.addToTarget = 0;
    objectDefaults.texture = textureSlots[slotCyanClouds];
    objectDefaults.envTexture = lightMapTexture;
    objectDefaults.faceFlags = faceCullBack;
    objectDefaults.deformer = nullptr;
    objectDefaults.uvMapping = uvCylindrical;
    objectDefaults.envAdditive = 1;
    objectDefaults.scaleX = toFixed(1.0);
    objectDefaults.scaleY = toFixed(4.0);
    objectDefaults.scaleZ = toFixed(1.0);
    objectDefaults.pointTexture = textureSlots[slotCyanClouds];
    objectDefaults.skipNormals = 1;
    scratchSourceWords[0] = scratchVertexCount;
    scratchSourceWords[1] = scratchFaceCount;
    scratchObject = createObject(scratchSourceWords, 0, sourceKindMesh);
    objectDefaults.skipNormals = 0;
}

void allocFaceList() {
    faceList.first = static_cast<FaceEntry*>(renderAlloc(faceListCapacity * sizeof(FaceEntry)));
    faceList.second = static_cast<FaceEntry*>(renderAlloc(faceListCapacity * sizeof(FaceEntry)));
    faceList.append = faceList.first;
    faceList.count = 0;
}

void runRendererSetUp() {
    initRenderer();
    buildSineTable();
    buildLightMap();
    createScratchObject();
    allocTubeBuffers();
    allocFaceList();
    buildRayPathTable();
}
