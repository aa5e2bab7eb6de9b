// The saturated groundwater model's inputs: the boundary type of every
// cell, static flux cells and wells, the aquifer's hydraulic conductivity
// and porosity, and the list of well cells whose level is written.

#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/errors.h"
#include "core/input_counts.h"
#include "run/messages.h"
#include "run/model.h"
#include "core/text_format.h"
#include "input/grid_map.h"
#include "input/grid_readers.h"
#include "input/mapping_table.h"
#include "input/soil_params.h"
#include "input/table_blocks.h"
#include "input/watershed_mask.h"
#include "output/xy_boundary_cells.h"
#include "overland/well_list.h"

namespace {

bool read_boundary_types(model& m) {
  if (m.gwbound.size() < static_cast<std::size_t>(m.num_cells) + 1 &&
      !alloc_1d_int(m.gwbound, m.num_cells, "gwbound"))
    return false;
  if (mapping_block_present(m, block_groundwater_boundary) && m.gw_boundfile.empty()) {
    write_console(m, quiet_rule::reader, "reading the groundwater boundary file from the mapping table\n");
    write_summary(m, "reading groundwater boundary file from the mapping table\n");
    if (!read_model_mapping_table(m, block_groundwater_boundary, {&m.gw_porosity})) return false;
    for (int c = 1; c <= m.num_cells; ++c) {
      const double v = m.gw_porosity[static_cast<std::size_t>(c)];
      if (!(std::fabs(v) < 1e9)) {
        raise_own_message(
            format_text("Error: the groundwater boundary type %g of cell %d is not a whole number.\n", v, c));
        return false;
      }
      m.gwbound[static_cast<std::size_t>(c)] = static_cast<int>(v);
    }
    return true;
  }
  write_console(m, quiet_rule::reader, format_text("reading the groundwater boundary file: %s\n", m.gw_boundfile.c_str()));
  write_summary(m, format_text("reading groundwater boundary file: %s\n", m.gw_boundfile.c_str()));
  if (m.gw_boundary_file.file == nullptr) {
    raise_input_error(4, "groundwater boundary", m.gw_boundfile);
    return false;
  }
  read_grid_map(m.gw_boundary_file, m.gw_boundfile, grid_map_index, m.grid_north, m.grid_south, m.grid_east,
                m.grid_west, m.header_rows, m.header_cols, std::span<int>(m.mask), {}, {},
                std::span<int>(m.gwbound), m.rows, m.cols, m.toolbox_run);
  file_close_checked(m.gw_boundary_file);
  return !global_error.fatal;
}

bool read_wells(model& m) {
  m.wells_from_table = 1;
  announce(m, quiet_rule::reader, "reading well map from the master table file\n");
  block_2d<int> id_grid;
  const int ok = read_well_table(m.series, 0 /* QERN grids are not read */, m.mapping_table, m.grid_north, m.grid_south, m.grid_east,
                                 m.grid_west, m.header_rows, m.header_cols, std::span<const int>(m.mask), m.rows,
                                 m.cols, m.summary_file, m.toolbox_run, m.well_table, id_grid);
  if (ok != 1 || global_error.fatal) return false;
  build_well_list(m, id_grid);
  return !global_error.fatal;
}

// The static flux table: N rows of grid row, grid column and a flux in
// cubic metres per day, stored in m/s over the cell.
bool read_static_fluxes(model& m) {
  file_object f;
  if (!file_open(f, m.gw_fluxboundtable, "r")) {
    raise_own_message(format_text("Can't open static flux table file: %s\n", m.gw_fluxboundtable.c_str()));
    return false;
  }
  auto bad = [&](const std::string& text) {
    file_close_checked(f);
    raise_own_message(text);
    return false;
  };
  int n = 0;
  if (std::fscanf(f.file, "%d", &n) != 1 || n < 0)
    return bad(format_text("Error: the static flux table %s does not begin with its number of rows.\n",
                           m.gw_fluxboundtable.c_str()));
  m.gw_static_cells = n;
  const double area = m.grid_size * m.grid_size;
  for (int k = 1; k <= n; ++k) {
    int row = 0;
    int col = 0;
    double flux = 0.0;
    if (std::fscanf(f.file, "%d %d %lf", &row, &col, &flux) != 3)
      return bad(format_text("Error: the static flux table %s ends after %d of its %d rows.\n",
                             m.gw_fluxboundtable.c_str(), k - 1, n));
    const int cell = mask_cell(m, row, col);
    if (!cell_in_grid(m, row, col) || cell <= 0)
      return bad(format_text("Error: row %d of the static flux table %s names the grid cell at row %d, column %d, "
                             "which is not a cell of the watershed.\n",
                             k, m.gw_fluxboundtable.c_str(), row, col));
    if (!std::isfinite(flux))
      return bad(format_text("Error: row %d of the static flux table %s has no finite flux.\n", k,
                             m.gw_fluxboundtable.c_str()));
    m.gw_static_flux[static_cast<std::size_t>(cell)] = flux / 86400.0 / area;
  }
  if (m.gw_well_cells > 0)
    announce(m, quiet_rule::reader,
             "You can't have a dynamic wells in the groundwater boundary map. You must use the\nWELL_TABLE table in "
             "the mapping table file\n");
  file_close_checked(f);
  return true;
}

// The cells whose well level is written: W, then W pairs of row and column.
bool read_well_levels(model& m) {
  file_object& f = m.well_location_file;
  if (f.file == nullptr) {
    raise_input_error(4, "well location", m.out_well_location);
    return false;
  }
  int w = 0;
  if (std::fscanf(f.file, "%d", &w) != 1 || w < 0) {
    raise_own_message(format_text("Error: the well location list %s does not begin with its number of wells.\n",
                                  m.out_well_location.c_str()));
    return false;
  }
  if (!input_count_fits(f.file, m.out_well_location, w, "wells", 4)) return false;
  if (!alloc_1d_int(m.well_row, w, "well_row") || !alloc_1d_int(m.well_column, w, "well_column")) return false;
  if (w == 0) {
    m.well_row.assign(1, 0);
    m.well_column.assign(1, 0);
  }
  m.gw_well_count = w;
  for (int k = 1; k <= w; ++k) {
    int row = 0;
    int col = 0;
    if (std::fscanf(f.file, "%d %d", &row, &col) != 2) {
      raise_own_message(format_text("Error: the well location list %s ends after %d of its %d wells.\n",
                                    m.out_well_location.c_str(), k - 1, w));
      return false;
    }
    if (!cell_in_grid(m, row, col)) {
      raise_own_message(
          format_text("Error: well %d of the well location list %s, row %d column %d, lies outside the grid of %d "
                      "rows and %d columns.\n",
                      k, m.out_well_location.c_str(), row, col, m.rows, m.cols));
      return false;
    }
    m.well_row[static_cast<std::size_t>(k)] = row;
    m.well_column[static_cast<std::size_t>(k)] = col;
  }
  return true;
}

}  // namespace

void read_groundwater_inputs(model& m) {
  if (m.gw_on != 1) return;
  const int n = m.num_cells;
  if (!ensure_cell_array(m, m.gw_porosity, "gw_porosity") || !ensure_cell_array(m, m.gw_hyd_cond, "gw_hyd_cond") ||
      !ensure_cell_array(m, m.gw_static_flux, "gw_static_flux") ||
      !ensure_cell_array(m, m.gw_hyd_cond_copy, "gw_hyd_cond_copy") ||
      !ensure_cell_array(m, m.gw_porosity_copy, "gw_porosity_copy") || !ensure_cell_array(m, m.gw_cell_dx, "gw_cell_dx") ||
      !ensure_cell_array(m, m.gw_cell_dy, "gw_cell_dy") ||
      !ensure_cell_array(m, m.gw_storage_coeff, "gw_storage_coeff"))
    return;

  // 1. Boundary types.
  if (!read_boundary_types(m)) return;

  // 2. The XY-interpolated boundary cells of a nested run.
  xy_gw_weights(m);
  if (global_error.fatal) return;

  // 3. Wells from the mapping table, or static flux cells from their table.
  if (m.run_params.use_wells_on == 1) {
    if (!read_wells(m)) return;
  } else {
    m.gw_static_cells = 0;
    m.gw_well_cells = 0;
    for (int c = 1; c <= n; ++c) {
      const int type = m.gwbound[static_cast<std::size_t>(c)];
      if (type == 6) ++m.gw_static_cells;
      if (type == 3) ++m.gw_well_cells;
    }
    if ((m.gw_static_cells > 0 || m.gw_fluxboundtable_on == 1) && !read_static_fluxes(m)) return;
  }

  // 4. Hydraulic conductivity (cm/h as read).
  const bool gw_table = mapping_block_present(m, block_groundwater);
  bool gw_table_read = false;
  if (m.gw_hycond_map_on == 1) {
    write_console(m, quiet_rule::reader,
                  format_text("reading ground water hydraulic conductivity map from file: %s\n", m.gw_hycond_map.c_str()));
    write_summary(m, format_text("reading hyd. cond. map from file: %s\n", m.gw_hycond_map.c_str()));
    const bool ok = read_cell_map(m, m.gw_hycond_file, m.gw_hycond_map, "groundwater hycond", grid_map_real_second,
                                  m.gw_hyd_cond);
    file_close_checked(m.gw_hycond_file);
    if (!ok) return;
  } else if (gw_table) {
    write_console(m, quiet_rule::reader, "reading ground water hydraulic conductivity map from the master table file\n");
    write_summary(m, "reading hyd. cond. map from the master table file\n");
    if (!read_model_mapping_table(m, block_groundwater, {&m.gw_hyd_cond, &m.gw_porosity})) return;
    gw_table_read = true;
  } else if (m.gw_unif_hycond_on) {
    for (int c = 1; c <= n; ++c) m.gw_hyd_cond[static_cast<std::size_t>(c)] = m.gw_unif_hycond;
  } else if (!m.KS.empty()) {
    for (int c = 1; c <= n; ++c) m.gw_hyd_cond[static_cast<std::size_t>(c)] = m.KS[c][m.numcells[static_cast<std::size_t>(c)]];
  } else {
    global_error.code = 126;
    return;
  }

  // 5. Porosity.
  if (m.gw_porosity_map_on == 1) {
    write_console(m, quiet_rule::reader,
                  format_text("reading ground water porosity map from file: %s\n", m.gw_porosity_map.c_str()));
    write_summary(m, format_text("reading hyd. cond. map from file: %s\n", m.gw_porosity_map.c_str()));
    const bool ok = read_cell_map(m, m.gw_porosity_file, m.gw_porosity_map, "groundwater porosity",
                                  grid_map_real_second, m.gw_porosity);
    file_close_checked(m.gw_porosity_file);
    if (!ok) return;
  } else if (gw_table) {
    write_console(m, quiet_rule::reader, "reading ground water porosity map from the master table file\n");
    write_summary(m, "reading porosity map from the master table file\n");
    // With the conductivity from its own map the table has not been read
    // yet; its conductivity column is not used then.
    if (!gw_table_read) {
      std::vector<double> unused;
      if (!ensure_cell_array(m, unused, "gw_hyd_cond") ||
          !read_model_mapping_table(m, block_groundwater, {&unused, &m.gw_porosity}))
        return;
    }
  } else if (m.gw_unif_porosity_on) {
    for (int c = 1; c <= n; ++c) m.gw_porosity[static_cast<std::size_t>(c)] = m.gw_unif_porosity;
  } else if (!m.THETAS.empty()) {
    for (int c = 1; c <= n; ++c)
      m.gw_porosity[static_cast<std::size_t>(c)] = m.THETAS[c][m.numcells[static_cast<std::size_t>(c)]];
  } else {
    raise_own_message(
        "Error: the groundwater model has no porosity: give GW_POROSITY_MAP, GW_UNIF_POROSITY, the GROUNDWATER "
        "table or the Richards soil columns.\n");
    return;
  }

  // 6. Model units and working copies; the aquifer's storage coefficient
  // starts at its porosity.
  for (int c = 1; c <= n; ++c) {
    const std::size_t i = static_cast<std::size_t>(c);
    m.gw_hyd_cond[i] = m.gw_hyd_cond[i] / 100.0 / 3600.0;  // cm/h to m/s
    m.gw_hyd_cond_copy[i] = m.gw_hyd_cond[i];
    m.gw_cell_dx[i] = m.grid_size;
    m.gw_cell_dy[i] = m.grid_size;
    m.gw_porosity_copy[i] = m.gw_porosity[i];
    m.gw_storage_coeff[i] = m.gw_porosity[i];
  }

  // 7. The well cells whose level is written.
  if (m.gw_well_level_on) read_well_levels(m);
}
