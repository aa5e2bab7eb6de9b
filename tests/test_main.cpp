// The tests' entry point. The tests run at the thread counts they set, not
// at the ones the machine's load would leave them, and a loop of a few items
// still shares them out, so that the small fixtures take the parallel paths
// and the comparisons between thread counts compare something.
#include <gtest/gtest.h>

#include "core/threads.h"

int main(int argc, char** argv) {
  thread_policy.follow_load = false;
  thread_policy.cells_per_thread = 1;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
