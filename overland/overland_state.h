// Members of the run's model object owned by the overland subsystem: the
// calendar and per-cell soil and overland state (group 4), groundwater,
// evapotranspiration and coupling (group 20), and the conceptual models,
// boundaries and floods (group 21).
#pragma once
#include <array>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/file_object.h"
#include "input/lakes_lowspots.h"
#include "input/table_blocks.h"
#include "overland/ade_state.h"
#include "overland/explicit_state.h"
#include "overland/lumped_state.h"

// Group 4: calendar and per-cell soil and overland state.
struct overland_state_group {
  int current_date[5] = {0, 0, 0, 0, 0};  // year, month, day, hour, minute
  double current_seconds = 0.0;
  int current_second = 0;
  int day_of_year = 0;
  double dt_days = 0.0;
  double current_time = 0.0;  // Julian days
  double start_time = 0.0;    // Julian days
  double event_start_time = 0.0;
  double step_days = 0.0;  // tolerance of time comparisons, days
  double ov_timestep = 0.0;       // overland interval, seconds
  double ov_timestep_days = 0.0;  // overland interval, days
  double ov_last_time = 0.0;
  double ov_next_time = 0.0;
  double latitude = 0.0;
  double longitude = 0.0;
  double top_layer_depth = 40.0;
  double soil_moist_depth = 40.0;
  int overland_scheme = 2;
  // Infiltration switches.
  int green_ampt_on = 0;
  int inf_redist_on = 0;
  int richards_on = 0;
  int soil_moist_acct = 0;  // redistribution or layered soil: soil water is accounted
  // Process clocks: interval in seconds and days, last and next time (Julian).
  double gw_last_time = 0.0;
  double gw_next_time = 0.0;
  double next_precip_time = 0.0;
  double inf_timestep = 0.0;
  double inf_timestep_days = 0.0;
  double inf_last_time = 0.0;
  double inf_next_time = 0.0;
  double sm_timestep = 0.0;
  double sm_timestep_days = 0.0;
  double sm_last_time = 0.0;
  double sm_next_time = 0.0;
  double sac_timestep = 0.0;
  double sac_timestep_days = 0.0;
  double sac_next_time = 0.0;
  double congw_timestep = 0.0;
  double congw_timestep_days = 0.0;
  double congw_next_time = 0.0;
  double hmet_timestep = 0.0;
  double hmet_timestep_days = 0.0;
  double hmet_last_time = 0.0;
  double hmet_next_time = 0.0;  // -10.0 once the weather data have ended
  // Per-cell state, 1-based by cell number.
  std::vector<double> elev;        // ground elevation, m
  std::vector<double> ov_depth;    // overland water depth, m
  std::vector<double> ov_work;     // overland accumulator, zeroed after the cell's rain
  std::vector<double> rain_rate;   // rain rate of the current period, mm/h
  std::vector<double> ri_eff;      // rain rate after interception, mm/h
  std::vector<double> icep_storage;  // canopy storage capacity, mm
  std::vector<double> icep_coeff;    // interception coefficient, fraction
  std::vector<double> icep_dep;      // depth held on the canopy in the event, mm
  std::vector<double> ovr_block_frac;  // blocked fraction of the cell area
  std::vector<double> ov_slope_x;  // ground slope toward the right neighbour
  std::vector<double> ov_slope_y;  // ground slope toward the neighbour below
  std::vector<double> porosity;
  std::vector<double> init_moisture;
  std::vector<double> inf_rate;
  std::vector<double> inf_depth_cum;
  std::vector<double> gw_recharge_cum;
  std::vector<double> redist_theta;
  std::vector<int> iter_pond_1;
  std::vector<int> iter_n;
  std::vector<int> no_wat_prof;
  std::vector<int> iter_i_less_k;
  std::vector<double> redist_f_prof;   // redistribution profile state
  std::vector<int> soiltype;
  std::vector<int> yes_exfil;
  std::vector<double> exfil_rate;       // exfiltration of the cell
  std::vector<double> unsat_depth;      // depth of the accounted soil, cm
  std::vector<double> sm_storage_total; // soil water of the cell, cm
  std::vector<double> sm_storage_1;     // part in the top layer, cm
  std::vector<double> sm_storage_2;     // part below the top layer, cm
  block_2d<double> THETA_ML;            // [cell][layer] water contents of the layered soil
  std::vector<int> bound_type;          // Richards column boundary flag
  std::vector<double> inf_rich;         // Richards infiltration value
  int surface_water_at_start = 0;  // some cell starts with overland water
  int exfil_at_start = 0;          // the water table reaches the surface in some cell
  // Storages at the start of the run, m3.
  double initial_soil_water = 0.0;
  double initial_gw_storage = 0.0;
  double initial_oland_lake_volume = 0.0;
  double initial_unsat_water = 0.0;
  double initial_subsurface_water = 0.0;
  // Current hydrometeorological values.
  double air_temp = 0.0;  // degrees C
  // Hydrometeorological reader state.
  int hmet_mode = 0;  // 1 counting pass, 2 and above one record per hour
  int hmet_line_count = 0;
  int hmet_missing_count = 0;
  int hmet_start_date[4] = {0, 0, 0, 0};  // year, month, day, hour of the first record
  int hmet_date[4] = {0, 0, 0, 0};        // year, month, day, hour of the last record read
  // Year, month, day, hour of the weather file's last record (hmet_date as
  // the counting pass leaves it; the records read later move hmet_date).
  int hmet_end_date[4] = {0, 0, 0, 0};
  // Elevations (m) of the two gages of the orographic temperature file (the
  // two numbers of its second line): the weather station, the upper gage.
  double orog_station_elev = 0.0;
  double orog_upper_gage_elev = 0.0;
  // Infiltration scheme and soil switches (start-up copy).
  int cont_inf_redist = 0;
  int rate_of_infil_on = 0;
  int area_reduction_on = 0;
  int richards_iter_max = 0;
  double richards_weight = 0.0;
  int richards_k_option_mode = 0;
  int richards_c_option_mode = 0;
  double richards_dtheta_max = 0.0;
  int richards_upper_option_mode = 0;
  int snow_no_infiltrate_on = 0;
  int snow_roughness_on = 0;
  // Per-cell overland and soil arrays of the grid inputs.
  std::vector<double> ov_depth_old;
  std::vector<double> ov_flow_x;
  std::vector<double> ov_flow_y;
  std::vector<double> ov_vol_x;
  std::vector<double> ov_vol_y;
  std::vector<double> hyd_cond;
  std::vector<double> cap_head;
  std::vector<double> pore_index;
  std::vector<double> resid_sat;
  std::vector<double> surf_moisture;
  std::vector<double> area_reduction_frac;
  std::vector<double> gw_inf_redist_theta;
  std::vector<double> sm_bottom_loss;
  std::vector<double> wetdep;
  block_2d<double> ovr_flow_block_frac;  // [cell][1..4]: blocked fractions of the north, east, south and west faces
  std::vector<double> retent_dep;  // retention depth, m
  std::vector<double> dist_rough;  // Manning n
  std::vector<double> roughness_exp;
  std::vector<double> dist_rough_copy;  // dist_rough kept for snow-free cells
  double snow_manning_n = 0.0;
  std::vector<int> lake_num;
  // Soil water of the infiltration schemes.
  std::vector<double> redist_theta_surf;  // second copy of the initial water content (redistribution)
  std::vector<double> field_capacity;     // GREEN_AMPT_INFILTRATION column 6
  std::vector<double> wilting_theta;      // wilting point (WILTING_POINT map, table column 7)
  int uniform_moisture_on = 0;      // no card sets it
  double uniform_moisture = 0.15;   // uniform initial water content
  // Overland flow step.
  std::vector<double> ov_depth_max;  // running maximum of the depth, m
  int ov_depth_max_on = 0;
  int ov_water_present = 0;  // some land cell holds water
  int ov_flow_present = 0;   // some land cell has a face flow
  double outlet_vol_event = 0.0;   // m3 through the outlet in the event
  double outlet_vol_run = 0.0;     // m3 through the outlet in the run
  double ov_con_outlet_vol = 0.0;  // m3, for the overland constituent balance
  ade_run_state ade;               // the ADE routing's state kept across intervals
  explicit_run_state explicit_run; // the explicit routing's state kept across intervals
  double gw_step_seconds = 0.0;    // groundwater interval
  double gw_step_days = 0.0;
  double ov_source_next_time = 0.0;  // next call of the overland point-source step
  // Infiltration step.
  std::vector<double> inf_depth;       // infiltrated depth of the event, m
  std::vector<double> inf_depth_prev;  // inf_depth at the previous booking, m
  std::vector<double> inf_cum_sm;      // infiltration booked for soil-moisture accounting, m
  std::vector<double> ga_suction_deficit;  // Green-Ampt suction x moisture deficit, m
  int ga_no_convergence_reported = 0;
  double inf_vol_total = 0.0;     // m3
  double inf_land_depth_hour = 0.0;  // m infiltrated since the last hourly weather line, summed over the land cells
  double exfil_vol_total = 0.0;   // m3
  double soil_et_sum = 0.0;       // m, summed over cells
  double soil_et_vol_total = 0.0;       // m3
  double richards_et_vol_total = 0.0;   // m3
  double sac_inf_input = 0.0;     // m summed over cells, for the Sacramento model
  double congw_inf_input = 0.0;   // m summed over cells, for the conceptual groundwater model
  int inf_redist_call_count = 0;
  int inf_redist_ready = 0;
  // Soil-moisture buckets and overland point sources (soil_moisture.cpp,
  // ov_source.cpp) and the Richards columns (richards_column.cpp). Per
  // cell, cm of water since the soil state was last set up again; the run
  // totals (vol_direct_evap, vol_downward_flux) are booked as the water
  // moves, so these are records, not owed volumes.
  std::vector<double> ponded_evap_cum;  // evaporated from ponded water
  std::vector<double> top_perc_cum;     // drained out of the upper bucket
  std::vector<double> deep_perc_cum;    // drained out of the lower bucket
  std::vector<double> gw_exchange_cum;  // net water to groundwater (through the column bottom, down positive):
                                        // drainage minus evapotranspiration taken from it
  double ov_source_last_time = 0.0;     // last call of the overland point-source step; 0 before the first
  // Layered-soil infiltration (INF_LAYERED_SOIL).
  int layered_no_convergence_reported = 0;  // the unsettled Newton iteration was reported in this run
  // Richards soil columns: the column step's own state.
  std::vector<double> richards_theta_save;  // node moistures at a sub-step's start, richards_node_count + 1 entries
};

// Group 20: groundwater, evapotranspiration and coupling.
struct groundwater_group {
  double gw_relax_coeff = 1.0;
  double m_river = 1.0;
  int gw_sweep_flag = 1;
  int gw_exfil_summary_on = 1;
  int zel_on = 0;
  int omba_on = 0;
  std::string omba_file;  // exchange file shared with the ecological model
  int gw_on = 0;
  double gw_timestep = 0.0;  // GW_TIMESTEP, seconds
  double aquifer_delta_z = 0.0;
  int gw_porosity_map_on = 0;
  int gw_unif_porosity_on = 0;
  int gw_hycond_map_on = 0;
  int gw_unif_hycond_on = 0;
  double single_unsat_sat = 0.0;
  std::vector<double> elevgw;       // water-table elevation, m
  std::vector<double> exfil_cum;    // exfiltrated depth per cell, m
  std::vector<double> gw_storage_coeff;  // storage coefficient of the aquifer per cell
  std::vector<double> bottom_elev;  // aquifer bottom elevation, m
  std::vector<double> gw_porosity;  // groundwater porosity of each cell
  std::vector<double> gw_theta;     // water content of the groundwater zone
  std::vector<double> gw_flux;      // groundwater exchange of each cell
  // Groundwater cards (start-up copy).
  int gw_assign_theta = 0;
  int gw_lsor_dir = 0;
  double gw_lsor_con = 0.0;
  double gw_leakage_rate = 0.0;
  double gw_unif_porosity = 0.0;
  double gw_unif_hycond = 0.0;
  int gw_well_level_on = 0;
  int gw_output_on = 0;
  int gw_fluxboundtable_on = 0;
  std::string gw_hycond_map;
  std::string gw_boundfile;
  std::string gw_fluxboundtable;
  std::string gw_porosity_map;
  std::string gw_well_level;
  std::string gw_output;
  std::string water_table;     // WATER_TABLE file name
  std::string aquifer_bottom;  // AQUIFER_BOTTOM file name
  // Host-environment and ecological-model exchange (file names under
  // "exchange/").
  int omba_first_on = 0;
  int moist_to_omba_on = 0;
  int ksat_to_omba_on = 0;
  int rough_to_omba_on = 0;
  int poros_to_omba_on = 0;
  int erosivity_to_omba_on = 0;
  int crop_fact_to_omba_on = 0;
  int net_erosion_to_omba_on = 0;
  int moist_from_omba_on = 0;
  int ksat_from_omba_on = 0;
  int rough_from_omba_on = 0;
  int erosivity_from_omba_on = 0;
  int crop_fact_from_omba_on = 0;
  int et_demand_from_omba_on = 0;
  std::string moist_to_omba;
  std::string ksat_to_omba;
  std::string rough_to_omba;
  std::string poros_to_omba;
  std::string erosivity_to_omba;
  std::string crop_fact_to_omba;
  std::string net_erosion_to_omba;
  std::string moist_from_omba;
  std::string ksat_from_omba;
  std::string rough_from_omba;
  std::string erosivity_from_omba;
  std::string crop_fact_from_omba;
  std::string et_demand_from_omba;
  // Richards columns, groundwater and evapotranspiration arrays of the grid inputs.
  std::vector<double> VOLCHANGE;
  std::vector<double> MASSERROR;
  std::vector<double> dtr;
  std::vector<double> avgks;
  std::vector<double> totaldz;
  std::vector<int> num1;
  std::vector<int> num2;
  std::vector<int> num3;
  std::vector<int> numcells;
  std::vector<int> numtot;
  std::vector<int> gwbound;
  std::vector<int> num_unsat_cells;
  std::vector<double> gw_recharge_inc;
  std::vector<double> PHEADOLD;
  int richards_node_count = 0;
  std::array<std::vector<double>, 4> et_param_maps;  // albedo, veg. height, trans. coeff., canopy resist.
  std::vector<double> root_depth;
  std::vector<double> pet_rate;
  std::vector<double> et_cell_b;
  int gw_step_flag = 0;
  // Soil-moisture output cells: cell number and soil nodes of each entry.
  std::vector<int> cell_loc;
  std::vector<int> cell_num;
  block_2d<int> cell_nodes;
  int num_theta_cells = 0;
  // Richards soil columns, [cell][node] (node 0 a copy of node 1); heads in
  // cm, conductivities in cm/h, thicknesses in cm.
  block_2d<double> PHEAD;
  block_2d<double> KHEAD;
  block_2d<double> THETA;
  block_2d<double> WATCAP;
  block_2d<double> WATFLUX;
  block_2d<double> SOURCE;
  block_2d<double> DZ;
  block_2d<double> KS;
  block_2d<double> THETAS;
  block_2d<double> THETAR;
  block_2d<double> THETAWP;
  block_2d<double> THETAFC;
  block_2d<double> LAM;
  block_2d<double> BP;
  block_2d<double> thehac;
  block_2d<double> BChc;
  block_2d<double> AHAV;  // Havercamp only
  block_2d<double> BHAV;
  block_2d<double> ALPHA;
  block_2d<double> BETA;
  // Tridiagonal work vectors of the column and groundwater solvers.
  std::vector<double> ABCD;
  std::vector<double> B;
  std::vector<double> C;
  std::vector<double> D;
  std::vector<double> richards_work_cond;
  std::vector<double> richards_prev_head;
  // Saturated groundwater inputs.
  std::vector<double> gw_static_flux;  // static boundary flux, m/s over the cell
  std::vector<double> gw_hyd_cond;     // aquifer conductivity, m/s
  std::vector<double> gw_hyd_cond_copy;
  std::vector<double> gw_porosity_copy;
  std::vector<double> gw_cell_dx;
  std::vector<double> gw_cell_dy;
  int gw_static_cells = 0;  // type-6 cells, then the rows of the static flux table
  int gw_well_cells = 0;    // type-3 cells
  int wells_from_table = 0;
  int gw_well_count = 0;     // listed well cells whose level is written
  std::vector<int> well_row;     // 1-based grid row of each listed well
  std::vector<int> well_column;  // 1-based grid column of each listed well
  // Saturated groundwater model (overland/gw_*.cpp, groundwater_step):
  // per cell 1-based, sized at start-up by prepare_groundwater. The
  // aquifer's conductivity is gw_hyd_cond in both directions, its cell widths
  // gw_cell_dx and gw_cell_dy, the static flux gw_static_flux, the sweep order
  // gw_sweep_flag, and exfil_at_start the flag that the water table reached
  // the surface; wells_from_table says the wells are on.
  std::vector<double> gw_trans_x;         // transmissivity toward the x neighbours, m2/s
  std::vector<double> gw_trans_y;         // and toward the y neighbours
  std::vector<double> gw_well_rate;       // well withdrawal over the cell, m/s (pumping positive)
  std::vector<double> gw_unsat_exchange;  // water the soil above freed (+) or bound (-) since the last call, cm
  std::vector<double> gw_chan_exchange;   // channel exchange since the last call, m3 (+ aquifer to channel)
  std::vector<double> lake_gw_rate;       // lake-bed seepage rate of each lake cell, m2/s (+ aquifer to lake)
  // The five-point system of a sub-step.
  std::vector<double> gw_coef_above;
  std::vector<double> gw_coef_below;
  std::vector<double> gw_coef_left;
  std::vector<double> gw_coef_right;
  std::vector<double> gw_coef_diag;
  std::vector<double> gw_rhs;
  // The solver's work vectors: heads at the sub-step start, when the source
  // term was formed, and of the last Picard pass.
  std::vector<double> gw_head_start;
  std::vector<double> gw_head_source;
  std::vector<double> gw_head_prev1;
  // Under the buckets or the Richards columns: the water (m) each cell's
  // store gained since the sub-step start, measured at the last pass's head.
  std::vector<double> gw_stored_water;
  // Area of each cell the solver solves (m2), 0 for fixed-head and excluded
  // cells: the weights of the line sweeps' volume rule.
  std::vector<double> gw_solved_area;
  // Line-sweep tridiagonal work (max(rows, cols) + 2 entries each).
  std::vector<double> gw_line_upper;
  std::vector<double> gw_line_diag;
  std::vector<double> gw_line_lower;
  std::vector<double> gw_line_rhs;
  std::vector<double> gw_theta_old;  // a column's moistures before its re-layout, richards_node_count + 1
  double gw_relayout_water = 0.0;    // water the column re-layouts exchanged in the last solve, cm summed over cells
  std::vector<double> gw_block_sums;  // the solver's fixed-order partial sums, two per block of cells
  // Wells: the WELL_TABLE rows until the active list is built, and the active
  // wells (id = the cell number; the last scanned cell first).
  std::vector<well_entry> well_table;
  std::vector<well_entry> active_wells;
  // Groundwater step.
  int gw_channels_started = 0;       // the groundwater step has switched the channel routing on
  std::vector<double> lake_gw_gain;  // per lake: water the aquifer gave the lake since the last call, m3
  std::vector<double> lake_gw_loss;  // per lake: water the lake lost to the aquifer since the last call, m3
  std::vector<double> gw_step_heads;  // per cell: the water table before the step's solve, m
  // The groundwater run totals when the event began, m3 (the event summary
  // prints the event's share as the difference).
  double event_gw_recharge_start = 0.0;
  double event_gw_sat_unsat_start = 0.0;
  double event_gw_to_river_start = 0.0;
  double event_river_to_gw_start = 0.0;
  double event_gw_to_lakes_start = 0.0;
  double event_lakes_to_gw_start = 0.0;
  double event_gw_to_drains_start = 0.0;
};

// Group 21: conceptual models, windows output, boundaries and floods.
struct conceptual_group {
  std::vector<int> boundary_type;  // per cell: overland boundary type (2, 3, 8, 9 hold their depth)
  // Run totals of the overland boundary cells, m3.
  double bdy_added_vol = 0.0;       // left the domain at held cells (reached them, or a head fell)
  double bdy_removed_vol = 0.0;     // entered the domain at held cells (taken from them, or a head rose)
  double bdy_normal_out_vol = 0.0;  // left over normal-depth (slope) edges
  double bdy_source_vol = 0.0;      // added by inflow rates and fixed-head fills
  double bdy_sink_vol = 0.0;        // withdrawn by withdrawal rates
  double bdy_sink_deficit = 0.0;    // withdrawals that found no water
  int bdy_refresh_calls = 0;        // boundary values taken so far in the run
  int bdy_apply_calls = 0;          // boundary applications so far in the run
  std::string lowspot_file;  // LOWSPOT_FILE name
  std::vector<int> dike_mask;  // per cell: dike sides, 1 top, 2 right, 4 bottom, 8 left
  int num_lowspots = 0;
  std::vector<lowspot_record> lowspots;  // 1-based
  std::vector<int> low_spot_flow_cell;   // per cell: 1 once its dike was overtopped
  int flush_buffer = 5000;
  std::string dike_map;
  std::string sacramento;
  std::string conceptual_gw;
  int x_freq = 0;
  int xwin_width = 0;
  int xwin_height = 0;
  std::string flood_grid;
  std::string flood_stream;
  // Overland boundary cells, wetlands and the lumped-scheme inputs.
  std::vector<double> boundary_value;
  std::vector<double> boundary_input;
  std::vector<rating_curve_record> boundary_rating_curves;  // per cell, types 6 and 7
  std::vector<int> face_dir;
  std::vector<double> face_head;
  int wetland_on = 0;
  std::vector<int> wetland_mask;  // per cell: wetland number
  int wetland_count = 0;
  std::vector<wetland_record> wetlands;
  file_object sacramento_file;
  file_object conceptual_gw_file;
  file_object links_map_file;
  std::vector<double> topo_dex;
  std::vector<double> upslope_area;
  sacramento_params sac;  // the Sacramento model
  congw_params congw;     // the conceptual groundwater reservoirs
  double sac_et_demand = 0.0;  // cm per interval, from the weather step; 0 in event runs
  std::vector<int> con_link;  // per cell: stream link its conceptual groundwater drains to
  std::vector<int> con_node;
};
