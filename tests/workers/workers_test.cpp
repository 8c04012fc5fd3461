// The render workers: every task of a job runs once, in the caller's number
// mode, on the caller or a worker; a pool that cannot start all its threads runs smaller
// and says so once.
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "core/workers.h"
#include "platform/headless/headless.h"

namespace {

struct Tally {
  std::vector<std::atomic<int32_t>> runs;
  std::atomic<int32_t> wrong_mode{0};
  std::atomic<int32_t> out_of_range{0};  // tasks run with an index outside 0 .. count - 1
  int mode;  // the caller's
  explicit Tally(int32_t n) : runs(n), mode(std::fegetround()) {}
};

void count_task(int32_t task, void* context) {
  Tally* t = static_cast<Tally*>(context);
  if (task < 0 || task >= static_cast<int32_t>(t->runs.size())) {
    t->out_of_range.fetch_add(1);
    return;
  }
  t->runs[task].fetch_add(1);
  if (std::fegetround() != t->mode) t->wrong_mode.fetch_add(1);
}

// Tasks that each wait until all of them have begun (or a deadline has
// passed): the job ends in time only if as many threads run at once.
struct Gathering {
  int32_t tasks;
  std::atomic<int32_t> begun{0};
  std::atomic<int32_t> late{0};  // tasks that gave up waiting
};

void gather_task(int32_t, void* context) {
  Gathering* g = static_cast<Gathering*>(context);
  g->begun.fetch_add(1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (g->begun.load() < g->tasks) {
    if (std::chrono::steady_clock::now() > deadline) {
      g->late.fetch_add(1);
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace

// First in this program: the threads it starts stay for the process.
TEST(Workers, ThreadsThatCannotStartLeaveASmallerPoolSaidOnce) {
  headless_allow_threads(2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(workers_start(6), 3);
  EXPECT_EQ(workers_start(6), 3);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("only 3 of 6 render threads could be started; drawing with 3"), std::string::npos) << err;
  EXPECT_EQ(err.find("render threads", err.find("render threads") + 1), std::string::npos) << "said twice: " << err;
  EXPECT_EQ(workers_count(), 3);
  std::fesetround(FE_DOWNWARD);
  Tally tally(50);
  workers_run(50, count_task, &tally);
  for (int32_t i = 0; i < 50; ++i) EXPECT_EQ(tally.runs[i].load(), 1) << i;
  std::fesetround(FE_TONEAREST);
  headless_allow_threads(-1);
}

TEST(Workers, EveryTaskOnceInTheCallersModeForAnyCountOfTasksAndThreads) {
  struct Case {
    int32_t threads, tasks;
    int mode;  // the caller's; the workers take it on
  } cases[] = {{4, 1, FE_DOWNWARD},    {4, 3, FE_DOWNWARD},  {4, 4, FE_TONEAREST}, {4, 1000, FE_DOWNWARD},
               {1, 7, FE_DOWNWARD},    {2, 64, FE_TONEAREST}, {8, 5, FE_DOWNWARD},  {8, 333, FE_TONEAREST},
               {8, 333, FE_DOWNWARD},  {3, 0, FE_DOWNWARD},
               // Most of the pool's threads, and all of them: far more threads than tasks too.
               {WORKERS_MAX / 2 + 1, 3, FE_DOWNWARD}, {WORKERS_MAX / 2 + 1, 999, FE_TONEAREST},
               {WORKERS_MAX, 1, FE_TONEAREST}, {WORKERS_MAX, 17, FE_DOWNWARD}, {WORKERS_MAX, 2000, FE_DOWNWARD},
               {5, 40, FE_TONEAREST}};  // and few again, after the many
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.tasks << " tasks, mode " << c.mode);
    std::fesetround(c.mode);
    ASSERT_EQ(workers_start(c.threads), c.threads);
    // Many jobs back to back: none may see another's tasks or miss its own.
    for (int32_t job = 0; job < 20; ++job) {
      Tally tally(c.tasks);
      workers_run(c.tasks, count_task, &tally);
      for (int32_t i = 0; i < c.tasks; ++i) ASSERT_EQ(tally.runs[i].load(), 1) << "task " << i << ", job " << job;
      ASSERT_EQ(tally.wrong_mode.load(), 0) << "job " << job;
      ASSERT_EQ(tally.out_of_range.load(), 0) << "job " << job;
    }
  }
  workers_start(1);
  std::fesetround(FE_TONEAREST);
}

TEST(Workers, EveryThreadOfAFullPoolTakesPartInAJob) {
  ASSERT_EQ(workers_start(WORKERS_MAX), WORKERS_MAX);
  EXPECT_EQ(workers_count(), WORKERS_MAX);
  // Twice: threads woken for the first job must be woken for the next as well.
  for (int32_t job = 0; job < 2; ++job) {
    Gathering all{WORKERS_MAX};
    workers_run(WORKERS_MAX, gather_task, &all);
    EXPECT_EQ(all.begun.load(), WORKERS_MAX) << "job " << job;
    EXPECT_EQ(all.late.load(), 0) << "job " << job << ": fewer than " << WORKERS_MAX << " threads ran at once";
  }
  workers_start(1);
}
