// The geometry builders: the walk order against a plainly recursive
// reference, the bookkeeping between builds, the capacity of scratchObject
// and the fields.
#include "content/scene_marching_cubes.h"
#include "scenes/surface.h"
#include "marching_cubes_reference.h"
#include "scene_fixture.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// ---- the recursive reference ------------------------------------------------------
// The builder as described, recursion and all, over its own grid. It shares
// only the tables and the field routines with the code under test.
struct ReferenceBuild {
    std::vector<float> samples = std::vector<float>(surfaceGridPoints, std::nanf(""));
    std::vector<uint32_t> visited = std::vector<uint32_t>(1024, 0);
    std::vector<int32_t> cache = std::vector<int32_t>(surfaceGridPoints * 3, -1);  // vertex index
    std::vector<MeshVertex> vertices;
    std::vector<int32_t> faces;  // three vertex indices per face
    FieldRoutine field = nullptr;
    int32_t resetFound = 0;

    static int point(int x, int y, int z) { return (z * 32 + y) * 32 + x; }
    static bool inside(int x, int y, int z) { return x >= 0 && x <= 30 && y >= 0 && y <= 30 && z >= 0 && z <= 30; }
    int key(int x, int y, int z, int e) const {
        const int8_t* k = surfaceEdgeKeys[e];
        return point(x + k[0], y + k[1], z + k[2]) * 3 + k[3];
    }

    int march(int x, int y, int z) {
        if (!inside(x, y, z)) return 0;
        if (visited[z * 32 + y] & (1u << x)) return 2;
        visited[z * 32 + y] |= 1u << x;
        float v[8], p[8][3];
        int index = 0;
        for (int k = 0; k < 8; ++k) {
            const int8_t* d = surfaceCornerOffsets[k];
            float& s = samples[point(x + d[0], y + d[1], z + d[2])];
            if (s == surfaceUnsampled || std::isnan(s)) s = field(x + d[0], y + d[1], z + d[2]);
            v[k] = s;
            if (s < 1.0f) index |= 1 << k;
            for (int a = 0; a < 3; ++a) p[k][a] = float(((a == 0 ? x : a == 1 ? y : z) + d[a] - 15) * 30);
        }
        int edges = marchingCubesEdgeMask(index);
        if (!edges) return 0;
        int cell[12];
        for (int e = 0; e < 12; ++e) {
            if (!(edges & (1 << e))) continue;
            int& c = cache[key(x, y, z, e)];
            if (c < 0) {
                int a = marchingCubesEdgeCorners[e][0], b = marchingCubesEdgeCorners[e][1], axis = surfaceEdgeKeys[e][3];
                float t = (1.0f - v[a]) / (v[b] - v[a]);
                float q[3] = {p[a][0], p[a][1], p[a][2]};
                q[axis] = p[a][axis] + t * (p[b][axis] - p[a][axis]);
                MeshVertex m = {};
                m.x = m.cx = int32_t(q[0] * 65536.0f);
                m.y = m.cy = int32_t(q[1] * 65536.0f);
                m.z = m.cz = int32_t(q[2] * 65536.0f);
                m.u = (std::abs(m.x + m.z) >> 18) & 255;
                m.v = (std::abs(m.z + m.y) >> 18) & 255;
                c = int(vertices.size());
                vertices.push_back(m);
            }
            cell[e] = c;
        }
        for (const int8_t* t = referenceMarchingCubesTriangles[index]; *t != -1; t += 3)
            faces.insert(faces.end(), {cell[t[0]], cell[t[1]], cell[t[2]]});
        for (int e = 0; e < 12; ++e)
            if (edges & (1 << e))
                for (const auto& n : surfaceEdgeNeighbours[e]) march(x + n[0], y + n[1], z + n[2]);
        return 1;
    }

    int clear(int x, int y, int z) {
        if (!inside(x, y, z) || !(visited[z * 32 + y] & (1u << x))) return 0;
        visited[z * 32 + y] &= ~(1u << x);
        for (int e = 0; e < 12; ++e) {
            int k = key(x, y, z, e);
            if (cache[k] < 0) continue;
            resetFound = 1;
            for (const auto& n : surfaceEdgeNeighbours[e]) clear(x + n[0], y + n[1], z + n[2]);
            for (int c = 0; c < 2; ++c) {
                const int8_t* d = surfaceCornerOffsets[marchingCubesEdgeCorners[e][c]];
                samples[point(x + d[0], y + d[1], z + d[2])] = surfaceUnsampled;
            }
            cache[k] = -1;
        }
        return 1;
    }

    // The recursion goes one call deeper per cell of a connected surface,
    // tens of thousands of calls for a large sheet: it runs on a thread of
    // its own with a stack to match.
    void build(const std::vector<SurfaceSeed>& seeds) {
        struct Job {
            ReferenceBuild* self;
            const std::vector<SurfaceSeed>* seeds;
        } job{this, &seeds};
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, size_t(512) << 20);
        pthread_t thread;
        auto run = [](void* p) -> void* {
            Job* j = static_cast<Job*>(p);
            j->self->buildOnThisStack(*j->seeds);
            return nullptr;
        };
        ASSERT_EQ(pthread_create(&thread, &attributes, run, &job), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
    }

    void buildOnThisStack(const std::vector<SurfaceSeed>& seeds) {
        vertices.clear();
        faces.clear();
        for (const SurfaceSeed& s : seeds) {
            int x = int(s.x + 15.0f), y = int(s.y + 15.0f), z = int(s.z + 15.0f);
            int r;
            do r = march(x++, y, z);
            while (r == 0 && x < 32);
        }
        for (const SurfaceSeed& s : seeds) {
            int x = int(s.x + 15.0f), y = int(s.y + 15.0f), z = int(s.z + 15.0f);
            int r;
            do {
                resetFound = 0;
                r = clear(x++, y, z);
            } while (x < 32 && !(r != 0 && resetFound == 1));
        }
    }
};

// ---- the code under test ------------------------------------------------------------

struct BuiltSurface {
    std::vector<MeshVertex> vertices;
    std::vector<int32_t> faces;
};

BuiltSurface build(FieldRoutine field, const std::vector<SurfaceSeed>& seeds) {
    prepareRenderer();
    surfaceGrid.fieldCallback = field;
    surfaceGrid.seedCount = int32_t(seeds.size());
    for (size_t i = 0; i < seeds.size(); ++i) surfaceGrid.seeds[i] = seeds[i];
    buildImplicitSurface();
    BuiltSurface out;
    const MeshVertex* base = scratchObject->vertices;
    out.vertices.assign(base, base + scratchObject->vertexCount - 1);
    for (int32_t f = 0; f + 1 < scratchObject->faceCount; ++f) {
        const MeshFace& face = scratchObject->faces[f];
        out.faces.insert(out.faces.end(), {int32_t(face.v0 - base), int32_t(face.v1 - base), int32_t(face.v2 - base)});
    }
    return out;
}

// Samples the reset does not restore are reused by the next build, whatever
// its field; the edge cases below start from a grid with no samples.
void forgetSamples() { std::memset(surfaceGrid.fieldSamples, 0xFF, surfaceGridPoints * sizeof(float)); }

bool gridIsClean() {
    for (int i = 0; i < 1024; ++i)
        if (surfaceGrid.visitedCells[i]) return false;
    for (int i = 0; i < surfaceGridPoints * 3; ++i)
        if (surfaceGrid.edgeVertexCache[i]) return false;
    return true;
}

void expectSameSurface(const ReferenceBuild& reference, const BuiltSurface& built) {
    ASSERT_EQ(reference.vertices.size(), built.vertices.size());
    ASSERT_EQ(reference.faces, built.faces);
    for (size_t i = 0; i < built.vertices.size(); ++i) {
        const MeshVertex &a = reference.vertices[i], &b = built.vertices[i];
        ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.cx == b.cx && a.cy == b.cy && a.cz == b.cz &&
                    a.u == b.u && a.v == b.v)
            << "vertex " << i;
    }
}

float offCentreBlobs(int32_t gx, int32_t gy, int32_t gz) {
    int32_t x = gx - 15, y = gy - 15, z = gz - 15;
    return sphereField(-6.0f, 2.0f, 1.0f, 20.0f, x, y, z) + sphereField(5.0f, -3.0f, 0.5f, 30.0f, x, y, z);
}

float nothingField(int32_t, int32_t, int32_t) { return 0.5f; }

// A sheet folded through the whole grid: far more surface than
// scratchObject can hold.
float foldedSheetField(int32_t gx, int32_t gy, int32_t gz) {
    return 1.0f + std::sin(gx * 0.9f) + std::sin(gy * 0.8f) * std::cos(gz * 0.7f);
}

}  // namespace

// The table is made at start-up from its packed rows: every entry must be
// the published table's, the -1 fill past each row's end included. The
// table starts dirty, so that an entry the making skips shows.
TEST(MarchingCubesTables, TheMadeTableIsThePublishedOne) {
    std::memset(marchingCubesTriangles, 0x55, sizeof marchingCubesTriangles);
    makeMarchingCubesTriangles();
    for (int index = 0; index < 256; ++index)
        for (int k = 0; k < 16; ++k)
            ASSERT_EQ(marchingCubesTriangles[index][k], referenceMarchingCubesTriangles[index][k])
                << "row " << index << " entry " << k;
}

TEST(MarchingCubesTables, EachRowUsesExactlyTheCrossedEdges) {
    makeMarchingCubesTriangles();
    EXPECT_EQ(marchingCubesEdgeMask(1), 0x109);
    EXPECT_EQ(marchingCubesEdgeMask(254), 0x109);
    const int8_t row3[] = {1, 8, 3, 9, 8, 1, -1};
    EXPECT_EQ(0, std::memcmp(marchingCubesTriangles[3], row3, sizeof row3));
    for (int index = 0; index < 256; ++index) {
        int used = 0, n = 0;
        for (const int8_t* t = marchingCubesTriangles[index]; *t != -1; ++t, ++n) used |= 1 << *t;
        EXPECT_EQ(used, marchingCubesEdgeMask(index)) << "row " << index;
        EXPECT_EQ(n % 3, 0) << "row " << index;
        EXPECT_LE(n, 15) << "row " << index;
    }
}

// Fields and seed sets on which the walk must visit exactly what the
// recursion visits, in the same order, and leave the grid clean.
TEST(ImplicitSurface, WalksInTheOrderOfTheRecursiveDescription) {
    struct Case {
        const char* name;
        FieldRoutine field;
        std::vector<SurfaceSeed> seeds;
    } cases[] = {
        {"small ball", smallBallField, {{0, 0, 0}}},
        {"room", roomField, {{0, 0, 0}}},
        {"spiky ball", spikyBallField, std::vector<SurfaceSeed>(6, SurfaceSeed{0, 0, 0})},
        {"two blobs, three seeds", offCentreBlobs, {{-6, 2, 1}, {5, -3, 0.5f}, {-7, 2, 1}}},
        {"pillar", pillarField, {{0, 0, 0}, {0, 5, 0}}},
    };
    // Reused samples across builds are part of the behaviour: the reference
    // keeps its grid from case to case just as the builder does.
    prepareRenderer();
    forgetSamples();
    ReferenceBuild reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reference.field = c.field;
        reference.build(c.seeds);
        BuiltSurface built = build(c.field, c.seeds);
        EXPECT_GT(built.faces.size(), 0u);
        expectSameSurface(reference, built);
        EXPECT_TRUE(gridIsClean());
        for (int i = 0; i < surfaceGridPoints; ++i) {
            float a = reference.samples[i], b = surfaceGrid.fieldSamples[i];
            ASSERT_TRUE((std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, 4) == 0) << "sample " << i;
        }
    }
}

TEST(ImplicitSurface, BuildResetBuildGivesTheSameSurface) {
    prepareRenderer();
    forgetSamples();
    std::vector<SurfaceSeed> seeds = {{-6, 2, 1}, {5, -3, 0.5f}};
    BuiltSurface first = build(offCentreBlobs, seeds);
    BuiltSurface second = build(offCentreBlobs, seeds);
    ASSERT_EQ(first.faces, second.faces);
    ASSERT_EQ(first.vertices.size(), second.vertices.size());
    EXPECT_EQ(0, std::memcmp(first.vertices.data(), second.vertices.data(), first.vertices.size() * sizeof(MeshVertex)));
}

TEST(ImplicitSurface, SeedsThatMissOrRepeatAddNothing) {
    prepareRenderer();
    forgetSamples();
    BuiltSurface one = build(offCentreBlobs, {{-6, 2, 1}});
    // Inside the same blob twice: the second walk stops at the first visited cell.
    BuiltSurface twice = build(offCentreBlobs, {{-6, 2, 1}, {-8, 2, 1}});
    EXPECT_EQ(one.faces, twice.faces);
    // A seed whose row never meets the surface, and seeds off the grid.
    BuiltSurface missing = build(offCentreBlobs, {{0, 14, 14}, {-6, 2, 1}, {-40, 2, 1}, {40, 2, 1}, {0, 99, 0}});
    EXPECT_EQ(one.faces, missing.faces);
    EXPECT_TRUE(gridIsClean());
}

TEST(ImplicitSurface, FieldBelowTheIsoLevelEverywhereGivesNoFaces) {
    prepareRenderer();
    forgetSamples();
    build(nothingField, {{0, 0, 0}, {-15, -15, -15}});
    EXPECT_EQ(scratchObject->vertexCount, 1);
    EXPECT_EQ(scratchObject->faceCount, 1);
    EXPECT_TRUE(gridIsClean());
}

TEST(ImplicitSurface, RoomFacesLieAboutFourCellsFromTheCentre) {
    prepareRenderer();
    forgetSamples();
    BuiltSurface room = build(roomField, {{0, 0, 0}});
    // On the x axis: 500 / q - 1 = 1 at q = x^4 = 250, x = 3.976 cells.
    bool found = false;
    for (const MeshVertex& v : room.vertices)
        if (v.y == 0 && v.z == 0 && v.x > 0) {
            found = true;
            EXPECT_NEAR(v.x / 65536.0, 119.3, 0.5);
        }
    EXPECT_TRUE(found);
    for (const MeshVertex& v : room.vertices) {
        double m = std::max({std::fabs(v.x / 65536.0), std::fabs(v.y / 65536.0), std::fabs(v.z / 65536.0)});
        EXPECT_LT(m, 121.0);
        EXPECT_GT(m, 90.0);
    }
}

TEST(ImplicitSurface, StopsAtTheCapacityOfTheScratchObject) {
    prepareRenderer();
    forgetSamples();
    std::vector<SurfaceSeed> seeds = {{0, 0, 0}, {-10, -10, -10}, {5, 5, 5}};
    BuiltSurface big = build(foldedSheetField, seeds);
    EXPECT_EQ(scratchObject->vertexCount, surfaceVertexCapacity + 1);
    EXPECT_EQ(scratchObject->faceCount, surfaceFaceCapacity + 1);
    EXPECT_TRUE(scratchGuardIntact());
    // The walk still covered the whole sheet: the same cells, samples and
    // clean grid as without a limit, and the output is the unlimited
    // surface's vertices up to the capacity with the faces that use only them.
    EXPECT_TRUE(gridIsClean());
    ReferenceBuild reference;
    reference.field = foldedSheetField;
    reference.build(seeds);
    ASSERT_GT(reference.vertices.size(), size_t(surfaceVertexCapacity));
    for (int i = 0; i < surfaceGridPoints; ++i) {
        float a = reference.samples[i], b = surfaceGrid.fieldSamples[i];
        ASSERT_TRUE((std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, 4) == 0) << "sample " << i;
    }
    reference.vertices.resize(surfaceVertexCapacity);
    std::vector<int32_t> kept;
    for (size_t f = 0; f < reference.faces.size(); f += 3) {
        const int32_t* v = &reference.faces[f];
        if (v[0] < surfaceVertexCapacity && v[1] < surfaceVertexCapacity && v[2] < surfaceVertexCapacity &&
            kept.size() < 3u * surfaceFaceCapacity)
            kept.insert(kept.end(), v, v + 3);
    }
    reference.faces = kept;
    expectSameSurface(reference, big);
}

TEST(SurfaceFields, SpikyFieldIsABallWithAFinAndDoubledPoints) {
    struct Case {
        int32_t x, y, z;
        double doubling;  // field = doubling * 5 / r
    } cases[] = {
        {2, 3, 1, 1},   // plain
        {3, 0, 4, 1},   // y = 0, x >= 0: phi is 0/0, counts as plain
        {0, 0, 7, 1},   // on the axis: 0/0 as well
        {-15, -15, 0, 1},  // r rounded to float32 puts the asin argument just above 1: NaN, plain
        {-8, 0, 3, 2},  // the half-disc fin (y = 0, x < 0)
        {-9, 0, -4, 2},
        {3, 4, 5, 2},   // an isolated doubled point
        {-4, 3, 0, 2},
    };
    for (const Case& c : cases) {
        double r = double(float(std::sqrt(double(c.x * c.x + c.y * c.y + c.z * c.z))));
        EXPECT_FLOAT_EQ(spikyField(0, 0, 0, 123.0f, c.x, c.y, c.z), float(c.doubling * 5.0 / r))
            << c.x << "," << c.y << "," << c.z;
    }
    EXPECT_TRUE(std::isinf(spikyField(0, 0, 0, 0, 0, 0, 0)));
}

TEST(SurfaceFields, PrimitivesFollowTheirFormulas) {
    EXPECT_FLOAT_EQ(sphereField(0, 0, 0, 40, 2, 0, 0), 9.0f);
    EXPECT_FLOAT_EQ(sphereField(0, 0, 0, 40, 0, 0, 0), 1000.0f);
    EXPECT_FLOAT_EQ(roundedCubeField(0, 0, 0, 500, 2, 1, 0), 500.0f / 17.0f - 1.0f);
    EXPECT_FLOAT_EQ(slabCylinderField(0, 0, 0, 20, 2, 4, 0), -1000.0f);
    EXPECT_FLOAT_EQ(slabCylinderField(0, 0, 0, 20, 2, 3, 0), 4.0f);
    EXPECT_FLOAT_EQ(discField(0, -13, 0, 1500, 2, -12, 0), 1500.0f / (16.0f / 40.0f + 5.0f) - 1.0f);
}
