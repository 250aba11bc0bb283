/*
 * Both functions count how many whole pictures fit across and down and let the smaller count
 * decide. When not even one fits, they compare the sides by cross-multiplying, so no rounding
 * decides which side limits.
 */
#include "platform/picture_fit.h"

PictureRect fitPicture(int outputWidth, int outputHeight, int pictureWidth, bool integerScale) {
    int w = outputWidth, h = outputHeight;
    int pictureW = pictureWidth > 0 ? pictureWidth : 320, pictureH = pictureW * 3 / 4;
    PictureRect r{0, 0, w, h};
    // For 320 in 1280x720 the counts are 4 and 3, so k is 3 and the 960x720 picture starts at 160,
    // 0.
    int k = w / pictureW < h / pictureH ? w / pictureW : h / pictureH;
    if (integerScale && k >= 1) {
        r.width = pictureW * k;
        r.height = pictureH * k;
    } else if (w * 3 > h * 4) {
        r.width = h * 4 / 3;
    } else {
        r.height = w * 3 / 4;
    }
    r.x = (w - r.width) / 2;
    r.y = (h - r.height) / 2;
    return r;
}

void windowSizeFor(int roomWidth, int roomHeight, int pictureWidth, int pictureHeight, int* width, int* height) {
    int kw = roomWidth / pictureWidth, kh = roomHeight / pictureHeight;
    int k = kw < kh ? kw : kh;
    if (k >= 1) {
        *width = pictureWidth * k;
        *height = pictureHeight * k;
    } else if (roomWidth * 3 > roomHeight * 4) {
        *height = roomHeight;
        *width = roomHeight * 4 / 3;
    } else {
        *width = roomWidth;
        *height = roomWidth * 3 / 4;
    }
}
