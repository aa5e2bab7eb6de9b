#include "overland/well_list.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/text_format.h"
#include "core/time_series.h"
#include "input/grid_map.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

// A well's rate beyond this, as metres of water over its cell a second, is
// no rate an aquifer can give or take.
constexpr double max_well_cell_rate = 1.0;  // m/s

std::string well_table_of(const model& m) {
  return format_text("table WELL_TABLE of the mapping table %s", m.mapping_table.c_str());
}

// Well `e` in `cell` (at row, col): false (message, code 4000) when it could
// not pump there: a cell whose head the aquifer holds (fixed head, type 2,
// or excluded, type 5), a series the time series table does not hold or
// that has no values, or a rate (constant, or any value of its series)
// beyond max_well_cell_rate over the cell.
bool well_usable(const model& m, const well_entry& e, int cell, int row, int col) {
  const double area = m.grid_size * m.grid_size;
  const double largest = max_well_cell_rate * area;  // m3/s
  const std::string where =
      format_text("well %d of %s (in row %d, column %d)", e.id, well_table_of(m).c_str(), row, col);
  const int type = static_cast<std::size_t>(cell) < m.gwbound.size() ? m.gwbound[static_cast<std::size_t>(cell)] : 0;
  if (type == 2 || type == 5) {
    raise_own_message(format_text("Error: %s lies in a cell of groundwater boundary type %d (%s), whose head the "
                                  "aquifer holds: the well would not pump.\n",
                                  where.c_str(), type, type == 2 ? "fixed head" : "excluded"));
    return false;
  }
  const std::string rule =
      format_text("a well's rate lies within +-%g m3/s (%g m of water a second over the %g m cell)", largest,
                  max_well_cell_rate, m.grid_size);
  if (e.mode == 0) {
    if (std::fabs(e.rate) <= largest) return true;
    raise_own_message(
        format_text("Error: %s has the constant rate %.12g m3/s; %s.\n", where.c_str(), e.rate, rule.c_str()));
    return false;
  }
  const ts_lookup r = ts_index_lookup(m.series, e.series_index, 0.0);
  if (r.status != ts_ok || r.series == nullptr) {
    raise_own_message(format_text(
        "Error: %s has MODE %d, a rate from time series %d, but the time series table of the mapping table holds %s; "
        "MODE 0 takes the constant rate of the second column, any other MODE the series whose index the second "
        "column gives.\n",
        where.c_str(), e.mode, e.series_index,
        r.status == ts_unknown_index ? "no series of that index" : "no values for it"));
    return false;
  }
  const time_series& ts = *r.series;
  for (int k = 0; k < ts.count && static_cast<std::size_t>(k) < ts.values.size(); ++k) {
    const double v = ts.values[static_cast<std::size_t>(k)];
    if (std::fabs(v) <= largest) continue;
    raise_own_message(format_text("Error: %s takes its rate from time series %d (%s), whose value %d is %s m3/s; %s.\n",
                                  where.c_str(), e.series_index, ts.name.c_str(), k + 1,
                                  std::isfinite(v) ? format_text("%.12g", v).c_str() : "not a finite number",
                                  rule.c_str()));
    return false;
  }
  return true;
}

// Pushes a copy of the well-table entry `id`, its id replaced by `cell`,
// onto the active list: 1. 0 (message printed with the row and column,
// nothing raised) when the table has no such id; -1 (raised) when the well
// could not pump there.
int add_active_well(model& m, int id, int cell, int row, int col) {
  for (const well_entry& e : m.well_table) {
    if (e.id != id) continue;
    if (!well_usable(m, e, cell, row, col)) return -1;
    well_entry copy = e;
    copy.id = cell;
    m.active_wells.push_back(copy);
    return 1;
  }
  print_console(format_text("Error: A well was found in the index map (cell [%d,%d]) that \n  was not found in the well "
                            "table.\n",
                            row, col));
  return 0;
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
        const int added = add_active_well(m, id, cell, r, c);
        if (added < 0) {
          std::vector<well_entry>().swap(m.well_table);
          return;
        }
        if (added == 0) missing = true;
      }
    }
  }
  // The list runs in reverse scan order: the last scanned cell first.
  std::reverse(m.active_wells.begin() + static_cast<std::ptrdiff_t>(first), m.active_wells.end());
  std::vector<well_entry>().swap(m.well_table);
  if (missing) raise_4000();
}

void free_well_list(model& m) { std::vector<well_entry>().swap(m.active_wells); }
