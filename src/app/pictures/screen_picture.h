// The show window's picture key (F12, not in the size build): the picture
// on the screen as a PNG in the user's pictures folder, under a name of its
// own, written as every output is (app/common/output_file.h).
#pragma once

#include <cstdint>
#include <string>

// The folder F12 writes into: XDG_PICTURES_DIR, else ~/Pictures if it is a
// folder, else the home folder ("." without one).
std::string picturesFolder();
// kelvarin-MMSS.mmm.png for the show time: 83,456 ms is kelvarin-0123.456.png.
std::string pictureFileName(uint32_t showMs);
// The first name in the folder that nothing has yet: pictureFileName, then
// the same with -2, -3, ... before ".png".
std::string freePicturePath(const std::string& folder, uint32_t showMs);
// Writes rows of RGB (width x height x 3, top first) as a PNG under a free
// name in the folder; the path written, or empty with errno set.
std::string writeScreenPicture(const std::string& folder, uint32_t showMs, const uint8_t* rgb, int width,
                               int height);
// The same into picturesFolder(): the show window's writer
// (WindowOptions::writePicture).
std::string writePictureInPicturesFolder(uint32_t showMs, const uint8_t* rgb, int width, int height);
