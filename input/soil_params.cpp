/*
 * Fills the model's per-cell soil arrays, indexed from 1, from grid maps or from blocks of the
 * mapping table file, and turns them into the working units and starting water contents of the
 * soil-water scheme that is on. read_infiltration_params sets the order: area reduction,
 * Green-Ampt or redistribution parameters, layered soil types, surface and moisture maps, water
 * table, Richards soil, and last the uniform moisture. For the Green-Ampt and evapotranspiration
 * parameters the table block is loaded first and an open map file then overwrites its own array.
 * Several readers return nothing, so failures travel through the global error record, which is
 * tested between steps.
 */
#include "input/soil_params.h"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/errors.h"
#include "run/messages.h"
#include "input/value_ranges.h"
#include "run/model.h"
#include "core/text_format.h"
#include "input/grid_map.h"
#include "input/grid_readers.h"
#include "input/mapping_table.h"
#include "input/richards_columns.h"
#include "input/soil_tables.h"
#include "input/surface_maps.h"
#include "input/table_blocks.h"
#include "core/threads.h"

namespace {

void say(model& m, const std::string& text) { announce(m, quiet_rule::reader, text); }

// The view covers the whole vector, the unused element 0 included, and holds only until the vector
// is resized.
std::span<double> cells_of(std::vector<double>& a) { return std::span<double>(a); }

// The soil-type record of a cell's type, or null after a fatal error naming
// the cell when the layered soil table does not hold the type.
const soil_type_record* cell_soil_type(model& m, int cell) {
  const int type = m.soiltype[static_cast<std::size_t>(cell)];
  // Tested before the table is indexed, because the type number comes straight from a map or table
  // and may be any integer.
  if (!soil_type_defined(m.soil_type_params, type)) {
    raise_own_message(
        format_text("Error: cell %d has soil type %d, which the layered soil table does not define.\n", cell, type));
    return nullptr;
  }
  // The pointer refers into soil_type_params itself, so it must not be kept across a change of
  // that table's size.
  return &m.soil_type_params[static_cast<std::size_t>(type)];
}

// Layer water contents of the multi-layer scheme from each cell's soil type.
bool set_layer_moistures(model& m) {
  // Stops at the first cell with an undefined type; the cells before it are already filled, so a
  // false return must end the set-up.
  for (int c = 1; c <= m.num_cells; ++c) {
    const soil_type_record* t = cell_soil_type(m, c);
    if (t == nullptr) return false;
    // The surface starts with the content of layer 1; the layer arrays of a soil type are indexed
    // from 1, like the cells.
    m.surf_moisture[static_cast<std::size_t>(c)] = t->theta_init[1];
    for (int layer = 1; layer <= 3; ++layer) m.THETA_ML[c][layer] = t->theta_init[static_cast<std::size_t>(layer)];
  }
  return true;
}

// Soil types of the multi-layer scheme: the MULTI_LAYER_SOIL block, else the
// soil-type map and the layered soil table file.
bool read_multi_layer_types(model& m) {
  // The block wins: when it is present, the soil-type map and the layered table file are not read
  // at all.
  if (mapping_block_present(m, block_multi_layer_soil)) {
    const int n = read_multi_layer_soil_table(m.mapping_table, m.soiltype, m.grid_north, m.grid_south, m.grid_east,
                                              m.grid_west, m.header_rows, m.header_cols, std::span<int>(m.mask),
                                              m.rows, m.cols, m.toolbox_run, m.soil_type_params);
    if (global_error.fatal) return false;
    // An empty table need not be a fatal error to the reader, so the count is tested on its own;
    // without a type no cell could be given its moistures.
    if (n <= 0) {
      raise_own_message("Error: the MULTI_LAYER_SOIL table of the mapping table file defines no soil type.\n");
      return false;
    }
  } else {
    say(m, format_text("reading soil map from file: %s\n", m.soil_type_map.c_str()));
    if (m.soil_type_file.file == nullptr) {
      raise_own_message(format_text("Error: the soil type map %s is not open; the layered soil scheme needs it.\n",
                                    m.soil_type_map.c_str()));
      return false;
    }
    if (!guarded_allocation("data", [&] { m.data.assign(mask_elements(m.rows, m.cols), 0); })) return false;
    // The map is read as a grid of integers in the way the mask is, but into m.data, so that
    // m.mask keeps the cell numbers needed to assign the types below.
    read_grid_map(m.soil_type_file, m.soil_type_map, grid_map_mask, m.grid_north, m.grid_south, m.grid_east,
                  m.grid_west, m.header_rows, m.header_cols, std::span<int>(m.data), {}, {}, {}, m.rows, m.cols,
                  m.toolbox_run);
    if (global_error.fatal) return false;
    for (int r = 1; r <= m.rows; ++r)
      for (int col = 1; col <= m.cols; ++col) {
        // The mask gives the cell number at each grid position, and values of 0 or less are
        // skipped. If the mask holds 57 at a row and column and the map holds 3 there,
        // soiltype[57] becomes 3.
        const int cell = m.mask[mask_index(r, col, m.cols)];
        if (cell > 0) m.soiltype[static_cast<std::size_t>(cell)] = m.data[mask_index(r, col, m.cols)];
      }
    if (m.soil_layer_file.file == nullptr) {
      raise_own_message(format_text("Error: the layered soil table %s is not open; the layered soil scheme needs it.\n",
                                    m.soil_layer_input_file.c_str()));
      return false;
    }
    read_layered_soil_file(m.soil_layer_file, m.soil_type_params);
    if (global_error.fatal) return false;
  }
  // Comes last for both sources, since it needs each cell's type and the table of types together.
  return set_layer_moistures(m);
}

// One Green-Ampt parameter: its map when the file table opened it, else the
// values came with the GREEN_AMPT_INFILTRATION table.
bool read_soil_map(model& m, file_object& f, const std::string& path, const char* role, const char* file_message,
                   const char* table_message, std::vector<double>& target) {
  if (f.file != nullptr) {
    // file_message serves as the format itself, so it must hold one %s for the path; table_message
    // is printed as it stands.
    say(m, format_text(file_message, path.c_str()));
    return read_cell_map(m, f, path, role, grid_map_real, target);
  }
  // Nothing is read here: the caller must have loaded the table block into target beforehand, and
  // true only means that no map read failed.
  say(m, table_message);
  return true;
}

// Divides in place, so it must run once per reading of the values. The test against the array's
// size leaves an empty array alone, and element 0 is not touched.
void scale_cells(model& m, std::vector<double>& a, double divisor) {
  for (int c = 1; c <= m.num_cells && static_cast<std::size_t>(c) < a.size(); ++c)
    a[static_cast<std::size_t>(c)] /= divisor;
}

// Bounds of the uniform initial water content of one cell: above the
// residual content, below the porosity.
double bounded_uniform(double value, double residual, double porosity) {
  // A value below the residual content is placed 0.01 above it: 0.05 with a residual of 0.08
  // becomes 0.09. A value equal to the residual passes unchanged.
  if (residual > value) value = residual + 0.01;
  // This test sees the value after any raise above. For example, 0.50 with a porosity of 0.45
  // becomes 0.44.
  if (value > porosity) value = porosity - 0.01;
  return value;
}

// Each pass writes only its own element of init_moisture and otherwise only reads, which is what
// lets the cells run in parallel. A message or a running total added to the loop would break that.
void uniform_moisture_loop(model& m) {
  const int n = m.num_cells;
  const bool by_map = m.residual_sat_on == 1;
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
  for (int c = 1; c <= n; ++c) {
    const std::size_t i = static_cast<std::size_t>(c);
    // These bounds hold for a cell without a usable soil type: a uniform value of 0.30 then stays
    // as it is, and 1.20 becomes 0.99.
    double residual = 0.0;
    double porosity = 1.0;
    // With the residual saturation card the bounds come from the cell arrays; otherwise they come
    // from the first layer of the cell's soil type.
    if (by_map) {
      residual = m.resid_sat[i];
      porosity = m.porosity[i];
    } else {
      // Without a soil-type array the type counts as 0, which fails the test below and keeps the
      // wide bounds.
      const int type = m.soiltype.empty() ? 0 : m.soiltype[i];
      if (type >= 1 && static_cast<std::size_t>(type) < m.soil_type_params.size()) {
        residual = m.soil_type_params[static_cast<std::size_t>(type)].theta_r[1];
        porosity = m.soil_type_params[static_cast<std::size_t>(type)].theta_s[1];
      }
    }
    m.init_moisture[i] = bounded_uniform(m.uniform_moisture, residual, porosity);
  }
}

void fork_uniform_moisture(model& m) {
  uniform_moisture_loop(m);
  // The surface copy takes the uniform value as given, while init_moisture holds the bounded one.
  for (int c = 1; c <= m.num_cells; ++c) m.surf_moisture[static_cast<std::size_t>(c)] = m.uniform_moisture;
}

// The working copies of the initial water content of the Green-Ampt and
// redistribution schemes. Without redistribution a negative content is set
// to 0 with a warning (the surface copy is taken first).
void copy_initial_moisture(model& m) {
  for (int c = 1; c <= m.num_cells; ++c) {
    const std::size_t i = static_cast<std::size_t>(c);
    m.surf_moisture[i] = m.init_moisture[i];
    // Both redistribution arrays start from the same content. The negative test belongs to the
    // other branch, so it applies to Green-Ampt without redistribution only.
    if (m.inf_redist_on == 1) {
      m.redist_theta[i] = m.init_moisture[i];
      m.redist_theta_surf[i] = m.init_moisture[i];
    } else if (m.init_moisture[i] < 0.0) {
      say(m, format_text("Warning: the initial water content of cell %d is negative; it is set to 0.\n", c));
      m.init_moisture[i] = 0.0;
    }
  }
}

// A set-up fault of the redistribution scheme: the reason and "Program
// stopped." on the error stream, then code 4000.
void stop_redistribution(const std::string& reason) {
  std::fputs(reason.c_str(), stderr);
  std::fputs("Program stopped.\n", stderr);
  // This records the error; each caller returns right after the call, and a new caller has to do
  // the same.
  raise_4000();
}

// The redistribution scheme moves each initial content between the residual
// content and the porosity: a porosity outside (0, 1] or a residual content
// not below it (a missing POROSITY map reads as 0) leaves no such range,
// and the repaired contents would make water.
bool redistribution_soils_valid(model& m) {
  for (int c = 1; c <= m.num_cells; ++c) {
    const std::size_t i = static_cast<std::size_t>(c);
    // An array too short for the cell reads as 0. For the porosity that fails the test below; for
    // the residual content 0 is an accepted value.
    const double phi = i < m.porosity.size() ? m.porosity[i] : 0.0;
    const double thr = i < m.resid_sat.size() ? m.resid_sat[i] : 0.0;
    // Written as the accepted case, so a value that is not a number fails the comparisons and is
    // reported too. Porosity 0.45 with residual 0.05 passes; a porosity entered as 45 does not.
    if (phi > 0.0 && phi <= 1.0 && thr >= 0.0 && thr < phi) continue;
    stop_redistribution(
        format_text("For infiltration redistribution, grid cell %d needs a porosity above 0 and at "
                    "most 1 and a residual saturation from 0 to below the porosity; it has %g and %g\n",
                    c, phi, thr));
    return false;
  }
  return true;
}

}  // namespace

// One element more than the number of cells is needed because cells count from 1. An array that is
// already large enough keeps its contents, which matters for wilting_theta: the Green-Ampt table
// may have filled it before the surface maps ask for it again.
bool ensure_cell_array(model& m, std::vector<double>& a, const char* name) {
  if (a.size() >= static_cast<std::size_t>(m.num_cells) + 1) return true;
  return alloc_1d_double(a, m.num_cells, name);
}

// The position in targets is the column of the block, so the order of the list carries meaning. A
// null entry leaves its column's view empty, and entries beyond max_mapping_columns are ignored.
// The vectors must have their size before the call, as the views do not grow them.
bool read_model_mapping_table(model& m, int code, const std::vector<std::vector<double>*>& targets) {
  std::span<double> columns[max_mapping_columns];
  for (std::size_t k = 0; k < targets.size() && k < std::size(columns); ++k)
    if (targets[k] != nullptr) columns[k] = cells_of(*targets[k]);
  return read_block(m, code, columns);
}

bool read_cell_map(model& m, file_object& f, const std::string& path, const char* role, int kind,
                   std::vector<double>& target) {
  if (f.file == nullptr) {
    raise_input_error(4, role, path);
    return false;
  }
  // Only one of the two views is set: grid_map_real fills the first, any other kind the second,
  // and the other stays empty.
  std::span<double> first;
  std::span<double> second;
  (kind == grid_map_real ? first : second) = cells_of(target);
  read_grid_map(f, path, kind, m.grid_north, m.grid_south, m.grid_east, m.grid_west, m.header_rows, m.header_cols,
                std::span<int>(m.mask), first, second, {}, m.rows, m.cols, m.toolbox_run);
  // read_grid_map returns no status, so success is read from the global record; an error still
  // standing from an earlier step would also give false here.
  return !global_error.fatal;
}

void read_area_reduction(model& m) {
  if (!m.area_reduction_on) return;
  const std::string& path = m.run_params.area_reduction;
  if (!path.empty()) {
    file_object f;
    if (!file_open(f, path, "r")) {
      raise_own_message(format_text("Can't open area reduction file named: %s\n", path.c_str()));
      return;
    }
    say(m, format_text("reading area reduction map from file: %s\n", path.c_str()));
    const bool ok = read_cell_map(m, f, path, "area reduction", grid_map_real_second, m.area_reduction_frac);
    // Closed before the result is tested, so that a failed read does not leave the file open.
    file_close_checked(f);
    if (!ok) return;
  } else if (mapping_block_present(m, block_area_reduction)) {
    say(m, "reading area reduction map from the mapping table file.\n");
    if (!read_model_mapping_table(m, block_area_reduction, {&m.area_reduction_frac})) return;
  }
  // A share of the cell: above 1 the cell would give back more water than
  // fell on it, below 0 take more than its capacity.
  if (!cell_values_in_range(m, m.area_reduction_frac, "the area reduction",
                            path.empty() ? format_text("table AREA_REDUCTION of the mapping table %s (card "
                                                       "AREA_REDUCTION)",
                                                       m.mapping_table.c_str())
                                         : "map " + path + " (card AREA_REDUCTION)",
                            0.0, 1.0, "a share of the cell lies from 0 to 1"))
    return;
  // The stored value becomes the share that remains: 0.25 read from the map turns into 0.75. This
  // follows the range check so that the check sees the numbers as they were given.
  for (int c = 1; c <= m.num_cells && static_cast<std::size_t>(c) < m.area_reduction_frac.size(); ++c)
    m.area_reduction_frac[static_cast<std::size_t>(c)] = 1.0 - m.area_reduction_frac[static_cast<std::size_t>(c)];
}

void read_et_surface_maps(model& m) {
  // All four columns are loaded whichever map cards are on; the loop below then overwrites those
  // that have an open map file.
  if (mapping_block_present(m, block_evapotranspiration)) {
    if (!read_model_mapping_table(m, block_evapotranspiration,
                                  {&m.et_param_maps[0], &m.et_param_maps[1], &m.et_param_maps[2], &m.et_param_maps[3]}))
      return;
  }
  // One row per surface map, so that a single loop handles them all. The pointers refer into the
  // model, and file_message needs one %s for the path.
  struct et_map {
    bool on;
    // Marks maps that are read only with the Penman calculation; the albedo is the one row without
    // this limit.
    bool penman_only;
    file_object* file;
    const std::string* path;
    const char* role;
    const char* file_message;
    const char* table_message;
    const char* table_summary;  // the summary line when it differs
    std::vector<double>* target;
  };
  const et_map maps[] = {
      {m.albedo_map_on == 1, false, &m.albedo_map_file, &m.albedo_file, "albedo",
       "reading albedo map from file: %s\n", "reading albedo table and map from the master table file\n", nullptr,
       &m.et_param_maps[0]},
      {m.vheight_map_on != 0, true, &m.vheight_map_file, &m.vheight, "veg. height",
       "reading vegetation-height map from file: %s\n",
       "reading vegetation-height table and map from the master table file\n", nullptr, &m.et_param_maps[1]},
      {m.tcoeff_map_on == 1, true, &m.tcoeff_map_file, &m.tcoeff, "trans. coeff",
       "reading transmission-coefficient map from file: %s\n",
       "reading transmission-coefficient table and map from the master table file\n", nullptr, &m.et_param_maps[2]},
      {m.canopy_map_on == 1, true, &m.canopy_map_file, &m.canopy, "canopy resist.",
       "reading canopy resistance map from file: %s\n",
       "reading canopy resistance table and map from the master table file\n",
       "reading canopy resistance map from file\n", &m.et_param_maps[3]},
      {m.wilting_point_map_on == 1, true, &m.wilting_point_map_file, &m.wilting_point, "wilting point",
       "reading wilting point map from file: %s\n", "reading wilting point table and map from the master table file\n",
       nullptr, &m.wilting_theta},
  };
  for (const et_map& e : maps) {
    // None of these maps is read outside a long-term run, even when its card is on.
    if (!e.on || !m.long_term || (e.penman_only && !m.et_calc_penman)) continue;
    // The wilting point is not a column of the evapotranspiration block. Its array may not have
    // been sized by the Green-Ampt step, so it is made ready before the file is read into it.
    if (e.target == &m.wilting_theta && !ensure_cell_array(m, m.wilting_theta, "wilting_theta")) return;
    // Without an open file only the message is written, and the target keeps what the table blocks
    // put there.
    if (e.file->file != nullptr) {
      say(m, format_text(e.file_message, e.path->c_str()));
      if (!read_cell_map(m, *e.file, *e.path, e.role, grid_map_real, *e.target)) return;
    } else if (e.table_summary != nullptr) {
      // The console and the summary file get different texts here, so the two are written
      // separately.
      write_console(m, quiet_rule::reader, e.table_message);
      write_summary(m, e.table_summary);
    } else {
      say(m, e.table_message);
    }
  }
  // Unlike the maps above, the initial moisture depends neither on the long-term run nor on the
  // Penman calculation.
  if (m.moisture_on == 1) {
    if (m.moisture_map_file.file != nullptr) {
      say(m, format_text("reading soil moisture map from file: %s\n", m.moisture.c_str()));
      // The result is not used here; read_infiltration_params tests the global error record before
      // it copies init_moisture.
      read_cell_map(m, m.moisture_map_file, m.moisture, "soil moisture", grid_map_real, m.init_moisture);
    } else {
      say(m, "reading soil moisture table and map from the master table file\n");
      if (mapping_block_present(m, block_green_ampt_moisture))
        read_model_mapping_table(m, block_green_ampt_moisture, {&m.init_moisture});
    }
  }
}

void read_water_table_maps(model& m) {
  if (!m.water_table_on) return;
  say(m, format_text("reading water table map from file: %s\n", m.water_table.c_str()));
  const bool ok = read_cell_map(m, m.water_table_file, m.water_table, "water table", grid_map_real_second, m.elevgw);
  file_close_checked(m.water_table_file);
  if (!ok || !check_water_table_height(m)) return;
  // The aquifer bottom comes from a map when groundwater is on. With only the Richards scheme it
  // is derived from the water table instead.
  if (m.gw_on) {
    say(m, format_text("reading aquifer bottom map from file: %s\n", m.aquifer_bottom.c_str()));
    const bool bottom_ok =
        read_cell_map(m, m.aquifer_bottom_file, m.aquifer_bottom, "aquifer bottom", grid_map_real_second, m.bottom_elev);
    file_close_checked(m.aquifer_bottom_file);
    if (!bottom_ok ||
        !cell_elevations_given(m, m.bottom_elev, "the aquifer bottom",
                               format_text("map %s (card AQUIFER_BOTTOM)", m.aquifer_bottom.c_str())))
      return;
  } else if (m.richards_on) {
    // The same 0.1 is used for the layer thickness and for the bottom below the water table, so
    // the two must change together. A water table at 98.4 gives a bottom at 98.3.
    m.aquifer_delta_z = 0.1;
    for (int c = 1; c <= m.num_cells; ++c)
      m.bottom_elev[static_cast<std::size_t>(c)] = m.elevgw[static_cast<std::size_t>(c)] - 0.1;
  }
  if (m.bottom_elev.size() < static_cast<std::size_t>(m.num_cells) + 1) return;  // no aquifer bottom in this run
  for (int c = 1; c <= m.num_cells; ++c) {
    const std::size_t i = static_cast<std::size_t>(c);
    // Keeps the bottom from lying above the ground: 101.2 under a surface at 100.0 becomes 100.0.
    // The run goes on with the message, and a bottom exactly at ground level is reported as well.
    if (m.bottom_elev[i] >= m.elev[i]) {
      say(m, format_text("Aquifer bottom elevation %lf for cell %d is at or above ground surface elevation %lf \n",
                         m.bottom_elev[i], c, m.elev[i]));
      say(m, "Aquifer bottom elevation set to ground elevation \n");
      m.bottom_elev[i] = m.elev[i];
    }
  }
}

void read_infiltration_params(model& m) {
  // With none of the four schemes on, the whole sequence is skipped, the evapotranspiration and
  // water table maps included.
  if (!(m.green_ampt_on == 1 || m.inf_redist_on == 1 || m.multi_layer_on || m.richards_on)) return;
  read_area_reduction(m);
  if (global_error.fatal) return;

  if (m.green_ampt_on || m.inf_redist_on) {
    const bool table = mapping_block_present(m, block_green_ampt);
    // These two arrays are filled here only by the table's columns, so they are sized only when
    // the table is present, and before views of them are handed to the reader.
    if (table && (!ensure_cell_array(m, m.field_capacity, "field_capacity") ||
                  !ensure_cell_array(m, m.wilting_theta, "wilting_theta")))
      return;
    if (m.inf_redist_on == 1 && !ensure_cell_array(m, m.redist_theta_surf, "redist_theta_surf")) return;
    // The order of this list must match the block's columns. It runs before the single maps so
    // that an open map replaces its column.
    if (table && !read_model_mapping_table(m, block_green_ampt,
                                           {&m.hyd_cond, &m.cap_head, &m.porosity, &m.pore_index, &m.resid_sat,
                                            &m.field_capacity, &m.wilting_theta}))
      return;
    if (m.conductivity_on == 1) {
      if (!read_soil_map(m, m.conductivity_map_file, m.conductivity, "Ks",
                         "reading saturated hydraulic conductivity map from file: %s\n",
                         "reading saturated hydraulic conductivity table and map from the master table file\n",
                         m.hyd_cond))
        return;
      // The divisor is 100 cm per metre times 3600 s per hour: 1.8 cm/h becomes 0.000005 m/s. It
      // applies to values from the map and from the table alike.
      scale_cells(m, m.hyd_cond, 360000.0);  // cm/h to m/s
    }
    if (m.capillary_on == 1) {
      if (!read_soil_map(m, m.capillary_map_file, m.capillary, "Hc", "reading capillary drive map from file: %s\n",
                         "reading capillary drive map from the master table file\n", m.cap_head))
        return;
      // A capillary drive of 11 cm becomes 0.11 m, again for either source.
      scale_cells(m, m.cap_head, 100.0);  // cm to m
    }
    // The porosity is a fraction and needs no scaling.
    if (m.porosity_on == 1 &&
        !read_soil_map(m, m.porosity_map_file, m.porosity_file, "soil porosity", "reading porosity map from file: %s\n",
                       "reading porosity table and map from the master table file\n", m.porosity))
      return;
    if (m.inf_redist_on == 1) {
      // Must come before read_soil_map, which accepts a missing file as "values came with the
      // table" and would return true with no source at all.
      if (m.pore_index_on == 0 && !table) {
        stop_redistribution("For infiltration redistribution, pore index map must be specified\n");
        return;
      }
      if (!read_soil_map(m, m.pore_index_map_file, m.pore_index_file, "pore dist. index",
                         "reading pore distribution index map from file: %s\n",
                         "reading pore distribution index map from master table file\n", m.pore_index))
        return;
      if (m.residual_sat_on == 0 && !table) {
        stop_redistribution("For infiltration redistribution, residual saturation map must be specified\n");
        return;
      }
      if (!read_soil_map(m, m.residual_sat_map_file, m.residual_sat, "residual saturation",
                         "reading residual saturation map from file: %s\n",
                         "reading residual saturation map from the master table file\n", m.resid_sat))
        return;
      // Waits until porosity and residual saturation have both been read, since it compares the
      // two cell by cell.
      if (!redistribution_soils_valid(m)) return;
    }
  }

  if (m.multi_layer_on == 1 && !read_multi_layer_types(m)) return;

  read_et_surface_maps(m);
  if (global_error.fatal) return;
  // The initial water content is in place only now (MOISTURE map or table).
  if (m.green_ampt_on || m.inf_redist_on) copy_initial_moisture(m);
  read_water_table_maps(m);
  if (global_error.fatal) return;
  // Runs after the water table reader, which may have set bottom_elev and aquifer_delta_z for the
  // Richards scheme.
  setup_richards_soil(m);
  if (global_error.fatal) return;

  // Done last so that the uniform value replaces the init_moisture and surf_moisture set above.
  // The layered scheme is left out because its contents come from the soil types.
  if (m.uniform_moisture_on == 1 && m.multi_layer_on == 0) {
    say(m, "initializing uniform initial soil water content\n");
    fork_uniform_moisture(m);
  }
}
