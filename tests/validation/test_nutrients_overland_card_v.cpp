// The nutrient example with OV_CON_TRANS added. Its mapping table has no
// CONTAMINANT_TRANSPORT table, so no contaminant joins the nine nutrient
// species; the nutrients switch overland transport on by themselves, so the
// card changes nothing: the run ends normally and writes the same files as
// the example without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"

namespace {

const char* const nutrient_card_grids[] = {"tn", "tp", "no3", "nh4", "dp"};

// Runs the example in `folder`, with `cards` appended to its project file;
// returns the exit status.
int run_nutrients_with(const std::filesystem::path& folder, const std::string& cards) {
  std::filesystem::create_directories(folder);
  bundled::copy_example_inputs("nutrients", folder);
  for (const char* grids : nutrient_card_grids) std::filesystem::create_directories(folder / grids);
  const std::string project = (folder / "nutrients.prj").string();
  write_file(project, read_file(project) + cards);
  return validation::run_model(folder, "nutrients.prj");
}

TEST(NutrientsWithOverlandCard, RunsAsWithoutTheCard) {
  temp_dir dir;
  const std::filesystem::path plain = dir.path() / "plain";
  const std::filesystem::path carded = dir.path() / "carded";
  ASSERT_EQ(run_nutrients_with(plain, ""), 0) << read_file((plain / "console.txt").string());
  ASSERT_EQ(run_nutrients_with(carded, "OV_CON_TRANS\n"), 0) << read_file((carded / "console.txt").string());

  const std::string console = read_file((carded / "console.txt").string());
  EXPECT_NE(console.find("using uniform contaminant transport values\n"), std::string::npos) << console;
  EXPECT_EQ(console.find("Error"), std::string::npos) << console;

  // The summary differs only by the line of the uniform values.
  std::string summary = read_file((carded / "nutrients.sum").string());
  EXPECT_TRUE(validation::replace_first(summary, "using uniform contaminant transport values\n", ""));
  EXPECT_TRUE(summary == read_file((plain / "nutrients.sum").string())) << summary;

  const std::set<std::string> skip = {"console.txt", "out_time.out", "nutrients.prj", "nutrients.sum",
                                      "tn", "tp", "no3", "nh4", "dp"};
  EXPECT_GE(validation::compare_output_files(plain, carded, skip), 3);
  for (const char* grids : nutrient_card_grids) {
    SCOPED_TRACE(grids);
    EXPECT_GE(validation::compare_output_files(plain / grids, carded / grids, {}), 1);
  }
}

}  // namespace
