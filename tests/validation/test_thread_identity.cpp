#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/validation/validation_support.h"

namespace {

// The basin (5,460 active cells, enough for the cell loops to run in
// parallel, and its valley channel) over its first 90 minutes, with 1, 2 and
// 4 threads: every output file is the same, byte for byte.
TEST(ThreadCount, SameOutputFilesWithOneTwoAndFourThreads) {
  temp_dir dir;
  std::set<std::string> inputs;
  for (const int threads : {1, 2, 4}) {
    const std::filesystem::path run = dir.path() / ("threads" + std::to_string(threads));
    ASSERT_EQ(validation::generate(run, "basin", "--minutes 90 --threads " + std::to_string(threads)), 0);
    if (inputs.empty())
      for (const auto& entry : std::filesystem::directory_iterator(run)) inputs.insert(entry.path().filename().string());
    ASSERT_EQ(validation::run_model(run, "basin.prj"), 0) << read_file((run / "console.txt").string());
  }
  // The run's own timing and console are not results.
  inputs.insert("out_time.out");
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "threads1")) {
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

}  // namespace
