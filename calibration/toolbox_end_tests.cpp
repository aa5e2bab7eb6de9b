/*
 * Decides from phi histories and control thresholds when a search or its lambda trials end, and
 * steps lambda in between. Verdicts come back through reference arguments, and the int result is 0
 * on every path. Within an iteration, test_lambda_end runs after a trial; if it leaves chosen
 * alone, next_lambda moves c.RLAMBDA1 for the following trial. No state is kept here, so the
 * caller carries the histories, the counters and the previous lambda.
 */
#include "calibration/toolbox_end_tests.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "calibration/toolbox_record.h"
#include "core/text_format.h"
#include "output/output_access.h"

namespace {

// The last entry of phi[1..m] holding the lowest value (the later on ties).
int lowest_trial(const std::vector<double>& phi, int m) {
  int best = 1;
  for (int i = 2; i <= m; ++i) {
    if (value_at(phi, i) <= value_at(phi, best)) best = i;
  }
  return best;
}

}  // namespace

int test_optimisation_end(file_object& record, int n, int lowest_iteration, int small_change_count,
                          const std::vector<double>& phi, double lowest_phi, double current_phi,
                          const toolbox_control& c, int& stop, int model_calls) {
  stop = 0;
  std::string message;
  int within = 0;
  // The history has an unused slot 0, so its size less one is the last valid index; an empty
  // vector gives -1 and the loop is skipped.
  const int last = std::min(n, static_cast<int>(phi.size()) - 1);
  for (int i = 1; i <= last; ++i) {
    // The distance is relative to the entry, not to the lowest: 105 against 100 gives 5 / 105 =
    // 0.048, which counts when PHIREDSTP is 0.05.
    const double excess = phi[static_cast<std::size_t>(i)] - lowest_phi;
    // A phi of 0 is the lowest there can be: no distance from it.
    const double relative = phi[static_cast<std::size_t>(i)] != 0.0 ? excess / phi[static_cast<std::size_t>(i)] : 0.0;
    if (relative <= c.PHIREDSTP) ++within;
  }
  if (std::fabs(current_phi) <= 1e-30) {
    message = "Optimization complete: the objective function equals zero\n";
  } else if (within >= c.NPHISTP) {
    message = format_text("Optimization complete: the  %d lowest phi's are within a relative distance\n", c.NPHISTP) +
              format_text("                       of each other of %lf\n", c.PHIREDSTP);
  } else if (n - lowest_iteration > c.NPHINORED) {
    message = format_text("Optimization complete:   %d optimization iterations have elapsed since lowest\n",
                          c.NPHINORED) +
              "                       phi was achieved.\n";
  } else if (small_change_count >= c.NRELPAR) {
    message = format_text("Optimization complete: relative parameter change less than %lf\n", c.RELPARSTP) +
              format_text("                       over %d successive iterations.\n", c.NRELPAR);
  } else {
    return 0;
  }
  print_and_record(record, message + format_text("Total Model Calls:\t%d\n", model_calls));
  stop = 1;
  return 0;
}

int test_lambda_end(file_object& record, double start_phi, int m, const std::vector<double>& phi,
                    const toolbox_control& c, int& chosen) {
  if (m < 1) return 0;
  // Also at m above NUMLAM, so that a NUMLAM below 1 cannot let the trials
  // run on without end.
  if (m >= c.NUMLAM) {
    print_and_record(record, format_text("No more lambdas: allowed lambdas per iteration =  %d\n\n", c.NUMLAM));
    chosen = lowest_trial(phi, m);
    return 0;
  }
  // The first trial under the limit is kept, even when a later one is lower.
  for (int i = 1; i <= m; ++i) {
    if (value_at(phi, i) <= c.PHIRATSUF * start_phi) {
      print_and_record(record, format_text("No more lambdas: phi is less than %lf of starting phi\n\n", c.PHIRATSUF));
      chosen = i;
      return 0;
    }
  }
  if (m == 1) return 0;
  const double now = value_at(phi, m);
  const double before = value_at(phi, m - 1);
  if (now > before) {
    // A rise at trial 2 does not end the trials, because next_lambda may still turn to raising
    // lambda.
    if (m >= 3) {
      print_and_record(record, "No more lambdas: phi rising\n\n");
      chosen = lowest_trial(phi, m);
    }
    return 0;
  }
  // A fall from 100 to 98 gives 0.02, which ends the trials when PHIREDLAM is 0.03.
  if (before != 0.0 && 1.0 - now / before <= c.PHIREDLAM) {
    print_and_record(record, format_text("No more lambdas: relative phi reduction between lambdas less than %lf\n\n", c.PHIREDLAM));
    chosen = lowest_trial(phi, m);
  }
  return 0;
}

int next_lambda(double lambda0, double& previous, int& reversed, double current_phi, const std::vector<double>& phi,
                int m, toolbox_control& c) {
  (void)current_phi;
  const double lambda = c.RLAMBDA1;
  const double factor = c.RLAMFAC;
  const double before = previous;
  previous = lambda;
  if (m <= 1) {
    c.RLAMBDA1 = lambda / factor;
  } else if (!(value_at(phi, m) < value_at(phi, m - 1)) && lambda0 >= before && lambda0 > lambda) {
    // With lambda0 10 and factor 2, a second trial at 5 that does not lower phi leads to 20,
    // counted from lambda0.
    reversed = 1;
    c.RLAMBDA1 = lambda0 * factor;
  } else {
    // The last step's direction is kept: after 5 then 20, the next is 40.
    c.RLAMBDA1 = before > lambda ? lambda / factor : lambda * factor;
  }
  return 0;
}
