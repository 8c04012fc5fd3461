#include "core/workers.h"

#include <atomic>
#include <cfenv>
#include <cstdio>

#include "core/wait_word.h"
#include "platform/platform.h"

namespace {

// Worker threads started so far, and those that have entered their loop.
int32_t started = 0;
// The words the workers wait on live as long as the threads do: never
// destroyed, since a condition variable cannot be torn down under a waiter
// (the process would hang at its exit).
WaitWord& ready = *new WaitWord;
// Threads taking part in jobs, the main thread included.
int32_t active = 1;
bool told = false;

// One job at a time. The main thread writes the job's fields, then moves on
// the own word of each worker taking part (worker id's turn: the job's
// number); each of those answers the job by counting pending down, and the
// main thread writes the next job only after pending has reached 0. Workers
// not taking part are not woken at all: an idle thread costs nothing.
// A worker that sleeps is woken by a tree: the main thread wakes worker 1,
// worker id wakes 2 id and 2 id + 1, so no thread makes more than two of
// the system calls that a wake-up can take, and the last worker is up after
// a handful of them in a row rather than after all of them.
struct alignas(64) Turn {
  WaitWord word;
};
Turn* turns = nullptr;  // one per worker id 1 .. WORKERS_MAX - 1; never freed
uint32_t job_number = 0;
WaitWord& pending = *new WaitWord;
std::atomic<int32_t> next_task{0};
int32_t job_tasks = 0;
int32_t job_threads = 1;  // threads taking part in the job, the main thread included
int job_rounding = FE_DOWNWARD;
WorkerTask job_task = nullptr;
void* job_context = nullptr;

void take_tasks() {
  for (;;) {
    const int32_t t = next_task.fetch_add(1, std::memory_order_relaxed);
    if (t >= job_tasks) return;
    job_task(t, job_context);
  }
}

int worker_body() {
  // Ids 1.. in the order the threads come up; the main thread is 0. A new
  // thread's word is read before it counts itself ready, and jobs wait for
  // that, so it answers every job from the next one on.
  const int32_t id = static_cast<int32_t>(ready.value.load(std::memory_order_acquire)) + 1;
  WaitWord* own = &turns[id].word;
  uint32_t seen = wait_word_get(own);
  ready.value.fetch_add(1, std::memory_order_seq_cst);
  wait_word_wake(&ready);
  for (;;) {
    seen = wait_word_wait(own, seen);
    for (int32_t child = 2 * id; child <= 2 * id + 1 && child < job_threads; ++child) wait_word_wake(&turns[child].word);
    if (std::fegetround() != job_rounding) std::fesetround(job_rounding);
    take_tasks();
    if (pending.value.fetch_sub(1, std::memory_order_seq_cst) == 1) wait_word_wake(&pending);
  }
}

}  // namespace

int32_t workers_start(int32_t count) {
  if (count < 1) count = 1;
  if (count > WORKERS_MAX) count = WORKERS_MAX;
  if (!turns) turns = new Turn[WORKERS_MAX];
  bool refused = false;
  while (started < count - 1 && !refused) {
    if (plat_thread_start(worker_body, false)) {
      ++started;
      // One thread comes up at a time: it takes the next id and reads its
      // word before the next thread (or job) begins.
      for (uint32_t r; (r = wait_word_get(&ready)) < static_cast<uint32_t>(started);) wait_word_wait(&ready, r);
    } else {
      refused = true;
    }
  }
  active = started + 1 < count ? started + 1 : count;
  if (refused && !told) {
    told = true;
    std::fprintf(stderr, "tarnis: only %d of %d render threads could be started; drawing with %d\n",
                 static_cast<int>(active), static_cast<int>(count), static_cast<int>(active));
  }
  return active;
}

int32_t workers_count() { return active; }

namespace {
// A job begun and not yet finished (the caller's share still to take).
bool job_open = false;
bool job_on_caller = false;  // no workers: the caller runs every task in workers_finish
}  // namespace

void workers_begin(int32_t tasks, WorkerTask task, void* context) {
  job_open = true;
  job_tasks = tasks > 0 ? tasks : 0;
  job_task = task;
  job_context = context;
  job_on_caller = active <= 1;
  next_task.store(0, std::memory_order_relaxed);
  if (job_on_caller) return;
  job_rounding = std::fegetround();
  job_threads = active;
  pending.value.store(static_cast<uint32_t>(active - 1), std::memory_order_relaxed);
  ++job_number;
  for (int32_t id = active - 1; id >= 1; --id) turns[id].word.value.store(job_number, std::memory_order_seq_cst);
  wait_word_wake(&turns[1].word);
}

void workers_finish() {
  if (!job_open) return;
  job_open = false;
  take_tasks();
  if (job_on_caller) return;
  for (uint32_t p; (p = wait_word_get(&pending)) != 0;) wait_word_wait(&pending, p);
}

void workers_run(int32_t tasks, WorkerTask task, void* context) {
  if (tasks <= 0) return;
  if (active <= 1 || tasks == 1) {
    for (int32_t t = 0; t < tasks; ++t) task(t, context);
    return;
  }
  workers_begin(tasks, task, context);
  workers_finish();
}

namespace {

// A chunk of an image is at least this many pixels.
constexpr int64_t ROWS_CHUNK_PIXELS = 256 * 1024;

struct RowsJob {
  int32_t rows, chunks;
  WorkerRows task;
  void* context;
};

void rows_chunk(int32_t chunk, void* context) {
  const RowsJob* job = static_cast<const RowsJob*>(context);
  const int64_t rows = job->rows;
  job->task(static_cast<int32_t>(rows * chunk / job->chunks), static_cast<int32_t>(rows * (chunk + 1) / job->chunks),
            job->context);
}

}  // namespace

void workers_run_rows(int32_t rows, int32_t pixels_per_row, WorkerRows rows_task, void* context) {
  if (rows <= 0) return;
  const int64_t pixels = static_cast<int64_t>(rows) * (pixels_per_row > 0 ? pixels_per_row : 1);
  if (active <= 1 || pixels < 2 * ROWS_CHUNK_PIXELS) {
    rows_task(0, rows, context);
    return;
  }
  // Two chunks per thread even out threads that start late.
  int64_t chunks = pixels / ROWS_CHUNK_PIXELS;
  if (chunks > 2 * active) chunks = 2 * active;
  if (chunks > rows) chunks = rows;
  RowsJob job{rows, static_cast<int32_t>(chunks), rows_task, context};
  workers_run(job.chunks, rows_chunk, &job);
}
