// The show's embedded module has the outline the player is built for: the
// header values, pattern sizes, instruments and the commands its patterns
// use. Read straight from the file's bytes, independently of the loader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

// Walks the embedded module from front to back as an Extended Module byte stream: header,
// patterns, then instruments with their sample data. A Reader holds the position, and sizes read
// from the stream decide where the next part starts, so a wrong size upsets all that follows.
// Counts from the header drive both loops.
extern const unsigned char embedded_module[];
extern const unsigned int embedded_module_size;

namespace {

// A read past the end returns 0 and clears ok for good, which stops the loops. Setting at directly
// is not checked until the next u8.
struct Reader {
  const unsigned char* p;
  uint32_t size;
  uint32_t at = 0;
  bool ok = true;
  uint32_t u8() {
    if (at + 1 > size) {
      ok = false;
      return 0;
    }
    return p[at++];
  }
  uint32_t u16() { return u8() | (u8() << 8); }
  uint32_t u32() { return u16() | (u16() << 16); }
};

TEST(ShowModule, HasTheOutlineThePlayerIsBuiltFor) {
  Reader r{embedded_module, embedded_module_size};
  // 80 bytes of fields plus the 256-byte order table. The signature and the order entries are read
  // through p, without the bounds check in u8.
  ASSERT_GE(r.size, 336u);
  EXPECT_EQ(std::memcmp(r.p, "Extended Module: ", 17), 0);
  EXPECT_GT(r.size, 28000u);  // about 30 KB
  EXPECT_LT(r.size, 32000u);
  r.at = 58;
  EXPECT_EQ(r.u16(), 0x0104u);
  const uint32_t header = r.u32();
  const uint32_t song_length = r.u16(), restart = r.u16(), channels = r.u16(), patterns = r.u16(),
                 instruments = r.u16(), flags = r.u16(), tempo = r.u16(), bpm = r.u16();
  EXPECT_EQ(song_length, 19u);
  EXPECT_EQ(restart, 0u);
  EXPECT_EQ(channels, 4u);
  EXPECT_EQ(patterns, 9u);
  EXPECT_EQ(instruments, 19u);
  EXPECT_EQ(flags & 1u, 0u) << "Amiga frequency table";
  EXPECT_EQ(tempo, 5u);
  EXPECT_EQ(bpm, 125u);
  std::set<uint32_t> played;
  for (uint32_t i = 0; i < song_length; ++i) played.insert(r.p[80 + i]);
  EXPECT_EQ(played.size(), 9u) << "every pattern is played";
  // Nine distinct numbers below 9 can only be 0 to 8.
  EXPECT_LT(*played.rbegin(), patterns);

  // Patterns: 64 rows each; effects only 2, 3, 9, A, C, E6, E9, ED, EF, F;
  // no volume column, no key-off.
  const std::set<uint32_t> allowed = {2, 3, 9, 0xA, 0xC, 0xF};
  const std::set<uint32_t> allowed_e = {6, 9, 0xD, 0xF};
  r.at = 60 + header;
  for (uint32_t pat = 0; pat < patterns && r.ok; ++pat) {
    const uint32_t start = r.at;
    const uint32_t len = r.u32();
    r.u8();
    EXPECT_EQ(r.u16(), 64u) << "pattern " << pat;
    const uint32_t packed = r.u16();
    // The length counts from start, so a pattern header longer than the nine bytes read is skipped
    // too.
    r.at = start + len;
    const uint32_t end = r.at + packed;
    uint32_t cells = 0;
    while (r.at < end && r.ok) {
      uint32_t f[5] = {0, 0, 0, 0, 0};
      const uint32_t b = r.u8();
      // With the high bit set, bits 0 to 4 tell which of note, instrument, volume, effect and
      // parameter follow: 0x83 brings a note and an instrument, 0x80 is an empty cell. Otherwise
      // the byte itself is the note.
      if (b & 0x80) {
        for (int i = 0; i < 5; ++i)
          if (b & (1u << i)) f[i] = r.u8();
      } else {
        f[0] = b;
        for (int i = 1; i < 5; ++i) f[i] = r.u8();
      }
      ++cells;
      EXPECT_LE(f[0], 96u) << "pattern " << pat << ": a key-off or bad note";
      EXPECT_EQ(f[2], 0u) << "pattern " << pat << ": volume column used";
      if (f[3] == 0) {
        EXPECT_EQ(f[4], 0u) << "pattern " << pat << ": arpeggio used";
      } else if (f[3] == 0xE) {
        EXPECT_TRUE(allowed_e.count(f[4] >> 4)) << "pattern " << pat << ": E" << (f[4] >> 4);
      } else {
        EXPECT_TRUE(allowed.count(f[3])) << "pattern " << pat << ": effect " << f[3];
      }
    }
    EXPECT_EQ(cells, 64u * channels) << "pattern " << pat;
  }

  // Instruments: one 8-bit sample each, 11 with a forward loop, none
  // ping-pong.
  int forward = 0;
  for (uint32_t ins = 0; ins < instruments && r.ok; ++ins) {
    const uint32_t start = r.at;
    const uint32_t size = r.u32();
    r.at = start + 27;
    // The steps below assume a single 40-byte sample header after the instrument header, so
    // another count ends the test.
    ASSERT_EQ(r.u16(), 1u) << "instrument " << ins;
    r.at = start + size;
    const uint32_t length = r.u32();
    r.u32();
    const uint32_t loop_length = r.u32();
    r.u8();
    r.u8();
    const uint32_t type = r.u8();
    r.at = start + size + 40;
    EXPECT_EQ(type & 0x10u, 0u) << "instrument " << ins << " is 16-bit";
    EXPECT_NE(type & 3u, 2u) << "instrument " << ins << " ping-pong";
    if ((type & 3u) == 1u) {
      ++forward;
      EXPECT_GT(loop_length, 0u);
    }
    EXPECT_GT(length, 0u);
    r.at += length;
  }
  EXPECT_TRUE(r.ok) << "the module is shorter than its contents";
  // Skipping the last sample moves at without a read, so ok alone would miss data cut short there.
  EXPECT_EQ(r.at, r.size) << "bytes after the last sample";
  EXPECT_EQ(forward, 11);
}

}  // namespace
