/*
 * Checks the in-memory file and the table of stream functions that the music code reads through.
 * Both are global: mf_set_source chooses the bytes that mf_open serves, and io_install sets the
 * functions behind the io_ calls, so each test puts back what it changed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "music_support.h"

namespace {

struct SeekCase {
  int32_t start;
  int32_t offset;
  int32_t origin;
  int32_t expected;
};

TEST(MemoryFile, SeeksClampToTheFile) {
  std::vector<uint8_t> bytes(100);
  mf_set_source(bytes.data(), 100);
  void* f = mf_open("ignored");
  const SeekCase cases[] = {
      {0, -17, IO_SEEK_END, 83}, {0, 105, IO_SEEK_SET, 100}, {50, 10, IO_SEEK_CUR, 60},
      {50, -60, IO_SEEK_CUR, 0}, {50, -5, IO_SEEK_SET, 0},   {50, 3, 7, 50},
      {0, 10, IO_SEEK_END, 100}, {99, 0x7fffffff, IO_SEEK_CUR, 100},
  };
  for (const SeekCase& c : cases) {
    mf_seek(f, c.start, IO_SEEK_SET);
    // Each case first seeks to its own start, so none depends on the one before. An unknown origin
    // such as 7 leaves the position at 50, and 99 + 0x7fffffff must end at 100 although the sum
    // overflows 32 bits.
    mf_seek(f, c.offset, c.origin);
    EXPECT_EQ(mf_tell(f), c.expected) << "from " << c.start << " offset " << c.offset << " origin " << c.origin;
  }
  mf_set_source(nullptr, 0);
}

TEST(MemoryFile, ReadsStopAtTheEnd) {
  std::vector<uint8_t> bytes(64);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  mf_set_source(bytes.data(), 64);
  void* f = mf_open("");
  uint8_t buffer[16];
  std::memset(buffer, 0xee, sizeof buffer);
  mf_seek(f, 60, IO_SEEK_SET);
  EXPECT_EQ(mf_read(buffer, 10, f), 4);
  EXPECT_EQ(mf_tell(f), 64);
  EXPECT_EQ(buffer[0], 61);
  EXPECT_EQ(buffer[3], 64);
  EXPECT_EQ(buffer[4], 0xee);  // nothing written past what was there
  EXPECT_EQ(mf_read(buffer, 10, f), 0);
  EXPECT_EQ(mf_read(buffer, -3, f), 0);
  mf_seek(f, 0, IO_SEEK_SET);
  EXPECT_EQ(mf_read(buffer, 16, f), 16);
  EXPECT_EQ(buffer[15], 16);
  mf_set_source(nullptr, 0);
}

TEST(Streams, IncompleteTableIsClearedAndStopsTheOutput) {
  // One missing function is enough to reject the table, and the valid entries are cleared too.
  io_install(mf_open, mf_close, mf_read, nullptr, mf_tell);
  EXPECT_FALSE(io_installed());
  EXPECT_EQ(stream_ops.open, nullptr);
  EXPECT_EQ(stream_ops.read, nullptr);
  EXPECT_EQ(io_open(""), nullptr);
  Song song{};
  EXPECT_FALSE(wave_open(&song));

  // Calls on a null stream do nothing.
  uint8_t b = 7;
  EXPECT_EQ(io_read(&b, 1, nullptr), 0);
  EXPECT_EQ(io_tell(nullptr), 0);
  io_seek(nullptr, 5, IO_SEEK_SET);
  io_close(nullptr);
  EXPECT_EQ(b, 7);

  // The full table goes back in because later tests share it.
  io_install(mf_open, mf_close, mf_read, mf_seek, mf_tell);
  EXPECT_TRUE(io_installed());
}

}  // namespace
