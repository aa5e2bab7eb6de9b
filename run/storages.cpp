// Initial storages: every active cell's infiltration, soil-water, snow and
// groundwater state at the start of the run, the water held below and on the
// land for the run's volume balance, and the check that every overland lake
// starts at or above the ground of its cells.
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/arrays.h"
#include "overland/groundwater_step.h"
#include "run/messages.h"
#include "run/model.h"
#include "run/setup_steps.h"
#include "core/text_format.h"
#include "core/errors.h"

namespace {

// Cells are numbered from 1 and entry 0 goes unused, so an array for n cells needs n + 1 entries;
// a longer one passes too.
template <class T>
bool holds_cells(const std::vector<T>& a, int n) {
  return static_cast<int>(a.size()) >= n + 1;
}

// A per-cell input that the readers should have filled is missing.
bool missing(const char* name) {
  raise_own_message(
      format_text("\nThe per-cell array %s is not in place: the initial storages cannot be set.\n", name));
  // The fixed false lets a check return this call directly as its own failure.
  return false;
}

template <class T>
bool need(const std::vector<T>& a, int n, const char* name) {
  // The message is raised just when the array is too short, since a sufficient one ends the test
  // first.
  return holds_cells(a, n) || missing(name);
}

// A per-cell state array this step sets: sized when it is not yet.
template <class T>
bool state(std::vector<T>& a, int n, const char* name) {
  // An array that is already long enough keeps its contents, so snow water set beforehand in swe
  // survives until the cell loop decides whether to clear it.
  if (holds_cells(a, n)) return true;
  return guarded_allocation(name, [&] { a.assign(static_cast<std::size_t>(n) + 1, T{}); });
}

constexpr int snow_values = 23;

// Checks the inputs and sizes the state arrays of the options that are switched on, so that the
// cell loop can index them directly. It stops at the first array that fails; those sized before it
// stay as they are.
bool prepare_arrays(model& m, int n) {
  const bool any_scheme = m.green_ampt_on || m.inf_redist_on || m.multi_layer_on || m.richards_on;
  if (m.gw_on && !state(m.gw_flux, n, "gw_flux")) return false;
  if (any_scheme) {
    if (!state(m.inf_rate, n, "inf_rate") || !state(m.inf_depth_cum, n, "inf_depth_cum") ||
        !state(m.gw_recharge_cum, n, "gw_recharge_cum"))
      return false;
    if (m.richards_on && (!state(m.bound_type, n, "bound_type") || !state(m.inf_rich, n, "inf_rich"))) return false;
    if (m.inf_redist_on &&
        (!state(m.iter_pond_1, n, "iter_pond_1") || !state(m.iter_n, n, "iter_n") ||
         !state(m.no_wat_prof, n, "no_wat_prof") || !state(m.iter_i_less_k, n, "iter_i_less_k") ||
         !state(m.redist_theta, n, "redist_theta") || !need(m.init_moisture, n, "init_moisture")))
      return false;
  }
  if (m.soil_moist_acct) {
    if (!state(m.yes_exfil, n, "yes_exfil") || !state(m.exfil_rate, n, "exfil_rate") ||
        !state(m.unsat_depth, n, "unsat_depth") || !state(m.sm_storage_total, n, "sm_storage_total") ||
        !state(m.sm_storage_1, n, "sm_storage_1") || !state(m.sm_storage_2, n, "sm_storage_2"))
      return false;
    if (m.multi_layer_on) {
      if (!need(m.soiltype, n, "soiltype")) return false;
      if (m.THETA_ML.rows() < n || m.THETA_ML.cols() < 3) return missing("THETA_ML");
    }
    if (m.water_table_on) {
      if (!need(m.elev, n, "elev") || !need(m.elevgw, n, "elevgw")) return false;
      // Cells with the table at or above ground take their porosity as moisture, so the
      // redistribution scheme needs it here.
      if (m.inf_redist_on && !need(m.porosity, n, "porosity")) return false;
    }
    if (m.gw_on && (!need(m.gw_porosity, n, "gw_porosity") || !state(m.gw_theta, n, "gw_theta"))) return false;
  }
  if (m.gw_on && (!need(m.elevgw, n, "elevgw") || !need(m.bottom_elev, n, "bottom_elev") ||
                  !need(m.gw_porosity, n, "gw_porosity") || !need(m.elev, n, "elev")))
    return false;
  if (m.overland_lake_map_on && (!need(m.oland_lake_mask, n, "oland_lake_mask") || !need(m.elev, n, "elev")))
    return false;
  if (m.long_term) {
    if (!state(m.swe, n, "swe") || !state(m.frozen_ground_index, n, "frozen_ground_index")) return false;
    if (m.sn_stat.rows() < n || m.sn_stat.cols() < snow_values) {
      if (!alloc_2d_double_named(n, snow_values, m.sn_stat, "sn_stat")) return false;
    }
  }
  return true;
}

// The soil type of cell i, checked against the table.
const soil_type_record* soil_type_of(const model& m, int i) {
  const int id = m.soiltype[static_cast<std::size_t>(i)];
  // The id indexes the table directly: a table of five records accepts 0 to 4. Without this test a
  // bad map value would read past the table.
  if (id < 0 || id >= static_cast<int>(m.soil_type_params.size())) {
    raise_own_message(
        format_text("\nGrid cell %d has soil type %d, which the layered soil table does not hold.\n", i, id));
    return nullptr;
  }
  return &m.soil_type_params[static_cast<std::size_t>(id)];
}

}  // namespace

// Works in one pass over the cells and returns nothing. When a check inside the loop fails, the
// totals hold just the cells done so far and initial_subsurface_water is still 0, because it is
// summed after the loop.
void init_cell_storages(model& m) {
  if (m.green_ampt_on || m.inf_redist_on) {
    // A depth below 1e-16 counts as not given. The top layer must be filled first because the
    // mixing layer falls back to it: with a soil depth of 50 cm and both others 0, both become 50
    // cm.
    if (m.top_layer_depth < 1e-16) m.top_layer_depth = m.soil_moist_depth;
    if (m.mixing_layer_depth < 1e-16) m.mixing_layer_depth = m.top_layer_depth;
  }
  // The totals are cleared ahead of the early returns, so a grid without cells leaves zeros, and a
  // second call does not add to the first.
  m.initial_soil_water = 0.0;
  m.vol_soil_simple_init = 0.0;
  m.initial_snow_volume = 0.0;
  m.initial_gw_storage = 0.0;
  m.initial_oland_lake_volume = 0.0;
  m.initial_unsat_water = 0.0;
  m.initial_subsurface_water = 0.0;
  if (m.long_term) {
    m.snow_default_a = 3.0;
    m.snow_default_b = 0.67;
    m.snow_default_seconds = 3600;
  }

  const int n = m.num_cells;
  if (n <= 0) return;
  if (!prepare_arrays(m, n)) return;
  const bool any_scheme = m.green_ampt_on || m.inf_redist_on || m.multi_layer_on || m.richards_on;
  const double cell_area = m.grid_size * m.grid_size;

  for (int i = 1; i <= n; ++i) {
    const auto c = static_cast<std::size_t>(i);
    if (m.gw_on) m.gw_flux[c] = 0.0;
    if (any_scheme) {
      m.inf_rate[c] = 0.0;
      m.inf_depth_cum[c] = 0.0;
      m.gw_recharge_cum[c] = 0.0;
      if (m.richards_on) {
        m.bound_type[c] = 1;
        m.inf_rich[c] = 0.0;
      }
      if (m.inf_redist_on) {
        m.iter_pond_1[c] = 0;
        m.iter_n[c] = 0;
        m.no_wat_prof[c] = 0;
        m.iter_i_less_k[c] = 0;
        m.redist_theta[c] = m.init_moisture[c];
      }
    }

    if (m.soil_moist_acct) {
      m.yes_exfil[c] = 0;
      m.exfil_rate[c] = 0.0;
      const soil_type_record* type = nullptr;
      double depth = m.soil_moist_depth;  // cm
      if (m.multi_layer_on) {
        // The cell's own two layers; SOIL_MOIST_DEPTH stays the run's value.
        type = soil_type_of(m, i);
        if (type == nullptr) return;
        depth = type->thickness[1] + type->thickness[2];
      }
      if (m.water_table_on) {
        // With the table at or above the ground the column is saturated: its moisture becomes the
        // full pore space and no unsaturated depth is left, so its soil storage below comes out as
        // 0.
        if (m.elevgw[c] >= m.elev[c]) {
          if (m.inf_redist_on) m.init_moisture[c] = m.porosity[c];
          if (m.multi_layer_on)
            for (int layer = 1; layer <= 3; ++layer) m.THETA_ML[i][layer] = type->theta_s[static_cast<std::size_t>(layer)];
          depth = 0.0;
          // prepare_arrays does not check lake_mask, hence the size test here; a mask that is too
          // short counts as no lake. Lake cells are not marked as exfiltrating.
          const bool channel_lake_cell =
              m.lakes_on && holds_cells(m.lake_mask, n) && m.lake_mask[c] != 0;
          if (!channel_lake_cell) {
            m.yes_exfil[c] = 1;
            m.exfil_at_start = 1;
          }
        } else if (depth / 100.0 > m.elev[c] - m.elevgw[c]) {
          // The depth is in cm and the elevations in m. With the ground at 100.0, the table at
          // 99.6 and a depth of 50 cm, 0.5 exceeds 0.4 and the depth is cut to 40 cm; a deeper
          // table leaves it unchanged.
          depth = 100.0 * (m.elev[c] - m.elevgw[c]);
        }
      }
      m.unsat_depth[c] = depth;
      if (m.gw_on) m.gw_theta[c] = m.gw_porosity[c] * m.single_unsat_sat;

      double top = 0.0;
      double lower = 0.0;
      if (m.inf_redist_on) {
        const double theta = m.init_moisture[c];
        // Storages are cm of water. A depth of 40 cm with a top layer of 10 cm and a moisture of
        // 0.3 gives 3 cm above and 9 cm below; a depth within the top layer leaves the lower part
        // 0.
        if (depth > m.top_layer_depth) {
          top = m.top_layer_depth * theta;
          lower = (depth - m.top_layer_depth) * theta;
        } else {
          top = depth * theta;
        }
      } else if (m.multi_layer_on) {
        const double l1 = type->thickness[1];
        const double l2 = type->thickness[2];
        const double theta1 = m.THETA_ML[i][1];
        const double theta2 = m.THETA_ML[i][2];
        // The table may cut either layer. With layers of 10 and 30 cm, a depth of 8 fills just the
        // first for 8 cm, and a depth of 25 takes 10 cm of the first and 15 of the second. The
        // last branch is the uncut column, as the depth never exceeds the two thicknesses
        // together.
        if (l1 >= depth) {
          top = depth * theta1;
        } else if (l1 + l2 > depth) {
          top = l1 * theta1;
          lower = (depth - l1) * theta2;
        } else {
          top = l1 * theta1;
          lower = l2 * theta2;
        }
      }
      m.sm_storage_1[c] = top;
      m.sm_storage_2[c] = lower;
      m.sm_storage_total[c] = top + lower;
    }

    if (m.long_term) {
      // The row is zeroed first, because the two defaults written next would otherwise be lost.
      for (int k = 1; k <= snow_values; ++k) m.sn_stat[i][k] = 0.0;
      m.sn_stat[i][10] = m.snow_default_b;
      m.sn_stat[i][16] = m.snow_default_a;
      // The packet array may cover fewer cells than the grid, or none; cells beyond its planes are
      // skipped.
      if (i <= m.melt_packets.planes()) {
        for (int p = 0; p <= m.melt_packets.rows(); ++p)
          for (int q = 0; q <= m.melt_packets.cols(); ++q) m.melt_packets[i][p][q] = 0.0;
      }
      // This must come before the sum below, or leftover snow water would enter the initial
      // volume. With a positive kind the values already in swe are kept and counted.
      if (m.run_params.init_swe_kind <= 0) m.swe[c] = 0.0;  // no INIT_SWE_DEPTH
      m.initial_snow_volume += m.swe[c] * cell_area;
      m.frozen_ground_index[c] = 0.0;
    }

    // The cell's part of the start totals.
    // The aquifer as the balance counts it at the end (a table above the
    // ground holds its water above the ground whole).
    if (m.gw_on) m.initial_gw_storage += aquifer_cell_water(m, i) * cell_area;
    if (m.overland_lake_map_on && m.oland_lake_mask[c] > 0) {
      const int lake = m.oland_lake_mask[c];
      // Lake numbers index the list directly and 0 means no lake, so a list of three entries
      // serves lakes 1 and 2. The test has to precede the read of the level.
      if (lake >= static_cast<int>(m.oland_lakes.size())) {
        return raise_own_message(
            format_text("\nGrid cell %d lies in overland lake %d, which the lake file does not describe.\n", i, lake));
      }
      const double level = m.oland_lakes[static_cast<std::size_t>(lake)].wse;
      // The water depth on this cell. A level equal to the ground passes and adds no volume; a
      // negative depth ends the setup.
      const double d = level - m.elev[c];
      if (d < 0.0) {
        print_console(
            format_text("\nWARNING: initial water surface elevation in lake %d is %f which is\n", lake, level));
        print_console(format_text("less than the land surface elevation in grid cell %d, %f.\n", i, m.elev[c]));
        print_console("You should either raise your initial lake elevation or lower that grid\n");
        print_console("cell elevation.  Program stopped.\n");
        return raise_4000();
      }
      m.initial_oland_lake_volume += d * cell_area;
    }
    if (m.soil_moist_acct) {
      // From cm of water to a volume: 12 cm on a 30 m cell is 0.12 * 900 = 108 m3.
      const double volume = m.sm_storage_total[c] / 100.0 * cell_area;
      m.initial_soil_water += volume;
      m.vol_soil_simple_init += volume;  // the soil-moisture balance's own start
      m.initial_unsat_water += volume;
    }
    // numcells is not checked in prepare_arrays, so without it the column sums are left out. Where
    // they are made, they add to whatever the soil-moisture block put into the same totals.
    if (m.richards_on && holds_cells(m.numcells, n)) {
      // Water of the column's nodes below the surface node (thickness in cm).
      const int nodes = std::min({m.numcells[c], m.THETA.cols(), m.DZ.cols()});
      if (i <= m.THETA.rows() && i <= m.DZ.rows()) {
        // The two sums cover different nodes: with 4 nodes this one takes 2 to 4, and the
        // balance's sum takes 1 to 3.
        for (int j = 2; j <= nodes; ++j) m.initial_unsat_water += m.THETA[i][j] * m.DZ[i][j] / 100.0 * cell_area;
        // The soil water of the run's balance: the nodes its end sums too.
        for (int j = 1; j <= nodes - 1; ++j) m.initial_soil_water += m.THETA[i][j] * m.DZ[i][j] / 100.0 * cell_area;
      }
    }
  }
  m.initial_subsurface_water = m.initial_unsat_water + m.initial_gw_storage;
}
