/*
 * Lowers phi, the weighted misfit plus the prior information's share, by moving the adjustable
 * parameters in steps of Levenberg-Marquardt type. run() sets up the storage, makes a base run or
 * takes up a saved state, iterates and ends with the statistics. Simulated values live in two
 * slots: slot 0 (sim_current) belongs to the point an iteration starts from, slot 1 (sim_trial) to
 * the point being tried, and start_iteration moves the second into the first. A step may go
 * uphill, so the best point is kept apart and the last model run goes back to it. The work vectors
 * and matrices are used from index 1. A nonzero status ends the search, and the drivers at the end
 * then write the best point to the parameter file.
 */
#include "calibration/slm_search.h"
#include "calibration/global_search.h"
// The secant Levenberg-Marquardt search. One object holds the search's work
// storage and scalars; its steps follow the order of an iteration: tests,
// Jacobian and sensitivities, lambda trials, choice of the new point,
// parameter table, restart file. Every objective evaluation is a model run
// through toolbox_model_run. No loop here is parallel.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "calibration/numerics.h"
#include "calibration/toolbox_drivers.h"
#include "calibration/toolbox_end_tests.h"
#include "calibration/toolbox_record.h"
#include "calibration/toolbox_runs.h"
#include "calibration/toolbox_stats.h"
#include "calibration/toolbox_upgrade.h"
#include "core/text_format.h"
#include "output/output_access.h"
#include "run/messages.h"

using calib_nr::matrix;

namespace {

constexpr const char* jacobian_file = "jac.txt";
// The phi of a failed lambda trial: worse than every trial that ran.
constexpr double failed_phi = std::numeric_limits<double>::max();

// Said when a search ends where it began, so that a run that fitted nothing
// is not read as a fit.
const char* const no_improvement_line =
    "no iteration improved on the starting point; try PARTRANS log for a parameter that spans orders of "
    "magnitude (a roughness, a conductivity), another starting value or a larger or smaller RLAMBDA1\n";

const char* const final_run_lines =
    "The model has been run one final time using best parameters.\n"
    "Thus all model input files contain best parameter values, and model\n"
    "output files contain model results based on these parameters.\n";

// The global searches' variants of the search: they keep the points they
// visit in a known-point store and end near a point stored before they began.
enum class search_variant { local, trajectory, mlsl };

// Construct it, call run() once, and only then the recovery methods. keep_best_point needs
// best_values_, which set_up fills before its first possible failure; return_to_best_point also
// needs a completed base run or a restored state.
class slm_search {
 public:
  slm_search(int argc, const char* const argv[], toolbox_control& c, const toolbox_file_names& names,
             toolbox_case_files& files, instruction_file_set& instructions,
             search_variant variant = search_variant::local, known_point_store* store = nullptr);
  int run();
  // After a failure: the parameter file keeps the best point so far.
  void keep_best_point() { write_parameter_file(files_.parameters, best_values_, c_); }
  // After a failed run of a variant: c takes the best point evaluated and
  // its group contributions (nothing when the first run failed).
  int return_to_best_point();
  int model_calls() const { return runner_.model_calls; }

 private:
  int set_up();
  int base_run();
  int iterate();
  int start_iteration(bool& stopped);
  int final_run_after_stop();
  int jacobian_step();
  int lambda_search(bool& all_at_limits);
  int choose_new_point(int chosen, int trials, double phi0, double lambda0, double& previous_lambda);
  void write_parameter_table();
  void end_iteration(bool table);
  int closing_run(bool all_at_limits);
  int statistics();

  int evaluate(int slot, double& phi);
  void put_adjustable(const std::vector<double>& values);
  void record_failed_runs();
  void report_no_improvement(bool improved_at_close);
  void write_jacobian_file(bool empty) const;
  restart_state state_for_restart() const;
  void restore(const restart_state& s);
  bool global() const { return variant_ != search_variant::local; }
  void store_point();

  // These references, and the pointers inside runner_, refer to the caller's objects, which must
  // outlive the search. The search changes c_ in place: parameter values, bound flags, simulated
  // values and RLAMBDA1.
  toolbox_control& c_;
  const toolbox_file_names& names_;
  toolbox_case_files& files_;
  toolbox_runner runner_;
  bool restart_ = false;
  search_variant variant_ = search_variant::local;
  known_point_store* store_ = nullptr;
  int known_at_start_ = 0;  // points stored before the search began

  int n_ = 0;      // adjustable parameters
  int rows_ = 0;   // NOBS + NPRIOR
  std::vector<int> adjustable_;
  // J_ has rows 1..NOBS for the observations, followed by one row per prior item; A_ holds those
  // prior rows alone. best_J_ is the Jacobian kept with the best point, and the statistics use it
  // instead of J_.
  matrix J_, best_J_, A_;
  std::vector<double> q_;
  // Indexed by lambda trial, from 1. The two matrices below run in opposite directions: trial_sim_
  // is [observation][trial], trial_upgrade_ is [trial][parameter].
  std::vector<double> trial_phi_, trial_lambda_;
  matrix trial_sim_, trial_upgrade_;
  std::vector<double> u_, start_values_, best_values_, phi_history_, best_trial_sim_, best_sim_;

  double phi_ = 0.0;
  double measurement_phi_ = 0.0;
  double regularisation_phi_ = 0.0;
  double previous_phi_ = 0.0;
  double best_phi_ = 0.0;
  // 0 means the starting point is still the best; otherwise the iteration that produced the best
  // point.
  int best_iteration_ = 0;
  // 0 until the base run or a restart sets it, then the number of the iteration in progress.
  // end_iteration raises it, so afterwards it names the next one.
  int iteration_ = 0;
  // 0 for the first kind of derivatives, 1 once three-point derivatives are on. Within a search
  // nothing sets it back to 0.
  int central_ = 0;
  bool switch_group_ = false;
  int small_change_count_ = 0;
  double max_relative_change_ = 0.0;
  double last_relative_change_ = 0.0;
  int cyclic_position_ = 0;
  // Handed to next_lambda during the trials and read by choose_new_point, which then clears it so
  // that the next iteration's trials begin without it.
  int lambda_reversed_ = 0;
};

// Without a store the variant falls back to local, so global() being true guarantees that store_
// can be dereferenced. The count of known points is taken here, before the search adds its own.
slm_search::slm_search(int argc, const char* const argv[], toolbox_control& c, const toolbox_file_names& names,
                       toolbox_case_files& files, instruction_file_set& instructions, search_variant variant,
                       known_point_store* store)
    : c_(c), names_(names), files_(files), variant_(store != nullptr ? variant : search_variant::local), store_(store) {
  runner_.c = &c;
  runner_.instructions = &instructions;
  runner_.record = &files.record;
  runner_.mode_word = argc >= 2 && argv[1] != nullptr ? argv[1] : "";
  // A restart needs a restart file, which only searches with iterations
  // write; otherwise the base run is made.
  // The global searches never restart.
  restart_ = !global() && restart_requested(argc, argv) && c.NOPTMAX >= 1;
  if (store_ != nullptr) known_at_start_ = store_->count();
  // One objective per stored point, even for a start whose run fails.
  if (variant_ == search_variant::mlsl) store_->objective.resize(store_->points.size(), 0.0);
}

// A restart skips the base run because start_iteration restores phi and the best point from the
// file. With NOPTMAX 0 there are no iterations and the base run goes straight to the statistics.
int slm_search::run() {
  int status = set_up();
  if (status == 0 && !restart_) status = base_run();
  if (status == 0 && c_.NOPTMAX != 0) status = iterate();
  if (status == 0) status = statistics();
  return status;
}

int slm_search::set_up() {
  adjustable_ = list_adjustable_parameters(c_);
  // The list has an unused entry 0, so its size is one more than the number of adjustable
  // parameters.
  n_ = static_cast<int>(adjustable_.size()) - 1;
  rows_ = c_.NOBS + c_.NPRIOR;
  // At least one trial is allotted, so the arrays can be made before NUMLAM is checked below.
  const int trials = std::max(c_.NUMLAM, 1);
  J_ = matrix(rows_, n_);
  best_J_ = matrix(rows_, n_);
  A_ = matrix(c_.NPRIOR, n_);
  q_ = calib_nr::dvector(0, rows_);
  trial_phi_ = calib_nr::dvector(0, trials);
  trial_lambda_ = calib_nr::dvector(0, trials);
  trial_sim_ = matrix(c_.NOBS, trials);
  trial_upgrade_ = matrix(trials, n_);
  u_ = calib_nr::dvector(0, n_);
  start_values_ = calib_nr::dvector(0, n_);
  best_values_ = calib_nr::dvector(0, c_.NPAR);
  phi_history_ = calib_nr::dvector(0, std::max(c_.NOPTMAX, 1) + 1);
  best_trial_sim_ = calib_nr::dvector(0, c_.NOBS);
  best_sim_ = calib_nr::dvector(0, c_.NOBS);

  for (int i = 1; i <= c_.NPAR; ++i) {
    control_param& p = c_.params[i];
    p.at_upper = p.at_lower = p.frozen = p.insensitive = 0;
    p.sensitivity = 0.0;
    best_values_[i] = p.PARVAL1;
  }
  // Checked once the best point exists: the parameter file keeps it.
  if (c_.NOPTMAX >= 1 && c_.NUMLAM < 1) {
    print_and_record(files_.record,
                     format_text("\nError: NUMLAM must be at least 1 in the control file (it is %d).\n", c_.NUMLAM));
    return 1;
  }
  for (int j = 1; j <= n_; ++j) {
    const control_param& p = c_.params[adjustable_[j]];
    for (int g = 1; g < static_cast<int>(c_.groups.size()); ++g) {
      // The first group with the parameter's name decides. One adjustable parameter in a "switch"
      // group is enough to let the whole search change to three-point derivatives later.
      if (c_.groups[g].PARGPNME != p.PARGP) continue;
      if (c_.groups[g].FORCEN == "switch") switch_group_ = true;
      break;
    }
  }
  // Prior rows: each term's coefficient at its parameter's column. They
  // never change.
  for (int k = 1; k <= c_.NPRIOR; ++k) {
    const prior_entry& item = c_.priors[k];
    for (int t = 1; t <= item.num_terms; ++t)
      for (int j = 1; j <= n_; ++j) {
        // A term whose parameter is not adjustable matches no column and is passed over. With NOBS
        // 10, the second prior item goes to row 12 of both Jacobians and to row 2 of A_.
        if (c_.params[adjustable_[j]].PARNME != item.names[t]) continue;
        J_[c_.NOBS + k][j] = best_J_[c_.NOBS + k][j] = A_[k][j] = item.factors[t];
      }
    q_[c_.NOBS + k] = item.WEIGHT * item.WEIGHT;
  }
  // The squares of the weights, since phi sums squared weighted residuals: a weight of 0.5 gives
  // 0.25.
  for (int i = 1; i <= c_.NOBS; ++i) q_[i] = c_.obs[i].WEIGHT * c_.obs[i].WEIGHT;
  return 0;
}

// phi of the simulated values in slot, plus the prior information's.
int slm_search::evaluate(int slot, double& phi) {
  // The members and phi are assigned only after both parts have succeeded, so a failure leaves the
  // earlier values standing. The prior part comes from the current parameter values, so callers
  // must put the point in place before they call this. A measured part of 12.5 and a prior part of
  // 0.5 give a phi of 13.
  double measured = 0.0;
  int status = group_phi(c_, slot, measured);
  if (status != 0) return status;
  double prior = 0.0;
  if (c_.NPRIOR >= 1) status = prior_phi(c_, A_, prior);
  if (status != 0) return status;
  measurement_phi_ = measured;
  regularisation_phi_ = prior;
  phi = measured + prior;
  return 0;
}

// Makes the start point the first best point and fills the history's first entry. iteration_
// becomes 1 only after the run and its phi have succeeded; return_to_best_point relies on this to
// tell that a point was evaluated.
int slm_search::base_run() {
  int status = toolbox_model_run(runner_, current_values(c_), 0, true);
  if (status == 0) status = evaluate(0, phi_);
  if (status != 0) return status;
  for (int i = 1; i <= c_.NOBS; ++i) best_sim_[i] = c_.obs[i].sim_current;
  best_phi_ = phi_;
  print_run_record(measurement_phi_, regularisation_phi_, phi_, c_, names_);
  write_initial_conditions(files_.record, files_.parameters, measurement_phi_, regularisation_phi_, phi_, c_);
  iteration_ = 1;
  phi_history_[1] = phi_;
  if (variant_ == search_variant::mlsl && known_at_start_ >= 1) {
    store_->objective.resize(store_->points.size(), 0.0);
    // The last point stored before the search is taken as its start and receives the base phi:
    // with 3 known points that is objective[2].
    store_->objective[static_cast<std::size_t>(known_at_start_) - 1] = phi_;
  }
  return 0;
}

// The current point (and for MLSL its phi) joins the known points.
void slm_search::store_point() {
  store_->points.push_back(current_values(c_));
  if (variant_ == search_variant::mlsl) {
    // Keeps objective in step with points. When the new point is the fifth, the vector is brought
    // to 4 entries, with 0 for any gap, and phi becomes the fifth.
    store_->objective.resize(store_->points.size() - 1, 0.0);
    store_->objective.push_back(phi_);
  }
}

// Needs no model run: the saved simulated values go into slot 0 and evaluate works out phi and its
// parts again from them and the restored parameters.
int slm_search::return_to_best_point() {
  if (iteration_ < 1) return 0;  // the first run failed: nothing evaluated
  for (int i = 1; i <= c_.NPAR; ++i) c_.params[i].PARVAL1 = best_values_[i];
  for (int i = 1; i <= c_.NOBS; ++i) c_.obs[i].sim_current = best_sim_[i];
  return evaluate(0, phi_);
}

// The adjustable parameters take values[1..n]; the tied ones follow.
void slm_search::put_adjustable(const std::vector<double>& values) {
  for (int j = 1; j <= n_; ++j) c_.params[adjustable_[j]].PARVAL1 = values[j];
  follow_tied_parameters(c_);
}

// At the end of a search that has made at least one iteration: when the
// best point is still the start (no iteration lowered phi), one line says so
// with advice. An exact fit at the start needs no advice.
void slm_search::report_no_improvement(bool improved_at_close) {
  if (iteration_ < 2 || best_iteration_ != 0 || improved_at_close || best_phi_ == 0.0) return;
  print_and_record(files_.record, no_improvement_line);
}

void slm_search::record_failed_runs() {
  if (runner_.failed_runs > 0)
    print_and_record(files_.record, format_text("Failed model runs:\t%d\n", runner_.failed_runs));
}

// Each Jacobian row, "%lf\t" per column; nothing when a step failed.
void slm_search::write_jacobian_file(bool empty) const {
  // Opening for writing empties the file, so after a failed step no earlier Jacobian is left to be
  // read as the current one. A failure to write is only reported; the search goes on.
  std::FILE* f = std::fopen(jacobian_file, "w");
  if (f == nullptr) {
    print_console(format_text("\nThe file %s cannot be written.\n", jacobian_file));
    return;
  }
  if (!empty) {
    std::string t;
    for (int i = 1; i <= rows_; ++i) {
      for (int j = 1; j <= n_; ++j) t += format_text("%lf\t", J_[i][j]);
      t += "\n";
    }
    std::fputs(t.c_str(), f);
  }
  if (std::fclose(f) != 0) print_console(format_text("\nThe file %s cannot be written.\n", jacobian_file));
}

// Called after end_iteration, so the saved iteration number is that of the next iteration and the
// saved phi is that of the point it starts from.
restart_state slm_search::state_for_restart() const {
  restart_state s;
  s.jacobian = J_;
  s.best_jacobian = best_J_;
  s.iteration = iteration_;
  s.phi = phi_;
  s.previous_phi = previous_phi_;
  s.phi_history = phi_history_;
  s.best_values = best_values_;
  s.best_sim = best_sim_;
  s.best_phi = best_phi_;
  s.best_iteration = best_iteration_;
  s.central = central_;
  s.max_relative_change = max_relative_change_;
  s.small_change_count = small_change_count_;
  s.last_relative_change = last_relative_change_;
  s.start_values = start_values_;
  s.model_runs = runner_.model_calls;
  s.cyclic_position = cyclic_position_;
  return s;
}

void slm_search::restore(const restart_state& s) {
  J_ = s.jacobian;
  best_J_ = s.best_jacobian;
  iteration_ = s.iteration;
  phi_ = s.phi;
  previous_phi_ = s.previous_phi;
  // Copied entry by entry instead of assigned, so the history keeps the length set_up gave it for
  // this run's NOPTMAX. A shorter saved vector would otherwise leave no room for later iterations.
  for (int k = 1; k <= s.iteration && k < static_cast<int>(phi_history_.size()); ++k) phi_history_[k] = s.phi_history[k];
  best_values_ = s.best_values;
  best_sim_ = s.best_sim;
  best_phi_ = s.best_phi;
  best_iteration_ = s.best_iteration;
  central_ = s.central;
  max_relative_change_ = s.max_relative_change;
  small_change_count_ = s.small_change_count;
  last_relative_change_ = s.last_relative_change;
  start_values_ = s.start_values;
  runner_.model_calls = s.model_runs;
  cyclic_position_ = s.cyclic_position;
}

// Each pass tests, builds the Jacobian, tries lambdas and closes the iteration. A stop by the
// tests returns status 0 once its final run has succeeded, so run() still goes on to the
// statistics.
int slm_search::iterate() {
  for (;;) {
    bool stopped = false;
    int status = start_iteration(stopped);
    if (status != 0 || stopped) {
      if (status != 0 && !global()) write_jacobian_file(true);
      return status;
    }
    print_iteration_header(c_, iteration_, runner_.model_calls, phi_, measurement_phi_, regularisation_phi_);
    write_iteration_header(files_.record, c_, iteration_, runner_.model_calls, phi_, measurement_phi_,
                           regularisation_phi_);
    status = jacobian_step();
    // Written before the lambda trials, because their secant updates change J_ in place.
    if (!global()) write_jacobian_file(status != 0);
    if (status != 0) return status;

    bool all_at_limits = false;
    if (c_.NOPTMAX >= 1) {
      status = lambda_search(all_at_limits);
      if (status != 0) return status;
    }
    end_iteration(!all_at_limits);
    if (c_.RSTFLE == "restart" && c_.NOPTMAX >= 1) {
      status = write_restart_file(names_.restart, c_, state_for_restart());
      if (status != 0) return status;
    }
    // With NOPTMAX -1 the pass stops after the sensitivities at the start point: no lambda was
    // tried, and this Jacobian serves the statistics.
    if (c_.NOPTMAX == -1) {
      best_J_ = J_;
      return 0;
    }
    // iteration_ has already been raised: with NOPTMAX 3 the third pass leaves it at 4, and 4 > 3
    // closes the search.
    if (iteration_ > c_.NOPTMAX || all_at_limits) return closing_run(all_at_limits);
  }
}

// Steps of an iteration before its Jacobian: restart reading, bound flags,
// phi bookkeeping, the best point, the switch to three-point derivatives
// and the stop tests (with the final run when they stop the search).
int slm_search::start_iteration(bool& stopped) {
  stopped = false;
  // restore() sets iteration_ from the file, so later passes do not read it again.
  if (restart_ && iteration_ == 0) {
    restart_state s;
    const int status = read_restart_file(names_.restart, c_, s);
    if (status != 0) return status;
    restore(s);
    put_text(files_.record, "\n\n                             .....RESTART.....\n\n");
  }
  // Limits and insensitivity are judged afresh in each iteration, so a parameter frozen in the
  // last one may move again.
  c_.frozen_in_upgrade_count = 0;
  c_.insensitive_count = 0;
  for (int i = 1; i <= c_.NPAR; ++i) {
    control_param& p = c_.params[i];
    p.insensitive = 0;
    // Snapping to the bound keeps rounding from hiding a parameter that has reached it. With
    // PARUBND 5, a value of 4.999999995 is 5e-9 away, becomes exactly 5 and sets at_upper.
    if (std::fabs(p.PARVAL1 - p.PARUBND) < 1e-8) p.PARVAL1 = p.PARUBND;
    if (std::fabs(p.PARVAL1 - p.PARLBND) < 1e-8) p.PARVAL1 = p.PARLBND;
    p.at_upper = p.PARVAL1 >= p.PARUBND ? 1 : 0;
    p.at_lower = p.PARLBND >= p.PARVAL1 ? 1 : 0;
    p.frozen = 0;
  }
  // In the first iteration previous_phi_ is 0, so the quotient is infinite or not a number and 1.0
  // stands in for it, meaning no change. lambda_search compares this ratio with the full-update
  // threshold.
  const double ratio = phi_ / previous_phi_;
  c_.phi_ratio = std::isfinite(ratio) ? ratio : 1.0;
  previous_phi_ = phi_;
  if (c_.NOPTMAX >= 1) phi_history_[iteration_] = phi_;

  // The point was made by the iteration before, hence iteration_ - 1, and its simulated values are
  // still in sim_trial, as the copy to sim_current comes further down. After a base run phi_
  // equals best_phi_, so the first pass does not read the still unfilled slot.
  if (phi_ < best_phi_) {
    best_phi_ = phi_;
    best_iteration_ = iteration_ - 1;
    for (int i = 1; i <= c_.NPAR; ++i) best_values_[i] = c_.params[i].PARVAL1;
    for (int i = 1; i <= c_.NOBS; ++i) best_sim_[i] = c_.obs[i].sim_trial;
    const int status = write_parameter_file(files_.parameters, best_values_, c_);
    if (status != 0) return status;
    best_J_ = J_;
  }
  if (central_ == 0 && switch_group_ && iteration_ > 1) {
    const double before = phi_history_[iteration_ - 1];
    // The relative drop of phi over the last iteration: from 100 to 95 it is 0.05, so a PHIREDSWH
    // of 0.1 switches to three-point derivatives. A rise gives a negative drop.
    if ((before - phi_history_[iteration_]) / before <= c_.PHIREDSWH) central_ = 1;
  }
  if (iteration_ >= 2)
    for (int i = 1; i <= c_.NOBS; ++i) c_.obs[i].sim_current = c_.obs[i].sim_trial;
  // The start point is recorded after the snapping above, so the lambda trials return to the
  // snapped values and the parameter table shows them as the previous ones.
  for (int i = 1; i <= c_.NPAR; ++i) c_.params[i].previous_value = c_.params[i].PARVAL1;
  for (int j = 1; j <= n_; ++j) start_values_[j] = c_.params[adjustable_[j]].PARVAL1;

  if (c_.NOPTMAX == -1) return 0;
  // The point is stored before the nearness test below, which is given known_at_start_ so that the
  // search is measured against earlier points and not against the one it has just added. The first
  // iteration's point is left out: it is the start itself.
  if (global() && iteration_ >= 2) store_point();
  int stop = 0;
  int status = test_optimisation_end(files_.record, iteration_, best_iteration_, small_change_count_, phi_history_,
                                     best_phi_, phi_, c_, stop, runner_.model_calls);
  if (status != 0) return status;
  if (stop == 0 && global() && iteration_ >= 2) {
    // Near a point known before this search: it ends as a satisfied test.
    status = near_known_minimum(known_at_start_, *store_, c_, stop);
    if (status != 0) return status;
  }
  if (stop == 0) return 0;
  report_no_improvement(false);
  record_failed_runs();
  stopped = true;
  return final_run_after_stop();
}

// The best values go into c_ before the run, so the model's files, slot 0 and phi_ all describe
// the best point when the statistics read them.
int slm_search::final_run_after_stop() {
  std::remove(names_.restart.c_str());
  for (int i = 1; i <= c_.NPAR; ++i) c_.params[i].PARVAL1 = best_values_[i];
  print_console("\nRunning model one last time with best parameters...\n\n\n");
  put_text(files_.record, std::string("\n") + final_run_lines + "\n\n");
  int status = write_parameter_file(files_.parameters, best_values_, c_);
  if (status == 0) status = toolbox_model_run(runner_, current_values(c_), 0, false);
  if (status == 0) status = evaluate(0, phi_);
  return status;
}

int slm_search::jacobian_step() {
  int status = compute_jacobian(runner_, adjustable_, J_, central_, iteration_, cyclic_position_);
  if (status != 0) return status;
  // If no later point improves on the start, this is the Jacobian the statistics use.
  if (iteration_ == 1) best_J_ = J_;
  status = composite_sensitivities(c_, J_, A_, files_.record);
  if (status == 0) status = write_sensitivity_file(c_, J_, A_, names_, iteration_, files_.sensitivity, 0);
  return status;
}

// Tries up to NUMLAM lambdas, each from the same start point, until test_lambda_end names a trial;
// choose_new_point then moves the search there. phi_ stays at the start point's value during the
// trials, and the trial results are kept per trial because the chosen one need not be the last.
int slm_search::lambda_search(bool& all_at_limits) {
  const double lambda0 = c_.RLAMBDA1;
  double previous_lambda = lambda0;
  const double phi0 = phi_;
  double best_trial_phi = phi0;
  for (int i = 1; i <= c_.NOBS; ++i) best_trial_sim_[i] = c_.obs[i].sim_current;
  // Secant updates need a Jacobian from an earlier iteration. With full_update_flag set they also
  // need a large enough fall in phi: at a threshold of 0.8, a phi_ratio of 0.5 allows them and 0.9
  // does not.
  const bool secant_updates =
      iteration_ >= 2 && c_.secant_switch == 1 && (c_.full_update_flag == 0 || c_.full_update_threshold > c_.phi_ratio);

  int chosen = 0;
  for (int m = 1; m <= c_.NUMLAM; ++m) {
    int status = 0;
    if (c_.insensitive_count == 0) {
      status = lm_upgrade_vector(J_, A_, q_, c_, adjustable_, u_);
      if (status == 0) status = optimal_upgrade_length(J_, A_, q_, c_, adjustable_, u_);
    }
    if (status == 0) status = bounded_upgrade(J_, A_, q_, c_, u_, adjustable_, files_.record);
    if (status != 0) return status;
    // Nothing is left to move: with 4 adjustable parameters, 3 frozen and 1 insensitive make 4.
    // The return comes before the trial's model run, and phi_ is unchanged, so closing_run finds
    // no new best point.
    if (c_.frozen_in_upgrade_count + c_.insensitive_count >= n_) {
      all_at_limits = true;
      return 0;
    }
    print_and_record(files_.record, format_text("\n\tLambda = %E ----->\n\trunning model ...\n", c_.RLAMBDA1));

    double trial_phi = failed_phi;
    status = toolbox_model_run(runner_, current_values(c_), 1, true);
    // A failed run does not end the search. It counts as a trial with the largest possible phi, so
    // it loses every comparison with a trial that ran; other errors still return.
    const bool failed = status == toolbox_run_failed;
    if (failed) {
      status = 0;
    } else if (status == 0) {
      status = evaluate(1, trial_phi);
    }
    if (status != 0) return status;
    // A failed run's simulated values are stale: they update nothing.
    if (secant_updates && !failed) {
      status = secant_jacobian_update(c_, adjustable_, J_, A_);
      if (status != 0) return status;
    }
    trial_phi_[m] = trial_phi;
    trial_lambda_[m] = c_.RLAMBDA1;
    for (int i = 1; i <= c_.NOBS; ++i) trial_sim_[i][m] = c_.obs[i].sim_trial;
    for (int j = 1; j <= n_; ++j) trial_upgrade_[m][j] = u_[j];
    // best_trial_phi begins at the starting phi, so best_trial_sim_ keeps the start point's
    // simulated values until a trial goes below it. choose_new_point depends on this.
    if (trial_phi < best_trial_phi) {
      best_trial_phi = trial_phi;
      for (int i = 1; i <= c_.NOBS; ++i) best_trial_sim_[i] = c_.obs[i].sim_trial;
    }
    if (failed) {
      print_and_record(files_.record, "\tPhi =\tfailed\n\n");
    } else {
      const double share = phi0 > 0.0 ? trial_phi / phi0 : 0.0;
      print_and_record(files_.record, format_text("\tPhi =\t%E\t\t(%E of starting phi)\n\n", trial_phi, share));
    }

    test_lambda_end(files_.record, phi0, m, trial_phi_, c_, chosen);
    if (chosen >= 1) return choose_new_point(chosen, m, phi0, lambda0, previous_lambda);

    // Back to the start point, the trial's bound flags cleared where it
    // left the bound, for the next lambda.
    for (int j = 1; j <= n_; ++j) {
      control_param& p = c_.params[adjustable_[j]];
      p.PARVAL1 = start_values_[j];
      if (p.PARVAL1 < p.PARUBND) p.at_upper = 0;
      if (p.PARVAL1 > p.PARLBND) p.at_lower = 0;
    }
    follow_tied_parameters(c_);
    next_lambda(lambda0, previous_lambda, lambda_reversed_, trial_phi, trial_phi_, m, c_);
  }
  return 0;  // not reached: the lambda test ends the trials at NUMLAM
}

// Puts the chosen point into the parameters and its simulated values into slot 1, then evaluates
// again, because measurement_phi_ and regularisation_phi_ still belong to the last trial that was
// evaluated.
int slm_search::choose_new_point(int chosen, int trials, double phi0, double lambda0, double& previous_lambda) {
  const double chosen_phi = trial_phi_[chosen];
  // An uphill first iteration is not accepted when switching is allowed. The start point returns
  // with the first trial's lambda, and evaluate renews the parts of phi; setting phi_ to phi0
  // afterwards keeps exactly the value the iteration began with.
  if (iteration_ == 1 && chosen_phi > phi0 && switch_group_) {
    // Three-point derivatives from now on, from the same start point.
    central_ = 1;
    c_.RLAMBDA1 = trial_lambda_[1];
    for (int i = 1; i <= c_.NOBS; ++i) c_.obs[i].sim_trial = best_trial_sim_[i];
    put_adjustable(start_values_);
    const int status = evaluate(1, phi_);
    phi_ = phi0;
    return status;
  }
  // A later uphill step goes back to the best point. central_ is left to start_iteration: if this
  // iteration began at the best point, the drop in phi is 0, and any PHIREDSWH of 0 or more
  // switches.
  if (iteration_ > 1 && central_ == 0 && switch_group_ && chosen_phi > phi0) {
    for (int i = 1; i <= c_.NPAR; ++i) c_.params[i].PARVAL1 = best_values_[i];
    for (int i = 1; i <= c_.NOBS; ++i) c_.obs[i].sim_trial = best_sim_[i];
  } else if (chosen_phi == failed_phi) {
    // Every trial failed: stay at the start point.
    put_adjustable(start_values_);
    for (int i = 1; i <= c_.NOBS; ++i) c_.obs[i].sim_trial = c_.obs[i].sim_current;
  } else {
    std::vector<double> point(start_values_);
    // u_ holds the last trial's vector, so the step comes from the chosen trial's own row: a start
    // of 2.0 and an upgrade of 0.3 give 2.3.
    for (int j = 1; j <= n_; ++j) point[j] = start_values_[j] + trial_upgrade_[chosen][j];
    put_adjustable(point);
    // best_trial_sim_ takes only trials below phi0, so an uphill choice must read its own column.
    // A failed trial's column is stale, but the branch above has already dealt with that case.
    for (int i = 1; i <= c_.NOBS; ++i)
      c_.obs[i].sim_trial = chosen_phi > phi0 ? trial_sim_[i][chosen] : best_trial_sim_[i];
  }
  const int status = evaluate(1, phi_);
  if (status != 0) return status;
  if (lambda_reversed_ != 0) {
    c_.RLAMBDA1 = trial_lambda_[chosen];
  } else {
    next_lambda(lambda0, previous_lambda, lambda_reversed_, phi_, trial_phi_, trials, c_);
  }
  lambda_reversed_ = 0;
  return 0;
}

void slm_search::write_parameter_table() {
  std::string t = "      Current parameter values                 Previous parameter values\n";
  for (int i = 1; i <= c_.NPAR; ++i) {
    const control_param& p = c_.params[i];
    t += format_text("      %s             %10lf                %s               %lf\n", p.PARNME.c_str(),
                     native_value(p), p.PARNME.c_str(), shown_value(p, p.previous_value));
  }
  t += "\n";
  put_text(files_.record, t);
}

// The parameter table (none when every parameter is at a limit), the
// iteration count and the small-change count.
void slm_search::end_iteration(bool table) {
  if (table) write_parameter_table();
  ++iteration_;
  max_relative_change_ = 0.0;
  for (int j = 1; j <= n_; ++j) {
    const control_param& p = c_.params[adjustable_[j]];
    // MLSL takes the change on the held values (logarithms for "log").
    const bool held = variant_ == search_variant::mlsl;
    const double start = held ? start_values_[j] : shown_value(p, start_values_[j]);
    const double now = held ? p.PARVAL1 : native_value(p);
    // From a start at zero the change is taken in absolute terms.
    const double change = start != 0.0 ? std::fabs((start - now) / start) : std::fabs(now);
    last_relative_change_ = change;
    max_relative_change_ = std::max(max_relative_change_, change);
  }
  // Counts small iterations in a row: with RELPARSTP 0.01, largest changes of 0.02, 0.005 and
  // 0.004 give 0, 1 and 2. One larger change starts the count again, and the stop tests read it.
  small_change_count_ = max_relative_change_ < c_.RELPARSTP ? small_change_count_ + 1 : 0;
}

int slm_search::closing_run(bool all_at_limits) {
  // The last iteration's point never reaches start_iteration, so the comparison with the best
  // point is made here. The result is kept because best_phi_ is overwritten next.
  const bool improved_at_close = phi_ < best_phi_;
  if (improved_at_close) {
    best_phi_ = phi_;
    for (int i = 1; i <= c_.NPAR; ++i) best_values_[i] = c_.params[i].PARVAL1;
    for (int i = 1; i <= c_.NOBS; ++i) best_sim_[i] = c_.obs[i].sim_trial;
    best_J_ = J_;
  }
  std::remove(names_.restart.c_str());
  print_console("\nRunning model one last time with best parameters...\n\n\n");
  // Taken before the final run, which this total therefore leaves out.
  const std::string calls = format_text("Total Model Calls:\t%d\n", runner_.model_calls);
  if (all_at_limits) {
    print_and_record(files_.record, "Optimisation complete: all parameters at their limits.\n" + calls);
  } else {
    put_text(files_.record, "Optimization complete: Maximum number of optimization iterations completed.\n" + calls);
  }
  report_no_improvement(improved_at_close);
  record_failed_runs();
  put_text(files_.record, std::string("\n") + final_run_lines + "\n\n");
  int status = write_parameter_file(files_.parameters, best_values_, c_);
  if (status != 0) return status;
  for (int i = 1; i <= c_.NPAR; ++i) c_.params[i].PARVAL1 = best_values_[i];
  status = toolbox_model_run(runner_, current_values(c_), 0, false);
  if (status == 0) status = evaluate(0, phi_);
  return status;
}

int slm_search::statistics() {
  matrix cov(n_, n_);
  matrix cor(n_, n_);
  matrix eigenvectors(n_, n_);
  std::vector<double> eigenvalues = calib_nr::dvector(0, n_);
  int singular = 0;
  // With NOPTMAX 0 no Jacobian was computed, so the covariance work is skipped and the results are
  // written with the matrices as they were created.
  if (c_.NOPTMAX != 0) {
    int status = write_sensitivity_file(c_, best_J_, A_, names_, iteration_, files_.sensitivity, 1);
    if (status != 0) return status;
    parameter_covariance(best_J_, q_, phi_, cov, c_, singular);
    // A singular case skips the correlations and eigenvalues but is not an error: the flag goes to
    // the results writer and the search can still return 0.
    if (singular == 0) {
      // The eigenvalue routine works on a copy, so the results receive the covariance as it was
      // computed.
      matrix copy = cov;
      parameter_correlation(cov, cor, c_);
      int rotations = 0;
      if (!calib_nr::jacobi_ok(copy, n_, eigenvalues, eigenvectors, rotations)) return toolbox_numerical_failure;
      calib_nr::eigsrt(eigenvalues, eigenvectors, n_);
    }
  }
  return write_optimisation_results(files_.record, phi_, cov, cor, eigenvectors, eigenvalues, c_, singular, A_);
}

}  // namespace

int slm_optimise(int argc, const char* const argv[], toolbox_control& c, const toolbox_file_names& names,
                 toolbox_case_files& files, template_file_set& /*templates*/, instruction_file_set& instructions) {
  slm_search search(argc, argv, c, names, files, instructions);
  const int status = search.run();
  if (status != 0) search.keep_best_point();
  // Runs are added after a failure too, since they were made all the same.
  c.earlier_search_runs += search.model_calls();
  return status;
}


namespace {

int variant_optimise(search_variant variant, int argc, const char* const argv[], toolbox_control& c,
                     const toolbox_file_names& names, toolbox_case_files& files, instruction_file_set& instructions,
                     known_point_store& store, int& runs_out) {
  slm_search search(argc, argv, c, names, files, instructions, variant, &store);
  int status = search.run();
  if (status != 0) search.keep_best_point();
  // After a failed model run c may hold a perturbed or trial point, so it is set back to the best
  // one. The status stays toolbox_run_failed unless the new evaluation fails itself, so the caller
  // still learns of the failure.
  if (status == toolbox_run_failed) {
    const int back = search.return_to_best_point();
    if (back != 0) status = back;
  }
  runs_out = search.model_calls();
  c.earlier_search_runs += runs_out;
  return status;
}

}  // namespace

int tr_optimise(int argc, const char* const argv[], toolbox_control& c, const toolbox_file_names& names,
                toolbox_case_files& files, template_file_set& /*templates*/, instruction_file_set& instructions,
                known_point_store& store, int& runs_out) {
  return variant_optimise(search_variant::trajectory, argc, argv, c, names, files, instructions, store, runs_out);
}

int mlsl_optimise(int argc, const char* const argv[], toolbox_control& c, const toolbox_file_names& names,
                  toolbox_case_files& files, template_file_set& /*templates*/, instruction_file_set& instructions,
                  known_point_store& store, int& runs_out) {
  return variant_optimise(search_variant::mlsl, argc, argv, c, names, files, instructions, store, runs_out);
}
