// The material helper and the darkening bars.
#include "scenes/shared.h"

#include "render/ops.h"
#include "texgen/bank.h"

// Fills the shared objectDefaults record in one call and subtracts bars from whatever renderTarget
// already holds, so anything drawn after the bars keeps its full brightness. All twelve fields set
// here stay until overwritten, which lets a caller change just one or two before creating its next
// object.
void setObjectDefaults(int32_t shadeMode, int32_t addToTarget, const uint32_t* texture, const uint32_t* envTexture,
                       int32_t faceFlags, Deformer deformer, int32_t uvMapping, int32_t envAdditive, Fixed16 scaleX,
                       Fixed16 scaleY, Fixed16 scaleZ, const uint32_t* pointTexture) {
    objectDefaults.shadeMode = shadeMode;
    objectDefaults.addToTarget = addToTarget;
    objectDefaults.texture = texture;
    objectDefaults.envTexture = envTexture;
    objectDefaults.faceFlags = faceFlags;
    objectDefaults.deformer = deformer;
    objectDefaults.uvMapping = uvMapping;
    objectDefaults.envAdditive = envAdditive;
    objectDefaults.scaleX = scaleX;
    objectDefaults.scaleY = scaleY;
    objectDefaults.scaleZ = scaleZ;
    objectDefaults.pointTexture = pointTexture;
}

// The outer parts of texture 14, subtracted over the frame's edges.
void darkenTopBottom() {
    // Sprites are placed by midpoint: y 32 with height 64 covers rows 0 to 63, y 168 covers 136 to
    // 199, and rows 64 to 135 stay untouched.
    drawSprite(textureSlots[14], renderTarget, 160, 32, 64, 0, 191, 96, 320, 64, fixedOne, 1);
    drawSprite(textureSlots[14], renderTarget, 160, 168, 64, 159, 191, 255, 320, 64, fixedOne, 1);
}

void darkenLeftRight() {
    // The same layout turned sideways: columns 0 to 63 and 256 to 319 darken over the full 200
    // rows.
    drawSprite(textureSlots[14], renderTarget, 32, 100, 0, 64, 96, 191, 64, 200, fixedOne, 1);
    drawSprite(textureSlots[14], renderTarget, 288, 100, 159, 64, 255, 191, 64, 200, fixedOne, 1);
}
