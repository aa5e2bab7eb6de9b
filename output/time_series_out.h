// The time-series step: outlet hydrograph and the series at listed nodes,
// cells, wells and lakes, and the channel link/node blocks, every output
// interval.
#pragma once
#include <string>

struct model;

// Decimal year of a date: year + minutes into the year / minutes of the
// year, where a year with (year - 1900) a multiple of 4 has 527040 minutes.
double decimal_year(int year, int day_of_year, int hour, int minute);
// True on output steps: step_count a multiple of hyd_freq.
bool hydro_step_due(int step_count, int hyd_freq);
// The outlet hydrograph line of the step (with the QOUT_CFS factor applied
// when the card is on).
std::string outlet_hydrograph_line(const model& m);

// Time-loop step: every time series of the output interval.
void write_time_series(model& m);
