/*
 * Composes the toolbox's reports for the console, the run record and the parameter file, and saves
 * and reloads the state of a search so that it can be restarted. Each report is built as one
 * string and sent out at the end, after its checks where it has any. Parameters, observations,
 * groups and matrices are counted from 1, with entry 0 left unused, so an array for N things needs
 * N + 1 entries. The restart writer and reader walk one shared, ordered list of pointers to
 * fields, which keeps the two directions in step. A separate check reads a stop request from a
 * small file.
 */
#include "calibration/toolbox_record.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "core/text_format.h"
#include "input/grid_map.h"
#include "output/output_access.h"
#include "run/messages.h"

using calib_nr::matrix;

namespace {

// The three lines of the regularisation objective; indent is "  " in the run
// record and the initial conditions and "" in the iteration heads.
std::string regularisation_lines(const char* indent, double weight_factor, double measurement_phi,
                                 double regularisation_phi) {
  std::string t = indent;
  t += format_text("Current regularization weight factor                      =  %E\n", weight_factor);
  t += indent;
  t += format_text("Current value of measurement objective function           =  %E\n", measurement_phi);
  t += indent;
  // The second line end leaves a blank line after the block, so callers append the next line
  // directly.
  t += format_text("Current value of regularisation objective function        =  %E\n\n", regularisation_phi);
  return t;
}

// One contribution line per observation group, in the given format.
std::string group_lines(const toolbox_control& c, const char* fmt) {
  // fmt must take a string and then a double, in that order. The size test beside the count stops
  // a group list shorter than NOBSGP from being read past its end.
  std::string t;
  for (int g = 1; g <= c.NOBSGP && g < static_cast<int>(c.obs_groups.size()); ++g)
    t += format_text(fmt, c.obs_groups[g].OBGNME.c_str(), c.obs_groups[g].phi);
  return t;
}

// Builds the heading once for both the console and the record, so the two cannot differ. The
// measurement and regularisation values are used in regularisation mode only.
std::string iteration_header_text(const toolbox_control& c, int iteration, int model_calls, double phi,
                                  double measurement_phi, double regularisation_phi) {
  const bool estimation = c.PESTMODE == "estimation";
  // Any other mode gives an empty text, and both callers then pass that empty text on.
  if (!estimation && !regularisation_mode(c)) return {};
  std::string t = "\n";
  t += format_text("OPTIMIZATION ITERATION NO.\t\t\t\t: %d\n", iteration);
  t += format_text("Model Calls so far\t\t\t\t\t: %d\n", model_calls);
  if (!estimation)
    t += regularisation_lines("", c.regularisation_weight_factor, measurement_phi, regularisation_phi);
  t += format_text("Starting objective function value for this iteration\t: %E\n", phi);
  t += group_lines(c, "Contribution to phi from observation group '%s'\t= %E\n");
  t += "\n";
  return t;
}

// A value of the square tables and the eigenvalues: fixed form above 1e-4
// in magnitude, exponent form otherwise.
std::string covariance_value(double v) {
  // Fixed form shows six decimals, so 0.00005 would keep a single significant digit; it is written
  // 5.0000E-05 instead. The comparison is strict, so zero and 1e-4 itself also take the exponent
  // form.
  return std::fabs(v) > 1e-4 ? format_text("%lf", v) : format_text("%.4E", v);
}

// True when the matrix reaches at least the given row and column numbers; a larger one is
// accepted. Callers test this before they index, since the loops run up to and including rows and
// cols.
bool holds(const matrix& m, int rows, int cols) { return m.rows() >= rows && m.cols() >= cols; }

// A square table over the adjustable parameters. Every heading and row ends
// with "\t\n" unless the last parameter of the control file is adjustable.
std::string square_table(const toolbox_control& c, const std::vector<int>& adjustable, const matrix& m,
                         bool covariance_form) {
  // Entry 0 of the list is unused, so the number of adjustable parameters is one less than its
  // size.
  const int n = static_cast<int>(adjustable.size()) - 1;
  // The list holds control file numbers. With NPAR 5, the list 1, 2, 5 ends on the last parameter
  // and drops the final tab, while 1, 2, 4 keeps it. Testing n first avoids reading an entry that
  // an empty list does not have.
  const bool last_adjustable = n >= 1 && adjustable[n] == c.NPAR;
  std::string t = "\t\t";
  for (int j = 1; j <= n; ++j) {
    t += c.params[adjustable[j]].PARNME;
    if (j < n || !last_adjustable) t += "\t";
  }
  t += "\n";
  for (int i = 1; i <= n; ++i) {
    t += c.params[adjustable[i]].PARNME + "\t";
    for (int j = 1; j <= n; ++j) {
      // m is indexed by position among the adjustable parameters, whereas the names are looked up
      // by control file number through the list.
      t += covariance_form ? covariance_value(m[i][j]) : format_text("%lf", m[i][j]);
      if (j < n || !last_adjustable) t += "\t";
    }
    t += "\n";
  }
  return t;
}

// One line per parameter of the transformation, with its value as held.
std::string held_values(const toolbox_control& c, const char* transformation) {
  std::string t;
  for (int i = 1; i <= c.NPAR && i < static_cast<int>(c.params.size()); ++i)
    if (c.params[i].PARTRANS == transformation)
      t += format_text("%s              %10lf\n", c.params[i].PARNME.c_str(), c.params[i].PARVAL1);
  return t;
}

// 10^v kept finite: a limit beyond the largest number is shown as that.
double finite_power_of_ten(double v) {
  // A v of 400 overflows to infinity and becomes DBL_MAX; a v of -400 underflows to 0, which is
  // finite and is returned as it is.
  const double p = std::pow(10.0, v);
  return std::isfinite(p) ? p : DBL_MAX;
}

}  // namespace

void print_and_record(file_object& rec, const std::string& text) {
  print_console(text);
  put_text(rec, text);
}

// Writes the opening section of the record from the control record alone, so the counts and the
// method switches must be set before the call. The result is 0 in every case.
int write_record_header(const std::string& control_argument, const toolbox_control& c, file_object& rec) {
  std::string t = "\n                            RECORD FILE \n\n";
  t += "\nINPUT INFORMATION \n\n";
  t += "\nINPUT CONTROL FILE \n\n";
  t += format_text("Input control file case name: %s\n\n", control_argument.c_str());
  t += "\nALGORITHM \n\n";
  // The cyclic column count is printed for switch 1 only, and the threshold only when full
  // updating is on as well. Any other switch value leaves the section without a method line.
  if (c.secant_switch == 0) {
    t += "The LM method is employed for this case.";
  } else if (c.secant_switch == 1) {
    t += "The SLM method is employed for this case.";
    t += format_text(
        "\n\nThe number of columns used for cyclic updating with the SLM method for this case is: %d.",
        c.cyclic_columns);
    if (c.full_update_flag == 1) {
      t += "\n\nFull updating of the model sensitivity matrix was activated with the SLM method for this case.";
      t += format_text(
          "\n\nThe threshold value (i.e., the ratio of the current to the previous objective function value) "
          "specified to activate a full update with the SLM method for this case is %lf.",
          c.full_update_threshold);
    }
  }
  t += "\n\n\nCONTROL DATA INPUT";
  t += format_text("\n\nThe number of parameters specified in the input control file is:\t\t\t\t%d", c.NPAR);
  t += format_text("\nThe number of adjustable model parameters specified in the input control file is:\t\t%d",
                   c.adjustable_count);
  t += format_text("\nThe number of fixed model parameters specified in the input control file is:\t\t\t%d",
                   c.fixed_count);
  t += format_text("\nThe number of tied model parameters specified in the input control file is:\t\t\t%d",
                   c.tied_count);
  t += format_text("\nThe number of observations specified in the input control file is:\t\t\t\t%d", c.NOBS);
  t += format_text(
      "\nThe number of pieces of prior information specified in the input control file is:\t\t%d", c.NPRIOR);
  t += format_text("\nThe number of parameter groups specified in the input control file is:\t\t\t\t%d",
                   c.NPARGP);
  t += format_text("\nThe number of observation groups specified in the input control file is:\t\t\t%d",
                   c.NOBSGP);
  t += "\n\n\n";
  put_text(rec, t);
  return 0;
}

// Goes to the console only. The totals come in as arguments but the group contributions are read
// from c, so the groups' phi must belong to the same model run as the totals.
void print_run_record(double measurement_phi, double regularisation_phi, double phi, const toolbox_control& c,
                      const toolbox_file_names& names) {
  std::string t = "\n";
  t += format_text("Run record: case %s\n", names.case_name.c_str());
  t += "\n";
  t += "Model command line:\n";
  t += "pre WADRO batch file : ";
  t += format_text("%s\n", c.pre_command.c_str());
  t += "post WADRO batch file : ";
  t += format_text("%s\n", c.post_command.c_str());
  t += "\nRunning model ...\n\n";
  if (regularisation_mode(c))
    t += regularisation_lines("  ", c.regularisation_weight_factor, measurement_phi, regularisation_phi);
  t += format_text("Sum of squared weighted residuals = %E\n", phi);
  t += group_lines(c, "Contribution to phi from observation group '%s' = %E\n");
  t += "\n";
  print_console(t);
}

// Writes the starting state to two places: the record gets the report with the values in native
// form, and the parameter file gets its first set of values.
void write_initial_conditions(file_object& rec, file_object& par, double measurement_phi, double regularisation_phi,
                              double phi, const toolbox_control& c) {
  std::string t = "                            OPTIMIZATION RECORD\n\n";
  t += "INITIAL CONDITIONS:\n";
  if (regularisation_mode(c))
    t += regularisation_lines("  ", c.regularisation_weight_factor, measurement_phi, regularisation_phi);
  t += format_text("   Sum of squared weighted residuals = %E\n", phi);
  t += group_lines(c, "   Contribution to phi from observation group '%s' = %E\n");
  t += "\n";
  t += "      Current parameter values\n";
  // The filler in entry 0 makes values[i] line up with params[i]. The values are collected as
  // held, because write_parameter_file does its own conversion through shown_value.
  std::vector<double> values(1, 0.0);
  for (int i = 1; i <= c.NPAR && i < static_cast<int>(c.params.size()); ++i) {
    t += format_text("      %s               %lf\n", c.params[i].PARNME.c_str(), native_value(c.params[i]));
    values.push_back(c.params[i].PARVAL1);
  }
  put_text(rec, t);
  write_parameter_file(par, values, c);
}

// Replaces the whole content of the parameter file with one value per line in control order. The
// values are passed in rather than taken from c, so a set other than the current one can be
// written.
int write_parameter_file(file_object& par, const std::vector<double>& values, const toolbox_control& c) {
  // With NPAR 3 both arrays need at least 4 entries. The test comes before the file is truncated,
  // so a refusal leaves the earlier values in place.
  if (static_cast<int>(values.size()) <= c.NPAR || static_cast<int>(c.params.size()) <= c.NPAR) {
    print_console("\nThe parameter file cannot be written: fewer values than parameters.\n");
    return 1;
  }
  // Having no open file counts as success, with nothing to write.
  if (par.file == nullptr) return 0;
  // The file keeps only the latest values: start it afresh.
  if (std::freopen(nullptr, "w", par.file) == nullptr) {
    // freopen closes the old stream even when it fails, so the pointer must not be used again.
    // Once it is null, later calls return at the test above.
    par.file = nullptr;
    par.check = nullptr;
    print_console(format_text("\nThe parameter file %s cannot be rewritten.\n", par.name.c_str()));
    return 1;
  }
  std::string t;
  for (int i = 1; i <= c.NPAR; ++i) t += format_text("%lf\n", shown_value(c.params[i], values[i]));
  put_text(par, t);
  // The stream stays open between calls, so without the flush a reader of the file could find it
  // empty or cut short.
  std::fflush(par.file);
  return 0;
}

// Console twin of write_iteration_header: both send the text of iteration_header_text, so a change
// to the heading belongs there.
void print_iteration_header(const toolbox_control& c, int iteration, int model_calls, double phi,
                            double measurement_phi, double regularisation_phi) {
  print_console(iteration_header_text(c, iteration, model_calls, phi, measurement_phi, regularisation_phi));
}

void write_iteration_header(file_object& rec, const toolbox_control& c, int iteration, int model_calls, double phi,
                            double measurement_phi, double regularisation_phi) {
  put_text(rec, iteration_header_text(c, iteration, model_calls, phi, measurement_phi, regularisation_phi));
}

// Writes the closing report: estimates, tied and fixed values, observations, prior information,
// phi and the matrices. All sizes are checked first, so a refusal returns 1 with nothing added to
// the record.
int write_optimisation_results(file_object& rec, double phi, const matrix& cov, const matrix& cor,
                               const matrix& eigenvectors, const std::vector<double>& eigenvalues,
                               const toolbox_control& c, int singular, const matrix& prior_coefficients) {
  const std::vector<int> adjustable = list_adjustable_parameters(c);
  const int n = static_cast<int>(adjustable.size()) - 1;
  // Without a usable inverse or with no iterations there are no statistics. The covariance,
  // correlation and eigenvector arguments are then neither checked nor read, and may be empty.
  const bool statistics = singular == 0 && c.NOPTMAX != 0;
  // The count is cut to the entries present. An empty list gives -1, which fails the later test
  // for prior information and runs no loop.
  const int nprior = std::min(c.NPRIOR, static_cast<int>(c.priors.size()) - 1);
  const int nobs = std::min(c.NOBS, static_cast<int>(c.obs.size()) - 1);
  // The prior coefficients are tested apart from the statistics, because the prior information is
  // printed whether or not there are any.
  if ((statistics && (!holds(cov, n, n) || !holds(cor, n, n) || !holds(eigenvectors, n, n) ||
                      static_cast<int>(eigenvalues.size()) <= n)) ||
      (nprior > 0 && !holds(prior_coefficients, nprior, n))) {
    print_console("\nThe optimisation results cannot be written: a matrix does not match the parameters.\n");
    return 1;
  }

  std::string t = "\n\n                            OPTIMISATION RESULTS\n\n\n";
  if (!statistics) {
    t += "Covariance matrix and parameter confidence intervals cannot be determined:\n";
    // Both reasons can apply at once, and then both lines are printed.
    if (singular != 0) t += "Normal matrix nearly singular; cannot be inverted.\n\n";
    if (c.NOPTMAX == 0) t += "No optimisation iterations carried out so Jacobian never calculated..\n\n";
    t += "Adjustable Parameters ----->\n\nParameter        Estimated\n                 value\n";
    for (int j = 1; j <= n; ++j) {
      const control_param& p = c.params[adjustable[j]];
      t += format_text("%s              %10lf\n", p.PARNME.c_str(), native_value(p));
    }
    t += "\n\n\n";
  } else {
    // The degrees of freedom are the observations plus the prior information less the adjustable
    // parameters: 20 observations, 2 prior items and 4 parameters give 18, for which the table
    // holds 2.101.
    const double tv = t_value_95(c.NOBS + c.NPRIOR - c.adjustable_count);
    t += "Adjustable Parameters ----->\n\n";
    t += "Parameter        Estimated         95 percent confidence limits\n";
    t += "                 value             lower limit       upper limit\n";
    for (int j = 1; j <= n; ++j) {
      const control_param& p = c.params[adjustable[j]];
      // The matrix position is j, the place among the adjustable parameters. A zero or negative
      // variance gives a deviation of 0, so that sqrt yields no NaN and both limits equal the
      // estimate.
      const double s = cov[j][j] > 0.0 ? std::sqrt(cov[j][j]) : 0.0;
      const double v = p.PARVAL1;
      double value = v, lower = v - tv * s, upper = v + tv * s;
      // For a log parameter the held value is a base 10 logarithm, so the limits are formed there
      // and converted last, which makes them uneven about the estimate. A held value of 2 with a
      // half width of 0.3 gives 100, with limits of about 50.1 and 199.5.
      if (p.PARTRANS == "log") {
        value = finite_power_of_ten(value);
        lower = finite_power_of_ten(lower);
        upper = finite_power_of_ten(upper);
      }
      t += format_text("%s              %10lf         %10lf        %10lf\n", p.PARNME.c_str(), value, lower, upper);
    }
    t += "\n";
    t += "Note: confidence limits provide only an indication of parameter uncertainty.\n";
    t += "      They rely on a linearity assumption which  may not extend as far in\n";
    t += "      parameter space as the confidence limits themselves.\n\n\n";
  }

  if (c.tied_count > 0) t += "Tied parameters ----->\n\n" + held_values(c, "tied") + "\n\n";
  if (c.fixed_count > 0)
    t += "Fixed parameters ----->\n\nParameter        Fixed value\n" + held_values(c, "fixed") + "\n\n";

  t += "Observations ----->\n\n";
  t += "Observation            Measured       Calculated     Residual       Weight     Group\n";
  t += "                       value          value\n";
  for (int i = 1; i <= nobs; ++i) {
    const control_obs& o = c.obs[i];
    // The residual is measured minus calculated and unweighted, so it is positive where the model
    // falls short. It uses the current simulated values, which must therefore be those of the
    // reported parameters.
    t += format_text("%s\t\t%.20lf\t%.20lf\t%.20lf\t%lf\t%s\n", o.OBSNME.c_str(), o.OBSVAL, o.sim_current,
                     o.OBSVAL - o.sim_current, o.WEIGHT, o.OBGNME.c_str());
  }
  t += "\n\n";

  if (nprior > 0) {
    t += "Prior information ----->\n\n";
    t += "Prior                  Provided       Calculated     Residual       Weight     Group\n";
    t += "information            value          value\n";
    for (int k = 1; k <= nprior; ++k) {
      const prior_entry& pr = c.priors[k];
      double calculated = 0.0;
      // Column j of the coefficients belongs to the j-th adjustable parameter. The sum uses held
      // values, hence logarithms for log parameters: coefficients 1 and -1 on held values 2.0 and
      // 0.5 give 1.5.
      for (int j = 1; j <= n; ++j) calculated += prior_coefficients[k][j] * c.params[adjustable[j]].PARVAL1;
      t += format_text("%s\t\t%.20lf\t%.20lf\t%.20lf\t%lf\t%s\n", pr.PILBL.c_str(), pr.PIVAL, calculated,
                       pr.PIVAL - calculated, pr.WEIGHT, pr.OBGNME.c_str());
    }
    t += "\n\n";
  }

  t += "\nObjective function ----->\n\n";
  t += format_text("Sum of squared weighted residuals (ie phi)\t\t: %E\n", phi);
  t += group_lines(c, "Contribution to phi from observation group '%s'\t= %E\n");
  t += "\n\n";

  if (!statistics) {
    t += "Covariance and other statistical matricies cannot be determined:\n";
    if (singular != 0) t += "Normal matrix nearly singular; cannot be inverted.\n";
    if (c.NOPTMAX == 0) t += "No optimisation iterations carried out so Jacobian never calculated.\n";
  } else {
    // Only the covariances can take the exponent form, as they may be very small; correlations and
    // normalized eigenvectors lie between -1 and 1 and are printed in fixed form.
    t += "Parameter covariance matrix ----->\n" + square_table(c, adjustable, cov, true) + "\n\n";
    t += "Parameter correlation coefficient matrix ----->\n" + square_table(c, adjustable, cor, false) + "\n\n";
    t += "Normalized eigenvectors of covariance matrix ----->\n" +
         square_table(c, adjustable, eigenvectors, false) + "\n\n";
    t += "Eigenvalues ----->\n\n\t";
    for (int j = 1; j <= n; ++j) t += covariance_value(eigenvalues[j]) + "\t";
  }
  put_text(rec, t);
  return 0;
}

// Gives the two-sided 95 percent point of Student's t, from the table where it has the degrees of
// freedom and by a straight line between neighbouring entries otherwise. For 50, between 40 and
// 60, this is 2.021 - 0.021 * 10 / 20 = 2.0105.
double t_value_95(int df) {
  struct node {
    int df;
    double t;
  };
  // The entries must stay in ascending order of df, since the search stops at the first pair whose
  // upper end lies above the request.
  static constexpr node table[] = {
      {1, 12.706}, {2, 4.303},  {3, 3.182},  {4, 2.776},  {5, 2.571},  {6, 2.447},  {7, 2.365},
      {8, 2.306},  {9, 2.262},  {10, 2.228}, {11, 2.201}, {12, 2.179}, {13, 2.160}, {14, 2.145},
      {15, 2.131}, {16, 2.120}, {17, 2.110}, {18, 2.101}, {19, 2.093}, {20, 2.086}, {21, 2.080},
      {22, 2.074}, {23, 2.069}, {24, 2.064}, {25, 2.060}, {26, 2.056}, {27, 2.052}, {28, 2.048},
      {29, 2.045}, {30, 2.042}, {40, 2.021}, {60, 2.000}, {120, 1.980}, {9999999, 1.960}};
  // Outside the table the factor is 0, which makes the confidence limits in the report equal to
  // the estimate.
  if (df < 1 || df > 9999999) return 0.0;
  for (std::size_t k = 0; k + 1 < std::size(table); ++k) {
    const node a = table[k];
    const node b = table[k + 1];
    if (df == a.df) return a.t;
    // Here df is above a.df, because a smaller value would have returned in an earlier pass, so
    // the interpolation stays inside the pair.
    if (df < b.df)
      return a.t + (b.t - a.t) * static_cast<double>(df - a.df) / static_cast<double>(b.df - a.df);
  }
  // Reached only when df equals that of the last entry, which the loop does not test as the lower
  // end of a pair.
  return table[std::size(table) - 1].t;
}

// ---------------------------------------------------------------- restart

namespace {

// Every value of the restart file in its order, for writing and reading
// through one list: a real or an integer field, or a row of reals written on
// one line.
struct restart_item {
  // At most one of the two pointers is set. Both null marks a row, even an empty one, which is how
  // the writer and read_items tell the kinds apart.
  double* real = nullptr;
  int* integer = nullptr;
  std::vector<double*> row;  // a Jacobian row: one line of reals
};

// Holds pointers into the caller's records and owns none of the values. Those records must outlive
// the layout, and their arrays must not be resized while it is in use.
struct restart_layout {
  std::vector<restart_item> items;
  void real(double& v) { items.push_back({&v, nullptr, {}}); }
  void integer(int& v) { items.push_back({nullptr, &v, {}}); }
  void row(std::vector<double*> r) { items.push_back({nullptr, nullptr, std::move(r)}); }
};

// Covers each array that restart_items indexes, so that no pointer is formed outside one. Call it
// before building a layout from a state that comes from elsewhere.
bool restart_state_fits(const toolbox_control& c, const restart_state& s, int n) {
  const int rows = c.NOBS + c.NPRIOR;
  return static_cast<int>(c.params.size()) > c.NPAR && static_cast<int>(c.obs.size()) > c.NOBS &&
         static_cast<int>(c.obs_groups.size()) > c.NOBSGP && holds(s.jacobian, rows, n) &&
         holds(s.best_jacobian, rows, n) && s.iteration >= 0 &&
         static_cast<int>(s.phi_history.size()) > s.iteration && static_cast<int>(s.best_values.size()) > c.NPAR &&
         static_cast<int>(s.best_sim.size()) > c.NOBS && static_cast<int>(s.start_values.size()) > n;
}

// The layout of the file for the iteration count `iteration` (the phi
// history holds that many values); c and s must fit it.
restart_layout restart_items(toolbox_control& c, restart_state& s, int n, int iteration) {
  // The order of these calls is the file format. Moving, adding or removing an item makes existing
  // files unreadable, and a change ahead of the iteration count must also be made to
  // iteration_line in read_restart_file.
  restart_layout l;
  l.integer(c.secant_switch);
  l.integer(c.full_update_flag);
  l.real(c.full_update_threshold);
  l.integer(c.cyclic_columns);
  l.real(c.phi_ratio);
  // All rows of the current Jacobian come first, then all rows of the best one, each row on its
  // own line with n values.
  for (matrix* jac : {&s.jacobian, &s.best_jacobian})
    for (int i = 1; i <= c.NOBS + c.NPRIOR; ++i) {
      std::vector<double*> r;
      for (int j = 1; j <= n; ++j) r.push_back(&(*jac)[i][j]);
      l.row(std::move(r));
    }
  l.integer(s.iteration);
  l.real(s.phi);
  l.real(s.previous_phi);
  // This is the one part whose length depends on the progress of the search, which is why the
  // reader has to know the iteration count before it can build the layout.
  for (int k = 1; k <= iteration; ++k) l.real(s.phi_history[k]);
  for (int i = 1; i <= c.NPAR; ++i) l.real(s.best_values[i]);
  for (int i = 1; i <= c.NOBS; ++i) l.real(s.best_sim[i]);
  l.real(s.best_phi);
  l.integer(s.best_iteration);
  l.integer(s.central);
  for (int i = 1; i <= c.NOBS; ++i) l.real(c.obs[i].sim_current);
  for (int i = 1; i <= c.NOBS; ++i) l.real(c.obs[i].sim_trial);
  for (int i = 1; i <= c.NPAR; ++i) l.real(c.params[i].PARVAL1);
  for (int g = 1; g <= c.NOBSGP; ++g) l.real(c.obs_groups[g].phi);
  l.real(c.RLAMBDA1);
  l.real(s.max_relative_change);
  l.integer(s.small_change_count);
  l.real(s.last_relative_change);
  for (int j = 1; j <= n; ++j) l.real(s.start_values[j]);
  l.integer(s.model_runs);
  l.integer(s.cyclic_position);
  return l;
}

// Reads the items of l from lines, one line each; false when a line is
// missing or does not hold exactly what its item needs, or when anything but
// blank lines follows the last item.
bool read_items(const restart_layout& l, const std::vector<std::string>& lines) {
  // Values are stored as they are parsed, so a failure part way leaves the targets partly
  // overwritten. Callers should therefore pass pointers into copies. The count is tested first
  // because the loop indexes lines by item.
  if (lines.size() < l.items.size()) return false;
  for (std::size_t k = 0; k < l.items.size(); ++k) {
    const restart_item& item = l.items[k];
    const std::vector<std::string> words = words_of(lines[k]);
    if (item.real == nullptr && item.integer == nullptr) {
      // A row must have exactly as many words as the item, so a file saved with another number of
      // adjustable parameters is refused here.
      if (words.size() != item.row.size()) return false;
      for (std::size_t w = 0; w < words.size(); ++w)
        if (!whole_token_double(words[w], *item.row[w])) return false;
      continue;
    }
    if (words.size() != 1) return false;
    if (item.real != nullptr ? !whole_token_double(words[0], *item.real) : !whole_token_int(words[0], *item.integer))
      return false;
  }
  // Surplus text means that the file was written for a larger problem or layout, even though every
  // item before it could be read.
  for (std::size_t k = l.items.size(); k < lines.size(); ++k)
    if (!words_of(lines[k]).empty()) return false;
  return true;
}

// ok becomes true only after a read without error. An existing empty file counts as read, and
// read_restart_file then refuses it for having too few lines.
std::string read_whole_file(const std::string& name, bool& ok) {
  ok = false;
  std::string found = found_file_name(name);
  if (found.empty()) return {};
  std::FILE* f = std::fopen(found.c_str(), "rb");
  if (f == nullptr) return {};
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
  // fread returns 0 both at the end of the file and on an error, and only ferror tells them apart.
  ok = std::ferror(f) == 0;
  std::fclose(f);
  return text;
}

}  // namespace

// Checks the state and composes the full text before opening the file, so a state that does not
// match leaves an earlier restart file untouched.
int write_restart_file(const std::string& name, const toolbox_control& c, const restart_state& s) {
  const int n = static_cast<int>(list_adjustable_parameters(c).size()) - 1;
  if (n != c.adjustable_count || !restart_state_fits(c, s, n)) {
    print_console("\n\nThe restart file cannot be written: the search state does not match the control file.\n\n");
    return 1;
  }
  // The layout takes its fields by reference for reading too; writing only
  // reads them through copies.
  toolbox_control cc = c;
  restart_state ss = s;
  // Up to the first iteration the ratio is written as 1, and so is an infinite or NaN ratio, which
  // keeps such words out of the file. Only the copy changes; the caller's ratio stays as it was.
  if (ss.iteration <= 1 || !std::isfinite(cc.phi_ratio)) cc.phi_ratio = 1.0;
  const restart_layout l = restart_items(cc, ss, n, ss.iteration);
  std::string t;
  for (const restart_item& item : l.items) {
    if (item.real != nullptr) {
      t += format_text("%.18lf\n", *item.real);
    } else if (item.integer != nullptr) {
      t += format_text("%d\n", *item.integer);
    } else {
      for (const double* v : item.row) t += format_text("%.18lf\t", *v);
      t += "\n";
    }
  }
  file_object f;
  if (!file_open(f, name, "wb")) {
    print_console(format_text("\n\nThe restart file %s cannot be written.\n\n", name.c_str()));
    return 1;
  }
  put_text(f, t);
  file_close(f);
  return 0;
}

// Parses everything into copies and replaces c and s only at the end, so every refusal leaves the
// caller's records as they were and returns toolbox_restart_failed.
int read_restart_file(const std::string& name, toolbox_control& c, restart_state& s) {
  bool ok = false;
  const std::string text = read_whole_file(name, ok);
  if (!ok) {
    print_console("\n\nError opening the restart file.\n");
    print_console("Possibly previous run was not halted prematurely.\n\n");
    return toolbox_restart_failed;
  }
  const int n = static_cast<int>(list_adjustable_parameters(c).size()) - 1;
  const auto refuse = [&name]() {
    print_console(format_text(
        "\n\nThe restart file %s is incomplete or does not belong to this control file.\n\n", name.c_str()));
    return toolbox_restart_failed;
  };
  // Tests the control record's own arrays before the layout takes addresses in them; the arrays of
  // the state are sized further down.
  if (n != c.adjustable_count || static_cast<int>(c.params.size()) <= c.NPAR ||
      static_cast<int>(c.obs.size()) <= c.NOBS || static_cast<int>(c.obs_groups.size()) <= c.NOBSGP)
    return refuse();

  // Read into copies sized by the control record; the iteration count,
  // after the five switches and the two Jacobians, sizes the phi history.
  const int rows = c.NOBS + c.NPRIOR;
  std::vector<std::string> lines;
  {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  // An index from 0: five switch lines, then two Jacobians of one line per row. With 10 rows the
  // count is at index 25, the 26th line.
  const std::size_t iteration_line = 5 + 2 * static_cast<std::size_t>(rows);
  restart_state ss;
  if (lines.size() <= iteration_line) return refuse();
  const std::vector<std::string> count = words_of(lines[iteration_line]);
  // The limit keeps a damaged count from asking for an enormous phi history below. With NOPTMAX
  // zero or negative only a count of 0 passes.
  if (count.size() != 1 || !whole_token_int(count[0], ss.iteration) || ss.iteration < 0 ||
      ss.iteration > std::max(c.NOPTMAX, 0))
    return refuse();
  const int iteration = ss.iteration;
  toolbox_control cc = c;
  // All arrays get their final size before restart_items takes addresses in them; resizing one
  // afterwards would leave the layout with dangling pointers.
  ss.jacobian = matrix(rows, n);
  ss.best_jacobian = matrix(rows, n);
  ss.phi_history.assign(static_cast<std::size_t>(iteration) + 1, 0.0);
  ss.best_values.assign(static_cast<std::size_t>(c.NPAR) + 1, 0.0);
  ss.best_sim.assign(static_cast<std::size_t>(c.NOBS) + 1, 0.0);
  ss.start_values.assign(static_cast<std::size_t>(n) + 1, 0.0);
  // The iteration count is read a second time here, from the same line, so it keeps the value that
  // sized the arrays.
  if (!read_items(restart_items(cc, ss, n, iteration), lines)) return refuse();

  // The ratio is worked out afresh and replaces the one read from the file: a phi of 8 after 10
  // gives 0.8. A previous phi of 0 gives infinity or NaN, and 1 is used instead.
  const double ratio = ss.phi / ss.previous_phi;
  cc.phi_ratio = iteration > 1 && std::isfinite(ratio) ? ratio : 1.0;
  c = std::move(cc);
  s = std::move(ss);
  return 0;
}

// Looks once for a stop request and returns 0 to carry on or toolbox_stop_requested to end. No
// file means no request, and only the first word of the file counts.
int check_stop_file() {
  std::FILE* f = std::fopen(toolbox_stop_file, "r");
  if (f == nullptr) return 0;
  std::string word;
  // Blanks before the word are skipped, and the first one after it ends the reading. The cap of 32
  // characters bounds the work on a file that holds something else. ch is an int so that EOF stays
  // distinct from every character.
  for (int ch; (ch = std::fgetc(f)) != EOF;) {
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
      if (!word.empty()) break;
    } else if (word.size() < 32) {
      word += static_cast<char>(ch);
    } else {
      break;
    }
  }
  std::fclose(f);
  // A file with nothing in it yet is a request still being written (a
  // post-run script that has opened it but not flushed its line): it stays,
  // and the next look reads the request. Removing it would lose the request.
  if (word.empty()) return 0;
  // 999 matches none of the cases and so leads to the default. It is set again after a failed
  // parse so that no partial result can select a case.
  int request = 999;
  if (!whole_token_int(word, request)) request = 999;
  switch (request) {
    // Requests 1 to 3 all end the run and leave the file in place; 2 and 3 first say that the
    // particular form asked for is not available.
    case 1:
      return toolbox_stop_requested;
    case 2:
      print_console("\n\nThe toolbox does not currently support\n");
      print_console("ceasing execution with a full parameter statistics printout.\n\n");
      return toolbox_stop_requested;
    case 3:
      print_console("\n\nThe toolbox does not currently support pausing execution.\n\n");
      return toolbox_stop_requested;
    default:
      // Any other content, such as 0 or a word that is not a number, is discarded, so that the
      // next look does not meet it again.
      std::remove(toolbox_stop_file);
      return 0;
  }
}
