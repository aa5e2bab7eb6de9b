#include "calibration/sce.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "core/errors.h"
#include "core/file_clashes.h"
#include "core/run_info.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/project_file.h"
#include "input/replacement.h"
#include "run/driver.h"

namespace {

// The search's log and best point, written after the first evaluations.
constexpr const char* sce_log_name = "sce_log_file.txt";
constexpr const char* sce_best_name = "sce_best.out";

// Largest population the search allows (complexes x points per complex).
constexpr int population_limit = 1320;
// Draws of one coordinate of a mutation point, and of one sub-complex
// position, before the search falls back on a plain choice.
constexpr int max_redraws = 1000;
constexpr double initial_minimum = 99999999.0;

using point_t = std::vector<double>;

// Writes to the output file while it is open.
void out(sce_object& o, const char* fmt, ...) WADRO_PRINTF(2, 3);
void out(sce_object& o, const char* fmt, ...) {
  if (o.output_file.file == nullptr) return;
  va_list args;
  va_start(args, fmt);
  std::vfprintf(o.output_file.file, fmt, args);
  va_end(args);
}

// The numbers after the three path lines, read as whitespace-separated
// tokens whatever the line breaks.
class token_stream {
 public:
  explicit token_stream(std::FILE* file) {
    int c = 0;
    std::string token;
    while ((c = std::getc(file)) != EOF) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        if (!token.empty()) tokens_.push_back(std::move(token));
        token.clear();
      } else {
        token.push_back(static_cast<char>(c));
      }
    }
    if (!token.empty()) tokens_.push_back(std::move(token));
  }
  // A whole token that is an int ("%d"); false (nothing consumed) otherwise.
  bool next_int(int& value) {
    if (at_ >= tokens_.size()) return false;
    const std::string& t = tokens_[at_];
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    ++at_;
    return true;
  }
  // A whole token that is a finite number ("%lf").
  bool next_double(double& value) {
    if (at_ >= tokens_.size()) return false;
    const std::string& t = tokens_[at_];
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    value = v;
    ++at_;
    return true;
  }

 private:
  std::vector<std::string> tokens_;
  std::size_t at_ = 0;
};

// The first token of the next line ("" when the file has no more lines).
std::string first_token_of_line(file_object& f) {
  std::string line;
  std::string token;
  if (read_whole_input_line(line, f) == 1) next_token(line, token);
  return token;
}

void default_sizes(sce_object& o) {
  o.npg = 2 * o.n + 1;
  o.nps = o.n + 1;
  o.nspl = 2 * o.n + 1;
}

// ---- the search ---------------------------------------------------------

struct population {
  std::vector<point_t> x;  // 1-based points
  std::vector<double> f;   // their costs
};

// Sorts points [1, count] by cost, ascending; ties keep their order.
void sort_by_cost(std::vector<point_t>& x, std::vector<double>& f, int count) {
  std::vector<int> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), 1);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return f[a] < f[b]; });
  std::vector<point_t> xs(static_cast<std::size_t>(count) + 1);
  std::vector<double> fs(static_cast<std::size_t>(count) + 1);
  for (int i = 1; i <= count; ++i) {
    xs[i] = std::move(x[order[i - 1]]);
    fs[i] = f[order[i - 1]];
  }
  for (int i = 1; i <= count; ++i) {
    x[i] = std::move(xs[i]);
    f[i] = fs[i];
  }
}

// Statistics of the population's npt points; returns gnrng, the normalised
// geometric range.
double population_statistics(sce_object& o, const population& p, int npt) {
  double log_sum = 0.0;
  for (int j = 1; j <= o.n; ++j) {
    const double range = o.upper[j] - o.lower[j];
    double hi = p.x[1][j];
    double lo = p.x[1][j];
    double sum = 0.0;
    for (int i = 1; i <= npt; ++i) {
      hi = std::max(hi, p.x[i][j]);
      lo = std::min(lo, p.x[i][j]);
      sum += p.x[i][j];
    }
    const double mean = sum / npt;
    double squares = 0.0;
    for (int i = 1; i <= npt; ++i) squares += (p.x[i][j] - mean) * (p.x[i][j] - mean);
    const double variance = std::max(squares / npt, 1e-20);
    o.par_max[j] = hi;
    o.par_min[j] = lo;
    o.par_mean[j] = mean;
    o.par_sd[j] = std::sqrt(variance) / range;
    log_sum += std::log((hi - lo) / range + 1e-20);
  }
  return std::exp(log_sum / o.n);
}

void log_line(sce_object& o, double cost, const point_t& point) {
  if (!o.log_disabled && o.log_file.file != nullptr) {
    std::FILE* f = o.log_file.file;
    std::fprintf(f, "%-5d  %9.4lf %9.4lf  : ", o.counter, cost, o.running_min);
    for (int j = 1; j <= o.n; ++j) std::fprintf(f, " %le", point[j]);
    std::fprintf(f, "\n");
    std::fflush(f);
  }
  ++o.counter;
}

void open_log(sce_object& o) {
  if (o.log_disabled || o.log_file.file != nullptr) return;
  if (!file_open(o.log_file, sce_log_name, "w")) {
    std::printf("Error: unable to open the log file.\n");
    o.log_disabled = 1;
    return;
  }
  std::fprintf(o.log_file.file, "Sim No.   Cost     Minimum Cost:  Parameter Values\n");
}

// Evaluates and logs one point of the evolution; false when the objective
// asked the search to stop (the point is then not logged).
bool evaluate_logged(sce_object& o, const point_t& point, double& cost) {
  cost = sce_objective(o, point);
  if (o.stopped) return false;
  o.running_min = std::min(o.running_min, cost);
  log_line(o, cost, point);
  return true;
}

bool inside_bounds(const sce_object& o, const point_t& point) {
  for (int j = 1; j <= o.n; ++j)
    if (point[j] < o.lower[j] || point[j] > o.upper[j]) return false;
  return true;
}

// A point drawn around the sub-complex's best point with the population's
// spread; each coordinate is redrawn until it lies inside its bounds.
point_t mutation_point(sce_object& o, const point_t& best) {
  point_t point(static_cast<std::size_t>(o.n) + 1, 0.0);
  for (int j = 1; j <= o.n; ++j) {
    const double range = o.upper[j] - o.lower[j];
    bool placed = false;
    for (int draw = 0; draw < max_redraws && !placed; ++draw) {
      const double value = best[j] + o.gasdev.next(o.ran1, o.ran_state) * o.par_sd[j] * range;
      if (value >= o.lower[j] && value <= o.upper[j]) {
        point[j] = value;
        placed = true;
      }
    }
    if (!placed) point[j] = o.lower[j] + o.ran1.next(o.ran_state) * range;
  }
  return point;
}

// One evolution step of a sub-complex of nps points sorted by cost: the
// worst point is replaced by a reflection, a contraction or a mutation.
// False when the search must stop.
bool evolve(sce_object& o, std::vector<point_t>& s, std::vector<double>& sf, int nps) {
  const point_t& worst = s[nps];
  const double fw = sf[nps];
  point_t centroid(static_cast<std::size_t>(o.n) + 1, 0.0);
  for (int j = 1; j <= o.n; ++j) {
    double sum = 0.0;
    for (int i = 1; i < nps; ++i) sum += s[i][j];
    centroid[j] = sum / (nps - 1);
  }
  point_t trial(static_cast<std::size_t>(o.n) + 1, 0.0);
  for (int j = 1; j <= o.n; ++j) trial[j] = 2.0 * centroid[j] - worst[j];
  if (!inside_bounds(o, trial)) trial = mutation_point(o, s[1]);
  double cost = 0.0;
  if (!evaluate_logged(o, trial, cost)) return false;
  if (cost > fw) {
    for (int j = 1; j <= o.n; ++j) trial[j] = centroid[j] - 0.5 * (centroid[j] - worst[j]);
    if (!evaluate_logged(o, trial, cost)) return false;
    if (cost > fw) {
      trial = mutation_point(o, s[1]);
      if (!evaluate_logged(o, trial, cost)) return false;
    }
  }
  s[nps] = std::move(trial);
  sf[nps] = cost;
  return true;
}

// nps distinct positions of a complex of npg points, ascending, chosen with
// the triangular probability that favours the better points.
std::vector<int> subcomplex_positions(sce_object& o) {
  std::vector<int> chosen;
  if (o.nps == o.npg) {
    for (int i = 1; i <= o.npg; ++i) chosen.push_back(i);
    return chosen;
  }
  std::vector<char> taken(static_cast<std::size_t>(o.npg) + 1, 0);
  const double g = o.npg;
  for (int k = 0; k < o.nps; ++k) {
    int position = 0;
    for (int draw = 0; draw < max_redraws && position == 0; ++draw) {
      const double r = o.ran1.next(o.ran_state);
      int candidate = 1 + static_cast<int>(g + 0.5 - std::sqrt((g + 0.5) * (g + 0.5) - g * (g + 1.0) * r));
      candidate = std::clamp(candidate, 1, o.npg);
      if (!taken[candidate]) position = candidate;
    }
    // Never met in practice: the best position not yet chosen.
    for (int i = 1; i <= o.npg && position == 0; ++i)
      if (!taken[i]) position = i;
    taken[position] = 1;
    chosen.push_back(position);
  }
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

// Shuffles: evolves every complex nspl times and writes it back. False when
// the search must stop.
bool evolve_complexes(sce_object& o, population& p) {
  for (int k = 1; k <= o.ngs; ++k) {
    std::vector<point_t> cx(static_cast<std::size_t>(o.npg) + 1);
    std::vector<double> cf(static_cast<std::size_t>(o.npg) + 1, 0.0);
    for (int j = 1; j <= o.npg; ++j) {
      cx[j] = p.x[k + o.ngs * (j - 1)];
      cf[j] = p.f[k + o.ngs * (j - 1)];
    }
    for (int step = 0; step < o.nspl; ++step) {
      const std::vector<int> positions = subcomplex_positions(o);
      std::vector<point_t> s(static_cast<std::size_t>(o.nps) + 1);
      std::vector<double> sf(static_cast<std::size_t>(o.nps) + 1, 0.0);
      for (int i = 1; i <= o.nps; ++i) {
        s[i] = cx[positions[i - 1]];
        sf[i] = cf[positions[i - 1]];
      }
      if (!evolve(o, s, sf, o.nps)) return false;
      cx[positions[o.nps - 1]] = std::move(s[o.nps]);
      cf[positions[o.nps - 1]] = sf[o.nps];
      sort_by_cost(cx, cf, o.npg);
    }
    for (int j = 1; j <= o.npg; ++j) {
      p.x[k + o.ngs * (j - 1)] = std::move(cx[j]);
      p.f[k + o.ngs * (j - 1)] = cf[j];
    }
  }
  return true;
}

void write_values(sce_object& o, const point_t& point, const char* fmt_first) {
  const int first = std::min(o.n, 8);
  for (int j = 1; j <= first; ++j) out(o, fmt_first, point[j]);
  out(o, "\n");
  if (o.n > 8) {
    for (int j = 9; j <= o.n; ++j) out(o, "%10.3lf ", point[j]);
    out(o, "\n");
  }
}

void write_loop(sce_object& o, const population& p, int loop, int npt, double gnrng) {
  out(o, "%5d %5d   %5d %10.3lf %10.3lf %10.3lf\n", loop, o.counter, o.ngs, p.f[1], p.f[npt], gnrng);
  write_values(o, p.x[1], "%10.3lf ");
  if (o.print_flag == 1) {
    out(o, " POPULATION AT LOOP %d\n", loop);
    for (int i = 1; i <= npt; ++i) {
      out(o, "%10.5lf ", p.f[i]);
      write_values(o, p.x[i], "%10.5lf ");
    }
  }
  if (o.output_file.file != nullptr) std::fflush(o.output_file.file);
}

// Drops the last complex: complex k keeps its points, which move to the
// ranks of a population of one complex less.
void drop_last_complex(sce_object& o, population& p) {
  const int remaining = o.ngs - 1;
  population q;
  q.x.resize(static_cast<std::size_t>(o.npg * remaining) + 1);
  q.f.assign(static_cast<std::size_t>(o.npg * remaining) + 1, 0.0);
  for (int k = 1; k <= remaining; ++k) {
    for (int j = 1; j <= o.npg; ++j) {
      q.x[k + remaining * (j - 1)] = std::move(p.x[k + o.ngs * (j - 1)]);
      q.f[k + remaining * (j - 1)] = p.f[k + o.ngs * (j - 1)];
    }
  }
  p = std::move(q);
  o.ngs = remaining;
}

void report_failed_runs(sce_object& o) {
  const int failed = o.objective.failed_runs;
  if (failed <= 0) return;
  const int runs = o.evaluations;
  std::printf("%d of %d model runs failed\n", failed, runs);
  out(o, "%d of %d model runs failed\n", failed, runs);
}

// The objective's own reason for stopping, on the console and in the output.
int stop_on_request(sce_object& o) {
  std::printf("%s", o.objective.stop_message.c_str());
  out(o, "%s", o.objective.stop_message.c_str());
  if (!o.objective.stop_message.empty() && o.objective.stop_message.back() != '\n') {
    std::printf("\n");
    out(o, "\n");
  }
  report_failed_runs(o);
  if (o.output_file.file != nullptr) std::fflush(o.output_file.file);
  return -1;
}

// None of the files the search writes may be one of its inputs: the output
// file, the log and the best point, and with model runs the objective's
// files and the runs' run-time file, those written once the first run has
// switched the run-number prefix on. 0, or 1 after naming both files.
int check_sce_file_clashes(const sce_object& o, const std::string& input_path, const std::string& output_path) {
  std::vector<mode_input> inputs{{input_path, "SCE input file"}};
  std::vector<mode_output> outputs{written_as(output_path)};
  if (o.model_runs) {
    inputs.push_back({o.project_file, "project file"});
    inputs.push_back({o.list_file, "replacement parameter list file"});
    inputs.push_back({o.observation_file, "observation file"});
    const int run = parallel_run_info.run_id;
    for (const char* name : {sce_log_name, sce_best_name}) outputs.push_back(numbered_as(name, run));
    for (const std::string& name : calib_objective::written_files(run)) outputs.push_back(numbered_as(name, run));
    outputs.push_back(numbered_as(run_time_file, run));
  } else {
    for (const char* name : {sce_log_name, sce_best_name}) outputs.push_back(written_as(name));
  }
  return refuse_writing_over_inputs("SCE calibration", outputs, inputs);
}

}  // namespace

// ---- set-up ---------------------------------------------------------------

int SCEIN(sce_object& o, file_object& input) {
  std::printf(" ENTER THE SCEIN SUBROUTINE --- \n");
  o.project_file = first_token_of_line(input);
  if (o.model_runs && !o.project_file.empty()) find_project_folder(o.project_file);
  o.list_file = first_token_of_line(input);
  o.observation_file = first_token_of_line(input);

  token_stream numbers(input.file);
  if (!numbers.next_int(o.max_trials) || !numbers.next_int(o.kstop) || !numbers.next_double(o.min_change_fraction) ||
      !numbers.next_int(o.ngs) || !numbers.next_int(o.seed) || !numbers.next_int(o.defaults_flag) ||
      !numbers.next_int(o.n)) {
    raise_own_message("Error in your input file. The first line must have 7 parameters.\n");
    return -1;
  }
  if (o.seed == 0) o.seed = 3737;
  if (o.n < 1) {
    raise_own_message(format_text("Error in your input file. The number of parameters (%d) must be at least 1.\n", o.n));
    return -1;
  }
  if (o.defaults_flag != 0 && o.defaults_flag != 1) {
    raise_own_message(format_text(
        "Error in your input file. The defaults flag (%d) must be 0 (defaults) or 1 (the values given).\n",
        o.defaults_flag));
    return -1;
  }
  int npg = 0;
  int nps = 0;
  int nspl = 0;
  int min_complexes = 0;
  int start_flag = 0;
  int print_flag = 0;
  if (!numbers.next_int(npg) || !numbers.next_int(nps) || !numbers.next_int(nspl) ||
      !numbers.next_int(min_complexes) || !numbers.next_int(start_flag) || !numbers.next_int(print_flag)) {
    raise_own_message("Error in your input file. The second line must have 6 parameters.\n");
    return -1;
  }
  if (o.defaults_flag == 1) {
    o.npg = npg;
    o.nps = nps;
    o.nspl = nspl;
    o.min_complexes = min_complexes;
    o.start_flag = start_flag;
    o.print_flag = print_flag;
  }
  // The vectors grow with the values actually read, so a huge n in a short
  // file allocates nothing.
  o.start.assign(1, 0.0);
  o.lower.assign(1, 0.0);
  o.upper.assign(1, 0.0);
  for (int i = 1; i <= o.n; ++i) {
    double s = 0.0;
    double lo = 0.0;
    double hi = 0.0;
    if (!numbers.next_double(s) || !numbers.next_double(lo) || !numbers.next_double(hi)) {
      raise_own_message(format_text(
          "Error in your input file. Parameter %d must have a start value, a lower and an upper bound.\n", i));
      return -1;
    }
    if (lo >= hi) {
      raise_own_message(format_text("ERROR:  Lower bound is greater than upper bound for varialbe %d\n", i));
      return -1;
    }
    o.start.push_back(s);
    o.lower.push_back(lo);
    o.upper.push_back(hi);
  }
  return 0;
}

int check_sce_settings(sce_object& o) {
  int warnings = 0;
  if (o.defaults_flag == 0) {
    default_sizes(o);
    o.min_complexes = o.ngs;
    o.start_flag = 0;
    o.print_flag = 0;
  }
  if (o.ngs <= 0 || o.ngs >= population_limit) {
    raise_own_message(
        format_text(" **ERROR** NUMBER OF COMPLEXES IN INITIAL POPULATION %d IS NOT A VALID CHOICE\n", o.ngs));
    o.ready = 0;
    return -1;
  }
  if (o.kstop < 0 || o.kstop >= 20) {
    std::printf(" **WARNING** THE NUMBER OF SHUFFLING LOOPS IN WHICH THE CRITERION VALUE\n");
    std::printf(" MUST CHANGE SHOULD BE GREATER THAN 0 AND LESS THAN 10. kstop = %d WAS\n", o.kstop);
    std::printf(" WAS SPECIFIED.  BUT kstop = 5 WILL BE USED INSTEAD.\n");
    o.kstop = 5;
    ++warnings;
  }
  if (o.min_complexes <= 0 || o.min_complexes > o.ngs) {
    std::printf(" **WARNING** THE MINIMUM NUMBER OF COMPLEXES %d IS NOT A VALID CHOICE.\n", o.min_complexes);
    std::printf(" SET IT TO DEFAULT\n");
    o.min_complexes = o.ngs;
    ++warnings;
  }
  if (o.npg < 2 || o.npg > population_limit / std::max(o.ngs, 1)) {
    std::printf(" **WARNING** THE NUMBER OF POINTS IN A COMPLEX %d IS NOT\n", o.npg);
    std::printf(" A VALID CHOICE, SET IT TO DEFAULT\n");
    o.npg = 2 * o.n + 1;
    ++warnings;
  }
  if (o.nps < 2 || o.nps > o.npg || o.nps > 50) {
    std::printf(" **WARNING** THE NUMBER OF POINTS IN A SUB-COMPLEX %d IS NOT\n", o.nps);
    std::printf(" A VALID CHOICE, SET IT TO DEFAULT\n");
    o.nps = o.n + 1;
    ++warnings;
  }
  if (o.nspl <= 0) {
    std::printf(" **WARNING** THE NUMBER OF EVOLUTION STEPS TAKEN IN EACH COMPLEX\n");
    std::printf(" BEFORE SHUFFLING %d IS NOT A VALID CHOICE, SET IT TO DEFAULT\n", o.nspl);
    o.nspl = o.npg;
    ++warnings;
  }
  if (static_cast<long long>(o.npg) * o.ngs > population_limit) {
    std::printf(" **WARNING** THE NUMBER OF POINTS IN INITIAL POPULATION %d EXCEED\n", o.npg * o.ngs);
    std::printf(" THE POPULATION LIMIT.  SET NGS TO 2, AND NPG, NPS AND NSPL TO DEFAULTS\n");
    o.ngs = 2;
    default_sizes(o);
    ++warnings;
  }
  if (warnings > 0) std::printf(" *** TOTAL NUMBER OF WARNING MESSAGES IS %d\n", warnings);
  return warnings;
}

int sce_open(sce_object& o, const std::string& input_path, const std::string& output_path) {
  o.ready = 0;
  file_object input;
  if (!file_open(input, input_path, "r")) {
    raise_own_message(format_text("Can't open SCE input file %s\n", input_path.c_str()));
    return 0;
  }
  const int read = SCEIN(o, input);
  file_close(input);
  if (read != 0) return 0;
  if (check_sce_settings(o) < 0) return 0;
  // A sub-complex reset to n + 1 points may not fit a complex the input
  // kept: its points could never be chosen.
  if (o.nps > o.npg) {
    raise_own_message(format_text(
        "Error: the number of points in a sub-complex (%d) exceeds the number of points in a complex (%d).\n", o.nps,
        o.npg));
    return 0;
  }
  if (check_sce_file_clashes(o, input_path, output_path) != 0) return 0;
  if (!file_open(o.output_file, output_path, "w")) {
    raise_own_message(format_text("Can't open output file %s\n", output_path.c_str()));
    return 0;
  }
  o.ready = 1;
  return o.ready;
}

int read_sce_observations(sce_object& o) { return o.objective.read_observations(o.observation_file) == 1 ? 1 : -1; }

int check_sce_list(const sce_object& o) {
  replacement_state list;
  if (read_replace_params(list, o.list_file) != 0) {
    raise_own_message(format_text("Error: unable to read the replacement list file %s\n", o.list_file.c_str()));
    return -1;
  }
  if (static_cast<long long>(list.list.size()) != o.n) {
    raise_own_message(
        format_text("Error: the SCE input file gives %d parameters but the replacement list file %s holds %zu.\n",
                    o.n, o.list_file.c_str(), list.list.size()));
    return -1;
  }
  for (std::size_t i = 0; i < list.list.size(); ++i) {
    const replace_param& p = list.list[i];
    if (p.type != replace_type_double) {
      raise_own_message(format_text(
          "Error: parameter %zu of the replacement list file (%s \"%s\") is not a double: its trial values would "
          "never reach the model.\n",
          i + 1, p.key.c_str(), p.format.c_str()));
      return -1;
    }
  }
  return 0;
}

double sce_objective(sce_object& o, const std::vector<double>& point) {
  ++o.evaluations;
  const double cost = o.evaluate ? o.evaluate(point) : calib_objective::failure_cost;
  if (o.model_runs) {
    const parallel_run_info_record& info = o.run_info != nullptr ? *o.run_info : parallel_run_info;
    o.objective.write_summary(info.run_id, info.file_number, info.process_index, info.spare, info.run_divisor,
                              o.max_trials, o.max_trials);
  }
  if (o.objective.stop_search) o.stopped = true;
  // A cost that is not a number would poison every comparison: it counts as
  // the failure cost.
  if (!std::isfinite(cost)) return calib_objective::failure_cost;
  return std::fabs(cost);
}

int SCEUA(sce_object& o) {
  if (!o.ready) {
    raise_own_message("Error: unable to successufully setup SCE-UA. Unable to run.\n");
    return -1;
  }
  std::printf(" ENTER THE SCEUA SUBROUTINE --- \n");
  out(o, "ENTER THE SHUFFLED COMPLEX EVOLUTION GLOBAL SEARCH\n");
  o.ran_state = o.seed > 0 ? -o.seed : o.seed;
  std::printf(" ***  Evolution Loop Number %d\n", 0);

  int npt = o.npg * o.ngs;
  if (o.max_trials < npt) {
    raise_own_message(format_text(
        "Error: maximum number of function calls is less than the number of points in the initial population\n"
        "Increase the number of function calls to at least %d\n",
        npt));
    return -1;
  }
  const std::size_t width = static_cast<std::size_t>(o.n) + 1;
  o.par_max.assign(width, 0.0);
  o.par_min.assign(width, 0.0);
  o.par_mean.assign(width, 0.0);
  o.par_sd.assign(width, 0.0);
  o.counter = 1;
  o.evaluations = 0;
  o.stopped = false;

  // The initial population, evaluated first and logged afterwards.
  population p;
  p.x.resize(static_cast<std::size_t>(npt) + 1);
  p.f.assign(static_cast<std::size_t>(npt) + 1, 0.0);
  const int failed_before = o.objective.failed_runs;
  for (int i = 1; i <= npt; ++i) {
    if (i == 1 && o.start_flag == 1) {
      p.x[i] = o.start;
    } else {
      p.x[i].assign(width, 0.0);
      for (int j = 1; j <= o.n; ++j) p.x[i][j] = o.lower[j] + o.ran1.next(o.ran_state) * (o.upper[j] - o.lower[j]);
    }
    p.f[i] = sce_objective(o, p.x[i]);
    if (o.stopped) return stop_on_request(o);
  }
  o.running_min = initial_minimum;
  for (int i = 1; i <= npt; ++i) o.running_min = std::min(o.running_min, p.f[i]);
  open_log(o);
  for (int i = 1; i <= npt; ++i) log_line(o, p.f[i], p.x[i]);
  if (o.objective.failed_runs - failed_before >= npt) {
    const std::string text = "Error: every model run of the initial population failed.\n";
    out(o, "%s", text.c_str());
    report_failed_runs(o);
    raise_own_message(text);
    return -1;
  }

  sort_by_cost(p.x, p.f, npt);
  double gnrng = population_statistics(o, p, npt);
  bool converged = gnrng <= 0.001;
  double criterion[21] = {};

  for (int loop = 1; o.counter < o.max_trials && !converged; ++loop) {
    std::printf(" ***  Evolution Loop Number %d\n", loop);
    if (!evolve_complexes(o, p)) return stop_on_request(o);
    sort_by_cost(p.x, p.f, npt);
    gnrng = population_statistics(o, p, npt);
    converged = gnrng <= 0.001;
    write_loop(o, p, loop, npt, gnrng);

    if (o.counter >= o.max_trials) {
      std::printf(" *** OPTIMIZATION SEARCH TERMINATED BECAUSE THE LIMIT ON THE\n");
      std::printf(" MAXIMUM NUMBER OF TRIALS %d EXCEEDED.  SEARCH WAS STOPPED AT\n", o.max_trials);
      std::printf(" SUB-COMPLEX %d OF COMPLEX %d IN SHUFFLING LOOP %d ***\n", 0, o.ngs + 1, loop);
      break;
    }
    criterion[20] = p.f[1];
    if (loop >= o.kstop + 1) {
      const double c = criterion[20 - o.kstop];
      const double b = p.f[1];
      // Equal values are no change (a perfect fit stops), never 0 / 0.
      const double change = c == b ? 0.0 : std::fabs(c - b) / (std::fabs(c + b) / 2.0);
      if (change < o.min_change_fraction) {
        out(o, " *** OPTIMIZATION TERMINATED BECAUSE THE CRITERION VALUE HAS NOT\n");
        out(o, " CHANGED %5.2lf PERCENT IN %5d SHUFFLING LOOPS ***\n", o.min_change_fraction * 100.0, o.kstop);
        break;
      }
    }
    for (int slot = 2; slot <= 20; ++slot) criterion[slot - 1] = criterion[slot];
    if (converged) {
      out(o, " *** OPTIMIZATION TERMINATED BECAUSE THE POPULATION HAS CONVERGED INTO\n");
      out(o, "    %5.2lf PERCENT OF THE FEASIBLE SPACE ***\n", gnrng * 100.0);
      break;
    }
    if (o.ngs > o.min_complexes) {
      drop_last_complex(o, p);
      npt = o.npg * o.ngs;
    }
  }

  o.best = p.x[1];
  out(o, " *** PRINT THE FINAL PARAMETER ESTIMATE AND ITS CRITERION VALUE ***\n");
  out(o, "%lf ", p.f[1]);
  for (int j = 1; j <= o.n; ++j) out(o, "%le ", o.best[j]);
  out(o, "\n");
  report_failed_runs(o);
  if (o.output_file.file != nullptr) std::fflush(o.output_file.file);
  return o.counter;
}

void write_sce_best(sce_object& o, int counter) {
  file_object best;
  const bool open = file_open(best, sce_best_name, "w");
  std::printf("The best results of the SCE calibration after %d runs:\n", counter);
  if (open) std::fprintf(best.file, "The best results of the SCE calibration %d runs:\n", counter);
  for (int j = 1; j <= o.n && j < static_cast<int>(o.best.size()); ++j) {
    std::printf("%le\n", o.best[j]);
    if (open) std::fprintf(best.file, "%le\n", o.best[j]);
  }
  file_close_checked(best);
}

int run_sce_search(sce_object& o) {
  const int result = SCEUA(o);
  int status = 0;
  if (result <= 0) {
    raise_own_message("Error: unable to successfully run the SCE method\n");
    status = 1;
  } else {
    write_sce_best(o, result);
  }
  sce_close(o);
  return status;
}

void sce_close(sce_object& o) {
  file_close_checked(o.log_file);
  file_close_checked(o.output_file);
  o.ready = 0;
  for (std::vector<double>* v : {&o.start, &o.lower, &o.upper, &o.best, &o.par_max, &o.par_min, &o.par_mean, &o.par_sd})
    std::vector<double>().swap(*v);
}
