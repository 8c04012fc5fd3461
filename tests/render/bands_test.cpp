// Drawing in bands on several threads gives the single-thread frame, byte
// for byte, on frames of two shapes, with the record drawn whole or in many
// small parts.
#include <cstring>
#include <vector>

#include "core/workers.h"
#include "raster/spans.h"
#include "render_fixture.h"

namespace {

struct Drawing {
  int32_t threads;
  size_t record_limit;
  int32_t bands = 0;  // the bands a job starts with, 0 for the usual number
};

// The frames of a stretch of the short (mirrors, rope, lamp and both lights
// in view at some of them) rendered with the given threads.
std::vector<std::vector<PackedPixel>> frames_of(int32_t width, int32_t height, bool wide, Drawing run) {
  EXPECT_EQ(workers_start(run.threads), run.threads);
  raster_bands_record_limit(run.record_limit);
  viewport_wide = wide;
  arena_top = render_scene_at(width, height, 0);
  std::vector<std::vector<PackedPixel>> frames;
  for (int32_t t = 6000; t <= 186000; t += 12000) {
    demo_clock.phase_ms = t;
    sim_step();
    render_frame();
    frames.emplace_back(viewport.frame_buffer, viewport.frame_buffer + static_cast<size_t>(width) * height);
  }
  viewport_wide = 0;
  raster_bands_record_limit(SIZE_MAX);
  workers_start(1);
  std::fesetround(FE_TONEAREST);
  return frames;
}

// Row digests of frames at a few phase times, for frames too large to keep:
// one 64-bit FNV-1a digest a row.
std::vector<std::vector<uint64_t>> row_digests_of(int32_t width, int32_t height, const std::vector<int32_t>& times,
                                                  Drawing run) {
  EXPECT_EQ(workers_start(run.threads), run.threads);
  raster_bands_record_limit(run.record_limit);
  raster_bands_test_count(run.bands);
  arena_top = render_scene_at(width, height, 0);
  std::vector<std::vector<uint64_t>> frames;
  for (int32_t t : times) {
    demo_clock.phase_ms = t;
    sim_step();
    render_frame();
    std::vector<uint64_t> rows(height);
    for (int32_t r = 0; r < height; ++r) {
      uint64_t h = 14695981039346656037ull;
      const PackedPixel* row = viewport.frame_buffer + static_cast<size_t>(r) * width;
      for (int32_t c = 0; c < width; ++c) h = (h ^ row[c]) * 1099511628211ull;
      rows[r] = h;
    }
    frames.push_back(std::move(rows));
  }
  raster_bands_test_count(0);
  raster_bands_record_limit(SIZE_MAX);
  workers_start(1);
  std::fesetround(FE_TONEAREST);
  return frames;
}

}  // namespace

TEST(Bands, SeveralThreadsDrawTheSingleThreadFrame) {
  struct Size {
    int32_t width, height;
    bool wide;
  } sizes[] = {{640, 480, false}, {1000, 500, true}};
  const Drawing runs[] = {{3, SIZE_MAX}, {8, SIZE_MAX}, {4, 2048}};
  for (const Size& s : sizes) {
    const auto want = frames_of(s.width, s.height, s.wide, Drawing{1, SIZE_MAX});
    for (const Drawing& r : runs) {
      SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << ", " << r.threads << " threads, record of "
                                      << r.record_limit << " bytes");
      const auto got = frames_of(s.width, s.height, s.wide, r);
      ASSERT_EQ(got.size(), want.size());
      for (size_t f = 0; f < want.size(); ++f) {
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < want[f].size(); ++i) {
          if (got[f][i] != want[f][i] && differ++ == 0) first = i;
        }
        EXPECT_EQ(differ, 0u) << "frame " << f << ": first at row " << first / s.width << ", column "
                              << first % s.width;
      }
    }
  }
}

// Bands of the fewest rows (an odd height over many threads: 46 bands of 16
// or 17 rows), with the record drawn whole or in small parts, and the
// largest frame (64 bands by their bytes), whose bands start thousands of
// rows below a wall's top.
TEST(Bands, ManyBandsAtAnOddSizeAndTheLargestFrame) {
  struct Case {
    int32_t width, height;
    std::vector<int32_t> times;
    Drawing run;
  } cases[] = {{1001, 751, {6000, 42000, 90000, 138000, 186000}, {24, SIZE_MAX}},
               {1001, 751, {30000, 102000}, {7, 4096}},
               {7680, 4320, {18000, 66000, 150000}, {8, SIZE_MAX}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.run.threads << " threads, record of "
                                    << c.run.record_limit << " bytes");
    const auto want = row_digests_of(c.width, c.height, c.times, Drawing{1, SIZE_MAX});
    const auto got = row_digests_of(c.width, c.height, c.times, c.run);
    ASSERT_EQ(got.size(), want.size());
    for (size_t f = 0; f < want.size(); ++f) {
      int32_t differ = 0, first = -1;
      for (int32_t r = 0; r < c.height; ++r) {
        if (got[f][r] != want[f][r] && differ++ == 0) first = r;
      }
      EXPECT_EQ(differ, 0) << "phase time " << c.times[f] << ": rows differ, the first is " << first;
    }
  }
}

// Threads that run out of bands take shares of the others' rows: with one
// or two bands for eight threads, nearly every row of a frame is drawn by a
// thread that took it over part-way through the record (from whatever call
// its owner had reached), and shares are taken from shares in turn. The
// frames stay the single-thread ones, with the record drawn whole or in
// small parts, at an odd size.
TEST(Bands, SharesTakenFromBandsBeingDrawnChangeNoPixel) {
  const std::vector<int32_t> times = {6000, 42000, 90000, 138000, 186000};
  const auto want = row_digests_of(1001, 751, times, Drawing{1, SIZE_MAX});
  const Drawing runs[] = {{8, SIZE_MAX, 1}, {8, 4096, 2}, {3, SIZE_MAX, 1}};
  for (const Drawing& run : runs) {
    SCOPED_TRACE(testing::Message() << run.threads << " threads, " << run.bands << " bands, record of "
                                    << run.record_limit << " bytes");
    const uint32_t shares_before = raster_bands_shares();
    const auto got = row_digests_of(1001, 751, times, run);
    // Each frame's owner has milliseconds of drawing left when the record
    // closes, and the other threads take shares of it (several a frame on
    // an idle machine; at least some even with the threads on two busy cores).
    EXPECT_GT(raster_bands_shares() - shares_before, 0u);
    ASSERT_EQ(got.size(), want.size());
    for (size_t f = 0; f < want.size(); ++f) {
      int32_t differ = 0, first = -1;
      for (int32_t r = 0; r < 751; ++r) {
        if (got[f][r] != want[f][r] && differ++ == 0) first = r;
      }
      EXPECT_EQ(differ, 0) << "phase time " << times[f] << ": rows differ, the first is " << first;
    }
  }
}
