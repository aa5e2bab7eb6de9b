// Rain on the cells: canopy interception and the step that puts each
// overland interval's rain on the cells, lakes, snow and boundary cells.
#pragma once
#include <vector>

struct model;

// The event's start for the rain accumulators: first period, first rain
// still to come, event rain sums and rain steps 0, nothing on the canopy.
void reset_event_rain(model& m);

// Canopy interception over cells 1..num_cells for a step of dt seconds:
// fills ri_eff (mm/h) from rain_rate, adds what the canopy catches to
// icep_dep (mm) and interception_volume (m3). The storage and coefficient
// are divided by a seasonal factor when seasonal_rs is 1. Channel-lake cells
// pass their rain whole. interception_volume takes the blocks' partial sums
// in block order (core/block_loop.h), so it is the same at any number of
// threads; block_sums holds them (grown when short; a scratch array when
// null).
void canopy_interception(int num_cells, double dt, const std::vector<double>& icep_storage,
                         const std::vector<double>& icep_coeff, const std::vector<double>& rain_rate,
                         std::vector<double>& ri_eff, std::vector<double>& icep_dep, double& interception_volume,
                         double grid_size, int month, int seasonal_rs, double latitude, int lakes_on,
                         const std::vector<int>& lake_mask, int seasonal_rs_spring, int seasonal_rs_fall,
                         int seasonal_rs_summer_start, int seasonal_rs_summer_end,
                         std::vector<double>* block_sums = nullptr);

// The seasonal divisor of the canopy storage and coefficient for month.
double seasonal_divisor(int month, int seasonal_rs, double latitude, int spring, int fall, int summer_start,
                        int summer_end);
