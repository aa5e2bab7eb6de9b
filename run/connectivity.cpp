// Cell-to-cell connectivity: the four neighbour numbers of every active cell,
// the checks of the low spots in overland dikes, and the two ground slopes
// of each cell.
#include <cstdio>
#include <string>

#include "core/arrays.h"
#include "core/errors.h"
#include "overland/overland_flow.h"
#include "run/messages.h"
#include "run/model.h"
#include "run/setup_steps.h"
#include "core/text_format.h"

// Visits the grid row by row and gives the i-th active cell the index i, so the mask must number
// its active cells 1, 2, 3 in that same order. With the rows "1 2" and "0 3", cell 1 gets right 2
// and below 0, cell 2 gets left 1 and below 3, and cell 3 gets above 2 and left 0. Only the length
// of rightcon is tested, so the other three arrays must be at least as long.
void build_neighbour_arrays(int rows, int cols, std::vector<int>& rightcon, std::vector<int>& belowcon,
                            std::vector<int>& abovecon, std::vector<int>& leftcon, const std::vector<int>& mask) {
  // The mask has a border of one entry on each side, so a grid of 3 columns uses 5 entries a row,
  // and row 2, column 1 is element 11.
  const std::size_t stride = static_cast<std::size_t>(cols) + 2;
  auto at = [&](int r, int c) { return mask[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c)]; };
  // Cell numbers start at 1 and element 0 stays unused, which lets 0 stand for "no neighbour".
  std::size_t i = 1;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      if (at(r, c) == 0) continue;
      if (i >= rightcon.size()) return;  // more active entries than cells: the mask's numbering is checked by its reader
      // The grid edge is tested by position, so whatever the mask's border holds can never become
      // a neighbour number.
      rightcon[i] = c == cols ? 0 : at(r, c + 1);
      leftcon[i] = c == 1 ? 0 : at(r, c - 1);
      belowcon[i] = r == rows ? 0 : at(r + 1, c);
      abovecon[i] = r == 1 ? 0 : at(r - 1, c);
      ++i;
    }
  }
}

namespace {

// One side of a cell a low spot can cross: the neighbour across it, the bit
// of that neighbour's dike mask that faces back, and the side's lines.
struct low_spot_side {
  // A pointer to a member names the array without tying the table to one model, so a single static
  // table serves every model passed in.
  std::vector<int> model::*neighbour;
  // The bit belongs to the opposite side: a spot on the top side (1) looks for the bottom bit (4)
  // in the mask of the cell above.
  int facing_bit;
  const char* side;
  const char* boundary;
  const char* across;
  const char* along;
};

// Directions 1 (top), 2 (right), 4 (bottom) and 8 (left).
const low_spot_side& side_of(int direction) {
  static const low_spot_side sides[4] = {
      {&model::abovecon, 4, "Dike / low spot on top side of cell\n",
       "\nYou have specified a low spot on the top boundary of the grid\n",
       "at this low spot across the top boundary of the cell, while the dike\n",
       "is running in a different direction than along the top of the cell.\n"},
      {&model::rightcon, 8, "Dike / low spot on right side of cell\n",
       "\nYou have specified a low spot on the right boundary of the grid\n",
       "at this low spot across the right boundary of the cell, while the dike\n",
       "is running in a different direction than along the right side of the cell.\n"},
      {&model::belowcon, 1, "Dike / low spot on bottom side of cell\n",
       "\nYou have specified a low spot on the bottom boundary of the grid\n",
       "at this low spot across the bottom boundary of the cell, while the dike\n",
       "is running in a different direction than along the bottom of the cell.\n"},
      {&model::leftcon, 2, "Dike / low spot on left side of cell\n",
       "\nYou have specified a low spot on the left boundary of the grid\n",
       "at this low spot across the left boundary of the cell, while the dike\n",
       "is running in a different direction than along the left side of the cell.\n"},
  };
  switch (direction) {
    case 1: return sides[0];
    case 2: return sides[1];
    case 4: return sides[2];
    // Left is reached by default, so the caller must already have refused any direction other than
    // 1, 2, 4 and 8.
    default: return sides[3];
  }
}

// Checks one low spot; prints the first failure's lines and returns false.
bool check_low_spot(model& m, const lowspot_record& spot) {
  // The tests build on one another: the position must lie in the grid before the mask is read, the
  // direction must be valid before its side is looked up, and the cell must be active before its
  // neighbour is read. Keep that order when adding a test.
  const int row = spot.row;
  const int col = spot.col;
  // A spot outside the grid (row 0, col COLS+1, ...) has no cell to check.
  if (row < 1 || row > m.header_rows || col < 1 || col > m.header_cols) {
    print_console(format_text("\nThe low spot in row %d col %d lies outside the grid of %d rows and %d columns.\n", row,
                              col, m.header_rows, m.header_cols));
    print_console("Check your low spot file.  Program terminated.\n");
    return false;
  }
  const int cell = m.mask[static_cast<std::size_t>(row) * (static_cast<std::size_t>(m.header_cols) + 2) +
                          static_cast<std::size_t>(col)];
  // Both limits are themselves accepted, so 0.0 and 1.5 pass.
  if (spot.width_fraction < 0.0 || spot.width_fraction > 1.5) {
    print_console("\nThe fraction of the grid-size specified for the lowspot in the grid at\n");
    print_console(
        format_text("row %d col %d is unreasonable, with a value of %f.  Acceptable\n", row, col, spot.width_fraction));
    print_console(" values range from 0.0 to 1.5.  Change the value.  Program terminated.\n");
    return false;
  }
  const int dir = spot.direction;
  if (dir != 1 && dir != 2 && dir != 4 && dir != 8) {
    print_console(format_text("\nThe low spot flow direction specified in row %d col %d in the file %s\n", row, col,
                              m.lowspot_file.c_str()));
    print_console("is not valid.  The only possible directions are: 1- top boundary, 2- right\n");
    print_console("boundary, 4- bottom boundary, or 8- left boundary.\n");
    print_console("Edit your lowspot file and try again.  Program terminated.\n");
    return false;
  }
  // An inactive cell has number 0, which belongs to no cell, so it is tested before the dike mask
  // is consulted.
  if (cell == 0 || m.dike_mask[cell] == 0) {
    print_console(format_text("\nYou have specified an overland flow dike in row %d col %d\n", row, col));
    print_console("There is no dike adjacent to this grid cell.  Program stopped.\n");
    return false;
  }
  const low_spot_side& side = side_of(dir);
  // The result is 0 when the side lies on the grid edge or faces an inactive cell, and both end in
  // the message below.
  const int other = (m.*side.neighbour)[static_cast<std::size_t>(cell)];
  if (other == 0 || m.dike_mask[other] == 0) {
    print_console(side.boundary);
    print_console(format_text("cell at row %d col %d.  Either the side you have specified is not on\n", row, col));
    print_console("an overland flow dike, or the cell on the other side is out of the\n");
    print_console("watershed.  Check your low spot file.  Program terminated.\n");
    return false;
  }
  // A low spot below the ground on either side of the dike; `ground` names
  // that ground.
  auto below_ground = [&](const std::string& ground) {
    // Returns false so that a caller can print the lines and leave with one return statement.
    print_console("\nThe elevation of the overland flow dike low spot you specified in the grid\n");
    print_console(format_text("cell located at row %d col %d is %f m.  This elevation is lower than the\n", row, col,
                              spot.elevation));
    print_console(ground);
    print_console(side.side);
    print_console("Program terminated\n");
    return false;
  };
  // The comparison is strict: a spot at 100.0 m over ground at 100.0 m passes, and one at 99.9 m
  // is refused.
  if (m.elev[cell] > spot.elevation)
    return below_ground(
        format_text("elevation of the grid cell, which is %f m.  This situation is impossible.\n", m.elev[cell]) +
        "Please raise the low spot elevation to be greater than the grid cell elevation.\n");
  if (m.elev[other] > spot.elevation)
    return below_ground(
        format_text("elevation of the grid cell on the other side of the dike, which is %f m.\n", m.elev[other]) +
        "This situation is impossible.  Please raise the low spot elevation to be\n"
        "greater than the grid cell elevation.\n");
  // The neighbour has a dike, but it must lie on the shared side. For a top spot, a mask of 6 in
  // the cell above passes because it contains 4, while a mask of 2 fails. This cell's own mask was
  // tested only for being nonzero.
  if ((m.dike_mask[other] & side.facing_bit) == 0) {
    print_console(format_text("\nThe low spot you have specified in the grid at row %d  col %d does not\n", row, col));
    print_console("cross the dike.  Rather, it runs _along_ the dike.  You specified flow\n");
    print_console(side.across);
    print_console(side.along);
    print_console("Program terminated.\n");
    return false;
  }
  return true;
}

// Per-cell arrays the step needs: num_cells + 1 elements each.
template <class T>
bool has_cells(const std::vector<T>& a, int n) {
  return static_cast<int>(a.size()) >= n + 1;
}

}  // namespace

// The neighbour arrays must be filled before the low spots are checked, because check_low_spot
// finds the cell across the dike through them.
void build_cell_connectivity(model& m) {
  write_console(m, quiet_rule::reader, "building cell to cell connectivity information\n");
  const int n = m.num_cells;
  const std::size_t mask_size =
      (static_cast<std::size_t>(m.header_rows) + 2) * (static_cast<std::size_t>(m.header_cols) + 2);
  if (n <= 0) return;  // no active cell: nothing is connected
  // The signs are tested first, so a size computed from negative header values is never used. For
  // 3 rows and 4 columns the mask needs 5 times 6, or 30, entries.
  if (m.header_rows < 0 || m.header_cols < 0 || m.mask.size() < mask_size) {
    print_console("\nThe watershed mask is not in place: cell connectivity cannot be built.\n");
    return raise_4000();
  }
  // The per-cell allocation normally sizes the four arrays; make sure they hold every cell.
  const char* names[] = {"rightcon", "belowcon", "leftcon", "abovecon"};
  std::vector<int>* arrays[] = {&m.rightcon, &m.belowcon, &m.leftcon, &m.abovecon};
  for (int k = 0; k < 4; ++k) {
    // An array that is already long enough is kept with its old contents; the builder then
    // overwrites the entry of each active cell it visits.
    if (has_cells(*arrays[k], n)) continue;
    if (!guarded_allocation(names[k], [&] { arrays[k]->assign(static_cast<std::size_t>(n) + 1, 0); })) return;
  }
  build_neighbour_arrays(m.header_rows, m.header_cols, m.rightcon, m.belowcon, m.abovecon, m.leftcon, m.mask);

  if (!(m.dike_map_on && m.lowspot_file_on)) return;
  // A false return alone does not end the step; it takes a standing fatal error as well.
  if (!alloc_1d_int(m.low_spot_flow_cell, n, "low_spot_flow_cell") && global_error.fatal) return;
  // The low spots are numbered from 1 like the cells, so their vector needs one element more than
  // their count.
  if (!has_cells(m.dike_mask, n) || !has_cells(m.elev, n) ||
      static_cast<int>(m.lowspots.size()) < m.num_lowspots + 1) {
    print_console(
        "\nThe dike map, the elevations or the low spots are not in place: the low spots cannot be checked.\n");
    return raise_4000();
  }
  for (int k = 1; k <= m.num_lowspots; ++k) {
    lowspot_record& spot = m.lowspots[static_cast<std::size_t>(k)];
    // The flow is cleared before the check, so spots up to and including the first bad one are
    // reset, and those after it are left as they were.
    spot.flow = 0.0;
    if (!check_low_spot(m, spot)) return raise_4000();
  }
}

// Runs after build_cell_connectivity, since it requires the right and below neighbours. If these
// or the elevations are too short it returns without an error and leaves the slope arrays as they
// were.
void compute_cell_slopes(model& m) {
  const int n = m.num_cells;
  if (n <= 0) return;
  if (!has_cells(m.elev, n) || !has_cells(m.rightcon, n) || !has_cells(m.belowcon, n)) return;
  if (!has_cells(m.ov_slope_x, n)) m.ov_slope_x.assign(static_cast<std::size_t>(n) + 1, 0.0);
  if (!has_cells(m.ov_slope_y, n)) m.ov_slope_y.assign(static_cast<std::size_t>(n) + 1, 0.0);
  // Written as a negated comparison so that a grid size that is not a number is refused along with
  // zero and negative ones.
  if (!(m.grid_size > 0.0)) {
    print_console(
        format_text("\nThe grid size is %f m: cell slopes cannot be computed.  Check GRIDSIZE.\n", m.grid_size));
    return raise_4000();
  }
  ground_slopes(m);
}
