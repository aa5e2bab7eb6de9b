// Gage precipitation: the event start step, the conversion of gage values to
// rates and the per-cell rain rates of each precipitation period.
#pragma once
#include <vector>

#include "core/arrays.h"

struct model;

// Converts the values of the event just read (GAGES depths, ACCUM
// cumulative depths, RADAR rates of the period ending at a line) into the
// rate of each period i (mm/h, from line i to line i+1). Returns false
// after its message and code 4000 on a negative rate or a period without
// time that holds rain.
bool convert_gage_rates(model& m);
// The same arithmetic at start-up, for event number `event` of the file:
// the values stay as read and no warning is printed; false after the
// message (naming the file and event) and code 4000.
bool check_gage_rates(model& m, int event);

// Each active cell's nearest gage (ties keep the lower number) from the
// cell centre; the mask is the numbered mask with its border ring,
// (grid_rows + 2) x (grid_cols + 2). False after its message and code 4000
// when some cell has no gage within 900,000 units.
bool find_neighbor(int num_gages, const std::vector<int>& mask, const std::vector<double>& gage_x,
                   const std::vector<double>& gage_y, double grid_north, double grid_west,
                   std::vector<int>& nearest_gage, double grid_size, int grid_rows, int grid_cols);

// Inverse-distance-squared rates of period for every active cell; a gage
// closer than one cell size gives its own value (the first such gage in
// order). False after its message and code 4000 when the tables do not
// match the grid.
bool fork_gage_idw(double grid_size, int period, const std::vector<int>& mask, int num_gages,
                   const std::vector<double>& gage_y, const std::vector<double>& gage_x, double grid_north,
                   double grid_west, const array_2d<double>& gage_data, std::vector<double>& rain_rate,
                   int grid_rows, int grid_cols);

// Every cell takes the rate of its nearest gage for period (gage 1 when the
// event has one gage). False after its message and code 4000 when a cell's
// gage number is out of range.
bool fork_gage_nearest(int period, int num_gages, const std::vector<int>& nearest_gage,
                       const array_2d<double>& gage_data, std::vector<double>& rain_rate, int num_cells);
