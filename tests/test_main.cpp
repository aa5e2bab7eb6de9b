// The tests' entry point. The tests run at the thread counts they set, not
// at the ones the machine's load would leave them, and a loop of two blocks
// (core/block_loop.h) already shares them out, so that small fixtures take
// the parallel paths and the comparisons between thread counts compare
// something.
//
// Every test starts from the program-wide state a fresh process gives it,
// whatever the tests before it left standing (an error record a test of a
// refusal left set, a thread count, an output folder, the written names'
// run prefix): each test passes alone, in any order and after any other.
#include <gtest/gtest.h>

#include <omp.h>

#include "core/block_loop.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "core/run_info.h"
#include "core/threads.h"

namespace {

class fresh_process_state : public testing::EmptyTestEventListener {
 public:
  fresh_process_state()
      : policy_(thread_policy), run_info_(parallel_run_info), omp_threads_(omp_get_max_threads()) {}

  void OnTestStart(const testing::TestInfo&) override {
    global_error = error_record{};
    report_file = nullptr;
    pause_flag = 0;
    output_mode = 0;
    message_log_file = nullptr;
    console_quiet = false;
    reset_project_paths();
    batch_prefix_on = 0;
    batch_run_number = 0;
    staged_outputs = nullptr;
    thread_policy = policy_;
    parallel_run_info = run_info_;
    web_mode = false;
    omp_set_num_threads(omp_threads_);
  }

 private:
  thread_policy_record policy_;
  parallel_run_info_record run_info_;
  int omp_threads_;
};

}  // namespace

int main(int argc, char** argv) {
  thread_policy.follow_load = false;
  thread_policy.cells_per_thread = loop_block;
  thread_policy.pass_cells_per_thread = loop_block;
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new fresh_process_state);
  return RUN_ALL_TESTS();
}
