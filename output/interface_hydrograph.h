// The hydrograph file of the graphical modelling interface: the outlet
// hydrograph, and the location hydrographs when there are any, gathered
// into one file at the end of the run.
#pragma once

struct file_object;

// Writes the file to `out` from the outlet hydrograph lines (time and
// discharge) of `outlet` and, when `locations` is given, from a location
// stream that starts with a line holding the number of locations n, then n
// list lines, then one line per step (time and n values). Values are
// written ten to a line. Returns 0, or -1 when the location table cannot be
// allocated.
int write_hydrograph_file(file_object& outlet, file_object& out, file_object* locations, long start_yyyymmdd,
                          long start_hhmm, long hyd_freq, long hydro_line_count);
