#include "output/event_summary.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <string>
#include <vector>

#include "channel/channel_steps.h"
#include "core/julian.h"
#include "run/messages.h"
#include "run/event_storages.h"
#include "run/model.h"
#include "core/text_format.h"
#include "output/chan_sediment_summary.h"
#include "output/mass_totals.h"
#include "output/negative_stores.h"
#include "output/output_access.h"
#include "output/summary_lines.h"
#include "output/water_balance.h"
#include "quality/nsm.h"

std::array<double, 6> boundary_volumes(const model& m) {
  return {m.bdy_added_vol, m.bdy_removed_vol, m.bdy_normal_out_vol, m.bdy_source_vol, m.bdy_sink_vol,
          m.bdy_sink_deficit};
}

namespace {

void out(model& m, const std::string& text) { write_summary(m, text); }

// A volume line: the label padded with spaces to `width`, then "%16.1lf".
void volume(model& m, const char* label, double value, int width = 37, const char* end = "\n") {
  out(m, format_text("%-*s%16.1lf%s", width, label, value, end));
}

// Groundwater event lines: padded to column 62, then "%9.1lf".
void gw_line(model& m, const char* label, double value) { out(m, format_text("%-62s%9.1lf\n", label, value)); }

// The event's interception, m3: the rain the canopy caught.
double event_interception(const model& m) { return m.interception_volume - m.event_interception_start; }

// The event's rain, m3: what fell on the cells (the canopy's share with it)
// and on the lakes.
double event_rain(const model& m) { return m.rain_volume + event_interception(m) + m.rain_volume_total; }

// The water the lumped models (Sacramento, conceptual groundwater) gave the
// channels in the event, m3.
double event_base_flow(const model& m) { return m.vol_lumped_to_chan - m.event_lumped_to_chan_start; }

// The water the soil passed downward in the event, m3: to the aquifer when
// it is simulated, else out of the soil's bottom.
double event_recharge(const model& m) {
  return m.gw_on ? m.gw_recharge - m.event_gw_recharge_start : m.vol_downward_flux - m.event_downward_flux_start;
}

// The event's channel point sources, m3: the point-source file's inflow and
// the stream point-source series' net inflow, as the run's balance counts
// them.
double event_chan_point_sources(const model& m) {
  return m.chan_pt_vol_event + m.stream_point_in_event - m.stream_point_out_event;
}

// The storm drains' and the overland boundary cells' water of the event:
// each the change of a run total since the event began, m3.
struct event_exchange {
  std::array<double, 6> bdy{};  // in the order of boundary_volumes
  double ov_to_drains = 0.0;
  double drains_to_ov = 0.0;
  double drains_to_chan = 0.0;
  double gw_to_drains = 0.0;
};

event_exchange event_exchange_of(const model& m) {
  event_exchange e;
  const std::array<double, 6> now = boundary_volumes(m);
  for (std::size_t k = 0; k < now.size(); ++k) e.bdy[k] = now[k] - m.event_bdy_volumes_start[k];
  e.ov_to_drains = m.vol_ov_to_drains - m.event_ov_to_drains_start;
  e.drains_to_ov = m.vol_drains_to_ov - m.event_drains_to_ov_start;
  e.drains_to_chan = m.vol_drains_to_chan - outfall_water_waiting(m) - m.event_drains_to_chan_start;
  e.gw_to_drains = m.vol_gw_to_drains - m.event_gw_to_drains_start;
  return e;
}

// The event's mass-conservation error, a fraction; -1 when nothing came in.
// The storm drains and the overland boundary cells lie outside the balanced
// water: what they give the surface and the channels in the event counts as
// an input and what they take from the surface as an output (the drains'
// own water and the groundwater their tiles take in are theirs), as do the
// event's exfiltration and overland point sources; the ponded water the soil
// step evaporated and the rain the canopy caught are outputs. What the
// channels gain from the aquifer and the lumped models' base flow enter,
// what they lose to the aquifer leaves. The channel lakes hold water at the
// start and the end; what they exchange with the aquifer and lose to
// evaporation crosses the balance's border.
void event_mass_balance(model& m) {
  const double rain = event_rain(m);
  const event_exchange x = event_exchange_of(m);
  m.event_mass_in = m.event_initial_volume + m.event_vol_channel_init + m.event_vol_snow_init + rain +
                    event_chan_point_sources(m) + x.drains_to_ov + x.drains_to_chan + x.bdy[1] + x.bdy[3] +
                    (m.exfil_vol_total - m.event_exfil_start) + (m.vol_ov_point_sources - m.event_ov_sources_start) +
                    (m.vol_gw_to_river - m.event_gw_to_river_start) + event_base_flow(m);
  m.event_mass_out = m.outlet_vol_event + m.event_vol_infiltration + m.event_vol_surface_final +
                     m.event_vol_channel_final + m.event_vol_snow_final +
                     (m.vol_direct_evap - m.event_direct_evap_start) + x.ov_to_drains + x.bdy[0] + x.bdy[2] + x.bdy[4] +
                     event_interception(m) + (m.vol_river_to_gw - m.event_river_to_gw_start);
  if (m.lakes_on) {
    m.event_mass_in += m.event_vol_lakes_init + (m.vol_gw_to_lakes - m.event_gw_to_lakes_start);
    m.event_mass_out += channel_lake_storage(m) + (m.vol_lakes_to_gw - m.event_lakes_to_gw_start) +
                        (m.cumulative_lake_evap - m.event_lake_evap_start);
  }
  // An event fed by an inflow or a point source, or by water there at its
  // start, is measured against what it had even without rain; -1 marks an
  // event that had nothing at all.
  if (rain <= 0.0 && !(m.event_mass_in > 0.0)) {
    m.event_mass_error = -1.0;
  } else {
    m.event_mass_error = m.event_mass_in > 0.0 ? (m.event_mass_in - m.event_mass_out) / m.event_mass_in : 0.0;
  }
}

void header(model& m) {
  if (m.long_term && m.events_finished >= 1)
    out(m, "\n\n------------------------------------------------------------------------------\n");
  // The event's first data line; a uniform-rain event has none and begins
  // at its Julian start time.
  int d[5] = {m.event_start_date[0], m.event_start_date[1], m.event_start_date[2], m.event_start_date[3],
              m.event_start_date[4]};
  if (d[0] == 0 && m.event_start_time > 0.0) {
    double seconds = 0.0;
    calendar_date(m.event_start_time, d[0], d[1], d[2], d[3], d[4], seconds);
  }
  if (!m.long_term) {
    out(m, "         WADRO EVENT RUNOFF SIMULATION SUMMARY\n");
    out(m, format_text("            Event began on %2.2d/%2.2d/%4.4d at %2.2d:%2.2d\n", d[1], d[2], d[0], d[3], d[4]));
  } else {
    out(m, format_text("       WADRO LONG-TERM RUNOFF SIMULATION SUMMARY- EVENT %ld\n", static_cast<long>(m.events_done)));
    out(m, format_text("Event began on strict Julian date:                    %16.8lf\n", m.event_start_time));
    out(m, format_text("Event ended on strict Julian date:                    %16.8lf\n", m.current_time));
    out(m, format_text("Event began on %2.2ld/%2.2ld/%4.4ld at %2.2ld:%2.2ld  GMT %3.1f hours.\n\n",
                       static_cast<long>(d[1]), static_cast<long>(d[2]), static_cast<long>(d[0]),
                       static_cast<long>(d[3]), static_cast<long>(d[4]), m.gmt));
    if (m.hmet_samson)
      out(m, "WADRO used NCDC/SAMSON hydrometeorological data from the " + m.hmet_station + " station\n");
    if (m.hmet_surfaways) out(m, "WADRO used NCDC/Surface Airways hydrometeorological data.\n");
    const int* a = m.hmet_start_date;
    const int* b = m.hmet_date;
    out(m, format_text("Hydrometeorology data began on: %2.2d/%2.2d/%4d at %2d:00\n", a[1], a[2], a[0], a[3]));
    out(m, format_text("and ended on:                   %2.2d/%2.2d/%4d at %2d:00\n", b[1], b[2], b[0], b[3]));
    out(m, format_text("The following number of hydromet. data points were repaired:%d\n", m.hmet_missing_count));
    if (m.et_calc_penman) out(m, "Penman-Montieth evapotranspiration was calculated.\n");
    if (m.et_calc_deardorff) out(m, "Deardorff bare-soil evaporation was calculated.\n");
    if (m.sacramento_on) out(m, "Sacramento soil moisture accounting was used.\n");
    out(m, "\n");
  }
}

void rain_source(model& m) {
  if (m.uniform_rain_on)
    out(m, format_text("   With uniform rainfall of %6.1lf mm/h for %6.1lf minutes.\n\n", m.rain_intensity,
                       m.rain_duration));
  const bool radar = m.precip_data_type != 0;
  if (!m.uniform_rain_on && m.precip_from_file) out(m, radar ? "With radar-rainfall estimates " : "With raingage data ");
  if (!m.uniform_rain_on && m.precip_from_file) {
    if (m.rain_inv_distance) out(m, "using inverse-distance squared interpolation.\n\n");
    else if (m.rain_thiessen) out(m, "using Thiessen polygon interpolation.\n\n");
  }
}

void setup_and_peak(model& m) {
  out(m, m.units == 0 ? "elevation and gridsize are in meters\n"
                      : "elevation and gridsize were converted from feet to meters\n");
  out(m, format_text("timestep                                   %5.1lf seconds\n", m.dt));
  if (m.long_term && m.num_cells > 0)
    out(m, format_text("initial basin-averaged soil water content: %5.2lf percent\n",
                       m.relative_moisture_sum / m.num_cells * 100.0));
  out(m, format_text("number of timesteps with rain:             %d\n", m.rain_step_count));
  out(m, format_text("elapsed time when rain began:              %5.2lf\n \n", m.first_rain_time - m.dt / 60.0));
  if (m.event_peak_q > 0.0) {
    const int* p = m.event_peak_date;  // year, month, day, hour, minute, second
    out(m, format_text("peak occured on strict Julian date:       %16.8lf\n", m.event_peak_time));
    out(m, format_text("date/time of peak discharge:              %d/%d/%d  %d:%2.2d:%2.2d\n", p[1], p[2], p[0], p[3],
                       p[4], p[5]));
  }
  out(m, format_text("Event peak discharge (cubic meters per second):  %12.4lf\n\n", m.event_peak_q));
}

void volumes(model& m) {
  const bool chan = m.chan_explicit_on != 0;
  out(m, "Note: all volumes in cubic meters.\n");
  if (m.lakes_on) volume(m, "initial volume in lakes", m.event_vol_lakes_init, 38);
  volume(m, "initial volume of overland flow:", m.event_initial_volume, 38);
  if (chan) volume(m, "initial volume in channels:", m.event_vol_channel_init, 38);
  if (m.storm_sewer_on) volume(m, "initial volume in sub-surface drains:", m.event_drain_storage_start, 38, "\n \n");
  volume(m, "initial liquid-equiv. volume of snow:", m.event_vol_snow_init, 38, "\n \n");
  volume(m, "volume of rainfall to overland:", m.rain_volume + event_interception(m));
  volume(m, "volume of interception:", event_interception(m));
  if (m.conceptual_gw_on && !m.sacramento_on)
    volume(m, "volume of base flow from conceptual gw:", event_base_flow(m), 39);
  if (m.sacramento_on) {
    volume(m, "volume of base flow from Sacramento:", event_base_flow(m), 39);
    volume(m, "volume of subsurface at event start:", m.event_sac_storage_start, 39);
    volume(m, "volume of subsurface at event end:", sacramento_storage_volume(m), 39);
    volume(m, "volume of et removed water:", m.sac.et_volume - m.event_sac_et_start, 39);
    volume(m, "volume of infil water SAC recieves:", m.sac.input_volume - m.event_sac_input_start, 39);
  }
  volume(m, "volume of direct evaporation:", m.vol_direct_evap - m.event_direct_evap_start);
  volume(m, "volume of infiltrated water:", m.event_vol_infiltration);
  volume(m, "volume of water exfiltrated:", m.exfil_vol_total - m.event_exfil_start);
  volume(m, "volume of discharge:", m.outlet_vol_event);
  if (m.soil_moist_acct) volume(m, "volume of groundwater recharge:", event_recharge(m));
  if (chan) {
    volume(m, "net volume of lateral inflow:", m.lateral_in_event - m.lateral_out_event);
    volume(m, "lateral flow into channel", m.lateral_in_event);
    volume(m, "lateral flow out of channel", m.lateral_out_event);
  }
  // The channels' exchange with the aquifer, a simulated or a fixed one.
  // (Terms of the block's inputs and outputs: with Sacramento too.)
  if (chan && (m.stream_loss_on || m.gw_on)) {
    volume(m, "volume of gw to chan:", m.vol_gw_to_river - m.event_gw_to_river_start);
    volume(m, "volume of water from chan to gw:", m.vol_river_to_gw - m.event_river_to_gw_start);
  }
  // The channel lakes' exchanges: the rain on them, the water their cells
  // gave and took, and the water the links and the nodes they took and
  // released gave and took.
  if (m.lakes_on && chan) {
    volume(m, "volume precip to lake:", m.rain_volume_total);
    volume(m, "volume overland to lake:", m.lake_in_event);
    volume(m, "volume overland from lake:", m.lake_out_event);
    volume(m, "volume channel to lake:", m.lake_chan_in_event);
    volume(m, "volume channel from lake:", m.lake_chan_out_event);
    if (m.lake_gw_on) {
      volume(m, "volume of gw to lakes:", m.vol_gw_to_lakes - m.event_gw_to_lakes_start);
      volume(m, "volume of water from lakes to gw:", m.vol_lakes_to_gw - m.event_lakes_to_gw_start);
    }
  }
  if (chan) {
    // The channel point-source file's net inflow (withdrawals negative).
    if (m.chan_pt_on) volume(m, "volume of channel point sources (file):", m.chan_pt_vol_event);
    volume(m, "volume of stream point sources:", m.stream_point_in_event);
    volume(m, "volume of stream point sinks:", m.stream_point_out_event);
    // What the withdrawals asked and their dry nodes did not hold: taken
    // by no line above and by no balance, told only when there was some.
    if (m.point_unmet_event > 0.0) volume(m, "volume of channel point withdrawals unmet:", m.point_unmet_event);
    volume(m, "volume of lake point sources:", 0.0);  // no lake pumps are simulated
    volume(m, "volume of lake point sinks:", 0.0);
    volume(m, "volume of lake evaporation:", m.cumulative_lake_evap - m.event_lake_evap_start);
  }
  if (m.long_term && m.richards_on)
    volume(m, "volume of total evaporation:", soil_evaporation(m) - m.event_evaporation_start);
  volume(m, "volume from overland point sources:", m.vol_ov_point_sources - m.event_ov_sources_start);
  const event_exchange x = event_exchange_of(m);
  if (m.ov_boundary_on || m.xybdyinput_ovdep_on) {
    out(m, "\n");
    volume(m, "Volume to specified head (out):", x.bdy[0]);
    volume(m, "Volume from specified head (in):", x.bdy[1]);
  }
  if (m.ov_boundary_on) {
    volume(m, "Volume to specified slope (out):", x.bdy[2]);
    volume(m, "Volume from specified discharge (in):", x.bdy[3]);
    volume(m, "Volume to specified discharge (out):", x.bdy[4]);
    volume(m, "Volume of specified discharge unmet:", x.bdy[5]);
    out(m, "\n");
  }
  if (m.storm_sewer_on) {
    volume(m, "overland inputs to superlink:", x.ov_to_drains);
    volume(m, "volume of superlink to overland:", x.drains_to_ov);
    if (chan) volume(m, "volume of superlink to channels:", x.drains_to_chan);
    if (m.superlink_tiles_on) volume(m, "volume of gw to tile drains:", x.gw_to_drains);
  }
  out(m, "\n");
  if (m.lakes_on) volume(m, "volume remaining in lakes", channel_lake_storage(m));
  volume(m, "volume remaining on surface:", m.event_vol_surface_final);
  if (chan) volume(m, "final volume in channels (cu. m):", m.event_vol_channel_final);
  if (m.storm_sewer_on) volume(m, "volume remaining in drains:", m.vol_drains_final);
  volume(m, "final volume of snow (cu. m):", m.event_vol_snow_final, 37, "\n \n");
  if (m.event_vol_snow_final > 0.0) out(m, "********WARNING - YOU HAVE SNOW ACCUMULATION !!!!!!!!!!!!!!!!\n");
}

// The event's groundwater volumes: each the change of a run total since the
// event began. The sat/unsat total counts water into the aquifer; the line
// tells what went the other way.
void groundwater_lines(model& m) {
  gw_line(m, "volume of water directly to surface from groundwater (cu. m):", m.exfil_vol_total - m.event_exfil_start);
  gw_line(m, "beginning vol of water exfiltrated this event (cu. m):", m.event_exfil_start);
  gw_line(m, "total vol of water exfiltrated this run (cu. m):", m.exfil_vol_total);
  gw_line(m, "vol from gw to unsat this event, w/o recharge (cu. m):", m.event_gw_sat_unsat_start - m.gw_sat_unsat);
  gw_line(m, "vol groundwater recharge (cu. m):", m.gw_recharge - m.event_gw_recharge_start);
  if (m.chan_explicit_on) {
    gw_line(m, "vol from gw to chan  this event (cu. m):", m.vol_gw_to_river - m.event_gw_to_river_start);
    gw_line(m, "vol from chan to gw  this event (cu. m):", m.vol_river_to_gw - m.event_river_to_gw_start);
    if (m.lakes_on) {
      gw_line(m, "vol from gw to lakes this event (cu. m):", m.vol_gw_to_lakes - m.event_gw_to_lakes_start);
      gw_line(m, "vol from lakes to gw this event (cu. m):", m.vol_lakes_to_gw - m.event_lakes_to_gw_start);
    }
  }
  if (m.storm_sewer_on) gw_line(m, "vol gw to tile dtrains (cu. m):", event_exchange_of(m).gw_to_drains);
  const xy_input_record& xy = m.run_params.xy_input;
  if (!xy.ovpts.empty() || !xy.gwpts.empty() || !xy.ov_coord_pts.empty() || !xy.gw_coord_pts.empty()) {
    gw_line(m, "vol gain for gw from XY boundaries:", m.vol_xy_gain - m.event_xy_gain_start);
    gw_line(m, "vol loss for gw from XY boundaries:", m.vol_xy_loss - m.event_xy_loss_start);
  }
}

// The Richards columns over the event: what they evaporated, the net water
// they took in (infiltration minus that evaporation), what they passed to the
// aquifer and their water at its start and end. The error is the share of
// the water in (start plus net infiltration) that is not accounted for by
// the recharge and the end, in percent (0 when nothing came in).
void richards_lines(model& m) {
  // The columns' evaporation counts the ponds' too, which the surface's
  // direct evaporation books: the soil lost the rest.
  const double columns_evap = m.richards_et_vol_total - m.event_richards_evap_start;
  const double evap = columns_evap - std::min(columns_evap, m.vol_direct_evap - m.event_direct_evap_start);
  const double net_infiltration = m.event_vol_infiltration - evap;
  const double recharge = event_recharge(m);
  // With an aquifer the columns also give it the nodes a rising table
  // takes (and take those a falling one leaves).
  const double to_table = m.gw_on ? m.gw_sat_unsat - m.event_gw_sat_unsat_start : 0.0;
  double final_water = 0.0;
  const int final_cells = soil_column_storage(m, &final_water);
  const double in = m.event_richards_soil_start + net_infiltration;
  // The percentage is of the soil's whole water, which can hide a gap that
  // matters to what infiltrated: the gap itself stands beside it.
  const double gap = in - recharge - to_table - final_water;
  const double error = std::fabs(in) > 1e-16 ? gap / in * 100.0 : 0.0;
  out(m, "\n \n Richard's EQ. Computations \n \n");
  out(m, format_text("volume lost due to dir. evap (cu. m):  %9.1lf\n", evap));
  out(m, format_text("net vol infiltrated to soil (cu. m.):  %9.1lf\n", net_infiltration));
  out(m, format_text("vol groundwater recharge (cu. m):      %9.1lf\n", recharge));
  if (m.gw_on) out(m, format_text("vol to gw at the water table (cu. m):  %9.1lf\n", to_table));
  out(m, format_text("Initial volume in soils (cu. m.):      %9.1lf\n", m.event_richards_soil_start));
  out(m, format_text("Final volume in soils (cu. m.):        %9.1lf\n", final_water));
  out(m, format_text("Richard equation mass balance error         %5.4lf percent\n", printable(error)));
  out(m, format_text("Richard equation mass balance gap (cu. m):%9.1lf\n", printable(gap)));
  out(m, format_text("Number of cells at start of event   %12d\n", m.event_richards_cells_start));
  out(m, format_text("Number of cells at end of event     %12d\n", final_cells));
  out(m, "net volume of infiltration is infiltration minus evaporation\n");
}

void conservation(model& m) {
  const double e = m.event_mass_error;
  out(m, format_text("mass conservation error:                         %9.6lf percent\n", e * 100.0));
  out(m, e < 0.0 && e != -1.0 ? "Note: negative mass conservation error indicates mass was gained.\n"
                              : "Note: positive mass conservation error indicates mass was lost.\n");
  out(m, format_text("Mass input + original mass:           %9.6lf m3\n", m.event_mass_in));
  out(m, format_text("Mass output + final mass:             %9.6lf m3\n", m.event_mass_out));
  out(m, format_text("mass cleanup error from overland:     %9.6lf m3\n", m.event_cleanup_volume));
  out(m, "\n");
  if (m.long_term)
    out(m, format_text("final basin-averaged soil water content: %5.2lf percent\n", m.final_relative_moisture * 100.0));
  if (!(event_rain(m) > 0.0)) out(m, "Note: no rainfall was input.\n");
  if (m.richards_on) richards_lines(m);
  if (m.gw_on) {
    out(m, "\n \n GROUNDWATER CALCULATION SUMMARIES FOR EVENT \n \n");
    groundwater_lines(m);
    out(m, "\n");
  }
}

// A balance line: label, dots and the value, masses "%14.2lf", errors
// "%14.4lf".
void dotted(model& m, const char* label, double value, int extra_newlines = 0, int decimals = 2) {
  out(m, dotted_value_text(label, printable(value), decimals, extra_newlines));
}

// The name of constituent i; a nutrient constituent's soil block names its
// soil pool.
std::string constituent_name(const model& m, int i, bool soil_pool) {
  std::string name = value_at(m.contam_names, i);
  const int type = constituent_type_of(m, i);
  if (soil_pool && (type == 2 || type == 3) && m.first_nsm_contam >= 1)
    nsm_constituent_name(name, i - m.first_nsm_contam, 1);
  return name;
}

void soil_constituent_block(model& m, int i, int type) {
  const auto t = [&](const checked_array<double>& a) { return constituent_total(a, i); };
  const bool contaminant = type == 1 && m.contam_on;
  const bool nutrient = (type == 2 || type == 3) && m.nutrients;
  out(m, "\n\n");
  out(m, format_text("Soil Contaminant Transport Summary for %s \n", constituent_name(m, i, true).c_str()));
  out(m, "\n");
  dotted(m, "Initial Mass in Soil Column", t(m.event_soil_mass_init));
  dotted(m, "Final Mass in Soil Column", t(m.event_soil_mass_final), 1);
  dotted(m, "Mass added by infiltration", t(m.event_soil_infil_mass), 1);
  if (m.water_table_on) {
    // A nutrient pool reports the exfiltration of the species it feeds.
    dotted(m, "Exfiltration mass loss", soil_event_exfil(m, i));
    dotted(m, "Mass seepage to water table", t(m.event_soil_leach_mass));
    dotted(m, "Mass seepage from water table", t(m.event_soil_gw_in_mass));
  } else {
    // The water draining out of the column's bottom carries its dissolved
    // mass to the groundwater with or without a water table.
    dotted(m, "Mass seepage down to GW", t(m.event_soil_leach_mass));
    dotted(m, "Mass seepage up from GW", t(m.event_soil_gw_in_mass));
  }
  dotted(m, "Soil decay mass", t(m.event_soil_decay_mass));
  if (contaminant) {
    // What the plants took from the soil water.
    dotted(m, "Uptake from soil", t(m.event_soil_uptake_mass));
    dotted(m, "Surface water exchange from soil", t(m.event_soil_exch_out_mass));
    dotted(m, "Surface water exchange to soil", t(m.event_soil_exch_in_mass));
  }
  if (nutrient) {
    dotted(m, "NSM surface water exchange from soil", t(m.event_soil_exch_out_mass));
    dotted(m, "NSM surface water exchange to soil", t(m.event_soil_exch_in_mass));
  }
  if (m.sediment_contam) dotted(m, "Sediment eroded(-)/deposited(+)", t(m.event_soil_sed_mass));
  out(m, "\n");
  dotted(m, "Soil mass balance error", soil_event_balance(m, i).error(), 0, 4);
  if (m.soil_static_conc)
    out(m, "When using static soil concentrations, mass balance errors represent implied additions to soil top "
           "layer \n");
}

// The nutrient kinetics move no mass (the nutrient sub-model computes no
// reactions); the flux to the lakes is the dissolved mass the cells gave
// the channel lakes. The attached lines are the sorbed mass's own books,
// outside the dissolved balance.
void overland_constituent_block(model& m, int i, int type) {
  const auto t = [&](const checked_array<double>& a) { return constituent_total(a, i); };
  const bool contaminant = type == 1 && m.contam_on;
  const bool chan = m.chan_explicit_on != 0;
  out(m, "\n \n");
  out(m, format_text("Overland Contaminant Transport Summary for %s \n", constituent_name(m, i, false).c_str()));
  out(m, "Amounts are total mass for event in (Kg) \n \n");
  dotted(m, "Initial Dissolved Mass on Overland", t(m.event_ov_mass_init));
  dotted(m, "Final Dissolved Mass on Overland", t(m.event_ov_mass_final));
  if (m.sediment_contam) {
    dotted(m, "Final attached to susp seds", t(m.event_ov_attached_final));
    dotted(m, "Final total (attached+dissolved)", t(m.event_ov_attached_final) + t(m.event_ov_mass_final));
  }
  out(m, "\n");
  if (!m.soil_con_trans && m.contam_on) {
    dotted(m, "Initial undissolved mass", t(m.event_ov_land_mass));
    dotted(m, "Final undissolved mass", t(m.event_ov_land_mass_final));
    out(m, "\n");
  }
  dotted(m, "Point source mass gain", t(m.event_ov_point_mass));
  if (m.water_table_on) dotted(m, "Exfiltration gain", t(m.event_ov_exfil_mass));
  dotted(m, "Precipitation gain", t(m.event_ov_precip_mass));
  if (contaminant)
    dotted(m, "Uptake from soil", t(m.event_ov_uptake_mass));
  else if (type == 2 && m.nutrients && m.soil_con_trans)
    dotted(m, "Uptake from soil (NSM)", t(m.event_ov_uptake_mass));
  if (type == 2) dotted(m, "Gained from NSM kinetics", 0.0);
  out(m, "\n");
  dotted(m, "Infiltration", t(m.event_ov_infil_mass));
  if (chan)
    dotted(m, "Lateral flow to streams", t(m.event_ov_qlat_mass));
  else
    dotted(m, "Outlet flux", t(m.event_ov_mass_out));
  if (contaminant) dotted(m, "Decay loss", t(m.event_ov_decay_mass));
  if (type == 2) dotted(m, "Loss to NSM kinetics", 0.0);
  if (m.lakes_on) dotted(m, "Flux to lake", ov_event_lake_flux(m, i));
  dotted(m, "Negative mass", t(m.event_ov_neg_mass));
  if (m.sediment_contam) {
    dotted(m, "Sediment source", t(m.event_ov_sed_source_mass));
    out(m, "\n");
    dotted(m, chan ? "Attached entering channels" : "Attached exiting outlet", t(m.event_ov_sed_contam_out));
    if (m.lakes_on) dotted(m, "Attached entering lakes", t(m.event_ov_lake_sed_contam_mass));
  }
  out(m, "\n");
  dotted(m, "Dissolved mass balance error", ov_event_balance(m, i).error(), 0, 4);
}

// The dissolved balance of the channels and, with sediment-bound
// constituents, the attached mass; the exchange with the dissolved phase is
// the release to it, negated.
void channel_constituent_block(model& m, int i, int type) {
  const auto t = [&](const checked_array<double>& a) { return constituent_total(a, i); };
  out(m, "\n \n");
  out(m, format_text("Channel Contaminant Transport Summary for %s \n", constituent_name(m, i, false).c_str()));
  out(m, "Amounts are total for event in (Kg) \n \n");
  out(m, "Dissolved State Mass Balance... \n \n");
  dotted(m, "Initial Dissolved Mass in Channels", t(m.event_chan_mass_init));
  dotted(m, "Final Dissolved Mass in Channels", t(m.event_chan_mass_final), 1);
  dotted(m, "Mass gain from overland", t(m.event_chan_qlat_mass));
  dotted(m, "Point source mass gain", t(m.event_chan_point_mass));
  if (!m.point_withdrawn_vol.empty()) dotted(m, "Point source mass loss", t(m.event_chan_point_loss));
  if (type == 2) dotted(m, "Mass gained in NSM kinetics", t(m.event_chan_nsm_source_mass), 1);
  if (m.lakes_on) {
    dotted(m, "Flow from lake to channel", t(m.event_lake_chan_outflow_mass));
    dotted(m, "Exchange with lakes (-)", t(m.event_lake_exchange_mass));
  }
  if (m.stream_loss_on) dotted(m, "Groundwater net mass gain(+)/loss(-)", t(m.event_chan_gw_mass));
  if (m.sediment_contam) dotted(m, "Exhange with sediments", t(m.event_chan_sed_source_mass));
  if (m.lakes_on) dotted(m, "Flows to lake", t(m.event_lake_chan_inflow_mass));
  dotted(m, "Outlet mass flux", t(m.event_chan_mass_out));
  if (type == 1 && m.contam_on) dotted(m, "Mass decay loss", t(m.event_chan_decay_mass));
  if (type == 2) dotted(m, "Mass lost in NSM kinetics", t(m.event_chan_nsm_sink_mass));
  out(m, "\n");
  dotted(m, "Contam mass balance error", chan_event_balance(m, i).error(), 0, 4);
  out(m, "\n");
  if (!m.sediment_contam) return;
  out(m, "Contaminants Attached to Sediment Mass Balance...\n \n");
  dotted(m, "Lateral flow into channels", t(m.event_ov_sed_contam_out));
  dotted(m, "Exiting watershed", t(m.event_chan_attached_mass_out));
  if (!m.point_withdrawn_vol.empty()) dotted(m, "Taken by withdrawals", t(m.event_chan_attached_point_loss));
  dotted(m, "Exchange with dissolved", -t(m.event_chan_sed_source_mass));
  dotted(m, "Attached to suspended sed", t(m.event_chan_attached_final));
  if (m.lakes_on) dotted(m, "Attached entering lakes", t(m.event_chan_lake_sed_contam_mass));
  dotted(m, "Total (dissolved+attached)", t(m.event_chan_mass_final) + t(m.event_chan_attached_final));
  out(m, "\n");
}

// The dissolved balance of the lakes, the attached mass they took in, and
// each lake's final mass and concentration.
void lake_constituent_block(model& m, int i) {
  const auto t = [&](const checked_array<double>& a) { return constituent_total(a, i); };
  out(m, "\n \n");
  out(m, format_text("Lake Contaminant Transport Summary for %s \n", constituent_name(m, i, false).c_str()));
  out(m, "Amounts are total mass for event (Kg) \n \n");
  out(m, "Dissolved State Mass Balance...\n");
  dotted(m, "Initial Dissolved in Lakes", t(m.event_lake_mass_init));
  dotted(m, "Final Dissolved in Lakes", t(m.event_lake_mass_final));
  out(m, "\n");
  dotted(m, "Precip", t(m.event_lake_precip_mass));
  dotted(m, "Inflow", t(m.event_lake_chan_inflow_mass));
  dotted(m, "Lake/chan exchange", t(m.event_lake_exchange_mass));
  dotted(m, "Overland flux", t(m.event_lake_ov_inflow_mass));
  dotted(m, "Point source", t(m.event_lake_point_mass));
  dotted(m, "Groundwater flux", t(m.event_lake_gw_mass), 1);
  dotted(m, "Outflow", t(m.event_lake_chan_outflow_mass));
  dotted(m, "Dissolved decay loss", t(m.event_lake_decay_mass));
  if (m.sediment_contam) dotted(m, "Exchange with attached", t(m.event_lake_sed_contam_source_mass));
  out(m, "\n");
  dotted(m, "Dissolved mass balance error", lake_event_balance(m, i).error(), 0, 4);
  if (m.sediment_contam) {
    out(m, "\n");
    dotted(m, "Overland inflow", t(m.event_ov_lake_sed_contam_mass));
    dotted(m, "Channel inflow", t(m.event_chan_lake_sed_contam_mass));
    dotted(m, "Exchange with dissolved", -t(m.event_lake_sed_contam_source_mass));
  }
  out(m, "\n");
  const int lakes = std::min({m.num_lakes, m.lake_mass.cols(), m.lake_conc.cols()});
  const bool rows = i <= m.lake_mass.rows() && i <= m.lake_conc.rows();
  for (int l = 1; l <= lakes && rows; ++l) {
    const long k = l;
    out(m, format_text("Final Mass in lake %ld =        %14.2lf \n", k, printable(m.lake_mass[i][l] / 1000.0)));
    out(m, format_text("Final Conc in lake (mg/L) %ld = %14.2lf \n \n", k, printable(m.lake_conc[i][l])));
  }
}

// The event's constituent balances, medium by medium: the soil column of
// every constituent, then the overland water, the channels and the lakes of
// every constituent but the soil-only ones.
void constituent_balances(model& m) {
  if (m.soil_con_trans)
    for (int i = 1; i <= m.num_contam; ++i) soil_constituent_block(m, i, constituent_type_of(m, i));
  if (m.ov_con_trans)
    for (int i = 1; i <= m.num_contam; ++i)
      if (constituent_type_of(m, i) != 3) overland_constituent_block(m, i, constituent_type_of(m, i));
  if (m.chan_con_trans)
    for (int i = 1; i <= m.num_contam; ++i)
      if (constituent_type_of(m, i) != 3) channel_constituent_block(m, i, constituent_type_of(m, i));
  // The lakes carry constituents only with the channels' transport.
  if (m.chan_con_trans && m.lakes_on)
    for (int i = 1; i <= m.num_contam; ++i)
      if (constituent_type_of(m, i) != 3) lake_constituent_block(m, i);
}

// The overland sediment by particle class. Every quantity but the storm
// drains' is a running total of the run.
void sediment_section(model& m) {
  if (!m.sed.soil_erosion) return;
  if (m.sed_params != nullptr && m.sed_params->erosion_mode == 1) {
    out(m, "Overland Sediment Summary\n");
    out(m, "Quantities, except for amounts to Superlinks, are running totals for simulation - NOT EVENT \n");
    out(m, "Quantities for amount of sediment to superlink is for the single event\n");
    for (int k = 1; k <= m.sed.num_sed_classes; ++k) {
      const class_sediment s = overland_class_sediment(m, k);
      const long c = k;
      out(m, class_sediment_lines(m, k, s));
      if (m.storm_sewer_on) {
        out(m, format_text("Total sediment %ld into superlinks (event)     %16.8lf m3\n", c, printable(s.superlinks)));
        if (k == 1) {
          out(m, "\n");
          out(m, format_text("Total water carrying sediments to superlinks (event) %16.8lf m3\n",
                             printable(m.vol_ov_to_drains - m.event_ov_to_drains_start)));
        }
      }
      out(m, format_text("Mass balance error for sediment %ld %10.4lf percent \n", c, printable(s.error)));
      out(m, "\n");
    }
    out(m, "\n");
  }
  if (m.chan_sed_on) out(m, chan_sediment_summary(m, true) + "\n");
}

// The event's warnings in their order; the water left on the surface is
// counted without text. The ground's warnings of the start-up and the stores
// below zero follow the list.
void warnings(model& m) {
  out(m, "THE FOLLOWING WARNINGS ARE GIVEN:\n");
  const summary_warnings w = given_warnings({
      {std::fabs(m.event_mass_error * 100.0) > 2.0,
       "-Mass conservation error (absolute) is larger than typical values (<2 percent).\n"
       " This indicates a problem with your data set, or that you are using the model\n"
       " to simulate an extreme event which violates one or more assumptions made\n"
       " in the development of WADRO.  You should first check for errors in the\n"
       " channel inputs, including cross-sectional data.  A decrease in the model\n"
       " time step may also help alleviate this problem.\n\n"},
      {m.xsec_range_exceeded != 0, xsec_range_warning},
      {m.event_vol_surface_final > 0.05 * m.rain_volume, ""},
  });
  out(m, w.text);
  // The start-up checks of the ground (outlet cell, closed depressions).
  for (const std::string& text : m.ground_warnings) out(m, text);
  // XY boundary files the project named and the run went without.
  const std::vector<std::string>& xy_in = m.run_params.xy_input.left_off;
  const std::vector<std::string>& xy_out = m.xy_outputs.left_off;
  for (const std::string& what : xy_in)
    out(m, "-XY boundary input left off: " + what + "; the run went on without it.\n\n");
  for (const std::string& what : xy_out)
    out(m, "-XY boundary output left off: " + what + "; the run did not write it.\n\n");
  // Stores below zero, on the console as well: a balance that closes over
  // one hides the water or mass the run made.
  const std::vector<std::string> negative = negative_store_warnings(m);
  for (const std::string& text : negative) announce(m, quiet_rule::driver, text);
  if (w.count == 0 && m.ground_warnings.empty() && xy_in.empty() && xy_out.empty() && negative.empty())
    out(m, "No Warnings.\n");
}

void lists(model& m) {
  const auto when = [&](bool on, const char* text) {
    if (on) out(m, text);
  };
  out(m, "\n THE FOLLOWING INPUTS WERE READ:\n");
  out(m, "A VYN Project File was used.\n");
  when(m.grass_float_maps_on, "Floating point GRASS maps were read.\n");
  when(m.in_hyd_location_on, "Locations where discharge hydrographs are to be written.\n");
  when(m.in_gwflux_location_on, "Point stream/groundwater fluxes were written.\n");
  when(m.in_celldepdis_location_on, "cell depth, discharge were written.\n");

  out(m, "\n THE FOLLOWING PROCESSES WERE SIMULATED:\n");
  when(m.chan_explicit_on, "Explicit diffusive-wave channel routing.\n");
  when(m.chan_drain_on, "This was a channel initialation run using the DRAIN method.\n");
  when(m.num_xsec_tables > 0, "Look-up table data were read.\n");
  when(m.interception_on, "Interception losses.\n");
  out(m, m.roughness_map_on ? "Distributed overland roughness.\n" : "Uniform overland roughness.\n");
  out(m, m.moisture_on ? "Distributed initial soil moisture.\n" : "Uniform initial soil moisture.\n");
  when(m.lakes_on, "Lakes were simulated.\n");
  when(m.reten_depth_on, "Spatially varied retention.\n");
  when(m.retention_uniform_on, "Uniform retention depth.\n");
  when(m.inf_redist_on, "Infiltration with redistribution.\n");
  when(m.green_ampt_on, "Green & Ampt infiltration.\n");
  when(m.richards_on, "Infiltration by Richards Eq.\n");
  when(m.multi_layer_on, "G&A Infiltration through layered soils.\n");
  when(m.sed.soil_erosion, "Overland soil erosion.\n");
  when(m.chan_sed_on, "Sediment transport in channels using Yang's eqn. for sand.\n");
  when(m.sacramento_on, "Base flow using the Sacramento Soil Moisture Accounting Model.\n");

  out(m, format_text("\n THE FOLLOWING OUTPUT MAPS WERE WRITTEN EVERY %d TIMESTEP(S):\n", m.map_freq));
  when(m.grass_float_maps_on, "Floating point GRASS output maps were written.\n");
  when(m.surf_moist_on, "Soil surface moisture maps were output.\n");
  when(m.surf_moist_on && m.inf_redist_on, "Infiltration rate maps were output.\n");
  const run_params_record& rp = m.run_params;
  const bool erosion = m.sed.soil_erosion != 0;
  const bool any_map = m.depth_on || m.discharge_on || m.dis_rain_on || m.inf_depth_on || m.rate_of_infil_on ||
                       m.surf_moist_on || m.gw_recharge_cum_on || m.gw_recharge_inc_on || m.chan_depth_on ||
                       m.chan_discharge_on || (erosion && (rp.net_sed_volume_on || rp.vol_sed_susp_on ||
                                                           rp.max_sed_flux_on)) ||
                       m.chan_sed_flux_on;
  if (any_map && m.settings.map_type != 1) {
    out(m, m.dataset_binary ? "BINARY VYN maps of:\n" : "ASCII VYN maps of:\n");
    when(m.depth_on, "     overland flow depth.\n");
    when(m.discharge_on, "     discharge.\n");
    when(m.dis_rain_on, "     distributed rainfall rate.\n");
    when(m.inf_depth_on, "     distributed infiltration depth.\n");
    when(m.rate_of_infil_on, "     distributed infiltration rate.\n");
    when(m.surf_moist_on, "     distributed surface moisture.\n");
    when(m.gw_recharge_cum_on, "     groundwater recharge cumulative.\n");
    when(m.gw_recharge_inc_on, "     groundwater recharge incremental.\n");
    when(m.chan_depth_on, "     channel depth.\n");
    when(m.chan_discharge_on, "     channel discharge.\n");
    when(erosion && rp.net_sed_volume_on, "     net volume of erosion/deposition.\n");
    when(erosion && rp.vol_sed_susp_on, "     suspended sediment volume.\n");
    when(erosion && rp.max_sed_flux_on, "     sediment flux.\n");
    when(m.chan_sed_flux_on, "      channel sediment flux.\n");
  }

  out(m, format_text("\n THE FOLLOWING ASCII OUTPUT FILES WERE WRITTEN TO EVERY %d TIMESTEP(S):\n", m.hyd_freq));
  out(m, "     hydrograph at the catchment outlet.\n");
  when(m.in_hyd_location_on, "     hydrographs at selected locations.\n");
  when(m.sed.soil_erosion, "     sediment outflow at the catchment outlet.\n");
  when(m.sed.soil_erosion && m.run_params.in_sed_loc_on, "     sediment hydrographs at selected locations.\n");
  when(m.superlink_junc_flow_on, "Flows to/from selected superjunctions.\n");
  when(m.superlink_node_flow_on, "Flows to/from selected superlink nodes.\n");
  when(m.in_gwflux_location_on, "Stream/groundwater exchange fluxes.\n");
}

}  // namespace

void write_event_summary(model& m) {
  event_mass_balance(m);
  header(m);
  rain_source(m);
  setup_and_peak(m);
  volumes(m);
  conservation(m);
  constituent_balances(m);
  sediment_section(m);
  warnings(m);
  lists(m);
}
