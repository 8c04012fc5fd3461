/*
 * Checks that fit_rect scales a frame to the largest size the screen holds without distortion and
 * centres it, for equal, wider and taller screens and for a frame of zero width.
 */
#include <gtest/gtest.h>

#include "platform/fit_rect.h"

TEST(FitRect, LargestCentredRectangleOfTheFramesAspect) {
  struct Case {
    int32_t sw, sh, fw, fh;
    FitRect want;
  };
  // For 300x1000 and a 400x300 frame, full width gives height 300 * 300 / 400 = 225. The 775 rows
  // left over halve to 387, so the odd row goes below.
  const Case cases[] = {
      {640, 480, 640, 480, {0, 0, 640, 480}},
      {1024, 768, 640, 480, {0, 0, 1024, 768}},
      {1920, 1080, 640, 480, {240, 0, 1440, 1080}},  // bars left and right
      {1280, 1024, 800, 600, {0, 32, 1280, 960}},    // bars top and bottom
      {1366, 768, 320, 240, {171, 0, 1024, 768}},    // odd remainder goes right
      {800, 600, 512, 384, {0, 0, 800, 600}},
      {300, 1000, 400, 300, {0, 387, 300, 225}},
      {640, 480, 0, 480, {0, 0, 640, 480}},          // no frame: the whole screen
  };
  for (const Case& c : cases) {
    const FitRect r = fit_rect(c.sw, c.sh, c.fw, c.fh);
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " for " << c.fw << "x" << c.fh);
    EXPECT_EQ(r.x, c.want.x);
    EXPECT_EQ(r.y, c.want.y);
    EXPECT_EQ(r.width, c.want.width);
    EXPECT_EQ(r.height, c.want.height);
  }
}
