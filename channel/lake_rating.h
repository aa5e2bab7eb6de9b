// Rating curves of lakes: level, volume and area tables per lake.
#pragma once
#include <string>

#include "core/arrays.h"

// Linear interpolation of column Y at x in column X of the lake's rating
// table (rows 1..count, [lake][row]). A value outside the table prints the
// error line naming the lake and gives 0.
double lake_rating_interp(int lake, double x, int count, const block_2d<double>& X, const block_2d<double>& Y);

// The same lookup, silent: false (y = 0) when x lies outside the table, for
// callers that print the error line themselves, in an order of their own.
bool lake_rating_lookup(int lake, double x, int count, const block_2d<double>& X, const block_2d<double>& Y,
                        double& y);

// The error line of a lookup outside the lake's rating table.
std::string lake_rating_outside_line(int lake);
