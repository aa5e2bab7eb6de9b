#include "calibration/toolbox_runs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "calibration/toolbox_command.h"
#include "calibration/toolbox_record.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "run/driver.h"
#include "run/messages.h"

using calib_nr::matrix;

namespace {

// Relative increments of the first and second perturbed point, and the
// absolute ones of a parameter at zero.
constexpr double first_step = 0.01;
constexpr double second_step = 0.02;
// A "log" parameter whose native value is below this counts as at zero.
constexpr double log_zero = 1e-8;

bool is_log(const control_param& p) { return p.PARTRANS == "log"; }
bool is_adjustable(const control_param& p) { return p.PARTRANS != "tied" && p.PARTRANS != "fixed"; }
bool takes_no_derivative(const toolbox_control& c, const control_param& p) {
  return c.iw_count > 0 && p.no_derivative != 0;
}

// The first group named by the parameter's PARGP, or null.
const param_group* group_of(const toolbox_control& c, const control_param& p) {
  for (int g = 1; g <= c.NPARGP && g < static_cast<int>(c.groups.size()); ++g)
    if (c.groups[static_cast<std::size_t>(g)].PARGPNME == p.PARGP) return &c.groups[static_cast<std::size_t>(g)];
  return nullptr;
}

// True when the parameter's column takes a three-point derivative; false
// for a forward difference. other is set for a FORCEN word that is none of
// the three (the column is left as it is).
bool three_point(const param_group& g, int central, bool& other) {
  other = false;
  if (g.FORCEN == "always_2") return false;
  if (g.FORCEN == "always_3") return true;
  if (g.FORCEN == "switch") return central != 0;
  other = true;
  return false;
}

// The stored value moved up (step > 0) or down (step < 0) by |step| of its
// magnitude; a value at zero moves by step itself. "log" parameters move on
// their native value: up from zero to the native value |step|, down by the
// fraction |step| of the native value (moving down from zero to the native
// value 1/|step| would leave the bounds).
double moved(const control_param& p, double held, double step) {
  if (is_log(p)) {
    const double v = std::pow(10.0, held);
    if (std::fabs(v) < log_zero) return step > 0.0 ? std::log10(step) : held + std::log10(1.0 + step);
    return std::log10(v + step * std::fabs(v));
  }
  if (held == 0.0) return step;
  return held + step * std::fabs(held);
}

// The points of the perturbed parameter p (held value x) in
// perturbed_value and, for three-point derivatives, perturbed_value2.
void set_points(control_param& p, bool three) {
  const double x = p.PARVAL1;
  double& p1 = p.perturbed_value;
  double& p2 = p.perturbed_value2;
  if (!three) {
    if (p.at_upper == 0) {
      p1 = moved(p, x, first_step);
      if (p1 > p.PARUBND) p1 = moved(p, x, -first_step);
    } else {
      p1 = moved(p, x, -first_step);
      if (p1 < p.PARLBND) p1 = p.PARLBND;
    }
    return;
  }
  if (p.at_upper != 0) {
    p1 = moved(p, x, -first_step);
    p2 = moved(p, x, -second_step);
  } else if (p.at_lower != 0) {
    p1 = moved(p, x, first_step);
    p2 = moved(p, x, second_step);
  } else {
    p1 = moved(p, x, first_step);
    p2 = moved(p, x, -first_step);
    if (p1 > p.PARUBND) {
      p1 = moved(p, x, -first_step);
      p2 = moved(p, x, -second_step);
    }
    if (p2 < p.PARLBND) {
      p1 = moved(p, x, second_step);
      p2 = moved(p, x, first_step);
    }
  }
}

// Gives every tied follower of parameter k its points from k's.
void set_follower_points(toolbox_control& c, int k, bool three) {
  const control_param& parent = c.params[static_cast<std::size_t>(k)];
  int found = 0;
  for (int i = 1; i <= c.NPAR && found < c.tied_count; ++i) {
    control_param& t = c.params[static_cast<std::size_t>(i)];
    if (t.PARTRANS != "tied" || t.PARTIED != parent.PARNME) continue;
    ++found;
    t.perturbed_value = shown_value(parent, parent.perturbed_value) * t.tie_ratio;
    if (three) t.perturbed_value2 = shown_value(parent, parent.perturbed_value2) * t.tie_ratio;
  }
}

// The progress count after run n of one Jacobian, erased again by
// backspaces so that the next count overwrites it.
void show_progress(int n) {
  if (n >= 10000) return;
  const std::string text = format_text("%d runs completed.", n);
  print_console(text + std::string(text.size(), '\b'));
}

void show_best_fit_refusal() {
  print_console("\n");
  print_console("The toolbox does not support the 'best_fit' method\n");
  print_console("of three point derivatives calculation.\n\n");
  print_console("The toolbox does support the 'outside_pts' and\n");
  print_console("'parabolic' methods of three point derivatives calculation.\n\n");
  print_console("If you are using three point derivatives calculation,\n");
  print_console("please alter DERMTHD in the control file accordingly.\n");
}

// The post-run command as the command processor gets it: '\' separates
// folders, and an empty command or the word "none" runs nothing.
std::string post_run_command(const toolbox_control& c) {
  std::string command = c.post_command;
  std::replace(command.begin(), command.end(), '\\', '/');
  if (command == "none") command.clear();
  return command;
}

bool stopped_by_terminal(int sig) {
#if defined(SIGTTIN) && defined(SIGTTOU)
  return sig == SIGTTIN || sig == SIGTTOU;
#else
  (void)sig;
  return false;
#endif
}

// Runs the post-run command and waits for it, watching the stop file and
// the control file's time limit; "" when it ran and returned 0, otherwise
// why the run failed. A stop request that ended the command is left in
// stop (0 otherwise).
std::string run_post_command(const std::string& command, int limit_seconds, int& stop) {
  stop = 0;
  if (command.empty()) return {};
  const command_outcome out = run_waited_command(command, limit_seconds, check_stop_file);
  switch (out.how) {
    case command_outcome::end::could_not_start:
      return "the post-run command could not start";
    case command_outcome::end::timed_out:
      return format_text("the post-run command was still running after its time limit of %d s and was ended",
                         limit_seconds);
    case command_outcome::end::stopped:
      stop = out.stop_status;  // not a failed run: the toolbox stops
      return {};
    case command_outcome::end::lost:
      return "the end of the post-run command could not be waited for";
    case command_outcome::end::stopped_by_signal:
      return format_text("the post-run command stopped (signal %d%s) and was ended: a post-run command must not "
                         "use the terminal",
                         out.signal, stopped_by_terminal(out.signal) ? ", a read or write of the terminal" : "");
    case command_outcome::end::interrupted:
      return format_text("the post-run command was interrupted (signal %d) and was ended", out.signal);
    case command_outcome::end::finished:
      break;
  }
  if (out.signal != 0) return format_text("the post-run command was ended by signal %d", out.signal);
  if (out.exit_code == 127) return "the post-run command could not start";
  if (out.exit_code != 0) return format_text("the post-run command returned status %d", out.exit_code);
  return {};
}

}  // namespace

std::vector<double> current_values(const toolbox_control& c) {
  std::vector<double> values(c.params.size(), 0.0);
  for (std::size_t i = 1; i < c.params.size(); ++i) values[i] = c.params[i].PARVAL1;
  return values;
}

std::vector<double> perturbed_values(const toolbox_control& c, int which) {
  std::vector<double> values(c.params.size(), 0.0);
  for (std::size_t i = 1; i < c.params.size(); ++i)
    values[i] = which == 2 ? c.params[i].perturbed_value2 : c.params[i].perturbed_value;
  return values;
}

int write_values_file(const toolbox_control& c, const std::vector<double>& held_values) {
  if (c.NPAR < 0 || static_cast<std::size_t>(c.NPAR) >= c.params.size() ||
      static_cast<std::size_t>(c.NPAR) >= held_values.size()) {
    raise_own_message(format_text("Error: %s cannot be written: fewer values than parameters.\n", toolbox_values_file));
    return 1;
  }
  std::string line;
  for (int i = 1; i <= c.NPAR; ++i) {
    const control_param& p = c.params[static_cast<std::size_t>(i)];
    const double v = shown_value(p, held_values[static_cast<std::size_t>(i)]);
    if (!std::isfinite(v)) {
      raise_own_message(
          format_text("Error: %s cannot be written: parameter %s has no finite value.\n", toolbox_values_file,
                      p.PARNME.c_str()));
      return 1;
    }
    line += format_text("%.7E ", v);
  }
  std::FILE* f = std::fopen(toolbox_values_file, "w");
  if (f == nullptr) {
    raise_own_message(format_text("Error: cannot open %s for writing.\n", toolbox_values_file));
    return 1;
  }
  const bool written = std::fputs(line.c_str(), f) >= 0;
  if (std::fclose(f) != 0 || !written) {
    raise_own_message(format_text("Error: cannot write %s.\n", toolbox_values_file));
    return 1;
  }
  return 0;
}

int toolbox_model_run(toolbox_runner& r, const std::vector<double>& held_values, int slot, bool check_stop) {
  if (r.c == nullptr) {
    raise_own_message("Error: a toolbox model run was asked for without its control record.\n");
    return 1;
  }
  toolbox_control& c = *r.c;
  if (write_values_file(c, held_values) != 0) return 1;

  std::string reason;
  int stop = 0;
  const run_outcome outcome = run_simulation(c.project_file, nullptr, r.mode_word);
  if (outcome.failed) {
    reason = "the model stopped on an error";
  } else {
    reason = run_post_command(post_run_command(c), c.command_time_limit, stop);
  }
  ++r.model_calls;
  // The stop file ended the command: the toolbox stops as after a run.
  if (stop != 0) return stop;
  if (reason.empty()) {
    for (int i = 1; i <= c.NINSFLE; ++i) {
      if (r.instructions == nullptr || read_model_outputs(c, i, slot, *r.instructions) != 0) {
        reason = "an output file could not be read";
        break;
      }
    }
  }
  if (!reason.empty()) {
    ++r.failed_runs;
    // Numbered across the local searches of a global search.
    const std::string text =
        format_text("Model run %d failed: %s\n", c.earlier_search_runs + r.model_calls, reason.c_str());
    if (r.record != nullptr) {
      print_and_record(*r.record, text);
    } else {
      print_console(text);
    }
    return toolbox_run_failed;
  }
  if (check_stop) return check_stop_file();
  return 0;
}

std::vector<int> cyclic_column_list(const toolbox_control& c, int& cyclic_position) {
  const int wanted = std::max(c.cyclic_columns, 0);
  std::vector<int> list(static_cast<std::size_t>(wanted) + 1, -999);
  const int npar = std::min(c.NPAR, static_cast<int>(c.params.size()) - 1);
  if (npar < 1) return list;
  int k = cyclic_position + 1;
  if (k > npar || k < 1) k = 1;
  int listed = 0;
  // One pass over the parameters at most: a parameter is listed once.
  for (int walked = 0; walked < npar && listed < wanted; ++walked) {
    if (is_adjustable(c.params[static_cast<std::size_t>(k)])) {
      list[static_cast<std::size_t>(++listed)] = k;
      cyclic_position = k;
    }
    k = k == npar ? 1 : k + 1;
  }
  return list;
}

namespace {

// The number of runs parameter p's column costs.
int runs_of(const toolbox_control& c, const control_param& p, int central) {
  const param_group* g = group_of(c, p);
  if (g != nullptr && g->FORCEN == "always_2") return 1;
  if (g != nullptr && g->FORCEN == "always_3") return 2;
  if (g != nullptr && g->FORCEN == "switch" && central == 0) return 1;
  return 2;
}

// True when every adjustable column is due in this iteration.
bool full_jacobian(const toolbox_control& c, int iteration) {
  return c.secant_switch == 0 || iteration == 1 || (c.full_update_flag == 1 && c.phi_ratio > c.full_update_threshold);
}

bool listed(const std::vector<int>& list, int k) {
  for (std::size_t j = 1; j < list.size(); ++j)
    if (list[j] == k) return true;
  return false;
}

}  // namespace

void count_jacobian_runs(const toolbox_control& c, int central, const std::vector<int>& cyclic_list, int iteration,
                         int& count) {
  count = 0;
  const int npar = std::min(c.NPAR, static_cast<int>(c.params.size()) - 1);
  const bool full = full_jacobian(c, iteration);
  for (int k = 1; k <= npar; ++k) {
    const control_param& p = c.params[static_cast<std::size_t>(k)];
    if (!is_adjustable(p) || takes_no_derivative(c, p)) continue;
    if (full || listed(cyclic_list, k)) count += runs_of(c, p, central);
  }
}

int compute_jacobian(toolbox_runner& r, const std::vector<int>& adjustable, matrix& J, int central, int iteration,
                     int& cyclic_position) {
  if (r.c == nullptr) {
    raise_own_message("Error: a Jacobian was asked for without its control record.\n");
    return 1;
  }
  toolbox_control& c = *r.c;
  const int npar = c.NPAR;
  const int columns = static_cast<int>(adjustable.size()) - 1;
  if (npar < 0 || static_cast<std::size_t>(npar) >= c.params.size() || c.NOBS < 0 ||
      static_cast<std::size_t>(c.NOBS) >= c.obs.size() || columns < 0 || J.rows() < c.NOBS ||
      J.cols() < columns) {
    raise_own_message("Error: the Jacobian does not match the control file's parameters and observations.\n");
    return 1;
  }
  for (int j = 1; j <= columns; ++j) {
    const int k = adjustable[static_cast<std::size_t>(j)];
    if (k < 1 || k > npar) {
      raise_own_message(format_text("Error: adjustable parameter %d is not a parameter of the control file.\n", k));
      return 1;
    }
  }

  std::vector<int> cyclic(1, -999);
  if (c.secant_switch == 1 && iteration >= 2 && c.cyclic_columns > 0 &&
      (c.full_update_flag == 0 || c.full_update_threshold >= c.phi_ratio))
    cyclic = cyclic_column_list(c, cyclic_position);
  // Between full Jacobians without cyclic columns the secant update alone
  // carries the Jacobian on. The first iteration always builds it whole.
  if (c.secant_switch == 1 && iteration >= 2 && c.full_update_threshold >= c.phi_ratio && c.cyclic_columns == 0) {
    print_console("Calculating Jacobian matrix: running model 0 times ...\n");
    return 0;
  }
  int count = 0;
  count_jacobian_runs(c, central, cyclic, iteration, count);
  print_console(format_text("Calculating Jacobian matrix: running model %d times ...\n", count));

  const bool full = full_jacobian(c, iteration);
  int runs = 0;
  for (int j = 1; j <= columns; ++j) {
    const int k = adjustable[static_cast<std::size_t>(j)];
    control_param& p = c.params[static_cast<std::size_t>(k)];
    if (!is_adjustable(p) || !(full || listed(cyclic, k))) continue;
    if (takes_no_derivative(c, p)) {
      for (int o = 1; o <= c.NOBS; ++o) J[o][j] = 0.0;
      continue;
    }
    const param_group* g = group_of(c, p);
    if (g == nullptr) {
      raise_own_message(format_text("Error: parameter %s names the parameter group %s, which the control file lacks.\n",
                                    p.PARNME.c_str(), p.PARGP.c_str()));
      return 1;
    }
    bool other = false;
    const bool three = three_point(*g, central, other);
    if (other) continue;
    if (three && g->DERMTHD == "best_fit") {
      show_best_fit_refusal();
      return 1;
    }
    if (three && g->DERMTHD != "outside_pts" && g->DERMTHD != "parabolic") {
      raise_own_message(format_text(
          "Error: parameter group %s has DERMTHD %s; it must be outside_pts, parabolic or best_fit.\n",
          g->PARGPNME.c_str(), g->DERMTHD.c_str()));
      return 1;
    }

    for (int i = 1; i <= npar; ++i) {
      control_param& q = c.params[static_cast<std::size_t>(i)];
      q.perturbed_value = q.PARVAL1;
      if (three) q.perturbed_value2 = q.PARVAL1;
    }
    set_points(p, three);
    set_follower_points(c, k, three);
    const double p0 = p.PARVAL1;
    const double p1 = p.perturbed_value;
    const double p2 = p.perturbed_value2;
    if (p1 == p0 || (three && (p1 == p2 || p2 == p0))) {
      raise_own_message(format_text(
          "Error: parameter %s cannot be perturbed within its bounds; no derivative can be taken.\n",
          p.PARNME.c_str()));
      return 1;
    }

    int status = toolbox_model_run(r, perturbed_values(c, 1), 1, true);
    if (status != 0) return status;
    show_progress(++runs);
    if (!three) {
      for (int o = 1; o <= c.NOBS; ++o) {
        const control_obs& ob = c.obs[static_cast<std::size_t>(o)];
        J[o][j] = (ob.sim_trial - ob.sim_current) / (p1 - p0);
      }
      continue;
    }
    status = toolbox_model_run(r, perturbed_values(c, 2), 2, true);
    if (status != 0) return status;
    show_progress(++runs);
    matrix a(3, 3);
    const std::array<double, 3> points{p2, p0, p1};
    for (int row = 1; row <= 3; ++row) {
      const double x = points[static_cast<std::size_t>(row - 1)];
      a[row][1] = x * x;
      a[row][2] = x;
      a[row][3] = 1.0;
    }
    for (int o = 1; o <= c.NOBS; ++o) {
      const control_obs& ob = c.obs[static_cast<std::size_t>(o)];
      const double outside = (ob.sim_trial - ob.sim_second) / (p1 - p2);
      if (g->DERMTHD == "outside_pts") {
        J[o][j] = outside;
        continue;
      }
      std::array<double, 3> coef{};
      const bool solved = calib_nr::solve3(a, {ob.sim_second, ob.sim_current, ob.sim_trial}, coef);
      const double slope = 2.0 * coef[0] * p0 + coef[1];
      // A singular parabola falls back to the outside points.
      J[o][j] = solved && std::isfinite(slope) ? slope : outside;
    }
  }
  print_console("\n\n");
  return 0;
}

int random_start_values(toolbox_control& c, calib_nr::ran1_generator& generator, int& seed) {
  const int npar = std::min(c.NPAR, static_cast<int>(c.params.size()) - 1);
  for (int k = 1; k <= npar; ++k) {
    control_param& p = c.params[static_cast<std::size_t>(k)];
    if (!is_adjustable(p)) continue;
    const double u = generator.next(seed);
    if (is_log(p)) {
      const double low = std::pow(10.0, p.PARLBND);
      const double high = std::pow(10.0, p.PARUBND);
      p.PARVAL1 = std::log10(low + u * (high - low));
    } else {
      p.PARVAL1 = p.PARLBND + u * (p.PARUBND - p.PARLBND);
    }
  }
  return 0;
}
