#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/validation/slm_case_support.h"

namespace {

namespace fs = std::filesystem;

// The NIST StRD problems Misra1a, y = b1 (1 - exp(-b2 x)), and Misra1c,
// y = b1 (1 - (1 + 2 b2 x)^-0.5): the certified estimates, residual sum of
// squares and standard deviations, sd^2 the diagonal of phi / (14 - 2)
// (Jt J)^-1 at the estimates (for Misra1c's b2, 1.7728423E-06 from the
// analytic Jacobian at the certified estimates with the certified phi).
struct certified {
  double b1, b2, phi, sd1, sd2;
};
const certified misra1a{2.3894212918E+02, 5.5015643181E-04, 1.2455138894E-01, 2.7070075241E+00, 7.2668688436E-06};
const certified misra1c{6.3642725809E+02, 2.0813627256E-04, 4.0966836971E-02, 4.6638326572E+00, 1.7728423E-06};

const char* const misra_y[] = {"10.07", "14.73", "17.94", "23.93", "29.61", "35.18", "40.02",
                               "44.82", "50.76", "55.05", "61.01", "66.40", "75.47", "81.78"};

std::vector<std::string> observation_names() {
  std::vector<std::string> names;
  for (int i = 1; i <= 14; ++i) names.push_back("o" + std::to_string(i));
  return names;
}

struct misra_case {
  const char* what;
  char model;  // 'a' or 'c'
  double b1, b2;
  const char* forcen = "always_3";
  const char* dermthd = "outside_pts";
  const char* b2_trans = "none";
  int lm_method = 0;
  int cyclic_columns = 0;
};

// A Misra fit in `folder`: the tiny project (on the minimal example's grid),
// the post-run script, the template and instruction files, misra.model and
// the control file case.pst with bounds b1 [1, 5000], b2 [1e-6, 1e-2].
void make_misra(const fs::path& folder, const misra_case& c, const std::string& project = "misra.prj") {
  fs::create_directories(folder);
  bundled::copy_example_inputs("minimal", folder);
  for (const auto& [from, to] : {std::pair<const char*, const char*>{"slm_misra.prj", "misra.prj"},
                                 {"slm_misra.sh", "slm_misra.sh"},
                                 {"slm_misra.tpl", "misra.tpl"},
                                 {"slm_misra.ins", "misra.ins"}})
    fs::copy_file(slm_case::data_dir / from, folder / to);
  fs::permissions(folder / "slm_misra.sh", fs::perms::owner_all, fs::perm_options::replace);
  write_file((folder / "misra.model").string(), std::string(1, c.model) + "\n");

  slm_case::control_text t;
  t.forcen = c.forcen;
  t.dermthd = c.dermthd;
  t.lm_method = c.lm_method;
  t.cyclic_columns = c.cyclic_columns;
  t.project = project;
  char line[200];
  std::snprintf(line, sizeof line, "b1 none %.17g 1.0 5000.0\nb2 %s %.17g 1.0e-6 1.0e-2\n", c.b1, c.b2_trans, c.b2);
  t.parameter_lines = line;
  for (int i = 0; i < 14; ++i) t.observation_lines += "o" + std::to_string(i + 1) + " " + misra_y[i] + " 1.0\n";
  t.template_pair = "misra.tpl misra.in";
  t.instruction_pair = "misra.ins misra.out";
  write_file((folder / "case.pst").string(), slm_case::control_file(t));
}

void PrintTo(const misra_case& c, std::ostream* os) { *os << c.what; }

class SlmNist : public testing::TestWithParam<misra_case> {};

// From both NIST starts, with three-point and forward derivatives, a log b2
// and the secant method: the closing run's values.in holds the certified
// estimates and the record's closing phi is the certified residual sum of
// squares; where b2 is not transformed, the record's covariance gives the
// certified standard deviations and its limits are estimate -+ t(12) sd
// (not for the secant method: its statistics come from its updated
// Jacobian, whose last updates, along steps as small as the 8 digits of
// values.in, leave it far from the derivative at the optimum).
TEST_P(SlmNist, ReachesTheCertifiedValues) {
  const misra_case& c = GetParam();
  const certified& want = c.model == 'a' ? misra1a : misra1c;
  const bool three_point = std::string(c.forcen) == "always_3";
  const double value_tolerance = three_point ? 1e-5 : 1e-4;
  const double phi_tolerance = three_point ? 1e-8 : 1e-6;

  temp_dir dir;
  make_misra(dir.path(), c);
  ASSERT_EQ(slm_case::run_slm(dir.path()), 0) << read_file(dir.file("console.txt"));

  const std::vector<double> values = slm_case::numbers_of(dir.file("values.in"));
  ASSERT_EQ(values.size(), 2u);
  EXPECT_NEAR(values[0] / want.b1, 1.0, value_tolerance) << values[0];
  EXPECT_NEAR(values[1] / want.b2, 1.0, value_tolerance) << values[1];

  const std::string record = read_file(dir.file("case.rec"));
  const double phi = slm_case::record_phi(record, observation_names());
  EXPECT_NEAR(phi / want.phi, 1.0, phi_tolerance) << phi;
  std::printf("%s: b1 %.10E (%+.1E), b2 %.10E (%+.1E), phi %.10E (%+.1E)\n", c.what, values[0],
              values[0] / want.b1 - 1.0, values[1], values[1] / want.b2 - 1.0, phi, phi / want.phi - 1.0);
  const double printed_phi = validation::value_after(record, "Sum of squared weighted residuals (ie phi)\t\t: ");
  EXPECT_NEAR(printed_phi / phi, 1.0, 1e-6) << printed_phi;

  // The best parameters in ".par" are those of the closing run.
  const std::vector<double> best = slm_case::numbers_of(dir.file("case.par"));
  ASSERT_EQ(best.size(), 2u);
  EXPECT_NEAR(best[0], values[0], 1e-6 * values[0]);
  EXPECT_NEAR(best[1], values[1], 1e-6);  // written "%lf"

  // With a log b2 the statistics are those of log10 b2; see above for the
  // secant method.
  if (std::string(c.b2_trans) == "log" || c.lm_method == 1) return;
  const std::vector<std::string> covariance = slm_case::block_after(record, "Parameter covariance matrix ----->");
  const std::vector<double> row1 = slm_case::row_numbers(covariance, "b1");
  const std::vector<double> row2 = slm_case::row_numbers(covariance, "b2");
  ASSERT_EQ(row1.size(), 2u) << record;
  ASSERT_EQ(row2.size(), 2u) << record;
  EXPECT_NEAR(std::sqrt(row1[0]) / want.sd1, 1.0, 0.01) << row1[0];
  EXPECT_NEAR(std::sqrt(row2[1]) / want.sd2, 1.0, 0.01) << row2[1];

  const double t = 2.179;  // two-sided 95 percent, 14 - 2 degrees of freedom
  const std::vector<std::string> limits = slm_case::block_after(record, "Adjustable Parameters ----->");
  const std::vector<double> l1 = slm_case::row_numbers(limits, "b1");
  const std::vector<double> l2 = slm_case::row_numbers(limits, "b2");
  ASSERT_EQ(l1.size(), 3u) << record;
  ASSERT_EQ(l2.size(), 3u) << record;
  EXPECT_NEAR(l1[1], want.b1 - t * want.sd1, 0.01 * (want.b1 - t * want.sd1));
  EXPECT_NEAR(l1[2], want.b1 + t * want.sd1, 0.01 * (want.b1 + t * want.sd1));
  EXPECT_NEAR(l2[1], want.b2 - t * want.sd2, 0.01 * (want.b2 - t * want.sd2));
  EXPECT_NEAR(l2[2], want.b2 + t * want.sd2, 0.01 * (want.b2 + t * want.sd2));
}

INSTANTIATE_TEST_SUITE_P(
    Misra, SlmNist,
    testing::Values(misra_case{"Misra1a_start1", 'a', 500.0, 1e-4},
                    misra_case{"Misra1a_start2", 'a', 250.0, 5e-4},
                    misra_case{"Misra1c_start1", 'c', 500.0, 1e-4},
                    misra_case{"Misra1c_start2", 'c', 600.0, 2e-4},
                    misra_case{"Misra1a_start1_forward", 'a', 500.0, 1e-4, "always_2"},
                    misra_case{"Misra1c_start2_forward", 'c', 600.0, 2e-4, "always_2"},
                    misra_case{"Misra1a_start1_log_b2", 'a', 500.0, 1e-4, "always_3", "outside_pts", "log"},
                    misra_case{"Misra1c_start2_log_b2", 'c', 600.0, 2e-4, "always_3", "outside_pts", "log"},
                    misra_case{"Misra1a_start2_secant", 'a', 250.0, 5e-4, "always_3", "outside_pts", "none", 1, 1},
                    misra_case{"Misra1c_start1_secant", 'c', 500.0, 1e-4, "always_3", "outside_pts", "none", 1, 1}),
    [](const testing::TestParamInfo<misra_case>& info) { return std::string(info.param.what); });

// The search of the restart and failure cases: Misra1a from start 2 by the
// secant method, which carries the most state from one iteration to the next.
const misra_case secant_case{"restart", 'a', 250.0, 5e-4, "always_3", "outside_pts", "none", 1, 1};

// A stop file written by the post-run script after run 20 ends the program
// with status 0; "-slm case.pst /r" resumes from the restart file and ends
// where the unbroken search ends.
TEST(SlmRestart, ResumesToTheUnbrokenResult) {
  temp_dir dir;
  const fs::path unbroken = dir.path() / "unbroken";
  const fs::path broken = dir.path() / "broken";
  make_misra(unbroken, secant_case);
  make_misra(broken, secant_case);
  ASSERT_EQ(slm_case::run_slm(unbroken), 0) << read_file((unbroken / "console.txt").string());
  const std::vector<double> expected = slm_case::numbers_of((unbroken / "values.in").string());
  ASSERT_EQ(expected.size(), 2u);
  ASSERT_GT(std::stoi(read_file((unbroken / "runs.txt").string())), 20);

  write_file((broken / "stop_at.txt").string(), "20\n");
  ASSERT_EQ(slm_case::run_slm(broken), 0) << read_file((broken / "console.txt").string());
  EXPECT_EQ(std::stoi(read_file((broken / "runs.txt").string())), 20);  // stopped at once
  ASSERT_TRUE(fs::exists(broken / "case.rst"));
  EXPECT_EQ(read_file((broken / "case.rec").string()).find("Optimization complete"), std::string::npos);

  fs::remove(broken / "stop_at.txt");
  ASSERT_EQ(slm_case::run_slm(broken, "case.pst /r"), 0) << read_file((broken / "console.txt").string());
  const std::vector<double> resumed = slm_case::numbers_of((broken / "values.in").string());
  ASSERT_EQ(resumed.size(), 2u);
  EXPECT_NEAR(resumed[0] / expected[0], 1.0, 1e-6) << resumed[0];
  EXPECT_NEAR(resumed[1] / expected[1], 1.0, 1e-6) << resumed[1];
  EXPECT_NEAR(resumed[0] / misra1a.b1, 1.0, 1e-5);
  const std::string record = read_file((broken / "case.rec").string());
  EXPECT_NE(record.find(".....RESTART....."), std::string::npos);
  EXPECT_LT(record.find("                            RECORD FILE"), record.find(".....RESTART....."));  // appended
}

// A failed base or Jacobian run ends the search with status 1, the record
// and ".par" holding the start; a failed lambda trial is passed over.
TEST(SlmFailures, FailedRunsAreReportedAndNeverUsed) {
  const misra_case start1{"failures", 'a', 500.0, 1e-4};
  {
    SCOPED_TRACE("the post-run script fails at run 3, a Jacobian run");
    temp_dir dir;
    make_misra(dir.path(), start1);
    write_file(dir.file("fail_at.txt"), "3\n");
    EXPECT_EQ(slm_case::run_slm(dir.path()), 1);
    const std::string console = read_file(dir.file("console.txt"));
    EXPECT_NE(console.find("Model run 3 failed"), std::string::npos) << console;
    EXPECT_NE(read_file(dir.file("case.rec")).find("Model run 3 failed"), std::string::npos);
    EXPECT_EQ(read_file(dir.file("case.par")), "500.000000\n0.000100\n");
    EXPECT_EQ(std::stoi(read_file(dir.file("runs.txt"))), 3);
  }
  {
    // (A missing project is refused before the case's files are opened.)
    SCOPED_TRACE("a project that fails at start-up");
    temp_dir dir;
    make_misra(dir.path(), start1, "broken.prj");
    write_file(dir.file("broken.prj"), "WADROPROJECT\nWATERSHED_MASK no_such_mask.asc\n");
    EXPECT_EQ(slm_case::run_slm(dir.path()), 1);
    const std::string console = read_file(dir.file("console.txt"));
    EXPECT_NE(console.find("Model run 1 failed"), std::string::npos) << console;
    EXPECT_EQ(console.find("OPTIMIZATION ITERATION NO."), std::string::npos) << console;
    EXPECT_EQ(read_file(dir.file("case.rec")).find("OPTIMIZATION ITERATION NO."), std::string::npos);
    EXPECT_EQ(read_file(dir.file("case.par")), "500.000000\n0.000100\n");
  }
  {
    SCOPED_TRACE("the post-run script fails on the first lambda trial only");
    temp_dir dir;
    make_misra(dir.path(), start1);
    write_file(dir.file("fail_at.txt"), "6\n");  // base run, 4 Jacobian runs, the first trial
    EXPECT_EQ(slm_case::run_slm(dir.path()), 0) << read_file(dir.file("console.txt"));
    const std::string console = read_file(dir.file("console.txt"));
    EXPECT_NE(console.find("Model run 6 failed"), std::string::npos) << console;
    const std::string record = read_file(dir.file("case.rec"));
    EXPECT_NE(record.find("Model run 6 failed"), std::string::npos);
    EXPECT_FALSE(slm_case::prints_inf_or_nan(record)) << record;
    EXPECT_FALSE(slm_case::prints_inf_or_nan(console));
    const std::vector<double> values = slm_case::numbers_of(dir.file("values.in"));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_NEAR(values[0] / misra1a.b1, 1.0, 1e-5) << values[0];
    EXPECT_NEAR(values[1] / misra1a.b2, 1.0, 1e-5) << values[1];
  }
}

}  // namespace
