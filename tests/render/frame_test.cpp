// Whole frames of the short at every offered size class and on frames of
// other shapes: the walls reach every pixel inside the drawn rectangle (the
// whole frame, or the 4:3 picture between black bars) but the hairline cracks
// where differently tessellated surfaces meet, the rectangle's outermost ring
// and everything outside it are never touched, and every frame hands its
// arena memory back.
#include <cstdio>
#include <unordered_set>

#include "render_fixture.h"

namespace {

constexpr PackedPixel MARKER = packed_rgb(255, 0, 255) | (1u << 10);

struct Size {
  int32_t width, height;
  bool wide;
  int32_t left, top, right, bottom;  // the rectangle 3D drawing may cover
};

}  // namespace

TEST(WholeFrames, CoverTheInnerFrameKeepTheRingAndReleaseTheArena) {
  const Size sizes[] = {{320, 240, false, 0, 0, 320, 240},     {640, 480, false, 0, 0, 640, 480},
                        {800, 600, false, 0, 0, 800, 600},     {1000, 500, false, 167, 0, 833, 500},
                        {1000, 500, true, 0, 0, 1000, 500},    {480, 720, false, 0, 180, 480, 540},
                        {480, 720, true, 0, 180, 480, 540}, {860, 360, true, 0, 0, 860, 360}, {1280, 360, true, 0, 0, 1280, 360}};
  const int32_t times[] = {0, 36000, 78000, 121000, 160000, 186000};
  double worst = 0;
  int32_t worst_time = -1, worst_width = 0;
  for (const Size& s : sizes) {
    viewport_wide = s.wide;
    arena_top = render_scene_at(s.width, s.height, 0);
    const size_t scene_bytes = static_cast<size_t>(arena_top - arena_base());
    PackedPixel* fb = viewport.frame_buffer;
    const size_t inner = static_cast<size_t>(s.right - s.left - 2) * (s.bottom - s.top - 2);
    for (int32_t t : times) {
      demo_clock.phase_ms = t;
      sim_step();
      for (size_t i = 0; i < static_cast<size_t>(s.width) * s.height; ++i) fb[i] = MARKER;
      uint8_t* mark = arena_top;
      ASSERT_NO_THROW(render_frame()) << s.width << "x" << s.height << " at " << t;
      EXPECT_EQ(arena_top, mark) << s.width << "x" << s.height << " at " << t;

      size_t kept = 0, ring_touched = 0, outside_touched = 0;
      std::unordered_set<PackedPixel> colours;
      for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t x = 0; x < s.width; ++x) {
          PackedPixel p = fb[static_cast<size_t>(y) * s.width + x];
          if (x < s.left || y < s.top || x >= s.right || y >= s.bottom) {
            outside_touched += p != MARKER;
            continue;
          }
          bool ring = x == s.left || y == s.top || x == s.right - 1 || y == s.bottom - 1;
          if (ring) {
            ring_touched += p != MARKER;
          } else {
            kept += p == MARKER;
            if (colours.size() < 100) colours.insert(p);
          }
        }
      }
      EXPECT_EQ(ring_touched, 0u) << s.width << "x" << s.height << " at " << t;
      EXPECT_EQ(outside_touched, 0u) << "the bars beside the picture, " << s.width << "x" << s.height << " at " << t;
      EXPECT_LT(kept * 10000, inner) << kept << " inner pixels kept the marker, " << s.width << "x"
                                     << s.height << " at " << t;
      EXPECT_GE(colours.size(), 100u) << "a frame of the short has texture and light";
      double fraction = static_cast<double>(kept) / inner;
      if (fraction >= worst) worst = fraction, worst_time = t, worst_width = s.width;
    }
    // Every allocation and checked scratch is inside the arena (an overflow
    // would have thrown above); this is how much room the frames left.
    std::printf("%dx%d: scene %zu bytes, frames reach %zu, arena %zu bytes\n", s.width, s.height, scene_bytes,
                arena_high_water(), arena_capacity());
  }
  std::printf("worst frame: %.5f%% of the inner pixels kept the marker (%d wide, t = %d)\n", worst * 100,
              worst_width, worst_time);
  viewport_wide = 0;
  std::fesetround(FE_TONEAREST);
}
