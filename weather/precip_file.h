// The precipitation file: rainfall events of gage values or radar grid
// names, read one event at a time.
#pragma once
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/file_object.h"
#include "weather/weather_state.h"

// The highest rain rate a gage value may give, mm/h: 50 mm a minute. The
// heaviest rain measured over a minute is some 30 to 40 mm, so a value
// beyond it is a slip (a wrong unit, a missing decimal point, a fill value)
// and is refused (report_event_values) naming its line.
inline constexpr double max_rain_rate = 3000.0;

// Reads the next event from the current position of f into ev.
// radar_filenames (may be null) receives the grid file of each data line of
// a radar-file event; radar receives the header of its first grid.
// Returns 1 when an event was read; 0 when no further EVENT word exists
// before the end of the file, or after a format error (its message is
// printed and code 4000 reported); -1 when the file ends inside an event.
// On return 1 the event's start is ev.period_dates[1] and its kind is
// ev.precip_data_type (2 for a radar-file event).
int read_precip_event(file_object& f, precip_event_block& ev, std::vector<std::string>* radar_filenames,
                      radar_grid& radar);

// True when the event read last holds no value the run cannot use; else
// prints ev.value_problem, raises code 4000 and returns false. Called for
// the events the run simulates only.
bool report_event_values(const precip_event_block& ev);

// 1 when an event whose first data line is at event_* may run with weather
// data from hmet_start_* to hmet_end_*, else 0 after printing why.
int check_gage_hmet_dates(int hmet_start_year, int hmet_start_month, int hmet_start_day, int hmet_start_hour,
                          int hmet_end_year, int hmet_end_month, int hmet_end_day, int hmet_end_hour,
                          int event_year, int event_month, int event_day, int event_hour);

// Grows table to at least rows x cols (1-based, both >= 0): old values
// kept, new entries = fill. Never shrinks. False on a failed allocation.
bool resize_checked_array_2d(array_2d<double>& table, int rows, int cols, double fill);
