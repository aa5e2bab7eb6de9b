#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/calib_objective.h"
#include "core/file_object.h"
#include "core/run_info.h"
#include "run/objective.h"
#include "tests/validation/validation_support.h"

namespace {

// The twin: a strip of 60 x 1 cells of 30 m on slope 0.05 under 100 mm/h
// for 15 minutes, 60 minutes in 5 s steps, its Manning n the replacement
// parameter [ROUGH]. At n = 0.05 its outlet peak is 0.289 m3/s and its
// volume 839.4 m3, which are its observations.
void make_twin(const std::filesystem::path& folder, int threads) {
  ASSERT_EQ(validation::generate(folder, "plane",
                                 "--name twin --rows 1 --cols 60 --cell 30 --slope 0.05 --manning 0.05 --rain 100 "
                                 "--rain-minutes 15 --minutes 60 --timestep 5 --threads " +
                                     std::to_string(threads)),
            0);
  const std::string project_path = (folder / "twin.prj").string();
  std::string project = read_file(project_path);
  ASSERT_TRUE(validation::replace_first(project, "MANNING_N 0.0500\n", "MANNING_N [ROUGH]\n")) << project;
  write_file(project_path, project);
  write_file((folder / "params.in").string(), "1\n[ROUGH] \"%lf\"\n");
  write_file((folder / "obs.txt").string(), "1\n0.289 1 839.4 1\n");
  write_file((folder / "sce.in").string(),
             "twin.prj\nparams.in\nobs.txt\n200 5 0.0001 2 1969 0 1\n0 0 0 0 0 0\n0.1 0.01 0.2\n");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Fits the twin's Manning n back from its own peak and volume, with 1 and
// with 4 threads: the same n, the same files.
TEST(SceTwin, FitsTheManningNOfItsOwnHydrograph) {
  temp_dir dir;
  {
    // The search needs the objective measures; without them the mode
    // refuses to start and there is nothing to fit.
    make_twin(dir.path() / "probe", 1);
    calib_objective probe;
    if (probe.read_observations((dir.path() / "probe" / "obs.txt").string()) != 1)
      GTEST_SKIP() << "the objective measures are not built in this version";
  }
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
  make_twin(dir.path(), 1);
  calib_objective objective;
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
  EXPECT_EQ(std::isfinite(other), true);
  EXPECT_EQ(objective.failed_runs, 0);
  ASSERT_GE(first_files.size(), 3u);  // summary, outlet hydrographs
  EXPECT_EQ(first_files, again_files);
  EXPECT_NE(first_files, other_files);  // the trial value reached the model
}

}  // namespace
