// The vertical Richards-equation step of the cells' soil columns: implicit
// sub-steps with Picard iterations on a tridiagonal system per column, an
// upper boundary that switches between a flux and a ponded head, and, in
// long-term runs, evaporation from ponds and the root zone. Heads in cm,
// times in hours inside the column; ponded depths in m.
#pragma once

struct model;

// What one call did, for whoever asks (tests, diagnostics).
struct richards_call_stats {
  long sub_steps = 0;               // over all cells
  long solves = 0;                  // tridiagonal solves over all cells
  int most_solves_in_sub_step = 0;  // largest number of solves of one sub-step
  double first_sub_step = 0.0;      // h, first sub-step of the last cell solved
};

struct richards_step_options {
  int long_term = 0;     // 1: evaporation and frozen-ground skips apply
  bool no_rain = false;  // the interval had no rain whatever rain_rate holds (the gap before an event)
  richards_call_stats* stats = nullptr;
};

// Advances every cell's soil column over `seconds`; returns the evaporated
// depth summed over the cells, m (ponded water and root uptake).
double richards_column_step(model& m, double seconds, const richards_step_options& options);

// The same with the long-term treatment when force_long_term is 1.
double richards_column_step(model& m, double seconds, int force_long_term = 0);

// Refuses, through the error record, Richards settings the column step
// cannot run with: RICHARDS_ITER_MAX below 1, RICHARDS_K_OPTION other than
// 1 or 2 and RICHARDS_DTHETA_MAX not above 0 (the values the run uses,
// after replacement values). Nothing when INF_RICHARDS is off.
void check_richards_inputs(model& m);
