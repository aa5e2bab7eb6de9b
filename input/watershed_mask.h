// The watershed mask, the numbering of the active cells and the ground
// elevation; with the small grid helpers every reader of a grid input uses.
#pragma once
#include <string>
#include <vector>

#include "core/file_object.h"

struct model;

// Checked before the grid is allocated: ROWS and COLS above 0, and the open
// WATERSHED_MASK file's header of the same size and long enough to hold a
// value per cell. False (message, code 4000) otherwise; the file is left at
// its header for read_watershed_mask.
bool mask_file_fits_grid(model& m);
// Reads the WATERSHED_MASK map, checks the grid size against the mask
// header, numbers the active cells row by row, records each cell's row,
// column and centre point, writes the numbered echo "maskmap" and fixes the
// watershed area.
void read_watershed_mask(model& m);
// Reads the ELEVATION map into `elev` and finds the outlet cell.
void read_elevation_and_outlet(model& m);

// The centre of the cell at 1-based row r and column c of a grid whose
// north-west corner is (west, north) and whose cells are dx by dy.
void cell_centre(double north, double west, double dy, double dx, int r, int c, double& x, double& y);

// True when row and col lie inside the model grid (1..rows, 1..cols).
bool cell_in_grid(const model& m, int row, int col);
// Cell number at (row, col) of the numbered mask; 0 outside the watershed
// (and outside the grid or its border).
int mask_cell(const model& m, int row, int col);

// A real map (kind 1) of the grid into target[1..num_cells], read from the
// open file f and then closed. Failures are the map reader's.
void read_real_cell_map(model& m, file_object& f, const std::string& name, std::vector<double>& target);
// An index map (kind 4) into target[1..num_cells], closed afterwards.
void read_index_cell_map(model& m, file_object& f, const std::string& name, std::vector<int>& target);
// An integer grid map (kind 2) into grid, a bordered grid shaped like the
// mask; closed afterwards.
void read_int_grid_map(model& m, file_object& f, const std::string& name, std::vector<int>& grid);
