// Closed depressions of the ground for face-to-face flow. Overland water
// crosses cell faces only (four neighbours), so a cell whose four face
// neighbours are all higher holds water even when a diagonal neighbour is
// lower. A priority flood from the cells where water leaves the grid finds
// every cell's spill level: the lowest level up to which water must rise in
// it before it can run off across faces. The same flood, with a small rise
// per cell, conditions elevations so that every cell drains (fill_dem).
//
// The functions work on a plain grid of rows x cols cells, row-major from
// the north-west corner, 0-based: cell (r, c) is element r * cols + c.
#pragma once
#include <span>
#include <vector>

struct model;

// What priority_flood gives a cell in `from`, besides the cell it was
// reached from.
inline constexpr int flood_seed = -1;       // a seed: water leaves here
inline constexpr int flood_unreached = -2;  // inside, but no seed reachable across faces
inline constexpr int flood_outside = -3;    // not a cell of the region

struct flood_result {
  std::vector<double> level;  // spill level of a reached cell; its own elevation otherwise
  std::vector<int> from;      // the face neighbour it was reached from, or a flood_* value
  int unreached = 0;          // inside cells no seed reaches
};

// Floods the inside cells from the seeds (indexes of inside cells; others
// are ignored) across faces, lowest level first (ties by cell index, so the
// result does not depend on anything but the input). A cell reached from a
// cell of level L gets level max(z, L + rise): with rise 0 its spill level,
// with rise > 0 an elevation that falls strictly along its chain of `from`
// cells down to a seed. n log n in the number of inside cells.
void priority_flood(int rows, int cols, std::span<const double> z, std::span<const unsigned char> inside,
                    std::span<const int> seeds, double rise, flood_result& out);

// One closed depression: a face-connected set of cells below their common
// spill level.
struct depression {
  int row = 0;  // 1-based from the north-west corner: the deepest cell
  int col = 0;
  double depth = 0.0;   // spill level - elevation of the deepest cell, m
  double level = 0.0;   // spill level, m
  int cells = 0;
  double volume = 0.0;  // water it holds below its spill level, m3
};

struct depression_census {
  int pits = 0;                        // cells whose inside face neighbours are all higher (seeds excepted)
  std::vector<depression> depressions; // largest volume first (ties: row, then column)
  double volume = 0.0;                 // all depressions, m3
  int cut_off_cells = 0;               // inside cells from which no seed can be reached
  int cut_off_regions = 0;             // face-connected groups of them
  int cut_off_row = 0;                 // a cell of the largest group (1-based; 0 when none)
  int cut_off_col = 0;
};

// The depressions of the inside cells for water that leaves at the seeds
// (seed[k] != 0), each cell cell_area m2.
depression_census count_depressions(int rows, int cols, std::span<const double> z,
                                    std::span<const unsigned char> inside, std::span<const unsigned char> seed,
                                    double cell_area);

// Conditioning of elevations (the fill_dem tool): what fill_elevations did.
struct fill_summary {
  int inside = 0;            // cells with a value (inside the mask when one is given)
  int raised = 0;            // cells given a higher elevation
  double largest_raise = 0.0;  // m
  int largest_row = 0;         // the cell of the largest raise, 1-based from the north-west corner (0: none)
  int largest_col = 0;
  double volume = 0.0;       // sum of the raises times the cell area, m3
  int unreached = 0;         // inside cells no seed reaches (left as they were)
  int catchment_cells = 0;   // cells whose flood path leads to the outlet
};

// Raises the inside cells by a priority flood with `rise` per cell (> 0) so
// that every reached cell has a path across faces, with strictly falling
// elevations, to a seed. Seeds: the outlet cell alone when outlet_only,
// otherwise every inside cell on the grid's edge or with a face neighbour
// outside. filled gets the new elevations (z where not raised). With
// outlet >= 0 and catchment given, catchment[k] is 1 for the cells whose
// chain of flood cells leads to the outlet (the outlet included), else 0.
fill_summary fill_elevations(int rows, int cols, std::span<const double> z, std::span<const unsigned char> inside,
                             int outlet, bool outlet_only, double rise, double cell_area, std::vector<double>& filled,
                             std::vector<unsigned char>* catchment);

// Total volume above which the start-up check warns: this depth over the
// watershed (m). Half a millimetre is 5 % of a 10 mm storm, the share of
// the rain left on the surface that the event summary counts as a warning:
// less than that is lost in the balance of any storm worth simulating,
// while more keeps a noticeable part of a small storm off the outlet.
inline constexpr double trapped_water_warning_depth = 0.0005;

// Start-up checks of the model's ground, once the grid inputs are read.
// The outlet: warns when the outlet cell is not on the watershed's edge or
// when an edge cell lies lower than it.
void check_outlet_cell(model& m);
// The water held by the face-to-face rule: prints the census (console,
// reader lines) and warns when it holds more than
// trapped_water_warning_depth over the watershed, or when part of the
// watershed cannot reach the outlet.
void check_trapped_water(model& m);

// Warns (ground warnings, naming link and node) about channel node beds far
// below the ground of their stream cells and about steps in a link's bed
// that no channel could hold: a mistyped ELEV card passes the reader's
// elevation window. Called by check_trapped_water.
void check_channel_beds(model& m);
