#include "calibration/calib_objective.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/text_format.h"
#include "core/text_reader.h"

namespace {

// A term takes part in a measure when its weight exceeds this.
constexpr double weight_on = 1e-6;
// A simulated value below this was not simulated.
constexpr double unsimulated = -1e-16;

// The objective's files.
std::string cost_file(int run_id) { return format_text("%d_cost.out", run_id); }
std::string observation_log(int run_id) { return format_text("%d_obs.log", run_id); }
constexpr const char* results_file = "results_all.out";

bool weighted(double weight) { return weight > weight_on; }
bool missing(double value) { return value < unsimulated; }

// The observation lines that the four observation vectors hold.
int entries(const calib_objective& obj) {
  const auto held = [](const std::vector<double>& v) { return v.empty() ? 0 : static_cast<int>(v.size()) - 1; };
  return std::max(0, std::min({obj.num_obs, held(obj.obs_peak), held(obj.peak_weight), held(obj.obs_volume),
                               held(obj.volume_weight)}));
}

// True when the simulated array holds an entry for every observation line.
bool covers(const calib_objective& obj, const std::vector<double>& simulated) {
  return !simulated.empty() && simulated.size() > static_cast<std::size_t>(entries(obj));
}

// A measure without a finite value is reported as the failure cost.
double reported(double value) { return std::isfinite(value) ? value : calib_objective::failure_cost; }

// The largest simulated value of the weighted terms before the first
// unsimulated entry.
double largest_before_missing(const std::vector<double>& simulated, const std::vector<double>& weights, int count) {
  double largest = calib_objective::no_maximum;
  for (int i = 1; i <= count; ++i) {
    const double s = simulated[static_cast<std::size_t>(i)];
    if (missing(s)) break;
    if (weighted(weights[static_cast<std::size_t>(i)]) && s > largest) largest = s;
  }
  return largest;
}

// The four numbers of an observation line, for the messages.
constexpr const char* observation_items[4] = {"observed peak", "peak weight", "observed volume", "volume weight"};

// True when the rest of the file holds nothing but blank lines; otherwise
// line_number is the first line that holds something, and line its text.
// True when no line left in f begins with a number: blank lines and notes
// (lines of words) after the data are no data. Otherwise false with that
// line in line.
bool no_data_lines_left(file_object& f, std::string& line, int& line_number) {
  while (read_whole_input_line(line, f) == 1) {
    ++line_number;
    std::string rest = line;
    std::string token;
    double value = 0.0;
    if (next_token(rest, token) == 1 && leading_double(token, value)) return false;
  }
  return true;
}

int read_observation_lines(calib_objective& obj, file_object& f, const std::string& path) {
  const std::string where = "Error: observation file " + path;
  std::string line;
  std::string token;
  if (read_whole_input_line(line, f) != 1) {
    raise_own_message(where + " is empty: its line 1 must give the number of observation lines.\n");
    return -1;
  }
  int count = 0;
  const number_read first = next_whole_int(line, count, &token);
  if (first != number_read::number) {
    raise_own_message(first == number_read::none
                          ? where + ", line 1: no number of observation lines.\n"
                          : where + ", line 1: the number of observation lines is \"" + token +
                                "\", not a whole number.\n");
    return -1;
  }
  if (count <= 0) {
    raise_own_message(format_text("%s, line 1: the number of observation lines is %d; it must be at least 1.\n",
                                  where.c_str(), count));
    return -1;
  }
  bool any_weight = false;
  int line_number = 1;
  // The vectors grow with the lines actually read, so a huge count in a
  // short file allocates nothing.
  for (int i = 1; i <= count; ++i) {
    if (read_whole_input_line(line, f) != 1) {
      raise_own_message(format_text("%s ends at line %d: line 1 promises %d observation lines, only %d follow.\n",
                                    where.c_str(), line_number, count, i - 1));
      return -1;
    }
    ++line_number;
    double v[4] = {0.0, 0.0, 0.0, 0.0};
    std::string read[4];
    for (int k = 0; k < 4; ++k) {
      const number_read got = next_finite_double(line, v[k], &read[k]);
      token = read[k];
      if (got == number_read::number) continue;
      if (got == number_read::none) {
        print_message("%s, line %d: observation %d has %d of its 4 numbers (observed peak, peak weight, observed "
                      "volume, volume weight).\n",
                      where.c_str(), line_number, i, k);
      } else {
        print_message("%s, line %d: the %s of observation %d is \"%s\", not a number.\n", where.c_str(), line_number,
                      observation_items[k], i, token.c_str());
      }
      raise_input_error(135, "", path);
      return -1;
    }
    if (number_after_values(line, token)) {
      raise_own_message(format_text("%s, line %d: observation %d holds the number \"%s\" after its 4 numbers %s.\n",
                                    where.c_str(), line_number, i, token.c_str(), decimal_comma_hint().c_str()));
      return -1;
    }
    for (int k = 1; k <= 3; k += 2) {
      if (v[k] < 0.0) {
        raise_own_message(format_text("%s, line %d: the %s of observation %d is %s; a weight must not be negative.\n",
                                      where.c_str(), line_number, observation_items[k], i, read[k].c_str()));
        return -1;
      }
      if (weighted(v[k]) && v[k - 1] < 0.0) {
        raise_own_message(format_text("%s, line %d: the %s of observation %d is %s; an observed peak or volume "
                                      "that is weighted must not be negative.\n",
                                      where.c_str(), line_number, observation_items[k - 1], i,
                                      read[k - 1].c_str()));
        return -1;
      }
    }
    obj.obs_peak.push_back(v[0]);
    obj.peak_weight.push_back(v[1]);
    obj.obs_volume.push_back(v[2]);
    obj.volume_weight.push_back(v[3]);
    any_weight = any_weight || weighted(v[1]) || weighted(v[3]);
  }
  // More observation lines than the count would be dropped without a word.
  if (!no_data_lines_left(f, line, line_number)) {
    raise_own_message(format_text("%s, line %d: line 1 promises %d observation lines, but more follow: %s\n",
                                  where.c_str(), line_number, count, line.c_str()));
    return -1;
  }
  if (!any_weight) {
    raise_own_message("Error: no peak or volume in the observation file " + path +
                      " has a weight above 0.000001: every run would cost -1.\n");
    return -1;
  }
  obj.num_obs = count;
  return 1;
}

}  // namespace

bool calibration_input_readable(const std::string& path, const std::string& what) {
  file_object f;
  if (found_file_name(path).empty() || !file_open(f, path, "r")) {
    raise_own_message("Error: the " + what + " cannot be opened.\n");
    return false;
  }
  const std::string reason = not_a_regular_file(f.name);
  file_close(f);
  if (reason.empty()) return true;
  raise_own_message("Error: the " + what + " is " + reason + ", not a file.\n");
  return false;
}

namespace {

// The balance of the heteroscedastic estimator for a transformation value:
// sum w e^2 / sum w e^2 r - 1 with w = O^(2 (lambda - 1)).
struct hmle_terms {
  std::vector<double> observed;  // observed peaks of the peak terms
  std::vector<double> error;     // observed - simulated
  double mean_log = 0.0;         // mean of ln observed

  double weight(std::size_t i, double lambda) const { return std::pow(observed[i], 2.0 * (lambda - 1.0)); }
  // |balance|, or infinity when it has no finite value.
  double imbalance(double lambda) const {
    double top = 0.0;
    double bottom = 0.0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
      const double we2 = weight(i, lambda) * error[i] * error[i];
      top += we2;
      bottom += we2 * std::log(observed[i]) / mean_log;
    }
    const double f = std::fabs(top / bottom - 1.0);
    return std::isfinite(f) ? f : std::numeric_limits<double>::infinity();
  }
  double estimate(double lambda) const {
    double sum = 0.0;
    for (std::size_t i = 0; i < observed.size(); ++i) sum += weight(i, lambda) * error[i] * error[i];
    return sum / static_cast<double>(observed.size()) / std::exp(2.0 * (lambda - 1.0) * mean_log);
  }
};

// Golden-section search on [0.1, 3] for the lambda of smallest |balance|
// among all points evaluated (the first of equal ones).
double best_lambda(const hmle_terms& t) {
  constexpr double short_ratio = 0.381966012;
  constexpr double long_ratio = 0.618033988;
  constexpr double tolerance = 1e-6;
  double a = 0.1;
  double b = 3.0;
  double best = a;
  double best_f = t.imbalance(a);
  const auto consider = [&](double lambda, double f) {
    if (f < best_f) {
      best_f = f;
      best = lambda;
    }
  };
  consider(b, t.imbalance(b));
  double x1 = a + short_ratio * (b - a);
  double x2 = a + long_ratio * (b - a);
  double f1 = t.imbalance(x1);
  double f2 = t.imbalance(x2);
  consider(x1, f1);
  consider(x2, f2);
  // The bracket shrinks by the long ratio each pass: some 31 passes.
  for (int pass = 0; pass < 200 && b - a > tolerance; ++pass) {
    // Keep the side of the interior point with the smaller |balance| and
    // place the new interior point in it.
    const bool left = f1 < f2;
    if (left) {
      b = x2;
      x2 = x1;
      f2 = f1;
    } else {
      a = x1;
      x1 = x2;
      f1 = f2;
    }
    const double x = a + (left ? short_ratio : long_ratio) * (b - a);
    const double f = t.imbalance(x);
    (left ? x1 : x2) = x;
    (left ? f1 : f2) = f;
    consider(x, f);
  }
  return best;
}

}  // namespace

namespace calib_measures {

double hmle(const calib_objective& obj, const std::vector<double>& peaks, const std::vector<double>& volumes) {
  if (!covers(obj, peaks) || !covers(obj, volumes)) return calib_objective::failure_cost;
  const int count = entries(obj);
  int terms = 0;
  for (int i = 1; i <= count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (weighted(obj.peak_weight[k])) {
      if (missing(peaks[k])) return calib_objective::failure_cost;
      ++terms;
    }
    if (weighted(obj.volume_weight[k])) {
      if (missing(volumes[k])) return calib_objective::failure_cost;
      ++terms;
    }
  }
  if (terms == 0) return -1.0;

  hmle_terms t;
  double log_sum = 0.0;
  for (int i = 1; i <= count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (!weighted(obj.peak_weight[k])) continue;
    const double observed = obj.obs_peak[k];
    // The estimator takes logarithms of the observed peaks.
    if (observed <= 0.0) return calib_objective::failure_cost;
    t.observed.push_back(observed);
    t.error.push_back(observed - peaks[k]);
    log_sum += std::log(observed);
  }
  if (t.observed.empty()) return calib_objective::failure_cost;  // volume terms only
  t.mean_log = log_sum / static_cast<double>(t.observed.size());
  if (t.mean_log == 0.0) return calib_objective::failure_cost;
  return reported(t.estimate(best_lambda(t)));
}

double rmse(calib_objective& obj, const std::vector<double>& peaks, const std::vector<double>& volumes) {
  if (!covers(obj, peaks) || !covers(obj, volumes)) return calib_objective::failure_cost;
  obj.update_volume_scale();
  const int count = entries(obj);
  double sum = 0.0;
  for (int i = 1; i <= count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (missing(peaks[k]) || missing(volumes[k])) return calib_objective::failure_cost;
    if (weighted(obj.peak_weight[k])) {
      const double d = peaks[k] - obj.obs_peak[k];
      sum += d * d;
    }
    if (weighted(obj.volume_weight[k])) {
      const double d = (volumes[k] - obj.obs_volume[k]) * obj.volume_scale;
      sum += d * d;
    }
  }
  return reported(std::sqrt(sum));
}

double compute_cost(const calib_objective& obj, const std::vector<double>& peaks, const std::vector<double>& volumes,
                    int run_id) {
  if (!covers(obj, peaks) || !covers(obj, volumes)) return calib_objective::failure_cost;
  file_object f;
  file_open(f, cost_file(run_id), "a");
  std::FILE* out = f.file;  // null when it cannot be opened: the cost is still computed
  const int count = entries(obj);
  double sum = 0.0;
  int points = 0;
  // One term, written as its item ('p' or 'v'); false when it was not
  // simulated. The relative error is the plain difference when the observed
  // value is not above `positive`.
  const auto add_term = [&](char item, double simulated, double observed, double weight, double positive,
                            const char* tail) {
    if (missing(simulated)) return false;
    const double d = simulated - observed;
    if (out != nullptr) std::fprintf(out, "%c:%lf, %lf  %s", item, simulated, d, tail);
    const double relative = observed > positive ? d / observed : d;
    sum += std::fabs(relative * weight);
    ++points;
    return true;
  };
  for (int i = 1; i <= count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // A peak-only entry ends no line.
    if ((weighted(obj.peak_weight[k]) && !add_term('p', peaks[k], obj.obs_peak[k], obj.peak_weight[k], 1e-16, "")) ||
        (weighted(obj.volume_weight[k]) &&
         !add_term('v', volumes[k], obj.obs_volume[k], obj.volume_weight[k], 0.0, "\n"))) {
      file_close(f);
      return calib_objective::failure_cost;
    }
  }
  if (points == 0) {
    file_close(f);
    return -1.0;
  }
  sum = reported(sum);
  if (out != nullptr) {
    std::fprintf(out, "Total Points: %d\n", points);
    std::fprintf(out, "cost: %lf\n", sum);
    std::fputs("-------------------------------------------------------------------------------\n", out);
  }
  file_close(f);
  return sum;
}

double log_error(calib_objective& obj, const std::vector<double>& peaks, const std::vector<double>& volumes) {
  if (!covers(obj, peaks) || !covers(obj, volumes)) return calib_objective::failure_cost;
  obj.update_volume_scale();
  const double scale = obj.volume_scale;
  const int count = entries(obj);
  double sum = 0.0;
  for (int i = 1; i <= count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (missing(peaks[k])) return calib_objective::failure_cost;
    if (weighted(obj.peak_weight[k])) sum += std::fabs(std::log(peaks[k]) - std::log(obj.obs_peak[k]));
    if (missing(volumes[k])) return calib_objective::failure_cost;
    if (weighted(obj.volume_weight[k]))
      sum += std::fabs(std::log(volumes[k] * scale) - std::log(scale * obj.obs_volume[k]));
  }
  return reported(sum);
}

double max_sim_peak(const calib_objective& obj, const std::vector<double>& peaks) {
  if (!covers(obj, peaks)) return calib_objective::no_maximum;
  return largest_before_missing(peaks, obj.peak_weight, entries(obj));
}

double max_sim_volume(const calib_objective& obj, const std::vector<double>& volumes) {
  if (!covers(obj, volumes)) return calib_objective::no_maximum;
  return largest_before_missing(volumes, obj.volume_weight, entries(obj));
}

}  // namespace calib_measures

int calib_objective::read_observations(const std::string& path) {
  // No observations: the four vectors hold only their unused element 0.
  const auto clear = [this] {
    for (std::vector<double>* v : {&obs_peak, &obs_volume, &peak_weight, &volume_weight}) v->assign(1, 0.0);
    num_obs = 0;
  };
  clear();
  observation_path = path;
  file_object f;
  if (!file_open(f, path, "r")) return -1;
  if (const std::string reason = not_a_regular_file(f.name); !reason.empty()) {
    file_close(f);
    raise_own_message("Error: the observation file " + path + " is " + reason + ", not a file of observations.\n");
    return -1;
  }
  const int status = read_observation_lines(*this, f, path);
  file_close(f);
  if (status != 1) clear();
  update_volume_scale();
  return status;
}

void calib_objective::update_volume_scale() {
  const int count = entries(*this);
  double largest_peak = -1.0;
  double largest_volume = -1.0;
  for (int i = 1; i <= count; ++i) {
    largest_peak = std::max(largest_peak, obs_peak[static_cast<std::size_t>(i)]);
    largest_volume = std::max(largest_volume, obs_volume[static_cast<std::size_t>(i)]);
  }
  // Without a positive volume the ratio has no finite value; the volume
  // terms are then left unscaled.
  volume_scale = (count <= 0 || largest_volume <= 0.0) ? 1.0 : largest_peak / largest_volume;
}

double calib_objective::evaluate(const std::vector<double>& peaks, const std::vector<double>& volumes, int run_id,
                                 int n, const std::vector<double>& x) {
  if (!peaks.empty() && !volumes.empty()) {
    // The record holds events x locations results and two spare entries.
    const long long results_count = static_cast<long long>(std::min(peaks.size(), volumes.size())) - 2;
    if (num_obs > results_count) {
      stop_search = true;
      stop_message = format_text(
          "Error: the observation file %s lists %d events and points, but the model run gives only %lld results "
          "(events times output points, the outlet included).\n",
          observation_path.c_str(), num_obs, std::max(0LL, results_count));
      return failure_cost;
    }
  }
  hmle = calib_measures::hmle(*this, peaks, volumes);
  rmse = calib_measures::rmse(*this, peaks, volumes);
  cost = calib_measures::compute_cost(*this, peaks, volumes, run_id);
  max_sim_peak = calib_measures::max_sim_peak(*this, peaks);
  max_sim_volume = calib_measures::max_sim_volume(*this, volumes);
  log_error = calib_measures::log_error(*this, peaks, volumes);

  result_entry entry{cost, hmle, rmse, max_sim_peak, max_sim_volume, {}, log_error, std::max(0, n)};
  entry.params.assign(static_cast<std::size_t>(entry.n) + 1, 0.0);
  const std::size_t given = std::min(static_cast<std::size_t>(entry.n) + 1, x.size());
  for (std::size_t k = 1; k < given; ++k) entry.params[k] = x[k];
  results.push_back(std::move(entry));

  log_observations(peaks, volumes, run_id);
  return cost;
}

void calib_objective::log_observations(const std::vector<double>& peaks, const std::vector<double>& volumes,
                                       int run_id) {
  if (!covers(*this, peaks) || !covers(*this, volumes)) return;
  file_object f;
  if (!file_open(f, observation_log(run_id), "a")) return;
  std::fputs("-------------------------------------------------------\n", f.file);
  std::fputs(
      "Event\tWeight\tObs Peak   \tSim Peak    \tDiff        \tWeight\tObs Vol     \tSim Vol     \tDiff\n",
      f.file);
  const int count = entries(*this);
  for (int i = 1; i <= count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    std::fprintf(f.file, "%-5d\t%-6.2lf\t%-12.2lf\t%-12.2lf\t%-12.2lf\t%-6.2lf\t%-12.2lf\t%-12.2lf\t%-12.2lf\n", i,
                 peak_weight[k], obs_peak[k], peaks[k], obs_peak[k] - peaks[k], volume_weight[k], obs_volume[k],
                 volumes[k], obs_volume[k] - volumes[k]);
  }
  std::fputs("\n\n", f.file);
  file_close(f);
}

std::vector<std::string> calib_objective::written_files(int run_id) {
  return {cost_file(run_id), observation_log(run_id), results_file};
}

void calib_objective::write_summary(int run_id, int /*file_number*/, int process_index, int /*reserved*/,
                                    int /*run_divisor*/, int /*count*/, int /*per_process_count*/) {
  // With one process there is nothing to gather from the others: the rows
  // are this process's entries.
  if (process_index == 0 && run_id == 0) {
    const std::string name = results_file;
    bool exists = false;
    if (const std::string resolved = written_file_name(name); !resolved.empty()) {
      if (std::FILE* probe = std::fopen(resolved.c_str(), "r")) {
        std::fclose(probe);
        exists = true;
      }
    }
    file_object f;
    if (file_open(f, name, exists ? "a" : "w")) {
      if (!exists)
        std::fputs("--Cost--\t----HMLE----\t----RMSE----\t-Log Error--\t--Max Peak--\t--Max Vol---\t: params\n",
                   f.file);
      for (const result_entry& e : results) {
        std::fprintf(f.file, "%-8.2lf\t%-12.4lf\t%-12.2lf\t%-12.6lf\t%-12.2lf\t%-12.2lf\t: ", e.cost, e.hmle, e.rmse,
                     e.log_error, e.max_sim_peak, e.max_sim_volume);
        for (int k = 1; k <= e.n; ++k) std::fprintf(f.file, "%-6.4lf  ", e.params[static_cast<std::size_t>(k)]);
        std::fputs("\n", f.file);
      }
      file_close(f);
    }
  }
  results.clear();
}
