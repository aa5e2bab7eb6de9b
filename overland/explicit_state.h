// Working state of the explicit overland routing that carries from one
// overland interval to the next within a run. It lives in the run's model,
// so a second run in the same process starts again from scratch.
#pragma once
#include <vector>

#include "overland/ade_state.h"

struct explicit_run_state {
  int ov_sweep_toggle = 0;        // flips at every call; 1: the y sweep goes first
  double ov_step_saved = 0.0;     // the last reduced sub-step, s
  int ov_step_countdown = 0;      // calls still to start with ov_step_saved
  int reduced = 0;                // 1 while calls run with the saved step
  // Work arrays, sized to the cell and lake counts on first use.
  std::vector<double> ov_depth_saved;     // depths at call entry
  lake_allowance lake_allow;               // what each lake can still give in a sub-step
  std::vector<double> lake_volume_saved;  // per channel lake, at call entry
  std::vector<double> lake_in_saved;
  std::vector<double> lake_out_saved;
  std::vector<int> face_failed;           // per cell: its face of the sweep failed the check
  std::vector<double> block_sums;         // fixed-order partial sums, two per block
};
