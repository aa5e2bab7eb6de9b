#include <gtest/gtest.h>
#include <omp.h>

#include "core/run_info.h"
#include "core/threads.h"

namespace {

// The threads left to a run: processors less those other processes keep
// busy (to the nearest), at least one, at most the bound.
TEST(Threads, FreeThreadsFollowTheBusyProcessors) {
  struct row {
    int processors;
    double busy;
    int bound;
    int threads;
  };
  const row rows[] = {
      {8, 0.0, 8, 8},  {8, 0.3, 8, 8},  {8, 0.6, 8, 7}, {8, 4.0, 8, 4}, {8, 7.6, 8, 1},
      {8, 8.0, 8, 1},  {8, 12.0, 8, 1}, {8, 0.0, 4, 4}, {8, 6.0, 4, 2}, {1, 0.0, 1, 1},
      {8, 0.0, 0, 1},
  };
  for (const row& r : rows)
    EXPECT_EQ(free_thread_count(r.processors, r.busy, r.bound), r.threads)
        << r.processors << " processors, " << r.busy << " busy, bound " << r.bound;
}

// Busy processors over an interval: the machine's busy time less this
// process's own, per second of the interval; never below 0.
TEST(Threads, BusyProcessorsLeaveOutTheRunsOwnTime) {
  EXPECT_DOUBLE_EQ(busy_processors(16.0, 4.0, 2.0), 6.0);
  EXPECT_DOUBLE_EQ(busy_processors(3.0, 4.0, 1.0), 0.0);  // readings of different moments
  EXPECT_DOUBLE_EQ(busy_processors(5.0, 1.0, 0.0), 0.0);  // no interval
}

// A loop takes one thread per cells_per_thread items, up to the runtime's
// count; the bound never exceeds the processors.
TEST(Threads, LoopThreadsFollowTheWork) {
  const int saved = omp_get_max_threads();
  const int saved_bound = parallel_run_info.thread_count;
  const thread_policy_record policy = thread_policy;
  thread_policy.cells_per_thread = 1000;
  omp_set_num_threads(4);
  EXPECT_EQ(loop_threads(0), 1);
  EXPECT_EQ(loop_threads(1999), 1);
  EXPECT_EQ(loop_threads(2000), 2);
  EXPECT_EQ(loop_threads(3999), 3);
  EXPECT_EQ(loop_threads(1000000), 4);
  thread_policy.cells_per_thread = 0;  // taken as 1
  EXPECT_EQ(loop_threads(3), 3);

  // A region of many passes counts the work of all of them, but leaves each
  // thread at least pass_cells_per_thread items of every pass.
  thread_policy.cells_per_thread = 32768;
  thread_policy.pass_cells_per_thread = 2048;
  struct region_row {
    long long items;
    long long passes;
    int threads;
  };
  const region_row regions[] = {
      {5460, 3, 1},     {5460, 200, 2}, {3000, 1000, 1}, {44442, 1, 1},   {44442, 3, 4},
      {20000, 100, 4},  {6000, 100, 2}, {142520, 8, 4},  {0, 50, 1},      {1000000, 0, 1},
      {2000000000, 2000000000LL, 4},
  };
  for (const region_row& r : regions)
    EXPECT_EQ(work_threads(r.items, r.passes), r.threads) << r.items << " items, " << r.passes << " passes";

  EXPECT_EQ(set_thread_bound(2147483647), processor_count());
  EXPECT_EQ(omp_get_max_threads(), processor_count());
  EXPECT_EQ(set_thread_bound(1), 1);
  EXPECT_EQ(parallel_run_info.thread_count, 1);
  thread_policy = policy;
  parallel_run_info.thread_count = saved_bound;
  omp_set_num_threads(saved);
}

}  // namespace
