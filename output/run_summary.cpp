// The end-of-run report: the groundwater and Sacramento checks, the global
// water balance with its error percentages, lake and drain notes, the
// warnings of stores left below zero, the dike notes, the overland sediment
// by particle class, the constituent balances, then the end-of-run files.
// The balance is worked out once (water_balance.h); the sections below only
// print it. The run's final constituent masses are taken first.
#include <cstddef>
#include <string>
#include <utility>

#include "run/messages.h"
#include "run/model.h"
#include "core/text_format.h"
#include "output/end_files.h"
#include "output/constituent_summary.h"
#include "output/chan_sediment_summary.h"
#include "output/mass_totals.h"
#include "output/negative_stores.h"
#include "output/output_access.h"
#include "output/output_steps.h"
#include "output/summary_lines.h"
#include "output/water_balance.h"
#include "output/xy_output.h"

namespace {

// The sections below print through here, so the destination of the report is settled in one place.
void out(model& m, const std::string& text) { write_summary(m, text); }

// A label padded with spaces to `width` columns, then the value.
void padded(model& m, const char* label, int width, const std::string& value) {
  // The star takes the column width from the argument. A label of 15 characters such as "GW volume
  // end =" gets 18 spaces in a field of 33; a label longer than its field is not cut but pushes
  // the value to the right.
  out(m, format_text("%-*s", width, label) + value);
}

// The value ends at column 62: 48 for the label and 14 for the number. "Volume gained from
// specified discharge boundary:" fills all 48 columns, so a longer label would put its number out
// of line. The end text lets a line carry a trailing space or a blank line after it.
void total_line(model& m, const char* label, double value, const char* end = "\n") {
  padded(m, label, 48, format_text("%14.2lf", value) + end);
}

// Mixes two sources: the flows are running totals kept in the model, while the final volume, the
// error and the gap come from the balance handed in. Nothing is worked out here.
void groundwater_section(model& m, const water_balance& b) {
  out(m, "\n \nGROUNDWATER CALCULATIONS \n\n");
  const std::pair<const char*, double> lines[] = {
      {"GW volume start =", m.initial_gw_storage},     {"GW volume end =", b.aquifer_final},
      {"Sat/unsat. volume (into gw) =", m.gw_sat_unsat}, {"Exfiltration back on overland =", m.exfil_vol_total},
      {"Recharge to groundwater =", m.gw_recharge},    {"Total inputs to groundwater=", m.gw_inputs},
      {"Flux across head boundaries=", m.gw_head_bdy_flux}, {"Leakage to deep aquifer+", m.gw_leakage},
      {"Pumping", m.gw_pumping},                       {"To tile drains", m.vol_gw_to_drains},
      {"Gain from XY boundaries", m.vol_xy_gain},      {"Loss to XY boundaries", m.vol_xy_loss}};
  for (const auto& [label, value] : lines) padded(m, label, 33, format_text("%14.2lf \n", value));
  // Two decimals hide small percentages: a gap of 400 m3 in an aquifer of 10,000,000 m3 is 0.004
  // percent and prints as 0.00.
  out(m, format_text("Mass Balance error =             %14.2lf %%  \n", b.gw_error));
  // The percentage is of the aquifer's store, which can hide a gap in a
  // deep aquifer: the gap itself stands beside it.
  padded(m, "Mass Balance gap m^3 =", 33, format_text("%14.2lf \n", printable(b.gw_gap)));
  out(m, "\nIf you have any head boundaries \n"
         "Mass balance errors are likely due to the estimation of fluxes across these boundaries, \n"
         "Which cannot be calculated exactly \n \n"
         "Sat/unsaturated volume is the amount of water passed from the unsaturated zone to the saturated zone \n"
         "to maintain mass balance between the two domains and account for any changes to the soil moisture in "
         "the unsaturated zone \n");
}

// Prints the balance of the soil moisture stores twice, first as depths in mm and then as volumes
// in m3. The percentages, the final total, the residual and the volumes come from the check inside
// the balance; the other depths come from the model's own record.
void sacramento_section(model& m, const water_balance& b) {
  static const char* const names[5] = {"uztwc", "uzfwc", "lztwc", "lzfpc", "lzfsc"};
  const sacramento_check& sac = b.sacramento;
  out(m, "\n\nSimulation summary for the Sacramento Soil Moisture Accounting Model\n");
  out(m, "as incorporated in the Watershed Distributed Runoff\n");
  out(m, "(WADRO) Model.  Internal SAC-SMA mass conservation check.\n\n");
  for (int pass = 0; pass < 2; ++pass) {
    out(m, pass == 0 ? "Initial state variable values:\n" : "Final state variable values:\n");
    // The initial stores were kept in the record, while the final ones are read from it as it
    // stands now, so the report has to run before those stores are changed or reset.
    const auto store = pass == 0 ? m.sac.initial : sac_storages(m.sac);
    const auto& share = pass == 0 ? sac.init_percent : sac.final_percent;
    for (int k = 0; k < 5; ++k) {
      const auto i = static_cast<std::size_t>(k);
      std::string line = format_text("%s:  %10.3lf mm, %8.2lf%%\n", names[k], store[i], share[i]);
      // Only the last store of the final pass gets the extra line end, which leaves a blank line
      // ahead of the mass balance heading.
      if (pass == 1 && k == 4) line += "\n";
      out(m, line);
    }
  }
  out(m, "\nMass Balance Information:\n\n");
  const sacramento_params& record = m.sac;
  // The first six values are totals of the record; the last two, the final volume and the
  // residual, are results of the check.
  const std::pair<const char*, double> lines[] = {{"Initial subsurface storage(mm):", record.initial_total},
                                                  {"Input rainfall (mm):", record.input_total},
                                                  {"PET calculated by WADRO (mm):", record.pet_total},
                                                  {"AET calculated by Sacramento (mm):", record.et_total},
                                                  {"Subsurface runoff (mm):", record.chan_inflow_total},
                                                  {"Recharge to deep g.w. (mm):", record.deep_recharge_total},
                                                  {"Final volume of subsurface water (mm):", sac.final_total},
                                                  {"Residual (neg. means mass created (mm):", sac.residual}};
  for (const auto& [label, value] : lines) padded(m, label, 39, format_text("%10.3lf\n", value));
  out(m, "\n");
  // Sixteen decimals show a residual of round-off size: 2e-13 mm would be 0.000 in the three
  // decimals used above, but is printed here as 0.0000000000002000.
  out(m, format_text("Sacramento simulation total residual water balance: %18.16f mm\n", m.sac.balance));
  out(m, "\nSacramento storages and fluxes expressed as volumes (m^3):\n");
  out(m, format_text("Initial volume=   %10.1lf\n", sac.init_volume));
  out(m, format_text("Volume of ET=     %10.1lf\n", sac.et_volume));
  out(m, format_text("Volume of precip= %10.1lf\n", sac.rain_volume));
  out(m, format_text("Volume of outflow=%10.1lf\n", sac.runoff_volume));
  out(m, format_text("Final volume=     %10.1lf\n", sac.final_volume));
  out(m, format_text("Residual=         %10.1lf\n", sac.residual_volume));
}

// Prints the stores at the start, the stores at the end, the flows between them and then the
// errors with their gaps. A line that depends on a process is printed only under that process's
// switch, so the number of lines differs between runs.
void totals_section(model& m, const water_balance& b) {
  // Changes only the label of the two soil lines. The values are soil_init and soil_final of the
  // balance in either case, so what these cover is decided where the balance is computed.
  const bool simple_soil = m.soil_moist_acct && !m.gw_on;
  // Either kind of boundary input brings out the specified head lines; the slope and discharge
  // lines further down need ov_boundary_on itself.
  const bool boundaries = m.ov_boundary_on || m.xybdyinput_ovdep_on;
  // An empty rule text means there is no ending rule to report, and the line is left out.
  if (!m.run_end_rule.empty())
    out(m, format_text("\nThe run ended: %s; the outlet flow was %.4lf m3/s.\n", m.run_end_rule.c_str(),
                       printable(m.run_end_flow)));
  out(m, "\n \nSIMULATION TOTALS\nGLOBAL MASS BALANCE CALCULATIONS \nAll volumes are in cubic meters \n \n");
  total_line(m, "Initial volume on surface=", m.initial_surface_volume, " \n");
  total_line(m, "Initial volume in channels=", m.vol_channel_init, " \n");
  total_line(m, simple_soil ? "Initial volume in soil over simple soil depth" : "Initial volume in soils=",
             b.soil_init, " \n");
  total_line(m, "Initial volume in groundwater=", b.gw_init, " \n");
  if (m.lakes_on) total_line(m, "Initial volume in perennial lakes", m.vol_lakes_init, " \n");
  // Every store the balance starts from has its line.
  if (m.overland_lake_map_on) total_line(m, "Initial volume in overland lakes=", b.olake_init, " \n");
  total_line(m, "Initial volume of snow=", m.initial_snow_volume, " \n");
  total_line(m, "Final volume on surface=", b.surface_final);
  if (m.overland_lake_map_on) total_line(m, "Final volume in overland lakes=", b.olake_final);
  total_line(m, "Final volume in channels=", b.channel_final);
  // Taken from the model and not from the balance, unlike the final stores around it, so it must
  // be up to date before the report is called.
  if (m.storm_sewer_on) total_line(m, "Final volume in drains=", m.vol_drains_final);
  total_line(m, simple_soil ? "Final volume in soil over simple soil depth" : "Final volume in soils=", b.soil_final);
  total_line(m, "Final volume in groundwater=", b.gw_final);
  total_line(m, "Final volume of snow=", b.snow_final);
  // One switch for two lines that belong together: the base flow still in transit, among the final
  // stores, and the base flow from the lumped models, among the flows into the channels.
  const bool lumped = m.sacramento_on || m.conceptual_gw_on;
  if (lumped) total_line(m, "Final volume of base flow in transit=", b.lumped_in_transit);
  if (m.lakes_on) total_line(m, "Final volume in perennial lakes", b.lakes_final);
  total_line(m, "Total amount of precip=", m.rain_volume_all);
  total_line(m, "Total amount of interception=", m.interception_volume);
  total_line(m, "Total amount of infiltration=", m.inf_vol_total);
  total_line(m, "Total amount of evaporation=", b.evaporation);
  total_line(m, "Total direct evaporation=", m.vol_direct_evap);
  // Without the Sacramento model the exfiltration line is printed even when it is zero; with that
  // model the deep recharge takes the place of the groundwater flows.
  if (!m.sacramento_on) {
    total_line(m, "Total amount of exfiltration=", m.exfil_vol_total);
    out(m, "\n");
    // Recharge and pumping are shown only with groundwater on, but the downward flux and the flux
    // across bounds below are printed without it too.
    if (m.gw_on) {
      total_line(m, "Total recharge inputs to groundwater=", m.gw_recharge);
      total_line(m, "Total pumping from groundwater=", m.gw_pumping);
    }
    total_line(m, "Total downward flux from unsaturated zone=", m.vol_downward_flux);
    total_line(m, "Total flux of gw across bounds=", m.gw_head_bdy_flux);
  } else {
    // The stores' layout has no exfiltration line; water seeping up from a
    // fixed water table is still an input of the balance, so a run that had
    // any prints it.
    if (m.exfil_vol_total != 0.0) total_line(m, "Total amount of exfiltration=", m.exfil_vol_total);
    out(m, "\n");
    total_line(m, "Total recharge to deep g.w.=", b.sacramento.deep_recharge_volume);
  }
  total_line(m, "Total overland point sources=", m.vol_ov_point_sources);
  if (m.point_unmet_vol > 0.0) {
    // Withdrawals their dry nodes did not hold (no flow: in no balance).
    total_line(m, "Total channel point sources=", m.vol_chan_point_sources);
    // The blank line after this block belongs to whichever line comes last, so the unmet line
    // carries the double line end here and the total above it a single one.
    total_line(m, "Channel point withdrawals unmet=", m.point_unmet_vol, "\n\n");
  } else {
    total_line(m, "Total channel point sources=", m.vol_chan_point_sources, "\n\n");
  }
  if (boundaries) {
    total_line(m, "Volume lost to specified head boundary:", m.bdy_added_vol);
    total_line(m, "Volume gained from specified head boundary:", m.bdy_removed_vol);
  }
  if (m.ov_boundary_on) {
    total_line(m, "Volume lost to specified slope boundary:", m.bdy_normal_out_vol);
    total_line(m, "Volume gained from specified discharge boundary:", m.bdy_source_vol);
    total_line(m, "Volume lost from specified discharge boundary:", m.bdy_sink_vol);
    total_line(m, "Volume of specified discharge boundary unmet:", m.bdy_sink_deficit);
  }
  out(m, "\n");
  total_line(m, "Total lateral inflow into channels=", m.vol_lateral_inflow);
  if (lumped) total_line(m, "Total base flow from lumped models=", m.vol_lumped_to_chan);
  total_line(m, "Total amount of discharge=", m.outlet_vol_run);
  if (m.stream_loss_on) total_line(m, "Total flux from river to gw=", b.river_to_gw);
  // The flow from the river needs only stream loss to be on; the return flow needs the water table
  // as well.
  if (m.stream_loss_on && m.water_table_on) total_line(m, "Total flux from gw to river=", m.vol_gw_to_river);
  if (m.lakes_on) {
    out(m, "\n");
    total_line(m, "Volume precip to lakes=", m.rain_volume_run);
    total_line(m, "Volume of flow into lakes=", b.lake_inflow);
    total_line(m, "Volume of flow from lakes=", b.lake_outflow);
    total_line(m, "Volume of lake evap=", m.cumulative_lake_evap);
    // The water the lakes and the aquifer exchange through the lake beds.
    if (m.lake_gw_on) {
      total_line(m, "Total flux from lakes to gw=", m.vol_lakes_to_gw);
      total_line(m, "Total flux from gw to lakes=", m.vol_gw_to_lakes);
    }
  }
  if (m.storm_sewer_on) {
    total_line(m, "Volume of overland to subsurface drains", m.vol_ov_to_drains);
    total_line(m, "Volume of subsurface drains to overland", m.vol_drains_to_ov);
    total_line(m, "Volume of subsurface drains to channels", m.vol_drains_to_chan);
    // The same total stands in the groundwater section as "To tile drains", so the two lines must
    // go on reading the same field to agree.
    total_line(m, "Volume of groundwater to tile drains", m.vol_gw_to_drains);
  }
  const xy_input_record& xy = m.run_params.xy_input;
  // Listed points bring out both lines even when they moved no water, and a nonzero volume brings
  // them out when no points are listed, so a flow that took part in the run is not left out of the
  // report.
  if (!xy.ovpts.empty() || !xy.gwpts.empty() || !xy.ov_coord_pts.empty() || !xy.gw_coord_pts.empty() ||
      m.vol_xy_gain != 0.0 || m.vol_xy_loss != 0.0) {
    total_line(m, "Volume gained from XY boundaries", m.vol_xy_gain);
    total_line(m, "Volume lost to XY boundaries", m.vol_xy_loss);
  }
  // Stands outside the test above, so a file that was left off is named even when the run has no
  // XY points or volumes to print.
  for (const std::string& file : xy.left_off) out(m, "XY boundary input left off: " + file + "\n");
  // Each percentage is of a store that may be large (the lakes, the
  // aquifer, the soil): the gap itself stands beside it.
  out(m, format_text("Mass balance error of surface components =              %10.6lf percent\n", b.surface_error));
  // Example of why both are printed: a gap of 50 m3 against a store of 10,000,000 m3 is an error
  // of only 0.000500 percent.
  out(m, format_text("Mass balance gap of surface components m^3 =           %11.2lf\n\n", printable(b.surface_gap)));
  // Both branches print the same error and gap in different column layouts; the Sacramento branch
  // adds the note on why its error does not close to zero.
  if (m.sacramento_on) {
    out(m, format_text("Overall mass balance error =                    %10.6lf percent\n", b.overall_error));
    out(m, format_text("Overall mass balance gap m^3 =                  %10.2lf\n \n", printable(b.overall_gap)));
    out(m, "*overall mass balance error will not be zero when using the Sacramento\n"
           "model because of errors associated with interpolating hourly outflows to\n"
           "the channel routing time step, which is generally much less than one\n"
           "hour.  However, this error should be less than one percent, except for\n"
           "simulations of very short events (only a few hours long).\n \n");
  } else {
    out(m, format_text("Overall mass balance error =                        %14.6lf percent\n", b.overall_error));
    out(m, format_text("Overall mass balance gap m^3 =                      %14.2lf\n \n", printable(b.overall_gap)));
  }
  // Depends on soil moisture accounting alone, so it is printed with groundwater on as well, when
  // the soil lines above carry the other label.
  if (m.soil_moist_acct) {
    out(m, format_text("Simple soil moisture mass balance =             %19.6lf percent \n", b.simple_soil_error));
    out(m, format_text("Simple soil moisture mass balance gap m^3 =     %19.2lf\n\n", printable(b.simple_soil_gap)));
  }
}

// The errors in this section are volumes in m3, not percentages like those of the totals. The
// three parts are independent, and a run with none of these features prints nothing here.
void lake_drain_notes(model& m, const water_balance& b) {
  if (m.overland_lake_map_on) {
    out(m, format_text("Volume of flow into overland lakes:             %14.2lf\n", b.olake_inflow));
    out(m, format_text("Volume of flow from overland lakes:             %14.2lf\n", b.olake_outflow));
    out(m, format_text("Volume of evaporation from lakes:               %14.2lf\n", m.cumulative_lake_evap));
    out(m, format_text("Overland lake mass bal error m^3:               %14.2lf\n\n", b.olake_error));
  }
  if (m.lakes_on) out(m, format_text("Perennial lake mass bal error m^3=              %14.2lf\n\n", b.lake_error));
  if (m.storm_sewer_on) out(m, format_text("Subsurface drain mass bal error m^3=            %14.2lf\n\n", b.drain_error));
}

// Needs both the dike map and the lowspot file. The heading is printed even when no cell was
// overtopped, and its own text tells the reader what an empty list means.
void dike_notes(model& m) {
  if (m.dike_map_on && m.lowspot_file_on) {
    out(m, "You specifed overland dikes and lowspots \n"
           "The following cells experienced flow from over the embankment \n"
           "If no cells are listed then there was no flow overtopping the dike \n"
           "Check the 'maskmap' to see the location of these cells \n");
    // Cells count from 1. value_at gives 0 for a cell the flow array does not cover, so a short or
    // empty array only leaves cells unlisted.
    for (int c = 1; c <= m.num_cells; ++c)
      if (value_at(m.low_spot_flow_cell, c) == 1) out(m, format_text("Dike Overtopped in cell:  %d \n", c));
    out(m, "\n");
  }
}

// The overland sediment by particle class, running totals of the run; a
// blank line follows it in every erosion run.
void overland_sediment_section(model& m) {
  // Returning here also skips the blank line at the end and the channel sediment summary, so a run
  // without erosion prints nothing from this section.
  if (!m.sed.soil_erosion) return;
  // The pointer is tested before the mode is read through it. In other modes the class lines are
  // left out, but the blank line and the channel summary still follow.
  if (m.sed_params != nullptr && m.sed_params->erosion_mode == 1) {
    out(m, "Overland Sediment Summary\n");
    for (int k = 1; k <= m.sed.num_sed_classes; ++k) {
      // The blank line goes between classes, not after each: with three classes there are two.
      if (k > 1) out(m, "\n");
      const class_sediment s = overland_class_sediment(m, k);
      // The class number as a long, to match the %ld in the formats below.
      const long c = k;
      out(m, class_sediment_lines(m, k, s));
      if (m.storm_sewer_on)
        out(m, format_text("Total sediment %ld into superlinks:            %16.8lf m3\n", c,
                           printable(s.superlinks_run)));
      out(m, format_text("Mass balance error for sediment %ld %10.4lf \n", c, printable(s.error)));
      // The fallback of 1 means a class the sand array does not cover counts as marked and gets no
      // note; only a class whose entry is 0 gets it, and only when channel sediment and lakes are
      // both on.
      if (m.chan_sed_on && m.lakes_on && value_at(m.sand, k, 1) == 0)
        out(m, format_text("NOTE:  Interactions between sediment %ld and lakes in the watershed prevent an exact mass "
                           "balance calculation \n"
                           "       Reported errors are likely accounting errors only \n",
                           c));
    }
  }
  out(m, "\n");
  // Reached only in an erosion run, because of the return at the top, so chan_sed_on alone does
  // not bring out this summary.
  if (m.chan_sed_on) out(m, chan_sediment_summary(m, false));
}

// The results the run keeps in the model after its report.
void store_water_balance(model& m, const water_balance& b) {
  // Copies fields one by one, so a new result of the balance stays out of the model until it gets
  // a line here. The gaps in m3 and the drain error are printed by the report but not kept.
  m.vol_surface_final = b.surface_final;
  m.vol_channel_final = b.channel_final;
  m.vol_soil_final = b.soil_final;
  m.vol_soil_simple_final = b.soil_simple_final;
  m.gw_vol_final = b.gw_final;
  m.vol_snow_final = b.snow_final;
  m.vol_lakes_final = b.lakes_final;
  m.vol_olake_final = b.olake_final;
  m.vol_bdy_gain = b.bdy_gain;
  m.vol_bdy_loss = b.bdy_loss;
  m.vol_storage_init = b.storage_init;
  m.vol_storage_final = b.storage_final;
  m.gw_balance_error = b.gw_error;
  m.mb_error_overall = b.overall_error;
  m.mb_error_surface = b.surface_error;
  m.mb_error_simple_soil = b.simple_soil_error;
  m.olake_mass_error = b.olake_error;
  m.lake_mass_error = b.lake_error;
}

}  // namespace

// For callers without a balance of their own. One that has already computed it calls
// write_run_report directly, which spares a second computation and prints exactly those numbers.
void write_run_summary(model& m) { write_run_report(m, compute_water_balance(m)); }

// The balance is stored in the model first, so the sections and the end files run with the final
// volumes and errors in place. The sections then follow in the order of the printed report, and
// moving a call moves its text.
void write_run_report(model& m, const water_balance& b) {
  store_water_balance(m, b);
  store_run_final_masses(m);
  if (m.gw_on) groundwater_section(m, b);
  if (m.sacramento_on) sacramento_section(m, b);
  totals_section(m, b);
  // Either count being nonzero is enough, and the warning is printed once even when both are.
  if (m.xsec_range_exceeded != 0 || m.xsec_range_exceeded_run != 0) out(m, xsec_range_warning);
  lake_drain_notes(m, b);
  // Stores below zero at the run's end, right after the balances they would
  // falsify; on the console as well.
  for (const std::string& text : negative_store_warnings(m)) announce(m, quiet_rule::driver, text);
  dike_notes(m);
  out(m, xy_outputs_left_off_text(m.xy_outputs));
  overland_sediment_section(m);
  // The bed elevations are written only with channel sediment on. A nonzero result ends the report
  // at this point: the constituent summaries and the end files are then not written.
  if (m.chan_sed_on && write_bed_elevations(m) != 0) return;
  if (m.sed.soil_erosion) out(m, "\n");  // closes the sediment part
  out(m, constituent_summaries(m));
  // Comes last, after the whole summary text, and is reached only if the bed elevations did not
  // end the report early.
  write_end_files(m);
}
