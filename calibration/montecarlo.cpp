/*
 * Scores randomly drawn parameter sets by running the model once per draw and keeps the one whose
 * cost is smallest in absolute value. The constructor reads and checks every input and sets
 * input_read only at its very end, and run() refuses to start without it. run_monte_carlo_sampler
 * ties the steps together: construct, supply the evaluate callback, run, then write the best set.
 * Parameter vectors and bounds are 1-based with an unused element 0, and draws, log columns and
 * replacement keys share the order of the replacement list.
 */
#include "calibration/montecarlo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <set>
#include <utility>

#include "core/errors.h"
#include "core/file_clashes.h"
#include "core/file_object.h"
#include "core/run_info.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/grid_map.h"
#include "input/replacement.h"
#include "run/driver.h"
#include "run/objective.h"

namespace {

// Prints a refusal of the input file; -1.
int refuse(const std::string& text) {
  raise_own_message(text);
  return -1;
}

constexpr const char* best_file_name = "best.out";
// Used both for the check against the inputs and for opening the log, so that the name checked is
// the name written.
std::string log_file_name(int file_number) { return format_text("log_file_p%d.log", file_number); }

}  // namespace

// A constructor cannot return a status, so each failed step prints its message and returns early,
// leaving input_read unset.
montecarlo::montecarlo(int run_count, const std::string& input_path, parallel_run_info_record& info)
    : run_info(info), runs(run_count) {
  if (read_input_file(input_path) != 0) return;
  // Every file the draws write (after the first run, with the run-number
  // prefix) is checked against the inputs before anything is written.
  const int run = parallel_run_info.run_id;
  std::vector<mode_output> outputs{numbered_as(log_file_name(run_info.file_number), run),
                                   numbered_as(best_file_name, run)};
  for (const std::string& name : calib_objective::written_files(run)) outputs.push_back(numbered_as(name, run));
  outputs.push_back(numbered_as(run_time_file, run));
  if (refuse_writing_over_inputs("Monte Carlo draws", outputs,
                                 {{input_path, "Monte Carlo input file"},
                                  {project_file, "project file"},
                                  {list_file, "replacement parameter list file"},
                                  {observation_file, "observation file"}}) != 0)
    return;
  if (!calibration_input_readable(project_file,
                                  "project file " + project_file + " (line 1 of the Monte Carlo input file " + input_path + ")"))
    return;
  // Comes after read_input_file because it needs both n and the name of the list file.
  if (check_list() != 0) return;
  // An observation file that cannot be read, or whose every weight is 0,
  // would score every draw alike: nothing is drawn.
  if (objective.read_observations(observation_file) != 1) {
    raise_own_message(
        format_text("Error: unable to open the observation file for reading or problem while reading it.\n"
                    "Attempted to read file: %s\n",
                    observation_file.c_str()));
    return;
  }
  if (!seed_given) {
    // The run id and the time; reduced to the generator's range.
    const long long raw = static_cast<long long>(run_info.run_id) + static_cast<long long>(std::time(nullptr));
    seed = static_cast<long>(raw % montecarlo_max_seed);
    // A remainder of 0 becomes montecarlo_max_seed, since the seed must be at least 1: negating 0
    // below would not give a negative state.
    if (seed <= 0) seed += montecarlo_max_seed;
  }
  std::printf("Monte Carlo seed: %ld\n", seed);
  // A negative state restarts the generator from the seed.
  ran_state = -static_cast<int>(seed);
  // Only the process with index 0 draws values and writes the log.
  master = run_info.process_index == 0 ? 1 : 0;
  file_number = run_info.file_number;
  current.assign(static_cast<std::size_t>(n) + 1, 0.0);
  best.assign(static_cast<std::size_t>(n) + 1, 0.0);
  input_read = 1;
}

// The log stays open between draws once log_run has opened it, so it is closed here.
montecarlo::~montecarlo() { file_close_checked(log_file); }

// Reads the file strictly by line: three names, the count with an optional seed, then one line of
// bounds per parameter. Returns 0, or -1 once a message has been printed.
int montecarlo::read_input_file(const std::string& path) {
  input_path = path;
  file_object input;
  if (!file_open(input, path, "r")) {
    raise_own_message(format_text("Error: unable to open the Monte Carlo input file %s\n", path.c_str()));
    return -1;
  }
  if (const std::string reason = not_a_regular_file(input.name); !reason.empty()) {
    return refuse(format_text("Error: the Monte Carlo input file %s is %s, not a file of settings.\n", path.c_str(),
                              reason.c_str()));
  }
  const std::string where = "Error: Monte Carlo input file " + path;
  std::string line;
  std::string token;
  // Lines 1 to 3: the first token of each.
  const char* const path_names[] = {"project file", "replacement parameter list file", "observation file"};
  std::string* const paths[] = {&project_file, &list_file, &observation_file};
  // Each name is the first token of its line; whatever follows it on the line is ignored.
  for (int k = 0; k < 3; ++k) {
    if (read_whole_input_line(line, input) != 1 || next_token(line, token) != 1) {
      return refuse(format_text("Error: line %d of the Monte Carlo input file %s must name the %s.\n", k + 1,
                                path.c_str(), path_names[k]));
    }
    *paths[k] = token;
  }
  // Line 4: n and an optional seed.
  int count = 0;
  if (read_whole_input_line(line, input) != 1) {
    return refuse(where + " ends at line 3: line 4 must give the number of parameters (at least 1).\n");
  }
  // Commas separate values in this file ("2,9" is the count 2 and the seed
  // 9; "1,2" the bounds 1 and 2), and the seed and the upper bounds may be
  // left out: a decimal comma there cannot be told from two values. A
  // number after both bounds is refused.
  if (next_token(line, token) != 1) {
    return refuse(where + ", line 4: no number of parameters; line 4 must give the number of parameters (at least "
                          "1).\n");
  }
  if (!whole_token_int(token, count) || count < 1) {
    return refuse(format_text("%s, line 4: the number of parameters is \"%s\"; line 4 must give the number of "
                              "parameters (at least 1).\n",
                              where.c_str(), token.c_str()));
  }
  n = count;
  seed_given = false;
  // A token beginning with # opens a note, so "2 # two layers" gives a count of 2 and no seed, and
  // the constructor then derives one.
  if (next_token(line, token) == 1 && token[0] != '#') {
    int given = 0;
    if (!whole_token_int(token, given) || given < 1 || given > montecarlo_max_seed) {
      return refuse(format_text(
          "Error: the seed on line 4 of the Monte Carlo input file %s (%s) is not a whole number from 1 to %ld.\n",
          path.c_str(), token.c_str(), montecarlo_max_seed));
    }
    seed = given;
    seed_given = true;
  }
  // The bounds grow with the lines actually read, so a huge n in a short
  // file allocates nothing.
  lower.assign(1, 0.0);
  upper.assign(1, 0.0);
  for (int i = 1; i <= n; ++i) {
    const int line_number = 4 + i;
    if (read_whole_input_line(line, input) != 1) {
      return refuse(format_text("%s ends before the bounds of parameter %d of %d (line %d); line 4 gives %d "
                                "parameters.\n",
                                where.c_str(), i, n, line_number, n));
    }
    const std::string text = line;
    double lo = 0.0;
    if (next_token(line, token) != 1 || !whole_token_double(token, lo)) {
      return refuse(format_text("%s, line %d: the line of parameter %d does not begin with its lower bound: \"%s\" is "
                                "not a number.\n",
                                where.c_str(), line_number, i, token.c_str()));
    }
    const std::string lower_token = token;
    // Leaving out the upper bound fixes the parameter: a line holding only 3 gives the range 3 to
    // 3, and every draw returns 3.
    double hi = lo;
    if (next_token(line, token) == 1 && token[0] != '#') {
      if (!whole_token_double(token, hi)) {
        return refuse(format_text("%s, line %d: the upper bound of parameter %d is \"%s\", not a number.\n",
                                  where.c_str(), line_number, i, token.c_str()));
      }
      if (hi < lo) {
        return refuse(format_text("%s, line %d: the upper bound of parameter %d (%s) is below its lower bound (%s).\n",
                                  where.c_str(), line_number, i, token.c_str(), lower_token.c_str()));
      }
      // Two finite bounds can still have a difference that overflows, such as -1e308 and 1e308;
      // the draw multiplies by this difference and would then give no finite value. An infinite
      // bound is refused here as well.
      if (!std::isfinite(hi - lo)) {
        return refuse(format_text("%s, line %d: the range of parameter %d, from %s to %s, is too wide for a number.\n",
                                  where.c_str(), line_number, i, lower_token.c_str(), token.c_str()));
      }
      if (number_after_values(line, token)) {
        return refuse(format_text("%s, line %d: the line of parameter %d holds the number \"%s\" after its two "
                                  "bounds %s.\n",
                                  where.c_str(), line_number, i, token.c_str(), decimal_comma_hint().c_str()));
      }
    }
    lower.push_back(lo);
    upper.push_back(hi);
  }
  // A bounds line after the last parameter's would never be drawn: the
  // number of parameters does not match the lines.
  // Notes (lines of words) after the bounds are no bounds.
  for (int line_number = 5 + n; read_whole_input_line(line, input) == 1; ++line_number) {
    // next_token takes tokens off the string it is given, so it works on a copy and the message
    // can still quote the whole line.
    std::string rest = line;
    double value = 0.0;
    // Blank lines and lines that do not begin with a number are passed over; only a leading number
    // makes a line count as surplus bounds.
    if (next_token(rest, token) != 1 || !leading_double(token, value)) continue;
    return refuse(format_text("%s, line %d: line 4 gives %d parameters, but more lines follow: %s\n", where.c_str(),
                              line_number, n, line.c_str()));
  }
  return 0;
}

// Checks the replacement list against the count from the input file and collects the keys, which
// later head the columns of the log. Returns 0, or -1 after a message.
int montecarlo::check_list() {
  replacement_state list;
  if (read_replace_params(list, list_file) != 0) {
    raise_own_message(format_text("Error: unable to read the replacement list file %s\n", list_file.c_str()));
    return -1;
  }
  if (static_cast<long long>(list.list.size()) != n) {
    raise_own_message(format_text(
        "Error: the Monte Carlo input file gives %d parameters but the replacement list file %s holds %zu.\n"
        "Error: Monte Carlo input file %s, line 4: the number of parameters must be the number of entries of the "
        "replacement list file.\n",
        n, list_file.c_str(), list.list.size(), input_path.c_str()));
    return -1;
  }
  // A draw reaches the model only through a double entry, and a key listed
  // twice takes the first entry's value wherever it stands.
  std::set<std::string> seen;
  keys.clear();
  for (std::size_t i = 0; i < list.list.size(); ++i) {
    const replace_param& p = list.list[i];
    if (p.type != replace_type_double) {
      raise_own_message(
          format_text("Error: parameter %zu of the replacement list file (%s \"%s\") is not a double: its drawn values "
                      "would never reach the model.\n",
                      i + 1, p.key.c_str(), p.format.c_str()));
      return -1;
    }
    // insert reports false in its second member when the key is already present, so one call both
    // tests and records it.
    if (!seen.insert(p.key).second) {
      raise_own_message(
          format_text("Error: the replacement list file %s lists %s twice.\n", list_file.c_str(), p.key.c_str()));
      return -1;
    }
    keys.push_back(p.key);
  }
  return 0;
}

void montecarlo::draw_parameters() {
  // Processes other than the master keep this vector of zeros.
  current.assign(static_cast<std::size_t>(n) + 1, 0.0);
  if (!master) return;
  for (int i = 1; i <= n; ++i) {
    // r from 0 to 32767: a draw never reaches the upper bound unless both
    // bounds are equal.
    const double r = std::floor(ran1.next(ran_state) * 32768.0);
    // With bounds 2 and 10 and a generator value of 0.5, r is 16384 and the draw is 2 + 0.5 * 8 =
    // 6. The largest r, 32767, gives about 9.9998. A range is thus covered in 32768 equal steps,
    // the lower bound included.
    current[static_cast<std::size_t>(i)] = lower[i] + r * (1.0 / 32768.0) * (upper[i] - lower[i]);
  }
}

// Returns 1 when at least one draw succeeded and 0 otherwise; single failed draws are counted and
// reported but do not end the loop.
int montecarlo::run() {
  if (!input_read) {
    std::printf("Error: unable to read the input monte carlo file.\n");
    return 0;
  }
  if (runs <= 0) {
    std::printf("No Monte Carlo draws were asked for (%d runs): no best parameter set is written.\n", runs);
    return 0;
  }
  draws_made = 0;
  failed_draws = 0;
  have_best = false;
  for (int i = 0; i < runs; ++i) {
    draw_parameters();
    // Cleared for each draw so that the reason of an earlier failure is not printed for this one.
    failure_reason.clear();
    // The objective keeps a running count of failed runs, so this draw's failure shows as an
    // increase over the value noted here.
    const int failed_before = objective.failed_runs;
    double cost =
        evaluate ? evaluate(list_file, project_file, current, objective, n, "temp") : calib_objective::failure_cost;
    ++draws_made;
    bool failed = objective.failed_runs > failed_before;
    // Replacing a NaN or infinite cost keeps it out of the log and marks the draw as failed, so it
    // cannot become the best.
    if (!std::isfinite(cost)) {
      failed = true;
      cost = calib_objective::failure_cost;
      if (failure_reason.empty()) failure_reason = "the run gave no finite cost";
    }
    // Tested before logging, so the draw that reveals the mismatch gets no row. The summary is
    // still written before leaving.
    if (objective.stop_search) {
      // The project's results cannot be matched with the observations: no
      // draw can be scored.
      std::printf("%s", objective.stop_message.c_str());
      objective.write_summary(run_info.run_id, file_number, run_info.process_index, run_info.spare,
                              run_info.run_divisor, runs, runs / std::max(run_info.run_divisor, 1));
      raise_own_message("Error: the Monte Carlo draws were stopped: no best parameter set is written.\n");
      return 0;
    }
    // Failed draws are logged too, so the log has a row for every draw that gets this far.
    log_run(cost);
    if (failed) {
      ++failed_draws;
      std::printf("Model run %d failed: %s\n", i + 1,
                  failure_reason.empty() ? "the model stopped on an error" : failure_reason.c_str());
    } else if (!have_best || std::fabs(best_cost) > std::fabs(cost)) {
      // A tie keeps the earlier draw.
      best_cost = cost;
      best = current;
      have_best = true;
    }
    objective.write_summary(run_info.run_id, file_number, run_info.process_index, run_info.spare, run_info.run_divisor,
                            runs, runs / std::max(run_info.run_divisor, 1));
  }
  // A log that lost rows is an error: the mode does not end with success.
  log_failed = !file_writes_ok(log_file);
  if (failed_draws > 0) std::printf("%d of %d model runs failed\n", failed_draws, draws_made);
  if (!have_best) {
    raise_own_message("Error: every model run of the Monte Carlo draws failed: no best parameter set is written.\n");
    return 0;
  }
  return 1;
}

// Opens the log on the first draw rather than in the constructor, so a run refused by the input
// checks leaves no log behind.
void montecarlo::log_run(double cost) {
  if (!master || log_disabled_) return;
  if (log_file.file == nullptr) {
    const std::string name = log_file_name(file_number);
    bool exists = false;
    // The probe needs the resolved name because it calls fopen directly, whereas file_open is
    // given the plain name.
    if (const std::string resolved = written_file_name(name); !resolved.empty()) {
      if (std::FILE* probe = std::fopen(resolved.c_str(), "r")) {
        std::fclose(probe);
        exists = true;
      }
    }
    // An existing log is extended, and its heading is not repeated; the heading is written only
    // when the file is new.
    if (!file_open(log_file, name, exists ? "a" : "w")) {
      std::printf("Warning: unable to open the Monte Carlo log file %s. The draws are not logged.\n", name.c_str());
      // Without this flag every later draw would try to open the file again and repeat the
      // warning.
      log_disabled_ = true;
      return;
    }
    if (!exists) {
      std::fputs("Cost  \t", log_file.file);
      for (const std::string& key : keys) std::fprintf(log_file.file, "%s\t", key.c_str());
      std::fputs("\n", log_file.file);
    }
  }
  std::fprintf(log_file.file, "%lf\t", cost);
  for (int i = 1; i <= n; ++i) std::fprintf(log_file.file, "%le\t", current[static_cast<std::size_t>(i)]);
  std::fputs("\n", log_file.file);
  // Flushed after each row, so the rows so far have left the program's buffer before the next
  // model run starts.
  std::fflush(log_file.file);
}

// Returns false only when best.out was opened but could not be written completely. Having nothing
// to write, or being a run other than number 0, counts as success.
bool montecarlo::write_best() {
  if (!have_best || run_info.run_id != 0) return true;
  std::fflush(stdout);
  std::printf("\n\nBest objective function value: %lf\nParameters:\n ", best_cost);
  for (int i = 1; i <= n; ++i) std::printf("%lf ", best[static_cast<std::size_t>(i)]);
  std::printf("\n");
  file_object f;
  if (!file_open(f, best_file_name, "w")) {
    std::printf("Warning: Unable to open the best.out file. Only printing results to stdout.\n");
    // Not an error, because the values have already been printed to stdout above.
    return true;
  }
  std::fprintf(f.file, "%lf:  ", best_cost);
  for (int i = 1; i <= n; ++i) std::fprintf(f.file, "%le ", best[static_cast<std::size_t>(i)]);
  std::fputs("\n", f.file);
  // A failed write is reported by the file object.
  const bool written = std::fflush(f.file) == 0 && file_writes_ok(f);
  file_close(f);
  return written;
}

int run_monte_carlo_sampler(parallel_run_info_record& info, int runs, const std::string& input_path) {
  montecarlo sampler(runs, input_path, info);
  // The callback captures the sampler by reference to leave a failure reason in it; the sampler
  // outlives it, since it holds the callback itself.
  sampler.evaluate = [&sampler](const std::string& list, const std::string& project, const std::vector<double>& x,
                                calib_objective& objective, int count, const std::string& option) {
    // Stays false if run_for_objective returns without reaching the model, which is how an
    // unreadable list is told from a failed run.
    bool ran = false;
    run_outcome outcome;
    const double cost = run_for_objective(list, project, x, objective, count, option, [&](run_request& request) {
      ran = true;
      outcome = run_simulation(std::move(request));
      return outcome;
    });
    if (!ran) {
      sampler.failure_reason = "the replacement list could not be read";
    } else if (outcome.failed) {
      sampler.failure_reason = "the model stopped on an error";
    } else {
      // Also set after a draw that went well; run() reads the reason only for draws it has found
      // to have failed.
      sampler.failure_reason = "the run left no results";
    }
    return cost;
  };
  // The conventions differ: run() gives 1 for success, while this function returns 0 for success
  // as an exit status.
  if (sampler.run() == 0) return 1;
  const bool best_written = sampler.write_best();
  return best_written && !sampler.log_failed ? 0 : 1;
}
