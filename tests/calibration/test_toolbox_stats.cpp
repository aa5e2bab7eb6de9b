/*
 * Checks the covariance, correlation and composite sensitivities of a calibration, and the
 * sensitivity file, against answers known beforehand. Each test builds a small control by hand,
 * adding parameters, groups, observations and prior items, and hands it over with a ready
 * Jacobian, so no model is run. Jacobian rows follow the order in which observations were added,
 * with prior items after them, and columns follow the adjustable parameters. Covariance comes
 * first in the Misra test because the correlation is taken from it. The sensitivity tests share
 * one fixture, whose weights and groups make each expected figure computable by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "calibration/numerics.h"
#include "calibration/toolbox_record.h"
#include "calibration/toolbox_stats.h"
#include "tests/calibration/toolbox_test_support.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

using calib_nr::matrix;

namespace {

// The 14 points shared by the Misra1a and Misra1c problems.
const double misra_x[14] = {77.6, 114.9, 141.1, 190.8, 239.9, 289.0, 332.8,
                            378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
// Entry i belongs to misra_x[i]; both arrays count from 0, while Jacobian rows count from 1.
const double misra_y[14] = {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                            44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};

// One regression problem with its known solution: the best parameters, the residual sum of squares
// there, the standard deviations and the 95 % limits. The function pointers give the model and its
// exact derivatives, so no differencing error enters the Jacobian; lambdas convert to them only as
// long as they capture nothing.
struct misra_case {
  const char* name;
  double b1, b2;
  double certified_rss;
  double sd1, sd2;
  double lower1, upper1, lower2, upper2;
  double (*model)(double b1, double b2, double x);
  double (*d_b1)(double b1, double b2, double x);
  double (*d_b2)(double b1, double b2, double x);
};

// The limits carry seven significant digits, which sets the tolerances used on them below.
const misra_case misra_cases[] = {
    {"Misra1a", 2.3894212918E+02, 5.5015643181E-04, 1.2455138894E-01, 2.7070075241, 7.2668688436E-06, 233.0436,
     244.8407, 5.343219E-04, 5.659909E-04,
     [](double b1, double b2, double x) { return b1 * (1.0 - std::exp(-b2 * x)); },
     [](double, double b2, double x) { return 1.0 - std::exp(-b2 * x); },
     [](double b1, double b2, double x) { return b1 * x * std::exp(-b2 * x); }},
    {"Misra1c", 6.3642725809E+02, 2.0813627256E-04, 4.0966836971E-02, 4.6638326572, 1.7728423155E-06, 626.2648,
     646.5897, 2.042732E-04, 2.119993E-04,
     [](double b1, double b2, double x) { return b1 * (1.0 - 1.0 / std::sqrt(1.0 + 2.0 * b2 * x)); },
     [](double, double b2, double x) { return 1.0 - 1.0 / std::sqrt(1.0 + 2.0 * b2 * x); },
     [](double b1, double b2, double x) { return b1 * x * std::pow(1.0 + 2.0 * b2 * x, -1.5); }},
};

// A Jacobian filled from a function of (row, column).
template <class F>
matrix jacobian(int rows, int cols, F f) {
  // Rows and columns count from 1, so f is never called with 0.
  matrix j(rows, cols);
  for (int r = 1; r <= rows; ++r)
    for (int k = 1; k <= cols; ++k) j[r][k] = f(r, k);
  return j;
}

// Unit weight matrix. Only the diagonal is written, so it relies on a new matrix holding zeros.
matrix identity(int n) {
  matrix q(n, n);
  for (int i = 1; i <= n; ++i) q[i][i] = 1.0;
  return q;
}

}  // namespace

TEST(ToolboxStats, CovarianceAtTheCertifiedMisraPointsGivesTheCertifiedDeviationsAndLimits) {
  for (const misra_case& m : misra_cases) {
    SCOPED_TRACE(m.name);
    toolbox_control c = empty_control();
    add_param(c, "b1", "none", m.b1);
    add_param(c, "b2", "none", m.b2);
    add_obs_group(c, "obsgroup");
    double rss = 0.0;
    for (int i = 0; i < 14; ++i) {
      const double sim = m.model(m.b1, m.b2, misra_x[i]);
      add_obs(c, numbered("y", i + 1), misra_y[i], sim, 1.0, "obsgroup");
      rss += (misra_y[i] - sim) * (misra_y[i] - sim);
    }
    ASSERT_NEAR(rss, m.certified_rss, 1e-9);  // the data are the certified ones

    const matrix J = jacobian(14, 2, [&](int r, int k) {
      // Picks the derivative by column; r - 1 turns the row number into an index of the data
      // arrays.
      return (k == 1 ? m.d_b1 : m.d_b2)(m.b1, m.b2, misra_x[r - 1]);
    });
    matrix C;
    // Starts at neither valid outcome, so a 0 afterwards must have been written by the call.
    int failed = -1;
    parameter_covariance(J, identity(14), rss, C, c, failed);
    ASSERT_EQ(failed, 0);
    const double sd1 = std::sqrt(C[1][1]);
    const double sd2 = std::sqrt(C[2][2]);
    // Compared as ratios because the two deviations differ by about six orders of magnitude; one
    // absolute tolerance could not suit both.
    EXPECT_NEAR(sd1 / m.sd1, 1.0, 1e-7);
    EXPECT_NEAR(sd2 / m.sd2, 1.0, 1e-7);

    // 14 observations, no prior items and 2 parameters leave 12 degrees of freedom, for which the
    // two-sided 95 % value is 2.179.
    const double t = t_value_95(c.NOBS + c.NPRIOR - c.adjustable_count);
    EXPECT_DOUBLE_EQ(t, 2.179);
    // Half a unit in the last digit given: 5e-5 for limits with four decimals, 5e-11 for those
    // ending at 1e-10.
    EXPECT_NEAR(m.b1 - t * sd1, m.lower1, 5e-5);
    EXPECT_NEAR(m.b1 + t * sd1, m.upper1, 5e-5);
    EXPECT_NEAR(m.b2 - t * sd2, m.lower2, 5e-11);
    EXPECT_NEAR(m.b2 + t * sd2, m.upper2, 5e-11);

    matrix R;
    parameter_correlation(C, R, c);
    EXPECT_DOUBLE_EQ(R[1][1], 1.0);
    EXPECT_NEAR(R[1][2], C[1][2] / (sd1 * sd2), 1e-12);
    EXPECT_DOUBLE_EQ(R[1][2], R[2][1]);
  }
}

// One parameter, three observations of weight 1 and one prior item of
// weight 1, every Jacobian entry 1, phi 6: m = 4, n = 1. Estimation uses the
// prior row (N = 4), the regularisation modes the observation rows only
// (N = 3).
TEST(ToolboxStats, CovarianceRowsFollowTheModeAndRefusesWhatHasNoValue) {
  // The expected variance is phi / (m - n) / N. The divisor m - n stays 4 - 1 = 3 in every mode,
  // prior item included; only N, the sum of squared column entries, changes: 6 / 3 / 4 = 0.5
  // against 6 / 3 / 3 = 0.667.
  struct mode_case {
    const char* mode;
    double expected;
  };
  for (const mode_case& k : {mode_case{"estimation", 6.0 / 3.0 / 4.0}, mode_case{"regularisation", 6.0 / 3.0 / 3.0},
                             mode_case{"regularization", 6.0 / 3.0 / 3.0}}) {
    SCOPED_TRACE(k.mode);
    toolbox_control c = empty_control(k.mode);
    add_param(c, "p", "none", 1.0);
    add_obs_group(c, "g");
    for (int i = 1; i <= 3; ++i) add_obs(c, numbered("o", i), 0.0, 0.0, 1.0, "g");
    add_prior(c, "pi1", 0.0, 1.0, "g");
    matrix C;
    int failed = -1;
    parameter_covariance(jacobian(4, 1, [](int, int) { return 1.0; }), identity(4), 6.0, C, c, failed);
    ASSERT_EQ(failed, 0);
    EXPECT_DOUBLE_EQ(C[1][1], k.expected);
  }

  // No degrees of freedom left, and a parameter without effect: the flag is
  // set and C stays as it was.
  toolbox_control c = empty_control();
  add_param(c, "a", "none", 1.0);
  add_param(c, "b", "none", 1.0);
  add_obs_group(c, "g");
  add_obs(c, "o1", 0.0, 0.0, 1.0, "g");
  add_obs(c, "o2", 0.0, 0.0, 1.0, "g");
  add_obs(c, "o3", 0.0, 0.0, 0.0, "g");  // zero weight: not counted in m
  matrix C(2, 2);
  // A marker value that shows whether a refused call has touched C.
  C[1][1] = 7.0;
  // Reset to 0 before each refusal, so that the 1 must come from the call itself.
  int failed = 0;
  // The columns are independent, so only the count can cause this refusal: two weighted
  // observations less two parameters leave 0 to divide by.
  parameter_covariance(jacobian(3, 2, [](int r, int k) { return r == k ? 1.0 : 0.5; }), identity(3), 1.0, C, c,
                       failed);
  EXPECT_EQ(failed, 1);
  // A third weighted observation brings the degrees of freedom to 1, so the next refusal can only
  // come from the zero column, which makes the normal matrix singular.
  add_obs(c, "o4", 0.0, 0.0, 1.0, "g");
  failed = 0;
  parameter_covariance(jacobian(4, 2, [](int r, int k) { return k == 2 ? 0.0 : r; }), identity(4), 1.0, C, c,
                       failed);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(C[1][1], 7.0);
}

TEST(ToolboxStats, CorrelationOfAVarianceOfZeroIsZeroNotNan) {
  toolbox_control c = empty_control();
  add_param(c, "a", "none", 1.0);
  add_param(c, "b", "none", 1.0);
  add_param(c, "z", "none", 1.0);
  matrix C(3, 3);
  C[1][1] = 4.0;
  C[2][2] = 9.0;
  C[1][2] = C[2][1] = 2.0;
  // Dividing by the deviations would give 1 / 0 here and 0 / 0 on the diagonal of z; both must
  // come out as 0.
  C[1][3] = C[3][1] = 1.0;  // z has no variance
  matrix R;
  parameter_correlation(C, R, c);
  // The deviations are 2 and 3, hence 2 / (2 x 3).
  EXPECT_DOUBLE_EQ(R[1][2], 2.0 / 6.0);
  EXPECT_DOUBLE_EQ(R[2][2], 1.0);
  EXPECT_EQ(R[1][3], 0.0);
  EXPECT_EQ(R[3][3], 0.0);
}

namespace {

// p1 (log, 10) and p2 (0.5); o1 weight 2 and o2 weight 0 in group A, o3
// weight 1 and the prior item (weight 0.5) in group B, group C empty.
// Column 1 of J: 1, 5, 2 and 4 on the prior row; column 2 as given.
struct sensitivity_fixture {
  toolbox_control c;
  matrix J;
  matrix A;
  explicit sensitivity_fixture(const std::string& mode, double p2_column = 0.0) : c(empty_control(mode)) {
    add_param(c, "p1", "log", 1.0);
    add_param(c, "p2", "none", 0.5);
    add_obs_group(c, "A");
    add_obs_group(c, "B");
    add_obs_group(c, "C");
    add_obs(c, "o1", 0.0, 0.0, 2.0, "A");
    add_obs(c, "o2", 0.0, 0.0, 0.0, "A");
    add_obs(c, "o3", 0.0, 0.0, 1.0, "B");
    add_prior(c, "pi1", 0.0, 0.5, "B");
    c.regularisation_weight_factor = 2.0;
    // The leading 0.0 is padding, so that the row number can index the array directly.
    const double column1[] = {0.0, 1.0, 5.0, 2.0, 4.0};
    J = jacobian(4, 2, [&](int r, int k) { return k == 1 ? column1[r] : p2_column; });
    // One row per prior item, one column per parameter; its entries differ from the prior row of
    // J, so a result shows which of the two was used.
    A = matrix(1, 2);
    A[1][1] = 3.0;
    A[1][2] = 1.0;
  }
};

}  // namespace

TEST(ToolboxStats, CompositeSensitivitiesWeighRowsByModeAndReportParametersWithoutEffect) {
  struct case_ {
    const char* mode;
    double p2_column;
    double s1, s2;
    bool p2_insensitive;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Estimation: terms 2, 2 and 0.5 x 4 for p1; regularisation: the prior term
  // is A x weight factor x weight (3 for p1, 1 for p2, whose column is zero).
  const case_ cases[] = {
      {"estimation", 0.0, std::sqrt(12.0) / 3.0, 0.0, true},
      {"estimation", nan, std::sqrt(12.0) / 3.0, 0.0, true},
      {"regularisation", 0.0, std::sqrt(17.0) / 3.0, 1.0 / 3.0, false},
  };
  // Squares are summed, and the root is divided by the 3 rows of non-zero weight, not by all 4.
  // Estimation gives p1 4 + 4 + 4 = 12. Regularisation takes 3 x 2 x 0.5 = 3 for the prior row, so
  // 4 + 4 + 9 = 17, and p2 gets 1 x 2 x 0.5 = 1. A NaN column must count as no effect.
  for (const case_& k : cases) {
    SCOPED_TRACE(std::string(k.mode) + (std::isnan(k.p2_column) ? " nan" : ""));
    sensitivity_fixture f(k.mode, k.p2_column);
    temp_dir dir;
    file_object rec;
    ASSERT_TRUE(file_open(rec, dir.file("case.rec"), "w"));
    int status = -1;
    const std::string out = stdout_of([&] { status = composite_sensitivities(f.c, f.J, f.A, rec); });
    // Closed before reading back, so that buffered text has reached the file.
    file_close(rec);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(f.c.params[1].sensitivity, k.s1, 1e-12);
    EXPECT_NEAR(f.c.params[2].sensitivity, k.s2, 1e-12);
    EXPECT_EQ(f.c.params[1].insensitive, 0);
    EXPECT_EQ(f.c.params[2].insensitive, k.p2_insensitive ? 1 : 0);
    EXPECT_EQ(f.c.insensitive_count, k.p2_insensitive ? 1 : 0);
    const std::string message = k.p2_insensitive ? "   Parameter \"p2\" has no effect on observations.\n" : "";
    EXPECT_EQ(out, message);
    EXPECT_EQ(read_file(dir.file("case.rec")), message);
  }
}

TEST(ToolboxStats, SensitivityFileIterationAndClosingTables) {
  sensitivity_fixture f("estimation");
  // A value J cannot yield, so finding it in the iteration tables proves that they print the
  // stored sensitivity and do not compute it.
  f.c.params[1].sensitivity = 1.25;
  temp_dir dir;
  file_object sen;
  ASSERT_TRUE(file_open(sen, dir.file("case.sen"), "w"));
  toolbox_file_names names;
  names.case_name = "case";
  // The title is expected once, from iteration 1. The last argument 0 asks for an iteration table,
  // 1 for the closing tables alone.
  EXPECT_EQ(write_sensitivity_file(f.c, f.J, f.A, names, 1, sen, 0), 0);
  EXPECT_EQ(write_sensitivity_file(f.c, f.J, f.A, names, 2, sen, 0), 0);
  EXPECT_EQ(write_sensitivity_file(f.c, f.J, f.A, names, 2, sen, 1), 0);
  file_close(sen);
  const std::string header = " Parameter name    Group          Current value    Sensitivity       \n";
  const std::string expected =
      "                        PARAMETER SENSITIVITIES: CASE case\n\n\n"
      " OPTIMISATION ITERATION NO.\t1 ----->\n" +
      header +
      "p1\tg\t10.000000\t1.250000\n"
      "p2\tg\t0.500000\t0.000000\n\n\n"
      " OPTIMISATION ITERATION NO.\t2 ----->\n" +
      header +
      "p1\tg\t10.000000\t1.250000\n"
      "p2\tg\t0.500000\t0.000000\n\n\n"
      "\n                        COMPLETION OF OPTIMISATION PROCESS\n\n"
      " Composite sensitivities for observation group \"A\" ----->\n\n"
      " Number of observations with non-zero weight =\t1\n" +
      header +
      "p1\tg\t10.000000\t2.000000\n"
      "p2\tg\t0.500000\t0.000000\n\n\n"
      " Composite sensitivities for observation group \"B\" ----->\n\n"
      " Number of observations with non-zero weight =\t2\n" +
      header +
      "p1\tg\t10.000000\t1.414214\n"
      "p2\tg\t0.500000\t0.000000\n\n\n"
      " Composite sensitivities for observation group \"C\" ----->\n\n"
      "\n No observations/prior_info with non-zero weight belong to this group.\n\n\n\n"
      " Composite sensitivities for all observations/prior info ----->\n\n"
      " Number of observations with non-zero weight =\t3\n" +
      header +
      "p1\tg\t10.000000\t1.154701\n"
      "p2\tg\t0.500000\t0.000000\n";
  // In the closing tables p1 has sqrt(4) / 1 = 2 for A, sqrt(4 + 4) / 2 = 1.414214 for B and
  // sqrt(12) / 3 = 1.154701 over all. Its value prints as 10 because the held logarithm is 1.
  EXPECT_EQ(read_file(dir.file("case.sen")), expected);
  // The closing call overwrites the stored 1.25 with group B's figure; neither the empty group C
  // nor the table over all rows replaces it.
  EXPECT_NEAR(f.c.params[1].sensitivity, std::sqrt(8.0) / 2.0, 1e-12);  // the last group's
}
