// The render workers: a pool of threads started once that, together with
// the main thread, run the tasks of one job at a time (the bands of a frame).
//
// Every worker switches itself to the caller's arithmetic (round-down for the
// show's own frames, round-to-nearest for its "nearest" ones) before it
// takes a task of a job, so a task computes the same numbers on any thread.
// A job's tasks are handed out one by one through an atomic counter; the
// caller takes tasks as well and returns when every task is done, so all
// memory the tasks read stays in place for the whole job and everything they
// wrote is visible to the caller afterwards.
#pragma once
#include <cstdint>

// The most threads a pool runs, the main thread included.
constexpr int32_t WORKERS_MAX = 256;

// Threads taking part in jobs from now on, the main thread included: count
// (at least 1). Starts the worker threads that are still missing; threads
// started by an earlier call are kept (a smaller count leaves some idle).
// When a thread cannot be started the pool stays smaller, which is said once
// on stderr. Returns the number of threads that take part.
int32_t workers_start(int32_t count);
// Threads that take part in jobs, the main thread included (1 before any start).
int32_t workers_count();

using WorkerTask = void (*)(int32_t task, void* context);
// A job in two halves: workers_begin hands the tasks to the workers and
// returns at once, so that the caller can go on producing what the tasks
// consume; workers_finish takes the caller's share of the tasks and returns
// when all are done. No other job may run in between.
void workers_begin(int32_t tasks, WorkerTask task, void* context);
void workers_finish();
// Runs task(i, context) for i = 0 .. tasks - 1, each exactly once, on the
// calling thread and the workers; returns when all are done. Called from
// one thread at a time (the main thread).
void workers_run(int32_t tasks, WorkerTask task, void* context);

// Rows 0 .. rows - 1 of an image of pixels_per_row pixels a row, shared out
// in chunks of whole rows: rows_task(first, end, context) for each chunk, on
// the calling thread alone when the image is small (under half a million
// pixels) or there is one thread.
using WorkerRows = void (*)(int32_t first, int32_t end, void* context);
void workers_run_rows(int32_t rows, int32_t pixels_per_row, WorkerRows rows_task, void* context);
