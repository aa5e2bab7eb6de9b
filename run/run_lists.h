// The lists a run builds while it reads its inputs: named time series,
// elevation series, the replacement parameters and the division of the grid.
// They belong to the run and go with it, so a batch or calibration run never
// sees what an earlier run of the process read.
#pragma once
#include "channel/elevation_series.h"
#include "core/grid_partition.h"
#include "core/time_series.h"
#include "input/replacement.h"

// Group 0 of the model: constructed first and destroyed last, since members
// of later groups point into its lists.
struct run_lists_group {
  time_series_store series;
  elevation_series_store elevation_series;
  replacement_state replacement;
  grid_partition_record grid_partition;
};
