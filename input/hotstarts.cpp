// The starting state of a run from maps or card values: initial snow, the
// overland hotstart depths, a uniform initial water surface and the soil
// moisture hotstart. They run after every soil and surface reader, so their
// values replace what those set.

#include <span>
#include <string>
#include <vector>

#include "core/errors.h"
#include "run/messages.h"
#include "run/model.h"
#include "core/text_format.h"
#include "input/grid_map.h"
#include "input/grid_readers.h"
#include "input/soil_params.h"
#include "input/value_ranges.h"
#include "weather/weather_setup.h"

// Works in a fixed order: snow, the overland depth map, the uniform water surface, then a scan of
// the result. Each later step builds on the depths left by the earlier one, and a failed map read
// or range check returns at once, skipping the rest.
void read_snow_and_hotstart(model& m) {
  const int n = m.num_cells;
  const run_params_record& rp = m.run_params;

  // Initial snow water equivalent: a map (kind 1) or a uniform value (3).
  if (rp.init_swe_kind > 0) {
    if ((rp.init_swe_kind == 1 || rp.init_swe_kind == 3) &&
        (!ensure_cell_array(m, m.swe, "swe") || !ensure_cell_array(m, m.snow_depth, "snow_depth")))
      return;
    if (rp.init_swe_kind == 1) {
      announce(m, quiet_rule::reader,
               format_text("reading initial snow swe map from file: %s\n", rp.init_swe_depth.c_str()));
      const bool ok = read_cell_map(m, m.swe_hotstart_file, rp.init_swe_depth, "SWE input hotstart", grid_map_real,
                                    m.swe);
      // Closed before ok is tested, so a failed read does not leave the file open.
      file_close_checked(m.swe_hotstart_file);
      if (!ok) return;
      // Checked before the snow depth is derived, so a refused map never reaches snow_depth.
      if (!cell_values_in_range(m, m.swe, "the initial snow water equivalent",
                                format_text("map %s (card INIT_SWE_DEPTH)", rp.init_swe_depth.c_str()), 0.0,
                                max_initial_swe,
                                format_text("snow water lies between 0 and %g m (no snowpack on earth holds more)",
                                            max_initial_swe)))
        return;
      // Depth is ten times the water equivalent: 0.05 m of water gives 0.5 m of snow.
      for (int c = 1; c <= n; ++c) m.snow_depth[static_cast<std::size_t>(c)] = m.swe[static_cast<std::size_t>(c)] * 10.0;
    } else if (rp.init_swe_kind == 3) {
      for (int c = 1; c <= n; ++c) {
        m.swe[static_cast<std::size_t>(c)] = rp.init_swe_depth_value;
        m.snow_depth[static_cast<std::size_t>(c)] = rp.init_swe_depth_value * 10.0;
      }
    }
    m.snowfall_flag = 1;
  }

  // Overland hotstart depths.
  if (rp.ov_init_depth_on) {
    announce(m, quiet_rule::reader,
             format_text("reading overland hotstart map from file: %s\n", rp.ov_init_depth.c_str()));
    if (!read_cell_map(m, m.ov_hotstart_file, rp.ov_init_depth, "overland hotstart", grid_map_real, m.ov_depth))
      return;
    // The old depth must match the new one, or the run would start with two different water depths
    // for a cell.
    for (int c = 1; c <= n; ++c) m.ov_depth_old[static_cast<std::size_t>(c)] = m.ov_depth[static_cast<std::size_t>(c)];
  }

  // A uniform initial water-surface elevation floods the cells below it.
  if (rp.init_elev_head_on) {
    for (int c = 1; c <= n; ++c) {
      const std::size_t i = static_cast<std::size_t>(c);
      // With a head of 101.5, ground at 100 gets a depth of 1.5, replacing any hotstart depth
      // there. Cells at or above the head keep the depth they had.
      if (m.elev[i] < rp.init_elev_head) m.ov_depth[i] = rp.init_elev_head - m.elev[i];
      m.ov_depth_old[i] = m.ov_depth[i];
    }
  }

  if (m.long_term == 1) {
    for (int c = 1; c <= n; ++c) {
      const std::size_t i = static_cast<std::size_t>(c);
      // Depths up to 1e-16 count as dry.
      if (m.ov_depth[i] > 1e-16) {
        m.ov_water_present = 1;
        m.surface_water_at_start = 1;  // the start-time set-up reads this name
      }
      // The size test guards runs in which swe was never sized for the cells.
      if (i < m.swe.size() && m.swe[i] > 1e-16) m.snowfall_flag = 1;
    }
  }
}

void read_soil_moisture_hotstart(model& m) {
  const run_params_record& rp = m.run_params;
  if (!rp.read_sm_hotstart_on) return;
  const int n = m.num_cells;
  announce(m, quiet_rule::reader,
           format_text("reading soil moisture hotstart map from file: %s\n", rp.read_sm_hotstart.c_str()));
  // Cells are numbered from 1, so the array needs n + 1 elements; this is tested before the map is
  // opened.
  if (m.surf_moisture.size() < static_cast<std::size_t>(n) + 1) {
    announce(m, quiet_rule::reader,
             "Error: READ_SM_HOTSTART needs an infiltration scheme; the soil moisture hotstart map is not used.\n");
    raise_4000();
    return;
  }
  if (!read_cell_map(m, m.sm_hotstart_file, rp.read_sm_hotstart, "soil moisture hotstart", grid_map_real,
                     m.surf_moisture))
    return;
  // The map lands in surf_moisture and is copied to every scheme switched on; the tests are
  // independent, so several can apply.
  for (int c = 1; c <= n; ++c) {
    const std::size_t i = static_cast<std::size_t>(c);
    const double theta = m.surf_moisture[i];
    // Only element 1 of the cell's profile is set; deeper ones keep their values.
    if (m.richards_on) m.THETA[c][1] = theta;
    if (m.green_ampt_on) m.init_moisture[i] = theta;
    if (m.inf_redist_on) {
      m.init_moisture[i] = theta;
      m.redist_theta[i] = theta;
      m.redist_theta_surf[i] = theta;
    }
    if (m.multi_layer_on) m.THETA_ML[c][1] = theta;
  }
}
