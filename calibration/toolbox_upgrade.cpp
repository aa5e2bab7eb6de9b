#include "calibration/toolbox_upgrade.h"

#include <cmath>
#include <string>

#include "calibration/toolbox_record.h"
#include "calibration/toolbox_runs.h"
#include "core/text_format.h"
#include "run/messages.h"

using calib_nr::matrix;

namespace {

// A value this close to a bound counts as on it.
constexpr double bound_tolerance = 1.0e-8;
// A Cholesky pivot whose square falls below this share of its diagonal
// entry leaves the scaled normal matrix singular within double precision.
constexpr double singular_pivot = 1.0e-14;

// Dimensions the caller hands in must lie inside its arrays.
void need(bool inside, const char* routine) {
  if (!inside) calib_nr::nr_error(std::string("array too small for the dimensions in ") + routine + "()");
}

int total_rows(const toolbox_control& c) { return c.NOBS + c.NPRIOR; }

// The held values of the adjustable parameters, x[1..n].
std::vector<double> adjustable_values(const toolbox_control& c, const std::vector<int>& adjustable, int n) {
  std::vector<double> x(static_cast<std::size_t>(n) + 1, 0.0);
  for (int k = 1; k <= n; ++k) x[k] = c.params[adjustable[k]].PARVAL1;
  return x;
}

// A x: the prior items' values at the adjustable values x, [1..NPRIOR].
std::vector<double> prior_values_at(const matrix& A, const toolbox_control& c, const std::vector<double>& x, int n) {
  std::vector<double> v(static_cast<std::size_t>(c.NPRIOR) + 1, 0.0);
  if (c.NPRIOR < 1) return v;
  need(A.rows() >= c.NPRIOR && A.cols() >= n, "prior_values");
  for (int k = 1; k <= c.NPRIOR; ++k) {
    double sum = 0.0;
    for (int j = 1; j <= n; ++j) sum += A[k][j] * x[j];
    v[k] = sum;
  }
  return v;
}

// Residuals r[1..rows]: OBSVAL - sim_current on observation rows, PIVAL -
// the prior item's value on prior rows.
std::vector<double> residuals(const toolbox_control& c, const std::vector<double>& prior_values, int rows) {
  need(rows <= total_rows(c) && static_cast<int>(c.obs.size()) > c.NOBS &&
           static_cast<int>(c.priors.size()) > c.NPRIOR && static_cast<int>(prior_values.size()) > c.NPRIOR,
       "residuals");
  std::vector<double> r(static_cast<std::size_t>(rows) + 1, 0.0);
  for (int i = 1; i <= rows; ++i) {
    if (i <= c.NOBS) {
      r[i] = c.obs[i].OBSVAL - c.obs[i].sim_current;
    } else {
      const int k = i - c.NOBS;
      r[i] = c.priors[k].PIVAL - prior_values[k];
    }
  }
  return r;
}

// Solves (S N S + D) z = S Jt Q r with N = Jt Q J, S = diag(1 / sqrt(N_ii))
// and D = (lambda / max s) diag(s), s_i = 1 / N_ii; u = S z.
int marquardt_step(const matrix& J, int rows, int cols, const std::vector<double>& q, const std::vector<double>& r,
                   double lambda, std::vector<double>& u) {
  u.assign(static_cast<std::size_t>(cols) + 1, 0.0);
  if (cols < 1) return 0;
  matrix N(cols, cols);
  std::vector<double> g(static_cast<std::size_t>(cols) + 1, 0.0);
  for (int i = 1; i <= cols; ++i) {
    for (int j = i; j <= cols; ++j) {
      double sum = 0.0;
      for (int k = 1; k <= rows; ++k) sum += J[k][i] * q[k] * J[k][j];
      N[i][j] = N[j][i] = sum;
    }
    double sum = 0.0;
    for (int k = 1; k <= rows; ++k) sum += J[k][i] * q[k] * r[k];
    g[i] = sum;
  }
  std::vector<double> scale(static_cast<std::size_t>(cols) + 1, 0.0);
  std::vector<double> s(static_cast<std::size_t>(cols) + 1, 0.0);
  double s_max = 0.0;
  for (int i = 1; i <= cols; ++i) {
    // A column without weight gives no scale: the normal matrix is singular.
    if (!(N[i][i] > 0.0) || !std::isfinite(N[i][i])) {
      print_console("choldc failed\n");
      return toolbox_numerical_failure;
    }
    scale[i] = 1.0 / std::sqrt(N[i][i]);
    s[i] = 1.0 / N[i][i];
    if (s[i] > s_max) s_max = s[i];
  }
  matrix M(cols, cols);
  std::vector<double> rhs(static_cast<std::size_t>(cols) + 1, 0.0);
  for (int i = 1; i <= cols; ++i) {
    for (int j = 1; j <= cols; ++j) M[i][j] = i == j ? 1.0 : N[i][j] * scale[i] * scale[j];
    M[i][i] += lambda / s_max * s[i];
    rhs[i] = scale[i] * g[i];
  }
  std::vector<double> diagonal(static_cast<std::size_t>(cols) + 1, 0.0);
  for (int i = 1; i <= cols; ++i) diagonal[i] = M[i][i];
  std::vector<double> p(static_cast<std::size_t>(cols) + 1, 0.0);
  if (!calib_nr::choldc_ok(M, cols, p)) return toolbox_numerical_failure;
  for (int i = 1; i <= cols; ++i) {
    if (p[i] * p[i] <= singular_pivot * diagonal[i]) {
      print_console("choldc failed\n");
      return toolbox_numerical_failure;
    }
  }
  std::vector<double> z(static_cast<std::size_t>(cols) + 1, 0.0);
  calib_nr::cholsl(M, cols, p, rhs, z);
  for (int i = 1; i <= cols; ++i) {
    u[i] = scale[i] * z[i];
    if (!std::isfinite(u[i])) {
      print_console("choldc failed\n");
      u.assign(u.size(), 0.0);
      return toolbox_numerical_failure;
    }
  }
  return 0;
}

// u = beta u, beta = sum q r v / sum q v^2 with v = J u; a step that the
// Jacobian sees as zero keeps its length.
void scale_to_optimal_length(const matrix& J, int rows, int cols, const std::vector<double>& q,
                             const std::vector<double>& r, std::vector<double>& u) {
  double along = 0.0;
  double square = 0.0;
  for (int i = 1; i <= rows; ++i) {
    double v = 0.0;
    for (int j = 1; j <= cols; ++j) v += J[i][j] * u[j];
    along += q[i] * r[i] * v;
    square += q[i] * v * v;
  }
  if (!(square > 0.0)) return;
  const double beta = along / square;
  if (!std::isfinite(beta)) return;
  for (int j = 1; j <= cols; ++j) u[j] *= beta;
}

void check_reduced(const matrix& Jr, int rows, int cols, const std::vector<double>& q, const toolbox_control& c,
                   const char* routine) {
  need(rows >= 0 && cols >= 0 && rows <= total_rows(c) && Jr.rows() >= rows && (cols == 0 || Jr.cols() >= cols) &&
           static_cast<int>(q.size()) > rows,
       routine);
}

void check_full(const matrix& J, const std::vector<double>& q, const toolbox_control& c,
                const std::vector<int>& adjustable, const char* routine) {
  const int n = c.adjustable_count;
  need(static_cast<int>(adjustable.size()) > n, routine);
  for (int k = 1; k <= n; ++k) need(adjustable[k] >= 1 && adjustable[k] <= c.NPAR, routine);
  check_reduced(J, total_rows(c), n, q, c, routine);
}

// Jr: the columns of J whose parameters `take` accepts, in list order;
// cols their number.
template <class Take>
matrix selected_columns(const matrix& J, int rows, const toolbox_control& c, const std::vector<int>& adjustable,
                        Take take, int& cols) {
  const int n = c.adjustable_count;
  cols = 0;
  for (int k = 1; k <= n; ++k)
    if (take(c.params[adjustable[k]])) ++cols;
  matrix Jr(rows, cols);
  int col = 0;
  for (int k = 1; k <= n; ++k) {
    if (!take(c.params[adjustable[k]])) continue;
    ++col;
    for (int i = 1; i <= rows; ++i) Jr[i][col] = J[i][k];
  }
  return Jr;
}

}  // namespace

int lm_upgrade_vector_reduced(const matrix& Jr, const std::vector<double>& prior_values, int rows, int cols,
                              const std::vector<double>& q, const toolbox_control& c, std::vector<double>& ur) {
  check_reduced(Jr, rows, cols, q, c, "lm_upgrade_vector");
  const std::vector<double> r = residuals(c, prior_values, rows);
  return marquardt_step(Jr, rows, cols, q, r, c.RLAMBDA1, ur);
}

int lm_upgrade_vector(const matrix& J, const matrix& A, const std::vector<double>& q, const toolbox_control& c,
                      const std::vector<int>& adjustable, std::vector<double>& u) {
  check_full(J, q, c, adjustable, "lm_upgrade_vector");
  const int n = c.adjustable_count;
  const std::vector<double> prior = prior_values_at(A, c, adjustable_values(c, adjustable, n), n);
  return lm_upgrade_vector_reduced(J, prior, total_rows(c), n, q, c, u);
}

int optimal_upgrade_length_reduced(const matrix& Jr, const std::vector<double>& prior_values, int cols,
                                   const std::vector<double>& q, const toolbox_control& c, std::vector<double>& ur) {
  const int rows = total_rows(c);
  check_reduced(Jr, rows, cols, q, c, "optimal_upgrade_length");
  need(static_cast<int>(ur.size()) > cols, "optimal_upgrade_length");
  scale_to_optimal_length(Jr, rows, cols, q, residuals(c, prior_values, rows), ur);
  return 0;
}

int optimal_upgrade_length_frozen(const matrix& Jr, const std::vector<double>& prior_values, int cols,
                                  const std::vector<double>& q, const toolbox_control& c, std::vector<double>& ur) {
  return optimal_upgrade_length_reduced(Jr, prior_values, cols, q, c, ur);
}

int optimal_upgrade_length(const matrix& J, const matrix& A, const std::vector<double>& q, const toolbox_control& c,
                           const std::vector<int>& adjustable, std::vector<double>& u) {
  check_full(J, q, c, adjustable, "optimal_upgrade_length");
  const int n = c.adjustable_count;
  const std::vector<double> prior = prior_values_at(A, c, adjustable_values(c, adjustable, n), n);
  return optimal_upgrade_length_reduced(J, prior, n, q, c, u);
}

void follow_tied_parameters(toolbox_control& c) {
  for (int i = 1; i <= c.NPAR; ++i) {
    control_param& p = c.params[i];
    if (p.PARTRANS != "tied" || p.parent < 1 || p.parent > c.NPAR) continue;
    p.PARVAL1 = native_value(c.params[p.parent]) * p.tie_ratio;
  }
}

int bounded_upgrade(const matrix& J, const matrix& A, const std::vector<double>& q, toolbox_control& c,
                    std::vector<double>& u, const std::vector<int>& adjustable, file_object& rec) {
  check_full(J, q, c, adjustable, "bounded_upgrade");
  const int n = c.adjustable_count;
  const int rows = total_rows(c);
  u.resize(static_cast<std::size_t>(n) + 1, 0.0);
  const std::vector<double> x0 = adjustable_values(c, adjustable, n);
  auto param = [&](int k) -> control_param& { return c.params[adjustable[k]]; };

  // Solves the step over the parameters `take` accepts; 0 for the others.
  auto reduced_step = [&](auto take) {
    int cols = 0;
    const matrix Jr = selected_columns(J, rows, c, adjustable, take, cols);
    const std::vector<double> prior = prior_values_at(A, c, adjustable_values(c, adjustable, n), n);
    std::vector<double> ur;
    int status = lm_upgrade_vector_reduced(Jr, prior, rows, cols, q, c, ur);
    if (status == 0) status = optimal_upgrade_length_reduced(Jr, prior, cols, q, c, ur);
    if (status != 0) return status;
    int col = 0;
    for (int k = 1; k <= n; ++k) u[k] = take(param(k)) ? ur[++col] : 0.0;
    return 0;
  };
  // A failed solve leaves the parameters where they started.
  auto give_up = [&](int status) {
    for (int k = 1; k <= n; ++k) param(k).PARVAL1 = x0[k];
    follow_tied_parameters(c);
    u.assign(u.size(), 0.0);
    return status;
  };

  // g = 2 Jt Q r at the start point, made when first needed.
  std::vector<double> g;
  auto gradient = [&](int k) {
    if (g.empty()) {
      const std::vector<double> r = residuals(c, prior_values_at(A, c, x0, n), rows);
      g.assign(static_cast<std::size_t>(n) + 1, 0.0);
      for (int j = 1; j <= n; ++j) {
        double sum = 0.0;
        for (int i = 1; i <= rows; ++i) sum += J[i][j] * q[i] * r[i];
        g[j] = 2.0 * sum;
      }
    }
    return g[k];
  };

  bool newly_frozen = false;
  auto freeze = [&](control_param& p, bool gradient_out) {
    if (p.frozen) return;
    p.frozen = 1;
    ++c.frozen_in_upgrade_count;
    newly_frozen = true;
    print_and_record(rec, format_text("      parameter \"%s\" frozen: %s\n", p.PARNME.c_str(),
                                      gradient_out ? "gradient and update vectors out of bounds"
                                                   : "update vectors out of bounds"));
  };

  // Moves parameter k by u[k] within its bounds. A parameter that crosses a
  // bound it was not on stops there; one already on the bound and pushed
  // further out is frozen when the gradient points out too (in the re-solve
  // it goes back on the bound in every case).
  auto apply = [&](int k, bool resolving) {
    control_param& p = param(k);
    p.PARVAL1 += u[k];
    if (p.PARVAL1 < p.PARUBND) p.at_upper = 0;
    if (p.PARVAL1 > p.PARLBND) p.at_lower = 0;
    if (p.PARVAL1 > p.PARUBND && p.at_upper == 0) {
      u[k] -= p.PARVAL1 - p.PARUBND;
      p.PARVAL1 = p.PARUBND;
      p.at_upper = 1;
    } else if (p.PARVAL1 < p.PARLBND && p.at_lower == 0) {
      u[k] += p.PARLBND - p.PARVAL1;
      p.PARVAL1 = p.PARLBND;
      p.at_lower = 1;
    }
    const bool above = p.PARVAL1 > p.PARUBND && p.at_upper != 0;
    const bool below = !above && p.PARVAL1 < p.PARLBND && p.at_lower != 0;
    if (!above && !below) return;
    const double bound = above ? p.PARUBND : p.PARLBND;
    const double along_gradient = p.PARVAL1 - u[k] + gradient(k);
    const bool gradient_out = above ? along_gradient > bound : along_gradient < bound;
    if (resolving) {
      p.PARVAL1 = bound;
      u[k] = 0.0;
      freeze(p, gradient_out);
    } else if (gradient_out) {
      p.PARVAL1 = bound;
      freeze(p, true);
    }
  };

  // 1. Insensitive parameters take no part in the step.
  if (c.insensitive_count >= 1) {
    const int status = reduced_step([](const control_param& p) { return p.insensitive == 0; });
    if (status != 0) return give_up(status);
  }

  // 2. Apply.
  for (int k = 1; k <= n; ++k) {
    if (param(k).frozen != 0 || param(k).insensitive != 0) {
      u[k] = 0.0;
      continue;
    }
    apply(k, false);
  }

  // 3. With nothing frozen yet, a parameter left outside a bound it sat on
  //    is frozen there.
  if (c.frozen_in_upgrade_count == 0) {
    for (int k = 1; k <= n; ++k) {
      control_param& p = param(k);
      if (p.insensitive != 0) continue;
      if (p.at_upper != 0 && p.PARVAL1 - p.PARUBND > bound_tolerance) {
        p.PARVAL1 = p.PARUBND;
        freeze(p, false);
      } else if (p.at_lower != 0 && p.PARLBND - p.PARVAL1 > bound_tolerance) {
        p.PARVAL1 = p.PARLBND;
        freeze(p, false);
      }
    }
  }

  // 4. Re-solve without the frozen parameters until no more freeze; each
  //    pass freezes at least one more or ends the loop.
  while (c.frozen_in_upgrade_count > 0 && c.insensitive_count + c.frozen_in_upgrade_count < n) {
    for (int k = 1; k <= n; ++k) {
      control_param& p = param(k);
      if (p.frozen != 0 || p.insensitive != 0) continue;
      p.PARVAL1 = x0[k];
      p.at_upper = p.PARVAL1 >= p.PARUBND || std::fabs(p.PARVAL1 - p.PARUBND) <= bound_tolerance ? 1 : 0;
      p.at_lower = p.PARVAL1 <= p.PARLBND || std::fabs(p.PARVAL1 - p.PARLBND) <= bound_tolerance ? 1 : 0;
    }
    const int status =
        reduced_step([](const control_param& p) { return p.frozen == 0 && p.insensitive == 0; });
    if (status != 0) return give_up(status);
    newly_frozen = false;
    for (int k = 1; k <= n; ++k)
      if (param(k).frozen == 0 && param(k).insensitive == 0) apply(k, true);
    if (!newly_frozen) break;
  }

  // 5. Nothing left outside a bound it is flagged on.
  for (int k = 1; k <= n; ++k) {
    control_param& p = param(k);
    if (p.frozen != 0) continue;
    if (p.at_lower != 0 && p.PARVAL1 < p.PARLBND) p.PARVAL1 = p.PARLBND;
    if (p.at_upper != 0 && p.PARVAL1 > p.PARUBND) p.PARVAL1 = p.PARUBND;
  }

  // 6. Tied parameters follow; u is the step taken.
  follow_tied_parameters(c);
  for (int k = 1; k <= n; ++k) u[k] = param(k).PARVAL1 - x0[k];
  return 0;
}

int secant_jacobian_update(const toolbox_control& c, const std::vector<int>& adjustable, matrix& J, const matrix& A) {
  const int n = c.adjustable_count;
  const int rows = total_rows(c);
  need(static_cast<int>(adjustable.size()) > n && J.rows() >= rows && (n == 0 || J.cols() >= n) &&
           static_cast<int>(c.obs.size()) > c.NOBS && (c.NPRIOR == 0 || (A.rows() >= c.NPRIOR && A.cols() >= n)),
       "secant_jacobian_update");
  std::vector<double> dx(static_cast<std::size_t>(n) + 1, 0.0);
  double dx_dx = 0.0;
  for (int k = 1; k <= n; ++k) {
    need(adjustable[k] >= 1 && adjustable[k] <= c.NPAR, "secant_jacobian_update");
    const control_param& p = c.params[adjustable[k]];
    dx[k] = p.PARVAL1 - p.previous_value;
    dx_dx += dx[k] * dx[k];
  }
  // A step of zero length gives no direction to update along.
  if (!(dx_dx > 0.0) || !std::isfinite(dx_dx)) return 0;
  for (int i = 1; i <= rows; ++i) {
    double dy = 0.0;
    if (i <= c.NOBS) {
      dy = c.obs[i].sim_trial - c.obs[i].sim_current;
    } else {
      for (int j = 1; j <= n; ++j) dy += A[i - c.NOBS][j] * dx[j];
    }
    double predicted = 0.0;
    for (int j = 1; j <= n; ++j) predicted += J[i][j] * dx[j];
    const double e = dy - predicted;
    for (int j = 1; j <= n; ++j) J[i][j] += e * dx[j] / dx_dx;
  }
  return 0;
}
