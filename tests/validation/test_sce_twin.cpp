#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/calib_objective.h"
#include "calibration/calibration_modes.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "core/run_info.h"
#include "run/command_line.h"
#include "run/objective.h"
#include "tests/support/stdout_capture.h"
#include "tests/validation/calibration_twin.h"
#include "tests/validation/validation_support.h"

namespace {

using calibration_twin::lines_of;

void make_twin(const std::filesystem::path& folder, int threads) { calibration_twin::make(folder, threads); }

// Fits the twin's Manning n back from its own peak and volume, with 1 and
// with 4 threads: the same n, the same files.
TEST(SceTwin, FitsTheManningNOfItsOwnHydrograph) {
  temp_dir dir;
  for (const int threads : {1, 4}) {
    const std::filesystem::path run = dir.path() / ("threads" + std::to_string(threads));
    make_twin(run, threads);
    ASSERT_EQ(validation::run_in(run, WADRO_BINARY, "-c sce.in"), 0) << read_file((run / "console.txt").string());
  }
  const std::filesystem::path one = dir.path() / "threads1";
  const std::vector<std::string> best = lines_of(read_file((one / "0000_sce_best.out").string()));
  ASSERT_EQ(best.size(), 2u);
  int counter = 0;
  ASSERT_EQ(std::sscanf(best[0].c_str(), "The best results of the SCE calibration %d runs:", &counter), 1);
  EXPECT_NEAR(std::stod(best[1]), 0.05, 0.0005);

  // One log row per evaluation, the running minimum never rising.
  const std::vector<std::string> log = lines_of(read_file((one / "0000_sce_log_file.txt").string()));
  ASSERT_EQ(static_cast<int>(log.size()), counter);  // header + counter - 1 rows
  double previous = 1e300;
  for (std::size_t i = 1; i < log.size(); ++i) {
    std::istringstream words(log[i]);
    int number = 0;
    double cost = 0.0;
    double minimum = 0.0;
    words >> number >> cost >> minimum;
    EXPECT_EQ(number, static_cast<int>(i));
    EXPECT_LE(minimum, previous);
    previous = minimum;
  }
  // One results row per evaluation under one header.
  EXPECT_EQ(static_cast<int>(lines_of(read_file((one / "0000_results_all.out").string())).size()), counter);

  // The project files differ in their NUM_THREADS card and the consoles in
  // the thread count; everything the runs and the search wrote is the same.
  EXPECT_GE(validation::compare_output_files(one, dir.path() / "threads4",
                                             {"twin.prj", "console.txt", "out_time.out", "0000_out_time.out"}),
            8);
}

// One point, evaluated before and after another in the same process, gives
// the same cost and the same files: nothing of a run reaches the next.
TEST(SceTwin, ARepeatedPointGivesTheSameCostAndFiles) {
  temp_dir dir(true);
  make_twin(dir.path(), 0);
  calib_objective objective;
  ASSERT_EQ(objective.read_observations("obs.txt"), 1);
  const auto evaluate = [&](double n) {
    return run_for_objective("params.in", "twin.prj", {0.0, n}, objective, 1, "temp");
  };
  // The files a run rewrites (the logs that grow with every evaluation and
  // the run's timing aside).
  const auto snapshot = [&] {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("0000_", 0) != 0 || name.find("out_time") != std::string::npos ||
          name.find("cost.out") != std::string::npos || name.find("obs.log") != std::string::npos ||
          name.find("results_all") != std::string::npos)
        continue;
      files.emplace_back(name, read_file(entry.path().string()));
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  const double first = evaluate(0.05);
  const auto first_files = snapshot();
  const double other = evaluate(0.12);
  const auto other_files = snapshot();
  const double again = evaluate(0.05);
  const auto again_files = snapshot();
  batch_prefix_on = 0;
  batch_run_number = 0;
  reset_project_paths();

  EXPECT_EQ(first, again);
  EXPECT_LT(first, 0.02);  // n = 0.05 nearly reproduces its observations
  EXPECT_GT(other, 0.2);
  EXPECT_EQ(objective.failed_runs, 0);
  ASSERT_GE(first_files.size(), 3u);  // summary, outlet hydrographs
  EXPECT_EQ(first_files, again_files);
  EXPECT_NE(first_files, other_files);  // the trial value reached the model
}

// The "-c" option's exit status is the mode's: 1 for an input file that
// cannot be opened (the successful search's 0 is checked by the twin run).
TEST(SceMode, OptionEndsWithTheModesStatus) {
  temp_dir dir(true);
  const char* argv[] = {"wadro", "-c", "none.in"};
  int status = 0;
  const std::string printed = stdout_of([&] { status = wadro_main(3, argv); });
  global_error = error_record{};
  EXPECT_EQ(status, 1);
  EXPECT_NE(printed.find("Can't open SCE input file none.in\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Error: unable to successufully setup SCE-UA. Unable to run.\n"), std::string::npos);
  EXPECT_NE(printed.find("Error: unable to successfully run the SCE method\n"), std::string::npos);
}

struct bad_input_case {
  const char* what;
  const char* file;      // the twin's file to replace
  std::string text;      // its new text
  const char* message;   // printed
  bool runs;             // whether model runs are made before the end
};

// Bad input ends the mode with status 1 and its message; what can be
// checked before the first model run is.
TEST(SceMode, BadInputEndsWithItsMessage) {
  const std::string observation_failure = "Error: unable to open the observation file for reading or problem while "
                                          "reading it.\nAttempted to read file: obs.txt\n";
  const std::vector<bad_input_case> cases = {
      {"an integer list entry", "params.in", "1\n[ROUGH] \"%d\"\n", "is not a double", false},
      {"a text list entry", "params.in", "1\n[ROUGH] \"%s\"\n", "is not a double", false},
      {"more list entries than parameters", "params.in", "2\n[ROUGH] \"%lf\"\n[OTHER] \"%lf\"\n",
       "Error: the SCE input file gives 1 parameters but the replacement list file params.in holds 2.", false},
      {"an observation line of three numbers", "obs.txt", "1\n0.289 1 839.4\n", observation_failure.c_str(), false},
      {"no observation line", "obs.txt", "0\n", observation_failure.c_str(), false},
      {"all weights 0", "obs.txt", "1\n0.289 0 839.4 0\n", observation_failure.c_str(), false},
      {"six numbers on the settings line", "sce.in",
       "twin.prj\nparams.in\nobs.txt\n200 5 0.0001 2 1969 0\n0 0 0 0 0 0\n0.1 0.01 0.2\n",
       "Error: unable to successufully setup SCE-UA. Unable to run.", false},
      {"a missing project", "sce.in",
       "missing.prj\nparams.in\nobs.txt\n200 5 0.0001 2 1969 0 1\n0 0 0 0 0 0\n0.1 0.01 0.2\n",
       "Error: the project file missing.prj (line 1 of the SCE input file sce.in) cannot be opened.\n", false},
      {"a 3,000-character project path", "sce.in",
       std::string(3000, 'p') + "\nparams.in\nobs.txt\n200 5 0.0001 2 1969 0 1\n0 0 0 0 0 0\n0.1 0.01 0.2\n",
       "(line 1 of the SCE input file sce.in) cannot be opened.\n", false},
      // Found only by the runs: every run of the initial population fails.
      {"a project that fails at start-up", "mask.asc", "not a grid\n",
       "Error: every model run of the initial population failed.\n", true},
  };
  for (const bad_input_case& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir(true);
    make_twin(dir.path(), 0);
    write_file(c.file, c.text);
    int status = 0;
    const std::string printed = stdout_of([&] { status = run_sce_calibration(parallel_run_info, "sce.in"); });
    batch_prefix_on = 0;
    batch_run_number = 0;
    reset_project_paths();
    global_error = error_record{};
    EXPECT_EQ(status, 1);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    EXPECT_EQ(std::filesystem::exists("0000_twin.sum") || std::filesystem::exists("0000_sce_log_file.txt"), c.runs);
  }
}

}  // namespace
