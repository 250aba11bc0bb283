// Mesh objects and the face pipeline: creation and copies, normals and
// texture coordinates, the camera, projection, near test and culling, the
// FaceList sort and drawing order, terminators, points and deformers.
#include "render_fixture.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

using render_test::RendererTest;
using render_test::TestRandom;
using render_test::coordinateTexture;
using render_test::flatTexture;
using render_test::pixelAt;

struct P3 {
    double x, y, z;
};
struct Tri {
    int32_t a, b, c;
};

// A MeshSource as its flat words; positions in world units.
std::vector<int32_t> meshSource(std::initializer_list<P3> vertices, std::initializer_list<Tri> faces) {
    std::vector<int32_t> words = {int32_t(vertices.size()), int32_t(faces.size())};
    for (const P3& p : vertices) {
        words.push_back(toFixed(p.x));
        words.push_back(toFixed(p.y));
        words.push_back(toFixed(p.z));
    }
    for (const Tri& f : faces) {
        words.push_back(f.a);
        words.push_back(f.b);
        words.push_back(f.c);
    }
    return words;
}

void lookFrom(float ex, float ey, float ez, float tx, float ty, float tz, float roll = 0) {
    CameraRecord camera = {ex, ey, ez, tx, ty, tz, roll};
    setCamera(&camera);
    updateCamera();
}

// Identity view: the camera origin at the world origin looking along +z.
void identityView() { lookFrom(0, 0, 0, 0, 0, 1); }

// One object through the whole face pipeline.
void drawAlone(MeshObject* object) {
    resetFaceList();
    submitObject(object);
    sortFaceList();
    drawFaceList();
}

class MeshTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        objectDefaults.shadeMode = shadeTexture;
        objectDefaults.addToTarget = 0;
        objectDefaults.texture = coordinateTexture();
        objectDefaults.envTexture = lightMapTexture;
        objectDefaults.faceFlags = faceCullNone;
        objectDefaults.deformer = nullptr;
        objectDefaults.uvMapping = uvKeep;
        objectDefaults.envAdditive = 1;
        objectDefaults.scaleX = objectDefaults.scaleY = objectDefaults.scaleZ = fixedOne;
        objectDefaults.pointTexture = flatTexture(0x00010101);
        objectDefaults.skipNormals = 0;
        resetFaceList();
    }
    static int32_t listed() { return int32_t(faceList.append - faceList.first); }
};

TEST_F(MeshTest, ProjectionWorkedExamples) {
    auto words = meshSource({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {-100, -50, 0}}, {{0, 0, 0}});
    MeshObject* object = createObject(words.data(), 0, sourceKindMesh);
    lookFrom(0, 0, -500, 0, 0, 0);
    submitObject(object);
    const MeshVertex& origin = object->vertices[0];
    EXPECT_EQ(origin.cz >> 16, 500);  // zi = 660
    EXPECT_EQ(origin.sx, 160 << 16);
    EXPECT_EQ(origin.sy, 100 << 16);
    EXPECT_EQ(object->vertices[1].sx >> 16, 160 + 100 * 160 / 660);

    identityView();
    submitObject(object);
    EXPECT_EQ(object->vertices[1].sx, 260 << 16);
    EXPECT_EQ(object->vertices[2].sy, 13 << 16);  // 100 - trunc(14000 / 160)
    EXPECT_EQ(object->vertices[3].sx >> 16, 60);
    EXPECT_EQ(object->vertices[3].sy >> 16, 100 + 43);  // trunc toward zero: -43.75 -> -43
}

TEST_F(MeshTest, ObjectPositionAndRotationMoveVertices) {
    auto words = meshSource({{10, 0, 0}, {0, 0, 0}}, {{0, 0, 0}});
    MeshObject* object = createObject(words.data(), 0, sourceKindMesh);
    identityView();
    object->positionZ = toFixed(40.0);
    object->angleY = float(M_PI / 2);  // Ry rows (c, 0, -s), (0, 1, 0), (s, 0, c): x goes to +z
    submitObject(object);
    EXPECT_NEAR(object->vertices[0].cx / 65536.0, 0.0, 0.01);
    EXPECT_NEAR(object->vertices[0].cz / 65536.0, 50.0, 0.01);
    EXPECT_EQ(object->vertices[1].cz, toFixed(40.0));
}

TEST_F(MeshTest, NearTestAtMinus140) {
    // one vertex at camera z -140 (zk = 0) drops the face; at -139 it is kept
    for (double z : {-140.0, -139.0, -139.99}) {
        auto words = meshSource({{0, 0, z}, {10, 0, 0}, {0, 10, 0}}, {{0, 1, 2}, {0, 0, 0}});
        MeshObject* object = createObject(words.data(), 0, sourceKindMesh);
        identityView();
        resetFaceList();
        submitObject(object);
        // -139.99 lies at -140 after >> 16
        EXPECT_EQ(listed(), z == -139.0 ? 1 : 0) << z;
    }
}

TEST_F(MeshTest, BackFaceCullingBothWaysAndOff) {
    // d = normal . (v0 - eye) with the eye at camera (0, 0, -160): the normal
    // (v2 - v0) x (v1 - v0) is +z for the first winding (d > 0), -z for the second
    auto positive = meshSource({{0, 0, 100}, {0, 10, 100}, {10, 0, 100}}, {{0, 1, 2}, {0, 0, 0}});
    auto negative = meshSource({{0, 0, 100}, {10, 0, 100}, {0, 10, 100}}, {{0, 1, 2}, {0, 0, 0}});
    struct Case {
        const std::vector<int32_t>* source;
        int32_t flags;
        int kept;
    };
    const Case cases[] = {
        {&positive, 0, 1}, {&positive, 1, 1}, {&positive, 2, 0}, {&positive, 3, 1},
        {&negative, 0, 0}, {&negative, 1, 0}, {&negative, 2, 1}, {&negative, 3, 1},
    };
    identityView();
    for (const Case& c : cases) {
        objectDefaults.faceFlags = c.flags;
        MeshObject* object = createObject(c.source->data(), 0, sourceKindMesh);
        resetFaceList();
        submitObject(object);
        EXPECT_EQ(listed(), c.kept) << (c.source == &positive ? "d > 0" : "d < 0") << " flags " << c.flags;
    }
    // an edge-on face (d = 0) counts as facing the eye
    objectDefaults.faceFlags = 0;
    auto edgeOn = meshSource({{0, 0, 100}, {0, 10, 100}, {0, 0, 110}}, {{0, 1, 2}, {0, 0, 0}});
    MeshObject* object = createObject(edgeOn.data(), 0, sourceKindMesh);
    lookFrom(0, 0, 0, 0, 0, 1);
    resetFaceList();
    submitObject(object);
    EXPECT_EQ(listed(), 1);
}

// A frame with more visible faces than the list holds keeps the first 4096
// and writes nothing past the list.
TEST_F(MeshTest, FaceListStopsAtItsCapacity) {
    auto words = meshSource({{0, 0, 100}, {0, 10, 100}, {10, 0, 100}}, {{0, 1, 2}, {0, 0, 0}});
    objectDefaults.faceFlags = 3;
    MeshObject* object = createObject(words.data(), 0, sourceKindMesh);
    identityView();
    std::fill(faceList.second, faceList.second + faceListCapacity, FaceEntry{0xA5A5A5A5u, nullptr});
    for (int i = 0; i < faceListCapacity + 10; ++i) submitObject(object);
    EXPECT_EQ(listed(), faceListCapacity);
    // The sort's other buffer lies right after the list in the arena.
    EXPECT_EQ(faceList.first + faceListCapacity, faceList.second);
    for (int i = 0; i < faceListCapacity; ++i) ASSERT_EQ(faceList.second[i].depthKey, 0xA5A5A5A5u) << i;
    sortFaceList();
    EXPECT_EQ(faceList.count, faceListCapacity);
}

TEST_F(MeshTest, SortIsStableAndAscending) {
    TestRandom r{7};
    std::vector<FaceEntry> entries(4096);
    static MeshFace faces[4096];
    for (int i = 0; i < 4096; ++i) {
        uint32_t key = r.next();
        if (i % 3 == 0) key &= 0x0000000F;  // many equal keys
        if (i % 3 == 1) key |= 0xFFFFFF00;
        entries[i] = {key, &faces[i]};
    }
    for (int count : {0, 1, 2, 17, 4096}) {
        resetFaceList();
        std::copy(entries.begin(), entries.begin() + count, faceList.append);
        faceList.append += count;
        sortFaceList();
        ASSERT_EQ(faceList.count, count);
        std::vector<FaceEntry> expected(entries.begin(), entries.begin() + count);
        std::stable_sort(expected.begin(), expected.end(),
                         [](const FaceEntry& a, const FaceEntry& b) { return a.depthKey < b.depthKey; });
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(faceList.first[i].depthKey, expected[i].depthKey) << i;
            ASSERT_EQ(faceList.first[i].face, expected[i].face) << i;
        }
    }
}

TEST_F(MeshTest, EqualDepthsDrawInReverseSubmissionOrder) {
    // two overlapping faces at the same depth: the first submitted is drawn
    // last and stays on top; the nearer face covers both whatever the order
    auto square = meshSource({{-50, -50, 100}, {50, -50, 100}, {-50, 50, 100}}, {{0, 1, 2}, {0, 0, 0}});
    auto nearer = meshSource({{-20, -20, 50}, {50, -20, 50}, {-20, 50, 50}}, {{0, 1, 2}, {0, 0, 0}});
    identityView();
    objectDefaults.texture = flatTexture(0x00000011);
    MeshObject* first = createObject(square.data(), 0, sourceKindMesh);
    objectDefaults.texture = flatTexture(0x00000022);
    MeshObject* second = createObject(square.data(), 0, sourceKindMesh);
    objectDefaults.texture = flatTexture(0x00000033);
    MeshObject* front = createObject(nearer.data(), 0, sourceKindMesh);
    resetFaceList();
    submitObject(front);
    submitObject(first);
    submitObject(second);
    sortFaceList();
    drawFaceList();
    EXPECT_EQ(pixelAt(150, 100), 0x33u);  // the nearer face
    EXPECT_EQ(pixelAt(140, 110), 0x11u);  // only the far faces: the first submitted wins
    // an empty list draws nothing
    clearRenderTarget();
    resetFaceList();
    sortFaceList();
    drawFaceList();
    EXPECT_EQ(pixelAt(150, 100), 0u);
}

TEST_F(MeshTest, TerminatorAndLastFaceRules) {
    auto words = meshSource({{0, 0, 100}, {10, 0, 100}, {0, 10, 100}}, {{0, 1, 2}, {0, 2, 1}, {0, 0, 0}});
    identityView();
    MeshObject* object = createObject(words.data(), 0, sourceKindMesh);
    EXPECT_EQ(object->faces[0].nz, -32768);
    EXPECT_EQ(object->faces[1].nz, 32768);
    EXPECT_EQ(object->faces[2].nz, 0);  // the terminator gets no normal
    // applyObjectDefaults skips the terminator
    objectDefaults.texture = flatTexture(0x44);
    objectDefaults.faceFlags = 0x8003;
    applyObjectDefaults(object);
    EXPECT_EQ(object->faces[1].texture, objectDefaults.texture);
    EXPECT_EQ(object->faces[1].faceFlags, 0x8003);
    EXPECT_NE(object->faces[2].texture, objectDefaults.texture);
    EXPECT_EQ(object->texture, objectDefaults.texture);
    // without points the terminator is the last face and never submitted
    resetFaceList();
    submitObject(object);
    EXPECT_EQ(listed(), 2);

    // with points the terminator is submitted; the last point never is
    MeshObject* withPoints = createObject(words.data(), 2, sourceKindMesh);
    ASSERT_EQ(withPoints->vertexCount, 3 + 2 + 1);
    ASSERT_EQ(withPoints->faceCount, 3 + 2);
    EXPECT_EQ(withPoints->faces[3].faceFlags, 0x1003);
    EXPECT_EQ(withPoints->faces[4].v0, withPoints->vertices + 4);
    EXPECT_EQ(withPoints->faces[4].texture, objectDefaults.pointTexture);
    withPoints->vertices[3].z = withPoints->vertices[4].z = toFixed(10.0);
    resetFaceList();
    submitObject(withPoints);
    ASSERT_EQ(listed(), 4);
    EXPECT_EQ(faceList.first[2].face, &withPoints->faces[2]);
    EXPECT_EQ(faceList.first[3].face, &withPoints->faces[3]);
}

TEST_F(MeshTest, PointSpritesDrawScaledByDepth) {
    static const int32_t none[] = {0, 1, 0, 0, 0};
    MeshObject* particles = createObject(none, 3, sourceKindMesh);
    MeshVertex* points = particles->vertices;
    points[1].z = toFixed(-200.0);  // behind the eye (zi <= 0): nothing
    points[2].x = toFixed(100.0);   // the last point: never drawn
    identityView();
    drawAlone(particles);
    // the point at the origin: zi = 160, scale 1.0, 129 x 129 pixels around (160, 100)
    EXPECT_EQ(pixelAt(96, 36), 0x00010101u);
    EXPECT_EQ(pixelAt(224, 164), 0x00010101u);
    EXPECT_EQ(pixelAt(95, 100), 0u);
    EXPECT_EQ(pixelAt(225, 100), 0u);
    EXPECT_EQ(pixelAt(300, 100), 0u);
}

TEST_F(MeshTest, FaceDrawsItsProjectedTriangleWithEnvironmentFromNormals) {
    // normals facing the camera map to environment texel (128, 128)
    auto words = meshSource({{0, 0, 0}, {100, 0, 0}, {0, -100, 0}}, {{0, 2, 1}, {0, 0, 0}});
    objectDefaults.shadeMode = shadeTextureAndEnv;
    objectDefaults.texture = flatTexture(0);
    objectDefaults.envTexture = coordinateTexture();
    MeshObject* object = createObject(words.data(), 0, sourceKindMesh);
    EXPECT_EQ(object->vertices[0].nz, -32768);
    identityView();
    drawAlone(object);
    // vertices project to (160, 100), (260, 100), (160, 187)
    EXPECT_EQ(pixelAt(161, 101), 0x01008080u);
    EXPECT_EQ(pixelAt(159, 101), 0u);
    EXPECT_EQ(pixelAt(161, 99), 0u);
    EXPECT_EQ(pixelAt(161, 180), 0x01008080u);
}

TEST_F(MeshTest, CreateScalesAndCopiesObjects) {
    auto words = meshSource({{1, 2, 3}, {-1.5, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 0}, {0, 0, 0}});
    objectDefaults.scaleX = toFixed(2.0);
    objectDefaults.scaleY = toFixed(0.5);
    objectDefaults.scaleZ = toFixed(-1.0);
    objectDefaults.uvMapping = uvKeep;
    MeshObject* object = createObject(words.data(), 1, sourceKindMesh);
    EXPECT_EQ(object->vertices[0].x, toFixed(2.0));
    EXPECT_EQ(object->vertices[0].y, toFixed(1.0));
    EXPECT_EQ(object->vertices[0].z, toFixed(-3.0));
    EXPECT_EQ(object->vertices[1].x, toFixed(-3.0));
    EXPECT_EQ(object->faces[1].v0, object->vertices + 2);
    object->vertices[0].u = 10;
    object->vertices[0].v = 70;
    object->faces[2].v1 = scratchObject->vertices + 3;  // a stale reference outside the object

    objectDefaults.scaleX = objectDefaults.scaleY = objectDefaults.scaleZ = fixedOne;
    MeshObject* copy = createObject(object, 0, sourceKindObject);
    EXPECT_EQ(copy->vertexCount, object->vertexCount + 1);
    EXPECT_EQ(copy->faceCount, object->faceCount);
    EXPECT_EQ(copy->vertices[0].x, toFixed(2.0));
    EXPECT_EQ(copy->vertices[0].u, 40);
    EXPECT_EQ(copy->vertices[0].v, 280);
    EXPECT_EQ(copy->faces[1].v0, copy->vertices + 2);
    EXPECT_EQ(copy->faces[2].v1, copy->vertices);
    EXPECT_EQ(copy->faces[0].texture, objectDefaults.texture);
}

TEST_F(MeshTest, GeneratedTextureCoordinates) {
    auto words = meshSource({{30, 40, 0}, {0, 200, -50}, {10, -300, 10}}, {{0, 1, 2}, {0, 0, 0}});
    objectDefaults.uvMapping = uvSpherical;
    MeshObject* spherical = createObject(words.data(), 0, sourceKindMesh);
    // v = round((atan2(y, |x|) + 1.57) * 81) & 255, u = round(|atan2(sqrt(x^2 + y^2), z)| * 81) & 255
    EXPECT_EQ(spherical->vertices[0].v, int32_t(std::nearbyint((std::atan2(40.0, 30.0) + 1.57) * 81)) & 255);
    EXPECT_EQ(spherical->vertices[0].u, int32_t(std::nearbyint(std::atan2(50.0, 0.0) * 81)) & 255);
    objectDefaults.uvMapping = uvCylindrical;
    MeshObject* cylindrical = createObject(words.data(), 0, sourceKindMesh);
    // u = |((y >> 16) - 4096) >> 5| & 255, v = round(|atan2(z, x)| * 81) & 255
    EXPECT_EQ(cylindrical->vertices[0].u, ((4096 - 40 + 31) / 32) & 255);
    EXPECT_EQ(cylindrical->vertices[2].u, ((4096 + 300 + 31) / 32) & 255);
    EXPECT_EQ(cylindrical->vertices[1].v, int32_t(std::nearbyint(std::atan2(50.0, 0.0) * 81)) & 255);
    objectDefaults.skipNormals = 1;
    MeshObject* skipped = createObject(words.data(), 0, sourceKindMesh);
    objectDefaults.skipNormals = 0;
    EXPECT_EQ(skipped->vertices[0].u, 0);
    EXPECT_EQ(skipped->faces[0].nz, 0);
}

TEST_F(MeshTest, VertexNormalsAverageTheirFaces) {
    // a vertex shared by two perpendicular faces gets the mean of their normals
    auto words = meshSource({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 100}}, {{0, 2, 1}, {0, 3, 2}, {0, 0, 0}});
    MeshObject* object = createObject(words.data(), 0, sourceKindMesh);
    EXPECT_EQ(object->faces[0].nz, 32768);
    EXPECT_EQ(object->faces[1].nx, 32768);
    EXPECT_EQ(object->vertices[0].nx, 16384);
    EXPECT_EQ(object->vertices[0].ny, 0);
    EXPECT_EQ(object->vertices[0].nz, 16384);
    EXPECT_EQ(object->vertices[1].nz, 32768);
    EXPECT_EQ(object->vertices[3].nx, 32768);
}

TEST_F(MeshTest, WobbleDeformersMoveVerticesByThePhase) {
    auto words = meshSource({{3, 5, 7}, {-20, 9, 1}, {0, 0, 0}}, {{0, 1, 2}, {0, 0, 0}});
    objectDefaults.deformer = wobbleDeformerB;
    MeshObject* object = createObject(words.data(), 0, sourceKindMesh);
    EXPECT_EQ(object->deformer, wobbleDeformerB);
    advanceObjectPhase(object, 300);
    advanceObjectPhase(object, 12);
    ASSERT_EQ(object->phase, 312);
    auto shifted = [](int32_t s, int k) { return int32_t(uint32_t(s) << k); };
    for (auto [deformer, a, b, c] : {std::tuple{&wobbleDeformerA, 6, 7, 6}, std::tuple{&wobbleDeformerB, 6, 3, 6}}) {
        deformer(object);
        const MeshVertex& v = object->vertices[1];
        EXPECT_EQ(v.cx, v.x + shifted(sineTable[(((v.x + v.y) >> 15) + 312) & 2047], a));
        EXPECT_EQ(v.cy, v.y + shifted(sineTable[(((v.y + v.z) >> 15) + 624) & 2047], b));
        EXPECT_EQ(v.cz, v.z + shifted(sineTable[(((v.z + v.x) >> 14) + 312) & 2047], c));
    }
    // submitObject runs the deformer and transforms the deformed positions
    identityView();
    submitObject(object);
    EXPECT_EQ(object->vertices[2].cx, shifted(sineTable[312], 6));
}

TEST_F(MeshTest, CameraLookingStraightUpOrRolled) {
    lookFrom(0, 0, 0, 0, 50, 0);
    for (float m : viewRotation) ASSERT_FALSE(std::isnan(m));
    EXPECT_FLOAT_EQ(viewRotation[9], 1.0f);  // the view axis is world +y
    EXPECT_NEAR(viewRotation[8], 0.0f, 1e-6);
    EXPECT_NEAR(viewRotation[10], 0.0f, 1e-6);
    lookFrom(0, 0, 0, 0, -50, 0);
    EXPECT_FLOAT_EQ(viewRotation[9], -1.0f);
    // no turn: identity; roll 90 degrees turns camera x into world -y
    lookFrom(0, 0, -10, 0, 0, 0);
    EXPECT_FLOAT_EQ(viewRotation[0], 1.0f);
    EXPECT_FLOAT_EQ(viewRotation[5], 1.0f);
    EXPECT_FLOAT_EQ(viewMatrix[11], 10.0f);
    lookFrom(0, 0, -10, 0, 0, 0, 90);
    EXPECT_NEAR(viewRotation[1], -1.0f, 1e-6);
    EXPECT_NEAR(surfaceMatrix[1], 1.0f, 1e-6);
}

}  // namespace
