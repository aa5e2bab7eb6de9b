#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/validation/slm_case_support.h"

namespace {

namespace fs = std::filesystem;

// The Freudenstein-Roth function as two model outputs against observations
// 13 and 29: residuals -13 + x1 + ((5 - x2) x2 - 2) x2 and
// -29 + x1 + ((x2 + 1) x2 - 14) x2, with x1 in [0, 20] and x2 in [-3, 6].
// Its global minimum phi 0 lies at (5, 4); a local one of 48.98425 at
// (11.4128, -0.896805).
const char* const mlsl_fr_script =
    "#!/bin/sh\n"
    "exec awk 'BEGIN {\n"
    "  getline values < \"values.in\"\n"
    "  split(values, x, \" \")\n"
    "  if ((getline limit < \"fail_below.txt\") > 0 && x[2] < limit + 0) exit 1\n"
    "  printf \"%.15e\\n\", x[1] + ((5 - x[2]) * x[2] - 2) * x[2] > \"fr.out\"\n"
    "  printf \"%.15e\\n\", x[1] + ((x[2] + 1) * x[2] - 14) * x[2] > \"fr.out\"\n"
    "}'\n";

// The case in `folder`: the tiny project of the curve fits running the
// script above after every run, and the control file case.pst with a
// known-minimum distance of 0.01 and at most noptmax iterations a search.
void make_fr_case(const fs::path& folder, const std::string& mlsl_in, int noptmax = 100) {
  fs::create_directories(folder);
  bundled::copy_example_inputs("minimal", folder);
  fs::copy_file(slm_case::data_dir / "slm_misra.prj", folder / "fr.prj");
  write_file((folder / "fr.sh").string(), mlsl_fr_script);
  fs::permissions(folder / "fr.sh", fs::perms::owner_all, fs::perm_options::replace);
  write_file((folder / "fr.tpl").string(), "ptf $\n$x1      $ $x2      $\n");
  write_file((folder / "fr.ins").string(), "pif $\nl1 !o1!\nl1 !o2!\n");
  write_file((folder / "mlsl.in").string(), mlsl_in);

  slm_case::control_text t;
  t.nobs = 2;
  t.noptmax = noptmax;
  t.project = "fr.prj";
  t.post_command = "./fr.sh";
  t.parameter_lines = "x1 none 10.0 0.0 20.0\nx2 none 1.0 -3.0 6.0\n";
  t.observation_lines = "o1 13.0 1.0\no2 29.0 1.0\n";
  t.template_pair = "fr.tpl fr.in";
  t.instruction_pair = "fr.ins fr.out";
  std::string control = slm_case::control_file(t);
  EXPECT_TRUE(validation::replace_first(control, " 0.0 fr.prj", " 0.01 fr.prj"));
  write_file((folder / "case.pst").string(), control);
}

int run_mlsl(const fs::path& folder) { return validation::run_in(folder, WADRO_BINARY, "-mlsl case.pst"); }

// The record's sample rows: every line of each "Sampling Phase" table.
std::vector<std::string> mlsl_sample_rows(const std::string& record) {
  std::vector<std::string> rows;
  for (std::size_t at = record.find("Sampling Phase"); at != std::string::npos;
       at = record.find("Sampling Phase", at + 1)) {
    const std::vector<std::string> block = slm_case::block_after(record.substr(at), "Sampling Phase");
    rows.insert(rows.end(), block.begin() + 1, block.end());  // after the column line
  }
  return rows;
}

const char* const mlsl_settings_text = "10 0.2 4.0 0.001 Y 12345 5 6 3 2 0.01\n";

TEST(MlslFreudensteinRoth, FindsTheGlobalMinimumAndStopsByARule) {
  temp_dir dir;
  make_fr_case(dir.path(), mlsl_settings_text);
  ASSERT_EQ(run_mlsl(dir.path()), 0) << read_file(dir.file("console.txt"));

  const std::string record = read_file(dir.file("slm_tov_mlsl.rec"));
  EXPECT_NE(record.find("CT_MLSL CONTROL INFORMATION"), std::string::npos);
  const double best = validation::value_after(record, "yielded a total objective function value of ");
  EXPECT_LT(best, 1e-6) << record;
  EXPECT_NE(record.find("Stopped because"), std::string::npos) << record;
  EXPECT_FALSE(slm_case::prints_inf_or_nan(record));

  // Every sample has its row, ten an iteration, and its seed in the seeds
  // file.
  const int iterations = static_cast<int>(validation::value_after(record, "The number of MLSL iterations is: "));
  const std::vector<std::string> rows = mlsl_sample_rows(record);
  EXPECT_EQ(static_cast<int>(rows.size()), 10 * iterations);
  std::istringstream seeds(read_file(dir.file("RandomNumberSeeds.prn")));
  int count = 0;
  for (int seed = 0; seeds >> seed;) ++count;
  EXPECT_EQ(count, 10 * iterations);

  // Every search's start and its distinct minima are counted.
  const int searches = static_cast<int>(validation::value_after(record, "local searches performed is: "));
  const int minima = static_cast<int>(validation::value_after(record, "yielded distinct local minima: "));
  EXPECT_GE(searches, 1);
  EXPECT_GE(minima, 1);
  EXPECT_LE(minima, searches);
  EXPECT_LE(searches, 6);
  std::size_t blocks = 0;
  for (std::size_t at = record.find("Results of MLSL supervised local search"); at != std::string::npos;
       at = record.find("Results of MLSL supervised local search", at + 1))
    ++blocks;
  EXPECT_EQ(static_cast<int>(blocks), searches);

  // Mode N with the written seeds file draws the same samples whatever the
  // seed given (one iteration, short searches: the samples are the point).
  const fs::path again = dir.path() / "again";
  make_fr_case(again, "10 0.2 4.0 0.001 N 999 1 1 3 2 0.01\n", 2);
  fs::copy_file(dir.path() / "RandomNumberSeeds.prn", again / "RandomNumberSeeds.prn");
  ASSERT_EQ(run_mlsl(again), 0) << read_file((again / "console.txt").string());
  const std::vector<std::string> replayed = mlsl_sample_rows(read_file((again / "slm_tov_mlsl.rec").string()));
  ASSERT_EQ(replayed.size(), 10u);
  EXPECT_EQ(replayed, std::vector<std::string>(rows.begin(), rows.begin() + 10));
  EXPECT_EQ(read_file((again / "RandomNumberSeeds.prn").string()), read_file(dir.file("RandomNumberSeeds.prn")));
}

TEST(MlslFreudensteinRoth, FailedSampleRunsGetNoTotalAndTheSearchGoesOn) {
  temp_dir dir;
  make_fr_case(dir.path(), "10 0.2 4.0 0.001 Y 12345 2 2 3 2 0.01\n");
  write_file(dir.file("fail_below.txt"), "-2\n");
  ASSERT_EQ(run_mlsl(dir.path()), 0) << read_file(dir.file("console.txt"));
  const std::string record = read_file(dir.file("slm_tov_mlsl.rec"));
  EXPECT_NE(record.find("failed"), std::string::npos) << record;
  EXPECT_NE(record.find("Stopped because"), std::string::npos) << record;
  EXPECT_FALSE(slm_case::prints_inf_or_nan(record));
  // A failed sample is never retained: the reduced tables list totals only.
  for (std::size_t at = record.find("Reduced Sample Set"); at != std::string::npos;
       at = record.find("Reduced Sample Set", at + 1)) {
    const std::vector<std::string> block = slm_case::block_after(record.substr(at), "Reduced Sample Set");
    for (const std::string& row : block) EXPECT_EQ(row.find("failed"), std::string::npos) << row;
  }
}

TEST(MlslFreudensteinRoth, RefusesBadSettingsBeforeWritingAnything) {
  struct row {
    const char* mlsl_in;  // nullptr: no mlsl.in
    const char* message;
  };
  for (const row& t : {row{nullptr, "cannot open the input file mlsl.in"},
                       row{"10 1.5 4.0 0.001 Y 12345 5 6 3 2 0.01", "gamma must lie in (0, 1]"},
                       row{"10 0.2 4.0 0.001 y 12345 5 6 3 2 0.01", "must be Y or N"},
                       row{"0 0.2 4.0 0.001 Y 12345 5 6 3 2 0.01", "must be at least 1"}}) {
    temp_dir dir;
    make_fr_case(dir.path(), t.mlsl_in == nullptr ? "" : t.mlsl_in);
    if (t.mlsl_in == nullptr) fs::remove(dir.path() / "mlsl.in");
    EXPECT_EQ(run_mlsl(dir.path()), 1);
    const std::string console = read_file(dir.file("console.txt"));
    EXPECT_NE(console.find(t.message), std::string::npos) << console;
    EXPECT_FALSE(fs::exists(dir.path() / "slm_tov_mlsl.rec"));
    EXPECT_FALSE(fs::exists(dir.path() / "RandomNumberSeeds.prn"));
  }

  // Mode N with a seeds file shorter than the samples: refused, exit 1.
  temp_dir dir;
  make_fr_case(dir.path(), "10 0.2 4.0 0.001 N 12345 5 6 3 2 0.01\n");
  write_file(dir.file("RandomNumberSeeds.prn"), "-1\n-2\n");
  EXPECT_EQ(run_mlsl(dir.path()), 1);
  EXPECT_NE(read_file(dir.file("console.txt")).find("RandomNumberSeeds.prn"), std::string::npos)
      << read_file(dir.file("console.txt"));
}

}  // namespace
