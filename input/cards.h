// The three records that a project file is read into, and the table of the
// card words that fill them.
//
// Every card of the project file sets fields of the run-parameter record
// (`run_params`), the settings record (`settings`) or the precipitation
// record (`precip_params`). The fields stand in the order of the cards; an
// int flag ending in `_on` comes before the value of its card. Default
// member values are the construction values of the model; the project-file
// reader clears the records and sets the card defaults when it starts a file.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_object.h"
#include "output/xy_io.h"
#include "quality/nsm.h"

// Longest path a card may give (the path fields hold 2,056 characters with
// their terminator).
inline constexpr std::size_t card_path_limit = 2055;
// Number of slots of the nutrient partition table.
inline constexpr int nsm_k_value_count = 12;

struct run_params_record {
  run_params_record() = default;
  run_params_record(const run_params_record&) = delete;
  run_params_record& operator=(const run_params_record&) = delete;
  run_params_record(run_params_record&&) = default;
  run_params_record& operator=(run_params_record&&) = default;

  int mapping_table_on = 0;
  std::string mapping_table;
  int long_term_on = 0;
  double event_min_q = 0.0;
  int event_min_q_on = 0;
  std::string soil_type_map;
  int adjust_elev_on = 0;
  std::string adjust_elev;
  int strict_julian_date_on = 0;
  int optimize_on = 0;
  std::string optimize;
  std::string watershed_mask;
  std::string elevation;
  int suppress_printing = 0;
  int pause_on = 0;
  int flush_buffer_on = 0;
  int flush_buffer = 0;
  int init_elev_head_on = 0;
  double init_elev_head = 0.0;
  int super_quiet_on = 0;
  int calib_comp_data = 1;
  std::string calib_obs_data;
  int calib_obj_func = 1;
  int st_mapping_table_on = 0;
  std::string st_mapping_table;
  std::string project_folder;
  int manning_n_on = 0;
  double manning_n = 0.0;
  int reten_depth_on = 0;
  std::string reten_depth;
  int include_channel_depth_on = 0;
  double soil_moist_depth = 0.0;
  double top_layer_depth = 0.0;
  double mixing_layer_depth = 0.0;
  int overland_backwater_on = 0;
  std::string soil_layer_input_file;
  double richards_weight = 0.0;
  double richards_dtheta_max = 0.0;
  int richards_k_option = 0;
  int richards_c_option = 0;
  int richards_upper_option = 0;
  int richards_iter_max = 0;
  int water_table_on = 0;
  std::string water_table;
  std::string aquifer_bottom;
  double aquifer_delta_z = 0.0;
  int overtype = 0;
  int initial_depth_on = 0;
  std::string initial_depth;
  int interception_storage_on = 0;
  std::string storage_capacity;
  int interception_coeff_on = 0;
  std::string interception_coeff;
  int roughness_on = 0;
  std::string roughness;
  int conductivity_on = 0;
  std::string conductivity;
  int capillary_on = 0;
  std::string capillary;
  int porosity_on = 0;
  std::string porosity;
  int moisture_on = 0;
  std::string moisture;
  int pore_index_on = 0;
  std::string pore_index;
  int residual_sat_on = 0;
  std::string residual_sat;
  int retention_uniform_on = 0;
  double retention_value = 0.0;
  int no_cont_inf_redist_on = 0;
  int area_reduction_on = 0;
  std::string area_reduction;
  int unif_area_reduction_on = 0;
  double unif_area_reduction = 0.0;
  int gw_simulation_on = 0;
  int gw_assign_theta_on = 0;
  int gw_lsor_dir = 0;
  double gw_timestep = 0.0;
  double gw_lsor_con = 0.0;
  double single_unsat_sat = 0.0;
  double gw_leakage_rate = 0.0;
  double gw_relax_coeff = 0.0;
  std::string gw_fluxboundtable;
  int gw_boundfile_on = 0;
  std::string gw_boundfile;
  int gw_output_on = 0;
  std::string gw_output;
  int gw_porosity_map_on = 0;
  std::string gw_porosity_map;
  int gw_unif_porosity_on = 0;
  double gw_unif_porosity = 0.0;
  int gw_hycond_map_on = 0;
  std::string gw_hycond_map;
  int gw_unif_hycond_on = 0;
  double gw_unif_hycond = 0.0;
  int gw_well_level_on = 0;
  std::string gw_well_level;
  std::string out_well_location;
  int dike_map_on = 0;
  std::string dike_map;
  int lowspot_file_on = 0;
  std::string lowspot_file;
  double max_courant_number = 0.0;
  int write_chan_hotstart_on = 0;
  std::string write_chan_hotstart;
  int hotstart_is_depth_on = 0;
  int read_chan_hotstart_on = 0;
  std::string read_chan_hotstart;
  int write_ov_hotstart_on = 0;
  std::string write_ov_hotstart;
  int ov_init_depth_on = 0;
  std::string ov_init_depth;
  int read_sm_hotstart_on = 0;
  std::string read_sm_hotstart = "0";
  int write_sm_hotstart_on = 0;
  std::string write_sm_hotstart = "0";
  int overland_lake_map_on = 0;
  std::string overland_lake_map;
  std::string overland_lake_file;
  int sacramento_on = 0;
  std::string sacramento;
  int topo_index_on = 0;
  int conceptual_gw_on = 0;
  std::string conceptual_gw;
  int topo_index_cgs_on = 0;
  int ov_boundary_on = 0;
  int use_wells_on = 0;
  int ov_pump_on = 0;
  std::string ov_pump;
  int ovr_flow_block_on = 0;
  int chan_explic_on = 0;
  int non_ortho_on = 0;  // NON_ORTHO_CHANNELS / YES_NON_ORTHO: non-orthogonal channels
  int overbank_flow_on = 0;
  int overbank_max_dv_on = 0;
  double overbank_max_dv = 0.0;
  int head_bound_on = 0;
  double bound_depth = 0.0;
  int bound_ts_on = 0;
  std::string bound_ts;
  double k_river = 0.0;
  double m_river = 0.0;
  int explic_backwater_on = 0;
  int explic_hotstart_on = 0;
  int stream_loss_on = 0;
  int lake_output_on = 0;
  std::string lake_output;
  double m_lake = 0.0;
  int m_lake_mode = 0;
  std::string links;
  std::string nodes;
  std::string channel_input;
  std::string materials;
  std::string section_table;
  std::string stream_cell;
  double first_order_chan_q = 0.0;
  int storm_sewer_on = 0;
  std::string storm_sewer;
  std::string grid_pipe;
  int superlink_c_opt_on = 0;
  int high_head_release_on = 0;
  int superlink_drainmod_on = 0;
  int pipe_flow_on = 0;
  std::string pipe_flow;
  int pipe_head_on = 0;
  std::string pipe_head;
  int pipe_tile_on = 0;
  std::string pipe_tile;
  int superlink_junc_location_on = 0;
  std::string superlink_junc_location;
  int superlink_node_location_on = 0;
  std::string superlink_node_location;
  int superlink_junc_flow_on = 0;
  std::string superlink_junc_flow;
  int superlink_node_flow_on = 0;
  std::string superlink_node_flow;
  int lake_pump_on = 0;
  std::string lake_pump;
  int stream_info_on = 0;
  int albedo_on = 0;
  std::string albedo;
  int vheight_on = 0;
  std::string vheight;
  int tcoeff_on = 0;
  std::string tcoeff;
  int canopy_on = 0;
  std::string canopy;
  int wilting_point_on = 0;
  std::string wilting_point;
  int et_calc_penman_on = 0;
  int et_calc_deardorff_on = 0;
  int hmet_surfaways_on = 0;
  std::string hmet_file;
  int hmet_samson_on = 0;
  int hmet_tul_on = 0;
  int hmet_ascii_on = 0;
  int hmet_ascii_pet_on = 0;
  int hmet_orog_gages_on = 0;
  int orographic_hmet_on = 0;
  std::string hmet_orog_gages;
  int seasonal_rs_on = 0;
  int seasonal_rs_spring = 0;
  int seasonal_rs_fall = 0;
  int seasonal_rs_summer_start = 0;
  int seasonal_rs_summer_end = 0;
  int radar_mm_on = 0;
  int snow_roughness_on = 0;
  double snow_roughness = 0.0;
  int snow_darcy_on = 0;
  double snow_darcy = 0.0;
  int snow_reynolds_on = 0;
  double snow_reynolds = 0.0;
  int snow_no_infiltrate_on = 0;
  int init_swe_kind = 0;
  double init_swe_depth_value = 0.0;
  std::string init_swe_depth;
  int snow_swe_file_on = 0;
  std::string snow_swe_file;
  int nwsrfs_snow_on = 0;
  int eb_snow_on = 0;
  int nwsrfs_retention_on = 0;
  int snap_retention_on = 0;
  int route_lat_snow_on = 0;
  int nwsrfs_elev_snow_on = 0;
  std::string nwsrfs_elev_snow;
  int nwsrfs_mf_max_on = 0;
  double nwsrfs_mf_max = 0.0;
  int nwsrfs_mf_min_on = 0;
  double nwsrfs_mf_min = 0.0;
  int nwsrfs_fr_use_on = 0;
  double nwsrfs_fr_use = 0.0;
  int nwsrfs_scf_on = 0;
  double nwsrfs_scf = 0.0;
  int hmet_elev_gage_on = 0;
  double hmet_elev_gage = 0.0;
  int hmet_lapse_rate_on = 0;
  double hmet_lapse_rate = 0.0;
  int nwsrfs_tipm_on = 0;
  double nwsrfs_tipm = 0.0;
  int nwsrfs_nmf_on = 0;
  double nwsrfs_nmf = 0.0;
  int nwsrfs_fua_on = 0;
  double nwsrfs_fua = 0.0;
  int nwsrfs_plwhc_on = 0;
  double nwsrfs_plwhc = 0.0;
  int snow_temp_base_on = 0;
  double snow_temp_base = 0.0;
  int snow_temp_on = 0;
  std::string snow_temp;
  int soil_erosion_on = 0;
  int soil_erosion = 0;
  int adjust_channel_bed_on = 0;
  std::string soil_erodability;
  std::string crop_management;
  std::string conservation_practice;
  std::string sand_map;
  std::string silt_map;
  int in_sed_loc_on = 0;
  std::string in_sed_loc;
  int vol_sed_susp_on = 0;
  std::string vol_sed_susp;
  int max_sed_flux_on = 0;
  std::string max_sed_flux;
  int net_sed_volume_on = 0;
  std::string net_sed_volume;
  std::string outlet_sed_flux;
  int outlet_sed_tss_on = 0;
  std::string outlet_sed_tss;
  int out_tss_loc_on = 0;
  std::string out_tss_loc;
  std::string out_sed_loc;
  double sand_size = 0.0;
  double silt_size = 0.0;
  double clay_size = 0.0;
  double water_temp = 0.0;
  double sed_porosity = 0.0;
  int optimize_sed_on = 0;
  int contam_map_on = 0;
  std::string contam_map;
  int out_dep_location_on = 0;
  std::string out_dep_location;
  int out_con_location_on = 0;
  std::string out_con_location;
  int out_mass_location_on = 0;
  std::string out_mass_location;
  int chan_con_trans_on = 0;
  std::string chan_point_input;
  double chan_decay_coef = 0.0;
  double chan_disp_coef = 0.0;
  double init_chan_conc = 0.0;
  int ov_con_trans_on = 0;
  int all_contam_output_on = 0;
  int ov_point_source_on = 0;
  std::string ov_point_source;
  int ov_con_map_on = 0;
  std::string ov_con_map;
  double ov_decay_coef = 0.0;
  double ov_disp_coef = 0.0;
  double ov_uptake_rate = 0.0;
  double kinetics_timestep_factor = 0.0;
  double soil_kinetics_timestep_factor = 0.0;
  double ov_mass_load = 0.0;
  int soil_con_trans_on = 0;
  int soil_static_conc_on = 0;
  int sediment_contam_on = 0;
  int nutrients_on = 0;
  std::unique_ptr<nsm_set> nsm;  // nutrient object (NUTRIENTS), null until created
  std::vector<double> nsm_k_values;  // partition table: 12 slots once created, else empty
  int sourcefile_on = 0;
  std::string sourcefile;
  int total_ov_n_on = 0;
  std::string total_ov_n;
  int total_ov_p_on = 0;
  std::string total_ov_p;
  int total_chan_n_on = 0;
  std::string total_chan_n;
  int total_chan_kn_on = 0;
  std::string total_chan_kn;
  int total_chan_p_on = 0;
  std::string total_chan_p;
  double chan_ph = 0.0;
  int soils_nsm_p_mode = 0;
  int soils_nsm_c_mode = 0;
  int soils_nsm_n_mode = 0;
  int in_theta_location_on = 0;
  std::string in_theta_location;
  std::string out_theta_location;
  std::string dis_profile;
  std::string dis_profile_out;
  std::string wat_surf_profile;
  std::string wat_surf_profile_out;
  int discharge_on = 0;
  std::string discharge;
  int depth_on = 0;
  std::string depth;
  int inf_depth_on = 0;
  std::string inf_depth;
  int surf_moist_on = 0;
  std::string surf_moist;
  int rate_of_infil_on = 0;
  std::string rate_of_infil;
  int dis_rain_on = 0;
  std::string dis_rain;
  int gw_recharge_cum_on = 0;
  std::string gw_recharge_cum;
  int gw_recharge_inc_on = 0;
  std::string gw_recharge_inc;
  int chan_depth_on = 0;
  std::string chan_depth;
  int chan_sed_flux_on = 0;
  std::string chan_sed_flux;
  int chan_discharge_on = 0;
  std::string chan_discharge;
  int chan_stage_on = 0;
  std::string chan_stage;
  int chan_velocity_on = 0;
  std::string chan_velocity;
  int in_hyd_location_on = 0;
  std::string in_hyd_location;
  std::string out_hyd_location;
  int in_gwflux_location_on = 0;
  std::string in_gwflux_location;
  std::string out_gwflux_location;
  int in_celldepdis_location_on = 0;
  std::string in_celldepdis_location;
  std::string out_celldepdis_location;
  std::string summary;
  std::string outlet_hydro;
  int sig_outlet_hydro_on = 0;
  std::string sig_outlet_hydro;
  int vyn_hydro_on = 0;
  std::string vyn_hydro;
  std::string cell_hydro;
  int overland_depths_on = 0;
  std::string overland_depths;
  std::string overland_depth_location;
  int overland_wse_on = 0;
  std::string overland_wse;
  std::string overland_wse_location;
  int zel_on = 0;
  int omba_on = 0;
  std::string omba;
  int zel_event_num_on = 0;
  int zel_event_num_mode = 0;
  int omba_first_on = 0;
  int moist_to_omba_on = 0;
  std::string moist_to_omba;
  int ksat_to_omba_on = 0;
  std::string ksat_to_omba;
  int rough_to_omba_on = 0;
  std::string rough_to_omba;
  int poros_to_omba_on = 0;
  std::string poros_to_omba;
  int erosivity_to_omba_on = 0;
  std::string erosivity_to_omba;
  int crop_fact_to_omba_on = 0;
  std::string crop_fact_to_omba;
  int net_erosion_to_omba_on = 0;
  std::string net_erosion_to_omba;
  int moist_from_omba_on = 0;
  std::string moist_from_omba;
  int ksat_from_omba_on = 0;
  std::string ksat_from_omba;
  int rough_from_omba_on = 0;
  std::string rough_from_omba;
  int erosivity_from_omba_on = 0;
  std::string erosivity_from_omba;
  int crop_fact_from_omba_on = 0;
  std::string crop_fact_from_omba;
  int et_demand_from_omba_on = 0;
  std::string et_demand_from_omba;
  int xwindows_on = 0;
  int xrain_on = 0;
  int xgwrecharge_on = 0;
  int xdepth_on = 0;
  int xinfdep_on = 0;
  int x_freq = 0;
  int xchan_on = 0;
  int xwin_width = 0;
  int xwin_height = 0;
  int xbig_on = 0;
  int xsurf_on = 0;
  int flood_grid_on = 0;
  std::string flood_grid;
  int flood_stream_on = 0;
  std::string flood_stream;
  std::string qern_file;
  std::string qern_base_grid;
  std::string qern_base_stream;
  int qern_compression = 0;
  std::string qern_datasetgroup;
  int q3_input_on = 0;
  std::string q3_input;
  int fyssi_on = 0;
  std::string fyssi;
  file_object q3_input_file;  // written by the start-up copy for Q3_INPUT
  int daily_output_on = 0;
  std::string daily_output;
  int q3_fluxes_on = 0;
  std::string q3_nodes_to_segs;
  std::string q3_segment_map;
  std::string q3_segment_fluxes;
  int analyzers_on = 0;
  std::string analyzers;
  int xybdyinput_ovdep_on = 0;
  xy_output_record xy_output;  // XYBDYOUTPUT_* cards
  xy_input_record xy_input;    // XYBDYINPUT_* cards (read at once)
};

struct settings_record {
  int units = 0;
  int rows = 0;
  int cols = 0;
  double gridsize = 0.0;
  int tot_time = 0;
  double timestep = 0.0;
  int start_day = 0;
  int start_month = 0;
  int start_year = 0;
  int start_hour = 0;
  int start_minute = 0;
  int outrow = 0;
  int outcol = 0;
  double latitude = 32.0;    // degrees
  double longitude = -90.0;  // degrees
  double gmt = 0.0;
  int gmt_on = 0;
  int qout_cfs_on = 0;
  int quiet_on = 0;
  double outslope = 0.0;
  double hyd_freq = 0.0;
  int map_freq = 0;
  int map_type = 0;
  int project_open_failed = 0;
  int infiltration_scheme = 0;  // 0 none, 1 Green-Ampt, 2 redistribution, 3 layered soil, 4 Richards
  int chan_scheme = 0;  // 0 none, 1 Preissmann, 2 drain, 3 explicit, 4 mesh, 5 backwater
  int end_day = 0;
  int end_month = 0;
  int end_year = 0;
  int end_hour = 0;
  int end_minute = 0;
  double st_time_step = 0.0;
  int gw_fluxboundtable_on = 0;
};

struct precip_record {
  int precip_mode = 0;         // 0 uniform rain, 1 precipitation file
  int precip_unif_on = 0;      // PRECIP_UNIF was given (whichever card came last)
  int rain_interpolation = 1;  // 0 inverse distance, 1 nearest gage
  int uniform_rain_given_on = 0;  // RAIN_INTENSITY or RAIN_DURATION was given
  double rain_intensity = 0.0;  // mm/h
  int rain_duration = 0;        // minutes
  std::string precip_file;
};

// The three records as the card reader sees them.
struct card_records {
  run_params_record& run_params;
  settings_record& settings;
  precip_record& precip_params;
};

// ---------------------------------------------------------------------------
// Record fields by name ("run_params.manning_n"), in record order: the card
// table names its targets this way and the record dump walks this list.

enum class field_type { integer, real, text };

struct card_field {
  std::string_view name;
  field_type type;
  std::size_t limit;  // longest text (text fields only)
  void* (*address)(card_records& records);
};

// Every int, double and text field of the three records, in record order.
const std::vector<card_field>& card_fields();
// The field of that name, or null.
const card_field* find_card_field(std::string_view name);

// ---------------------------------------------------------------------------
// The card table: one row per card word.

enum class card_kind {
  flag,       // sets its flags to 1, reads nothing
  path,       // one token into the target text; sets its flags
  real,       // one number per target ("%lf"); sets its flags
  integer,    // one integer per target ("%d"); sets its flags
  selector,   // target = value; sets its flags
  keyword,    // a word read by the card's own handler
  echo_real,  // reads a number and prints it with the message; stores nothing
  echo_int,   // reads an integer and prints it with the message; stores nothing
  accepted,   // the line is accepted and does nothing
  ignored,    // code 180: the line is skipped
  action,     // behaviour of its own (handler)
  nutrient,   // one card of the nutrient families (handler)
};

// The nutrient card families, in the order of the nutrient object's tables.
enum class nutrient_family { none, ov_init, st_init, out_ov, out_st, out_hyd, k_value };

struct run_lists_group;

// State of one read of a project file, handed to the card handlers.
struct card_reader_state {
  card_records records;
  int quiet_mode = 0;  // 1 in a quiet toolbox run
  bool stop = false;   // set by a card that ends the reading
  run_lists_group* lists = nullptr;  // the run's lists that cards fill as they are met
  std::string path;  // the project file as named, for messages
  int line = 0;      // number of the line being read, from 1
};

struct card_row;
using card_handler = void (*)(const card_row& row, std::string& line, card_reader_state& state);

struct card_row {
  std::string_view word;  // upper case, as a project file writes it
  int code = 180;
  card_kind kind = card_kind::ignored;
  std::string_view target;  // field(s) the value goes to; blank-separated for several
  std::string_view flag;    // field set to 1 by the card
  std::string_view flag2;   // second field set to 1
  std::string_view cleared;  // field set to 0 by the card
  double value = 0.0;        // selector value
  bool has_default = false;  // the target's value when the card is absent
  double default_value = 0.0;
  std::string_view message;  // printed with the value read (echo cards, UNITS)
  card_handler handler = nullptr;
  nutrient_family family = nutrient_family::none;
  int index = 0;  // slot of a nutrient family card
  // The card is read and its value kept, but nothing in the program uses
  // it: a project that gives it is warned at start-up, and the card
  // reference marks it.
  bool no_effect = false;

  constexpr card_row def(double v) const {
    card_row r = *this;
    r.has_default = true;
    r.default_value = v;
    return r;
  }
  constexpr card_row also_flag(std::string_view f) const {
    card_row r = *this;
    r.flag2 = f;
    return r;
  }
  constexpr card_row clears(std::string_view f) const {
    card_row r = *this;
    r.cleared = f;
    return r;
  }
  constexpr card_row says(std::string_view m) const {
    card_row r = *this;
    r.message = m;
    return r;
  }
  constexpr card_row without_effect() const {
    card_row r = *this;
    r.no_effect = true;
    return r;
  }
};

// Code of the cards whose line is skipped (comments, ignored and unknown words).
inline constexpr int ignore_card_code = 180;

// Calls each(name) for every blank-separated field name of a row's target.
template <typename F>
void for_each_target(std::string_view target, F each) {
  std::size_t pos = 0;
  while (pos < target.size()) {
    std::size_t end = target.find(' ', pos);
    if (end == std::string_view::npos) end = target.size();
    if (end > pos) each(target.substr(pos, end - pos));
    pos = end + 1;
  }
}

// Every card word in table order.
const std::vector<card_row>& card_table();
// The row of a card word (any letter case), or null.
const card_row* find_card(std::string_view word);
// The first row of a code, or null.
const card_row* find_card_by_code(int code);

// Zeroes the three records (sub-objects included) and sets the card defaults.
void clear_card_records(card_records records);
// Runs the card of row on the rest of its line.
void apply_card(const card_row& row, std::string& line, card_reader_state& state);
