#include "input/cell_arrays.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "run/model.h"
#include "core/text_format.h"
#include "core/errors.h"
#include "core/input_counts.h"
#include "input/watershed_mask.h"

namespace {

// One per-cell array of num_cells + 1 zeroed elements; false when the
// allocation failed (fatal, already reported).
template <class T>
bool cells(model& m, std::vector<T>& a, const char* name) {
  if (m.num_cells <= 0) return true;  // no cells: the array stays absent
  if constexpr (std::is_same_v<T, int>)
    return alloc_1d_int(a, m.num_cells, name);
  else
    return alloc_1d_double(a, m.num_cells, name);
}

// A location list: a count N, then N pairs of row and column. Every pair is
// checked against the grid.
bool read_location_list(model& m, file_object& f, const std::string& path, std::vector<int>& rows_out,
                        std::vector<int>& cols_out, const char* row_name, const char* col_name) {
  int n = 0;
  if (f.file == nullptr || std::fscanf(f.file, "%d", &n) != 1) n = 0;
  if (n < 0) {
    raise_own_message(
        format_text("The location list %s gives a negative number of locations (%d).\n", path.c_str(), n));
    return false;
  }
  // A pair takes at least four characters ("1 1" and a separator).
  if (!input_count_fits(f.file, path, n, "locations", 4)) return false;
  if (!guarded_allocation(row_name, [&] { rows_out.assign(static_cast<std::size_t>(n) + 1, 0); })) return false;
  if (!guarded_allocation(col_name, [&] { cols_out.assign(static_cast<std::size_t>(n) + 1, 0); })) return false;
  for (int i = 1; i <= n; ++i) {
    int r = 0;
    int c = 0;
    if (std::fscanf(f.file, "%d %d", &r, &c) != 2) {
      raise_own_message(
          format_text("The location list %s ends after %d of its %d locations.\n", path.c_str(), i - 1, n));
      return false;
    }
    if (!cell_in_grid(m, r, c)) {
      raise_own_message(format_text("Location %d of the list %s, row %d column %d, lies outside the grid of %d rows "
                                    "and %d columns.\n",
                                    i, path.c_str(), r, c, m.rows, m.cols));
      return false;
    }
    rows_out[static_cast<std::size_t>(i)] = r;
    cols_out[static_cast<std::size_t>(i)] = c;
  }
  return true;
}

// The allocation table, in its fixed order; false at the first failure.
bool allocate_all(model& m) {
  const int n = m.num_cells;
  // 1: overland depths, always.
  if (!cells(m, m.ov_depth, "ov_depth") || !cells(m, m.ov_depth_old, "ov_depth_old")) return false;
  // 2: the running maximum depth of the flood-grid output.
  if (m.flood_grid_on && !cells(m, m.ov_depth_max, "ov_depth_max")) return false;
  if (!cells(m, m.rain_rate, "rain_rate") || !cells(m, m.ov_work, "ov_work") ||
      !cells(m, m.ov_slope_x, "ov_slope_x") || !cells(m, m.ov_slope_y, "ov_slope_y") ||
      !cells(m, m.ov_flow_x, "ov_flow_x") || !cells(m, m.ov_flow_y, "ov_flow_y") ||
      !cells(m, m.ov_vol_x, "ov_vol_x") || !cells(m, m.ov_vol_y, "ov_vol_y"))
    return false;
  // 4: the discharge map values.
  if ((m.discharge_on || m.chan_discharge_on_2) && !cells(m, m.discharge_map_values, "discharge_map_values"))
    return false;
  // 5: neighbour cell numbers, always.
  if (!cells(m, m.belowcon, "belowcon") || !cells(m, m.rightcon, "rightcon") || !cells(m, m.abovecon, "abovecon") ||
      !cells(m, m.leftcon, "leftcon"))
    return false;
  // 6: overland-flow blockage: the blocked fraction and four face values.
  if (m.ovr_flow_block_on && n > 0) {
    if (!alloc_2d_double_named(n, 4, m.ovr_flow_block_frac, "ovr_flow_block_frac")) return false;
    if (!cells(m, m.ovr_block_frac, "ovr_block_frac")) return false;
  }
  // 7.
  if (!cells(m, m.yes_exfil, "yes_exfil")) return false;
  // 8: soil parameter maps, each by its own switch.
  if (m.conductivity_on && !cells(m, m.hyd_cond, "hyd_cond")) return false;
  if (m.capillary_on && !cells(m, m.cap_head, "cap_head")) return false;
  if (m.porosity_on && !cells(m, m.porosity, "porosity")) return false;
  if (m.pore_index_on && !cells(m, m.pore_index, "pore_index")) return false;
  if (m.residual_sat_on && !cells(m, m.resid_sat, "resid_sat")) return false;
  // 9.
  if (m.area_reduction_on && !cells(m, m.area_reduction_frac, "area_reduction_frac")) return false;
  // 10: any infiltration scheme.
  if (m.inf_redist_on || m.green_ampt_on || m.multi_layer_on || m.richards_on) {
    if (!cells(m, m.init_moisture, "init_moisture") || !cells(m, m.inf_depth, "inf_depth") ||
        !cells(m, m.inf_depth_prev, "inf_depth_prev") || !cells(m, m.inf_cum_sm, "inf_cum_sm") ||
        !cells(m, m.inf_rate, "inf_rate") ||
        !cells(m, m.surf_moisture, "surf_moisture") || !cells(m, m.gw_recharge_cum, "gw_recharge_cum") ||
        !cells(m, m.inf_depth_cum, "inf_depth_cum"))
      return false;
    if (m.inf_redist_on) {
      if (!cells(m, m.redist_theta, "redist_theta") || !cells(m, m.iter_pond_1, "iter_pond_1") ||
          !cells(m, m.iter_n, "iter_n") || !cells(m, m.no_wat_prof, "no_wat_prof") ||
          !cells(m, m.iter_i_less_k, "iter_i_less_k") || !cells(m, m.redist_theta_surf, "redist_theta_surf") ||
          !cells(m, m.redist_f_prof, "redist_f_prof"))
        return false;
    }
    if (m.soil_moist_acct && m.gw_on) {
      if (!cells(m, m.gw_inf_redist_theta, "gw_inf_redist_theta") || !cells(m, m.sm_bottom_loss, "sm_bottom_loss"))
        return false;
    }
    if (m.sacramento_on && m.topo_index_on && !cells(m, m.topo_dex, "topo_dex")) return false;
    if (m.multi_layer_on == 1 || m.richards_on == 1) {
      if (!cells(m, m.soiltype, "soiltype")) return false;
      if (m.multi_layer_on == 1) {
        if (!cells(m, m.wetdep, "wetdep")) return false;
        if (n > 0 && !alloc_2d_double_named(n, 4, m.THETA_ML, "THETA_ML")) return false;
      }
      if (m.richards_on == 1) {
        if (!cells(m, m.VOLCHANGE, "VOLCHANGE") || !cells(m, m.MASSERROR, "MASSERROR") || !cells(m, m.dtr, "dtr") ||
            !cells(m, m.avgks, "avgks") || !cells(m, m.totaldz, "totaldz") || !cells(m, m.num1, "num1") ||
            !cells(m, m.num2, "num2") || !cells(m, m.num3, "num3") || !cells(m, m.numcells, "numcells") ||
            !cells(m, m.numtot, "numtot") || !cells(m, m.bound_type, "bound_type") ||
            !cells(m, m.elevgw, "elevgw") || !cells(m, m.gw_flux, "gw_flux") ||
            !cells(m, m.bottom_elev, "bottom_elev") || !cells(m, m.inf_rich, "inf_rich"))
          return false;
      }
    }
  }
  // 11: water table, stream losses, channel constituents or sediment.
  if (m.water_table_on || m.stream_loss_on || m.chan_con_trans || m.chan_sed_trans) {
    if (!cells(m, m.gwbound, "gwbound")) return false;
    if (!m.richards_on && (!cells(m, m.elevgw, "elevgw") || !cells(m, m.gw_flux, "gw_flux"))) return false;
  }
  // 13: saturated groundwater.
  if (m.gw_on == 1) {
    if (!cells(m, m.num_unsat_cells, "num_unsat_cells") || !cells(m, m.gw_recharge_inc, "gw_recharge_inc"))
      return false;
    if (!m.richards_on && !cells(m, m.bottom_elev, "bottom_elev")) return false;
  }
  // 14: long-term runs: evapotranspiration and snow.
  if (m.long_term == 1) {
    for (std::vector<double>& map : m.et_param_maps) {
      if (!cells(m, map, "et_param_maps")) return false;
    }
    if (!cells(m, m.swe, "swe") || !cells(m, m.snow_depth, "snow_depth")) return false;
    if (n > 0 && !alloc_3d_double_named(n, 6, 3, m.melt_packets, "melt_packets")) return false;
    if (!cells(m, m.snow_precip_factor, "snow_precip_factor") ||
        !cells(m, m.frozen_ground_index, "frozen_ground_index") || !cells(m, m.root_depth, "root_depth") ||
        !cells(m, m.pet_rate, "pet_rate") || !cells(m, m.et_cell_b, "et_cell_b") ||
        !cells(m, m.St_Event, "St_Event") || !cells(m, m.snow_ati, "snow_ati") ||
        !cells(m, m.snow_heat_deficit, "snow_heat_deficit") || !cells(m, m.snow_liquid, "snow_liquid") ||
        !cells(m, m.snow_ice, "snow_ice") || !cells(m, m.snow_hours, "snow_hours") ||
        !cells(m, m.snow_hour_precip, "snow_hour_precip") || !cells(m, m.snow_precip_sum, "snow_precip_sum") ||
        !cells(m, m.snow_extra_water, "snow_extra_water") || !cells(m, m.ground_temp, "ground_temp"))
      return false;
    if (n > 0 && !alloc_2d_double_named(n, 6, m.snow_precip_hist, "snow_precip_hist")) return false;
    if (m.snap_retention_on == 1 &&
        !guarded_allocation("wave", [&] { m.wave.assign(static_cast<std::size_t>(n) + 1, {}); }))
      return false;
    const bool history = guarded_allocation("hmet_temp_history", [&] {
      m.hmet_temp_history = array_2d<double>();
      m.hmet_temp_history.set_row_len(24);
      m.hmet_temp_history.push_row(nullptr);
      m.hmet_temp_history.push_row(nullptr);
    });
    if (!history) return false;
    // The per-cell weather: eight grids (weather/hmet_state.h names their order).
    for (checked_array<double>& grid : m.hmet_grids) {
      grid.release();
      if (grow_ptr_array(grid, n) != n) return false;
    }
    m.melt_packet_max = (m.snap_retention_on == 1) ? 6 : 1;
  }
  // 15: canopy interception (storage capacity, coefficient, held depth and
  // effective rain rate).
  if (m.interception_on == 1) {
    if (!cells(m, m.icep_storage, "icep_storage") || !cells(m, m.icep_coeff, "icep_coeff") ||
        !cells(m, m.icep_dep, "icep_dep") || !cells(m, m.ri_eff, "ri_eff"))
      return false;
  }
  // 16: surface storage and roughness, always.
  if (!cells(m, m.retent_dep, "retent_dep") || !cells(m, m.dist_rough, "dist_rough") ||
      !cells(m, m.roughness_exp, "roughness_exp"))
    return false;
  // 17, 18: lakes.
  if (m.lakes_on == 1 && !cells(m, m.lake_num, "lake_num")) return false;
  if (m.overland_lake_map_on == 1) {
    if (!cells(m, m.oland_lake_mask, "oland_lake_mask") || !cells(m, m.oland_lake_new, "oland_lake_new"))
      return false;
  }
  return true;
}

}  // namespace

void alloc_grid_arrays(model& m) {
  if (!allocate_all(m)) return;
  if (m.overland_depths_on &&
      !read_location_list(m, m.ov_depth_location_file, m.overland_depth_location, m.overland_depth_row,
                          m.overland_depth_col, "overland_depth_row", "overland_depth_col"))
    return;
  if (m.overland_wse_on)
    read_location_list(m, m.ov_wse_location_file, m.overland_wse_location, m.overland_wse_row, m.overland_wse_col,
                       "overland_wse_row", "overland_wse_col");
}
