// The tests' entry point. The tests run at the thread counts they set, not
// at the ones the machine's load would leave them, and a loop of two blocks
// (core/block_loop.h) already shares them out, so that small fixtures take
// the parallel paths and the comparisons between thread counts compare
// something.
#include <gtest/gtest.h>

#include "core/block_loop.h"
#include "core/threads.h"

int main(int argc, char** argv) {
  thread_policy.follow_load = false;
  thread_policy.cells_per_thread = loop_block;
  thread_policy.pass_cells_per_thread = loop_block;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
