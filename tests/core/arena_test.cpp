#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/arena.h"
#include "platform/headless/headless.h"

namespace {

struct Stopped {
  int code;
};
void throw_stop(int code) { throw Stopped{code}; }

class ArenaTest : public testing::Test {
 protected:
  void SetUp() override {
    arena_shutdown();
    arena_init(64 * 1024);
    // An address inside the block aligned to 1 024, so that "a top of 100"
    // means the same thing whatever the block's own alignment is.
    origin = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(arena_base()) + 1023) & ~uintptr_t{1023});
    headless_set_exit_handler(throw_stop);
  }
  void TearDown() override {
    headless_set_exit_handler(nullptr);
    arena_shutdown();
  }
  uint8_t* origin = nullptr;
};

}  // namespace

TEST_F(ArenaTest, AlignsRoundsAndZeroFills) {
  struct Case {
    size_t top, size, alignment, result, new_top;
  };
  const Case cases[] = {
      {100, 5, 4, 100, 108},
      {1000, 1024, 1024, 1024, 2048},
      {101, 0, 4, 104, 104},  // nothing allocated, the top only aligned
      {100, 0, 4, 100, 100},
      {3, 1, 4, 4, 8},
      {1, 256, 1024, 1024, 1280},
      {4, 7, 1, 4, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "top " << c.top << " size " << c.size << " alignment " << c.alignment);
    std::memset(origin, 0xEE, 4096);
    arena_top = origin + c.top;
    uint8_t* p = static_cast<uint8_t*>(arena_alloc(c.size, c.alignment));
    EXPECT_EQ(p - origin, static_cast<ptrdiff_t>(c.result));
    EXPECT_EQ(arena_top - origin, static_cast<ptrdiff_t>(c.new_top));
    for (size_t i = c.result; i < c.new_top; ++i) ASSERT_EQ(origin[i], 0) << "byte " << i;
    EXPECT_EQ(origin[c.new_top], 0xEE);  // nothing past the rounded size is touched
    // arena_take gives the same place and top and leaves every byte as it was.
    std::memset(origin, 0xEE, 4096);
    arena_top = origin + c.top;
    p = static_cast<uint8_t*>(arena_take(c.size, c.alignment));
    EXPECT_EQ(p - origin, static_cast<ptrdiff_t>(c.result));
    EXPECT_EQ(arena_top - origin, static_cast<ptrdiff_t>(c.new_top));
    for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(origin[i], 0xEE) << "byte " << i;
  }
  arena_top = origin + 10;
  EXPECT_EQ(static_cast<uint8_t*>(arena_alloc4(3)) - origin, 12);
}

TEST_F(ArenaTest, ReleaseGivesTheSameAddressWithZeroBytesAgain) {
  arena_alloc4(40);
  uint8_t* mark = arena_top;
  uint8_t* first = static_cast<uint8_t*>(arena_alloc(300, 64));
  std::memset(first, 0x77, 300);
  arena_alloc(1000, 1024);
  arena_alloc4(12);
  arena_top = mark;
  uint8_t* again = static_cast<uint8_t*>(arena_alloc(300, 64));
  EXPECT_EQ(again, first);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(again[i], 0) << i;
}

TEST_F(ArenaTest, ReserveMovesExactlyAndKeepsTheBytes) {
  arena_top = origin + 8;
  std::memset(arena_top, 0x42, 10);
  arena_reserve(10);
  EXPECT_EQ(arena_top, origin + 18);
  EXPECT_EQ(origin[17], 0x42);
}

TEST_F(ArenaTest, GuardStopsPastTheEndWithAMessage) {
  // The top off every 64 KiB boundary (the block itself may lie on one), so
  // that aligning the second case's allocation takes room.
  arena_alloc4(4);
  const size_t room = static_cast<size_t>(arena_end() - arena_top);
  struct Case {
    const char* what;
    void (*act)(size_t room);
  };
  const Case cases[] = {
      {"allocation", [](size_t r) { arena_alloc4(r + 4); }},
      {"aligned allocation", [](size_t r) { arena_alloc(r - 8, 65536); }},
      {"reservation", [](size_t r) { arena_reserve(r + 1); }},
      {"scratch", [](size_t r) { arena_check_scratch(r + 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t* before = arena_top;
    testing::internal::CaptureStderr();
    int code = 0;
    try {
      c.act(room);
    } catch (const Stopped& s) {
      code = s.code;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(code, 0);
    EXPECT_NE(err.find("out of working memory"), std::string::npos) << err;
    EXPECT_EQ(arena_top, before);
  }
  // Exactly up to the end is fine.
  arena_alloc4(room);
  EXPECT_EQ(arena_top, arena_end());
  arena_reserve(0);
  arena_check_scratch(0);
}

TEST_F(ArenaTest, HighWaterKeepsTheDeepestUseAcrossReleases) {
  uint8_t* mark = arena_top;
  EXPECT_EQ(arena_high_water(), static_cast<size_t>(mark - arena_base()));
  arena_alloc4(1000);
  arena_top = mark;
  EXPECT_EQ(arena_high_water(), static_cast<size_t>(mark - arena_base()) + 1000);
  arena_check_scratch(3000);  // scratch above the top counts too
  EXPECT_EQ(arena_high_water(), static_cast<size_t>(mark - arena_base()) + 3000);
  arena_reserve(20);
  EXPECT_EQ(arena_high_water(), static_cast<size_t>(mark - arena_base()) + 3000);
}
