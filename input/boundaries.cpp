/*
 * Loads the cells that change overland flow: dikes with their low spots, wetlands, and boundary
 * cells. Each reader returns at once when its feature is off, then allocates its per-cell arrays
 * and fills them from a map, a mapping-table block or XY input. Failures are left in the error
 * state, since nothing is returned. Cells are numbered from 1, and the mask and ground elevations
 * must be loaded first.
 */
#include "input/boundaries.h"

#include <cmath>
#include <cstdio>
#include <span>
#include <string>

#include "core/arrays.h"
#include "core/errors.h"
#include "run/messages.h"
#include "run/model.h"
#include "core/text_format.h"
#include "input/lakes_lowspots.h"
#include "input/mapping_table.h"
#include "input/surface_maps.h"
#include "input/table_blocks.h"
#include "input/watershed_mask.h"
#include "output/xy_boundary_cells.h"

namespace {

// Serves the dike map and the low-spot file alike; the name in the message tells which one failed.
void dike_open_failure(const std::string& name) {
  raise_own_message(format_text("Can't open input dike mask file named: %s\n", name.c_str()));
}

}  // namespace

void read_dike_map(model& m) {
  if (!m.dike_map_on) return;
  file_object dike;
  if (!file_open(dike, m.dike_map, "r")) {
    dike_open_failure(m.dike_map);
    return;
  }
  if (!alloc_1d_int(m.dike_mask, m.num_cells, "dike_mask") && m.num_cells > 0) return;
  announce(m, quiet_rule::reader, format_text("reading overland flow dike map from file: %s\n", m.dike_map.c_str()));
  m.map_kind = 4;
  read_index_cell_map(m, dike, m.dike_map, m.dike_mask);
  // The map reader's failure is seen through the error state, and low spots are not read after
  // one.
  if (global_error.fatal) return;
  if (!m.lowspot_file_on) return;
  file_object spots;
  if (!file_open(spots, m.lowspot_file, "r")) {
    dike_open_failure(m.lowspot_file);
    return;
  }
  // The file is closed before the result is tested, so a failed read does not leave it open.
  const bool read = read_lowspot_file(spots, m.lowspot_file, m.rows, m.cols, m.num_lowspots, m.lowspots);
  file_close(spots);
  // A crest far outside the ground's range would open no flow path anyone
  // meant (or one from any depth).
  double lowest = 0.0;
  double highest = 0.0;
  if (!read || !ground_range(m, lowest, highest)) return;
  for (int k = 1; k <= m.num_lowspots; ++k) {
    const lowspot_record& spot = m.lowspots[static_cast<std::size_t>(k)];
    // With ground from 100 to 250 m, a crest passes from 100 minus the margin to 250 plus the
    // margin, ends included. A NaN crest fails both comparisons and is refused.
    if (spot.elevation >= lowest - ground_elevation_margin && spot.elevation <= highest + ground_elevation_margin)
      continue;
    raise_own_message(format_text("Error: low-spot file %s (card LOWSPOT_FILE): the crest elevation of low spot %d, "
                                  "%g m, lies more than %g m outside the ground of the grid (%g to %g m).\n",
                                  m.lowspot_file.c_str(), k, spot.elevation, ground_elevation_margin, lowest, highest));
    return;
  }
}

void read_wetland_map(model& m) {
  // Wetlands are simulated when the mapping table holds the
  // WETLAND_PROPERTIES block with a readable index map.
  m.wetland_on = mapping_block_present(m, block_wetlands) ? 1 : 0;
  if (!m.wetland_on) return;
  if (!alloc_1d_int(m.wetland_mask, m.num_cells, "wetland_mask") && m.num_cells > 0) return;
  if (read_wetland_table(0, m.mapping_table, m.wetland_count, m.wetlands, std::span<int>(m.wetland_mask),
                         m.grid_north, m.grid_south, m.grid_east, m.grid_west, m.header_rows, m.header_cols,
                         std::span<const int>(m.mask), m.rows, m.cols, m.summary_file, m.toolbox_run) != 1)
    return;
  announce(m, quiet_rule::reader, "Simulating wetlands\n");
}

void read_overland_boundary(model& m) {
  if (!m.ov_boundary_on) return;
  if (m.num_cells > 0 &&
      (!alloc_1d_double(m.boundary_value, m.num_cells, "boundary_value") ||
       !alloc_1d_double(m.boundary_input, m.num_cells, "boundary_input") ||
       !alloc_1d_int(m.boundary_type, m.num_cells, "boundary_type")))
    return;
  // The table may be absent when XY input supplies the overland depths; with neither source there
  // is nothing to apply.
  const bool table = mapping_block_present(m, block_overland_boundary);
  if (!table && m.xybdyinput_ovdep_on == 0) {
    global_error.code = 84;  // reported by the driver's check after the grid inputs
    return;
  }
  if (table) {
    // The spans are taken after the allocations because they do not follow a vector that is
    // resized.
    std::span<double> targets[] = {m.boundary_value, m.boundary_input};
    if (!read_block(m, block_overland_boundary, targets)) return;
    int rated = 0;
    for (int c = 1; c <= m.num_cells; ++c) {
      // The type is the value without its fraction: 6.75 gives type 6, which then needs a rating
      // curve.
      const int type = static_cast<int>(std::trunc(m.boundary_value[static_cast<std::size_t>(c)]));
      m.boundary_type[static_cast<std::size_t>(c)] = type;
      if (type == 6 || type == 7) ++rated;
    }
    // Curves are read only when some cell has type 6 or 7, and only after all types are set, as
    // the reader is given the whole type array.
    if (rated > 0) {
      if (!alloc_1d_int(m.face_dir, 3, "face_dir") || !alloc_1d_double(m.face_head, 3, "face_head")) return;
      if (read_rating_curve_table(m.elevation_series, m.mapping_table, m.boundary_rating_curves, std::span<const int>(m.boundary_type),
                                  std::span<const double>(m.boundary_input), m.num_cells) != 1) {
        if (global_error.code != 0) report_error(&global_error);
        return;
      }
    }
  }
  if (m.xybdyinput_ovdep_on) {
    for (int cell : xy_ov_boundary_cells(m)) {
      // Runs after the table so that type 9 replaces whatever type the table gave the cell;
      // numbers outside 1 to num_cells are passed over.
      if (cell >= 1 && cell <= m.num_cells) m.boundary_type[static_cast<std::size_t>(cell)] = 9;
    }
    xy_ov_bdy_weights(m);
  }
}
