/*
 * Turns option text into numbers with plain digit loops and reports failure as false plus a
 * message cut to the caller's buffer. Results are written only once the whole text has passed, so
 * a refused value leaves the caller's fields alone. options_check_size is separate because
 * start-up also applies it to the desktop's own size, which no text gave.
 */
#include "app/options.h"

#include <cstdio>
#include <cstring>

ShowOptions show_options;

namespace {

// A decimal number of one to nine digits from p on; moves p past it.
bool read_count(const char** p, int64_t* out) {
  const char* s = *p;
  int64_t v = 0;
  int digits = 0;
  while (*s >= '0' && *s <= '9') {
    // Leading zeros count too, so 0000000640 is refused. Testing before the digit is added keeps v
    // at 999999999 or less.
    if (++digits > 9) return false;
    v = v * 10 + (*s - '0');
    ++s;
  }
  if (digits == 0) return false;
  *p = s;
  *out = v;
  return true;
}

}  // namespace

bool options_check_size(int32_t width, int32_t height, char* error, size_t error_bytes) {
  if (width >= FRAME_MIN_WIDTH && width <= FRAME_MAX_WIDTH && height >= FRAME_MIN_HEIGHT &&
      height <= FRAME_MAX_HEIGHT) {
    return true;
  }
  std::snprintf(error, error_bytes, "a frame of %dx%d is outside the sizes the show renders at: %dx%d to %dx%d",
                static_cast<int>(width), static_cast<int>(height), static_cast<int>(FRAME_MIN_WIDTH),
                static_cast<int>(FRAME_MIN_HEIGHT), static_cast<int>(FRAME_MAX_WIDTH),
                static_cast<int>(FRAME_MAX_HEIGHT));
  return false;
}

bool options_parse_size(const char* text, ShowOptions* out, char* error, size_t error_bytes) {
  if (std::strcmp(text, "desktop") == 0) {
    out->desktop = true;
    out->width = out->height = 0;
    return true;
  }
  const char* p = text;
  int64_t w = 0, h = 0;
  // Runs left to right and stops at the first failure: for 1920x1080 the first read ends at the x,
  // the comma steps over it, and the second must end at the terminator, so 640x480p fails.
  if (!read_count(&p, &w) || (*p != 'x' && *p != 'X') || (++p, !read_count(&p, &h)) || *p != '\0') {
    std::snprintf(error, error_bytes, "'%s' is not a frame size: give WIDTHxHEIGHT (e.g. 1920x1080) or desktop",
                  text);
    return false;
  }
  // Nine digits fit an int32.
  const int32_t cw = static_cast<int32_t>(w), ch = static_cast<int32_t>(h);
  if (!options_check_size(cw, ch, error, error_bytes)) return false;
  out->desktop = false;
  out->width = cw;
  out->height = ch;
  return true;
}

bool options_parse_threads(const char* text, int32_t* out, char* error, size_t error_bytes) {
  const char* p = text;
  int64_t n = 0;
  // 0 is refused because in ShowOptions it means that no count was chosen.
  if (!read_count(&p, &n) || *p != '\0' || n < 1 || n > RENDER_THREADS_MAX) {
    std::snprintf(error, error_bytes, "'%s' is not a number of render threads: give a whole number from 1 to %d",
                  text, static_cast<int>(RENDER_THREADS_MAX));
    return false;
  }
  *out = static_cast<int32_t>(n);
  return true;
}

bool options_parse_seconds(const char* text, int32_t* ms, char* error, size_t error_bytes) {
  // Decimal digits only: the same text gives the same millisecond on every
  // machine and in every number mode.
  const char* p = text;
  int64_t whole = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9' && digits < 5) whole = whole * 10 + (*p++ - '0'), ++digits;
  int64_t thousandths = 0;
  int places = 0;
  bool half_up = false;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') {
      if (places < 3) {
        thousandths = thousandths * 10 + (*p - '0');
      } else if (places == 3) {
        // The fourth decimal alone settles the rounding: 1.2345 gives 234 thousandths plus one,
        // 1235 ms in all.
        half_up = *p >= '5';
      }
      ++places;
      ++p;
    }
  }
  // Short fractions are scaled up: in 12.5 the 5 becomes 500, for a total of 12500.
  for (int k = places; k < 3; ++k) thousandths *= 10;
  const int64_t total = whole * 1000 + thousandths + (half_up ? 1 : 0);
  // Either side of the point may be empty, but not both. The hour limit applies after rounding, so
  // 3600.0004 passes and 3600.0005 does not.
  if ((digits == 0 && places == 0) || *p != '\0' || total > 3600 * 1000) {
    std::snprintf(error, error_bytes, "'%s' is not a show time: give seconds from 0 (e.g. 75 or 12.5)", text);
    return false;
  }
  *ms = static_cast<int32_t>(total);
  return true;
}
