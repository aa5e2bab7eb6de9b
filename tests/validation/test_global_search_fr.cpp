// The multistart and trajectory-repulsion searches on the Freudenstein-Roth
// function, computed by a post-run script from the toolbox's values:
// residuals -13 + x1 + ((5 - x2) x2 - 2) x2 and -29 + x1 + ((x2 + 1) x2 -
// 14) x2, x1 in [0, 20], x2 in [-3, 6]. Its global minimum is phi 0 at
// (5, 4); a local minimum 48.98425 lies at (11.4128, -0.896805).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/validation/slm_case_support.h"

namespace {

namespace fs = std::filesystem;

// The post-run script: x1 and x2 are the first two numbers of values.in;
// with a limit in fail_below.txt it exits with status 1 for x2 below it.
const char* const fr_script = R"(#!/bin/sh
exec awk 'BEGIN {
  getline values < "values.in"
  split(values, x, " ")
  if ((getline limit < "fail_below.txt") > 0 && x[2] + 0 < limit + 0) exit 1
  f1 = -13 + x[1] + ((5 - x[2]) * x[2] - 2) * x[2]
  f2 = -29 + x[1] + ((x[2] + 1) * x[2] - 14) * x[2]
  printf "%.15e\n%.15e\n", f1, f2 > "fr.out"
}'
)";

// The case in `folder`: the tiny project of the local-search cases, the
// script, template, instructions and case.pst (x1 from 10, x2 from 1; a
// third parameter x3, fixed with equal bounds, when asked; forward
// derivatives).
void make_fr(const fs::path& folder, bool fixed_third = false, double known_min_distance = 0.0) {
  fs::create_directories(folder);
  bundled::copy_example_inputs("minimal", folder);
  fs::copy_file(slm_case::data_dir / "slm_misra.prj", folder / "fr.prj");
  write_file((folder / "fr.sh").string(), fr_script);
  fs::permissions(folder / "fr.sh", fs::perms::owner_all, fs::perm_options::replace);
  write_file((folder / "fr.tpl").string(),
             std::string("ptf $\n$x1      $ $x2      $") + (fixed_third ? " $x3      $" : "") + "\n");
  write_file((folder / "fr.ins").string(), "pif $\nl1 !o1!\nl1 !o2!\n");

  slm_case::control_text t;
  t.npar = fixed_third ? 3 : 2;
  t.nobs = 2;
  t.project = "fr.prj";
  t.post_command = "./fr.sh";
  t.parameter_lines = "x1 none 10.0 0.0 20.0\nx2 none 1.0 -3.0 6.0\n";
  if (fixed_third) t.parameter_lines += "x3 fixed 1.0 1.0 1.0\n";
  t.observation_lines = "o1 0.0 1.0\no2 0.0 1.0\n";
  t.template_pair = "fr.tpl fr.in";
  t.instruction_pair = "fr.ins fr.out";
  t.forcen = "always_2";
  t.noptmax = 30;
  std::string control = slm_case::control_file(t);
  // Looser end tests than the local-search cases: each search stays short.
  const std::string tests = "30 1e-9 4 6 1e-7 4";
  control.replace(control.find(tests), tests.size(), "30 1e-4 3 3 1e-5 2");
  if (known_min_distance != 0.0) {
    const std::string from = " 0.0 fr.prj";
    control.replace(control.find(from), from.size(), " " + std::to_string(known_min_distance) + " fr.prj");
  }
  write_file((folder / "case.pst").string(), control);
}

int run_global(const fs::path& folder, const std::string& mode) {
  return validation::run_in(folder, WADRO_BINARY, mode + " case.pst");
}

std::vector<std::string> record_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The sample rows: the lines after the column line ("x1\t...") up to the
// first empty line.
std::vector<std::string> sample_rows(const std::string& record) {
  const std::vector<std::string> lines = record_lines(record.substr(record.find("\nx1\t") + 1));
  std::vector<std::string> rows;
  for (std::size_t i = 1; i < lines.size() && !lines[i].empty(); ++i) rows.push_back(lines[i]);
  return rows;
}

// One local search's report block: its optimised x1, x2 and total.
struct end_point {
  double x1 = NAN, x2 = NAN, total = NAN;
};

std::vector<end_point> end_points(const std::string& record) {
  std::vector<end_point> ends;
  const std::string heading = " Results of CT inversion run number";
  for (std::size_t at = record.find(heading); at != std::string::npos; at = record.find(heading, at + 1)) {
    const std::size_t next = record.find(heading, at + 1);
    const std::vector<std::string> block = record_lines(record.substr(at, next == std::string::npos ? next : next - at));
    end_point e;
    for (const std::string& line : block) {
      std::istringstream words(line);
      std::string name;
      double start = 0.0, optimised = 0.0;
      if (!(words >> name >> start >> optimised)) continue;
      if (name == "x1") e.x1 = optimised;
      if (name == "x2") e.x2 = optimised;
      if (name == "total") e.total = optimised;
    }
    ends.push_back(e);
  }
  return ends;
}

bool at_global_minimum(const end_point& e) {
  return e.total < 1e-6 && std::fabs(e.x1 - 5.0) < 1e-4 && std::fabs(e.x2 - 4.0) < 1e-4;
}

bool at_local_minimum(const end_point& e) {
  // The valley is long and flat: the search ends within 0.01 of phi.
  return std::fabs(e.total - 48.98425) < 0.01 && std::fabs(e.x1 - 11.4128) < 0.2 && std::fabs(e.x2 + 0.896805) < 0.01;
}

// "12345 8": 8 sample rows, 8 blocks; each search ends at one of the two
// minima, at least one at the global one; a second run writes the same
// files.
TEST(GlobalSearchFr, MultistartFindsTheGlobalMinimumAndRepeats) {
  temp_dir dir;
  const fs::path first = dir.path() / "first";
  const fs::path second = dir.path() / "second";
  for (const fs::path& folder : {first, second}) {
    make_fr(folder);
    write_file((folder / "ms.in").string(), "12345 8\n");
    ASSERT_EQ(run_global(folder, "-ms"), 0) << read_file((folder / "console.txt").string());
  }
  const std::string record = read_file((first / "slm_tov_ms1.rec").string());
  EXPECT_NE(record.find("Input unsigned long random seed                             : 12345\n"), std::string::npos);
  EXPECT_EQ(sample_rows(record).size(), 8u) << record;
  const std::vector<end_point> ends = end_points(record);
  ASSERT_EQ(ends.size(), 8u) << record;
  int global = 0;
  for (const end_point& e : ends) {
    if (at_global_minimum(e)) ++global;
    EXPECT_TRUE(at_global_minimum(e) || at_local_minimum(e)) << e.x1 << " " << e.x2 << " " << e.total;
  }
  EXPECT_GE(global, 1);
  EXPECT_EQ(record_lines(read_file((first / "parameters.prn").string())).size(), 8u);
  EXPECT_EQ(record_lines(read_file((first / "RandomNumberSeeds.prn").string())).size(), 8u);
  for (const char* name : {"slm_tov_ms1.rec", "parameters.prn", "RandomNumberSeeds.prn"})
    EXPECT_EQ(read_file((first / name).string()), read_file((second / name).string())) << name;
  EXPECT_FALSE(slm_case::prints_inf_or_nan(record));
}

// A restart flag resumes no inversion: each starts from its own sample, so
// "/r" with no restart file left runs the search to its end.
TEST(GlobalSearchFr, MultistartInversionsIgnoreTheRestartFlag) {
  temp_dir dir;
  make_fr(dir.path());
  write_file(dir.file("ms.in"), "12345 2\n");
  ASSERT_EQ(validation::run_in(dir.path(), WADRO_BINARY, "-ms case.pst /r"), 0) << read_file(dir.file("console.txt"));
  const std::string record = read_file(dir.file("slm_tov_ms1.rec"));
  const std::vector<end_point> ends = end_points(record);
  ASSERT_EQ(ends.size(), 2u) << record;
  for (const end_point& e : ends) EXPECT_TRUE(std::isfinite(e.total)) << record;
}

double global_result(const std::string& record) {
  return validation::value_after(record, "The global search process yielded a total objective function value of ");
}

// "Y 12345 8 4 1 0.01" with a fixed third parameter (equal bounds): the
// best total is below 1e-6, and mode N with the seeds file written (and
// another seed) draws the same samples.
TEST(GlobalSearchFr, TrajectoryRepulsionAndSeedsReadBack) {
  temp_dir dir;
  const fs::path first = dir.path() / "first";
  const fs::path again = dir.path() / "again";
  make_fr(first, true);
  write_file((first / "tr.in").string(), "Y 12345 8 4 1 0.01\n");
  ASSERT_EQ(run_global(first, "-tr"), 0) << read_file((first / "console.txt").string());
  const std::string record = read_file((first / "slm_tov_ms2.rec").string());
  EXPECT_LT(global_result(record), 1e-6) << record;
  EXPECT_NE(record.find("This value was obtained from inversion run number "), std::string::npos);
  const std::vector<end_point> ends = end_points(record);
  ASSERT_GE(ends.size(), 2u);
  ASSERT_LE(ends.size(), 4u);
  EXPECT_TRUE(at_global_minimum(ends[0]) || at_global_minimum(ends[1])) << record;
  EXPECT_FALSE(slm_case::prints_inf_or_nan(record));
  EXPECT_EQ(sample_rows(record).size(), 8u);

  make_fr(again, true);
  fs::copy_file(first / "RandomNumberSeeds.prn", again / "RandomNumberSeeds.prn");
  write_file((again / "tr.in").string(), "N 999 8 1 1 0.01\n");
  ASSERT_EQ(run_global(again, "-tr"), 0) << read_file((again / "console.txt").string());
  const std::string replay = read_file((again / "slm_tov_ms2.rec").string());
  EXPECT_EQ(sample_rows(replay), sample_rows(record));
  // The same first inversion, from the same best sample.
  const std::string first_block = " Results of CT inversion run number 1 --->";
  const std::string first_end = " Number of model runs for latest CT run";
  const auto block_of = [&](const std::string& text) {
    const std::size_t at = text.find(first_block);
    return text.substr(at, text.find(first_end, at) - at);
  };
  EXPECT_EQ(block_of(replay), block_of(record));

  // Fewer seeds than samples in mode N: refused, no search.
  const fs::path short_seeds = dir.path() / "short";
  make_fr(short_seeds, true);
  write_file((short_seeds / "RandomNumberSeeds.prn").string(), "-43814434\n");
  write_file((short_seeds / "tr.in").string(), "N 12345 8 4 1 0.01\n");
  EXPECT_EQ(run_global(short_seeds, "-tr"), 1);
  EXPECT_NE(read_file((short_seeds / "console.txt").string()).find("ends before the seed of sample 2"),
            std::string::npos);
  EXPECT_EQ(read_file((short_seeds / "slm_tov_ms2.rec").string()).find("RESULTS OF CT OPTIMIZATION RUNS"),
            std::string::npos);
}

// A post-run script that fails for x2 < -2 (sample 1 of seed 12345 has x2
// -2.80): those samples are listed as failed and never start a search,
// and the search goes on to a normal end. When every run fails the search
// ends with status 1.
TEST(GlobalSearchFr, FailingRunsAreListedAndTheSearchGoesOn) {
  temp_dir dir;
  make_fr(dir.path());
  write_file(dir.file("fail_below.txt"), "-2\n");
  write_file(dir.file("tr.in"), "Y 12345 8 2 1 0.01\n");
  ASSERT_EQ(run_global(dir.path(), "-tr"), 0) << read_file(dir.file("console.txt"));
  const std::string record = read_file(dir.file("slm_tov_ms2.rec"));
  std::vector<double> failed_starts;
  for (const std::string& row : sample_rows(record)) {
    std::istringstream words(row);
    double x1 = 0.0, x2 = 0.0;
    words >> x1 >> x2;
    const bool listed_failed = row.find("failed") != std::string::npos;
    EXPECT_EQ(listed_failed, x2 < -2.0) << row;
    if (listed_failed) failed_starts.push_back(x2);
  }
  ASSERT_GE(failed_starts.size(), 1u) << record;
  EXPECT_NE(record.find("The global search process yielded a total objective function value of "), std::string::npos);
  // No inversion started from a failed sample.
  for (const std::string& line : record_lines(record)) {
    if (line.rfind("\tx2\t", 0) != 0) continue;
    const double start = std::stod(line.substr(4));
    EXPECT_GE(start, -2.0) << line;
  }

  temp_dir all;
  make_fr(all.path());
  write_file(all.file("fail_below.txt"), "7\n");
  write_file(all.file("tr.in"), "Y 12345 3 4 1 0.01\n");
  EXPECT_EQ(run_global(all.path(), "-tr"), 1);
  const std::string none = read_file(all.file("slm_tov_ms2.rec"));
  EXPECT_NE(none.find("every pre-inversion sample run failed"), std::string::npos) << none;
  EXPECT_EQ(sample_rows(none).size(), 3u);
}

}  // namespace
