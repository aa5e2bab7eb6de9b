// Hydrometeorological (HMET) weather records: the hourly text form, the
// hourly ASCII grids, the daily-element station form and the SAMSON station
// form, and the orographic temperature corrections.
#pragma once

struct model;
struct ascii_grid_header;

// Reads the HMET file in the mode m.hmet_mode.
// Mode 1 is the counting pass of start-up: it reads the whole file, sets
// m.hmet_line_count, m.hmet_start_date (first record) and m.hmet_date (last
// record) and rewinds the file; 0 when the file is sound, -1 after a format
// error or a file without records (code 4000 raised), 1 when a daily-element
// file is refused (messages printed, no code raised: the caller stops).
// Later modes read one record and set the current weather: 11 for a text
// record, 1 for an ASCII date or a SAMSON line, 0 for a daily-element hour,
// -1 at the end of the data or after an error (code 4000 raised).
int read_hmet_record(model& m);

// Compares the centre of model cell (row, col) (1-based, geometry of the
// model grid) with the centre of the grid cell (grid_row, grid_col) (0-based
// from the top row) of an ASCII weather grid, and prints the X or Y warning
// when they are more than 1.3 grid cells apart. True when both agree.
bool check_hmet_ascii_coords(int row, int col, double grid_west, double grid_north, double grid_size,
                             const ascii_grid_header& header, long long grid_row, long long grid_col);
