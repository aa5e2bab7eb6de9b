/*
 * Runs a multi-start global search: a settings file is read and checked, then sampling and local
 * searches alternate until a stopping rule fires. mlsl_calibrate owns the resources and hands them
 * by reference to one mlsl_search, whose run() makes each iteration in a fixed order: sample,
 * rank, test and search from the retained vectors, update the counters, choose a stop reason.
 * Samples, start points and end points accumulate over the whole search, so later iterations rank
 * and test against everything found before. Local searches work on the shared toolbox control,
 * whose starting values and lambda are set again before each one. Progress and results go to the
 * record file as they arise, and a non-zero status leaves run() at once without the closing
 * section.
 */
#include "calibration/mlsl_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// Returns 1 so that a caller can report the refusal and leave with the error status in a single
// return statement.
int refuse_setting(const std::string& path, const std::string& text) {
  raise_own_message(format_text("Error in %s: %s\n", path.c_str(), text.c_str()));
  return 1;
}

}  // namespace

int read_mlsl_input(const std::string& path, mlsl_settings& s) {
  global_input_file in;
  if (in.open(path) != 0) return 1;
  // The settings have no keys and are told apart by position alone, so these reads must stay in
  // file order. The first failing read keeps its status and skips the remaining ones.
  int status = in.read_int(s.sample_size, "the sample size");
  if (status == 0) status = in.read_double(s.reduction, "the reduction value gamma");
  if (status == 0) status = in.read_double(s.sigma, "sigma");
  if (status == 0) status = in.read_double(s.end_distance, "the end-point distance");
  if (status == 0) status = in.read_word(s.seed_mode, "the seed mode word");
  if (status == 0) status = in.read_unsigned(s.seed, "the random seed");
  if (status == 0) status = in.read_int(s.max_iterations, "the maximum number of MLSL iterations");
  if (status == 0) status = in.read_int(s.max_searches, "the maximum number of local searches");
  if (status == 0) status = in.read_int(s.max_searches_no_gain, "the number of local searches without improvement");
  if (status == 0) status = in.read_int(s.max_iterations_no_gain, "the number of MLSL iterations without improvement");
  if (status == 0) status = in.read_double(s.improvement_fraction, "the improvement fraction");
  if (status != 0) return status;

  // Range checks begin only once every value has been read, so a file that ends early is reported
  // as such before a bad value is.
  if (s.seed_mode != "Y" && s.seed_mode != "N")
    return refuse_setting(path, "the seed mode word must be Y or N (it is " + s.seed_mode + ").");
  status = check_at_least(s.sample_size, 1, "the sample size", path);
  // Writing the range test as a negation also refuses a NaN, for which every comparison is false;
  // "reduction <= 0 || reduction > 1" would let it through. The test on sigma has the same form.
  if (status == 0 && !(s.reduction > 0.0 && s.reduction <= 1.0))
    return refuse_setting(path, format_text("the reduction value gamma must lie in (0, 1] (it is %g).", s.reduction));
  if (status == 0 && !(s.sigma > 0.0))
    return refuse_setting(path, format_text("sigma must be positive (it is %g).", s.sigma));
  if (status == 0) status = check_at_least(s.max_iterations, 1, "the maximum number of MLSL iterations", path);
  if (status == 0) status = check_at_least(s.max_searches, 1, "the maximum number of local searches", path);
  // Zero is allowed for both no-improvement counts. The counters are compared for equality and
  // start at 0, so a zero here stops at the first opportunity: after the first search that gives a
  // total, or after the first iteration.
  if (status == 0)
    status = check_at_least(s.max_searches_no_gain, 0, "the number of local searches without improvement", path);
  if (status == 0)
    status = check_at_least(s.max_iterations_no_gain, 0, "the number of MLSL iterations without improvement", path);
  return status;
}

double mlsl_critical_distance(int n, double measure, double sigma, int samples) {
  // With n = 2, measure 1, sigma 4 and T = 100, the gamma term is Gamma(2) = 1, the product is 4 *
  // 4.605 / 100 = 0.184, its square root is 0.429, and dividing by sqrt(pi) = 1.772 gives about
  // 0.242. At T = 1 the logarithm is 0, and so is the distance.
  const double T = samples;
  // gammln gives the logarithm of the gamma function, hence the exponential around it.
  const double gamma_term = std::exp(calib_nr::gammln(1.0 + 0.5 * n));
  return std::pow(gamma_term * measure * sigma * std::log(T) / T, 1.0 / n) / std::sqrt(M_PI);
}

bool mlsl_bayes_stop(double r, int w) {
  // The first test keeps the denominator positive, so it must come before the division. With w =
  // 2, r = 10 gives 9 * 2 / 6 = 3, above 2.5, and the search goes on; r = 20 gives 19 * 2 / 16 =
  // 2.375 and it stops. With w = 0 the rule holds as soon as r exceeds 2.
  return r > w + 2 && w + 0.5 >= (r - 1.0) * w / (r - w - 2.0);
}

int mlsl_stop_reason(const mlsl_settings& s, int iterations_no_gain, int k, double r, int w, int search_reason) {
  // Equality is enough because the counter moves up by one per iteration or falls back to 0, so it
  // cannot jump past the limit.
  if (iterations_no_gain == s.max_iterations_no_gain) return mlsl_iterations_no_gain;
  if (k >= s.max_iterations) return mlsl_iteration_limit;
  if (mlsl_bayes_stop(r, w)) return mlsl_bayes;
  // Reached only when no rule on the iteration as a whole applies; a search limit hit in the same
  // iteration as one of those is therefore reported under the other reason.
  return search_reason;
}

namespace {

// One MLSL search over an open toolbox case. Every vector is a full 1-based
// vector of held values; samples are referred to by their 0-based index in
// the sample store.
class mlsl_search {
 public:
  // Keeps references to the case, settings, seeds and record, so all four must outlive the object.
  // The control's RLAMBDA1 is saved here, before a local search can change it, because
  // local_search puts it back for each new start.
  mlsl_search(toolbox_case& k, const mlsl_settings& s, seed_source& seeds, file_object& record, int argc,
              const char* const argv[])
      : k_(k), c_(k.c), s_(s), seeds_(seeds), rec_(record), argc_(argc), argv_(argv) {
    running_seed_ = s.seed;
    initial_lambda_ = c_.RLAMBDA1;
    // The dimension of the scaled box: the adjustable parameters with a
    // range (the distances skip the others).
    for (int i = 1; i <= c_.NPAR; ++i) {
      // A tied or fixed parameter, or one with equal bounds, adds no dimension; counting it would
      // give the critical distance the wrong root.
      const control_param& p = c_.params[i];
      if (p.PARTRANS != "tied" && p.PARTRANS != "fixed" && p.PARUBND != p.PARLBND) ++dimension_;
    }
  }
  int run();

 private:
  int sample_phase();
  std::vector<int> reduced_sample();
  bool may_start_search(const std::vector<int>& reduced, int p, double alpha);
  int local_search(int sample, int p);
  void report_search(int sample, const std::vector<double>& end, double total, int runs, int first_known);
  void end_of_search_bookkeeping(double total);
  void end_of_iteration();
  void write_closing_section(int reason);
  void record(const std::string& text) { put_text(rec_, text); }

  toolbox_case& k_;
  toolbox_control& c_;
  const mlsl_settings& s_;
  seed_source& seeds_;
  file_object& rec_;
  int argc_;
  const char* const* argv_;

  // Grows by sample_size per iteration and is never emptied; the indices held in a reduced sample
  // point into it.
  sample_store samples_;
  known_point_store known_;
  // Every start is kept here, including those whose search failed, so that a vector retained again
  // in a later iteration is not searched twice.
  std::vector<std::vector<double>> start_points_;
  // Holds distinct minima only. Entry e belongs to entry e of end_totals_, so the two must be
  // extended together.
  std::vector<std::vector<double>> end_points_;
  std::vector<double> end_totals_;

  unsigned running_seed_ = 0;
  double initial_lambda_ = 0.0;
  int dimension_ = 0;
  int iteration_ = 0;            // k
  int searches_ = 0;             // c
  // Raised provisionally when a search starts and lowered again if it yields no new minimum, so
  // between searches it equals the size of end_points_.
  int minima_ = 0;               // w
  // Sample runs and the runs made inside local searches both count here.
  int model_calls_ = 0;
  // Compared with the previous best by end_of_search_bookkeeping; a search that failed at its
  // start point leaves it unchanged.
  int searches_no_gain_ = 0;
  int iterations_no_gain_ = 0;
  bool have_best_ = false;       // a local search has given a total
  double best_total_ = 0.0;
  int best_search_ = 0;          // the ordinal c of the search that gave it
  double best_earlier_ = 1e300;  // best total of the earlier iterations
  // Best local-search total of the current iteration. It stays at 1e300 when no search gave one,
  // which then counts as an iteration without improvement.
  double iteration_best_ = 1e300;
  int search_reason_ = mlsl_continue;
};

int mlsl_search::run() {
  for (;;) {
    ++iteration_;
    int status = sample_phase();
    if (status != 0) return status;
    const std::vector<int> reduced = reduced_sample();
    // T counts every sample drawn, failed ones included, and r = gamma T below is not rounded
    // down, unlike the size of the reduced sample.
    const int T = iteration_ * s_.sample_size;
    // Without a dimension the root 1/n would divide by zero, so alpha is simply 0.
    const double alpha = dimension_ >= 1 ? mlsl_critical_distance(dimension_, 1.0, s_.sigma, T) : 0.0;
    record(format_text("\n\nFor iteration %d, alpha equals %lf\n\n", iteration_, alpha));
    iteration_best_ = 1e300;
    for (int p = 1; p <= static_cast<int>(reduced.size()); ++p) {
      // Each vector is tested just before its turn rather than all of them in advance, so the end
      // points found earlier in this loop can already rule it out.
      if (!may_start_search(reduced, p, alpha)) continue;
      status = local_search(reduced[p - 1], p);
      if (status != 0) return status;
      // Leaves only the loop over starts. The iteration is still closed below, and the reason
      // given here makes mlsl_stop_reason return a stop in any case.
      if (search_reason_ != mlsl_continue) break;
    }
    // Must precede the stop test, which reads the counter updated here.
    end_of_iteration();
    const int reason = mlsl_stop_reason(s_, iterations_no_gain_, iteration_, s_.reduction * T, minima_, search_reason_);
    if (reason != mlsl_continue) {
      write_closing_section(reason);
      return 0;
    }
  }
}

// N new samples, each one model run with its row in the record.
int mlsl_search::sample_phase() {
  for (int i = 1; i <= s_.sample_size; ++i) {
    int generator_seed = 0;
    int status = next_sample_seed(seeds_, running_seed_, generator_seed);
    if (status == 0) status = run_sample(k_, argc_, argv_, generator_seed, samples_, model_calls_);
    if (status != 0) return status;
    // The heading waits until the iteration's first run has returned without an error status, so a
    // run that ends the search leaves no heading without rows.
    if (i == 1) record(format_text("\nSampling Phase: Iteration %d\n\n", iteration_) + column_line(c_, true));
    record(sample_row(c_, samples_, samples_.size() - 1, "%lf\t", true));
  }
  record("\n");
  return 0;
}

// The best floor(gamma T) samples by ascending total, as sample indices; a
// sample whose run failed has no total and is never retained.
std::vector<int> mlsl_search::reduced_sample() {
  std::vector<int> valid;
  // The unused element 0 makes totals 1-based, as indexx expects, while valid stays 0-based.
  std::vector<double> totals(1, 0.0);
  for (int i = 0; i < samples_.size(); ++i) {
    if (samples_.failed[i] != 0) continue;
    valid.push_back(i);
    totals.push_back(samples_.total[i]);
  }
  const int n = static_cast<int>(valid.size());
  // The share is taken of all samples, failed ones included, then capped by the number that have a
  // total. With gamma = 0.1 and 25 samples, floor(2.5) = 2 are wanted.
  const int wanted = static_cast<int>(std::floor(s_.reduction * samples_.size()));
  const int R = std::min(wanted, n);
  std::vector<int> reduced;
  // Happens when the share rounds down to zero or no run succeeded. The iteration then starts no
  // search but still counts.
  if (R < 1) return reduced;
  std::vector<int> order(n + 1, 0);
  calib_nr::indexx(n, totals, order);
  // order[p] is a 1-based position in totals, hence the -1 into valid. If sample 1 failed and
  // samples 0, 2 and 3 have totals 5, 3 and 9, valid is {0, 2, 3}, order[1] is 2, and valid[1] = 2
  // is the best sample.
  for (int p = 1; p <= R; ++p) reduced.push_back(valid[order[p] - 1]);

  std::string t = format_text("Reduced Sample Set: Iteration %d\n\n", iteration_) + column_line(c_, false);
  for (const int i : reduced) t += sample_row(c_, samples_, i, "%lf\t", false);
  record(t);
  return reduced;
}

// The four tests of retained vector p (1-based position in reduced); each
// rejection writes its line.
bool mlsl_search::may_start_search(const std::vector<int>& reduced, int p, double alpha) {
  const std::vector<double>& x = samples_.start[reduced[p - 1]];
  const double total = samples_.total[reduced[p - 1]];
  // The loops do not stop at the first hit: every vector that rules this one out gets its own
  // line. The return after each test then skips the later tests, so the lines for one vector all
  // come from a single test.
  bool accepted = true;
  for (int q = 1; q <= static_cast<int>(reduced.size()); ++q) {
    if (q == p) continue;
    const int y = reduced[q - 1];
    // The strict comparison of totals matters: two close vectors with equal totals do not exclude
    // each other.
    if (scaled_distance(c_, x, samples_.start[y]) <= alpha && total > samples_.total[y]) {
      record(format_text("No LS for vector %d of the reduced sample. It is within an alpha distance of the vector %d "
                         "with a lower obj. function value\n",
                         p, q));
      accepted = false;
    }
  }
  if (!accepted) return false;
  for (std::size_t e = 0; e < end_points_.size(); ++e) {
    if (scaled_distance(c_, x, end_points_[e]) <= alpha && total > end_totals_[e]) {
      record(format_text("No LS for vector %d of the reduced sample. It is within an alpha distance of a previous LS "
                         "end point\n",
                         p));
      accepted = false;
    }
  }
  if (!accepted) return false;
  for (const std::vector<double>& e : end_points_) {
    // Unlike the test before it, this one ignores the totals: even a better vector is refused when
    // it lies closer than end_distance to a known minimum.
    if (scaled_distance(c_, x, e) < s_.end_distance) {
      record(format_text("No LS for vector %d of the reduced sample. It is within a distance %lf of a previous LS end "
                         "point\n",
                         p, s_.end_distance));
      accepted = false;
    }
  }
  if (!accepted) return false;
  for (const std::vector<double>& start : start_points_) {
    // The small tolerance amounts to asking whether this is the same vector. Retained samples
    // return in later iterations, and this keeps them from being searched again.
    if (scaled_distance(c_, x, start) < 1e-8) {
      record(format_text("No LS for vector %d of the reduced sample. It is too close to a previous LS start point\n",
                         p));
      accepted = false;
    }
  }
  return accepted;
}

// A local search from sample `sample`, retained at position p.
int mlsl_search::local_search(int sample, int p) {
  record(format_text("\nA LS will be performed from vector %d of the reduced sample in iteration %d\n", p, iteration_));
  ++searches_;
  // Counted as a new minimum in advance, because report_search prints minima_ as the number of the
  // search when the end point proves new.
  ++minima_;
  const std::vector<double>& x = samples_.start[sample];
  start_points_.push_back(x);
  // Marks where this search's points begin in the shared store, so that report_search lists only
  // them. It must be read before the start point is added.
  const int first_known = known_.count();
  known_.points.push_back(x);
  known_.objective.resize(known_.points.size(), 0.0);
  // All searches share one control, so lambda and every parameter value are set afresh; otherwise
  // a search would begin from what the previous one left there.
  c_.RLAMBDA1 = initial_lambda_;
  for (int i = 1; i <= c_.NPAR; ++i) c_.params[i].PARVAL1 = x[i];

  int runs = 0;
  const int status = mlsl_optimise(argc_, argv_, c_, k_.names, k_.files, k_.templates, k_.instructions, known_, runs);
  // Added before the status is looked at, so the runs of a search that failed are counted too.
  model_calls_ += runs;
  // Only a failed model run is survivable here; any other error ends the whole global search.
  if (status != 0 && status != toolbox_run_failed) return status;
  if (status == toolbox_run_failed && runs <= 1) {
    // Its start could not be run: no end point and no total.
    --minima_;
    record("\n THIS LOCAL SEARCH WAS ENDED BY A FAILED MODEL RUN AT ITS START POINT\n");
    record(format_text("\n\n Number of model runs for latest Local Search   = %d\n"
                       " Total number of model calls so far       = %d\n\n\n\n\n",
                       runs, model_calls_));
  } else {
    // A search ended by a failed run ends at the best point it evaluated.
    if (status == toolbox_run_failed)
      record("\n THIS LOCAL SEARCH WAS ENDED BY A FAILED MODEL RUN; ITS BEST POINT IS TAKEN AS ITS END POINT\n");
    // The end point is read back from the control itself: current_total and current_values must be
    // called before the next search overwrites its values.
    const double total = current_total(c_);
    report_search(sample, current_values(c_), total, runs, first_known);
    end_of_search_bookkeeping(total);
  }
  // have_best_ keeps a limit of 0 from stopping the search while no total exists yet. The limit
  // below needs no such guard, since searches_ also counts searches that failed at their start.
  if (searches_no_gain_ == s_.max_searches_no_gain && have_best_) {
    search_reason_ = mlsl_searches_no_gain;
  } else if (searches_ >= s_.max_searches) {
    search_reason_ = mlsl_search_limit;
  }
  return 0;
}

// Whether the end point is a new minimum, and the search's report block.
void mlsl_search::report_search(int sample, const std::vector<double>& end, double total, int runs, int first_known) {
  bool known = false;
  // The comparison has to be finished before the end point is stored, or the point would match
  // itself.
  for (const std::vector<double>& e : end_points_)
    if (plain_distance(c_, end, e) < 1e-6) known = true;
  const std::string report = inversion_report(c_, samples_.start[sample], samples_.total[sample],
                                              samples_.group_phi[sample], report_style::fixed);
  std::string t;
  if (known) {
    // Takes back the provisional count made by local_search.
    --minima_;
    t = "\n THIS LOCAL SEARCH DID NOT RESULT IN A NEW LOCAL MINIMUM\n";
    t += format_text("\n Results of MLSL supervised local search which occured in step %d --->\n\n", iteration_);
    t += report;
  } else {
    end_points_.push_back(end);
    end_totals_.push_back(total);
    t = format_text("\n Results of MLSL supervised local search %d which occured in step %d --->\n\n", minima_,
                    iteration_);
    t += report;
    t += format_text("Upgrade vectors for Local Search %d which occured during step %d of MLSL\n\n", minima_,
                     iteration_);
    // Brings the objectives to one per point, so that every index in the loop below is valid.
    known_.objective.resize(known_.points.size(), 0.0);
    for (int i = first_known; i < known_.count(); ++i) {
      for (int j = 1; j <= c_.NPAR; ++j) {
        const control_param& p = c_.params[j];
        if (p.PARTRANS == "tied" || p.PARTRANS == "fixed") continue;
        t += format_text("%lf\t", shown_value(p, known_.points[i][j]));
      }
      t += format_text("%lf\t", known_.objective[i]);
      // Every group column gets the same constant, so the row keeps one column per observation
      // group after the total.
      for (int g = 1; g <= c_.NOBSGP; ++g) t += format_text("%lf\t", -999.999);
      t += "\n";
    }
    t += "\n\n";
  }
  t += format_text("\n\n Number of model runs for latest Local Search   = %d\n"
                   " Total number of model calls so far       = %d\n\n\n\n\n",
                   runs, model_calls_);
  record(t);
}

void mlsl_search::end_of_search_bookkeeping(double total) {
  iteration_best_ = std::min(iteration_best_, total);
  // The first total only sets the reference; with nothing to compare it to, it counts neither as
  // gain nor as lack of gain.
  if (!have_best_) {
    have_best_ = true;
    best_total_ = total;
    best_search_ = searches_;
    return;
  }
  // Must use the old best, so it precedes the update. With a fraction of 0.01 and a best of 100, a
  // total of 98 is below 99 and resets the counter, while 99.5 raises it, yet still becomes the
  // new best below.
  searches_no_gain_ = total < (1.0 - s_.improvement_fraction) * best_total_ ? 0 : searches_no_gain_ + 1;
  if (total < best_total_) {
    best_total_ = total;
    best_search_ = searches_;
  }
}

void mlsl_search::end_of_iteration() {
  if (iteration_ == 1) {
    // The first iteration only sets the baseline. If it gave no total, the baseline stays at
    // 1e300, and the first ordinary total found later counts as an improvement.
    if (have_best_) best_earlier_ = best_total_;
    return;
  }
  iterations_no_gain_ =
      iteration_best_ < (1.0 - s_.improvement_fraction) * best_earlier_ ? 0 : iterations_no_gain_ + 1;
  best_earlier_ = std::min(best_earlier_, iteration_best_);
}

void mlsl_search::write_closing_section(int reason) {
  std::string t = "\n\n\n\n                   RESULTS OF GLOBAL SEARCH PROCESS\n\n";
  t += format_text("Actual number of local searches performed is: %d\n", searches_);
  t += format_text("The number of local searches that yielded distinct local minima: %d\n", minima_);
  t += format_text("The number of MLSL iterations is: %d\n", iteration_);
  if (have_best_) {
    t += format_text("The global search process yielded a total objective function value of %lf\n", best_total_);
    // best_search_ is an ordinal among all searches started, so it can be larger than the number
    // of distinct minima printed above.
    t += format_text("This value was obtained from reported inversion run number %d\n\n", best_search_);
  } else {
    t += "No local search ended with an objective function value, so the global search process yielded none.\n\n";
  }
  t += format_text("Total model calls    = %d\n", model_calls_);
  switch (reason) {
    case mlsl_searches_no_gain:
      t += format_text("Stopped because there have been %d actual local searches with no objective function "
                       "improvement.\n\n",
                       searches_no_gain_);
      break;
    case mlsl_search_limit:
      t += format_text("Stopped because there have been %d local searches, the maximum set with input.\n\n", searches_);
      break;
    case mlsl_bayes:
      t += "Stopped because Bayesian stopping criteria were satisfied.\n\n";
      break;
    case mlsl_iteration_limit:
      t += format_text("Stopped because the maximum MLSL iterations, %d, to carry out were carried out\n\n",
                       s_.max_iterations);
      break;
    // run() calls this only with an actual stop reason, so what remains for the default is
    // mlsl_iterations_no_gain.
    default:
      t += format_text("Stopped because there have been %d MLSL iterations with no objective function "
                       "improvement.\n\n",
                       iterations_no_gain_);
      break;
  }
  record(t);
}

// Builds the block that opens the record; mlsl_calibrate writes it before the search starts, so
// the settings stand above all results.
std::string record_header(const mlsl_settings& s, const std::string& case_name) {
  std::string t = "                        CT_MLSL CONTROL INFORMATION\n\n";
  t += format_text("Input unsigned long random seed                             : %u\n", s.seed);
  t += format_text("Uniform random sample size at step k                        : %d\n", s.sample_size);
  t += format_text("Value for reduction of the sample                           : %lf\n", s.reduction);
  t += format_text("Value for sigma                                             : %lf\n", s.sigma);
  t += format_text("Maximum MLSL iterations to carry out                        : %d\n", s.max_iterations);
  t += format_text("Maximum number of local search inversions to carry out      : %d\n", s.max_searches);
  t += format_text("Maximum number of CT runs with no objective function improvement    : %d\n",
                   s.max_searches_no_gain);
  t += format_text("Maximum number of MLSL iterations with no objective function improvement    : %d\n",
                   s.max_iterations_no_gain);
  t += format_text("Improvement fraction judged to be negligible                : %lf\n", s.improvement_fraction);
  t += format_text("Name of existing control file : %s\n\n", case_name.c_str());
  return t;
}

}  // namespace

int mlsl_calibrate(int argc, const char* const argv[]) {
  if (toolbox_arguments_missing(argc, toolbox_mode::mlsl)) return 1;
  print_console("\nUsing the Multi Level Single Linkage (MLSL) stochastic global optimization method,\n"
                "as implemented directly in WADRO, to calibrate the current WADRO model.\n"
                "MLSL uses the (Secant) Levenberg-Marquardt local search method,\n"
                "as implemented directly in WADRO, for local search.\n\n");
  // Every setting is checked before any file is written.
  mlsl_settings s;
  // Nothing has been opened at this point, so a plain return is enough; once the case is set up,
  // every path has to reach the closing calls at the end.
  if (read_mlsl_input(mlsl_input_file, s) != 0) return 1;

  // The record (and the seeds file in mode "Y") are opened only after the
  // set-up has checked that neither is one of the case's inputs.
  toolbox_case k;
  // The output names have to be in the case before set_up_toolbox_case runs, since that is where
  // they are compared with the inputs.
  k.mode_files = {mlsl_record_file};
  if (s.seed_mode == "Y") k.mode_files.push_back(seeds_file_name);
  file_object record;
  bool proceed = false;
  int status = set_up_toolbox_case(k, argc, argv, toolbox_mode::mlsl, proceed);
  // When proceed is false, the status of the set-up is returned as it stands and no record is
  // created.
  if (proceed && !open_plain(record, mlsl_record_file, "w")) {
    raise_own_message(format_text("Error: cannot open %s for writing.\n", mlsl_record_file));
    status = 1;
  } else if (proceed) {
    print_console("This program will either generate or read seeds associated with\n"
                  "random sampling - the ability to read thus precludes having\n"
                  "to recompute previously computed pre-inversion runs.\n\n");
    seed_source seeds;
    status = open_seed_source(seeds, s.seed_mode);
    if (status == 0) {
      put_text(record, record_header(s, k.names.case_name));
      status = mlsl_search(k, s, seeds, record, argc, argv).run();
    }
    const int seeds_status = close_seed_source(seeds);
    // The first error wins: a failure on closing the seeds, and below on closing the case, is
    // returned only if nothing failed earlier.
    if (status == 0) status = seeds_status;
  }
  file_close_checked(record);
  const int close_status = close_toolbox_case(k);
  return status != 0 ? status : close_status;
}
