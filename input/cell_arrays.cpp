#include "input/cell_arrays.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "run/model.h"
#include "core/text_format.h"
#include "core/errors.h"
#include "core/input_counts.h"
#include "core/text_reader.h"
#include "input/watershed_mask.h"

namespace {

// Per-cell arrays of num_cells + 1 zeroed elements (array, name, array,
// name, ...), added to the batch; without cells the arrays stay absent.
template <class T, class... More>
void cells(allocation_batch& batch, const model& m, std::vector<T>& a, const char* name, More&&... more) {
  if (m.num_cells > 0) batch.zeroed_1d(a, m.num_cells, name);
  if constexpr (sizeof...(more) > 0) cells(batch, m, std::forward<More>(more)...);
}

// The whole numbers of a location list, token after token over its lines,
// with the line each came from.
class location_tokens {
 public:
  location_tokens(file_object& f, const std::string& path, const char* card) : f_(f), path_(path), card_(card) {}

  // The next number; false after the message (code 4000) at the end of the
  // file (`at_end`) or at a token that is not a whole number (naming `what`).
  bool next(int& value, const std::string& what, const std::string& at_end) {
    std::string token;
    for (;;) {
      const number_read got = next_whole_int(line_, value, &token);
      if (got == number_read::number) return true;
      if (got == number_read::not_a_number) {
        raise_own_message(format_text("Error: location list %s (card %s), line %d: %s is \"%s\", not a whole number.\n",
                                      path_.c_str(), card_, line_number_, what.c_str(), token.c_str()));
        return false;
      }
      if (f_.file == nullptr || read_input_line(line_, f_) == 0) {
        raise_own_message(at_end);
        return false;
      }
      ++line_number_;
    }
  }
  // The first token after the values used, when it is a number: the list
  // holds more values than its count gives ("2,5" - a decimal comma - is two
  // values). False after the message naming its line and the token.
  bool nothing_more(int count) {
    std::string token;
    for (;;) {
      if (number_after_values(line_, token)) {
        raise_own_message(format_text("Error: location list %s (card %s), line %d: the number \"%s\" follows the %d "
                                      "locations the list's count gives %s.\n",
                                      path_.c_str(), card_, line_number_, token.c_str(), count,
                                      decimal_comma_hint().c_str()));
        return false;
      }
      if (next_token(line_, token) != 0) return true;
      if (f_.file == nullptr || read_input_line(line_, f_) == 0) return true;
      ++line_number_;
    }
  }
  // Characters read from the file and not used yet.
  long long pending() const { return static_cast<long long>(line_.size()); }

 private:
  file_object& f_;
  const std::string& path_;
  const char* card_;
  std::string line_;
  int line_number_ = 0;
};

// A location list: a count N, then N pairs of row and column. Every value
// must be a whole number and every pair a cell of the grid.
bool read_location_list(model& m, file_object& f, const std::string& path, const char* card,
                        std::vector<int>& rows_out, std::vector<int>& cols_out, const char* row_name,
                        const char* col_name) {
  location_tokens list(f, path, card);
  int n = 0;
  if (!list.next(n, "the number of locations",
                 format_text("Error: the location list %s (card %s) is empty: its first value must be the number "
                             "of locations.\n",
                             path.c_str(), card)))
    return false;
  if (n < 0) {
    raise_own_message(
        format_text("The location list %s gives a negative number of locations (%d).\n", path.c_str(), n));
    return false;
  }
  // A pair takes at least four characters ("1 1" and a separator).
  if (!input_count_fits(f.file, path, n, "locations", 4, max_input_count, list.pending())) return false;
  if (!guarded_allocation(row_name, [&] { rows_out.assign(static_cast<std::size_t>(n) + 1, 0); })) return false;
  if (!guarded_allocation(col_name, [&] { cols_out.assign(static_cast<std::size_t>(n) + 1, 0); })) return false;
  for (int i = 1; i <= n; ++i) {
    int r = 0;
    int c = 0;
    const std::string short_list =
        format_text("The location list %s ends after %d of its %d locations.\n", path.c_str(), i - 1, n);
    if (!list.next(r, format_text("the row of location %d", i), short_list) ||
        !list.next(c, format_text("the column of location %d", i), short_list))
      return false;
    if (!cell_in_grid(m, r, c)) {
      raise_own_message(format_text("Location %d of the list %s, row %d column %d, lies outside the grid of %d rows "
                                    "and %d columns.\n",
                                    i, path.c_str(), r, c, m.rows, m.cols));
      return false;
    }
    // A cell the mask leaves out holds no water: its column would be zeros.
    if (mask_cell(m, r, c) < 1) {
      raise_own_message(format_text("Error: location %d of the list %s (card %s), row %d column %d, is a cell outside "
                                    "the watershed (the mask holds 0 there): it has no water to report.  Name a cell "
                                    "of the watershed.\n",
                                    i, path.c_str(), card, r, c));
      return false;
    }
    rows_out[static_cast<std::size_t>(i)] = r;
    cols_out[static_cast<std::size_t>(i)] = c;
  }
  return list.nothing_more(n);
}

// The allocation table, in its fixed order: the arrays are made together,
// and a failure names the first array of the table that could not be made.
bool allocate_all(model& m) {
  const int n = m.num_cells;
  allocation_batch batch;
  // 1: overland depths, always.
  cells(batch, m, m.ov_depth, "ov_depth", m.ov_depth_old, "ov_depth_old");
  // 2: the running maximum depth of the flood-grid output.
  if (m.flood_grid_on) cells(batch, m, m.ov_depth_max, "ov_depth_max");
  cells(batch, m, m.rain_rate, "rain_rate", m.ov_work, "ov_work", m.ov_slope_x, "ov_slope_x",
        m.ov_slope_y, "ov_slope_y", m.ov_flow_x, "ov_flow_x", m.ov_flow_y, "ov_flow_y",
        m.ov_vol_x, "ov_vol_x", m.ov_vol_y, "ov_vol_y");
  // 4: the discharge map values.
  if (m.discharge_on || m.chan_discharge_on_2) cells(batch, m, m.discharge_map_values, "discharge_map_values");
  // 5: neighbour cell numbers, always.
  cells(batch, m, m.belowcon, "belowcon", m.rightcon, "rightcon", m.abovecon, "abovecon", m.leftcon, "leftcon");
  // 6: overland-flow blockage: the blocked fraction and four face values.
  if (m.ovr_flow_block_on && n > 0) {
    batch.add("ovr_flow_block_frac", 5LL * n, [&m, n] {
      m.ovr_flow_block_frac.release();
      m.ovr_flow_block_frac.reset(n, 4);
    });
    cells(batch, m, m.ovr_block_frac, "ovr_block_frac");
  }
  // 7.
  cells(batch, m, m.yes_exfil, "yes_exfil");
  // 8: soil parameter maps, each by its own switch.
  if (m.conductivity_on) cells(batch, m, m.hyd_cond, "hyd_cond");
  if (m.capillary_on) cells(batch, m, m.cap_head, "cap_head");
  if (m.porosity_on) cells(batch, m, m.porosity, "porosity");
  if (m.pore_index_on) cells(batch, m, m.pore_index, "pore_index");
  if (m.residual_sat_on) cells(batch, m, m.resid_sat, "resid_sat");
  // 9.
  if (m.area_reduction_on) cells(batch, m, m.area_reduction_frac, "area_reduction_frac");
  // 10: any infiltration scheme.
  if (m.inf_redist_on || m.green_ampt_on || m.multi_layer_on || m.richards_on) {
    cells(batch, m, m.init_moisture, "init_moisture", m.inf_depth, "inf_depth", m.inf_depth_prev, "inf_depth_prev",
          m.inf_cum_sm, "inf_cum_sm", m.inf_rate, "inf_rate", m.surf_moisture, "surf_moisture",
          m.gw_recharge_cum, "gw_recharge_cum", m.inf_depth_cum, "inf_depth_cum");
    if (m.inf_redist_on) {
      cells(batch, m, m.redist_theta, "redist_theta", m.iter_pond_1, "iter_pond_1", m.iter_n, "iter_n",
            m.no_wat_prof, "no_wat_prof", m.iter_i_less_k, "iter_i_less_k",
            m.redist_theta_surf, "redist_theta_surf", m.redist_f_prof, "redist_f_prof");
    }
    if (m.soil_moist_acct && m.gw_on)
      cells(batch, m, m.gw_inf_redist_theta, "gw_inf_redist_theta", m.sm_bottom_loss, "sm_bottom_loss");
    if (m.sacramento_on && m.topo_index_on) cells(batch, m, m.topo_dex, "topo_dex");
    if (m.multi_layer_on == 1 || m.richards_on == 1) {
      cells(batch, m, m.soiltype, "soiltype");
      if (m.multi_layer_on == 1) {
        cells(batch, m, m.wetdep, "wetdep");
        if (n > 0)
          batch.add("THETA_ML", 5LL * n, [&m, n] {
            m.THETA_ML.release();
            m.THETA_ML.reset(n, 4);
          });
      }
      if (m.richards_on == 1) {
        cells(batch, m, m.VOLCHANGE, "VOLCHANGE", m.MASSERROR, "MASSERROR", m.dtr, "dtr", m.avgks, "avgks",
              m.totaldz, "totaldz", m.num1, "num1", m.num2, "num2", m.num3, "num3", m.numcells, "numcells",
              m.numtot, "numtot", m.bound_type, "bound_type", m.elevgw, "elevgw", m.gw_flux, "gw_flux",
              m.bottom_elev, "bottom_elev", m.inf_rich, "inf_rich");
      }
    }
  }
  // 11: water table, stream losses, channel constituents or sediment.
  if (m.water_table_on || m.stream_loss_on || m.chan_con_trans || m.chan_sed_trans) {
    cells(batch, m, m.gwbound, "gwbound");
    if (!m.richards_on) cells(batch, m, m.elevgw, "elevgw", m.gw_flux, "gw_flux");
  }
  // 13: saturated groundwater.
  if (m.gw_on == 1) {
    cells(batch, m, m.num_unsat_cells, "num_unsat_cells", m.gw_recharge_inc, "gw_recharge_inc");
    if (!m.richards_on) cells(batch, m, m.bottom_elev, "bottom_elev");
  }
  // 14: long-term runs: evapotranspiration and snow.
  if (m.long_term == 1) {
    for (std::vector<double>& map : m.et_param_maps) cells(batch, m, map, "et_param_maps");
    cells(batch, m, m.swe, "swe", m.snow_depth, "snow_depth");
    if (n > 0)
      batch.add("melt_packets", 28LL * n, [&m, n] {
        m.melt_packets.release();
        m.melt_packets.reset(n, 6, 3);
      });
    cells(batch, m, m.snow_precip_factor, "snow_precip_factor", m.frozen_ground_index, "frozen_ground_index",
          m.root_depth, "root_depth", m.pet_rate, "pet_rate", m.et_cell_b, "et_cell_b",
          m.St_Event, "St_Event", m.snow_ati, "snow_ati", m.snow_heat_deficit, "snow_heat_deficit",
          m.snow_liquid, "snow_liquid", m.snow_ice, "snow_ice", m.snow_hours, "snow_hours",
          m.snow_hour_precip, "snow_hour_precip", m.snow_precip_sum, "snow_precip_sum",
          m.snow_extra_water, "snow_extra_water", m.ground_temp, "ground_temp");
    if (n > 0)
      batch.add("snow_precip_hist", 7LL * n, [&m, n] {
        m.snow_precip_hist.release();
        m.snow_precip_hist.reset(n, 6);
      });
    if (m.snap_retention_on == 1)
      batch.add("wave", n, [&m, n] { m.wave.assign(static_cast<std::size_t>(n) + 1, {}); });
    batch.add("hmet_temp_history", 50, [&m] {
      m.hmet_temp_history = array_2d<double>();
      m.hmet_temp_history.set_row_len(24);
      m.hmet_temp_history.push_row(nullptr);
      m.hmet_temp_history.push_row(nullptr);
    });
    // The per-cell weather: eight grids (weather/hmet_state.h names their order).
    for (checked_array<double>& grid : m.hmet_grids) {
      grid.release();
      batch.add(grid.name, n, [&grid, n] { grid.grow(n); });
    }
  }
  // 15: canopy interception (storage capacity, coefficient, held depth and
  // effective rain rate).
  if (m.interception_on == 1)
    cells(batch, m, m.icep_storage, "icep_storage", m.icep_coeff, "icep_coeff", m.icep_dep, "icep_dep",
          m.ri_eff, "ri_eff");
  // 16: surface storage and roughness, always.
  cells(batch, m, m.retent_dep, "retent_dep", m.dist_rough, "dist_rough", m.roughness_exp, "roughness_exp");
  // 17, 18: lakes.
  if (m.lakes_on == 1) cells(batch, m, m.lake_num, "lake_num");
  if (m.overland_lake_map_on == 1)
    cells(batch, m, m.oland_lake_mask, "oland_lake_mask", m.oland_lake_new, "oland_lake_new");
  if (!batch.run()) return false;
  if (m.long_term == 1) m.melt_packet_max = (m.snap_retention_on == 1) ? 6 : 1;
  return true;
}

}  // namespace

void alloc_grid_arrays(model& m) {
  if (!allocate_all(m)) return;
  if (m.overland_depths_on &&
      !read_location_list(m, m.ov_depth_location_file, m.overland_depth_location, "OVERLAND_DEPTH_LOCATION",
                          m.overland_depth_row, m.overland_depth_col, "overland_depth_row", "overland_depth_col"))
    return;
  if (m.overland_wse_on)
    read_location_list(m, m.ov_wse_location_file, m.overland_wse_location, "OVERLAND_WSE_LOCATION",
                       m.overland_wse_row, m.overland_wse_col, "overland_wse_row", "overland_wse_col");
}
