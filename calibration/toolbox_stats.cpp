/*
 * Turns a Jacobian into composite parameter sensitivities, a parameter covariance matrix and the
 * correlations derived from it. Columns follow the adjustable parameter list, and rows hold the
 * observations first, followed in estimation mode by the prior items. The sensitivity routines
 * share one column calculation; one stores its results in the control record, and the
 * per-iteration table prints those stored values, so it relies on them having been computed first.
 * The correlation needs a covariance matrix as input, so it is meaningful only after the
 * covariance step has reported success.
 */
#include "calibration/toolbox_stats.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "calibration/toolbox_record.h"
#include "core/text_format.h"
#include "output/output_access.h"
#include "run/messages.h"

using calib_nr::matrix;

namespace {

// The rows the composite sensitivities read, checked against the tables of
// the record; false (with a message) when J or A is too small.
bool sensitivity_inputs_fit(const toolbox_control& c, const matrix& J, const matrix& A, int n) {
  // The tables are 1-based, so each needs one more element than its count.
  const bool tables = static_cast<int>(c.obs.size()) > c.NOBS && static_cast<int>(c.priors.size()) > c.NPRIOR &&
                      static_cast<int>(c.params.size()) > c.NPAR;
  // Only estimation mode keeps prior rows in J, below the observations; regularisation mode takes
  // its prior coefficients from A, which is therefore checked only there.
  const int j_rows = c.NOBS + (c.PESTMODE == "estimation" ? c.NPRIOR : 0);
  const bool fits = tables && J.rows() >= j_rows && J.cols() >= n &&
                    (!regularisation_mode(c) || c.NPRIOR == 0 || (A.rows() >= c.NPRIOR && A.cols() >= n));
  if (!fits) print_console("\nThe sensitivities cannot be formed: a matrix does not match the control file.\n");
  return fits;
}

// The composite sensitivity of column j over the rows of group (every row
// when group is null): sqrt(sum of t^2) / (number of terms), 0 without
// terms or when it is not a finite number.
double composite(const toolbox_control& c, const matrix& J, const matrix& A, int j, const std::string* group) {
  double sum = 0.0;
  int terms = 0;
  for (int i = 1; i <= c.NOBS; ++i) {
    const control_obs& o = c.obs[i];
    // Zero-weight rows are left out of the term count as well as the sum, so they do not dilute
    // the result. Two weighted terms of 3 and 4 give sqrt(25) / 2 = 2.5.
    if (o.WEIGHT > 0.0 && (group == nullptr || o.OBGNME == *group)) {
      const double t = o.WEIGHT * J[i][j];
      sum += t * t;
      ++terms;
    }
  }
  const bool estimation = c.PESTMODE == "estimation";
  if (estimation || regularisation_mode(c))
    for (int k = 1; k <= c.NPRIOR; ++k) {
      const prior_entry& p = c.priors[k];
      if (p.WEIGHT > 0.0 && (group == nullptr || p.OBGNME == *group)) {
        const double t =
            estimation ? p.WEIGHT * J[c.NOBS + k][j] : A[k][j] * c.regularisation_weight_factor * p.WEIGHT;
        sum += t * t;
        ++terms;
      }
    }
  if (terms == 0) return 0.0;
  const double s = std::sqrt(sum) / terms;
  return std::isfinite(s) ? s : 0.0;
}

// Observations and prior items of positive weight in group (all when null).
int weighted_rows(const toolbox_control& c, const std::string* group) {
  int count = 0;
  for (int i = 1; i <= c.NOBS; ++i)
    if (c.obs[i].WEIGHT > 0.0 && (group == nullptr || c.obs[i].OBGNME == *group)) ++count;
  for (int k = 1; k <= c.NPRIOR; ++k)
    if (c.priors[k].WEIGHT > 0.0 && (group == nullptr || c.priors[k].OBGNME == *group)) ++count;
  return count;
}

const char* const column_header = " Parameter name    Group          Current value    Sensitivity       \n";

std::string sensitivity_line(const control_param& p, double s) {
  return format_text("%s\t%s\t%lf\t%lf\n", p.PARNME.c_str(), p.PARGP.c_str(), native_value(p), s);
}

}  // namespace

// Stores each adjustable parameter's sensitivity over all groups. Neither the insensitive flag nor
// its count is reset here, so both carry over from earlier calls.
int composite_sensitivities(toolbox_control& c, const matrix& J, const matrix& A, file_object& rec) {
  const std::vector<int> adjustable = list_adjustable_parameters(c);
  const int n = static_cast<int>(adjustable.size()) - 1;
  if (!sensitivity_inputs_fit(c, J, A, n)) return 1;
  for (int j = 1; j <= n; ++j) {
    control_param& p = c.params[adjustable[j]];
    p.sensitivity = composite(c, J, A, j, nullptr);
    // This also catches the exact 0 that composite returns when no row has weight or the result is
    // not finite.
    if (std::fabs(p.sensitivity) < 1e-8) {
      p.insensitive = 1;
      ++c.insensitive_count;
      print_and_record(rec, format_text("   Parameter \"%s\" has no effect on observations.\n", p.PARNME.c_str()));
    }
  }
  return 0;
}

// With final_tables zero, prints the stored sensitivities without touching J or A; otherwise
// recomputes them per observation group and then over all rows. The text is gathered first, so a
// failed size check writes nothing.
int write_sensitivity_file(toolbox_control& c, const matrix& J, const matrix& A, const toolbox_file_names& names,
                           int iteration, file_object& sen, int final_tables) {
  const std::vector<int> adjustable = list_adjustable_parameters(c);
  const int n = static_cast<int>(adjustable.size()) - 1;
  if (final_tables != 0 && !sensitivity_inputs_fit(c, J, A, n)) return 1;
  std::string t;
  if (final_tables == 0) {
    // The case title belongs at the head of the file, so only the first iteration writes it.
    if (iteration == 1)
      t += format_text("                        PARAMETER SENSITIVITIES: CASE %s\n", names.case_name.c_str()) + "\n\n";
    t += format_text(" OPTIMISATION ITERATION NO.\t%d ----->\n", iteration);
    t += column_header;
    for (int j = 1; j <= n; ++j) {
      const control_param& p = c.params[adjustable[j]];
      t += sensitivity_line(p, p.sensitivity);
    }
    t += "\n\n";
    put_text(sen, t);
    return 0;
  }
  t += "\n                        COMPLETION OF OPTIMISATION PROCESS\n\n";
  for (int g = 1; g <= c.NOBSGP && g < static_cast<int>(c.obs_groups.size()); ++g) {
    const std::string& group = c.obs_groups[g].OBGNME;
    t += format_text(" Composite sensitivities for observation group \"%s\" ----->\n\n", group.c_str());
    const int count = weighted_rows(c, &group);
    if (count > 0) {
      t += format_text(" Number of observations with non-zero weight =\t%d\n", count);
      t += column_header;
      for (int j = 1; j <= n; ++j) {
        control_param& p = c.params[adjustable[j]];
        p.sensitivity = composite(c, J, A, j, &group);
        t += sensitivity_line(p, p.sensitivity);
      }
    } else {
      t += "\n No observations/prior_info with non-zero weight belong to this group.\n\n";
    }
    t += "\n\n";
  }
  t += " Composite sensitivities for all observations/prior info ----->\n\n";
  t += format_text(" Number of observations with non-zero weight =\t%d\n", weighted_rows(c, nullptr));
  t += column_header;
  for (int j = 1; j <= n; ++j) t += sensitivity_line(c.params[adjustable[j]], composite(c, J, A, j, nullptr));
  put_text(sen, t);
  return 0;
}

// Passes on only the diagonal of Q; off-diagonal weights have no effect. A Q that is too small
// yields a short vector, which the other overload rejects.
void parameter_covariance(const matrix& J, const matrix& Q, double phi, matrix& C, const toolbox_control& c,
                          int& failed) {
  std::vector<double> q(static_cast<std::size_t>(std::min(Q.rows(), Q.cols())) + 1, 0.0);
  for (int i = 1; i < static_cast<int>(q.size()); ++i) q[i] = Q[i][i];
  parameter_covariance(J, q, phi, C, c, failed);
}

// Forms phi / (m - n) times the inverse of J'QJ, with m the number of positive-weight rows and n
// the adjustable parameters. With phi 12, m 10 and n 4 the scale is 2.
void parameter_covariance(const matrix& J, const std::vector<double>& q, double phi, matrix& C,
                          const toolbox_control& c, int& failed) {
  // Failure is assumed until the end, so every early return reports it and leaves C untouched.
  failed = 1;
  const int n = c.adjustable_count;
  const int rows = c.NOBS + (c.PESTMODE == "estimation" && c.NPRIOR > 0 ? c.NPRIOR : 0);
  if (n < 1 || J.rows() < rows || J.cols() < n || static_cast<int>(q.size()) <= rows ||
      static_cast<int>(c.obs.size()) <= c.NOBS || static_cast<int>(c.priors.size()) <= c.NPRIOR)
    return;
  int m = 0;
  for (int i = 1; i <= c.NOBS; ++i)
    if (c.obs[i].WEIGHT > 0.0) ++m;
  for (int k = 1; k <= c.NPRIOR; ++k)
    if (c.priors[k].WEIGHT > 0.0) ++m;
  // Without more weighted rows than parameters there are no degrees of freedom to divide by.
  if (m - n <= 0 || !std::isfinite(phi)) return;

  matrix normal(n, n);
  for (int a = 1; a <= n; ++a)
    for (int b = 1; b <= n; ++b) {
      double sum = 0.0;
      for (int i = 1; i <= rows; ++i) sum += J[i][a] * q[i] * J[i][b];
      normal[a][b] = sum;
    }
  matrix inverse(n, n);
  bool singular = false;
  calib_nr::invert_matrix(normal, n, inverse, singular);
  if (singular) return;
  const double scale = phi / (m - n);
  matrix result(n, n);
  for (int a = 1; a <= n; ++a)
    for (int b = 1; b <= n; ++b) {
      result[a][b] = scale * inverse[a][b];
      if (!std::isfinite(result[a][b])) return;
    }
  // A variance must be positive; a phi of exactly 0 makes every entry zero and so ends here as a
  // failure.
  for (int a = 1; a <= n; ++a)
    if (!(result[a][a] > 0.0)) return;
  C = std::move(result);
  failed = 0;
}

// Divides each covariance by the root of the product of its two variances: variances 4 and 9 with
// covariance 3 give 3 / 6 = 0.5.
void parameter_correlation(const matrix& C, matrix& R, const toolbox_control& c) {
  const int n = std::min(c.adjustable_count, std::min(C.rows(), C.cols()));
  // R is replaced only when too small; in a larger one, entries beyond n keep their old values.
  if (R.rows() < n || R.cols() < n) R = matrix(n, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const double d = C[i][i] * C[j][j];
      // A product of variances that is not positive gives 0 instead of a division by zero or a
      // root of a negative number, on the diagonal too.
      const double r = d > 0.0 ? C[i][j] / std::sqrt(d) : 0.0;
      R[i][j] = std::isfinite(r) ? r : 0.0;
    }
}
