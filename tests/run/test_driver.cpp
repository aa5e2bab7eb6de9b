/*
 * Runs the simulation driver with scripted hooks and checks which steps and notices occur, what is
 * printed and what outcome comes back. The driver calls a hook with the number of a start-up or
 * loop step, and a hook that returns true makes it skip its own work for that step. Tests change
 * the script by overriding startup or loop, or by replacing the notice hook, then execute the run
 * in a temporary directory. The error record, the batch settings and the thread count are global,
 * so a value left behind by one test can reach the next.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "run/driver.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "run/model.h"
#include "core/run_info.h"
#include "tests/support/temp_dir.h"

namespace {

// Start-up hooks that make the empty start-up pass: a valid time step and a
// running clock. Further behaviour is added per test.
struct scripted_run {
  // Notice bits in the order sent: 8 after the set-up, 1 after a finished pass, 16 at a normal end
  // and 32 when an error is left standing.
  std::vector<int> notices;
  std::vector<int> loop_trace;  // loop steps run, as pass * 100 + step
  int pass = 0;
  driver_hooks hooks;

  // The hooks hold this, so the object must stay where it was built. They call the virtual
  // functions during the run, after construction is complete, and so reach the overrides in the
  // tests.
  scripted_run() {
    hooks.startup = [this](model& m, int n) { return startup(m, n); };
    hooks.loop = [this](model& m, int n) {
      if (n == 1) ++pass;
      // Recorded before the scripted step runs, so a step that raises an error is itself in the
      // trace: step 13 of pass 2 appears as 213.
      loop_trace.push_back(pass * 100 + n);
      const bool skip = loop(m, n);
      return skip || n == 27;  // the tests script the end of the run themselves
    };
    hooks.notice = [this](model&, int bit) { notices.push_back(bit); };
  }
  virtual ~scripted_run() = default;
  // Overrides hand the steps they do not script back to this version, as the run depends on the
  // time step and the running flag set here.
  virtual bool startup(model& m, int n) {
    // No project file: reading it, opening its files and reading the grid
    // inputs are skipped.
    if (n == 7 || n == 10 || n == 12) return true;
    if (n == 11) {
      m.dt = 30.0;
      return true;
    }
    // Unlike step 11 this returns false, so the driver does its own work for step 23 as well.
    if (n == 23) m.keep_running = 1;
    return false;
  }
  virtual bool loop(model&, int) { return false; }

  std::string output;
  // A value no test expects, so a run that never delivered an outcome is noticed.
  int result = -99;
  bool failed = false;
  void execute() {
    testing::internal::CaptureStdout();
    const run_outcome outcome = run_simulation("no_such_project.prj", nullptr, "", hooks);
    result = outcome.code;
    failed = outcome.failed;
    output = testing::internal::GetCapturedStdout();
  }
};

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  // The search resumes one character further on, so overlapping matches count: "aa" is found twice
  // in "aaa".
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

TEST(Driver, FatalErrorAtStartUpCleansUpWithoutNotice) {
  temp_dir dir(true);
  struct : scripted_run {
    bool startup(model& m, int n) override {
      if (n == 12) {
        global_error.file_kind = "watershed mask";
        global_error.file_path = "mask.asc";
        global_error.code = 4;
        return true;
      }
      return scripted_run::startup(m, n);
    }
  } run;
  run.execute();
  // The code is 0 although the run failed, because the error was already reported at its step. A
  // code still standing at the end is returned instead, as the tests with code 7 show.
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(run.failed);
  EXPECT_TRUE(run.notices.empty());
  EXPECT_TRUE(run.loop_trace.empty());
  EXPECT_NE(run.output.find("Error: Unable to open watershed mask file.\n  (File: mask.asc)\n"), std::string::npos);
  EXPECT_EQ(run.output.find("Running...."), std::string::npos);
  EXPECT_NE(run.output.find("Run time:"), std::string::npos);
  // A failed start-up must still write its time record, and write it once.
  EXPECT_EQ(count_of(read_file("out_time.out"), "total time (s):"), 1);
}

TEST(Driver, StorageExhaustedInAStepStopsTheRunCleanly) {
  temp_dir dir(true);
  struct : scripted_run {
    bool startup(model& m, int n) override {
      // The exception has to be caught inside run_simulation, or it would leave execute with the
      // output capture still open.
      if (n == 18) throw std::bad_alloc();
      return scripted_run::startup(m, n);
    }
  } run;
  run.execute();
  EXPECT_TRUE(run.failed);
  EXPECT_TRUE(run.notices.empty());
  EXPECT_NE(run.output.find("Error: not enough memory to continue the run.\n\n"), std::string::npos);
  EXPECT_EQ(run.output.find("Running...."), std::string::npos);
  EXPECT_EQ(count_of(read_file("out_time.out"), "total time (s):"), 1);
  EXPECT_EQ(global_error.code, 0);
  // The fatal flag is still set by the failed run and would carry over into the next test.
  global_error.fatal = 0;
}

TEST(Driver, WarningLetsTheRunContinue) {
  temp_dir dir(true);
  struct : scripted_run {
    bool startup(model& m, int n) override {
      if (n == 12) {
        global_error.code = 55;  // a warning
        return true;
      }
      return scripted_run::startup(m, n);
    }
    bool loop(model& m, int n) override {
      if (n == 27 && pass == 3) m.keep_running = 0;
      return false;
    }
  } run;
  run.execute();
  EXPECT_EQ(run.result, 0);
  EXPECT_FALSE(run.failed);
  // Set-up, three finished passes and the normal end. Code 55 is reported without stopping the
  // run.
  EXPECT_EQ(run.notices, (std::vector<int>{8, 1, 1, 1, 16}));
  EXPECT_EQ(count_of(run.output, "Running....\n"), 1);
  EXPECT_EQ(global_error.code, 0);
}

TEST(Driver, ClearedKeepRunningFinishesThePass) {
  temp_dir dir(true);
  struct : scripted_run {
    bool loop(model& m, int n) override {
      // Cleared early in pass 2, the flag ends the run after step 31 of that pass, not at step 5.
      if (n == 5 && pass == 2) m.keep_running = 0;
      return false;
    }
  } run;
  run.execute();
  EXPECT_EQ(run.notices, (std::vector<int>{8, 1, 1, 16}));
  // 2 passes of 31 steps are 62 entries, and the last is 2 * 100 + 31 = 231.
  ASSERT_EQ(run.loop_trace.size(), 62u);  // two full passes
  EXPECT_EQ(run.loop_trace.back(), 231);
  EXPECT_FALSE(run.failed);
}

TEST(Driver, FatalErrorInALoopStepStopsAtOnce) {
  temp_dir dir(true);
  struct : scripted_run {
    bool loop(model&, int n) override {
      if (n == 13 && pass == 2) global_error.code = 3;
      return false;
    }
  } run;
  run.execute();
  // Pass 2 is cut short, so it sends no notice of its own, and neither end notice follows an error
  // reported at its step.
  EXPECT_EQ(run.notices, (std::vector<int>{8, 1}));
  EXPECT_EQ(run.loop_trace.back(), 213);
  EXPECT_TRUE(run.failed);
  EXPECT_EQ(run.result, 0);
  EXPECT_NE(run.output.find("Error: The specified project file was not found.\n"), std::string::npos);
}

TEST(Driver, ErrorLeftUnreportedAfterThePassSendsTheErrorNotice) {
  temp_dir dir(true);
  struct : scripted_run {
    bool loop(model&, int n) override {
      if (n == 31) global_error.code = 7;  // step 31 has no check of its own
      return false;
    }
  } run;
  run.execute();
  // The pass counts as finished and sends its notice before the standing error is found.
  EXPECT_EQ(run.notices, (std::vector<int>{8, 1, 32}));
  EXPECT_EQ(run.result, 7);
  EXPECT_TRUE(run.failed);
  global_error.code = 0;
  global_error.fatal = 0;
}

// An error code still standing when the start-up ends (after the set-up
// notice) sends the error notice, and no pass runs.
TEST(Driver, ErrorStandingAfterStartUpSendsTheErrorNotice) {
  temp_dir dir(true);
  scripted_run run;
  // This replaces the hook set by the constructor, so it has to record the bit itself.
  run.hooks.notice = [&run](model&, int bit) {
    run.notices.push_back(bit);
    if (bit == 8) global_error.code = 7;
  };
  run.execute();
  EXPECT_EQ(run.notices, (std::vector<int>{8, 32}));
  EXPECT_TRUE(run.loop_trace.empty());
  EXPECT_TRUE(run.failed);
  EXPECT_EQ(run.result, 7);
  EXPECT_EQ(run.output.find("Running...."), std::string::npos);
  global_error = error_record{};
}

TEST(Driver, ToolboxRunIsSilentAndBatchRunPrefixesItsTimeFile) {
  temp_dir dir(true);
  struct : scripted_run {
    // Clearing the flag at each step limits the run to a single pass. The start-up sets it again,
    // so the same object can run twice.
    bool loop(model& m, int) override {
      m.keep_running = 0;
      return false;
    }
  } run;
  testing::internal::CaptureStdout();
  run_simulation("p.prj", nullptr, "-slm", run.hooks);
  const std::string toolbox = testing::internal::GetCapturedStdout();
  EXPECT_EQ(toolbox.find("total time to init"), std::string::npos);
  EXPECT_EQ(toolbox.find("Running...."), std::string::npos);
  EXPECT_EQ(toolbox.find("Run time"), std::string::npos);

  // Run number 7 is padded to four digits in the file name, which gives 0007_out_time.out.
  batch_prefix_on = 1;
  batch_run_number = 7;
  testing::internal::CaptureStdout();
  run_simulation("p.prj", nullptr, "-b", run.hooks);
  const std::string batch = testing::internal::GetCapturedStdout();
  // Put back so that later tests write their time file without a prefix.
  batch_prefix_on = 0;
  batch_run_number = 0;
  EXPECT_NE(batch.find("total time to init(s): "), std::string::npos);
  EXPECT_NE(batch.find("Running....\n"), std::string::npos);
  EXPECT_NE(batch.find("Run time: "), std::string::npos);
  EXPECT_EQ(count_of(read_file("0007_out_time.out"), "total time (s):"), 1);
}

TEST(Driver, RunTimeLineCarriesTheRunNumberOnManyThreads) {
  temp_dir dir(true);
  struct : scripted_run {
    bool loop(model& m, int) override {
      m.keep_running = 0;
      return false;
    }
  } run;
  // Saved because the count is shared by the whole process. One thread gives a plain run-time
  // line, while four put "0: " in front of it.
  const int threads = parallel_run_info.thread_count;
  parallel_run_info.thread_count = 1;
  run.execute();
  EXPECT_NE(run.output.find("\nRun time: "), std::string::npos);
  parallel_run_info.thread_count = 4;
  run.execute();
  EXPECT_NE(run.output.find("\n0: Run time: "), std::string::npos);
  parallel_run_info.thread_count = threads;
}

}  // namespace
