#include "run/objective.h"

#include <algorithm>

#include "calibration/calib_objective.h"
#include "core/arrays.h"
#include "run/driver.h"
#include "core/file_object.h"
#include "run/model.h"
#include "core/run_info.h"
#include "run/run_results.h"
#include "run/setup_steps.h"
#include "input/replacement.h"

int objective_evaluations = 1;

double run_for_objective(const std::string& list_file, const std::string& project_file,
                         const std::vector<double>& x, calib_objective& objective, int n, const std::string& option,
                         const model_run& run) {
  ++objective_evaluations;
  run_results record;

  // Written files carry the run's number.
  batch_prefix_on = 1;
  batch_run_number = parallel_run_info.run_id;

  // Without the list the trial values cannot reach the model: running it
  // would score the values of an earlier evaluation.
  run_request request;
  replacement_state& trial = request.replacement;
  if (read_replace_params(trial, list_file) != 0) {
    ++objective.failed_runs;
    return calib_objective::failure_cost;
  }
  const int given = std::min({n, static_cast<int>(x.size()) - 1, static_cast<int>(trial.list.size())});
  for (int k = 1; k <= given; ++k) trial.list[static_cast<std::size_t>(k - 1)].double_value = x[static_cast<std::size_t>(k)];
  trial.on = 1;
  request.project_path = project_file;
  request.results = &record;
  request.option = option;

  const run_outcome outcome = run(request);

  const std::size_t entries_before = objective.results.size();
  const double cost = objective.evaluate(record.values, record.second, parallel_run_info.run_id, n, x);
  // A run stopped by an error is never scored as a good fit, even when the
  // observed events had finished; a run that stopped before it sized the
  // record has no results to score. Its row shows the cost it was given.
  // A run that left no result for an observation (its entry still marked
  // not simulated) scores nothing either: it is a failed evaluation, so a
  // search whose every run gave nothing ends as failed.
  if (outcome.failed || record.empty() || cost == calib_objective::failure_cost) {
    ++objective.failed_runs;
    objective.cost = calib_objective::failure_cost;
    if (objective.results.size() > entries_before) objective.results.back().cost = calib_objective::failure_cost;
    return calib_objective::failure_cost;
  }
  return cost;
}

double run_for_objective(const std::string& list_file, const std::string& project_file,
                         const std::vector<double>& x, calib_objective& objective, int n, const std::string& option) {
  return run_for_objective(list_file, project_file, x, objective, n, option,
                           [](run_request& request) { return run_simulation(std::move(request)); });
}

void alloc_run_results(model& m) {
  if (!m.optimize_on) return;
  if (m.results_record == nullptr) {
    // An OPTIMIZE run without a caller keeps its own record, released with
    // the model.
    if (!guarded_allocation("results_record", [&] { m.own_results = std::make_unique<run_results>(); })) return;
    m.results_record = m.own_results.get();
  }
  run_results& r = *m.results_record;
  const int locations = m.optimize_sed_on ? m.num_stream_outputs : m.num_hydro_points;
  r.count_a = (locations < 0 ? 0 : locations) + 1;
  // Uniform rain is one event, which the start-time step counts only after
  // this step: without it the record would hold no event.
  const int events = (m.num_events < 1 && m.uniform_rain_on) ? 1 : m.num_events;
  r.count_b = events < 0 ? 0 : events;
  // Every entry starts as not simulated; the end of each event fills its own.
  const std::size_t per_location = static_cast<std::size_t>(r.count_a) + 1;
  const std::size_t entries = static_cast<std::size_t>(r.count_a) * static_cast<std::size_t>(r.count_b) + 2;
  guarded_allocation("results_record", [&] {
    r.loc_values.assign(per_location, missing_result);
    r.loc_second.assign(per_location, missing_result);
    r.values.assign(entries, missing_result);
    r.second.assign(entries, missing_result);
  });
}
