#include "calibration/sce.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <set>

#include "core/errors.h"
#include "core/file_clashes.h"
#include "core/file_object.h"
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
// tokens whatever the line breaks; each keeps its line number for the
// messages. A comma separates nothing here: a decimal comma ("0,5") stays
// in its token and is refused as no number, and a number after the last
// bounds is refused as one too many.
class token_stream {
 public:
  token_stream(std::FILE* file, int first_line) : last_line_(first_line - 1) {
    int c = 0;
    int line = first_line;
    bool line_has_text = false;
    std::string token;
    while ((c = std::getc(file)) != EOF) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        if (!token.empty()) tokens_.push_back({std::move(token), line});
        token.clear();
        if (c == '\n') {
          if (line_has_text) last_line_ = line;
          ++line;
          line_has_text = false;
        }
      } else {
        token.push_back(static_cast<char>(c));
        line_has_text = true;
      }
    }
    if (!token.empty()) tokens_.push_back({std::move(token), line});
    if (line_has_text) last_line_ = line;
  }
  // What the next token holds as an int ("%d"): none at the end; the token
  // is consumed unless none.
  number_read next_int(int& value) {
    if (at_ >= tokens_.size()) return number_read::none;
    return whole_int(tokens_[at_++].text, value) ? number_read::number : number_read::not_a_number;
  }
  // The same for a finite double ("%lf"): the whole token must be one.
  number_read next_double(double& value) {
    if (at_ >= tokens_.size()) return number_read::none;
    const std::string& t = tokens_[at_++].text;
    double v = 0.0;
    if (!leading_double(t, v)) return number_read::not_a_number;
    char* end = nullptr;
    std::strtod(t.c_str(), &end);
    if (*end != '\0') return number_read::not_a_number;
    value = v;
    return number_read::number;
  }
  // The latest token consumed and its line.
  const std::string& token() const { return tokens_[at_ - 1].text; }
  int line() const { return tokens_[at_ - 1].line; }
  // The last line of the file that holds anything.
  int last_line() const { return last_line_; }
  bool at_end() const { return at_ >= tokens_.size(); }
  // The next token not yet consumed (at_end false).
  const std::string& next_text() const { return tokens_[at_].text; }
  int next_line() const { return tokens_[at_].line; }

 private:
  struct located {
    std::string text;
    int line = 0;
  };
  std::vector<located> tokens_;
  std::size_t at_ = 0;
  int last_line_ = 0;
};

// Reads the numbers of an SCE input file in order, naming the file, the
// line and the value in every refusal.
class sce_numbers {
 public:
  sce_numbers(token_stream& tokens, const std::string& path) : tokens_(tokens), path_(path) {}
  // false, after the refusal, when the next token is missing or is not a
  // whole number.
  bool whole(int& value, const std::string& what) {
    return judged(tokens_.next_int(value), what, "a whole number");
  }
  bool finite(double& value, const std::string& what) {
    return judged(tokens_.next_double(value), what, "a number");
  }
  // The line of the latest value read.
  int line() const { return tokens_.line(); }
  // The values that follow form a group named name ("the 7 settings"), or
  // no group (empty name). A refusal of a value of a group that stands on a
  // later line than the group's first value says where the group began: a
  // value missing there shifts the others.
  void begin_group(const std::string& name) {
    group_ = name;
    group_line_ = tokens_.at_end() ? 0 : tokens_.next_line();
  }
  // Refuses with "Error: SCE input file <path>, line <line of the latest
  // value>: <text>"; false.
  bool refuse(const std::string& text) const {
    std::string hint;
    if (!group_.empty() && group_line_ > 0 && tokens_.line() != group_line_) {
      hint = format_text(" %s begin on line %d: does that line miss a number?", group_.c_str(), group_line_);
    }
    return refuse_at(tokens_.line(), text + hint);
  }
  bool refuse_at(int line, const std::string& text) const {
    raise_own_message(format_text("Error: SCE input file %s, line %d: %s\n", path_.c_str(), line, text.c_str()));
    return false;
  }
  const std::string& token() const { return tokens_.token(); }

 private:
  bool judged(number_read got, const std::string& what, const char* kind) {
    if (got == number_read::number) return true;
    if (got == number_read::none) {
      raise_own_message(
          format_text("Error: SCE input file %s ends at line %d before %s.\n", path_.c_str(), tokens_.last_line(),
                      what.c_str()));
      return false;
    }
    return refuse(format_text("%s is \"%s\", not %s.", what.c_str(), tokens_.token().c_str(), kind));
  }
  token_stream& tokens_;
  const std::string& path_;
  std::string group_;
  int group_line_ = 0;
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
      // More evolution steps than runs allowed (a warning at set-up): the
      // loop ends with the runs.
      if (o.nspl > o.max_trials && o.counter >= o.max_trials) break;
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
  const std::string& path = o.input_path.empty() ? input.name : o.input_path;
  const char* const path_names[] = {"project file", "replacement parameter list file", "observation file"};
  std::string* const paths[] = {&o.project_file, &o.list_file, &o.observation_file};
  for (int k = 0; k < 3; ++k) {
    *paths[k] = first_token_of_line(input);
    if (paths[k]->empty()) {
      raise_own_message(format_text("Error: SCE input file %s, line %d: no %s is named; lines 1 to 3 name the "
                                    "project file, the replacement parameter list file and the observation file.\n",
                                    path.c_str(), k + 1, path_names[k]));
      return -1;
    }
    if (k == 0 && o.model_runs) find_project_folder(o.project_file);
  }

  token_stream tokens(input.file, 4);
  sce_numbers numbers(tokens, path);
  // The seven settings, then the six complex sizes; line breaks between
  // the numbers are not significant.
  numbers.begin_group("The 7 settings");
  if (!numbers.whole(o.max_trials, "setting 1 of 7 (the maximum number of runs)")) return -1;
  if (o.max_trials < 1) {
    numbers.refuse(format_text("the maximum number of runs is %s; it must be at least 1.", numbers.token().c_str()));
    return -1;
  }
  o.max_trials_line = numbers.line();
  if (!numbers.whole(o.kstop, "setting 2 of 7 (kstop, the shuffling loops in which the best cost must change)"))
    return -1;
  if (!numbers.finite(o.min_change_fraction, "setting 3 of 7 (the fraction by which the best cost must change)"))
    return -1;
  if (o.min_change_fraction < 0.0) {
    numbers.refuse(format_text("the fraction by which the best cost must change is %s; it must not be negative.",
                               numbers.token().c_str()));
    return -1;
  }
  if (!numbers.whole(o.ngs, "setting 4 of 7 (the number of complexes)")) return -1;
  if (o.ngs <= 0 || o.ngs >= population_limit) {
    std::printf(" **ERROR** NUMBER OF COMPLEXES IN INITIAL POPULATION %d IS NOT A VALID CHOICE\n", o.ngs);
    numbers.refuse(format_text("the number of complexes is %s; it must lie between 1 and %d.",
                               numbers.token().c_str(), population_limit - 1));
    return -1;
  }
  if (!numbers.whole(o.seed, "setting 5 of 7 (the seed)")) return -1;
  if (!numbers.whole(o.defaults_flag, "setting 6 of 7 (the defaults flag)")) return -1;
  if (o.defaults_flag != 0 && o.defaults_flag != 1) {
    numbers.refuse(format_text("the defaults flag is %s; it must be 0 (defaults) or 1 (the values given).",
                               numbers.token().c_str()));
    return -1;
  }
  if (!numbers.whole(o.n, "setting 7 of 7 (the number of parameters)")) return -1;
  if (o.n < 1) {
    numbers.refuse(format_text("the number of parameters is %s; it must be at least 1.", numbers.token().c_str()));
    return -1;
  }
  o.n_line = numbers.line();
  if (o.seed == 0) o.seed = 3737;

  const char* const size_names[] = {"the points in a complex", "the points in a sub-complex",
                                    "the evolution steps of a complex between shuffles", "the minimum number of complexes",
                                    "the start flag", "the print flag"};
  int sizes[6] = {0, 0, 0, 0, 0, 0};
  int size_lines[6] = {0, 0, 0, 0, 0, 0};
  numbers.begin_group("The 6 complex sizes");
  for (int k = 0; k < 6; ++k) {
    if (!numbers.whole(sizes[k], format_text("complex size %d of 6 (%s)", k + 1, size_names[k]))) return -1;
    size_lines[k] = numbers.line();
  }
  if (o.defaults_flag == 1) {
    for (int k = 4; k < 6; ++k) {
      if (sizes[k] != 0 && sizes[k] != 1) {
        numbers.refuse_at(size_lines[k], format_text("%s is %d; it must be 0 or 1.", size_names[k], sizes[k]));
        return -1;
      }
    }
    o.npg = sizes[0];
    o.nps = sizes[1];
    o.nspl = sizes[2];
    o.min_complexes = sizes[3];
    o.start_flag = sizes[4];
    o.print_flag = sizes[5];
    o.nspl_line = size_lines[2];
  }
  numbers.begin_group("");
  // The vectors grow with the values actually read, so a huge n in a short
  // file allocates nothing.
  o.start.assign(1, 0.0);
  o.lower.assign(1, 0.0);
  o.upper.assign(1, 0.0);
  for (int i = 1; i <= o.n; ++i) {
    double v[3] = {0.0, 0.0, 0.0};
    const char* const value_names[] = {"the start value", "the lower bound", "the upper bound"};
    std::string read[3];
    for (int k = 0; k < 3; ++k) {
      if (!numbers.finite(v[k], format_text("%s of parameter %d of %d", value_names[k], i, o.n))) return -1;
      read[k] = numbers.token();
    }
    const double s = v[0];
    const double lo = v[1];
    const double hi = v[2];
    if (lo >= hi) {
      std::printf("ERROR:  Lower bound is greater than upper bound for varialbe %d\n", i);
      numbers.refuse(format_text("parameter %d has the lower bound %s and the upper bound %s; the lower bound must "
                                 "be below the upper bound.",
                                 i, read[1].c_str(), read[2].c_str()));
      return -1;
    }
    if (!std::isfinite(hi - lo)) {
      numbers.refuse(format_text("the range of parameter %d, from %s to %s, is too wide for a number.", i,
                                 read[1].c_str(), read[2].c_str()));
      return -1;
    }
    if (s < lo || s > hi) {
      // Only a search that starts from the given values (start flag 1)
      // uses them; otherwise the value is read and never used.
      const bool used = o.defaults_flag == 1 && sizes[4] == 1;
      if (used) {
        numbers.refuse(format_text("the start value of parameter %d, %s, lies outside its bounds %s and %s.", i,
                                   read[0].c_str(), read[1].c_str(), read[2].c_str()));
        return -1;
      }
      std::printf("Warning: SCE input file %s, line %d: the start value of parameter %d, %s, lies outside its bounds "
                  "%s and %s; with the start flag 0 it is not used.\n",
                  path.c_str(), numbers.line(), i, read[0].c_str(), read[1].c_str(), read[2].c_str());
    }
    o.start.push_back(s);
    o.lower.push_back(lo);
    o.upper.push_back(hi);
  }
  // More numbers than the parameters take: the number of parameters does
  // not match the bounds given. Words after the last bounds (a note on
  // their line or on lines after them) are no values and are not read.
  double next_value = 0.0;
  if (!tokens.at_end() && leading_double(tokens.next_text(), next_value)) {
    numbers.refuse_at(tokens.next_line(),
                      format_text("\"%s\" follows the bounds of the last parameter; line %d gives %d parameters.",
                                  tokens.next_text().c_str(), o.n_line, o.n));
    return -1;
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

int sce_read_setup(sce_object& o, const std::string& input_path, const std::string& output_path) {
  o.ready = 0;
  o.input_path = input_path;
  file_object input;
  if (!file_open(input, input_path, "r")) {
    raise_own_message(format_text("Can't open SCE input file %s\n", input_path.c_str()));
    return 0;
  }
  if (const std::string reason = not_a_regular_file(input.name); !reason.empty()) {
    file_close(input);
    raise_own_message(format_text("Can't open SCE input file %s\nError: the SCE input file %s is %s, not a file of "
                                  "settings.\n",
                                  input_path.c_str(), input_path.c_str(), reason.c_str()));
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
  // The initial population must fit the runs allowed, and so must the
  // evolution steps of one complex: a shuffling loop is never cut short.
  const int npt = o.npg * o.ngs;
  if (o.max_trials < npt) {
    raise_own_message(format_text(
        "Error: maximum number of function calls is less than the number of points in the initial population\n"
        "Increase the number of function calls to at least %d\n"
        "Error: SCE input file %s, line %d: the maximum number of runs, %d, is less than the %d points of the initial "
        "population (%d complexes of %d points).\n",
        npt, input_path.c_str(), o.max_trials_line, o.max_trials, npt, o.ngs, o.npg));
    return 0;
  }
  if (o.nspl > o.max_trials) {
    // Valid, but a shuffling loop would outlast the runs allowed: the
    // evolution then stops when they are used up.
    std::printf("Warning: SCE input file %s, line %d: the evolution steps of a complex between shuffles, %d, exceed "
                "the maximum number of runs, %d; the search stops after %d runs.\n",
                input_path.c_str(), o.nspl_line, o.nspl, o.max_trials, o.max_trials);
  }
  if (check_sce_file_clashes(o, input_path, output_path) != 0) return 0;
  return 1;
}

int sce_open_output(sce_object& o, const std::string& output_path) {
  o.ready = 0;
  if (!file_open(o.output_file, output_path, "w")) {
    raise_own_message(format_text("Can't open output file %s\n", output_path.c_str()));
    return 0;
  }
  o.ready = 1;
  return o.ready;
}

int sce_open(sce_object& o, const std::string& input_path, const std::string& output_path) {
  if (sce_read_setup(o, input_path, output_path) == 0) return 0;
  return sce_open_output(o, output_path);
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
        format_text("Error: the SCE input file gives %d parameters but the replacement list file %s holds %zu.\n"
                    "Error: SCE input file %s, line %d: the number of parameters must be the number of entries of "
                    "the replacement list file.\n",
                    o.n, o.list_file.c_str(), list.list.size(), o.input_path.c_str(), o.n_line));
    return -1;
  }
  // A trial value reaches the model only through a double entry, and a key
  // listed twice takes the first entry's value wherever it stands.
  std::set<std::string> seen;
  for (std::size_t i = 0; i < list.list.size(); ++i) {
    const replace_param& p = list.list[i];
    if (p.type != replace_type_double) {
      raise_own_message(format_text(
          "Error: parameter %zu of the replacement list file (%s \"%s\") is not a double: its trial values would "
          "never reach the model.\n",
          i + 1, p.key.c_str(), p.format.c_str()));
      return -1;
    }
    if (!seen.insert(p.key).second) {
      raise_own_message(
          format_text("Error: the replacement list file %s lists %s twice.\n", o.list_file.c_str(), p.key.c_str()));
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
