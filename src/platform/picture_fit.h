// Where the show's picture goes in a window, for every backend that shows
// it on a screen. The picture is made for 4:3 screens: a mode of any size
// is shown at 4:3, centred, with black bars around it.
#pragma once

struct PictureRect {
    int x, y, width, height;
};

// The picture in an output of outputWidth x outputHeight pixels. `fit`
// (integerScale false) takes the largest 4:3 rectangle; `integer` the
// largest whole multiple of the picture's 4:3 size, pictureWidth x
// pictureWidth*3/4 (320x200 shows as 320x240, so 960x720 in a 1024x768
// output), or `fit` when not even one fits.
PictureRect fitPicture(int outputWidth, int outputHeight, int pictureWidth, bool integerScale);

// A window's size for a picture of pictureWidth x pictureHeight (its 4:3
// size) in a room of roomWidth x roomHeight: the largest whole multiple
// that fits, or the room at 4:3 when not even one does. E.g. 320x240 in
// 1536x864 (80 % of 1920x1080): 3 times, 960x720.
void windowSizeFor(int roomWidth, int roomHeight, int pictureWidth, int pictureHeight, int* width, int* height);
