// The fixed-order block loop: every item visited once, in blocks of
// loop_block, flags or-ed, and sums that come out the same at any thread
// count because the blocks' slots are added in block order.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/block_loop.h"

namespace {

// Values whose sum depends on the order of the additions: large and small
// terms mixed, so that a sum taken in another order would differ.
double term(int i) { return (i % 7 == 0 ? 1e16 : 1.0) * (i % 2 == 0 ? 1.0 : -1.0) + 0.1 * i; }

struct loop_run {
  std::vector<int> visits;  // per item
  std::vector<int> last;    // per item: the last item of the block it starts, 0 when it starts none
  double sums[2] = {5.0, -3.0};
  int flags = 0;
};

loop_run run_loop(int n, int threads) {
  const int saved = omp_get_max_threads();
  omp_set_num_threads(threads);
  loop_run r;
  r.visits.assign(static_cast<std::size_t>(n) + 1, 0);
  r.last.assign(static_cast<std::size_t>(n) + 1, 0);
  std::vector<double> parts(2 * loop_blocks(n), -1.0);
  int* visits = r.visits.data();
  int* last = r.last.data();
  r.flags = block_loop(n, parts.data(), 2, r.sums, [=](int lo, int hi, double* part) {
    last[lo] = hi;
    double a = 0.0;
    double b = 0.0;
    for (int i = lo; i <= hi; ++i) {
      ++visits[i];
      a += term(i);
      b += 1.0;
    }
    part[0] = a;
    part[1] = b;
    return lo == 1 ? 1 : (hi == n ? 4 : 2);
  });
  omp_set_num_threads(saved);
  return r;
}

}  // namespace

TEST(BlockLoop, VisitsEveryItemOnceAndAddsTheBlocksInOrder) {
  for (const int n : {0, 1, 1023, 1024, 1025, 3 * loop_block + 17, 6 * loop_block + 2500}) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    // The reference: blocks summed in item order, added in block order.
    double expected = 5.0;
    for (int lo = 1; lo <= n; lo += loop_block) {
      double block = 0.0;
      for (int i = lo; i <= std::min(n, lo + loop_block - 1); ++i) block += term(i);
      expected += block;
    }
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << "threads " << threads);
      const loop_run r = run_loop(n, threads);
      for (int i = 1; i <= n; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        ASSERT_EQ(r.visits[k], 1) << "item " << i;
        // Blocks start at 1, 1025, ... and are full but for the last.
        ASSERT_EQ(r.last[k], (i - 1) % loop_block == 0 ? std::min(n, i + loop_block - 1) : 0) << "item " << i;
      }
      EXPECT_EQ(r.visits[0], 0);
      EXPECT_EQ(r.sums[0], expected);
      EXPECT_EQ(r.sums[1], -3.0 + n);
      const int blocks = static_cast<int>(loop_blocks(n));
      EXPECT_EQ(r.flags, blocks == 0 ? 0 : blocks == 1 ? 1 : blocks == 2 ? 5 : 7);
    }
  }
}

TEST(BlockLoop, NullSumsLeaveTheSlotsAlone) {
  // With no sums the blocks' slots are the result (here, one mark per block).
  const int n = 2 * loop_block + 5;
  std::vector<double> marks(loop_blocks(n), 0.0);
  const int flags = block_loop(n, marks.data(), 1, nullptr, [](int lo, int hi, double* part) {
    part[0] = hi - lo + 1;
    return 0;
  });
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(marks, (std::vector<double>{1024.0, 1024.0, 5.0}));
}
