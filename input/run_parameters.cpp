/*
 * Turns the project file into the settings of a run. read_run_parameters has the file parsed into
 * the model's parameter records, checks the dates, reads the mapping tables and then lets one
 * helper per subject copy or derive the model's own flags, values and file names. The helpers
 * share the model and depend on their order, since map flags and groundwater settings build on the
 * schemes chosen before them. A refused input returns early with an error recorded, leaving the
 * later copies undone. print_startup_info writes the opening lines of the summary once that file
 * is in use.
 */
#include "input/run_parameters.h"

#include <cstdio>
#include <string>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/julian.h"
#include "run/messages.h"
#include "run/model.h"
#include "core/run_info.h"
#include "core/text_format.h"
#include "input/mapping_table.h"
#include "input/project_file.h"
#include "input/replacement.h"
#include "input/stream_tables.h"

namespace {

// Folder of the files exchanged with the ecological model.
const std::string exchange_folder = "exchange/";

// Only records the error. It prints nothing and does not leave the caller, so each caller has to
// return by itself.
void raise_fatal(int code) {
  global_error.code = code;
  global_error.fatal = 1;
}

// A calendar date and time of day as the project cards give them: year 1 to
// 9999, a day of its month, hour 0 to 23 and minute 0 to 59.
bool valid_date_time(int year, int month, int day, int hour, int minute) {
  // The month is checked first because days_in_month needs a real month in the next line.
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  return day >= 1 && day <= days_in_month(year, month) && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

// A start or end that names no instant of the calendar is refused: the
// clock would silently run from or to another day. A date of zeros means
// the card was not given; a time of day must be one even then.
bool dates_valid(const settings_record& s) {
  const bool start_date_given = s.start_year != 0 || s.start_month != 0 || s.start_day != 0;
  // Without a date, 1 January 2000 serves as a valid stand-by day so that the time alone is
  // tested: 0 0 0 with 14:30 passes, with 24:00 it fails. One non-zero date field is enough to
  // count as given, so 2001 0 0 is refused.
  const bool start_ok = start_date_given
                            ? valid_date_time(s.start_year, s.start_month, s.start_day, s.start_hour, s.start_minute)
                            : valid_date_time(2000, 1, 1, s.start_hour, s.start_minute);
  if (!start_ok) {
    raise_own_message(format_text("\nError: START_DATE %d %d %d with START_TIME %d %d is not a valid date and time "
                                  "of day (year month day, hour 0-23 minute 0-59).  Program terminated.\n",
                                  s.start_year, s.start_month, s.start_day, s.start_hour, s.start_minute));
    return false;
  }
  // Unlike the start, a lone time counts as given here: an end of 0 0 0 12 0 is tested as a full
  // date and refused for its year.
  const bool end_given =
      s.end_year != 0 || s.end_month != 0 || s.end_day != 0 || s.end_hour != 0 || s.end_minute != 0;
  if (end_given && !valid_date_time(s.end_year, s.end_month, s.end_day, s.end_hour, s.end_minute)) {
    raise_own_message(format_text("\nError: END_TIME %d %d %d %d %d is not a valid date and time of day "
                                  "(year month day hour minute).  Program terminated.\n",
                                  s.end_year, s.end_month, s.end_day, s.end_hour, s.end_minute));
    return false;
  }
  return true;
}

// The flag that check_mapping_tables stored for this block, or 0 when the code has no slot.
// block_mapped is therefore meaningful only after the mapping table was checked.
int block_mapped(const model& m, int code) {
  const int slot = mapping_block_slot(code);
  return slot >= 0 ? m.mapping_block_found[static_cast<std::size_t>(slot)] : 0;
}

// Opens the file the reservoir model reads and writes its header. A file
// that cannot be written stops the run (code 4).
bool open_q3_input(model& m) {
  run_params_record& rp = m.run_params;
  // The file is left open in run_params after the header, so rows can follow through the same
  // handle.
  if (!file_open(rp.q3_input_file, rp.q3_input, "w")) {
    global_error.file_kind = "Q3 input";
    global_error.file_path = rp.q3_input;
    raise_fatal(4);
    return false;
  }
  // Three lines: the title, an empty line and the column heading.
  const std::string header = format_text("  output from %s\n", "WADRO") + "\n" + "    JDAY     QIN\n";
  std::fwrite(header.data(), 1, header.size(), rp.q3_input_file.file);
  return true;
}

// The explicit channel scheme's own cards (no effect with another scheme).
void copy_explicit_channel(model& m) {
  const run_params_record& rp = m.run_params;
  m.overbank_flow_on = rp.overbank_flow_on;
  // Copied only with its card, so that the model's own limit stays in force otherwise.
  if (rp.overbank_max_dv_on) m.overbank_max_dv = rp.overbank_max_dv;
  m.overland_backwater_on = rp.overland_backwater_on;
  m.head_bound_on = rp.head_bound_on;
  m.bound_depth = rp.bound_depth;
  m.bound_ts_on = rp.bound_ts_on;
  m.k_river = rp.k_river;
  m.m_river = rp.m_river;
  m.m_lake_mode = rp.m_lake_mode;
  m.m_lake = rp.m_lake;
  m.hotstart_is_depth_on = rp.hotstart_is_depth_on;
  // May be raised again later: copy_groundwater sets it to 1 for a groundwater simulation whatever
  // this card says.
  m.stream_loss_on = rp.stream_loss_on;
  m.first_order_chan_q = rp.first_order_chan_q;
  m.chan_decay_coef_card = rp.chan_decay_coef;
  m.chan_disp_coef = rp.chan_disp_coef;
  m.init_chan_conc = rp.init_chan_conc;
  m.out_con_location_on = rp.out_con_location_on;
  m.out_mass_location_on = rp.out_mass_location_on;
  m.chan_con_trans = rp.chan_con_trans_on;
  // This flag is only ever raised in these helpers. Clearing it here would undo what copy_always
  // set for overland transport just before.
  if (rp.chan_con_trans_on) m.any_con_trans = 1;
  // Two cards can ask for writing a hot start and two for reading one; either is enough, and a
  // flag already set stays set.
  if (rp.explic_backwater_on || rp.write_chan_hotstart_on) m.chan_hotstart_write_on = 1;
  if (rp.explic_hotstart_on || rp.read_chan_hotstart_on) m.chan_hotstart_read_on = 1;
  m.bound_ts = rp.bound_ts;
  m.stream_cell = rp.stream_cell;
}

void set_channel_scheme(model& m) {
  // All four are cleared first because the switch only raises flags; a scheme number it does not
  // list leaves every channel scheme off.
  m.chan_explicit_on = 0;
  m.chan_implicit_on = 0;
  m.chan_drain_on = 0;
  m.chan_mesh_on = 0;
  switch (m.settings.chan_scheme) {
    case 3:
      m.chan_explicit_on = 1;
      break;
    // Schemes 2 and 5 both use the implicit channels; 2 adds the drain flag.
    case 2:
      m.chan_implicit_on = 1;
      m.chan_drain_on = 1;
      break;
    case 5:
      m.chan_implicit_on = 1;
      break;
    case 4:
      m.chan_mesh_on = 1;
      break;
    default:
      break;
  }
  // Runs after the switch because it depends on the flag chosen there. Other schemes keep the
  // model's earlier values for all these settings.
  if (m.chan_explicit_on) copy_explicit_channel(m);
}

void set_infiltration_scheme(model& m) {
  const run_params_record& rp = m.run_params;
  // Cleared so that at most one of the four schemes is on afterwards. soil_moist_acct and
  // cont_inf_redist are not reset here, only raised.
  m.green_ampt_on = 0;
  m.inf_redist_on = 0;
  m.richards_on = 0;
  m.multi_layer_on = 0;
  switch (m.settings.infiltration_scheme) {
    case 1:
      m.green_ampt_on = 1;
      break;
    case 2:
      m.inf_redist_on = 1;
      m.soil_moist_acct = 1;
      // Continuous redistribution is on by default with this scheme; the card switches it off.
      if (!rp.no_cont_inf_redist_on) m.cont_inf_redist = 1;
      break;
    case 3:
      m.multi_layer_on = 1;
      m.soil_moist_acct = 1;
      break;
    case 4:
      // The flag that setup_richards_soil tests before it builds any column.
      m.richards_on = 1;
      break;
    default:
      break;
  }
  const int scheme = m.settings.infiltration_scheme;
  // Without an infiltration scheme the model's earlier value stays.
  if (scheme >= 1 && scheme <= 4) m.rate_of_infil_on = rp.rate_of_infil_on;
}

// Soil and evapotranspiration map flags: a map card, or the mapping table's
// block of that parameter.
void set_map_flags(model& m) {
  const run_params_record& rp = m.run_params;
  m.moisture_on = rp.moisture_on;
  // A mapping table turns moisture on whichever blocks it holds, unlike the flags below, which ask
  // for their own block.
  if (m.mapping_table_on) m.moisture_on = 1;
  // One block supplies all five vegetation parameters, so it raises all five flags at once.
  const int et_mapped = block_mapped(m, block_evapotranspiration);
  m.albedo_map_on = rp.albedo_on | et_mapped;
  m.vheight_map_on = rp.vheight_on | et_mapped;
  m.tcoeff_map_on = rp.tcoeff_on | et_mapped;
  m.canopy_map_on = rp.canopy_on | et_mapped;
  m.wilting_point_map_on = rp.wilting_point_on | et_mapped;
  // The soil block counts only for the runs named here. set_infiltration_scheme and copy_long_term
  // must have run before, or their flags would still be old. A Richards run that is not long-term
  // gets 0 and depends on the map cards alone.
  const int soil_mapped = (m.green_ampt_on || m.inf_redist_on || m.long_term) ? block_mapped(m, block_green_ampt) : 0;
  m.conductivity_on = rp.conductivity_on | soil_mapped;
  m.capillary_on = rp.capillary_on | soil_mapped;
  m.porosity_on = rp.porosity_on | soil_mapped;
  m.pore_index_on = rp.pore_index_on | soil_mapped;
  m.residual_sat_on = rp.residual_sat_on | soil_mapped;
}

// Weather, evapotranspiration and snow: long-term runs only.
void copy_long_term(model& m) {
  const run_params_record& rp = m.run_params;
  // Copied in every case, so a run without the card ends up with long_term off; the settings
  // inside the block then keep the model's earlier values.
  m.long_term = rp.long_term_on;
  if (m.long_term) {
    m.hmet_surfaways = rp.hmet_surfaways_on;
    m.hmet_samson = rp.hmet_samson_on;
    m.hmet_tul = rp.hmet_tul_on;
    m.hmet_ascii = rp.hmet_ascii_on;
    m.hmet_ascii_pet = rp.hmet_ascii_pet_on;
    m.et_calc_penman = rp.et_calc_penman_on;
    m.et_calc_deardorff = rp.et_calc_deardorff_on;
    m.event_min_q = rp.event_min_q;
    m.seasonal_rs = rp.seasonal_rs_on;
    // The season dates replace the model's own only as a set, and only when the spring date is
    // above 0.
    if (rp.seasonal_rs_on && rp.seasonal_rs_spring > 0) {
      m.seasonal_rs_spring = rp.seasonal_rs_spring;
      m.seasonal_rs_fall = rp.seasonal_rs_fall;
      m.seasonal_rs_summer_start = rp.seasonal_rs_summer_start;
      m.seasonal_rs_summer_end = rp.seasonal_rs_summer_end;
    }
    m.nwsrfs_snow = rp.nwsrfs_snow_on;
    m.eb_snow = rp.eb_snow_on;
    m.nwsrfs_retention = rp.nwsrfs_retention_on;
    m.snap_retention_on = rp.snap_retention_on;
    m.route_lat_snow = rp.route_lat_snow_on;
    m.nwsrfs_mf_max_on = rp.nwsrfs_mf_max_on;
    m.nwsrfs_mf_min_on = rp.nwsrfs_mf_min_on;
    m.nwsrfs_fr_use_on = rp.nwsrfs_fr_use_on;
    m.nwsrfs_scf_on = rp.nwsrfs_scf_on;
    m.nwsrfs_elev_snow_on = rp.nwsrfs_elev_snow_on;
    m.nwsrfs_tipm_on = rp.nwsrfs_tipm_on;
    m.nwsrfs_nmf_on = rp.nwsrfs_nmf_on;
    m.nwsrfs_fua_on = rp.nwsrfs_fua_on;
    m.nwsrfs_plwhc_on = rp.nwsrfs_plwhc_on;
    m.snow_temp_base_on = rp.snow_temp_base_on;
    m.orogvar_hmet = rp.orographic_hmet_on;
    m.hmet_elev_gage_on = rp.hmet_elev_gage_on;
    m.hmet_lapse_rate_on = rp.hmet_lapse_rate_on;
    m.hmet_orog_gages = rp.hmet_orog_gages_on;
    // Every weather-file format names its file with its card, the
    // potential-evapotranspiration form included.
    if (rp.hmet_surfaways_on || rp.hmet_samson_on || rp.hmet_tul_on || rp.hmet_ascii_on || rp.hmet_ascii_pet_on)
      m.hmet_path = rp.hmet_file;
    m.hmet_orog_gages_file = rp.hmet_orog_gages;
  }
  // Stands outside the block, so it holds for every run: a minimum flow of 0, a negative one or
  // anything under 0.00001 becomes 0.05.
  if (m.event_min_q < 0.00001) m.event_min_q = 0.05;
}

// WATER_TABLE and GW_SIMULATION, then the lumped soil and groundwater models.
void copy_groundwater(model& m) {
  const run_params_record& rp = m.run_params;
  m.water_table_on = rp.water_table_on;
  // A groundwater simulation needs a water table. Without that card neither gw_on nor the names
  // below are touched, even when GW_SIMULATION was given.
  if (rp.water_table_on) {
    m.gw_assign_theta = rp.gw_assign_theta_on;
    m.gw_on = rp.gw_simulation_on;
    m.water_table = rp.water_table;
    m.aquifer_bottom = rp.aquifer_bottom;
    m.gw_hycond_map = rp.gw_hycond_map;
    m.gw_boundfile = rp.gw_boundfile;
    m.gw_fluxboundtable = rp.gw_fluxboundtable;
    m.gw_porosity_map = rp.gw_porosity_map;
    m.gw_well_level = rp.gw_well_level;
    m.gw_output = rp.gw_output;
    m.out_well_location = rp.out_well_location;
    if (rp.gw_simulation_on) {
      // Overrides the value from the explicit channel cards, which is why this helper has to run
      // after set_channel_scheme.
      m.stream_loss_on = 1;
      m.gw_lsor_dir = rp.gw_lsor_dir;
      m.gw_timestep = rp.gw_timestep;
      m.gw_lsor_con = rp.gw_lsor_con;
      m.single_unsat_sat = rp.single_unsat_sat;
      m.gw_leakage_rate = rp.gw_leakage_rate;
      m.gw_relax_coeff = rp.gw_relax_coeff;
      m.gw_porosity_map_on = rp.gw_porosity_map_on;
      m.gw_unif_porosity_on = rp.gw_unif_porosity_on;
      m.gw_unif_porosity = rp.gw_unif_porosity;
      m.gw_hycond_map_on = rp.gw_hycond_map_on;
      m.gw_unif_hycond_on = rp.gw_unif_hycond_on;
      m.gw_unif_hycond = rp.gw_unif_hycond;
      m.gw_well_level_on = rp.gw_well_level_on;
      m.gw_output_on = rp.gw_output_on;
      m.aquifer_delta_z = rp.aquifer_delta_z;
    }
  }
  m.sacramento_on = rp.sacramento_on;
  if (rp.sacramento_on) {
    m.topo_index_on = rp.topo_index_on;
    // The model keeps a separate flag for running without the index, so the missing card is turned
    // into a positive one. The conceptual groundwater model below does the same.
    if (!rp.topo_index_on) m.sacramento_no_topo_index = 1;
    m.sacramento = rp.sacramento;
  }
  m.conceptual_gw_on = rp.conceptual_gw_on;
  if (rp.conceptual_gw_on) {
    m.topo_index_cgs_on = rp.topo_index_cgs_on;
    if (!rp.topo_index_cgs_on) m.congw_no_topo_index = 1;
    m.conceptual_gw = rp.conceptual_gw;
  }
}

void copy_precipitation(model& m) {
  const precip_record& pp = m.precip_params;
  const settings_record& s = m.settings;
  m.precip_file_path = pp.precip_file;
  m.radar_in_mm = m.run_params.radar_mm_on;  // RADAR_MM: radar grids hold mm/h
  // Uniform rain begins with the run, so the rain is switched on and the clock is set here from
  // the start date. With a rain file, mode 1, no start time is set here and the run begins dry.
  if (pp.precip_mode == 0) {
    m.uniform_rain_on = 1;
    m.raining = 1;
    m.rain_intensity = pp.rain_intensity;
    m.rain_duration = static_cast<double>(pp.rain_duration);
    m.current_date[0] = s.start_year;
    m.current_date[1] = s.start_month;
    m.current_date[2] = s.start_day;
    m.current_date[3] = s.start_hour;
    m.current_date[4] = s.start_minute;
    // Packed as decimal digits: 15 June 2001 becomes 20010615 and 14:05 becomes 1405.
    m.start_yyyymmdd = s.start_year * 10000 + s.start_month * 100 + s.start_day;
    m.start_hhmm = s.start_hour * 100 + s.start_minute;
    m.current_time = julian_date(s.start_year, s.start_month, s.start_day, s.start_hour, s.start_minute, 0.0);
    m.event_start_time = m.current_time;
  } else if (pp.precip_mode == 1) {
    m.precip_from_file = 1;
    m.raining = 0;
    // 0 selects inverse distance and 1 Thiessen; another value raises neither flag.
    if (pp.rain_interpolation == 0) m.rain_inv_distance = 1;
    if (pp.rain_interpolation == 1) m.rain_thiessen = 1;
  }
}

void copy_exchange_names(model& m) {
  const run_params_record& rp = m.run_params;
  // The folder is put in front even of an empty name, so these paths are never empty. Whether a
  // file is exchanged has to be taken from the flags that copy_always sets.
  m.omba_file = exchange_folder + rp.omba;
  m.moist_to_omba = exchange_folder + rp.moist_to_omba;
  m.ksat_to_omba = exchange_folder + rp.ksat_to_omba;
  m.rough_to_omba = exchange_folder + rp.rough_to_omba;
  m.poros_to_omba = exchange_folder + rp.poros_to_omba;
  m.erosivity_to_omba = exchange_folder + rp.erosivity_to_omba;
  m.crop_fact_to_omba = exchange_folder + rp.crop_fact_to_omba;
  m.net_erosion_to_omba = exchange_folder + rp.net_erosion_to_omba;
  m.moist_from_omba = exchange_folder + rp.moist_from_omba;
  m.ksat_from_omba = exchange_folder + rp.ksat_from_omba;
  m.rough_from_omba = exchange_folder + rp.rough_from_omba;
  m.erosivity_from_omba = exchange_folder + rp.erosivity_from_omba;
  m.crop_fact_from_omba = exchange_folder + rp.crop_fact_from_omba;
  m.et_demand_from_omba = exchange_folder + rp.et_demand_from_omba;
}

// Flags and values copied whatever the run's methods.
void copy_always(model& m) {
  // Runs before the scheme helpers, which may raise some of the same flags further, such as
  // any_con_trans.
  const run_params_record& rp = m.run_params;
  m.interception_on = rp.interception_coeff_on;
  m.overland_depths_on = rp.overland_depths_on;
  m.overland_wse_on = rp.overland_wse_on;
  m.dike_map_on = rp.dike_map_on;
  m.lowspot_file_on = rp.lowspot_file_on;
  m.all_contam_output_on = rp.all_contam_output_on;
  m.ov_con_trans = rp.ov_con_trans_on;
  if (rp.ov_con_trans_on) m.any_con_trans = 1;  // the channels' lateral volumes carry it
  m.contam_map_on = rp.contam_map_on;
  m.soil_con_trans = rp.soil_con_trans_on;
  m.manning_n_on = rp.manning_n_on;
  m.soil_static_conc = rp.soil_static_conc_on;
  m.sediment_contam = rp.sediment_contam_on;
  m.ov_decay_coef = rp.ov_decay_coef;
  m.ov_disp_coef = rp.ov_disp_coef;
  m.ov_mass_load = rp.ov_mass_load;
  m.ov_uptake_rate = rp.ov_uptake_rate;
  m.kinetics_timestep_factor = rp.kinetics_timestep_factor;
  m.units = m.settings.units;
  m.manning_n = rp.manning_n;
  m.roughness_map_on = rp.roughness_on;
  m.ovr_flow_block_on = rp.ovr_flow_block_on;
  m.snow_no_infiltrate_on = rp.snow_no_infiltrate_on;
  m.snow_roughness_on = rp.snow_roughness_on;
  m.snow_darcy_on = rp.snow_darcy_on;
  // As with the Reynolds value below, the number replaces the model's own only when its card was
  // given.
  if (rp.snow_darcy_on) m.snow_darcy = rp.snow_darcy;
  m.snow_reynolds_on = rp.snow_reynolds_on;
  if (rp.snow_reynolds_on) m.snow_reynolds = rp.snow_reynolds;
  m.retention_uniform_on = rp.retention_uniform_on;
  m.reten_depth_on = rp.reten_depth_on;
  m.overland_scheme = rp.overtype;
  m.overland_lake_map_on = rp.overland_lake_map_on;
  m.storm_sewer_on = rp.storm_sewer_on;
  m.superlink_c_opt_on = rp.superlink_c_opt_on;
  m.high_head_release_on = rp.high_head_release_on;
  m.superlink_drainmod_on = rp.superlink_drainmod_on;
  m.superlink_junc_location_on = rp.superlink_junc_location_on;
  m.superlink_node_location_on = rp.superlink_node_location_on;
  m.superlink_junc_flow_on = rp.superlink_junc_flow_on;
  m.superlink_node_flow_on = rp.superlink_node_flow_on;
  m.strict_julian_date_on = rp.strict_julian_date_on;
  m.optimize_on = rp.optimize_on;
  m.optimize_sed_on = rp.optimize_sed_on;
  m.sed.soil_erosion = rp.soil_erosion_on;
  m.sed.adjust_channel_bed_on = rp.adjust_channel_bed_on;
  m.ov_bed_update_on = rp.adjust_elev_on;  // ADJUST_ELEV: the net deposition moves the ground
  m.chan_depth_on = rp.chan_depth_on;
  m.chan_discharge_on = rp.chan_discharge_on;
  m.chan_stage_on = rp.chan_stage_on;
  m.chan_velocity_on = rp.chan_velocity_on;
  m.chan_sed_flux_on = rp.chan_sed_flux_on;
  m.max_courant_number = rp.max_courant_number;
  m.non_ortho_on = rp.non_ortho_on;
  m.richards_iter_max = rp.richards_iter_max;
  m.richards_weight = rp.richards_weight;
  m.richards_k_option_mode = rp.richards_k_option;
  // Selects the soil relations of the Richards scheme: setup_richards_soil accepts 1 or 2 and
  // refuses the rest.
  m.richards_c_option_mode = rp.richards_c_option;
  m.richards_dtheta_max = rp.richards_dtheta_max;
  m.richards_upper_option_mode = rp.richards_upper_option;
  m.area_reduction_on = rp.area_reduction_on;
  m.zel_on = rp.zel_on;
  m.omba_on = rp.omba_on;
  m.zel_event_num_mode = rp.zel_event_num_mode;
  m.zel_event_num_on = rp.zel_event_num_on;
  m.omba_first_on = rp.omba_first_on;
  m.moist_to_omba_on = rp.moist_to_omba_on;
  m.ksat_to_omba_on = rp.ksat_to_omba_on;
  m.rough_to_omba_on = rp.rough_to_omba_on;
  m.poros_to_omba_on = rp.poros_to_omba_on;
  m.erosivity_to_omba_on = rp.erosivity_to_omba_on;
  m.crop_fact_to_omba_on = rp.crop_fact_to_omba_on;
  m.net_erosion_to_omba_on = rp.net_erosion_to_omba_on;
  m.moist_from_omba_on = rp.moist_from_omba_on;
  m.ksat_from_omba_on = rp.ksat_from_omba_on;
  m.rough_from_omba_on = rp.rough_from_omba_on;
  m.erosivity_from_omba_on = rp.erosivity_from_omba_on;
  m.crop_fact_from_omba_on = rp.crop_fact_from_omba_on;
  m.et_demand_from_omba_on = rp.et_demand_from_omba_on;
  m.depth_on = rp.depth_on;
  m.include_channel_depth_on = rp.include_channel_depth_on;
  m.dis_rain_on = rp.dis_rain_on;
  m.gw_recharge_cum_on = rp.gw_recharge_cum_on;
  m.gw_recharge_inc_on = rp.gw_recharge_inc_on;
  m.inf_depth_on = rp.inf_depth_on;
  m.surf_moist_on = rp.surf_moist_on;
  // Second copy of a card already stored above; the same holds for the channel discharge and
  // sediment flux flags. A change to one such card has to reach both copies.
  m.chan_depth_on_2 = rp.chan_depth_on;
  m.discharge_on = rp.discharge_on;
  m.chan_discharge_on_2 = rp.chan_discharge_on;
  m.chan_sed_flux_on_2 = rp.chan_sed_flux_on;
  m.in_hyd_location_on = rp.in_hyd_location_on;
  m.in_gwflux_location_on = rp.in_gwflux_location_on;
  m.in_celldepdis_location_on = rp.in_celldepdis_location_on;
  m.out_dep_location_on = rp.out_dep_location_on;
  m.in_theta_location_on = rp.in_theta_location_on;
  m.ov_con_map_on = rp.ov_con_map_on;
  m.ov_point_source_on = rp.ov_point_source_on;
  m.sig_outlet_hydro_on = rp.sig_outlet_hydro_on;
  m.lake_output_on = rp.lake_output_on;
  m.sourcefile_on = rp.sourcefile_on;
  // Comes from the settings record, not from the run parameters like its neighbours. The table's
  // name follows in copy_groundwater, and only with a water table.
  m.gw_fluxboundtable_on = m.settings.gw_fluxboundtable_on;
  m.vyn_hydro_on = rp.vyn_hydro_on;
  m.xwindows_on = rp.xwindows_on;
  m.xdepth_on = rp.xdepth_on;
  m.xrain_on = rp.xrain_on;
  m.xgwrecharge_on = rp.xgwrecharge_on;
  m.xinfdep_on = rp.xinfdep_on;
  m.xsurf_on = rp.xsurf_on;
  m.x_freq = rp.x_freq;
  m.xchan_on = rp.xchan_on;
  m.xwin_width = rp.xwin_width;
  m.xwin_height = rp.xwin_height;
  m.xbig_on = rp.xbig_on;
  m.daily_output_on = rp.daily_output_on;
  m.retention_value = rp.retention_value;
}

// File names copied whatever the run's methods (the others go with their
// card group).
void copy_file_names(model& m) {
  // Names are copied even when their card was not given. Whether a file is used has to be decided
  // by its flag, not by its name.
  const run_params_record& rp = m.run_params;
  m.watershed_mask_path = rp.watershed_mask;
  m.storm_sewer = rp.storm_sewer;
  m.grid_pipe = rp.grid_pipe;
  m.chan_point_input = rp.chan_point_input;
  m.nwsrfs_elev_snow = rp.nwsrfs_elev_snow;
  m.overland_lake_map = rp.overland_lake_map;
  m.overland_lake_file = rp.overland_lake_file;
  m.elevation_file = rp.elevation;
  m.moisture = rp.moisture;
  m.roughness = rp.roughness;
  m.links_file = rp.links;
  m.nodes = rp.nodes;
  m.channel_input = rp.channel_input;
  m.section_table = rp.section_table;
  m.summary = rp.summary;
  m.outlet_hydro = rp.outlet_hydro;
  m.sig_outlet_hydro = rp.sig_outlet_hydro;
  m.lake_output = rp.lake_output;
  m.vyn_hydro = rp.vyn_hydro;
  m.storage_capacity = rp.storage_capacity;
  m.interception_coeff = rp.interception_coeff;
  m.reten_depth = rp.reten_depth;
  m.conductivity = rp.conductivity;
  m.contam_map_file = rp.contam_map;
  m.capillary = rp.capillary;
  m.porosity_file = rp.porosity;
  m.pore_index_file = rp.pore_index;
  m.albedo_file = rp.albedo;
  m.vheight = rp.vheight;
  m.tcoeff = rp.tcoeff;
  m.canopy = rp.canopy;
  m.wilting_point = rp.wilting_point;
  m.residual_sat = rp.residual_sat;
  m.in_hyd_location = rp.in_hyd_location;
  m.in_gwflux_location = rp.in_gwflux_location;
  m.in_celldepdis_location = rp.in_celldepdis_location;
  m.superlink_junc_location = rp.superlink_junc_location;
  m.superlink_node_location = rp.superlink_node_location;
  m.superlink_junc_flow = rp.superlink_junc_flow;
  m.superlink_node_flow = rp.superlink_node_flow;
  m.out_hyd_location = rp.out_hyd_location;
  m.out_gwflux_location = rp.out_gwflux_location;
  m.out_celldepdis_location = rp.out_celldepdis_location;
  m.out_dep_location = rp.out_dep_location;
  m.out_con_location = rp.out_con_location;
  m.out_mass_location = rp.out_mass_location;
  m.materials = rp.materials;
  m.soil_layer_input_file = rp.soil_layer_input_file;
  m.soil_type_map = rp.soil_type_map;
  m.optimize = rp.optimize;
  m.overland_depth_location = rp.overland_depth_location;
  m.overland_wse_location = rp.overland_wse_location;
  m.overland_depths = rp.overland_depths;
  m.overland_wse = rp.overland_wse;
  m.in_theta_location = rp.in_theta_location;
  m.out_theta_location = rp.out_theta_location;
  m.dike_map = rp.dike_map;
  m.lowspot_file = rp.lowspot_file;
  m.daily_output = rp.daily_output;
  m.ov_point_source = rp.ov_point_source;
}

}  // namespace

void read_run_parameters(const std::string& project_path, model& m) {
  // Tested before the project file is read, so optimize_on and super_quiet_on still hold what the
  // caller put there. The closing message below uses the value from the file instead.
  if (!m.optimize_on && parallel_run_info.run_id == 0 && m.super_quiet_on != 1 && m.toolbox_run != 1) {
    const std::string line = format_text("reading run parameters from project file: %s\n", project_path.c_str());
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  // References into the model itself: parsing fills the model's own records, and the helpers below
  // read them from there.
  run_params_record& rp = m.run_params;
  settings_record& s = m.settings;
  read_project_file(project_path, rp, s, m.precip_params, m, m.toolbox_run);
  // The parser reports a project file that could not be opened through this flag; it becomes fatal
  // code 3.
  if (s.project_open_failed) {
    raise_fatal(3);
    return;
  }
  if (rp.pause_on) pause_flag = 1;
  // Must come before any date is turned into a Julian date, here or in copy_precipitation.
  if (!dates_valid(s)) return;
  // The year alone is enough as a test: dates_valid has just refused an end with a year of 0 and
  // other fields set.
  if (s.end_year != 0) {
    m.end_time_on = 1;
    m.end_julian = julian_date(s.end_year, s.end_month, s.end_day, s.end_hour, s.end_minute, 0.0);
  }
  m.nutrients = rp.nutrients_on;
  // The data is moved, not copied, so from here on it must be read from m.nsm and no longer from
  // the run parameters.
  if (m.nutrients) m.nsm = std::move(rp.nsm);

  // Points into this same model, so the pointer holds only as long as the model stays at its
  // address.
  if (rp.q3_input_on || rp.q3_fluxes_on) m.q3_params = &rp;
  // Map type 4 is refused a little further down; leaving it out here avoids creating an output
  // file for a run that will not start.
  if (rp.q3_input_on && s.map_type != 4 && !open_q3_input(m)) return;

  m.ov_boundary_on = rp.ov_boundary_on;
  m.xybdyinput_ovdep_on = rp.xybdyinput_ovdep_on;
  // These three optional outputs are only switched on here. Without the card, the flag and the
  // name in the model stay as they were.
  if (rp.flood_grid_on) {
    m.flood_grid_on = 1;
    m.flood_grid = rp.flood_grid;
  }
  if (rp.flood_stream_on) {
    m.flood_stream_on = 1;
    m.flood_stream = rp.flood_stream;
  }
  if (rp.flush_buffer_on) {
    m.flush_buffer_on = 1;
    m.flush_buffer = rp.flush_buffer;
  }
  if (s.map_type == 4) {
    raise_fatal(5);
    return;
  }

  m.mapping_table_on = rp.mapping_table_on;
  if (m.mapping_table_on) {
    m.mapping_table = rp.mapping_table;
    // Fills mapping_block_found, which block_mapped reads, so it has to run before set_map_flags.
    check_mapping_tables(m.mapping_table, m.mapping_block_found, 0, m.toolbox_run);
  }
  m.st_mapping_table_on = rp.st_mapping_table_on;
  if (m.st_mapping_table_on) {
    m.st_mapping_table = rp.st_mapping_table;
    // The toolbox switch is reduced to exactly 0 or 1 for this call.
    check_stream_map_file(m.st_mapping_table, m.stream_table_on, m.toolbox_run == 1 ? 1 : 0);
  }

  // The order matters: the scheme and long-term flags have to stand before set_map_flags looks at
  // them, and copy_groundwater comes after the channel scheme so that its stream loss setting
  // wins.
  copy_always(m);
  copy_file_names(m);
  set_channel_scheme(m);
  set_infiltration_scheme(m);
  copy_long_term(m);
  set_map_flags(m);

  // The cards give metres and the model keeps centimetres: 0.5 becomes 50. Code that needs metres
  // divides by 100 again, as setup_richards_soil does.
  m.soil_moist_depth = rp.soil_moist_depth * 100.0;
  m.top_layer_depth = rp.top_layer_depth * 100.0;
  m.mixing_layer_depth = rp.mixing_layer_depth * 100.0;

  copy_groundwater(m);
  copy_precipitation(m);
  copy_exchange_names(m);

  // One card name serves two files, told apart by their endings: .dht for depth and .qht for flow.
  // A card name of "base" gives base.dht and base.qht.
  m.read_chan_hot_depth = rp.read_chan_hotstart + ".dht";
  m.read_chan_hot_flow = rp.read_chan_hotstart + ".qht";
  m.write_chan_hot_depth = rp.write_chan_hotstart + ".dht";
  m.write_chan_hot_flow = rp.write_chan_hotstart + ".qht";

  m.super_quiet_on = rp.super_quiet_on;
  if (!m.super_quiet_on && parallel_run_info.run_id == 0 && m.toolbox_run != 1)
    std::fputs("\nfinished reading project file\n", stdout);
}

void print_startup_info(model& m, const std::string& project_path) {
  write_summary(m, "\n\n");
  write_summary(m, "_________WADRO start-up information________\n");
  write_summary(m, format_text("Run parameters read from VYN project file: %s\n", project_path.c_str()));
  // The table is written only once a value line has been read. The toolbox switch is passed as the
  // quiet argument, so a toolbox run keeps it off the console while the summary file still
  // receives it.
  if (m.replacement.on) print_replacement_values(m.replacement, m.summary_file, m.toolbox_run);
}
