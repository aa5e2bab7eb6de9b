#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/errors.h"
#include "run/driver.h"
#include "tests/validation/validation_support.h"

namespace {

namespace fs = std::filesystem;

// The plane with its roughness given through a replacement key, a time
// series read by its card and its outputs in a folder of their own: every
// list and path setting a run keeps.
void write_keyed_plane(const fs::path& folder) {
  fs::create_directories(folder);
  bundled::copy_example_inputs("plane", folder);
  std::string project = read_file((folder / "plane.prj").string());
  const std::string manning = "MANNING_N 0.0150\n";
  project.replace(project.find(manning), manning.size(), "MANNING_N [N]\n");
  project.replace(project.find("WATERSHED_MASK"), 0,
                  "REPLACE_PARAMS params.txt\nREPLACE_VALS vals.txt\nTIME_SERIES_FILE flows.ts\nOUTPUT_FOLDER out\n");
  write_file((folder / "plane.prj").string(), project);
  write_file((folder / "params.txt").string(), "1\n[N] \"%6.4lf\"\n");
  write_file((folder / "vals.txt").string(), "0.0150\n");
  write_file((folder / "flows.ts").string(), "WADRO_TS\nflow\nABSOLUTE\n2004 7 15 0 0 1.5\nEND_TS\n");
}

// Every file below folder by its path inside it, but the run-time records
// and the console.
std::map<std::string, std::string> files_below(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    const std::string file = entry.path().filename().string();
    if (!entry.is_regular_file() || file == "out_time.out" || file == "console.txt") continue;
    files[name] = read_file(entry.path().string());
  }
  return files;
}

// Runs the project inside folder in this process.
run_outcome run_here(const fs::path& folder, const std::string& project) {
  const fs::path back = fs::current_path();
  fs::current_path(folder);
  testing::internal::CaptureStdout();
  const run_outcome outcome = run_simulation(project, nullptr, "");
  testing::internal::GetCapturedStdout();
  fs::current_path(back);
  return outcome;
}

// Two projects run one after the other in one process, then the first again:
// each writes exactly the files it writes as the only run of a process.
TEST(RunIsolation, RunsInOneProcessWriteWhatEachWritesAlone) {
  temp_dir dir;
  const fs::path alone_plane = dir.path() / "alone_plane";
  const fs::path alone_minimal = dir.path() / "alone_minimal";
  write_keyed_plane(alone_plane);
  fs::create_directories(alone_minimal);
  bundled::copy_example_inputs("minimal", alone_minimal);
  ASSERT_EQ(validation::run_model(alone_plane, "plane.prj"), 0) << read_file((alone_plane / "console.txt").string());
  ASSERT_EQ(validation::run_model(alone_minimal, "minimal.prj"), 0);
  ASSERT_TRUE(fs::exists(alone_plane / "out" / "plane.otl"));  // the outputs went to their folder

  const fs::path first = dir.path() / "first";
  const fs::path second = dir.path() / "second";
  const fs::path third = dir.path() / "third";
  write_keyed_plane(first);
  fs::create_directories(second);
  bundled::copy_example_inputs("minimal", second);
  write_keyed_plane(third);
  global_error = error_record{};
  EXPECT_FALSE(run_here(first, "plane.prj").failed);
  EXPECT_FALSE(run_here(second, "minimal.prj").failed);
  EXPECT_FALSE(run_here(third, "plane.prj").failed);

  const auto plane = files_below(alone_plane);
  const auto minimal = files_below(alone_minimal);
  EXPECT_GE(plane.size(), 8u);
  for (const auto& [folder, expected] :
       {std::pair{first, plane}, std::pair{second, minimal}, std::pair{third, plane}}) {
    const auto written = files_below(folder);
    ASSERT_EQ(written.size(), expected.size()) << folder;
    for (const auto& [name, text] : expected) {
      ASSERT_EQ(written.count(name), 1u) << name << " missing in " << folder;
      EXPECT_TRUE(written.at(name) == text) << name << " differs in " << folder;
    }
  }
}

}  // namespace
