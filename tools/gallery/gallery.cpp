// kelvarin-gallery DIR [--procedural]: draws each renderer feature with
// fixed inputs and writes the frames as DIR/<name>.png: a textured,
// environment-mapped, deforming mesh through the face pipeline; point
// sprites; the tube at several camera steps and reversed; the plane with and
// without waves; the tunnel; light rays made visible with the alpha glow; a
// cross-fade; five frames of finishFrame's decay. The textures are the
// generator's (or, with --procedural, simple test patterns).
#include "app/common/standard_streams.h"
#include "render_setup.h"

#include "platform/headless/headless.h"
#include "scenes/shared.h"
#include "app/pictures/texture_dump.h"
#include "app/common/args.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Set once by main before the first picture; the two counters below feed its closing message and
// exit status.
std::string outputDirectory;
int written = 0;
int failed = 0;

// Frame must hold 320 x 200 pixels. A failed write is reported and counted but does not stop the
// run, so the remaining pictures are still drawn.
void writeFramePng(const std::string& name, const uint32_t* frame, bool alphaOnly = false) {
    std::string path = outputDirectory + "/" + name + ".png";
    if (writePixelsPng(path.c_str(), frame, 320, 200, alphaOnly)) {
        ++written;
    } else {
        fprintf(stderr, "kelvarin-gallery: cannot write %s\n", path.c_str());
        ++failed;
    }
}

void save(const std::string& name) { writeFramePng(name, renderTarget); }

void look(float ex, float ey, float ez, float tx, float ty, float tz, float roll) {
    CameraRecord camera = {ex, ey, ez, tx, ty, tz, roll};
    setCamera(&camera);
    updateCamera();
}

// Test patterns for the bank when the generator is not wanted: checkers,
// gradients and rings, a different mix per slot.
void fillProceduralTextures() {
    for (int slot = 0; slot < textureSlotCount; ++slot) {
        uint32_t* t = textureSlots[slot];
        for (int v = 0; v < 256; ++v) {
            for (int u = 0; u < 256; ++u) {
                // The shift gives checkers of 8, 16 or 32 texels for slots 0, 1 and 2, then
                // repeats.
                int check = ((u >> (3 + slot % 3)) ^ (v >> (3 + slot % 3))) & 1;
                int du = u - 128, dv = v - 128;
                // Division binds before the &, so this is the parity of the ring number. In slot 1
                // the divisor is 80: a texel 10 from the centre gives 100 / 80 = 1, a lit ring.
                int ring = (du * du + dv * dv) / (64 + 16 * slot) & 1;
                uint32_t r = check ? 200 : 40 + u / 2, g = ring ? 180 : v / 2, b = (u + v + 37 * slot) & 255;
                // Each channel stays below 256, so none spills into its neighbour, and the top
                // byte stays zero.
                t[v * 256 + u] = (r << 16) | (g << 8) | b;
            }
        }
    }
}

// A soft round glow with the light in alpha too: the point sprites' texture.
std::vector<uint32_t> glowTexture() {
    std::vector<uint32_t> t(65536);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) {
            double d = std::sqrt(double((u - 127) * (u - 127) + (v - 127) * (v - 127))) / 127.0;
            // The light falls with the square of the distance left to the rim: d = 0.5 gives f =
            // 0.25 and colour 63, 50, 30. Without the cut at d >= 1 the square would rise again
            // towards the corners.
            double f = d >= 1 ? 0 : (1 - d) * (1 - d);
            uint32_t r = uint32_t(255 * f), g = uint32_t(200 * f), b = uint32_t(120 * f);
            // Alpha takes red's value, the strongest of the three channels.
            t[v * 256 + u] = (r << 24) | (r << 16) | (g << 8) | b;
        }
    return t;
}

// A scene's material at unit scale, keeping the point texture.
void setMaterial(ObjectDefaults material) {
    // The argument is a copy, so the scales can be overwritten here. The point texture has to be
    // fetched before the last line replaces objectDefaults. Callers run this before createObject,
    // and put any different scale or point texture in afterwards.
    material.scaleX = material.scaleY = material.scaleZ = fixedOne;
    material.pointTexture = objectDefaults.pointTexture;
    objectDefaults = material;
}

void drawObjects(std::initializer_list<MeshObject*> objects) {
    // All objects go into one face list before the single sort, so faces of different objects are
    // ordered against each other instead of object by object.
    resetFaceList();
    for (MeshObject* object : objects) submitObject(object);
    sortFaceList();
    drawFaceList();
}

void meshPictures() {
    // Static, so the source data outlives this function; three objects are created from it.
    static std::vector<int32_t> torus = torusSource(40, 25, 300, 110);
    setMaterial({.shadeMode = shadeTextureAndEnv, .texture = textureSlots[2], .envTexture = lightMapTexture,
                 .faceFlags = faceCullBack, .deformer = wobbleDeformerA, .uvMapping = uvSpherical, .envAdditive = 1});
    MeshObject* wobbly = createObject(torus.data(), 0, sourceKindMesh);
    look(0, 350, -900, 0, 0, 0, 0);
    for (int frame = 0; frame < 3; ++frame) {
        // The angles are computed from the frame number, X being 0.4, 0.7 and 1.0, while the phase
        // is stepped by 60 before every drawing, the first included.
        wobbly->angleX = 0.4f + 0.3f * frame;
        wobbly->angleY = 0.2f * frame;
        advanceObjectPhase(wobbly, 60);
        // The plane is the backdrop and has to come before the mesh; no clearRenderTarget is
        // called for these frames.
        drawPlaneSurface(textureSlots[0], 0);
        drawObjects({wobbly});
        save("mesh_wobble_" + std::to_string(frame));
    }
    // the same torus undeformed: texture averaged with the light map, and
    // with one environment texel per face; the built-in cylinder beside it
    setMaterial({.shadeMode = shadeTextureAndEnv, .texture = textureSlots[6], .envTexture = lightMapTexture,
                 .faceFlags = faceCullBack, .uvMapping = uvCylindrical, .envAdditive = 0});
    MeshObject* averaged = createObject(torus.data(), 0, sourceKindMesh);
    averaged->positionX = toFixed(-330.0);
    averaged->angleX = 1.1f;
    setMaterial({.shadeMode = shadeTextureAndEnv, .texture = textureSlots[6], .envTexture = lightMapTexture,
                 .faceFlags = faceCullBack | faceSingleEnvTexel, .uvMapping = uvCylindrical, .envAdditive = 1});
    MeshObject* faceted = createObject(torus.data(), 0, sourceKindMesh);
    faceted->positionX = toFixed(330.0);
    faceted->angleX = 1.1f;
    setMaterial({.shadeMode = shadeTexture, .texture = textureSlots[9], .envTexture = lightMapTexture,
                 .faceFlags = faceCullNone, .uvMapping = uvCylindrical, .envAdditive = 1});
    // Must follow setMaterial, which puts all three scales back to fixedOne, and precede
    // createObject. The next setMaterial call undoes it.
    objectDefaults.scaleY = fixedOne / 2;
    MeshObject* cylinder = createObject(ringCylinderSource, 0, sourceKindMesh);
    cylinder->positionY = toFixed(420.0);
    cylinder->positionZ = toFixed(300.0);
    cylinder->angleZ = 0.3f;
    look(0, 0, -1100, 0, 0, 0, 0);
    clearRenderTarget();
    drawObjects({averaged, faceted, cylinder});
    save("mesh_average_faceted_cylinder");
}

void pointPictures(const uint32_t* glow) {
    static const int32_t noGeometry[] = {0, 1, 0, 0, 0};
    setMaterial({.shadeMode = shadeTexture, .texture = textureSlots[1], .envTexture = lightMapTexture,
                 .faceFlags = faceCullNone, .uvMapping = uvKeep, .envAdditive = 1});
    // Set after setMaterial, which would carry the earlier point texture over. Later materials
    // keep this one; its pixels belong to main's vector, which lives until the program ends.
    objectDefaults.pointTexture = glow;
    MeshObject* sparks = createObject(noGeometry, 400, sourceKindMesh);
    // A fixed seed set just before the scatter, so that the points lie the same way in every run.
    randomState = 1234;
    discScatterRadius = 700;
    scatterPointsInDisc(sparks);
    // The radius is a global, so the wide value is used for the one scatter above and not left
    // behind.
    discScatterRadius = 70;
    look(0, -300, -1400, 0, 0, 0, 0);
    // 64000 is 320 x 200. The backdrop is dark here so that added light has room to show, and
    // nearly white for the second picture so that subtraction does.
    for (int i = 0; i < 64000; ++i) renderTarget[i] = 0x00101828;
    drawObjects({sparks});
    save("points_add");
    for (int i = 0; i < 64000; ++i) renderTarget[i] = 0x00E0E0F0;
    setBlendAlternate();
    drawObjects({sparks});
    // The blend mode is global too; later pictures count on the normal one.
    setBlendNormal();
    save("points_subtract");
}

void tubePictures() {
    buildTube(0);
    currentTexture = textureSlots[4];
    // These are globals shared with the other drawing code, so they are set outright instead of
    // relying on what the earlier pictures left.
    fillShadeMode = fillAddToTarget = fillEnvAdditive = 0;
    int step = 0;
    for (int target : {0, 3, 8, 20, 41}) {
        while (step < target) advanceTube(), ++step;
        clearRenderTarget();
        drawTube();
        save("tube_step_" + std::to_string(step));
    }
    // The reversal starts from the tube as it stands after step 41. The request stays set through
    // all six steps and is withdrawn once the picture is saved.
    tubeReverseRequest = 1;
    for (int i = 0; i < 6; ++i) advanceTube();
    clearRenderTarget();
    drawTube();
    save("tube_reversed");
    tubeReverseRequest = 0;
}

void surfacePictures() {
    look(0, 0, 400, 100, 50, 0, 0);
    surfaceWaves = 0;
    drawPlaneSurface(textureSlots[0], 0);
    save("plane_flat");
    surfaceWaves = 1;
    // Moves the surface time on before the first wavy picture; both wavy pictures then use the
    // same time.
    for (int i = 0; i < 20; ++i) advanceSurfaceTime();
    drawPlaneSurface(textureSlots[0], 0);
    save("plane_waves");
    // the two water planes, the second modulating the first
    CameraRecord second = {0, 0, 600, 130, 0, 60, 100};
    setCamera(&second);
    updateCamera();
    drawPlaneSurface(textureSlots[0], 1);
    save("plane_waves_modulated");
    // Waves go off again for the tunnel and for the cross-fade, which draws the plane without
    // setting this flag itself.
    surfaceWaves = 0;
    look(0, 0, 0, 120, -60, 1000, 20);
    drawCylinderSurface(textureSlots[5], 0);
    save("tunnel");
}

void lightRayPictures(const uint32_t* glow) {
    // a scene with light in alpha: the plane with alpha from its brightness
    static std::vector<uint32_t> lit(65536);
    // Works on a copy because the texture slot is shared and must keep its own pixels.
    std::memcpy(lit.data(), textureSlots[7], 65536 * 4);
    for (uint32_t& t : lit) t &= 0x00FFFFFF;
    // Source and destination are the same buffer. The loop below then quarters the colour, its
    // mask dropping bits shifted in from the neighbouring channel, and keeps alpha only above 170:
    // 0xC8406080 becomes 0xC8101820, while an alpha of 170 becomes 0.
    makeAlphaFromBrightness(lit.data(), lit.data());
    // light only where the texture is brightest, and the colour dimmed
    for (uint32_t& t : lit) t = ((t >> 2) & 0x003F3F3F) | ((t >> 24) > 170 ? t & 0xFF000000 : 0);
    clearRenderTarget();
    drawSprite(glow, renderTarget, 150, 90, 0, 0, 254, 254, 128, 128, 65536, 0);
    drawSprite(lit.data(), renderTarget, 160, 100, 0, 0, 255, 255, 320, 200, 65536, 0);
    save("light_rays_source");
    writeFramePng("light_rays_source_alpha", renderTarget, true);
    setRayFalloff(6.7f);
    // The rays start from the point where the glow sprite was placed, 150, 90.
    applyLightRays(150, 90);
    // Saved between the two steps, so the rays can be seen in alpha before applyAlphaGlow brings
    // them into the colour.
    writeFramePng("light_rays_alpha", renderTarget, true);
    applyAlphaGlow();
    save("light_rays_glow");
}

void crossFadePictures() {
    look(0, 0, 400, 100, 50, 0, 0);
    drawPlaneSurface(textureSlots[0], 0);
    swapRenderTarget();
    look(0, 0, 0, 0, 0, 1000, 0);
    drawCylinderSurface(textureSlots[5], 0);
    // The second swap brings the plane back as renderTarget and leaves the tunnel in
    // offscreenFrame, the two inputs of the fade.
    swapRenderTarget();
    std::vector<uint32_t> plane(renderTarget, renderTarget + 64000);
    for (int t : {64, 128, 192}) {
        // crossFade writes over its own input, so the plane is restored for each t; otherwise each
        // fade would start from the previous result.
        std::memcpy(renderTarget, plane.data(), 64000 * 4);
        crossFade(offscreenFrame, renderTarget, renderTarget, t);
        save("crossfade_" + std::to_string(t));
    }
}

void decayPictures() {
    look(0, 0, 0, 120, -60, 1000, 20);
    drawCylinderSurface(textureSlots[5], 0);
    // Both frames hold the same picture before the first finishFrame. After that the target is
    // cleared each time, so what the later files show comes from previousFrame alone.
    std::memcpy(previousFrame, renderTarget, 64000 * 4);  // as if shown for a while
    finishFrame();
    writeFramePng("decay_0", previousFrame);
    for (int frame = 1; frame <= 5; ++frame) {
        clearRenderTarget();
        finishFrame();
        writeFramePng("decay_" + std::to_string(frame), previousFrame);
    }
}

}  // namespace

int main(int argc, char** argv) {
    reopenClosedStandardStreams();
    bool procedural = false;
    const CommandLineOption options[] = {{"--procedural", nullptr, setCommandLineFlag, &procedural}};
    ToolCommandLine line{"kelvarin-gallery", "kelvarin-gallery [--procedural] DIRECTORY\n", options, 1, {}};
    // A negative status means carry on; zero or more is the exit status to return at once.
    if (int status = parseToolArguments(argc, argv, line); status >= 0) return status;
    if (line.operands.size() != 1) return refuseToolArguments(line, "one output directory is needed");
    outputDirectory = line.operands[0];
    std::error_code error;
    // An existing directory is not an error.
    std::filesystem::create_directories(outputDirectory, error);
    if (error) {
        fprintf(stderr, "kelvarin-gallery: cannot make %s: %s\n", outputDirectory.c_str(), error.message().c_str());
        return 1;
    }
    installHeadlessBackend(HeadlessConfig{});
    setUpRendererForBench(procedural ? fillProceduralTextures : generateTextures);
    std::vector<uint32_t> glow = glowTexture();
    // The picture functions share globals such as the camera, the material and the wave flag, so
    // changing their order can change the pictures.
    meshPictures();
    pointPictures(glow.data());
    tubePictures();
    surfacePictures();
    lightRayPictures(glow.data());
    crossFadePictures();
    decayPictures();
    printf("%d pictures in %s\n", written, outputDirectory.c_str());
    return failed != 0;
}
