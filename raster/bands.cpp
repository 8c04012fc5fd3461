// Drawing the frame in bands: the record of the rasterizer calls and its
// replay, one band of rows at a time, on the render workers.
//
// While the frame is drawn in bands, every rasterizer call is recorded in
// call order: which rasterizer, its arguments by value (the tables they
// point to stay unchanged until the frame is done) and a copy of the
// polygon's vertices, which the caller overwrites with the next primitive.
// Each band replays the whole record, drawing only its own rows, already
// while the record is being written; the bands cover disjoint rows, so every
// pixel sees the same operations in the same order as in a whole draw.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/fpmath.h"
#include "core/wait_word.h"
#include "core/workers.h"
#include "display/framebuffer.h"
#include "platform/platform.h"
#include "raster/span_draw.h"

namespace {

enum class Kind : int32_t { lut16, darken, add_flat, blend_lights, add_ramp, add_texture, two_ramps, fill_flat };

// 8-byte aligned on 32-bit machines too (WebAssembly), whose pointers are 4 bytes.
struct alignas(8) Command {
  Kind kind;
  int32_t bytes;               // this record with its vertices, a multiple of 8
  int32_t stride;              // bytes per vertex of the copy
  int32_t interp_count_minus_1;
  const void* table[3];
  float colour[3];
  PackedPixel fill;
};
static_assert(sizeof(Command) % 8 == 0, "vertices follow a record 8-byte aligned");

constexpr size_t RECORD_BYTES = 4u << 20;
uint8_t* record = nullptr;
size_t record_used = 0;
size_t record_limit = RECORD_BYTES;
bool deferring = false;

// Beside the record, a compact list of its commands in call order: where
// each one starts and the rows it can reach. A band looks through this list
// rather than through the record, so it reads the record only where a
// command reaches it, and reading the list does not chase one command's size
// to find the next (the record's bytes are written on another core and each
// would be a wait of its own).
struct Entry {
  uint32_t at;                 // the command's byte offset in the record
  int32_t first_row, end_row;  // the rows it can reach
};
constexpr size_t INDEX_ENTRIES = RECORD_BYTES / sizeof(Command);
Entry* entries = nullptr;
uint32_t entry_count = 0;

// Draws the band's rows of the commands from entry from to entry to.
void replay(SpanRows band, uint32_t from, uint32_t to) {
  for (uint32_t e = from; e < to; ++e) {
    const Entry* entry = &entries[e];
    if (entry->end_row <= band.first || entry->first_row >= band.end) continue;
    const Command* c = reinterpret_cast<const Command*>(record + entry->at);
    uint8_t* vertices = reinterpret_cast<uint8_t*>(const_cast<Command*>(c) + 1);
    ScreenVertex* begin = reinterpret_cast<ScreenVertex*>(vertices);
    ScreenVertex* end = reinterpret_cast<ScreenVertex*>(vertices + (c->bytes - static_cast<int32_t>(sizeof(Command))) /
                                                                       c->stride * c->stride);
    switch (c->kind) {
      case Kind::lut16:
        draw_lut16(begin, end, band, static_cast<const uint16_t*>(c->table[0]),
                   static_cast<const PackedPixel*>(c->table[1]));
        break;
      case Kind::darken: draw_darken(begin, end, band); break;
      case Kind::add_flat: draw_add_flat(begin, end, band, c->colour); break;
      case Kind::blend_lights: {
        const PackedPixel* lights[2] = {static_cast<const PackedPixel*>(c->table[1]),
                                        static_cast<const PackedPixel*>(c->table[2])};
        draw_blend_lights(begin, end, band, c->interp_count_minus_1, c->stride,
                          static_cast<const PackedPixel*>(c->table[0]), lights);
        break;
      }
      case Kind::add_ramp: draw_add_ramp(begin, end, band, static_cast<const PackedPixel*>(c->table[0])); break;
      case Kind::add_texture: draw_add_texture(begin, end, band, static_cast<const PackedPixel*>(c->table[0])); break;
      case Kind::two_ramps:
        draw_two_ramps(begin, end, band, c->stride, static_cast<const PackedPixel*>(c->table[0]),
                       static_cast<const PackedPixel*>(c->table[1]));
        break;
      case Kind::fill_flat: draw_fill_flat(begin, end, band, c->fill); break;
    }
  }
}

// The bands draw the record while it is being written: the main thread
// publishes how many commands are complete (and, at last, that the record
// is closed); each band draws what has been published and waits for more.
constexpr uint32_t RECORD_CLOSED = 1u << 31;  // far more than the commands a record holds
constexpr uint32_t FRAME_DRAWN = 1u << 30;    // with RECORD_CLOSED: the frame's last record
constexpr uint32_t PUBLISH_COMMANDS = 256;
WaitWord& published = *new WaitWord;  // never destroyed: workers may wait on it at exit
bool streaming = false;

struct BandJob {
  int32_t bands;
  int32_t height;
};
BandJob band_job;
// What a band does with its rows once the frame's last record is drawn in them.
WorkerRows band_rows_done = nullptr;
void* band_rows_context = nullptr;

void replay_band(int32_t band, void* context) {
  const BandJob* job = static_cast<const BandJob*>(context);
  const int64_t h = job->height;
  const SpanRows rows{static_cast<int32_t>(h * band / job->bands), static_cast<int32_t>(h * (band + 1) / job->bands)};
  uint32_t at = 0;
  for (;;) {
    const uint32_t state = wait_word_get(&published);
    const uint32_t upto = state & ~(RECORD_CLOSED | FRAME_DRAWN);
    replay(rows, at, upto);
    at = upto;
    if (state & RECORD_CLOSED) {
      // The rows are still in this core's caches.
      if ((state & FRAME_DRAWN) && band_rows_done) band_rows_done(rows.first, rows.end, band_rows_context);
      return;
    }
    wait_word_wait(&published, state);
  }
}

void publish(uint32_t state) { wait_word_set(&published, state); }

// Starts the bands on an empty record.
void bands_start() {
  record_used = 0;
  entry_count = 0;
  published.value.store(0, std::memory_order_relaxed);
  const int32_t threads = workers_count();
  // Two bands per thread, taken in turn, even out the uneven cost of the
  // frame's rows; every polygon costs each band it reaches its set-up, so
  // there are no more of them unless a band's pixels would outgrow what a
  // thread's share of the caches holds while the band's polygons are drawn
  // over each other.
  int32_t bands = threads * RASTER_BANDS_PER_THREAD;
  const int64_t frame_bytes = static_cast<int64_t>(viewport.width) * viewport.height * sizeof(PackedPixel);
  const int64_t by_bytes = (frame_bytes + RASTER_BAND_BYTES - 1) / RASTER_BAND_BYTES;
  if (by_bytes > bands) bands = static_cast<int32_t>(by_bytes < INT32_MAX ? by_bytes : INT32_MAX);
  const int32_t most = viewport.height / RASTER_BAND_MIN_ROWS;
  if (bands > most) bands = most;
  if (bands < 1) bands = 1;
  band_job = BandJob{bands, viewport.height};
  workers_begin(bands, replay_band, &band_job);
  streaming = true;
}

// Closes the record (the frame's last: frame_drawn) and returns when every
// band has drawn all of it.
void bands_finish(bool frame_drawn = false) {
  if (!streaming) return;
  publish(entry_count | RECORD_CLOSED | (frame_drawn ? FRAME_DRAWN : 0));
  workers_finish();
  streaming = false;
}

// A record for a polygon of the given vertex bytes, or null when the
// polygon draws no row; the record is full first when needed.
Command* record_polygon(Kind kind, ScreenVertex* begin, ScreenVertex* end, int32_t stride) {
  const size_t vertex_bytes = static_cast<size_t>(reinterpret_cast<uint8_t*>(end) - reinterpret_cast<uint8_t*>(begin));
  if (stride <= 0 || vertex_bytes < 3 * static_cast<size_t>(stride)) return nullptr;
  float top = begin->y, bottom = begin->y;
  for (const uint8_t* v = reinterpret_cast<const uint8_t*>(begin) + stride; v < reinterpret_cast<uint8_t*>(end);
       v += stride) {
    const float y = reinterpret_cast<const ScreenVertex*>(v)->y;
    if (y < top) top = y;
    if (y > bottom) bottom = y;
  }
  // Row r is sampled at r + 1: the rows reached run from floor(top) to
  // floor(bottom) - 1.
  const int32_t first_row = floor_int(top), end_row = floor_int(bottom);
  if (end_row <= first_row) return nullptr;
  const size_t bytes = (sizeof(Command) + vertex_bytes + 7) & ~static_cast<size_t>(7);
  if (record_used + bytes > record_limit || entry_count == INDEX_ENTRIES) {
    // Full: the bands draw what is there, then start over on an empty record.
    bands_finish();
    bands_start();
  } else if (entry_count - published.value.load(std::memory_order_relaxed) >= PUBLISH_COMMANDS) {
    // Every earlier command is complete: its caller has set its arguments.
    publish(entry_count);
  }
  Command* c = reinterpret_cast<Command*>(record + record_used);
  entries[entry_count++] = Entry{static_cast<uint32_t>(record_used), first_row, end_row};
  record_used += bytes;
  *c = Command{};
  c->kind = kind;
  c->bytes = static_cast<int32_t>(bytes);
  c->stride = stride;
  std::memcpy(c + 1, begin, vertex_bytes);
  return c;
}

}  // namespace

void raster_lut16(ScreenVertex* begin, ScreenVertex* end, const uint16_t* texture, const PackedPixel* lut) {
  if (!deferring) return draw_lut16(begin, end, ALL_ROWS, texture, lut);
  if (Command* c = record_polygon(Kind::lut16, begin, end, screen_vertex_stride(2))) {
    c->table[0] = texture, c->table[1] = lut;
  }
}

void raster_darken(ScreenVertex* begin, ScreenVertex* end) {
  if (!deferring) return draw_darken(begin, end, ALL_ROWS);
  record_polygon(Kind::darken, begin, end, screen_vertex_stride(0));
}

void raster_add_flat(ScreenVertex* begin, ScreenVertex* end, const float* colour) {
  if (!deferring) return draw_add_flat(begin, end, ALL_ROWS, colour);
  if (Command* c = record_polygon(Kind::add_flat, begin, end, screen_vertex_stride(0))) {
    for (int k = 0; k < 3; ++k) c->colour[k] = colour[k];
  }
}

void raster_blend_lights(ScreenVertex* begin, ScreenVertex* end, int32_t interp_count_minus_1,
                         int32_t stride, const PackedPixel* texture,
                         const PackedPixel* const* lights) {
  if (!deferring) return draw_blend_lights(begin, end, ALL_ROWS, interp_count_minus_1, stride, texture, lights);
  if (Command* c = record_polygon(Kind::blend_lights, begin, end, stride)) {
    const int32_t n = (interp_count_minus_1 + 1 - 3) / 2;
    c->interp_count_minus_1 = interp_count_minus_1;
    c->table[0] = texture;
    c->table[1] = n > 0 ? lights[0] : nullptr;
    c->table[2] = n > 1 ? lights[1] : nullptr;
  }
}

void raster_add_ramp(ScreenVertex* begin, ScreenVertex* end, const PackedPixel* ramp) {
  if (!deferring) return draw_add_ramp(begin, end, ALL_ROWS, ramp);
  if (Command* c = record_polygon(Kind::add_ramp, begin, end, screen_vertex_stride(1))) c->table[0] = ramp;
}

void raster_add_texture(ScreenVertex* begin, ScreenVertex* end, const PackedPixel* texture) {
  if (!deferring) return draw_add_texture(begin, end, ALL_ROWS, texture);
  if (Command* c = record_polygon(Kind::add_texture, begin, end, screen_vertex_stride(2))) c->table[0] = texture;
}

void raster_two_ramps(ScreenVertex* begin, ScreenVertex* end, int32_t interp_count_minus_1,
                      int32_t stride, const PackedPixel* const* ramps) {
  (void)interp_count_minus_1;  // always 1: the interpolants a and b
  if (!deferring) return draw_two_ramps(begin, end, ALL_ROWS, stride, ramps[0], ramps[1]);
  if (Command* c = record_polygon(Kind::two_ramps, begin, end, stride)) {
    c->table[0] = ramps[0], c->table[1] = ramps[1];
  }
}

void raster_fill_flat(ScreenVertex* begin, ScreenVertex* end, PackedPixel colour) {
  if (!deferring) return draw_fill_flat(begin, end, ALL_ROWS, colour);
  if (Command* c = record_polygon(Kind::fill_flat, begin, end, screen_vertex_stride(0))) c->fill = colour;
}

void raster_bands_begin() {
  if (!record) {
    record = static_cast<uint8_t*>(plat_alloc_zeroed(RECORD_BYTES));
    entries = static_cast<Entry*>(plat_alloc_zeroed(INDEX_ENTRIES * sizeof(Entry)));
    if (!record || !entries) {
      std::fprintf(stderr, "tarnis: no memory for the frame's drawing record\n");
      plat_exit(3);
    }
  }
  bands_start();
  deferring = true;
}

void raster_bands_record_limit(size_t bytes) {
  record_limit = bytes < sizeof(Command) + 7 * 64 ? sizeof(Command) + 7 * 64 : bytes > RECORD_BYTES ? RECORD_BYTES : bytes;
}

void raster_bands_end() {
  bands_finish(true);
  deferring = false;
  band_rows_done = nullptr;
  band_rows_context = nullptr;
}

void raster_bands_rows_done(WorkerRows rows_task, void* context) {
  band_rows_done = rows_task;
  band_rows_context = context;
}
