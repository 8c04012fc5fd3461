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
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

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

// The rows a band draws, which a thread that has run out of bands may take
// a share of while it is being drawn. A band's owner draws the commands in
// order on its rows first .. end - 1; another thread asks it for the rows
// from one row on (request), and the owner, between two commands, either
// hands them over (the command they have been drawn up to and their end) or
// refuses. The thief then draws those rows from that command on, and the
// owner goes on with the rows left. Every pixel still sees the same commands
// in the same order: commands before the hand-over on the owner's thread,
// the others on the thief's.
struct alignas(64) Band {
  int32_t first = 0;
  std::atomic<int32_t> end{0};       // the owner's rows end here; moves up only when rows are handed over
  std::atomic<uint32_t> at{0};       // the command last drawn, as a guide to what is left
  std::atomic<int32_t> drawing{0};   // 1 while the owner draws; a band no longer drawing answers nothing
  // 0: nothing asked; above 0: the row a thief asks for; REFUSED or HANDED
  // once the owner has answered.
  std::atomic<int32_t> request{0};
  int32_t handed_end = 0;            // with HANDED: the end of the rows handed over
  uint32_t handed_at = 0;            // and the command they are drawn up to
};
constexpr int32_t REFUSED = -1, HANDED = -2;
// The fewest rows a thief takes or leaves to the owner.
constexpr int32_t SHARE_MIN_ROWS = 4;
// The bands of a job: the job's own, then the shares taken from them.
constexpr int32_t BANDS_MAX = 1024;
Band* band_of = nullptr;
std::atomic<int32_t> band_count{0};
std::atomic<uint32_t> shares_taken{0};
int32_t test_bands = 0;  // tests: the job's own bands, 0 for the number the size and threads give

// Answers a thief's request between two commands: at is the first command
// not yet drawn on any of the band's rows.
void answer(Band* b, int32_t* end, uint32_t at) {
  const int32_t row = b->request.load(std::memory_order_relaxed);
  if (row <= 0) return;
  if (row - b->first < SHARE_MIN_ROWS || *end - row < SHARE_MIN_ROWS) {
    b->request.store(REFUSED, std::memory_order_release);
    return;
  }
  b->handed_end = *end;
  b->handed_at = at;
  *end = row;
  b->end.store(row, std::memory_order_relaxed);
  b->request.store(HANDED, std::memory_order_release);
}

// Draws the band's rows of the commands from entry from to entry to,
// answering a thief before each one; rows_end is where the rows end, and
// moves up when some are handed over.
void replay(Band* b, int32_t* rows_end, uint32_t from, uint32_t to) {
  for (uint32_t e = from; e < to; ++e) {
    answer(b, rows_end, e);
    const Entry* entry = &entries[e];
    if (entry->end_row <= b->first || entry->first_row >= *rows_end) continue;
    b->at.store(e, std::memory_order_relaxed);
    const SpanRows band{b->first, *rows_end};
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

int32_t job_bands = 0;   // the job's own bands, equal shares of the rows
// What a band does with its rows once the frame's last record is drawn in them.
WorkerRows band_rows_done = nullptr;
void* band_rows_context = nullptr;

// Draws band b's rows of the record from command at on, as the record grows
// and until it is closed, then passes on the rows it was left.
void draw_band(Band* b, uint32_t at) {
  int32_t rows_end = b->end.load(std::memory_order_relaxed);
  uint32_t state;
  for (;;) {
    state = wait_word_get(&published);
    const uint32_t upto = state & ~(RECORD_CLOSED | FRAME_DRAWN);
    replay(b, &rows_end, at, upto);
    at = upto;
    if (state & RECORD_CLOSED) break;
    wait_word_wait(&published, state);
  }
  // Nothing is handed over from here on: a request that came after the last
  // command is refused, unless its thief has seen this and taken it back.
  b->drawing.store(0, std::memory_order_seq_cst);
  int32_t row = b->request.load(std::memory_order_seq_cst);
  if (row > 0) b->request.compare_exchange_strong(row, REFUSED, std::memory_order_seq_cst);
  // The rows are still in this core's caches.
  if ((state & FRAME_DRAWN) && band_rows_done) band_rows_done(b->first, rows_end, band_rows_context);
}

// A thread out of bands takes the lower half of the rows that have most
// left to draw, and draws them, until no band has rows worth sharing. It
// waits first for the record to be closed: until then the owners wait for
// commands too and would answer late.
void take_shares() {
  int32_t slot = -1;  // the place for the next share, kept when an attempt fails
  for (;;) {
    const uint32_t state = wait_word_get(&published);
    if (!(state & RECORD_CLOSED)) {
      wait_word_wait(&published, state);
      continue;
    }
    const uint32_t commands = state & ~(RECORD_CLOSED | FRAME_DRAWN);
    Band* victim = nullptr;
    int64_t most = 0;
    const int32_t count = band_count.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count && i < BANDS_MAX; ++i) {
      Band* b = &band_of[i];
      if (!b->drawing.load(std::memory_order_acquire) || b->request.load(std::memory_order_relaxed) != 0) continue;
      const int64_t rows = b->end.load(std::memory_order_relaxed) - b->first;
      if (rows < 2 * SHARE_MIN_ROWS) continue;
      const int64_t left = rows * (commands - b->at.load(std::memory_order_relaxed));
      if (left > most) most = left, victim = b;
    }
    if (!victim) return;
    // A place for the share before asking (one left unused stays idle).
    if (slot < 0) slot = band_count.fetch_add(1, std::memory_order_relaxed);
    if (slot >= BANDS_MAX) return;
    const int32_t row = victim->first + (victim->end.load(std::memory_order_relaxed) - victim->first) / 2;
    int32_t idle = 0;
    if (!victim->request.compare_exchange_strong(idle, row, std::memory_order_seq_cst)) continue;  // another thief's
    int32_t answer_seen;
    for (;;) {
      answer_seen = victim->request.load(std::memory_order_acquire);
      if (answer_seen <= 0) break;
      if (!victim->drawing.load(std::memory_order_seq_cst)) {
        int32_t asked = row;
        if (victim->request.compare_exchange_strong(asked, 0, std::memory_order_seq_cst)) break;  // taken back
        continue;
      }
      wait_word_pause();
    }
    if (answer_seen != HANDED) {
      if (answer_seen == REFUSED) victim->request.store(0, std::memory_order_relaxed);
      continue;
    }
    Band* share = &band_of[slot];
    share->first = row;
    share->end.store(victim->handed_end, std::memory_order_relaxed);
    share->at.store(victim->handed_at, std::memory_order_relaxed);
    share->request.store(0, std::memory_order_relaxed);
    share->drawing.store(1, std::memory_order_release);
    const uint32_t from = victim->handed_at;
    victim->request.store(0, std::memory_order_release);
    shares_taken.fetch_add(1, std::memory_order_relaxed);
    draw_band(share, from);
    slot = -1;
  }
}

// Task band of the job: one of its bands, or past them, shares of others.
void replay_band(int32_t band, void* context) {
  (void)context;
  if (band >= job_bands) return take_shares();
  draw_band(&band_of[band], 0);
}

void publish(uint32_t state) { wait_word_set(&published, state); }

// Starts the bands on an empty record.
void bands_start() {
  record_used = 0;
  entry_count = 0;
  published.value.store(0, std::memory_order_relaxed);
  const int32_t threads = workers_count();
  // A band per thread: every polygon costs each band it reaches its set-up,
  // and the uneven cost of the frame's rows is evened out by the threads
  // that run out of bands taking shares of the others. There are no more
  // bands unless a band's pixels would outgrow what a thread's share of the
  // caches holds while the band's polygons are drawn over each other.
  int32_t bands = threads * RASTER_BANDS_PER_THREAD;
  const int64_t frame_bytes = static_cast<int64_t>(viewport.width) * viewport.height * sizeof(PackedPixel);
  const int64_t by_bytes = (frame_bytes + RASTER_BAND_BYTES - 1) / RASTER_BAND_BYTES;
  if (by_bytes > bands) bands = static_cast<int32_t>(by_bytes < INT32_MAX ? by_bytes : INT32_MAX);
  const int32_t most = viewport.height / RASTER_BAND_MIN_ROWS;
  if (bands > most) bands = most;
  if (bands > BANDS_MAX / 2) bands = BANDS_MAX / 2;  // the rest are places for shares
  if (test_bands > 0) bands = test_bands < BANDS_MAX ? test_bands : BANDS_MAX;
  if (bands < 1) bands = 1;
  // The job's own bands, and idle places for the shares.
  const int32_t used = band_count.load(std::memory_order_relaxed);
  for (int32_t i = 0; i < (used > bands ? used : bands) && i < BANDS_MAX; ++i) {
    Band* b = &band_of[i];
    const int64_t h = viewport.height;
    const bool own = i < bands;
    b->first = own ? static_cast<int32_t>(h * i / bands) : 0;
    b->end.store(own ? static_cast<int32_t>(h * (i + 1) / bands) : 0, std::memory_order_relaxed);
    b->at.store(0, std::memory_order_relaxed);
    b->request.store(0, std::memory_order_relaxed);
    b->drawing.store(own ? 1 : 0, std::memory_order_relaxed);
  }
  band_count.store(bands, std::memory_order_relaxed);
  job_bands = bands;
  // Past its own bands the job has a task per thread that takes shares.
  workers_begin(bands + threads, replay_band, nullptr);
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
    band_of = new (std::nothrow) Band[BANDS_MAX];
    if (!record || !entries || !band_of) {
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

void raster_bands_test_count(int32_t bands) { test_bands = bands > 0 ? bands : 0; }

uint32_t raster_bands_shares() { return shares_taken.load(std::memory_order_relaxed); }
