// The model object: the one state record of a simulation run.
//
// Every start-up and time-loop step receives the run's `model` and reads and
// writes its members directly. The members are grouped in records owned by
// the subsystems that fill them; `model` derives from the groups in their
// fixed declaration order, so members are reached flat (`m.dt`,
// `m.summary_file`) and the groups are constructed in that order and
// destroyed in the reverse order. Construction allocates nothing, opens no
// file and prints nothing: it only gives every member its default.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "channel/channel_state.h"
#include "channel/routing_state.h"
#include "core/file_object.h"
#include "run/run_lists.h"
#include "run/run_results.h"
#include "input/cards.h"
#include "input/input_state.h"
#include "output/analyzers.h"
#include "output/map_writers.h"
#include "output/output_state.h"
#include "output/xy_output.h"
#include "overland/overland_state.h"
#include "quality/quality_state.h"
#include "weather/weather_state.h"


// Group 2: run clock and grid frame, with the working copies of the on/off
// cards.
struct clock_grid_group {
  double dt = 0.0;  // time step, seconds
  double dt_copy = 0.0;
  int rows = 0;
  int cols = 0;
  int tot_time = 0;
  int hyd_freq = 0;  // hydrograph interval, steps
  int map_freq = 0;  // map interval, steps
  int outrow = 0;
  int outcol = 0;
  double outslope = 0.0;
  double elapsed_minutes = 0.0;
  double ov_outflow = 0.0;
  // The part of ov_outflow that ran off the outlet cell's surface (m3/s): the
  // lumped models' base flow delivered at the outlet is not in it.
  double ov_surface_outflow = 0.0;
  int header_rows = 0;
  int header_cols = 0;
  double grid_north = 0.0;
  double grid_south = 0.0;
  double grid_east = 0.0;
  double grid_west = 0.0;
  int outlet_cell = 0;
  int map_kind = 0;
  int keep_running = 0;
  int clock_calls = 0;
  double grid_size = 0.0;
  int step_count = 0;
  int event_step_count = 0;
  int chan_step_count = 0;
  double rain_volume = 0.0;
  double rain_volume_total = 0.0;
  double rain_volume_run = 0.0;
  std::vector<double> rain_block_sums;  // the rain step's fixed-order partial sums, by block of cells
  double first_rain_time = 0.0;
  // Working copies of the on/off cards.
  int units = 0;
  int long_term = 0;
  double gmt = 0.0;
  int gmt_on = 0;
  int qout_cfs_on = 0;
  int quiet_on = 0;
  int optimize_on = 0;
  int end_time_on = 0;
  double end_julian = 0.0;  // END_TIME as a Julian date
  // Event state of the end test.
  int events_done = 0;
  int events_finished = 0;  // events whose end has been handled
  int event_finished = 0;
  int event_over = 0;
  int rain_event_active = 0;
  double first_event_time = 0.0;  // Julian days
  double event_end_time = 0.0;    // Julian days, single-event runs
  static constexpr int max_events = 2000;
  std::array<double, max_events + 1> event_start_times{};  // Julian start of event k, 1-based
  // Neighbour cell numbers of each active cell (right, below, left, above;
  // 0 at the grid edge or next to an inactive cell), 1-based by cell.
  std::vector<int> rightcon;
  std::vector<int> belowcon;
  std::vector<int> leftcon;
  std::vector<int> abovecon;
  // Working copies of on/off cards read by the option checks and the set-up.
  int manning_n_on = 0;
  int roughness_map_on = 0;
  int et_calc_penman = 0;
  int et_calc_deardorff = 0;
  int hmet_surfaways = 0;
  int hmet_samson = 0;
  int hmet_tul = 0;
  int hmet_orog_gages = 0;
  int precip_from_file = 0;
  int water_table_on = 0;
  // Evapotranspiration maps: ALBEDO, VHEIGHT, TCOEFF, CANOPY, WILTING_POINT.
  int albedo_map_on = 0;
  int vheight_map_on = 0;
  int tcoeff_map_on = 0;
  int canopy_map_on = 0;
  int wilting_point_map_on = 0;
  // Soil-parameter maps.
  int moisture_on = 0;
  int conductivity_on = 0;
  int capillary_on = 0;
  int porosity_on = 0;
  int pore_index_on = 0;
  int residual_sat_on = 0;
  int chan_implicit_on = 0;
  int chan_explicit_on = 0;
  int chan_discharge_on_2 = 0;
  int chan_sed_trans = 0;
  int in_hyd_location_on = 0;
  int optimize_sed_on = 0;
  int flush_buffer_on = 0;
  int dike_map_on = 0;
  int lowspot_file_on = 0;
  int sacramento_on = 0;
  int conceptual_gw_on = 0;
  int ov_point_source_on = 0;
  int zel_event_num_on = 0;
  int zel_event_num_mode = 0;  // the event the host asks for; 0 asks for the event summary
  int zel_summary_written = 0;  // the event summary the host asked for is written: the run ends, by design
  double event_min_q = 0.0;    // EVENT_MIN_Q, m3/s
  // Which rule ended the run, and the outlet flow (m3/s) when it did: the
  // summary says it ("" while the run goes on).
  std::string run_end_rule;
  double run_end_flow = 0.0;
  // After the weather data end (or, without weather, the rain), a last
  // event whose outlet flow a steady source keeps above EVENT_MIN_Q (a held
  // boundary, a constant inflow) ends once the flow's mean over a day is
  // within EVENT_MIN_Q of the day before's: the day being summed (its start,
  // -1 until it begins, and its flows, m3/s, and passes) and the last
  // whole day's mean (-1 before the first).
  double settled_first = -1.0;  // the first pass the rule judged, Julian days
  double settled_since = -1.0;  // the start of the day being summed
  double settled_sum = 0.0;
  int settled_passes = 0;
  double settled_last_mean = -1.0;
  // Without weather to end the run, each of the two rules that keep an event
  // going once its outlet flow is below EVENT_MIN_Q (its rain still standing
  // on the surface; a channel node carrying more than the cutoff) holds it
  // only while what the rule watches still changes from one day's mean to
  // the next: the surface water (one value, m3) and the flow of every
  // channel node (m3/s, in link and node order).
  struct day_to_day_watch {
    int event = -1;        // the event watched (a new event starts a new watch)
    double first = -1.0;   // the first pass judged, Julian days
    double since = -1.0;   // the start of the day being summed
    int passes = 0;        // passes summed in that day
    bool has_day = false;  // a whole day's means are in last_means
    bool settled = false;  // the values have settled: the rule holds the event no longer
    std::vector<double> sums, last_means;
  };
  day_to_day_watch surface_watch;
  day_to_day_watch channel_watch;
  // Start of the run.
  int start_date_given = 0;  // a long-term run has a START_DATE
  int start_event = 0;       // first event starting at or after START_DATE
  int start_hhmm = 0;
  int start_yyyymmdd = 0;
  double hmet_end_time = 0.0;  // Julian date of the last weather record
  int single_year = 0;         // the weather data lie within one year (time-series output)
  // Event peaks and volumes.
  double event_peak_q = 0.0;    // m3/s
  double event_peak_time = 0.0;  // Julian days
  int event_peak_date[6] = {0, 0, 0, 0, 0, 0};  // year, month, day, hour, minute, second
  double initial_surface_volume = 0.0;  // m3 on the surface at the start
  double surface_volume = 0.0;          // m3
  double event_initial_volume = 0.0;    // m3
  // The storm drains' water and their run totals of water given back to the
  // cells and to the channels when the event began, m3.
  double event_drain_storage_start = 0.0;
  double event_drains_to_ov_start = 0.0;
  double event_drains_to_chan_start = 0.0;
  // The overland boundary cells' run totals (boundary_volumes) when the
  // event began, m3.
  std::array<double, 6> event_bdy_volumes_start{};
  // The soil schemes' evaporation total when the event began, m3.
  double event_evaporation_start = 0.0;
  // The run totals of direct (ponded) evaporation, exfiltration, overland
  // point sources and lake evaporation when the event began, m3.
  double event_direct_evap_start = 0.0;
  double event_exfil_start = 0.0;
  double event_ov_sources_start = 0.0;
  double event_lake_evap_start = 0.0;
  // The run total of overland water into the storm drains when the event
  // began, m3.
  double event_ov_to_drains_start = 0.0;
  int next_moisture_reset = 0;
  int chan_busy = 0;
  // Progress line.
  int flush_count = 0;
  double scan_max_depth = 0.0;
  double scan_min_depth = 0.0;
  double scan_max_flow = 0.0;
  double scan_min_flow = 0.0;
  int scan_max_depth_node = 0;
  int scan_max_depth_link = 0;
  int scan_min_depth_node = 0;
  int scan_min_depth_link = 0;
  int scan_max_flow_node = 0;
  int scan_max_flow_link = 0;
  int scan_min_flow_node = 0;
  int scan_min_flow_link = 0;
  // Optimisation output: the event results by location.
  std::vector<double> optim_peak;    // 101 entries
  std::vector<double> optim_volume;  // 101 entries
  // Working copies of the project cards (start-up copy).
  int ov_boundary_on = 0;
  int xybdyinput_ovdep_on = 0;
  int flood_grid_on = 0;
  int flood_stream_on = 0;
  int mapping_table_on = 0;
  int st_mapping_table_on = 0;
  int interception_on = 0;
  int overland_depths_on = 0;
  int overland_wse_on = 0;
  int contam_map_on = 0;
  double manning_n = 0.0;
  int ovr_flow_block_on = 0;
  int retention_uniform_on = 0;
  int reten_depth_on = 0;
  int hmet_ascii = 0;
  int hmet_ascii_pet = 0;
  int seasonal_rs = 0;
  int seasonal_rs_spring = 0;
  int seasonal_rs_fall = 0;
  int seasonal_rs_summer_start = 0;
  int seasonal_rs_summer_end = 0;
  int orogvar_hmet = 0;
  int hmet_elev_gage_on = 0;
  int hmet_lapse_rate_on = 0;
  int strict_julian_date_on = 0;
  double max_courant_number = 0.0;
  int overbank_flow_on = 0;
  int overland_backwater_on = 0;
  int head_bound_on = 0;
  double bound_depth = 0.0;
  int bound_ts_on = 0;
  double k_river = 0.0;
  int m_lake_mode = 0;
  double m_lake = 0.0;
  int hotstart_is_depth_on = 0;
  int stream_loss_on = 0;
  int chan_hotstart_write_on = 0;  // EXPLIC_BACKWATER or WRITE_CHAN_HOTSTART
  int chan_hotstart_read_on = 0;   // EXPLIC_HOTSTART or READ_CHAN_HOTSTART
  int non_ortho_on = 0;            // non-orthogonal channels (NON_ORTHO_CHANNELS)
  int any_con_trans = 0;
  int out_con_location_on = 0;
  int out_mass_location_on = 0;
  int topo_index_on = 0;
  int sacramento_no_topo_index = 0;
  int topo_index_cgs_on = 0;
  int congw_no_topo_index = 0;
  int chan_depth_on = 0;
  int chan_discharge_on = 0;
  int chan_stage_on = 0;
  int chan_velocity_on = 0;
  int chan_sed_flux_on = 0;
  // Per-cell scratch values of the output and exchange map writers.
  std::vector<double> map_out_values;
  // Event start and end: the event's two results (outlet peak, m3/s, and
  // outlet volume, m3) and the storage totals of the water balance, m3 (run
  // totals vol_*, the current event's event_vol_*).
  double event_result_peak = 0.0;
  double event_result_volume = 0.0;
  double vol_channel_init = 0.0;
  double vol_soil_interevent = 0.0;  // change of the Richards columns' water between events
  double event_vol_channel_init = 0.0;
  double event_vol_lakes_init = 0.0;  // channel lakes at the event's start
  double event_vol_soil_init = 0.0;
  double event_vol_snow_init = 0.0;
  double event_vol_infiltration = 0.0;
  double event_vol_surface_final = 0.0;
  double event_vol_olake_final = 0.0;
  double event_vol_channel_final = 0.0;
  double event_vol_soil_final = 0.0;
  double event_vol_snow_final = 0.0;
  double relative_moisture_sum = 0.0;      // initial moisture / porosity summed over the cells
  double final_relative_moisture = 0.0;    // unsaturated zone at the event's end (Richards)
  // Event mass conservation: the error (a fraction, -1 when no rain fell),
  // its two sides and the overland clean-up term, m3.
  double event_mass_error = -1.0;
  double event_mass_in = 0.0;
  double event_mass_out = 0.0;
  double event_cleanup_volume = 0.0;
  // Water-balance run totals, m3, that no step keeps under another name
  // (the rain, infiltration, exfiltration, interception, outlet volume and
  // initial storages are rain_volume_all, inf_vol_total, exfil_vol_total,
  // interception_volume, outlet_vol_run, initial_surface_volume,
  // initial_soil_water, initial_gw_storage and initial_oland_lake_volume;
  // the flows into and out of channel lakes are lake_in_total and
  // lake_out_total).
  double vol_lakes_init = 0.0;  // channel lakes at the start, set by the channel set-up
  double vol_surface_final = 0.0;
  double vol_olake_final = 0.0;
  double vol_channel_final = 0.0;
  double vol_soil_final = 0.0;
  double vol_soil_simple_init = 0.0;
  double vol_soil_simple_final = 0.0;
  double vol_drains_final = 0.0;
  double vol_snow_final = 0.0;
  double vol_lakes_final = 0.0;
  double vol_storage_init = 0.0;
  double vol_storage_final = 0.0;
  double vol_direct_evap = 0.0;
  double vol_evap_not_soil = 0.0;
  double vol_downward_flux = 0.0;
  double vol_ov_point_sources = 0.0;
  double vol_chan_point_sources = 0.0;
  double vol_lateral_inflow = 0.0;
  double vol_river_to_gw = 0.0;
  double vol_gw_to_river = 0.0;
  double vol_lakes_to_gw = 0.0;
  double vol_gw_to_lakes = 0.0;
  double cumulative_lake_evap = 0.0;
  double vol_ov_to_drains = 0.0;
  double vol_drains_to_ov = 0.0;
  double vol_drains_to_chan = 0.0;
  double vol_gw_to_drains = 0.0;
  double vol_xy_gain = 0.0;  // the aquifer's water from the XY head points of a nested run
  double vol_xy_loss = 0.0;
  // XY boundary inputs: the run totals above when the event began.
  double event_xy_gain_start = 0.0;
  double event_xy_loss_start = 0.0;
  // Sums of the overland boundary totals, m3.
  double vol_bdy_gain = 0.0;
  double vol_bdy_loss = 0.0;
  // Groundwater run totals, m3, and the final storage.
  double gw_vol_final = 0.0;
  double gw_inputs = 0.0;
  double gw_sat_unsat = 0.0;
  double gw_recharge = 0.0;
  double gw_leakage = 0.0;
  double gw_pumping = 0.0;
  double gw_head_bdy_flux = 0.0;
  // Errors of the end-of-run balance: percent, lakes in m3.
  double gw_balance_error = 0.0;
  double mb_error_overall = 0.0;
  double mb_error_surface = 0.0;
  double mb_error_simple_soil = 0.0;
  double olake_mass_error = 0.0;
  double lake_mass_error = 0.0;
};

// Groups 16 to 18: the card records of the project file.
struct card_records_group {
  run_params_record run_params;
  settings_record settings;
  precip_record precip_params;
};

// Group 23: grid, mask and run control.
struct run_control_group {
  int grid_rows = 0;
  int grid_cols = 0;
  int num_cells = 0;
  std::vector<int> mask;  // numbered watershed mask with its border ring
  std::string project_path;
  // The outputs written under temporary names until the run has read its
  // inputs and made its first step (core/file_object.h).
  output_staging staging;
  int nutrients = 0;
  int super_quiet_on = 0;
  int toolbox_run = 0;
  // 0 once the run-time file (run_time_file, run/driver.h) was found to be
  // one of the run's inputs: the end of the run then leaves it alone.
  int time_file_on = 1;
  run_results* results_record = nullptr;  // the caller's record, not owned
  std::unique_ptr<run_results> own_results;  // the record of an OPTIMIZE run without a caller
  int all_contam_output_on = 0;
  // Constituent writers made once the constituent list is known: the map
  // outputs and the channel link/node outputs, each constituent's mass
  // output before its concentration output. The map and time-series steps
  // write them in this order.
  std::vector<map_output> con_map_outputs;
  std::vector<mass_conc_output> con_series_outputs;
  std::unique_ptr<nsm_set> nsm;  // nutrient object, taken over from the card records
  int first_nsm_contam = -1;       // first nutrient species in the constituent list, -1 before set-up
  std::vector<int> channel_cells;  // per cell: 1 where a channel runs (sediment set-up)
  run_params_record* q3_params = nullptr;  // reservoir coupling cards (Q3_*), or null
  int daily_output_on = 0;
  std::string daily_output;
  file_object daily_output_file;
  int sourcefile_on = 0;
  std::string ov_point_source;
  // Per-cell weather, num_cells values each, in this order: cloud,
  // precipitation, pressure, relative humidity, temperature, direct
  // radiation, global radiation, wind speed.
  std::array<checked_array<double>, 8> hmet_grids;
  // Cell numbering of the watershed mask: grid row, column and centre point
  // of each active cell, and the scratch cell grid (bordered like the mask).
  checked_array<int> cell_row{"cell_row"};
  checked_array<int> cell_col{"cell_col"};
  checked_array<double> cell_x{"cell_x"};
  checked_array<double> cell_y{"cell_y"};
  std::vector<int> data;
  double watershed_area = 0.0;  // m2
  // Warnings of the start-up checks of the ground (the outlet cell, water
  // held by closed depressions, cells cut off from the outlet) and of inputs
  // the run does not use, each as its lines in the summary's warning list.
  std::vector<std::string> ground_warnings;
  // analyzers: the run's list in file order (released with the run's files)
  analyzer_list analyzers;
  // XY point outputs
  xy_output xy_outputs;
  // output leftovers: the saturated-source map of the end-of-run files
  // (written when sat_source_on is set and exfil_mode is 1; no card sets
  // them yet), the snow-temperature map output (SNOW_TEMP) with its values,
  // and for the event summary the Sacramento run totals when the event began
  // (channel inflow, actual evapotranspiration and input volumes, and the
  // water of the five stores, m3) and the Richards columns when it began
  // (their evaporation run total and their water, m3, and the count of
  // cells that have a soil column).
  int sat_source_on = 0;
  int exfil_mode = 0;
  map_output snow_temp_map;
  std::vector<double> snow_temp_values;  // per cell, degrees C
  double event_sac_inflow_start = 0.0;
  double event_sac_et_start = 0.0;
  double event_sac_input_start = 0.0;
  double event_sac_storage_start = 0.0;
  double event_richards_evap_start = 0.0;
  double event_richards_soil_start = 0.0;
  int event_richards_cells_start = 0;
  // The lumped models' (Sacramento, conceptual groundwater) water the
  // channels received over the run, m3, and its value when the event began;
  // and, when the event began, the run totals of the infiltration, the
  // interception and the water leaving the soil downward, m3.
  double vol_lumped_to_chan = 0.0;
  double event_lumped_to_chan_start = 0.0;
  double event_inf_vol_start = 0.0;
  double event_interception_start = 0.0;
  double event_downward_flux_start = 0.0;
  int event_begun = 0;  // the event start has run for the event not yet ended
};

struct model : run_lists_group,              // 0
               run_files_group,              // 1
               clock_grid_group,             // 2
               channel_output_group,         // 3
               overland_state_group,         // 4
               overland_constituent_group,   // 5
               constituent_map_group,        // 6
               storm_drain_group,            // 7
               channel_network_group,        // 8
               lake_group,                   // 9
               channel_constituent_group,    // 10
               precipitation_group,          // 11
               sediment_group,               // 12
               channel_sediment_group,       // 13
               snow_group,                   // 14
               output_switch_group,          // 15
               card_records_group,           // 16 to 18
               input_paths_group,            // 19
               groundwater_group,            // 20
               conceptual_group,             // 21
               soil_types_group,             // 22
               run_control_group,            // 23
               channel_routing_group {       // 24
  model() = default;
  model(const model&) = delete;
  model& operator=(const model&) = delete;
};
