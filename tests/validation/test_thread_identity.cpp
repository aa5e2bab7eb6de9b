#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/threads.h"
#include "run/driver.h"
#include "tests/support/stdout_capture.h"
#include "tests/validation/validation_support.h"

namespace fs = std::filesystem;

namespace {

// The basin (5,460 active cells, enough for the cell loops to run in
// parallel, and its valley channel) over its first 90 minutes, with 1, 2 and
// 4 threads, each run a program of its own: every output file is the same,
// byte for byte.
TEST(ThreadCount, SameOutputFilesWithOneTwoAndFourThreads) {
  temp_dir dir;
  std::set<std::string> inputs;
  for (const int threads : {1, 2, 4}) {
    const fs::path run = dir.path() / ("threads" + std::to_string(threads));
    ASSERT_EQ(validation::generate(run, "basin", "--minutes 90 --threads " + std::to_string(threads)), 0);
    if (inputs.empty())
      for (const auto& entry : fs::directory_iterator(run)) inputs.insert(entry.path().filename().string());
    ASSERT_EQ(validation::run_model(run, "basin.prj"), 0) << read_file((run / "console.txt").string());
  }
  // The run's own timing and console are not results.
  inputs.insert("out_time.out");
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(dir.path() / "threads1")) {
    const std::string name = entry.path().filename().string();
    if (inputs.count(name) != 0) continue;
    const std::string one = read_file(entry.path().string());
    EXPECT_FALSE(one.empty()) << name;
    for (const char* other : {"threads2", "threads4"})
      EXPECT_TRUE(one == read_file((dir.path() / other / name).string())) << name << " differs in " << other;
    ++compared;
  }
  EXPECT_GE(compared, 4);  // summary, outlet hydrograph, depth and infiltration maps
}

struct example_project {
  const char* folder;   // under examples/
  const char* project;
};

void PrintTo(const example_project& e, std::ostream* os) { *os << e.folder << '/' << e.project; }

class ExampleThreads : public testing::TestWithParam<example_project> {};

// Every bundled example at 1 and 3 threads (at most the processors; three
// splits the blocks unevenly), run in this process with the loops sharing
// out as few as 8 cells a thread (the program itself would run these small
// grids on one thread): every file the run writes is the same, byte for
// byte.
TEST_P(ExampleThreads, WritesTheSameFilesAtOneAndThreeThreads) {
  const example_project& e = GetParam();
  temp_dir dir;
  const std::vector<std::string>& listed = bundled::example_inputs(e.folder);
  std::set<std::string> inputs(listed.begin(), listed.end());
  for (const int threads : {1, 3}) {
    const fs::path run = dir.path() / ("threads" + std::to_string(threads));
    bundled::copy_example_inputs(e.folder, run);
    const fs::path project = run / e.project;
    write_file(project.string(), read_file(project.string()) + "NUM_THREADS " + std::to_string(threads) + "\n");
    const fs::path back = fs::current_path();
    fs::current_path(run);
    const thread_policy_record policy = thread_policy;
    thread_policy.cells_per_thread = 8;
    thread_policy.pass_cells_per_thread = 8;
    run_outcome outcome;
    stdout_of([&] { outcome = run_simulation(e.project, nullptr, ""); });
    thread_policy = policy;
    fs::current_path(back);
    ASSERT_EQ(outcome.code, 0) << threads << " threads";
    ASSERT_FALSE(outcome.failed) << threads << " threads";
  }
  inputs.insert("out_time.out");
  int compared = 0;
  const fs::path one = dir.path() / "threads1";
  for (const auto& entry : fs::recursive_directory_iterator(one)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), one).string();
    if (inputs.count(name) != 0) continue;
    const std::string first = read_file(entry.path().string());
    for (const char* other : {"threads3"})
      EXPECT_TRUE(first == read_file((dir.path() / other / name).string())) << name << " differs in " << other;
    ++compared;
  }
  EXPECT_GE(compared, 2) << "summary and outlet hydrograph at least";
}

INSTANTIATE_TEST_SUITE_P(Bundled, ExampleThreads,
                         testing::Values(example_project{"minimal", "minimal.prj"},
                                         example_project{"plane", "plane.prj"},
                                         example_project{"basin", "basin.prj"},
                                         example_project{"basin", "basin_quality.prj"},
                                         example_project{"drains", "drains.prj"},
                                         example_project{"erosion", "erosion.prj"},
                                         example_project{"groundwater", "groundwater.prj"},
                                         example_project{"longterm", "longterm.prj"},
                                         example_project{"nutrients", "nutrients.prj"}),
                         [](const testing::TestParamInfo<example_project>& info) {
                           std::string name = std::string(info.param.folder) + "_" + info.param.project;
                           for (char& c : name)
                             if (c == '.' || c == '/') c = '_';
                           return name;
                         });

}  // namespace
