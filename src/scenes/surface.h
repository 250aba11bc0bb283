// The geometry builders: iso-surfaces of scalar fields polygonised with a
// surface-following marching cubes on a 32 x 32 x 32 sample grid, written
// straight into the renderer's scratchObject.
//
// Grid point (gx, gy, gz), each 0..31, lies at world position
// ((gx - 15) * 30, (gy - 15) * 30, (gz - 15) * 30); field routines see it in
// cell units relative to the centre, as the integers (gx - 15, gy - 15,
// gz - 15). Cells are named by their lowest corner and exist for 0..30 on
// every axis. A sample below isoLevel (1.0) is outside, any other inside.
//
// buildImplicitSurface walks from each seed along +x until it meets the
// surface and then follows the surface from cell to cell through the edges
// it crosses, caching every sample and every edge vertex. A reset walk from
// the same seeds then clears the visited marks and cache entries it set, so
// that between builds every cell is unvisited and every cache entry null.
//
// The walks run on explicit stacks but visit the cells in exactly the order
// of the depth-first description (marchCell recursing into the three
// neighbours of each crossed edge). Once scratchObject is full (5000 vertices
// and 4999 faces, so that the counts written with their +1 stay within its
// 5001 vertices and 5000 faces) no further vertex or face is written; the
// walk itself still covers the whole sheet so that the reset stays exact.
//
// Everything here runs on the worker thread. The scenes write fieldCallback,
// seedCount and seeds before a build; the builder alone writes the rest.
#pragma once

#include "render/mesh.h"

#include <cstdint>

constexpr int32_t surfaceGridSize = 32;
constexpr int32_t surfaceCellCount = 31;  // cells per axis
constexpr int32_t surfaceGridPoints = surfaceGridSize * surfaceGridSize * surfaceGridSize;
constexpr int32_t surfaceCellWorldUnits = 30;
constexpr int32_t surfaceMaxSeeds = 6;
// What the builder may write into scratchObject.
constexpr int32_t surfaceVertexCapacity = 5000;
constexpr int32_t surfaceFaceCapacity = 4999;
// "Not sampled yet" (any NaN means the same).
constexpr float surfaceUnsampled = 4294967296.0f;

using FieldRoutine = float (*)(int32_t gx, int32_t gy, int32_t gz);

struct SurfaceSeed {
    float x, y, z;  // cell units relative to the centre; also the blob centres
};

struct SurfaceGrid {
    float* fieldSamples;             // 32,768 samples, index (gz * 32 + gy) * 32 + gx
    uint32_t* visitedCells;          // bit gx of word gz * 32 + gy
    MeshVertex** edgeVertexCache;    // index ((gz * 32 + gy) * 32 + gx) * 3 + axis
    float isoLevel;                  // 1.0 during a build
    FieldRoutine fieldCallback;      // set by the scene before each build
    int32_t seedCount;               // initially 6
    SurfaceSeed seeds[surfaceMaxSeeds];
    MeshVertex* vertexCursor;        // next vertex of scratchObject
    MeshFace* faceCursor;            // next face of scratchObject
    int32_t resetFound;              // set by clearCell when it meets a cached vertex
};

extern SurfaceGrid surfaceGrid;

// Allocates the three grid buffers (samples 0xFF bytes, marks and cache
// zero). Called once before anything else; false when memory ran out.
bool initGeometryBuffers();

// Builds the surface of fieldCallback from the seeds into scratchObject and
// resets the bookkeeping; afterwards scratchObject's vertexCount and
// faceCount are the vertices and faces written, each plus one.
void buildImplicitSurface();

// The walks' single steps, public for the tests. marchCell: 0 outside the
// grid or no surface in the cell, 1 polygonised (and its whole sheet
// followed), 2 already visited. clearCell: 0 outside the grid or not
// visited, else 1 (and everything reachable through cached edges cleared).
int32_t marchCell(int32_t gx, int32_t gy, int32_t gz);
int32_t clearCell(int32_t gx, int32_t gy, int32_t gz);

// The neighbours across each cell edge, as offsets, in visiting order.
extern const int8_t surfaceEdgeNeighbours[12][3][3];
// Cache key of each cell edge: offset of its start point and its axis.
extern const int8_t surfaceEdgeKeys[12][4];
// Corner offsets of a cell, corners 0..7.
extern const int8_t surfaceCornerOffsets[8][3];

// ---- fields ----------------------------------------------------------------------
// Primitives: centre (cx, cy, cz) and strength s, sample point (x, y, z) in
// cell units; float arithmetic.
float sphereField(float cx, float cy, float cz, float s, int32_t x, int32_t y, int32_t z);
float roundedCubeField(float cx, float cy, float cz, float s, int32_t x, int32_t y, int32_t z);
float slabCylinderField(float cx, float cy, float cz, float s, int32_t x, int32_t y, int32_t z);
float discField(float cx, float cy, float cz, float s, int32_t x, int32_t y, int32_t z);
// A ball of radius 5 cells (5 / r) with a half-disc fin of radius 10 on the
// half-plane y = 0, x < 0 and scattered doubled points; s is ignored.
float spikyField(float cx, float cy, float cz, float s, int32_t x, int32_t y, int32_t z);

// Strengths of the blob pool's blobs (seeds 5 and 4: A; seeds 0, 2, 1: B).
extern float blobStrengthA;
extern float blobStrengthB;

// Routines for fieldCallback: they take the grid indices (gx, gy, gz) of a
// sample point and evaluate their primitives at (gx - 15, gy - 15, gz - 15).
float roomField(int32_t gx, int32_t gy, int32_t gz);
float blobPoolField(int32_t gx, int32_t gy, int32_t gz);
float smallBallField(int32_t gx, int32_t gy, int32_t gz);
float cubeTrioField(int32_t gx, int32_t gy, int32_t gz);
float ballField(int32_t gx, int32_t gy, int32_t gz);
float pillarField(int32_t gx, int32_t gy, int32_t gz);
float spikyBallField(int32_t gx, int32_t gy, int32_t gz);
