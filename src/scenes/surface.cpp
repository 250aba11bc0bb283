// The surface-following marching cubes: the build walk, the reset walk and
// the vertex on a crossed edge.
#include "scenes/surface.h"

#include "content/scene_marching_cubes.h"
#include "scenes/scene_math.h"
#include "scenes/scenes.h"

#include <cstdlib>
#include <cstring>

SurfaceGrid surfaceGrid = {
    nullptr, nullptr, nullptr, 1.0f, nullptr, surfaceMaxSeeds, {}, nullptr, nullptr, 0,
};

const int8_t surfaceCornerOffsets[8][3] = {
    {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
};

// {dx, dy, dz, axis} of the grid point where each edge's cache entry lives.
const int8_t surfaceEdgeKeys[12][4] = {
    {0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}, {1, 0, 1, 1},
    {0, 1, 1, 0}, {0, 0, 1, 1}, {0, 0, 0, 2}, {1, 0, 0, 2}, {1, 1, 0, 2}, {0, 1, 0, 2},
};

const int8_t surfaceEdgeNeighbours[12][3][3] = {
    {{0, -1, -1}, {0, 0, -1}, {0, -1, 0}},   // 0
    {{1, 0, -1}, {0, 0, -1}, {1, 0, 0}},     // 1
    {{0, 1, -1}, {0, 0, -1}, {0, 1, 0}},     // 2
    {{-1, 0, -1}, {0, 0, -1}, {-1, 0, 0}},   // 3
    {{0, -1, 1}, {0, 0, 1}, {0, -1, 0}},     // 4
    {{1, 0, 1}, {0, 0, 1}, {1, 0, 0}},       // 5
    {{0, 1, 1}, {0, 0, 1}, {0, 1, 0}},       // 6
    {{-1, 0, 1}, {0, 0, 1}, {-1, 0, 0}},     // 7
    {{0, -1, 0}, {-1, 0, 0}, {-1, -1, 0}},   // 8
    {{0, -1, 0}, {1, -1, 0}, {1, 0, 0}},     // 9
    {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}},       // 10
    {{0, 1, 0}, {-1, 1, 0}, {-1, 0, 0}},     // 11
};

namespace {

// Stands in the cache for an edge vertex that found scratchObject full:
// the edge counts as carrying a vertex (so the reset walk passes through it)
// but no face that needs it is written.
MeshVertex droppedVertex;

// A cell on one of the walks' stacks, with how far its loop over the edges
// (and their three neighbours) has got. Every cell is on a stack at most
// once per walk, so the stack never holds more than all the cells.
struct WalkFrame {
    int8_t gx, gy, gz;
    uint8_t edge;       // next edge to look at
    uint8_t neighbour;  // next neighbour of that edge
    uint16_t edges;     // marchCell: the cell's crossed edges
};

WalkFrame walkStack[surfaceCellCount * surfaceCellCount * surfaceCellCount];

inline bool insideCells(int32_t gx, int32_t gy, int32_t gz) {
    return static_cast<uint32_t>(gx) < surfaceCellCount && static_cast<uint32_t>(gy) < surfaceCellCount &&
           static_cast<uint32_t>(gz) < surfaceCellCount;
}

inline int32_t pointIndex(int32_t gx, int32_t gy, int32_t gz) { return (gz * surfaceGridSize + gy) * surfaceGridSize + gx; }

inline bool isUnsampled(float sample) { return sample == surfaceUnsampled || sample != sample; }

inline int32_t cacheIndex(int32_t gx, int32_t gy, int32_t gz, int edge) {
    const int8_t* key = surfaceEdgeKeys[edge];
    return pointIndex(gx + key[0], gy + key[1], gz + key[2]) * 3 + key[3];
}

inline uint32_t* visitedWord(int32_t gy, int32_t gz) {
    return &surfaceGrid.visitedCells[gz * surfaceGridSize + gy];
}

int32_t absolute(int32_t value) { return value < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(value)) : value; }

// The vertex on edge `edge` of the cell whose corner positions and samples
// are given, from corner A (the edge's first corner) towards corner B.
void edgeVertex(MeshVertex* vertex, int edge, const float positions[8][3], const float samples[8]) {
    int a = marchingCubesEdgeCorners[edge][0];
    int b = marchingCubesEdgeCorners[edge][1];
    int axis = surfaceEdgeKeys[edge][3];
    float t = (surfaceGrid.isoLevel - samples[a]) / (samples[b] - samples[a]);
    float p[3] = {positions[a][0], positions[a][1], positions[a][2]};
    p[axis] = positions[a][axis] + t * (positions[b][axis] - positions[a][axis]);
    int32_t fixed[3];
    for (int i = 0; i < 3; ++i) fixed[i] = truncToInt32(p[i] * 65536.0f);
    vertex->x = vertex->cx = fixed[0];
    vertex->y = vertex->cy = fixed[1];
    vertex->z = vertex->cz = fixed[2];
    vertex->u = (absolute(fixed[0] + fixed[2]) >> 18) & 255;
    vertex->v = (absolute(fixed[2] + fixed[1]) >> 18) & 255;
}

// marchCell without its recursion: marks the cell, samples its corners and
// writes its vertices and faces. Returns as marchCell does; on 1, *crossed
// holds the cell's crossed edges, whose neighbours the caller visits next.
int32_t polygoniseCell(int32_t gx, int32_t gy, int32_t gz, uint16_t* crossed) {
    if (!insideCells(gx, gy, gz)) return 0;
    uint32_t* word = visitedWord(gy, gz);
    uint32_t bit = 1u << gx;
    if (*word & bit) return 2;
    *word |= bit;

    float samples[8];
    int cubeIndex = 0;
    for (int k = 0; k < 8; ++k) {
        const int8_t* d = surfaceCornerOffsets[k];
        float& sample = surfaceGrid.fieldSamples[pointIndex(gx + d[0], gy + d[1], gz + d[2])];
        if (isUnsampled(sample)) sample = surfaceGrid.fieldCallback(gx + d[0], gy + d[1], gz + d[2]);
        samples[k] = sample;
        if (sample < surfaceGrid.isoLevel) cubeIndex |= 1 << k;
    }
    uint16_t edges = marchingCubesEdgeMask(cubeIndex);
    if (edges == 0) return 0;

    float positions[8][3];
    for (int k = 0; k < 8; ++k) {
        const int8_t* d = surfaceCornerOffsets[k];
        positions[k][0] = static_cast<float>((gx + d[0] - 15) * surfaceCellWorldUnits);
        positions[k][1] = static_cast<float>((gy + d[1] - 15) * surfaceCellWorldUnits);
        positions[k][2] = static_cast<float>((gz + d[2] - 15) * surfaceCellWorldUnits);
    }

    MeshVertex* const vertexEnd = scratchObject->vertices + surfaceVertexCapacity;
    MeshVertex* cellVertices[12] = {};
    for (int e = 0; e < 12; ++e) {
        if (!(edges & (1 << e))) continue;
        MeshVertex*& cached = surfaceGrid.edgeVertexCache[cacheIndex(gx, gy, gz, e)];
        if (!cached) {
            if (surfaceGrid.vertexCursor < vertexEnd) {
                edgeVertex(surfaceGrid.vertexCursor, e, positions, samples);
                cached = surfaceGrid.vertexCursor++;
            } else {
                cached = &droppedVertex;
            }
        }
        cellVertices[e] = cached;
    }

    MeshFace* const faceEnd = scratchObject->faces + surfaceFaceCapacity;
    const int8_t* row = marchingCubesTriangles[cubeIndex];
    for (int i = 0; row[i] != -1; i += 3) {
        MeshVertex* v0 = cellVertices[row[i]];
        MeshVertex* v1 = cellVertices[row[i + 1]];
        MeshVertex* v2 = cellVertices[row[i + 2]];
        if (v0 == &droppedVertex || v1 == &droppedVertex || v2 == &droppedVertex) continue;
        if (surfaceGrid.faceCursor >= faceEnd) continue;
        MeshFace* face = surfaceGrid.faceCursor++;
        face->v0 = v0;
        face->v1 = v1;
        face->v2 = v2;
    }
    *crossed = edges;
    return 1;
}

// clearCell without its recursion: steps 1 and 2.
bool unmarkCell(int32_t gx, int32_t gy, int32_t gz) {
    if (!insideCells(gx, gy, gz)) return false;
    uint32_t* word = visitedWord(gy, gz);
    uint32_t bit = 1u << gx;
    if (!(*word & bit)) return false;
    *word &= ~bit;
    return true;
}

WalkFrame frameFor(int32_t gx, int32_t gy, int32_t gz, uint16_t edges) {
    return {static_cast<int8_t>(gx), static_cast<int8_t>(gy), static_cast<int8_t>(gz), 0, 0, edges};
}

}  // namespace

bool initGeometryBuffers() {
    makeMarchingCubesTriangles();
    surfaceGrid.edgeVertexCache = static_cast<MeshVertex**>(std::calloc(surfaceGridPoints * 3, sizeof(MeshVertex*)));
    surfaceGrid.visitedCells = static_cast<uint32_t*>(std::calloc(surfaceGridSize * surfaceGridSize, sizeof(uint32_t)));
    surfaceGrid.fieldSamples = static_cast<float*>(std::malloc(surfaceGridPoints * sizeof(float)));
    if (!surfaceGrid.edgeVertexCache || !surfaceGrid.visitedCells || !surfaceGrid.fieldSamples) return false;
    std::memset(surfaceGrid.fieldSamples, 0xFF, surfaceGridPoints * sizeof(float));
    return true;
}

int32_t marchCell(int32_t gx, int32_t gy, int32_t gz) {
    uint16_t edges = 0;
    int32_t result = polygoniseCell(gx, gy, gz, &edges);
    if (result != 1) return result;
    int32_t depth = 0;
    walkStack[depth++] = frameFor(gx, gy, gz, edges);
    while (depth > 0) {
        WalkFrame& frame = walkStack[depth - 1];
        while (frame.edge < 12 && !(frame.edges & (1 << frame.edge))) ++frame.edge;
        if (frame.edge == 12) {
            --depth;
            continue;
        }
        const int8_t* d = surfaceEdgeNeighbours[frame.edge][frame.neighbour];
        int32_t nx = frame.gx + d[0], ny = frame.gy + d[1], nz = frame.gz + d[2];
        if (++frame.neighbour == 3) {
            frame.neighbour = 0;
            ++frame.edge;
        }
        if (polygoniseCell(nx, ny, nz, &edges) == 1) walkStack[depth++] = frameFor(nx, ny, nz, edges);
    }
    return 1;
}

int32_t clearCell(int32_t gx, int32_t gy, int32_t gz) {
    if (!unmarkCell(gx, gy, gz)) return 0;
    int32_t depth = 0;
    walkStack[depth++] = frameFor(gx, gy, gz, 0);
    while (depth > 0) {
        WalkFrame& frame = walkStack[depth - 1];
        if (frame.edge == 12) {
            --depth;
            continue;
        }
        MeshVertex*& cached = surfaceGrid.edgeVertexCache[cacheIndex(frame.gx, frame.gy, frame.gz, frame.edge)];
        if (frame.neighbour == 0) {
            // The entry is tested once, before the edge's neighbours run:
            // they may clear it themselves.
            if (!cached) {
                ++frame.edge;
                continue;
            }
            surfaceGrid.resetFound = 1;
        }
        if (frame.neighbour < 3) {
            const int8_t* d = surfaceEdgeNeighbours[frame.edge][frame.neighbour++];
            int32_t nx = frame.gx + d[0], ny = frame.gy + d[1], nz = frame.gz + d[2];
            if (unmarkCell(nx, ny, nz)) walkStack[depth++] = frameFor(nx, ny, nz, 0);
            continue;
        }
        for (int c = 0; c < 2; ++c) {
            const int8_t* o = surfaceCornerOffsets[marchingCubesEdgeCorners[frame.edge][c]];
            surfaceGrid.fieldSamples[pointIndex(frame.gx + o[0], frame.gy + o[1], frame.gz + o[2])] = surfaceUnsampled;
        }
        cached = nullptr;
        frame.neighbour = 0;
        ++frame.edge;
    }
    return 1;
}

void buildImplicitSurface() {
    surfaceGrid.vertexCursor = scratchObject->vertices;
    surfaceGrid.faceCursor = scratchObject->faces;
    surfaceGrid.isoLevel = 1.0f;

    // Walk start cells; cells left of the grid are skipped (marchCell and
    // clearCell do nothing there). A seed beyond the int32 range, or NaN,
    // converts to 0x80000000 and starts off the grid.
    int32_t start[surfaceMaxSeeds][3];
    int32_t seeds = surfaceGrid.seedCount < surfaceMaxSeeds ? surfaceGrid.seedCount : surfaceMaxSeeds;
    for (int32_t i = 0; i < seeds; ++i) {
        const SurfaceSeed& seed = surfaceGrid.seeds[i];
        start[i][0] = truncToInt32(seed.x + 15.0f);
        start[i][1] = truncToInt32(seed.y + 15.0f);
        start[i][2] = truncToInt32(seed.z + 15.0f);
        if (start[i][0] < 0) start[i][0] = 0;
    }

    for (int32_t i = 0; i < seeds; ++i) {
        for (int32_t gx = start[i][0]; gx < surfaceGridSize;) {
            int32_t r = marchCell(gx, start[i][1], start[i][2]);
            ++gx;
            if (r != 0) break;
        }
    }

    scratchObject->vertexCount = static_cast<int32_t>(surfaceGrid.vertexCursor - scratchObject->vertices) + 1;
    scratchObject->faceCount = static_cast<int32_t>(surfaceGrid.faceCursor - scratchObject->faces) + 1;

    for (int32_t i = 0; i < seeds; ++i) {
        for (int32_t gx = start[i][0]; gx < surfaceGridSize;) {
            surfaceGrid.resetFound = 0;
            int32_t r = clearCell(gx, start[i][1], start[i][2]);
            ++gx;
            if (r != 0 && surfaceGrid.resetFound == 1) break;
        }
    }
}
