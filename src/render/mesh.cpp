// Mesh objects: creation from a MeshSource or a copy of another object, face
// and vertex normals, generated texture coordinates, the material defaults
// and the wobble deformers.
#include "render/internal.h"
#include "render/mesh.h"

#include <cmath>
#include <initializer_list>

// Builds vertex and face arrays in model space and keeps their normals current; all material
// choices pass through the shared objectDefaults record, so its contents at the moment of a call
// decide the result. Creation copies positions scaled, links faces to the new vertices, and then,
// unless skipNormals is 1, derives normals and texture coordinates. Later edits load an object's
// material into the record, change fields there and apply it back. Deformers run from
// submitObject, before it replaces cx, cy, cz with camera-space values, and they leave x, y, z
// untouched.
ObjectDefaults objectDefaults;

namespace {

// floor(sqrt(value)) for any 64-bit value.
uint32_t integerSqrt(uint64_t value) {
    // The double holds only 53 bits, so the estimate can be slightly off for large values; the two
    // loops step it to the exact floor.
    uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<double>(value)));
    while (root * root > value) --root;
    while ((root + 1) * (root + 1) <= value) ++root;
    return static_cast<uint32_t>(root);
}

// The object's copy serves loadObjectDefaults and the deformer call; drawFaceList reads the
// material from the faces alone.
void takeObjectMaterial(MeshObject* object) {
    object->texture = objectDefaults.texture;
    object->envTexture = objectDefaults.envTexture;
    object->faceFlags = objectDefaults.faceFlags;
    object->deformer = objectDefaults.deformer;
    object->shadeMode = objectDefaults.shadeMode;
}

void applyMaterial(MeshFace* face) {
    face->texture = objectDefaults.texture;
    face->envTexture = objectDefaults.envTexture;
    face->faceFlags = objectDefaults.faceFlags;
    face->shadeMode = objectDefaults.shadeMode;
    face->addToTarget = objectDefaults.addToTarget;
    face->envAdditive = objectDefaults.envAdditive;
}

void generateTextureCoordinates(MeshObject* object, int32_t sourceVertices) {
    for (int32_t i = 0; i < sourceVertices; ++i) {
        MeshVertex& v = object->vertices[i];
        double x = v.x, y = v.y, z = v.z;
        if (objectDefaults.uvMapping == uvSpherical) {
            // Half a turn times 81 spans about 0..254, so y = 0 gives 1.57 * 81, rounded to 127.
            // Taking |x| mirrors the texture across x = 0 and avoids a seam.
            v.v = roundToInt32((std::atan2(y, std::fabs(x)) + 1.57) * 81) & 255;
            v.u = roundToInt32(std::fabs(std::atan2(std::sqrt(x * x + y * y), z)) * 81) & 255;
        } else if (objectDefaults.uvMapping == uvCylindrical) {
            // One texel per 32 world units, mirrored where the sign changes: y = 0 gives -4096 >>
            // 5 = -128, hence u = 128; y = 320 gives 118.
            int32_t along = ((v.y >> 16) - 4096) >> 5;
            v.u = (along < 0 ? -along : along) & 255;
            v.v = roundToInt32(std::fabs(std::atan2(z, x)) * 81.0) & 255;
        }
    }
}

}  // namespace

MeshObject* createObject(const void* source, int32_t pointCount, int32_t sourceKind) {
    const MeshSource* mesh = static_cast<const MeshSource*>(source);
    const MeshObject* original = static_cast<const MeshObject*>(source);
    // A copied object's counts already include its spare vertex and point faces: a 256-vertex mesh
    // makes an object of 257 vertices, and a copy of that without points has 258.
    int32_t nv = sourceKind == sourceKindObject ? original->vertexCount : mesh->vertexCount;
    int32_t nf = sourceKind == sourceKindObject ? original->faceCount : mesh->faceCount;

    MeshObject* object = static_cast<MeshObject*>(renderAlloc(sizeof(MeshObject)));
    object->vertexCount = nv + pointCount + 1;
    object->faceCount = nf + pointCount;
    object->pointCount = pointCount;
    object->vertices = static_cast<MeshVertex*>(renderAlloc(static_cast<uint32_t>(object->vertexCount * sizeof(MeshVertex))));
    object->faces = static_cast<MeshFace*>(renderAlloc(static_cast<uint32_t>(object->faceCount * sizeof(MeshFace))));
    takeObjectMaterial(object);

    const int32_t* sourceWords = sourceKind == sourceKindObject ? nullptr : meshSourceVertices(mesh);
    for (int32_t i = 0; i < nv; ++i) {
        MeshVertex& v = object->vertices[i];
        int32_t px, py, pz;
        if (sourceKind == sourceKindObject) {
            const MeshVertex& s = original->vertices[i];
            px = s.x, py = s.y, pz = s.z;
            // Coordinates grow fourfold with each copy, repeating the texture more often: u = 100
            // becomes 400, which is texel 144 modulo 256. They last only under uvKeep or when
            // skipNormals is 1.
            v.u = wrapMul(4, s.u);
            v.v = wrapMul(4, s.v);
        } else {
            px = sourceWords[3 * i], py = sourceWords[3 * i + 1], pz = sourceWords[3 * i + 2];
        }
        // Scaling also applies to copies, so a y scale of 4.0 used for both the original and its
        // copy gives 16.0 in total. A scale left at zero flattens that axis.
        v.x = mulShift16(px, objectDefaults.scaleX);
        v.y = mulShift16(py, objectDefaults.scaleY);
        v.z = mulShift16(pz, objectDefaults.scaleZ);
    }

    const int32_t* faceWords = sourceKind == sourceKindObject ? nullptr : meshSourceFaces(mesh);
    for (int32_t f = 0; f < nf; ++f) {
        MeshFace& face = object->faces[f];
        MeshVertex** corners[3] = {&face.v0, &face.v1, &face.v2};
        for (int k = 0; k < 3; ++k) {
            int32_t index;
            if (sourceKind == sourceKindObject) {
                const MeshFace& s = original->faces[f];
                const MeshVertex* p = k == 0 ? s.v0 : k == 1 ? s.v1 : s.v2;
                // a reference outside the source's vertices (an unfilled
                // terminator) becomes vertex 0
                bool inside = p >= original->vertices && p < original->vertices + original->vertexCount;
                // Turning the pointer into an index lets the new face point into its own object's
                // vertices rather than the original's.
                index = inside ? static_cast<int32_t>(p - original->vertices) : 0;
            } else {
                // Mesh indices are used as given and must lie in 0..nv - 1.
                index = faceWords[3 * f + k];
            }
            *corners[k] = object->vertices + index;
        }
        applyMaterial(&face);
    }

    for (int32_t i = 0; i < pointCount; ++i) {
        MeshFace& face = object->faces[nf + i];
        face.texture = objectDefaults.pointTexture;
        face.faceFlags = facePointSprite | faceCullNone;
        // All three corners share one vertex, which drawFaceList uses as the sprite's centre.
        // Positions are not set here; the caller has to place the points.
        face.v0 = face.v1 = face.v2 = object->vertices + nv + i;
    }

    if (objectDefaults.skipNormals != 1) {
        computeObjectNormals(object, 0);
        generateTextureCoordinates(object, nv);
    }
    return object;
}

void computeObjectNormals(MeshObject* object, int32_t fromDeformed) {
    int32_t sourceVertices = object->vertexCount - object->pointCount - 1;
    // Leaving out the terminator matters: its three references to vertex 0 would raise that
    // vertex's face count and shorten its averaged normal.
    int32_t sourceFaces = object->faceCount - object->pointCount - 1;
    for (int32_t i = 0; i < sourceVertices; ++i) {
        MeshVertex& v = object->vertices[i];
        v.nx = v.ny = v.nz = 0;
        v.sx = 0;
    }
    auto position = [fromDeformed](const MeshVertex* v, int axis) {
        int32_t value = fromDeformed ? (axis == 0 ? v->cx : axis == 1 ? v->cy : v->cz)
                                     : (axis == 0 ? v->x : axis == 1 ? v->y : v->z);
        // Whole units keep the products small but drop fractions, so a triangle smaller than a
        // unit can end up with a zero normal.
        return value >> 16;
    };
    for (int32_t f = 0; f < sourceFaces; ++f) {
        MeshFace& face = object->faces[f];
        int32_t e1[3], e2[3];
        for (int axis = 0; axis < 3; ++axis) {
            e1[axis] = position(face.v2, axis) - position(face.v0, axis);
            e2[axis] = position(face.v1, axis) - position(face.v0, axis);
        }
        // Cross product (v2 - v0) x (v1 - v0), so winding sets the direction: v0 at the origin, v1
        // = (0, 10, 0) and v2 = (10, 0, 0) give (0, 0, 100).
        int32_t n[3] = {
            wrapSub(wrapMul(e1[1], e2[2]), wrapMul(e1[2], e2[1])),
            wrapSub(wrapMul(e1[2], e2[0]), wrapMul(e1[0], e2[2])),
            wrapSub(wrapMul(e1[0], e2[1]), wrapMul(e1[1], e2[0])),
        };
        // Unsigned because three squares of up to 2^62 each can exceed the signed 64-bit range.
        uint64_t squares = 0;
        for (int32_t c : n) squares += static_cast<uint64_t>(static_cast<int64_t>(c) * c);
        uint32_t length = integerSqrt(squares);
        // Rescales to length 32768, truncating: (3, 4, 0) has length 5 and becomes (19660, 26214,
        // 0). A degenerate face gets a zero normal, which submitObject's back-face test keeps.
        for (int32_t& c : n)
            c = length != 0 ? static_cast<int32_t>(static_cast<int64_t>(c) * 32768 / length) : 0;
        face.nx = n[0], face.ny = n[1], face.nz = n[2];
        for (MeshVertex* v : {face.v0, face.v1, face.v2}) {
            v->nx = wrapAdd(v->nx, n[0]);
            v->ny = wrapAdd(v->ny, n[1]);
            v->nz = wrapAdd(v->nz, n[2]);
            v->sx += 1;
        }
    }
    for (int32_t i = 0; i < sourceVertices; ++i) {
        MeshVertex& v = object->vertices[i];
        // Vertices used by no face keep a zero normal and avoid a division by zero. The average is
        // not rescaled, so it is shorter than 32768 where faces meet at an angle.
        if (v.sx != 0) {
            v.nx /= v.sx;
            v.ny /= v.sx;
            v.nz /= v.sx;
        }
    }
}

void advanceObjectPhase(MeshObject* object, int32_t delta) {
    // Wrapping causes no jump in the wobble, since the deformers mask the phase to 2048 steps,
    // which divides 2^32.
    object->phase = wrapAdd(object->phase, delta);
}

// addToTarget, envAdditive, scales and uvMapping are not stored in the object, so they keep
// whatever the record held before; applyObjectDefaults then writes the first two to the faces.
void loadObjectDefaults(MeshObject* object) {
    objectDefaults.texture = object->texture;
    objectDefaults.envTexture = object->envTexture;
    objectDefaults.faceFlags = object->faceFlags;
    objectDefaults.deformer = object->deformer;
    objectDefaults.shadeMode = static_cast<ShadeMode>(object->shadeMode);
}

void applyObjectDefaults(MeshObject* object) {
    takeObjectMaterial(object);
    // Point faces lie after the terminator, so they keep their own texture and flags.
    int32_t sourceFaces = object->faceCount - object->pointCount - 1;  // the terminator is skipped
    for (int32_t f = 0; f < sourceFaces; ++f) applyMaterial(&object->faces[f]);
}

namespace {

template <int shiftX, int shiftY, int shiftZ>
void wobble(MeshObject* object) {
    int32_t phase = object->phase;
    // Covers points and the spare vertex too, because submitObject reads cx, cy, cz of every
    // vertex once a deformer is set.
    for (int32_t i = 0; i < object->vertexCount; ++i) {
        MeshVertex& v = object->vertices[i];
        // One unit of x + y advances the table by 2 steps, so the wave repeats every 1024 units. A
        // shift of 6 gives a swing of 65536 << 6, or 64 units; 7 gives 128 and 3 gives 8.
        v.cx = wrapAdd(v.x, shiftLeft(sineTable[(wrapAdd(wrapAdd(v.x, v.y) >> 15, phase)) & 2047], shiftX));
        v.cy = wrapAdd(v.y, shiftLeft(sineTable[(wrapAdd(wrapAdd(v.y, v.z) >> 15, wrapMul(2, phase))) & 2047],
                                      shiftY));
        v.cz = wrapAdd(v.z, shiftLeft(sineTable[(wrapAdd(wrapAdd(v.z, v.x) >> 14, phase)) & 2047], shiftZ));
    }
    // Has to follow the whole loop, as each face needs all its corners already displaced.
    computeObjectNormals(object, 1);
}

}  // namespace

void wobbleDeformerA(MeshObject* object) { wobble<6, 7, 6>(object); }
void wobbleDeformerB(MeshObject* object) { wobble<6, 3, 6>(object); }
