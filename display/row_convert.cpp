#include "display/row_convert.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline uint32_t swap_red_blue(uint32_t p) {
  return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}
inline uint16_t pack_r5g6b5(uint32_t p) {
  return static_cast<uint16_t>(((p >> 8) & 0xF800u) | ((p >> 5) & 0x07E0u) | ((p >> 3) & 0x001Fu));
}
inline uint16_t pack_b5g6r5(uint32_t p) {
  return static_cast<uint16_t>(((p << 8) & 0xF800u) | ((p >> 5) & 0x07E0u) | ((p >> 19) & 0x001Fu));
}
inline void store16(uint8_t* dst, uint16_t v) {
  dst[0] = static_cast<uint8_t>(v);
  dst[1] = static_cast<uint8_t>(v >> 8);
}
inline void store32(uint8_t* dst, uint32_t v) { std::memcpy(dst, &v, 4); }

// Four pixels of which the low three bytes count, as twelve bytes.
inline void store_4x24(uint8_t* dst, uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3) {
  store32(dst, (p0 & 0xFFFFFFu) | (p1 << 24));
  store32(dst + 4, ((p1 >> 8) & 0xFFFFu) | (p2 << 16));
  store32(dst + 8, ((p2 >> 16) & 0xFFu) | (p3 << 8));
}
inline void store_24(uint8_t* dst, uint32_t p) {
  dst[0] = static_cast<uint8_t>(p);
  dst[1] = static_cast<uint8_t>(p >> 8);
  dst[2] = static_cast<uint8_t>(p >> 16);
}

#if defined(__SSE2__)
// Packs two vectors of four 16-bit results held in 32-bit lanes into eight
// 16-bit values (sign-extending first so the saturating pack keeps the bits).
inline __m128i pack_lanes16(__m128i a, __m128i b) {
  a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
  b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
  return _mm_packs_epi32(a, b);
}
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
#endif

template <uint16_t (*pack)(uint32_t)>
inline void convert_16_tail(const uint32_t* src, uint8_t* dst, int32_t i, int32_t count) {
  for (; i + 4 <= count; i += 4) {
    for (int k = 0; k < 4; ++k) store16(dst + 2 * (i + k), pack(src[i + k]));
  }
  for (; i < count; ++i) store16(dst + 2 * i, pack(src[i]));
}

}  // namespace

void convert_row_x8r8g8b8(const uint32_t* src, uint8_t* dst, int32_t count) {
  if (count > 0) std::memcpy(dst, src, static_cast<size_t>(count) * 4);
}

void convert_row_x8b8g8r8(const uint32_t* src, uint8_t* dst, int32_t count) {
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i mid = _mm_set1_epi32(0xFF00);
  for (; i + 4 <= count; i += 4) {
    const __m128i v = load4(src + i);
    const __m128i r = _mm_slli_epi32(_mm_and_si128(v, low), 16);
    const __m128i b = _mm_and_si128(_mm_srli_epi32(v, 16), low);
    const __m128i out = _mm_or_si128(_mm_or_si128(r, b), _mm_and_si128(v, mid));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), out);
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
  for (; i + 4 <= count; i += 4) store_4x24(dst + 3 * i, src[i], src[i + 1], src[i + 2], src[i + 3]);
  for (; i < count; ++i) store_24(dst + 3 * i, src[i]);
}

void convert_row_b8g8r8(const uint32_t* src, uint8_t* dst, int32_t count) {
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    store_4x24(dst + 3 * i, swap_red_blue(src[i]), swap_red_blue(src[i + 1]), swap_red_blue(src[i + 2]),
               swap_red_blue(src[i + 3]));
  }
  for (; i < count; ++i) store_24(dst + 3 * i, swap_red_blue(src[i]));
}

void convert_row_r5g6b5(const uint32_t* src, uint8_t* dst, int32_t count) {
  int32_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= count; i += 8) {
    const __m128i out = pack_lanes16(vec_r5g6b5(load4(src + i)), vec_r5g6b5(load4(src + i + 4)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), out);
  }
  for (; i + 4 <= count; i += 4) {
    const __m128i v = vec_r5g6b5(load4(src + i));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 2 * i), pack_lanes16(v, v));
  }
#endif
  convert_16_tail<pack_r5g6b5>(src, dst, i, count);
}

void convert_row_b5g6r5(const uint32_t* src, uint8_t* dst, int32_t count) {
  int32_t i = 0;
#if defined(__SSE2__)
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
