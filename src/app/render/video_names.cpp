// The video's names, the same in every build: the chapter titles, the
// container by file name and the picture width for a number of lines.
#include "app/render/video.h"

const char* const videoTemporarySuffixes[4] = {".picture.tmp", ".sound.tmp", ".chapters.tmp", ".part"};

// One chapter per scene, named after what it shows.
const char* const sceneChapterTitles[9] = {
    "Emblem intro",                         // 0: the baked emblem glows behind fading masks and light bands
    "Tunnel flight with spiky ball",        // 1: through the tube towards the wobbling spiky ball
    "Blob pool in a rounded room",          // 2: metaballs above a puddle, circling camera
    "Wobbling columns under falling sparks",  // 3: three additive columns inside a textured sphere
    "Glowing ball over water",              // 4: the tumbling ball, light rays and the title
    "Cube trio with greetings",             // 5: merging rounded cubes beside the greetings
    "Light tunnel",                         // 6: the fast flight through two cylinder tunnels
    "Light pillars and orbiting balls",     // 7: the pillar room, then the balls under the sky
    "Finale with blooming flare",           // 8: the flare, the title captions, the fade to black
};

VideoContainer videoContainerOf(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return VideoContainer::unknown;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == "mp4") return VideoContainer::mp4;
    if (extension == "mkv") return VideoContainer::mkv;
    return VideoContainer::unknown;
}

// 1080 lines: 1440 columns; 200 lines: 266.67, so 266.
int videoWidthFor(int lines) { return 2 * ((4 * lines + 3) / 6); }
