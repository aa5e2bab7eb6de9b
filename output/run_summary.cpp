// The end-of-run report: final storages, the groundwater and Sacramento
// checks, the global water balance with its error percentages, lake, drain
// and dike notes, then the end-of-run files.
#include "output/run_summary.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "run/messages.h"
#include "run/model.h"
#include "run/point_sources_setup.h"
#include "core/text_format.h"
#include "output/end_files.h"
#include "output/output_access.h"
#include "output/output_steps.h"

namespace {

// a / b x 100, 0 when b is zero: no report line prints inf or nan.
double percent(double a, double b) { return b != 0.0 ? a * 100.0 / b : 0.0; }

double evaporation(const model& m) { return m.soil_et_vol_total + m.richards_et_vol_total; }

void out(model& m, const std::string& text) { write_summary(m, text); }

// A label padded with spaces to `width` columns, then the value.
void padded(model& m, const char* label, int width, const std::string& value) {
  out(m, format_text("%-*s", width, label) + value);
}

void total_line(model& m, const char* label, double value, const char* end = "\n") {
  padded(m, label, 48, format_text("%14.2lf", value) + end);
}

void groundwater_section(model& m) {
  out(m, "\n \nGROUNDWATER CALCULATIONS \n\n");
  const std::pair<const char*, double> lines[] = {
      {"GW volume start =", m.initial_gw_storage},     {"GW volume end =", m.gw_vol_final},
      {"Sat/unsat. volume (into gw) =", m.gw_sat_unsat}, {"Exfiltration back on overland =", m.exfil_vol_total},
      {"Recharge to groundwater =", m.gw_recharge},    {"Total inputs to groundwater=", m.gw_inputs},
      {"Flux across head boundaries=", m.gw_head_bdy_flux}, {"Leakage to deep aquifer+", m.gw_leakage},
      {"Pumping", m.gw_pumping},                       {"To tile drains", m.vol_gw_to_drains},
      {"Gain from XY boundaries", m.vol_xy_gain},      {"Loss to XY boundaries", m.vol_xy_loss}};
  for (const auto& [label, value] : lines) padded(m, label, 33, format_text("%14.2lf \n", value));
  out(m, format_text("Mass Balance error =             %14.2lf %%  \n", m.gw_balance_error));
  out(m, "\nIf you have any head boundaries \n"
         "Mass balance errors are likely due to the estimation of fluxes across these boundaries, \n"
         "Which cannot be calculated exactly \n \n"
         "Sat/unsaturated volume is the amount of water passed from the unsaturated zone to the saturated zone \n"
         "to maintain mass balance between the two domains and account for any changes to the soil moisture in "
         "the unsaturated zone \n");
}

void sacramento_section(model& m) {
  static const char* const names[5] = {"uztwc", "uzfwc", "lztwc", "lzfpc", "lzfsc"};
  double final_total = 0.0;
  for (double s : m.sac_storage) final_total += s;
  m.sac_final_total = final_total;
  out(m, "\n\nSimulation summary for the Sacramento Soil Moisture Accounting Model\n");
  out(m, "as incorporated in the Watershed Distributed Runoff\n");
  out(m, "(WADRO) Model.  Internal SAC-SMA mass conservation check.\n\n");
  for (int pass = 0; pass < 2; ++pass) {
    out(m, pass == 0 ? "Initial state variable values:\n" : "Final state variable values:\n");
    const auto& store = pass == 0 ? m.sac_storage_init : m.sac_storage;
    for (int k = 0; k < 5; ++k) {
      const auto i = static_cast<std::size_t>(k);
      std::string line = format_text("%s:  %10.3lf mm, %8.2lf%%\n", names[k], store[i], percent(store[i], m.sac_capacity[i]));
      if (pass == 1 && k == 4) line += "\n";
      out(m, line);
    }
  }
  out(m, "\nMass Balance Information:\n\n");
  const double residual = m.sac_init_total + m.sac_rain_total - m.sac_aet_total - m.sac_runoff_total -
                          m.sac_deep_recharge_total - final_total;
  const std::pair<const char*, double> lines[] = {{"Initial subsurface storage(mm):", m.sac_init_total},
                                                  {"Input rainfall (mm):", m.sac_rain_total},
                                                  {"PET calculated by WADRO (mm):", m.sac_pet_total},
                                                  {"AET calculated by Sacramento (mm):", m.sac_aet_total},
                                                  {"Subsurface runoff (mm):", m.sac_runoff_total},
                                                  {"Recharge to deep g.w. (mm):", m.sac_deep_recharge_total},
                                                  {"Final volume of subsurface water (mm):", final_total},
                                                  {"Residual (neg. means mass created (mm):", residual}};
  for (const auto& [label, value] : lines) padded(m, label, 39, format_text("%10.3lf\n", value));
  out(m, "\n");
  out(m, format_text("Sacramento simulation total residual water balance: %18.16f mm\n", m.sac_residual));
  const double v = m.grid_size * m.grid_size * m.num_cells / 1000.0;
  out(m, "\nSacramento storages and fluxes expressed as volumes (m^3):\n");
  out(m, format_text("Initial volume=   %10.1lf\n", v * m.sac_init_total));
  out(m, format_text("Volume of ET=     %10.1lf\n", v * m.sac_aet_total));
  out(m, format_text("Volume of precip= %10.1lf\n", v * m.sac_rain_total));
  out(m, format_text("Volume of outflow=%10.1lf\n", v * m.sac_runoff_total));
  out(m, format_text("Final volume=     %10.1lf\n", v * final_total));
  out(m, format_text("Residual=         %10.1lf\n",
                     (m.sac_init_total - m.sac_aet_total + m.sac_rain_total - m.sac_runoff_total - final_total) * v));

  // The global totals re-expressed from the Sacramento storages.
  const double w = m.sac_area / 1000.0;
  const auto& s0 = m.sac_storage_init;
  const auto& s = m.sac_storage;
  m.initial_soil_water = (s0[0] + s0[2]) * w;
  m.initial_gw_storage = (s0[1] + s0[4] + s0[3]) * w;
  m.vol_soil_final = (s[0] + s[2]) * w;
  m.gw_vol_final = (s[4] + s[1] + s[3]) * w;
  m.soil_et_vol_total = m.sac_aet_total * w;
  m.richards_et_vol_total = 0.0;
  m.vol_river_to_gw = m.sac_channel_loss_total;
  m.vol_storage_final =
      m.vol_channel_final + m.vol_surface_final + m.vol_soil_final + m.gw_vol_final + m.vol_snow_final + m.vol_lakes_final;
  m.vol_storage_init =
      m.initial_surface_volume + m.vol_channel_init + m.initial_soil_water + m.initial_gw_storage + m.vol_lakes_init;
  const double precip = m.rain_volume_all;
  m.mb_error_overall = percent(m.vol_storage_final - m.vol_storage_init - precip + evaporation(m) + m.outlet_vol_run -
                                   m.gw_head_bdy_flux - m.vol_ov_point_sources - m.vol_xy_gain + m.vol_xy_loss,
                               m.vol_storage_init + precip);
  m.mb_error_surface =
      percent(precip + m.initial_surface_volume + m.vol_channel_init + (m.vol_gw_to_river - m.vol_river_to_gw) +
                  m.vol_ov_point_sources -
                  (m.vol_direct_evap + m.outlet_vol_run + m.inf_vol_total + m.vol_channel_final + m.vol_snow_final +
                   m.vol_surface_final),
              precip);
}

void totals_section(model& m) {
  const bool simple_soil = m.soil_moist_acct && !m.gw_on;
  const bool boundaries = m.ov_boundary_on || m.xybdyinput_ovdep_on;
  out(m, "\n \nSIMULATION TOTALS\nGLOBAL MASS BALANCE CALCULATIONS \nAll volumes are in cubic meters \n \n");
  total_line(m, "Initial volume on surface=", m.initial_surface_volume, " \n");
  total_line(m, "Initial volume in channels=", m.vol_channel_init, " \n");
  total_line(m, simple_soil ? "Initial volume in soil over simple soil depth" : "Initial volume in soils=",
             m.initial_soil_water, " \n");
  total_line(m, "Initial volume in groundwater=", m.initial_gw_storage, " \n");
  if (m.lakes_on) total_line(m, "Initial volume in perennial lakes", m.vol_lakes_init, " \n");
  total_line(m, "Final volume on surface=", m.vol_surface_final);
  if (m.overland_lake_map_on) total_line(m, "Final volume in overland lakes=", m.vol_olake_final);
  total_line(m, "Final volume in channels=", m.vol_channel_final);
  if (m.storm_sewer_on) total_line(m, "Final volume in drains=", m.vol_drains_final);
  total_line(m, simple_soil ? "Final volume in soil over simple soil depth" : "Final volume in soils=", m.vol_soil_final);
  total_line(m, "Final volume in groundwater=", m.gw_vol_final);
  total_line(m, "Final volume of snow=", m.vol_snow_final);
  if (m.lakes_on) total_line(m, "Final volume in perennial lakes", m.vol_lakes_final);
  total_line(m, "Total amount of precip=", m.rain_volume_all);
  total_line(m, "Total amount of interception=", m.interception_volume);
  total_line(m, "Total amount of infiltration=", m.inf_vol_total);
  total_line(m, "Total amount of evaporation=", evaporation(m));
  total_line(m, "Total direct evaporation=", m.vol_direct_evap);
  if (!m.sacramento_on) {
    total_line(m, "Total amount of exfiltration=", m.exfil_vol_total);
    out(m, "\n");
    if (m.gw_on) {
      total_line(m, "Total recharge inputs to groundwater=", m.gw_recharge);
      total_line(m, "Total pumping from groundwater=", m.gw_pumping);
    }
    total_line(m, "Total downward flux from unsaturated zone=", m.vol_downward_flux);
    total_line(m, "Total flux of gw across bounds=", m.gw_head_bdy_flux);
  } else {
    out(m, "\n");
    total_line(m, "Total recharge to deep g.w.=", m.sac_deep_recharge_total * m.sac_area / 1000.0);
  }
  total_line(m, "Total overland point sources=", m.vol_ov_point_sources);
  total_line(m, "Total channel point sources=", m.vol_chan_point_sources, "\n\n");
  if (boundaries) {
    total_line(m, "Volume lost to specified head boundary:", m.bdy_lost_head);
    total_line(m, "Volume gained from specified head boundary:", m.bdy_gained_head);
  }
  if (m.ov_boundary_on) {
    total_line(m, "Volume lost to specified slope boundary:", m.bdy_lost_slope);
    total_line(m, "Volume gained from specified discharge boundary:", m.bdy_gained_discharge);
    total_line(m, "Volume lost from specified discharge boundary:", m.bdy_lost_discharge);
    total_line(m, "Volume of specified discharge boundary unmet:", m.bdy_discharge_unmet);
  }
  out(m, "\n");
  total_line(m, "Total lateral inflow into channels=", m.vol_lateral_inflow);
  total_line(m, "Total amount of discharge=", m.outlet_vol_run);
  if (m.stream_loss_on) total_line(m, "Total flux from river to gw=", m.vol_river_to_gw);
  if (m.stream_loss_on && m.water_table_on) total_line(m, "Total flux from gw to river=", m.vol_gw_to_river);
  if (m.lakes_on) {
    out(m, "\n");
    total_line(m, "Volume precip to lakes=", m.rain_volume_run);
    total_line(m, "Volume of flow into lakes=", m.vol_lake_inflow);
    total_line(m, "Volume of flow from lakes=", m.vol_lake_outflow);
    total_line(m, "Volume of lake evap=", m.cumulative_lake_evap);
  }
  if (m.storm_sewer_on) {
    total_line(m, "Volume of overland to subsurface drains", m.vol_ov_to_drains);
    total_line(m, "Volume of subsurface drains to overland", m.vol_drains_to_ov);
    total_line(m, "Volume of subsurface drains to channels", m.vol_drains_to_chan);
    total_line(m, "Volume of groundwater to tile drains", m.vol_gw_to_drains);
  }
  if (m.vol_xy_gain != 0.0 || m.vol_xy_loss != 0.0) {
    total_line(m, "Volume gained from XY boundaries", m.vol_xy_gain);
    total_line(m, "Volume lost to XY boundaries", m.vol_xy_loss);
  }
  out(m, format_text("Mass balance error of surface components =              %10.6lf percent\n\n", m.mb_error_surface));
  if (m.sacramento_on) {
    out(m, format_text("Overall mass balance error =                    %10.6lf percent\n \n", m.mb_error_overall));
    out(m, "*overall mass balance error will not be zero when using the Sacramento\n"
           "model because of errors associated with interpolating hourly outflows to\n"
           "the channel routing time step, which is generally much less than one\n"
           "hour.  However, this error should be less than one percent, except for\n"
           "simulations of very short events (only a few hours long).\n \n");
  } else {
    out(m, format_text("Overall mass balance error =                        %14.6lf percent\n \n", m.mb_error_overall));
  }
  if (m.soil_moist_acct)
    out(m, format_text("Simple soil moisture mass balance =             %19.6lf percent \n\n", m.mb_error_simple_soil));
}

void lake_drain_dike_notes(model& m) {
  if (m.overland_lake_map_on) {
    double inflow = 0.0, outflow = 0.0;
    for (const lake_record& lake : m.oland_lakes) inflow += lake.inflow_volume;
    m.olake_mass_error = m.initial_oland_lake_volume + inflow - m.vol_olake_final - outflow;
    out(m, format_text("Volume of flow into overland lakes:             %14.2lf\n", inflow));
    out(m, format_text("Volume of flow from overland lakes:             %14.2lf\n", outflow));
    out(m, format_text("Volume of evaporation from lakes:               %14.2lf\n", m.cumulative_lake_evap));
    out(m, format_text("Overland lake mass bal error m^3:               %14.2lf\n\n", m.olake_mass_error));
  }
  if (m.lakes_on) {
    m.lake_mass_error =
        m.vol_lake_inflow - m.vol_lake_outflow - m.vol_lakes_final + m.vol_lakes_init - m.cumulative_lake_evap;
    out(m, format_text("Perennial lake mass bal error m^3=              %14.2lf\n\n", m.lake_mass_error));
  }
  if (m.storm_sewer_on)
    out(m, format_text("Subsurface drain mass bal error m^3=            %14.2lf\n\n",
                       m.vol_ov_to_drains + m.vol_gw_to_drains - m.vol_drains_to_ov - m.vol_drains_to_chan -
                           m.vol_drains_final));
  if (m.dike_map_on && m.lowspot_file_on) {
    out(m, "You specifed overland dikes and lowspots \n"
           "The following cells experienced flow from over the embankment \n"
           "If no cells are listed then there was no flow overtopping the dike \n"
           "Check the 'maskmap' to see the location of these cells \n");
    for (int c = 1; c <= m.num_cells; ++c)
      if (value_at(m.low_spot_flow_cell, c) == 1) out(m, format_text("Dike Overtopped in cell:  %d \n", c));
    out(m, "\n");
  }
}

}  // namespace

void compute_final_balance(model& m) {
  const double area = m.grid_size * m.grid_size;
  const int n = m.num_cells;

  if (m.lakes_on) {
    m.vol_lakes_final = 0.0;
    for (int k = 1; k <= m.num_lakes; ++k) m.vol_lakes_final += value_at(m.lake_volume, k);
  }

  if (m.gw_on) {
    for (int c = 1; c <= n; ++c)
      m.gw_vol_final += (value_at(m.elevgw, c) - value_at(m.bottom_elev, c)) * value_at(m.gw_storage_coeff, c) * area;
    m.gw_balance_error = percent(m.gw_vol_final - m.initial_gw_storage - m.gw_inputs - m.gw_head_bdy_flux -
                                     m.vol_xy_gain + m.vol_xy_loss,
                                 m.initial_gw_storage);
  }

  m.vol_surface_final = 0.0;
  for (int c = 1; c <= n; ++c) {
    if (m.lakes_on && value_at(m.lake_mask, c) != 0) continue;
    m.vol_surface_final += value_at(m.ov_depth, c) * area;
  }

  m.vol_soil_final = 0.0;
  m.vol_soil_simple_final = 0.0;
  if (m.richards_on) {
    for (int c = 1; c <= n; ++c) {
      const int layers = std::min({value_at(m.numcells, c), m.THETA.cols(), m.DZ.cols()});
      if (layers <= 1 || c > m.THETA.rows() || c > m.DZ.rows()) continue;
      for (int k = 1; k <= layers - 1; ++k) m.vol_soil_final += m.THETA[c][k] * m.DZ[c][k] / 100.0 * area;
    }
  } else if (m.soil_moist_acct) {
    for (int c = 1; c <= n; ++c) {
      const double v = value_at(m.sm_storage_total, c) / 100.0 * area;
      m.vol_soil_simple_final += v;
      m.vol_soil_final += v;
      if (m.water_table_on && c < static_cast<int>(m.elevgw.size())) {
        // A layered-soil cell's soil-moisture depth is twice its first layer.
        double moist_depth = m.soil_moist_depth;
        const int type = value_at(m.soiltype, c);
        if (m.multi_layer_on && type >= 0 && type < static_cast<int>(m.soil_type_params.size()))
          moist_depth = 2.0 * m.soil_type_params[static_cast<std::size_t>(type)].thickness[1];
        const double depth_cm = (value_at(m.elev, c) - value_at(m.elevgw, c)) * 100.0;
        const double excess = depth_cm - moist_depth;
        if (excess > 0.0) m.vol_soil_final += excess / 100.0 * value_at(m.gw_inf_redist_theta, c) * area;
      }
    }
  }

  if (m.chan_explicit_on) {
    m.vol_channel_final = 0.0;
    for (int link = 1; link <= m.num_links; ++link) {
      if (!routed_channel_link(value_at(m.ltype, link))) continue;
      const int nodes = m.lakes_on && !m.og_nx1.empty() ? value_at(m.og_nx1, link) : value_at(m.nx, link);
      for (int node = 1; node <= nodes; ++node)
        if (node <= m.area.rows() && link <= m.area.cols())
          m.vol_channel_final += m.area[node][link] * value_at(m.dx, link);
    }
  }

  if (m.snowfall_flag)
    for (int c = 1; c <= n; ++c) m.vol_snow_final += value_at(m.swe, c) * area;

  if (m.ov_boundary_on || m.xybdyinput_ovdep_on) {
    m.vol_bdy_gain = m.bdy_gained_discharge + m.bdy_gained_head;
    m.vol_bdy_loss = m.bdy_lost_slope + m.bdy_lost_head + m.bdy_lost_discharge;
  }

  m.vol_storage_final = m.vol_channel_final + m.vol_surface_final + m.vol_soil_final + m.gw_vol_final +
                        m.vol_snow_final + m.vol_lakes_final + m.vol_drains_final;
  m.vol_storage_init =
      m.initial_surface_volume + m.vol_channel_init + m.initial_soil_water + m.initial_gw_storage + m.vol_lakes_init;

  double in = m.rain_volume_all + m.gw_head_bdy_flux + m.vol_ov_point_sources + m.vol_gw_to_lakes +
              m.vol_chan_point_sources + m.vol_bdy_gain;
  double outv = m.outlet_vol_run + evaporation(m) + m.vol_bdy_loss + m.vol_lakes_to_gw + m.cumulative_lake_evap;
  if (m.gw_on) {
    outv += m.vol_downward_flux - m.gw_recharge + m.gw_leakage + m.gw_pumping;
  } else {
    outv += (m.green_ampt_on ? m.inf_vol_total : m.vol_downward_flux) + m.vol_river_to_gw;
    in += m.vol_gw_to_river;
  }
  const double denominator = m.vol_storage_init + in;
  m.mb_error_overall = denominator > 0.0 ? (denominator - (outv + m.vol_storage_final)) * 100.0 / denominator : 0.0;

  const double s = m.rain_volume_all + m.vol_gw_to_river + m.vol_gw_to_lakes + m.exfil_vol_total +
                   m.vol_ov_point_sources + m.vol_chan_point_sources + m.vol_drains_to_chan + m.vol_drains_to_ov +
                   m.vol_bdy_gain;
  if (s > 0.0) {
    const double f = m.vol_snow_final + m.vol_channel_final + m.vol_surface_final + m.vol_lakes_final;
    m.mb_error_surface = percent(m.initial_surface_volume + m.vol_channel_init + m.vol_lakes_init + s -
                                     (m.vol_river_to_gw + m.vol_lakes_to_gw + m.vol_direct_evap + m.outlet_vol_run +
                                      m.inf_vol_total + m.vol_bdy_loss + m.cumulative_lake_evap + m.vol_ov_to_drains + f),
                                 f + s);
  } else {
    m.mb_error_surface = 0.0;
  }

  if (m.soil_moist_acct) {
    m.mb_error_simple_soil =
        m.initial_soil_water > 0.0
            ? percent(m.inf_vol_total + m.vol_soil_simple_init - m.vol_soil_simple_final -
                          (evaporation(m) - m.vol_direct_evap - m.vol_evap_not_soil) - m.vol_downward_flux,
                      m.initial_soil_water + m.inf_vol_total)
            : 0.0;
  }
}

void write_run_summary(model& m) {
  compute_final_balance(m);
  if (m.gw_on) groundwater_section(m);
  if (m.sacramento_on) sacramento_section(m);
  totals_section(m);
  lake_drain_dike_notes(m);
  if (m.chan_sed_on && write_bed_elevations(m) != 0) return;
  write_end_files(m);
}
