// An event ends when its water has left: the basin's storm as a long-term
// run with a lake behind a weir (made by the option matrix, which checks it
// as every case), whose channels step a minute at a time while the lake
// stands above its crest and the land every ten seconds. The event ends
// once the outlet falls to EVENT_MIN_Q, and its outlet volume is the run's
// at a one-minute step, where land and channels step together.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/validation/validation_support.h"

namespace {

TEST(LakeEventEnd, EndsWhenItsOutletFallsToTheCutoff) {
  temp_dir dir;
  const std::filesystem::path tool = std::filesystem::path(WADRO_BINARY).parent_path() / "option_matrix";
  ASSERT_EQ(validation::run_in(dir.path(), tool.string(),
                               std::string("--wadro '") + WADRO_BINARY + "' --make-watershed '" +
                                   WADRO_MAKE_WATERSHED + "' --work m --jobs 1 --only basin_longterm:lake_table"),
            0)
      << read_file(dir.file("console.txt"));
  const std::filesystem::path ten = dir.path() / "m" / "cases" / "basin_longterm.lake_table";
  const std::string summary = read_file((ten / "basin.sum").string());
  EXPECT_NE(summary.find("The run ended: the outlet flow fell below EVENT_MIN_Q"), std::string::npos) << summary;
  EXPECT_LT(validation::value_after(summary, "the outlet flow was"), 0.1);

  const std::filesystem::path sixty = dir.path() / "sixty";
  std::filesystem::copy(ten, sixty);
  std::string project = read_file((sixty / "basin.prj").string());
  ASSERT_TRUE(validation::replace_first(project, "TIMESTEP 10.00", "TIMESTEP 60"));
  write_file((sixty / "basin.prj").string(), project);
  ASSERT_EQ(validation::run_model(sixty, "basin.prj"), 0);
  const double at_ten = validation::value_after(summary, "Total amount of discharge=");
  const double at_sixty =
      validation::value_after(read_file((sixty / "basin.sum").string()), "Total amount of discharge=");
  EXPECT_GT(at_ten, 50000.0);
  EXPECT_NEAR(at_ten, at_sixty, 0.02 * at_sixty);
}

}  // namespace
