/*
 * Rewrites a row of 32-bit pixels, blue in the low byte, in one of six display layouts. Apart from
 * the plain copy, the converters carry one index through ever narrower loops, from SSE2 blocks or
 * groups of four down to single pixels, so that a row of any length is covered and a count of 0
 * writes nothing. Vector and scalar helpers must give the same bits, since one row can pass
 * through both. No state is kept between calls and the stores end exactly at the last pixel, so
 * neighbouring rows can be converted on different threads.
 */
#include "display/row_convert.h"

#include <cstring>

#include "core/simd.h"
#if TARNIS_SSE2
#include <emmintrin.h>
#endif

namespace {

// The top byte is cleared on the way: 0xAA112233 becomes 0x00332211.
inline uint32_t swap_red_blue(uint32_t p) {
  return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}
// Each shift puts a channel's top bits under its mask, so no rounding takes place: 0x00FF8040
// gives 0xF800 | 0x0400 | 0x0008 = 0xFC08.
inline uint16_t pack_r5g6b5(uint32_t p) {
  return static_cast<uint16_t>(((p >> 8) & 0xF800u) | ((p >> 5) & 0x07E0u) | ((p >> 3) & 0x001Fu));
}
// Blue takes the high field here: 0x00FF8040 gives 0x4000 | 0x0400 | 0x001F = 0x441F.
inline uint16_t pack_b5g6r5(uint32_t p) {
  return static_cast<uint16_t>(((p << 8) & 0xF800u) | ((p >> 5) & 0x07E0u) | ((p >> 19) & 0x001Fu));
}
// Writing byte by byte fixes the low byte first and needs no alignment of dst.
inline void store16(uint8_t* dst, uint16_t v) {
  dst[0] = static_cast<uint8_t>(v);
  dst[1] = static_cast<uint8_t>(v >> 8);
}
inline void store32(uint8_t* dst, uint32_t v) { std::memcpy(dst, &v, 4); }

// Two pixels in one 64-bit word (the first in the low half) with red and
// blue exchanged in each.
inline uint64_t swap_red_blue_2(uint64_t x) {
  // The masks pick the same byte in both halves before or after the shift, so nothing leaks from
  // one pixel into the other.
  return ((x & 0x000000FF000000FFull) << 16) | (x & 0x0000FF000000FF00ull) | ((x >> 16) & 0x000000FF000000FFull);
}
// The low three bytes of both pixels of a 64-bit word, as six bytes.
inline uint64_t pack_2x24(uint64_t x) { return (x & 0xFFFFFFull) | ((x >> 8) & 0xFFFFFF000000ull); }
inline uint64_t load64(const uint32_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
// Four pixels (two words of two) as twelve bytes.
inline void store_4x24(uint8_t* dst, uint64_t a, uint64_t b) {
  // The first word takes the six bytes of a and the first two of b; the other four bytes of b
  // follow, so exactly twelve are written.
  const uint64_t lo = pack_2x24(a), hi = pack_2x24(b);
  const uint64_t first = lo | (hi << 48);
  const uint32_t rest = static_cast<uint32_t>(hi >> 16);
  std::memcpy(dst, &first, 8);
  std::memcpy(dst + 8, &rest, 4);
}
inline void store_24(uint8_t* dst, uint32_t p) {
  dst[0] = static_cast<uint8_t>(p);
  dst[1] = static_cast<uint8_t>(p >> 8);
  dst[2] = static_cast<uint8_t>(p >> 16);
}

#if TARNIS_SSE2
// Packs two vectors of four 16-bit results held in 32-bit lanes into eight
// 16-bit values (sign-extending first so the saturating pack keeps the bits).
inline __m128i pack_lanes16(__m128i a, __m128i b) {
  // _mm_packs_epi32 clamps to the signed 16-bit range: 0xF800 is 63488 in its lane and would
  // become 0x7FFF. Sign-extended it is -2048, which packs back to 0xF800.
  a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
  b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
  return _mm_packs_epi32(a, b);
}
// Has to select the same bits as pack_r5g6b5, which finishes the row.
inline __m128i vec_r5g6b5(__m128i v) {
  const __m128i r = _mm_and_si128(_mm_srli_epi32(v, 8), _mm_set1_epi32(0xF800));
  const __m128i g = _mm_and_si128(_mm_srli_epi32(v, 5), _mm_set1_epi32(0x07E0));
  const __m128i b = _mm_and_si128(_mm_srli_epi32(v, 3), _mm_set1_epi32(0x001F));
  return _mm_or_si128(_mm_or_si128(r, g), b);
}
inline __m128i vec_b5g6r5(__m128i v) {
  const __m128i b = _mm_and_si128(_mm_slli_epi32(v, 8), _mm_set1_epi32(0xF800));
  const __m128i g = _mm_and_si128(_mm_srli_epi32(v, 5), _mm_set1_epi32(0x07E0));
  const __m128i r = _mm_and_si128(_mm_srli_epi32(v, 19), _mm_set1_epi32(0x001F));
  return _mm_or_si128(_mm_or_si128(r, g), b);
}
inline __m128i load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i vec_swap_red_blue(__m128i v) {
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i r = _mm_slli_epi32(_mm_and_si128(v, low), 16);
  const __m128i b = _mm_and_si128(_mm_srli_epi32(v, 16), low);
  return _mm_or_si128(_mm_or_si128(r, b), _mm_and_si128(v, _mm_set1_epi32(0xFF00)));
}
// The low three bytes of four pixels, closed up into the first twelve bytes.
inline __m128i vec_pack_4x24(__m128i v) {
  // Pixel k moves down by k bytes to close the gaps left by the top bytes: pixel 3 goes from bytes
  // 12..14 to 9..11. Bytes 12..15 end up 0, which store_8x24 needs for its OR.
  const __m128i p0 = _mm_and_si128(v, _mm_setr_epi32(0xFFFFFF, 0, 0, 0));
  const __m128i p1 = _mm_srli_si128(_mm_and_si128(v, _mm_setr_epi32(0, 0xFFFFFF, 0, 0)), 1);
  const __m128i p2 = _mm_srli_si128(_mm_and_si128(v, _mm_setr_epi32(0, 0, 0xFFFFFF, 0)), 2);
  const __m128i p3 = _mm_srli_si128(_mm_and_si128(v, _mm_setr_epi32(0, 0, 0, 0xFFFFFF)), 3);
  return _mm_or_si128(_mm_or_si128(p0, p1), _mm_or_si128(p2, p3));
}
// Eight packed pixels (twelve bytes each of a and b) as exactly 24 bytes.
inline void store_8x24(uint8_t* dst, __m128i a, __m128i b) {
  // The first four bytes of b fill bytes 12..15 of the first store, and its other eight go out as
  // a half store. A second full store would write 8 bytes past the group.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(a, _mm_slli_si128(b, 12)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm_srli_si128(b, 4));
}
#endif

// Goes on from the i at which the vector loops stopped, or from 0 without them. The pixel packer
// is a template argument, so it is known at compile time and can be inlined.
template <uint16_t (*pack)(uint32_t)>
inline void convert_16_tail(const uint32_t* src, uint8_t* dst, int32_t i, int32_t count) {
  for (; i + 4 <= count; i += 4) {
    for (int k = 0; k < 4; ++k) store16(dst + 2 * (i + k), pack(src[i + k]));
  }
  for (; i < count; ++i) store16(dst + 2 * i, pack(src[i]));
}

}  // namespace

void convert_row_x8r8g8b8(const uint32_t* src, uint8_t* dst, int32_t count) {
  // The guard matters for a negative count, which would turn into a huge size_t.
  if (count > 0) std::memcpy(dst, src, static_cast<size_t>(count) * 4);
}

void convert_row_x8b8g8r8(const uint32_t* src, uint8_t* dst, int32_t count) {
  int32_t i = 0;
#if TARNIS_SSE2
  for (; i + 4 <= count; i += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), vec_swap_red_blue(load4(src + i)));
  }
#else
  for (; i + 4 <= count; i += 4) {
    for (int k = 0; k < 4; ++k) store32(dst + 4 * (i + k), swap_red_blue(src[i + k]));
  }
#endif
  for (; i < count; ++i) store32(dst + 4 * i, swap_red_blue(src[i]));
}

void convert_row_r8g8b8(const uint32_t* src, uint8_t* dst, int32_t count) {
  int32_t i = 0;
#if TARNIS_SSE2
  for (; i + 8 <= count; i += 8) {
    store_8x24(dst + 3 * i, vec_pack_4x24(load4(src + i)), vec_pack_4x24(load4(src + i + 4)));
  }
#endif
  // After the SSE2 loop this runs at most once: a row of 15 goes as 8 + 4 + 3 single pixels.
  for (; i + 4 <= count; i += 4) store_4x24(dst + 3 * i, load64(src + i), load64(src + i + 2));
  for (; i < count; ++i) store_24(dst + 3 * i, src[i]);
}

void convert_row_b8g8r8(const uint32_t* src, uint8_t* dst, int32_t count) {
  int32_t i = 0;
#if TARNIS_SSE2
  for (; i + 8 <= count; i += 8) {
    // The exchange comes before the packing because it works on whole 32-bit lanes, which no
    // longer exist once the pixels are closed up.
    store_8x24(dst + 3 * i, vec_pack_4x24(vec_swap_red_blue(load4(src + i))),
               vec_pack_4x24(vec_swap_red_blue(load4(src + i + 4))));
  }
#endif
  for (; i + 4 <= count; i += 4) {
    store_4x24(dst + 3 * i, swap_red_blue_2(load64(src + i)), swap_red_blue_2(load64(src + i + 2)));
  }
  for (; i < count; ++i) store_24(dst + 3 * i, swap_red_blue(src[i]));
}

void convert_row_r5g6b5(const uint32_t* src, uint8_t* dst, int32_t count) {
  int32_t i = 0;
#if TARNIS_SSE2
  for (; i + 8 <= count; i += 8) {
    const __m128i out = pack_lanes16(vec_r5g6b5(load4(src + i)), vec_r5g6b5(load4(src + i + 4)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), out);
  }
  // Four pixels fill only half a vector, so v is packed with itself and just the low eight bytes
  // are stored.
  for (; i + 4 <= count; i += 4) {
    const __m128i v = vec_r5g6b5(load4(src + i));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 2 * i), pack_lanes16(v, v));
  }
#endif
  convert_16_tail<pack_r5g6b5>(src, dst, i, count);
}

void convert_row_b5g6r5(const uint32_t* src, uint8_t* dst, int32_t count) {
  int32_t i = 0;
#if TARNIS_SSE2
  for (; i + 8 <= count; i += 8) {
    const __m128i out = pack_lanes16(vec_b5g6r5(load4(src + i)), vec_b5g6r5(load4(src + i + 4)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), out);
  }
  for (; i + 4 <= count; i += 4) {
    const __m128i v = vec_b5g6r5(load4(src + i));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 2 * i), pack_lanes16(v, v));
  }
#endif
  convert_16_tail<pack_b5g6r5>(src, dst, i, count);
}
