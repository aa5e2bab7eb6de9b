// The multistart (-ms) and trajectory-repulsion (-tr) global searches: the
// pre-inversion sample runs from random starts, then local searches from
// every sample (multistart) or from starts chosen far from the points
// already visited (trajectory repulsion). Runs are sequential.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/calibration_modes.h"
#include "calibration/global_search.h"
#include "calibration/numerics.h"
#include "calibration/toolbox_drivers.h"
#include "calibration/toolbox_runs.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "output/output_access.h"
#include "run/messages.h"

namespace {

const char* const results_title = "\n\n                   RESULTS OF CT OPTIMIZATION RUNS\n\n\n";

// What both drivers hold from their input file to the end.
struct global_run {
  toolbox_case k;
  file_object record;  // slm_tov_ms1.rec or slm_tov_ms2.rec
  file_object parameters_prn;
  seed_source seeds;
  // Filled by sample_runs and read by both searches; a sample's place in the store ties together
  // its start vector, failed flag, total and group values.
  sample_store samples;
  // Running total of model runs. The sample phase hands it to run_sample, and the trajectory
  // search then adds the runs of each local search.
  int model_calls = 0;
  double rlambda1 = 0.0;  // the control file's starting lambda

  // Closes every file once; the first failure's status when status is 0.
  int finish(int status) {
    // All four closes come before the test of status, so a search that stopped early still has its
    // files closed. A nonzero status passed in outranks a close failure, and among the closes the
    // case's status outranks that of the seeds. The two file_close_checked calls do not feed the
    // returned status.
    const int close_status = close_toolbox_case(k);
    const int seeds_status = close_seed_source(seeds);
    file_close_checked(record);
    file_close_checked(parameters_prn);
    if (status != 0) return status;
    return close_status != 0 ? close_status : seeds_status;
  }
};

bool open_written(file_object& f, const char* name) {
  if (open_plain(f, name, "w")) return true;
  raise_own_message(format_text("Error: cannot open %s for writing.\n", name));
  return false;
}

void print_banner(const char* method, const char* user) {
  print_console(format_text("\nUsing the %s stochastic global optimization method,\n", method) +
                "as implemented directly in WADRO, to calibrate the current WADRO model.\n" +
                format_text("%s uses the (Secant) Levenberg-Marquardt local search method,\n", user) +
                "as implemented directly in WADRO, for local search.\n\n");
}

// The sample runs: N samples from the running seed; the header goes to the
// record after the first run, a row after every run. Multistart also writes
// each vector to "parameters.prn".
int sample_runs(global_run& g, int argc, const char* const argv[], unsigned seed, int count, const std::string& header,
                const char* value_format, bool parameter_file) {
  toolbox_control& c = g.k.c;
  unsigned running = seed;
  // Each pass gets a generator seed, runs one sample and writes its rows. Any nonzero status ends
  // the batch at once, so after a return of 0 the store holds count samples with matching rows in
  // the record.
  for (int s = 0; s < count; ++s) {
    int generator_seed = 0;
    int status = next_sample_seed(g.seeds, running, generator_seed);
    if (status == 0) status = run_sample(g.k, argc, argv, generator_seed, g.samples, g.model_calls);
    // The size test asks whether run_sample stored a vector in this pass: at s = 0 the store must
    // hold exactly 1 entry, at s = 1 exactly 2. It therefore relies on the store being empty on
    // entry, and it keeps start.back() from being taken from an earlier pass.
    if (parameter_file && g.samples.size() == s + 1) {
      std::string line;
      const std::vector<double>& start = g.samples.start.back();
      for (int i = 1; i <= c.NPAR; ++i)
        line += format_text("%.12E\t", shown_value(c.params[static_cast<std::size_t>(i)], start[static_cast<std::size_t>(i)]));
      put_text(g.parameters_prn, line + "\n");
    }
    // Tested after the parameter row is written, so a vector that was stored before the batch
    // stopped still reaches parameters.prn. The record gets no row for it.
    if (status != 0) return status;
    // If the first pass returns a nonzero status, neither the header nor the column line is
    // written.
    if (s == 0) put_text(g.record, header + column_line(c, true));
    put_text(g.record, sample_row(c, g.samples, s, value_format, true));
  }
  return 0;
}

// Every sample run failed: no local search can start.
int no_usable_sample(global_run& g) {
  // A flag of 0 marks a sample whose run succeeded, and one such sample is enough to go on. The
  // return value 0 then lets the caller continue; 1 stops it before any local search.
  if (std::find(g.samples.failed.begin(), g.samples.failed.end(), 0) != g.samples.failed.end()) return 0;
  const std::string text = "Error: every pre-inversion sample run failed; no local search can be started.\n";
  // The same text goes to the record and to the console message, so the record explains why it
  // ends without inversion results.
  put_text(g.record, "\n" + text);
  raise_own_message(text);
  return 1;
}

// The parameters take a stored vector; lambda starts afresh.
void start_from(global_run& g, const std::vector<double>& start) {
  toolbox_control& c = g.k.c;
  // Both arrays are used from entry 1, entry 0 being unused. The second bound stops the copy at
  // the end of a shorter stored vector, in which case the remaining parameters keep their present
  // values.
  for (int i = 1; i <= c.NPAR && i < static_cast<int>(start.size()); ++i)
    c.params[static_cast<std::size_t>(i)].PARVAL1 = start[static_cast<std::size_t>(i)];
  // The control data are shared by successive searches, so lambda is put back to the value saved
  // by global_driver. Without this a search could begin with the lambda left by the one before it.
  c.RLAMBDA1 = g.rlambda1;
}

std::string heading(int run) { return format_text(" Results of CT inversion run number %d --->\n\n", run); }

const char* const failed_search_line = " This CT inversion ended with a failed model run.\n\n";

// Runs one local search per usable sample, in the order the samples were drawn. The sample phase
// must finish and its seeds file must close without error before the first search starts.
int multistart_search(global_run& g, int argc, const char* const argv[], unsigned seed, int count) {
  toolbox_control& c = g.k.c;
  if (!open_written(g.parameters_prn, "parameters.prn")) return 1;
  if (open_seed_source_for_writing(g.seeds) != 0) return 1;
  const std::string header = "                        CT_MS1 CONTROL INFORMATION\n\n" +
                             format_text("Input unsigned long random seed                             : %u\n", seed) +
                             format_text("Number of pre-inversion runs to carry out                   : %d\n", count) +
                             format_text("Name of existing control file : %s\n\n", g.k.names.case_name.c_str()) +
                             "                   RESULTS OF PRE-INVERSION SAMPLE RUNS\n\n";
  int status = sample_runs(g, argc, argv, seed, count, header, "%lf\t", true);
  // Closed here and not left to finish, so a failure to complete the seeds file is noticed before
  // time is spent on local searches.
  if (status == 0) status = close_seed_source(g.seeds);
  if (status == 0) status = no_usable_sample(g);
  if (status != 0) return status;

  put_text(g.record, results_title);
  // Every search starts from its own sample: a restart flag is not handed
  // on, so no search resumes from a restart file left by another.
  const int search_argc = std::min(argc, 3);
  // Each sample gets one block in the record, whether it can be searched or not. Run number s + 1
  // therefore matches the sample row of the same position: if sample 2 of 3 failed, the headings
  // still read 1, 2 and 3.
  for (int s = 0; s < count; ++s) {
    const auto at = static_cast<std::size_t>(s);
    if (g.samples.failed[at] != 0) {
      put_text(g.record, heading(s + 1) + " No CT inversion: the sample run failed.\n\n\n\n");
      continue;
    }
    start_from(g, g.samples.start[at]);
    status = slm_optimise(search_argc, argv, c, g.k.names, g.k.files, g.k.templates, g.k.instructions);
    // A failed model run costs this one search and the loop moves on to the next sample. The other
    // nonzero statuses end the whole calibration just below.
    if (status == toolbox_run_failed) {
      put_text(g.record, heading(s + 1) + failed_search_line + "\n\n");
      continue;
    }
    if (status != 0) return status;
    // The report takes c as the search left it, so it has to be written before start_from loads
    // the next sample. The start vector, total and group values passed along are those of the
    // sample, for comparison.
    put_text(g.record, heading(s + 1) + inversion_report(c, g.samples.start[at], g.samples.total[at],
                                                         g.samples.group_phi[at], report_style::fixed));
  }
  // Zero means that the loop went through all samples. It does not promise that a local search
  // succeeded; the blocks in the record tell that.
  return 0;
}

struct tr_settings {
  std::string mode_word;
  unsigned seed = 0;
  int count = 0;
  int max_inversions = 0;
  // Limit on consecutive inversions without a sufficient improvement; reaching it ends the search
  // before max_inversions.
  int no_improvement = 0;
  // Relative drop that counts as an improvement: with 0.01 a total must fall below 99 percent of
  // the best so far.
  double fraction = 0.0;
};

// The order of the reads is the order of the values in the input file. Each step runs only while
// status is 0, so the first error is the one reported and later values are left at their defaults.
int read_tr_settings(global_input_file& in, tr_settings& t) {
  int status = in.read_word(t.mode_word, "the seed mode word");
  // The comparison is exact, so a lower-case "y" is refused.
  if (status == 0 && t.mode_word != "Y" && t.mode_word != "N") {
    raise_own_message(format_text("Error: the seed mode word must be \"Y\" or \"N\" in %s (it is \"%s\").\n",
                                  in.name().c_str(), t.mode_word.c_str()));
    status = 1;
  }
  if (status == 0) status = in.read_unsigned(t.seed, "the random seed");
  if (status == 0) status = in.read_int(t.count, "the number of pre-inversion runs");
  if (status == 0) status = in.read_int(t.max_inversions, "the maximum number of CT inversions");
  if (status == 0) status = in.read_int(t.no_improvement, "the number of CT runs with no improvement");
  if (status == 0) status = in.read_double(t.fraction, "the improvement fraction");
  if (status == 0) status = check_at_least(t.count, 1, "the number of pre-inversion runs", in.name());
  if (status == 0) status = check_at_least(t.max_inversions, 1, "the maximum number of CT inversions", in.name());
  if (status == 0) status = check_at_least(t.no_improvement, 1, "the number of CT runs with no improvement", in.name());
  return status;
}

// Runs the samples, then repeats a cycle: choose a start, search from it, report, and update the
// best total. The cycle ends when no start is left, when max_inversions is reached, or after
// enough inversions in a row without improvement.
int trajectory_search(global_run& g, int argc, const char* const argv[], const tr_settings& t) {
  toolbox_control& c = g.k.c;
  print_console("This program will either generate or read seeds associated with\n"
                "random sampling - the ability to read thus precludes having\n"
                "to recompute previously computed pre-inversion runs.\n\n");
  if (open_seed_source(g.seeds, t.mode_word) != 0) return 1;
  const std::string header =
      "                        CT_MS2 CONTROL INFORMATION\n\n" +
      format_text("Input unsigned long random seed                             : %u\n", t.seed) +
      format_text("Number of pre-inversion runs to carry out                   : %d\n", t.count) +
      format_text("Maximum number of CT inversions to carry out                : %d\n", t.max_inversions) +
      format_text("Number of CT runs with no objective function improvement    : %d\n", t.no_improvement) +
      format_text("Improvement fraction judged to be negligible                : %lf\n", t.fraction) +
      format_text("Name of existing control file : %s\n\n", g.k.names.case_name.c_str()) +
      "                   RESULTS OF PRE-INVERSION SAMPLE RUNS\n\n";
  int status = sample_runs(g, argc, argv, t.seed, t.count, header, "%.10E\t", false);
  if (status == 0) status = close_seed_source(g.seeds);
  if (status == 0) status = no_usable_sample(g);
  if (status != 0) return status;

  // The samples by ascending total (failed ones are never a start).
  std::vector<double> totals(static_cast<std::size_t>(t.count) + 1, 0.0);
  // indexx works on entries 1 to n, so the totals are shifted up by one place.
  for (int s = 0; s < t.count; ++s) totals[static_cast<std::size_t>(s) + 1] = g.samples.total[static_cast<std::size_t>(s)];
  std::vector<int> index(static_cast<std::size_t>(t.count) + 1, 0);
  calib_nr::indexx(t.count, totals, index);
  std::vector<int> order;
  // Back to sample positions counted from 0. Totals 5, 2, 9 give the index 2, 1, 3 and so the
  // order 1, 0, 2: the second sample comes first.
  for (int s = 1; s <= t.count; ++s) order.push_back(index[static_cast<std::size_t>(s)] - 1);
  put_text(g.record, results_title);

  known_point_store store;
  // One flag per sample, set when it becomes a start, so that tr_next_start can pass over it
  // later.
  std::vector<char> used(static_cast<std::size_t>(t.count), 0);
  bool have_best = false;
  double best_total = 0.0;
  int best_run = 0;
  int no_improvement = 0;
  for (int m = 1; m <= t.max_inversions; ++m) {
    const int s = tr_next_start(c, g.samples, order, used, store);
    if (s < 0) break;  // every sample has been a start
    const auto at = static_cast<std::size_t>(s);
    used[at] = 1;
    // The start joins the known points before the search runs, so both tr_optimise and the next
    // choice of a start see it as visited, even if this search fails.
    store.points.push_back(g.samples.start[at]);
    start_from(g, g.samples.start[at]);
    int runs = 0;
    status = tr_optimise(argc, argv, c, g.k.names, g.k.files, g.k.templates, g.k.instructions, store, runs);
    // Added before the status is examined, so the runs of a failed search are included in the
    // total printed in its block.
    g.model_calls += runs;
    const bool failed = status == toolbox_run_failed;
    if (status != 0 && !failed) return status;
    // A search whose first run failed evaluated nothing: no block values.
    const bool evaluated = !failed || runs > 1;
    std::string block = heading(m);
    if (failed) block += failed_search_line;
    if (evaluated)
      block += inversion_report(c, g.samples.start[at], g.samples.total[at], g.samples.group_phi[at],
                                report_style::exponent);
    block += format_text(" Number of model runs for latest CT run   = %d\n", runs) +
             format_text(" Total number of model calls so far       = %d\n", g.model_calls) + "\n\n\n\n";
    put_text(g.record, block);

    if (evaluated) {
      const double total = current_total(c);
      // Compared with the best before it is updated. With fraction 0.01 and a best of 100, a total
      // of 98 resets the count, while 99.5 raises it by one and yet becomes the new best just
      // below. The first evaluated search has nothing to compare with and leaves the count at 0.
      if (have_best) no_improvement = total < (1.0 - t.fraction) * best_total ? 0 : no_improvement + 1;
      if (!have_best || total < best_total) {
        best_total = total;
        best_run = m;
      }
      have_best = true;
    } else if (have_best) {
      // Failures before the first evaluated search are not counted, so they cannot end the process
      // through the no-improvement limit; max_inversions still bounds them.
      ++no_improvement;
    }
    // Equality is sufficient because the count grows by at most one per pass and the limit was
    // checked to be at least 1.
    if (have_best && no_improvement == t.no_improvement) break;
  }
  std::string closing = "\n\n\n\n                   RESULTS OF GLOBAL SEARCH PROCESS\n\n";
  if (have_best) {
    closing += format_text("The global search process yielded a total objective function value of %lf\n", best_total) +
               format_text("This value was obtained from inversion run number %d\n\n", best_run);
  } else {
    closing += "No CT inversion run yielded an objective function value.\n\n";
  }
  put_text(g.record, closing);
  // Tested after the closing text is written, so the record is complete even when the status is 1.
  if (!have_best) {
    raise_own_message("Error: every CT inversion run failed.\n");
    return 1;
  }
  return 0;
}

// The steps both drivers share around their own search: the input file
// (read whole before anything else), the common set-up, the record file.
// written: the search's files besides the record, once the input is read.
template <class Read, class Written, class Search>
int global_driver(int argc, const char* const argv[], toolbox_mode mode, const char* input_name,
                  const char* record_name, Read read, Written written, Search search) {
  // Refused input returns before global_run exists, so nothing needs closing and a record from an
  // earlier calibration is not overwritten.
  global_input_file in;
  if (in.open(input_name) != 0 || read(in) != 0) return 1;
  global_run g;
  // The record and the search's other files are opened only after the
  // set-up has checked that none of them is one of the case's inputs.
  g.k.mode_files = written();
  // The record joins the names from written(), so the set-up checks it too. For multistart the
  // list becomes the record, parameters.prn and the seeds file.
  g.k.mode_files.insert(g.k.mode_files.begin(), record_name);
  // The set-up decides through proceed, not through its status, whether the search runs. When it
  // stays false, the set-up's own status goes straight to finish.
  bool proceed = false;
  int status = set_up_toolbox_case(g.k, argc, argv, mode, proceed);
  if (proceed) {
    // Must be saved before the search starts, since start_from restores lambda from this copy for
    // each local search.
    g.rlambda1 = g.k.c.RLAMBDA1;
    status = open_written(g.record, record_name) ? search(g) : 1;
  }
  return g.finish(status);
}

}  // namespace

// seed and count are shared by reference between the reading step and the search step. This works
// because global_driver calls read before search and both finish before this function returns.
int multistart_calibrate(int argc, const char* const argv[]) {
  if (toolbox_arguments_missing(argc, toolbox_mode::multistart)) return 1;
  print_banner("multistart", "Multistart");
  unsigned seed = 0;
  int count = 0;
  return global_driver(
      argc, argv, toolbox_mode::multistart, "ms.in", "slm_tov_ms1.rec",
      [&](global_input_file& in) {
        int status = in.read_unsigned(seed, "the random seed");
        if (status == 0) status = in.read_int(count, "the number of pre-inversion runs");
        if (status == 0) status = check_at_least(count, 1, "the number of pre-inversion runs", in.name());
        return status;
      },
      [] { return std::vector<std::string>{"parameters.prn", seeds_file_name}; },
      [&](global_run& g) { return multistart_search(g, argc, argv, seed, count); });
}

// The settings are captured by reference, and the file list depends on mode_word. global_driver
// must therefore call read before written: with mode_word still empty, the seeds file would be
// left out of the set-up's check.
int trajectory_repulsion_calibrate(int argc, const char* const argv[]) {
  if (toolbox_arguments_missing(argc, toolbox_mode::trajectory_repulsion)) return 1;
  print_banner("trajectory repulsion", "Trajectory repulsion");
  tr_settings t;
  return global_driver(
      argc, argv, toolbox_mode::trajectory_repulsion, "tr.in", "slm_tov_ms2.rec",
      [&](global_input_file& in) { return read_tr_settings(in, t); },
      // The seeds file is written in mode "Y" and read in mode "N".
      [&] { return t.mode_word == "Y" ? std::vector<std::string>{seeds_file_name} : std::vector<std::string>{}; },
      [&](global_run& g) { return trajectory_search(g, argc, argv, t); });
}
