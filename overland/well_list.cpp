#include "overland/well_list.h"

#include <algorithm>
#include <vector>

#include "core/errors.h"
#include "core/text_format.h"
#include "input/grid_map.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

// Pushes a copy of the well-table entry `id`, its id replaced by `cell`,
// onto the active list. False (message printed with the row and column,
// nothing raised) when the table has no such id.
bool add_active_well(model& m, int id, int cell, int row, int col) {
  for (const well_entry& e : m.well_table) {
    if (e.id != id) continue;
    well_entry copy = e;
    copy.id = cell;
    m.active_wells.push_back(copy);
    return true;
  }
  print_console(format_text("Error: A well was found in the index map (cell [%d,%d]) that \n  was not found in the well "
                            "table.\n",
                            row, col));
  return false;
}

}  // namespace

void build_well_list(model& m, const block_2d<int>& id_grid) {
  const int rows = std::min(m.rows, id_grid.rows());
  const int cols = std::min(m.cols, id_grid.cols());
  const std::size_t first = m.active_wells.size();
  bool missing = false;
  if (m.mask.size() >= mask_elements(m.rows, m.cols)) {
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= cols; ++c) {
        const int id = id_grid[r][c];
        const int cell = m.mask[mask_index(r, c, m.cols)];
        if (id == 0 || cell <= 0 || cell > m.num_cells) continue;
        if (!add_active_well(m, id, cell, r, c)) missing = true;
      }
    }
  }
  // The list runs in reverse scan order: the last scanned cell first.
  std::reverse(m.active_wells.begin() + static_cast<std::ptrdiff_t>(first), m.active_wells.end());
  std::vector<well_entry>().swap(m.well_table);
  if (missing) raise_4000();
}

void free_well_list(model& m) { std::vector<well_entry>().swap(m.active_wells); }
