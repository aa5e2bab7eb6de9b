#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calibration/numerics.h"
#include "calibration/toolbox_runs.h"
#include "calibration/toolbox_upgrade.h"
#include "core/file_object.h"
#include "tests/calibration/toolbox_test_support.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

using calib_nr::matrix;

namespace {

// A straight line y = a + b t: the Jacobian rows are (1, t), the squared
// weights q, and the record's simulated values those of the current a, b.
struct line_problem {
  toolbox_control c = empty_control();
  matrix J;
  matrix A;
  std::vector<double> q{0.0};
  std::vector<int> adjustable;

  line_problem(const std::vector<double>& t, const std::vector<double>& y, const std::vector<double>& w, double a0,
               double b0) {
    add_param(c, "a", "none", a0);
    add_param(c, "b", "none", b0);
    for (int k = 1; k <= 2; ++k) {
      c.params[k].PARLBND = -1e10;
      c.params[k].PARUBND = 1e10;
    }
    add_obs_group(c, "obs");
    for (std::size_t i = 0; i < t.size(); ++i)
      add_obs(c, numbered("o", static_cast<int>(i) + 1), y[i], a0 + b0 * t[i], w[i], "obs");
    adjustable = list_adjustable_parameters(c);
    J = matrix(c.NOBS, 2);
    for (int i = 1; i <= c.NOBS; ++i) {
      J[i][1] = 1.0;
      J[i][2] = t[static_cast<std::size_t>(i) - 1];
      q.push_back(w[static_cast<std::size_t>(i) - 1] * w[static_cast<std::size_t>(i) - 1]);
    }
  }

  // A prior item coef_a a + coef_b b = value: one more Jacobian row.
  void add_prior_item(double coef_a, double coef_b, double value, double weight) {
    add_prior(c, "pi1", value, weight, "obs");
    matrix grown(c.NOBS + c.NPRIOR, 2);
    for (int i = 1; i < c.NOBS + c.NPRIOR; ++i)
      for (int j = 1; j <= 2; ++j) grown[i][j] = J[i][j];
    grown[c.NOBS + c.NPRIOR][1] = coef_a;
    grown[c.NOBS + c.NPRIOR][2] = coef_b;
    J = grown;
    A = matrix(c.NPRIOR, 2);
    A[c.NPRIOR][1] = coef_a;
    A[c.NPRIOR][2] = coef_b;
    q.push_back(weight * weight);
  }
};

}  // namespace

TEST(ToolboxUpgrade, LambdaZeroIsTheWeightedLeastSquaresSolutionAndKeepsItsLength) {
  const std::vector<double> t = {0, 1, 2, 3};
  const std::vector<double> y = {1.0, 2.9, 5.2, 6.8};
  const std::vector<double> w = {1.0, 2.0, 1.0, 0.5};
  line_problem f(t, y, w, 0.5, 1.0);
  f.add_prior_item(1.0, 1.0, 3.0, 0.7);  // a + b = 3
  f.c.RLAMBDA1 = 0.0;

  // The normal equations of the five rows (the prior row is the point t = 1,
  // y = 3) solved by Cramer's rule.
  double s0 = 0, s1 = 0, s2 = 0, sy = 0, sty = 0;
  auto add_row = [&](double ti, double yi, double qi) {
    s0 += qi;
    s1 += qi * ti;
    s2 += qi * ti * ti;
    sy += qi * yi;
    sty += qi * ti * yi;
  };
  for (std::size_t i = 0; i < t.size(); ++i) add_row(t[i], y[i], w[i] * w[i]);
  add_row(1.0, 3.0, 0.49);
  const double det = s0 * s2 - s1 * s1;
  const double a = (s2 * sy - s1 * sty) / det;
  const double b = (s0 * sty - s1 * sy) / det;

  std::vector<double> u;
  ASSERT_EQ(lm_upgrade_vector(f.J, f.A, f.q, f.c, f.adjustable, u), 0);
  EXPECT_NEAR(0.5 + u[1], a, 1e-12);
  EXPECT_NEAR(1.0 + u[2], b, 1e-12);

  // The Gauss-Newton step of a linear problem is already the best length.
  const std::vector<double> before = u;
  ASSERT_EQ(optimal_upgrade_length(f.J, f.A, f.q, f.c, f.adjustable, u), 0);
  EXPECT_NEAR(u[1], before[1], 1e-12 * std::fabs(before[1]));
  EXPECT_NEAR(u[2], before[2], 1e-12 * std::fabs(before[2]));
}

TEST(ToolboxUpgrade, MarquardtTermIsLambdaOnTheLeastSensitiveColumn) {
  // Orthogonal columns: N = diag(3, 2), so the scaled system is I + D and
  // each component is the Gauss-Newton one (2, 2.5) over 1 + D_ii, with
  // D = lambda (2/3, 1): the column with the smaller N_ii gets lambda itself.
  line_problem f({-1, 0, 1}, {0, 1, 5}, {1, 1, 1}, 0.0, 0.0);
  for (const double lambda : {0.0, 0.5, 2.0, 100.0}) {
    f.c.RLAMBDA1 = lambda;
    std::vector<double> u;
    ASSERT_EQ(lm_upgrade_vector(f.J, f.A, f.q, f.c, f.adjustable, u), 0);
    EXPECT_NEAR(u[1], 2.0 / (1.0 + lambda * 2.0 / 3.0), 1e-12) << lambda;
    EXPECT_NEAR(u[2], 2.5 / (1.0 + lambda), 1e-12) << lambda;
  }
}

TEST(ToolboxUpgrade, StepsAgainstTheBounds) {
  // Two parameters on two observations with lambda 0, so the step is the
  // exact solution of J u = r; "b" is a "log" parameter followed by a tied
  // one at twice its native value.
  struct bound_case {
    const char* name;
    double j12;       // J = [[1, j12], [0, 1]]
    double r1, r2;    // residuals
    double a0;        // start of "a", bounds [-0.5, 0.5]
    double a_end, b_end;  // held values after the step
    bool frozen;
    const char* message;  // "" when nothing is frozen
  } cases[] = {
      // u = (1, 1): "a" stops on its bound with a shorter step, not frozen.
      {"crosses upper", 1.0, 2.0, 1.0, 0.0, 0.5, 1.0, false, ""},
      // "a" sits on the bound, u = (1, 1) and g = (4, 6) point out: frozen,
      // and "b" alone solves 3 / 2.
      {"on upper, gradient out", 1.0, 2.0, 1.0, 0.5, 0.5, 1.5, true,
       "      parameter \"a\" frozen: gradient and update vectors out of bounds\n"},
      {"on lower, gradient out", 1.0, -2.0, -1.0, -0.5, -0.5, -1.5, true,
       "      parameter \"a\" frozen: gradient and update vectors out of bounds\n"},
      // u = (0.8, 0.9) points out but g = (-0.2, 2) points in: frozen by the
      // later test, and "b" alone solves (0.1 + 0.9) / 2.
      {"on upper, update out", -1.0, -0.1, 0.9, 0.5, 0.5, 0.5, true,
       "      parameter \"a\" frozen: update vectors out of bounds\n"},
  };
  for (const bound_case& k : cases) {
    SCOPED_TRACE(k.name);
    temp_dir dir;
    toolbox_control c = empty_control();
    add_param(c, "a", "none", k.a0);
    add_param(c, "b", "log", 0.0);
    add_param(c, "c", "tied", 2.0);
    c.params[1].PARLBND = -0.5;
    c.params[1].PARUBND = 0.5;
    c.params[1].at_upper = k.a0 >= 0.5;
    c.params[1].at_lower = k.a0 <= -0.5;
    c.params[2].PARLBND = -5.0;
    c.params[2].PARUBND = 5.0;
    c.params[3].parent = 2;
    c.params[3].tie_ratio = 2.0;
    add_obs_group(c, "obs");
    add_obs(c, "o1", k.r1, 0.0, 1.0, "obs");
    add_obs(c, "o2", k.r2, 0.0, 1.0, "obs");
    const std::vector<int> adjustable = list_adjustable_parameters(c);
    matrix J(2, 2), A;
    J[1][1] = 1.0;
    J[1][2] = k.j12;
    J[2][2] = 1.0;
    const std::vector<double> q = {0.0, 1.0, 1.0};

    file_object rec;
    ASSERT_TRUE(file_open(rec, dir.file("case.rec"), "w"));
    std::vector<double> u;
    int status = -1;
    const std::string out = stdout_of([&] {
      status = lm_upgrade_vector(J, A, q, c, adjustable, u);
      if (status == 0) status = optimal_upgrade_length(J, A, q, c, adjustable, u);
      if (status == 0) status = bounded_upgrade(J, A, q, c, u, adjustable, rec);
    });
    file_close(rec);
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(c.params[1].PARVAL1, k.a_end, 1e-12);
    EXPECT_NEAR(c.params[2].PARVAL1, k.b_end, 1e-12);
    EXPECT_NEAR(u[1], k.a_end - k.a0, 1e-12);  // the step taken
    EXPECT_NEAR(u[2], k.b_end, 1e-12);
    EXPECT_NEAR(c.params[3].PARVAL1, 2.0 * std::pow(10.0, k.b_end), 1e-9);
    EXPECT_EQ(c.params[1].frozen, k.frozen ? 1 : 0);
    EXPECT_EQ(c.params[2].frozen, 0);
    EXPECT_EQ(c.frozen_in_upgrade_count, k.frozen ? 1 : 0);
    EXPECT_EQ(out, k.message);
    EXPECT_EQ(read_file(dir.file("case.rec")), k.message);
    if (!k.frozen) {
      EXPECT_EQ(k.a0 + k.r1 > 0 ? c.params[1].at_upper : c.params[1].at_lower, 1);
    }
  }
}

TEST(ToolboxUpgrade, DependentColumnsReturnANumericalFailure) {
  // Columns 1 and 2 identical or proportional, lambda 0: the normal matrix
  // is singular. The step reports it and bounded_upgrade leaves the
  // parameters at the start point.
  for (const double factor : {1.0, 2.0, -3.0}) {
    SCOPED_TRACE(factor);
    toolbox_control c = empty_control();
    add_param(c, "a", "none", 1.0);
    add_param(c, "b", "none", 2.0);
    add_param(c, "z", "none", 3.0);
    for (int k = 1; k <= 3; ++k) {
      c.params[k].PARLBND = -10.0;
      c.params[k].PARUBND = 10.0;
    }
    add_obs_group(c, "obs");
    for (int i = 1; i <= 3; ++i) add_obs(c, numbered("o", i), 0.3 * i, 0.0, 1.0, "obs");
    const std::vector<int> adjustable = list_adjustable_parameters(c);
    matrix J(3, 3), A;
    for (int i = 1; i <= 3; ++i) {
      J[i][1] = 0.1 * i + 0.7;
      J[i][2] = factor * J[i][1];
      J[i][3] = 1.0;
    }
    const std::vector<double> q = {0.0, 1.0, 1.0, 1.0};
    c.RLAMBDA1 = 0.0;

    std::vector<double> u;
    int status = 0;
    std::string out = stdout_of([&] { status = lm_upgrade_vector(J, A, q, c, adjustable, u); });
    EXPECT_EQ(status, toolbox_numerical_failure);
    EXPECT_EQ(out, "choldc failed\n");

    // The third parameter insensitive: the reduced step fails the same way.
    c.params[3].insensitive = 1;
    c.insensitive_count = 1;
    for (int i = 1; i <= 3; ++i) J[i][3] = 0.0;
    temp_dir dir;
    file_object rec;
    ASSERT_TRUE(file_open(rec, dir.file("case.rec"), "w"));
    u.assign(4, 0.25);
    out = stdout_of([&] { status = bounded_upgrade(J, A, q, c, u, adjustable, rec); });
    file_close(rec);
    EXPECT_EQ(status, toolbox_numerical_failure);
    EXPECT_EQ(out, "choldc failed\n");
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(c.params[k].PARVAL1, static_cast<double>(k));
      EXPECT_EQ(u[k], 0.0);
    }
  }
}

TEST(ToolboxSecantUpdate, MatchesTheTrialStepAndKeepsPriorRows) {
  toolbox_control c = empty_control();
  add_param(c, "a", "none", 1.5);
  add_param(c, "b", "log", 1.7);
  add_param(c, "f", "fixed", 9.0);
  c.params[1].previous_value = 1.0;
  c.params[2].previous_value = 2.0;
  c.params[3].previous_value = 9.0;
  add_obs_group(c, "obs");
  const double current[] = {1.0, -2.0, 0.5};
  const double trial[] = {1.9, -2.6, 0.45};
  for (int i = 1; i <= 3; ++i) {
    add_obs(c, numbered("o", i), 0.0, current[i - 1], 1.0, "obs");
    c.obs[i].sim_trial = trial[i - 1];
  }
  add_prior(c, "pi1", 0.0, 1.0, "obs");
  const std::vector<int> adjustable = list_adjustable_parameters(c);
  matrix A(1, 2);
  A[1][1] = 1.0;
  A[1][2] = -2.0;
  matrix J(4, 2);
  const double start[3][2] = {{0.3, 1.1}, {-0.8, 0.2}, {0.05, -0.4}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j) J[i][j] = start[i - 1][j - 1];
  J[4][1] = A[1][1];
  J[4][2] = A[1][2];
  const matrix before = J;

  ASSERT_EQ(secant_jacobian_update(c, adjustable, J, A), 0);
  const double dx[] = {0.5, -0.3};
  const double across[] = {0.3, 0.5};  // orthogonal to dx
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(J[i][1] * dx[0] + J[i][2] * dx[1], trial[i - 1] - current[i - 1], 1e-14) << i;
    // A rank-one change along dx: directions across it keep their image.
    EXPECT_NEAR(J[i][1] * across[0] + J[i][2] * across[1],
                before[i][1] * across[0] + before[i][2] * across[1], 1e-14) << i;
  }
  EXPECT_EQ(J[4][1], A[1][1]);
  EXPECT_EQ(J[4][2], A[1][2]);

  // A trial that went nowhere leaves J as it was.
  c.params[1].PARVAL1 = c.params[1].previous_value;
  c.params[2].PARVAL1 = c.params[2].previous_value;
  const matrix updated = J;
  ASSERT_EQ(secant_jacobian_update(c, adjustable, J, A), 0);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(J[i][j], updated[i][j]);
}

TEST(ToolboxUpgrade, MarquardtIterationReachesTheCertifiedMisra1aFit) {
  // y = b1 (1 - exp(-b2 x)) on the certified data set, the Jacobian taken
  // analytically and lambda halved after a success, doubled after a failure.
  const double x[14] = {77.6, 114.9, 141.1, 190.8, 239.9, 289.0, 332.8, 378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
  const double y[14] = {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                        44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};
  toolbox_control c = empty_control();
  add_param(c, "b1", "none", 500.0);
  add_param(c, "b2", "none", 1e-4);
  c.params[1].PARLBND = 1.0;
  c.params[1].PARUBND = 5000.0;
  c.params[2].PARLBND = 1e-6;
  c.params[2].PARUBND = 1e-2;
  add_obs_group(c, "obs");
  for (int i = 1; i <= 14; ++i) add_obs(c, numbered("y", i), y[i - 1], 0.0, 1.0, "obs");
  const std::vector<int> adjustable = list_adjustable_parameters(c);
  const std::vector<double> q(15, 1.0);
  matrix J(14, 2), A;
  auto simulate = [&] {
    double phi = 0.0;
    for (int i = 1; i <= 14; ++i) {
      const double b1 = c.params[1].PARVAL1, b2 = c.params[2].PARVAL1;
      const double e = std::exp(-b2 * x[i - 1]);
      c.obs[i].sim_current = b1 * (1.0 - e);
      J[i][1] = 1.0 - e;
      J[i][2] = b1 * x[i - 1] * e;
      phi += (y[i - 1] - c.obs[i].sim_current) * (y[i - 1] - c.obs[i].sim_current);
    }
    return phi;
  };
  temp_dir dir;
  file_object rec;
  ASSERT_TRUE(file_open(rec, dir.file("case.rec"), "w"));
  c.RLAMBDA1 = 10.0;
  double phi = simulate();
  for (int iteration = 0; iteration < 200; ++iteration) {
    c.frozen_in_upgrade_count = 0;
    for (int k = 1; k <= 2; ++k) {
      control_param& p = c.params[k];
      p.frozen = 0;
      p.at_upper = p.PARVAL1 >= p.PARUBND;
      p.at_lower = p.PARLBND >= p.PARVAL1;
    }
    const double start[3] = {0.0, c.params[1].PARVAL1, c.params[2].PARVAL1};
    std::vector<double> u;
    ASSERT_EQ(lm_upgrade_vector(J, A, q, c, adjustable, u), 0);
    ASSERT_EQ(optimal_upgrade_length(J, A, q, c, adjustable, u), 0);
    ASSERT_EQ(bounded_upgrade(J, A, q, c, u, adjustable, rec), 0);
    const double trial = simulate();
    if (trial < phi) {
      if ((phi - trial) <= 1e-15 * phi) break;
      phi = trial;
      c.RLAMBDA1 /= 2.0;
    } else {
      c.params[1].PARVAL1 = start[1];
      c.params[2].PARVAL1 = start[2];
      phi = simulate();
      c.RLAMBDA1 *= 2.0;
    }
  }
  file_close(rec);
  EXPECT_NEAR(c.params[1].PARVAL1, 2.3894212918E+02, 1e-7 * 2.3894212918E+02);
  EXPECT_NEAR(c.params[2].PARVAL1, 5.5015643181E-04, 1e-7 * 5.5015643181E-04);
  EXPECT_NEAR(simulate(), 1.2455138894E-01, 1e-10);
}
