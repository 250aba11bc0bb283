// The look-at camera and the face pipeline: submitObject transforms,
// projects and culls an object and appends its visible faces to the
// FaceList; sortFaceList radix-sorts them by depth; drawFaceList draws them
// farthest first (painter's algorithm, no depth buffer).
//
// Projection: the eye sits 160 units behind the camera origin; focal lengths
// 160 (x) and 140 (y); screen centre (160, 100), screen y downward. Faces are
// kept only while every vertex has camera z > -140 (20 units before the eye).
#include "render/internal.h"
#include "render/mesh.h"
#include "render/ops.h"

#include <cmath>
#include <cstring>

CameraRecord cameraRecord;
float viewRotation[12];
float viewMatrix[12];
float surfaceMatrix[12];
FaceList faceList;

namespace {

constexpr float pi = 3.14159265358979323846f;
constexpr int32_t eyeDistance = 160;
constexpr int32_t focalX = 160;
constexpr int32_t focalY = 140;
constexpr int32_t nearLimit = 140;  // camera z must exceed -140

float sinOf(float angle) { return static_cast<float>(std::sin(static_cast<double>(angle))); }
float cosOf(float angle) { return static_cast<float>(std::cos(static_cast<double>(angle))); }

// The look-at rotation for yaw, pitch and roll, zero translation.
void lookRotation(float* m, float yaw, float pitch, float roll) {
    float cy = cosOf(yaw), sy = sinOf(yaw);
    float cp = cosOf(pitch), sp = sinOf(pitch);
    float cr = cosOf(roll), sr = sinOf(roll);
    m[0] = cy * cr + sy * sp * sr;
    m[1] = cp * sr;
    m[2] = sy * cr - cy * sp * sr;
    m[4] = sy * sp * cr - cy * sr;
    m[5] = cp * cr;
    m[6] = -(sy * sr + cy * sp * cr);
    m[8] = -sy * cp;
    m[9] = sp;
    m[10] = cy * cp;
    m[3] = m[7] = m[11] = 0.0f;
}

// [A | a] . [B | b] = [A.B | A.b + a], 3x4 row-major.
void composeAffine(float* out, const float* a, const float* b) {
    for (int r = 0; r < 3; ++r) {
        const float* row = a + 4 * r;
        for (int c = 0; c < 4; ++c) {
            float value = row[0] * b[c] + row[1] * b[4 + c] + row[2] * b[8 + c];
            out[4 * r + c] = c == 3 ? value + row[3] : value;
        }
    }
}

// 64-bit sum of three 32 x 32-bit products, shifted right by 16, plus the
// translation entry.
inline int32_t transformRow(const int32_t* row, int32_t x, int32_t y, int32_t z) {
    int64_t sum = static_cast<int64_t>(row[0]) * x + static_cast<int64_t>(row[1]) * y +
                  static_cast<int64_t>(row[2]) * z;
    return wrapAdd(static_cast<int32_t>(sum >> 16), row[3]);
}

}  // namespace

void setCamera(const CameraRecord* camera) { std::memcpy(&cameraRecord, camera, sizeof(CameraRecord)); }

void updateCamera() {
    const CameraRecord& c = cameraRecord;
    float dx = c.targetX - c.eyeX, dy = c.targetY - c.eyeY, dz = c.targetZ - c.eyeZ;
    float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    float yaw = -static_cast<float>(std::atan2(static_cast<double>(dx), static_cast<double>(dz)));
    float s = dy / length;
    float cosine = std::sqrt(1.0f - s * s);
    // A vertical view gives +-pi/2: pi / (2 (s + c)) with c = 0 is pi / (2s),
    // and a sine that rounding pushed past 1 (cosine NaN) counts as c = 0.
    float pitch = (cosine == 0.0f || std::isnan(cosine))
                      ? pi / (2.0f * s)
                      : static_cast<float>(std::atan2(static_cast<double>(s), static_cast<double>(cosine)));
    float roll = -c.roll * pi / 180.0f;

    lookRotation(viewRotation, yaw, pitch, roll);
    std::memcpy(viewMatrix, viewRotation, sizeof(viewMatrix));
    for (int r = 0; r < 3; ++r) {
        const float* row = viewRotation + 4 * r;
        viewMatrix[4 * r + 3] = row[0] * -c.eyeX + row[1] * -c.eyeY + row[2] * -c.eyeZ;
    }
    lookRotation(surfaceMatrix, -yaw, -pitch, -roll);
}

void resetFaceList() { faceList.append = faceList.first; }

void submitObject(MeshObject* object) {
    // R = Rx . Ry . Rz with translation t = position in world units
    float cx = cosOf(object->angleX), sx = sinOf(object->angleX);
    float cy = cosOf(object->angleY), sy = sinOf(object->angleY);
    float cz = cosOf(object->angleZ), sz = sinOf(object->angleZ);
    const float rx[12] = {1, 0, 0, 0, 0, cx, sx, 0, 0, -sx, cx, 0};
    const float ry[12] = {cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0};
    const float rz[12] = {cz, sz, 0, 0, -sz, cz, 0, 0, 0, 0, 1, 0};
    float rxy[12], rotation[12], world[12], normal[12];
    composeAffine(rxy, rx, ry);
    composeAffine(rotation, rxy, rz);
    float placed[12];
    std::memcpy(placed, rotation, sizeof(placed));
    placed[3] = static_cast<float>(object->positionX) / 65536.0f;
    placed[7] = static_cast<float>(object->positionY) / 65536.0f;
    placed[11] = static_cast<float>(object->positionZ) / 65536.0f;
    composeAffine(world, viewMatrix, placed);
    composeAffine(normal, viewRotation, rotation);
    toFixedMatrix(object->worldMatrix, world);
    toFixedMatrix(object->normalMatrix, normal);

    const bool deformed = object->deformer != nullptr;
    if (deformed) object->deformer(object);

    const int32_t* w = object->worldMatrix;
    const int32_t* n = object->normalMatrix;
    for (int32_t i = 0; i < object->vertexCount; ++i) {
        MeshVertex& v = object->vertices[i];
        int32_t px = deformed ? v.cx : v.x, py = deformed ? v.cy : v.y, pz = deformed ? v.cz : v.z;
        v.cx = transformRow(w, px, py, pz);
        v.cy = transformRow(w + 4, px, py, pz);
        v.cz = transformRow(w + 8, px, py, pz);
        v.tnx = transformRow(n, v.nx, v.ny, v.nz);
        v.tny = transformRow(n + 4, v.nx, v.ny, v.nz);
        v.tnz = transformRow(n + 8, v.nx, v.ny, v.nz);
        int32_t zi = (v.cz >> 16) + eyeDistance;
        if (zi > 0) {
            v.sx = shiftLeft(static_cast<int32_t>((v.cx >> 16) * focalX / zi) + 160, 16);
            v.sy = shiftLeft(100 - static_cast<int32_t>((v.cy >> 16) * focalY / zi), 16);
        }
    }

    FaceEntry* end = faceList.first + faceListCapacity;
    for (int32_t f = 0; f < object->faceCount - 1; ++f) {
        MeshFace* face = &object->faces[f];
        int32_t z0 = (face->v0->cz >> 16) + nearLimit;
        int32_t z1 = (face->v1->cz >> 16) + nearLimit;
        int32_t z2 = (face->v2->cz >> 16) + nearLimit;
        if (z0 <= 0 || z1 <= 0 || z2 <= 0) continue;
        if ((face->faceFlags & faceCullMask) != faceCullNone) {
            int64_t tx = transformRow(n, face->nx, face->ny, face->nz);
            int64_t ty = transformRow(n + 4, face->nx, face->ny, face->nz);
            int64_t tz = transformRow(n + 8, face->nx, face->ny, face->nz);
            const MeshVertex* v0 = face->v0;
            // the face normal against the vector from the eye to v0
            int64_t d = tx * v0->cx + ty * v0->cy + tz * (static_cast<int64_t>(v0->cz) + eyeDistance * 65536);
            int64_t h = d >> 32;
            if (face->faceFlags & faceCullReversed) h = -h;
            if (h < 0) continue;
        }
        if (faceList.append == end) continue;  // the list is full
        faceList.append->depthKey = static_cast<uint32_t>((z0 + z1 + z2) / 3);
        faceList.append->face = face;
        ++faceList.append;
    }
}

// Four stable counting passes, one byte each from the least significant:
// first -> second -> first -> second -> first.
void sortFaceList() {
    int32_t count = static_cast<int32_t>(faceList.append - faceList.first);
    FaceEntry* from = faceList.first;
    FaceEntry* to = faceList.second;
    for (int pass = 0; pass < 4; ++pass) {
        int shift = 8 * pass;
        int32_t offsets[256] = {};
        for (int32_t i = 0; i < count; ++i) ++offsets[(from[i].depthKey >> shift) & 255];
        int32_t position = 0;
        for (int32_t& o : offsets) {
            int32_t size = o;
            o = position;
            position += size;
        }
        for (int32_t i = 0; i < count; ++i) to[offsets[(from[i].depthKey >> shift) & 255]++] = from[i];
        FaceEntry* swap = from;
        from = to;
        to = swap;
    }
    faceList.count = count;
}

void drawFaceList() {
    for (int32_t i = faceList.count - 1; i >= 0; --i) {
        const MeshFace* face = faceList.first[i].face;
        currentTexture = face->texture;
        currentEnvTexture = face->envTexture;
        fillSingleEnvTexel = face->faceFlags & faceSingleEnvTexel;
        if (face->faceFlags & facePointSprite) {
            const MeshVertex* v = face->v0;
            int32_t zi = (v->cz >> 16) + eyeDistance;
            if (zi <= 0) continue;
            Fixed16 scale = static_cast<Fixed16>(int64_t{160} * 65536 / zi);
            drawSprite(currentTexture, renderTarget, v->sx >> 16, v->sy >> 16, 0, 0, 254, 254, 128, 128,
                       scale, 0);
            continue;
        }
        FillVertex corners[3];
        const MeshVertex* vertices[3] = {face->v0, face->v1, face->v2};
        for (int k = 0; k < 3; ++k) {
            const MeshVertex* v = vertices[k];
            corners[k] = {v->sx >> 16, v->sy >> 16, v->u, v->v, ((v->tnx + 32768) >> 8) & 255,
                          ((v->tny + 32768) >> 8) & 255};
        }
        fillShadeMode = face->shadeMode;
        fillAddToTarget = face->addToTarget;
        fillEnvAdditive = face->envAdditive;
        fillTriangle(&corners[0], &corners[1], &corners[2]);
    }
}
