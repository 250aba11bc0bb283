#include "platform/picture_fit.h"

#include <gtest/gtest.h>

TEST(PictureFit, TheFourThreePictureCentredWithBars) {
    const struct {
        int outputW, outputH, pictureW;
        bool integer;
        PictureRect expected;
    } cases[] = {
        {1024, 768, 320, false, {0, 0, 1024, 768}},
        {1920, 1080, 320, false, {240, 0, 1440, 1080}},  // bars left and right
        {800, 1000, 640, false, {0, 200, 800, 600}},     // bars above and below
        {1024, 768, 320, true, {32, 24, 960, 720}},      // 320x200 shows as 320x240, three times
        {1920, 1080, 800, true, {560, 240, 800, 600}},
        {200, 150, 320, true, {0, 0, 200, 150}},  // not even once: fit
        {1023, 767, 0, false, {0, 0, 1022, 767}},  // no mode yet: 320 wide
    };
    for (const auto& c : cases) {
        PictureRect r = fitPicture(c.outputW, c.outputH, c.pictureW, c.integer);
        EXPECT_EQ(r.x, c.expected.x) << c.outputW << "x" << c.outputH << " " << c.pictureW << " " << c.integer;
        EXPECT_EQ(r.y, c.expected.y) << c.outputW << "x" << c.outputH << " " << c.pictureW << " " << c.integer;
        EXPECT_EQ(r.width, c.expected.width) << c.outputW << "x" << c.outputH << " " << c.pictureW;
        EXPECT_EQ(r.height, c.expected.height) << c.outputW << "x" << c.outputH << " " << c.pictureW;
    }
}

TEST(PictureFit, AWindowIsTheLargestWholeMultipleInItsRoom) {
    const struct {
        int roomW, roomH, pictureW, pictureH, width, height;
    } cases[] = {
        {1536, 864, 320, 240, 960, 720},
        {1536, 832, 640, 480, 640, 480},
        {600, 300, 640, 480, 400, 300},  // smaller than the picture: the room at 4:3
        {300, 600, 640, 480, 300, 225},
    };
    for (const auto& c : cases) {
        int width = 0, height = 0;
        windowSizeFor(c.roomW, c.roomH, c.pictureW, c.pictureH, &width, &height);
        EXPECT_EQ(width, c.width) << c.roomW << "x" << c.roomH;
        EXPECT_EQ(height, c.height) << c.roomW << "x" << c.roomH;
    }
}
