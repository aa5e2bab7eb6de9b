// Working state of the alternating-direction overland routing that carries
// from one overland interval to the next within a run. It lives in the run's
// model, so a second run in the same process starts again from scratch.
#pragma once
#include <vector>

// What each lake can still give the land in the current sweep, m3, by lake
// number (entry 0 unused), with the work lists of the limit.
struct lake_allowance {
  std::vector<double> chan;
  std::vector<double> oland;
  std::vector<double> share_chan;
  std::vector<double> share_oland;
};

// The runs of a plain grid's cells whose right (or lower) neighbours lie
// at one distance, for the face loops: run k holds cells start[k] ..
// start[k + 1] - 1 (the last start is one past the last cell), its
// neighbours `shift[k]` cells on (0: each cell's own, read one by one).
struct neighbour_runs {
  std::vector<int> start;
  std::vector<int> shift;
};

struct ade_run_state {
  int calls = 0;                 // routing calls of the run
  long long substeps_taken = 0;  // sub-steps of the run, over all attempts
  int threads = 1;               // threads of the last call's loops over the cells
  double prev_substep = 0.0;     // s
  double stability = 1.0;        // never above 1
  int easy_choices = 0;          // calm sub-step choices since the factor last changed
  double min_substep = 0.0;      // s
  double dx2 = 0.0;              // cell area, m2
  double exponent = 5.0 / 3.0;
  int worst_cell = 0;            // cell of the largest stability ratio
  // The largest levelling rate of a face in the last interval's sweeps,
  // 1/s: a sub-step of a seconds resolves the faces' levelling when a x
  // this is at most 1 (see the routing's levelling limit).
  double face_rate = 0.0;
  // Work arrays, sized to the cell and lake counts on first use.
  std::vector<double> start_depth;   // depth at the start of the interval ("ade")
  std::vector<double> flux_copy;     // face discharges kept by the corrector ("ade-pc")
  std::vector<double> predictor;     // predictor depths ("ade-pc")
  std::vector<double> pc_start;      // depths at the interval's start, for a split interval ("ade-pc")
  std::vector<double> chan_lake_vol;   // per channel lake, this interval
  std::vector<double> oland_lake_vol;  // per overland lake, this interval
  std::vector<double> block_sums;      // fixed-order partial sums of a reduction, two per block
  std::vector<double> stability_parts; // the stability test's slots, stability_slots a block
  lake_allowance lake_allow;          // what each lake can still give in a sweep
  std::vector<double> rough_work;      // cells' Manning n at a sweep's depths, when n changes with depth
  std::vector<double> cell_work;       // cells' levels, flowing depths and speeds for a sweep's depths (plain grids)
  // The runs of the right and lower neighbours of a plain grid, for the
  // grid of these neighbour lists.
  neighbour_runs runs_x;
  neighbour_runs runs_y;
  int runs_cells = -1;
  const int* runs_right = nullptr;
  const int* runs_below = nullptr;
};
