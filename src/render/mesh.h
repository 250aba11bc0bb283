// The renderer's geometry records and the mesh pipeline: objects built from
// MeshSources, the look-at camera, submitObject's transform/cull/append, the
// radix-sorted FaceList and drawFaceList. Also the shared sine table and the
// renderer's one pseudo-random generator with the point scatterers.
//
// Number formats: positions are Fixed16 (16.16 in int32, 1.0 = 65536);
// normals are int32 vectors of length about 32768; object angles are float
// radians; the camera record is float with its roll in degrees.
//
// Everything here runs on the worker thread only and keeps its working values
// in globals (not re-entrant).
#pragma once

#include <cstdint>

using Fixed16 = int32_t;
constexpr Fixed16 fixedOne = 65536;

// Converts a real number written in the source into Fixed16 (exact for the
// constants the show uses: whole numbers and simple fractions).
constexpr Fixed16 toFixed(double value) { return static_cast<Fixed16>(value * 65536.0); }

// ---- records ----------------------------------------------------------------

// Input of createObject (kind 0), laid out as a flat int32 array:
// {vertexCount, faceCount, vertexCount x {x, y, z} (Fixed16),
//  faceCount x {a, b, c} (vertex indices)}. The last face is a terminator
// {0, 0, 0}: computeObjectNormals and applyObjectDefaults skip it.
struct MeshSource {
    int32_t vertexCount;
    int32_t faceCount;
    // vertex then face words follow in memory
};

// The vertex and face words behind a MeshSource header.
inline const int32_t* meshSourceVertices(const MeshSource* source) {
    return reinterpret_cast<const int32_t*>(source + 1);
}
inline const int32_t* meshSourceFaces(const MeshSource* source) {
    return meshSourceVertices(source) + 3 * source->vertexCount;
}

struct MeshVertex {
    Fixed16 x, y, z;     // model space
    Fixed16 cx, cy, cz;  // deformed position (deformer), then camera space (submitObject)
    int32_t sx, sy;      // screen position << 16; sx also counts adjacent faces in computeObjectNormals
    int32_t u, v;        // texture coordinates in texels, used modulo 256
    int32_t nx, ny, nz;  // vertex normal, length about 32768
    int32_t tnx, tny, tnz;  // camera-space normal
};

// faceFlags bits. The low two bits choose the back-face test: 0 or 1 drop
// the faces turned away from the eye, 2 drops those turned towards it (the
// inside of a sky sphere), 3 keeps both sides.
constexpr int32_t faceCullMask = 3;
constexpr int32_t faceCullBack = 1;
constexpr int32_t faceCullReversed = 2;
constexpr int32_t faceCullNone = 3;
constexpr int32_t facePointSprite = 0x1000;
constexpr int32_t faceSingleEnvTexel = 0x8000;

// How a face is filled (the rasteriser's fill selection, raster.cpp): with
// the texture alone, or with the texture and the environment texture, the
// two averaged or added (envAdditive), either written or added to the
// frame (addToTarget).
enum ShadeMode : int32_t {
    shadeTexture = 0,
    shadeTextureAndEnv = 2,
};

// How createObject gives a new object's source vertices their texture
// coordinates from their model positions.
enum UvMapping : int32_t {
    uvKeep = 0,         // as the source has them (a copied object's)
    uvSpherical = 1,    // from the angles about the z axis and off it
    uvCylindrical = 2,  // u along y, v from the angle about y
};

struct MeshFace {
    MeshVertex* v0;
    MeshVertex* v1;
    MeshVertex* v2;
    int32_t nx, ny, nz;  // face normal, length 32768
    const uint32_t* texture;
    const uint32_t* envTexture;
    int32_t faceFlags;
    int32_t shadeMode;  // a ShadeMode
    int32_t addToTarget;
    int32_t envAdditive;
};

struct MeshObject;
using Deformer = void (*)(MeshObject* object);

// Scenes read and write vertexCount, faceCount, phase, position and angles.
struct MeshObject {
    int32_t vertexCount;  // source vertices + pointCount + 1 spare
    int32_t faceCount;    // source faces (terminator included) + pointCount
    int32_t pointCount;
    MeshVertex* vertices;
    MeshFace* faces;
    int32_t shadeMode;
    int32_t faceFlags;
    Deformer deformer;  // null = none
    int32_t phase;      // read by the deformers; advanceObjectPhase adds to it
    const uint32_t* texture;
    const uint32_t* envTexture;
    Fixed16 positionX, positionY, positionZ;
    float angleX, angleY, angleZ;  // radians
    int32_t worldMatrix[12];   // 3x4 row-major, Fixed16, rebuilt by submitObject
    int32_t normalMatrix[12];  // rotation only, Fixed16
};

// The material given to new objects and faces. Written by the scenes (a
// whole record by designated initialisers, or single fields between two
// objects), loadObjectDefaults and createScratchObject; read by createObject
// and applyObjectDefaults. A field left out of a record is zero; the
// comments give the values after set-up.
struct ObjectDefaults {
    ShadeMode shadeMode = shadeTexture;  // shadeTextureAndEnv
    int32_t addToTarget = 0;             // 0; 1 adds the face to the frame
    const uint32_t* texture = nullptr;     // texture slot 8
    const uint32_t* envTexture = nullptr;  // lightMapTexture
    int32_t faceFlags = 0;               // faceCullBack
    Deformer deformer = nullptr;         // none
    UvMapping uvMapping = uvKeep;        // uvCylindrical
    int32_t envAdditive = 0;             // 1; 0 averages texture and environment
    Fixed16 scaleX = 0, scaleY = 0, scaleZ = 0;  // 1.0, 4.0, 1.0: applied to the source vertices
    const uint32_t* pointTexture = nullptr;      // texture slot 8: the texture of an object's point sprites
    int32_t skipNormals = 0;  // 0; createScratchObject alone sets it while it builds
};

extern ObjectDefaults objectDefaults;

// 28 bytes, copied whole by setCamera. Positions in world units, roll in degrees.
struct CameraRecord {
    float eyeX, eyeY, eyeZ;
    float targetX, targetY, targetZ;
    float roll;
};

// The renderer's camera record (written by setCamera) and the matrices
// updateCamera builds from it: 3x4 row-major float, p' = M.p + t.
extern CameraRecord cameraRecord;
extern float viewRotation[12];   // Vr, zero translation
extern float viewMatrix[12];     // V = [Vr | Vr.(-eye)]
extern float surfaceMatrix[12];  // S: Vr at negated yaw, pitch and roll

// One FaceList entry: faces are drawn from the largest depthKey down.
struct FaceEntry {
    uint32_t depthKey;
    MeshFace* face;
};

// A frame holds at most this many visible faces: submitObject drops the
// faces that would be appended past the buffer.
constexpr int faceListCapacity = 4096;

struct FaceList {
    FaceEntry* first;   // sorted result ends here
    FaceEntry* second;  // radix sort's other buffer
    FaceEntry* append;  // next free entry of first
    int32_t count;      // stored by sortFaceList, used by drawFaceList
};

extern FaceList faceList;

// ---- shared tables and randomness ------------------------------------------

// 2048 steps per turn, amplitude 65536; entries 2048..2559 repeat 0..511 so
// that cos(i) = sineTable[i + 512] for any i in 0..2047. Index with (a & 2047).
extern int32_t sineTable[2560];

// The renderer's random generator, one 32-bit state shared by all its users
// (scatterers, falling particles, the tube's rings) for the whole run:
// state = state * 129 + 0x361962E9 (mod 2^32); returns (state >> 16) % n.
// Requires 1 <= n <= 65535.
extern uint32_t randomState;
int32_t randomInt(int32_t n);

// The mesh the geometry builders fill: 5001 vertices and 5000 faces.
extern MeshObject* scratchObject;

// The built-in 16-ring cylinder (256 vertices, 240 faces).
extern const MeshSource* const ringCylinderSource;

// Point scatterers and the falling particles; they use these globals.
extern int32_t cubeScatterRange;   // initially 1 (scenes set 800)
extern int32_t discScatterRadius;  // 70
// The height at which a falling particle goes back onto the disc at -700.0.
constexpr Fixed16 particleFloor = toFixed(700.0);

void scatterPointsInDisc(MeshObject* object);
void scatterPointsInCube(MeshObject* object);
void updateFallingParticles(MeshObject* object);

// ---- objects ------------------------------------------------------------------

constexpr int sourceKindMesh = 0;    // source is a MeshSource
constexpr int sourceKindObject = 1;  // source is a MeshObject (copy)

MeshObject* createObject(const void* source, int32_t pointCount, int32_t sourceKind);
void computeObjectNormals(MeshObject* object, int32_t fromDeformed);
void advanceObjectPhase(MeshObject* object, int32_t delta);
void loadObjectDefaults(MeshObject* object);
void applyObjectDefaults(MeshObject* object);

// Deformers: write cx, cy, cz of every vertex from x, y, z and the phase,
// then recompute the normals from them.
void wobbleDeformerA(MeshObject* object);
void wobbleDeformerB(MeshObject* object);

// ---- camera and face pipeline ----------------------------------------------

void setCamera(const CameraRecord* camera);
void updateCamera();

void resetFaceList();
void submitObject(MeshObject* object);
void sortFaceList();
void drawFaceList();
