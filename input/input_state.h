// Members of the run's model object owned by the project-input subsystem:
// the run's file table (group 1), the working copies of input paths with the
// layered-soil switches (group 19) and the soil-type table (group 22).
#pragma once
#include <array>
#include <string>
#include <vector>

#include "core/file_object.h"
#include "input/mapping_table.h"

// Group 1: the input and output files opened by the run's file table.
struct run_files_group {
  file_object hmet_file;
  file_object orog_temp_file;
  file_object summary_file;
  file_object hyd_location_file;
  file_object sig_outlet_hydro_file;
  // Opened by the run's file table in its fixed order.
  file_object watershed_mask_file;
  file_object elevation_map_file;
  file_object ov_depth_location_file;
  file_object ov_depth_out_file;
  file_object ov_wse_location_file;
  file_object ov_wse_out_file;
  file_object gw_boundary_file;
  file_object well_location_file;
  file_object well_level_file;
  file_object gw_hycond_file;
  file_object gw_porosity_file;
  file_object water_table_file;
  file_object aquifer_bottom_file;
  file_object soil_type_file;
  file_object soil_layer_file;
  file_object evap_out_file;
  file_object moisture_map_file;
  file_object conductivity_map_file;
  file_object capillary_map_file;
  file_object porosity_map_file;
  file_object pore_index_map_file;
  file_object residual_sat_map_file;
  file_object albedo_map_file;
  file_object vheight_map_file;
  file_object tcoeff_map_file;
  file_object canopy_map_file;
  file_object wilting_point_map_file;
  file_object precip_data_file;
  file_object stream_cell_file;
  file_object storage_capacity_file;
  file_object interception_coeff_map_file;
  file_object lake_map_file;
  file_object lake_data_file;
  file_object reten_depth_map_file;
  file_object roughness_map_file;
  file_object channel_input_file;
  file_object chan_hot_depth_out_file;
  file_object chan_hot_flow_out_file;
  file_object ov_hotstart_file;
  file_object swe_hotstart_file;
  file_object sm_hotstart_file;
  file_object chan_hot_depth_in_file;
  file_object chan_hot_flow_in_file;
  file_object hyd_input_location_file;
  file_object gwflux_location_file;
  file_object gwflux_out_file;
  file_object celldepdis_location_file;
  file_object celldepdis_out_file;
  file_object superlink_junc_location_file;
  file_object superlink_junc_flow_file;
  file_object superlink_node_location_file;
  file_object superlink_node_flow_file;
  file_object lake_output_file;
  file_object dep_location_out_file;
  file_object con_location_out_file;
  file_object mass_location_out_file;
  file_object theta_location_file;
  file_object theta_out_file;
  file_object flood_stream_file;
  file_object total_chan_n_file;
  file_object total_chan_kn_file;
  file_object total_chan_p_file;
  file_object pipe_head_file;
  file_object pipe_tile_file;
  file_object pipe_flow_file;
  file_object contam_input_file;
  file_object optimize_file;  // optimisation output, opened by the event scan
};

// Group 19: working copies of the input paths and the layered-soil switches.
struct input_paths_group {
  std::string elevation_file;
  std::string optimize;
  int multi_layer_on = 0;
  // Working copies of the file names of the project cards.
  std::string watershed_mask_path;  // WATERSHED_MASK
  std::string precip_file_path;     // PRECIP_FILE
  std::string storm_sewer;
  std::string grid_pipe;
  std::string bound_ts;
  std::string nwsrfs_elev_snow;
  std::string overland_lake_map;
  std::string overland_lake_file;
  std::string mapping_table;
  std::string st_mapping_table;
  std::string moisture;
  std::string roughness;
  std::string hmet_path;  // file of the HMET_* format card
  std::string hmet_orog_gages_file;
  std::string links_file;
  std::string nodes;
  std::string channel_input;
  std::string section_table;
  std::string summary;
  std::string outlet_hydro;
  std::string sig_outlet_hydro;
  std::string lake_output;
  std::string vyn_hydro;
  std::string storage_capacity;
  std::string interception_coeff;
  std::string reten_depth;
  std::string conductivity;
  std::string contam_map_file;
  std::string capillary;
  std::string porosity_file;
  std::string pore_index_file;
  std::string albedo_file;
  std::string vheight;
  std::string tcoeff;
  std::string canopy;
  std::string wilting_point;
  std::string residual_sat;
  std::string in_hyd_location;
  std::string in_gwflux_location;
  std::string in_celldepdis_location;
  std::string superlink_junc_location;
  std::string superlink_node_location;
  std::string superlink_junc_flow;
  std::string superlink_node_flow;
  std::string stream_cell;
  std::string out_hyd_location;
  std::string out_gwflux_location;
  std::string out_celldepdis_location;
  std::string out_dep_location;
  std::string out_con_location;
  std::string out_mass_location;
  std::string out_well_location;
  std::string materials;
  std::string soil_layer_input_file;
  std::string soil_type_map;
  std::string overland_depth_location;
  std::string overland_wse_location;
  std::string overland_depths;
  std::string overland_wse;
  std::string in_theta_location;
  std::string out_theta_location;
  std::string evap_out_path;  // "evap_out"
  // Channel hotstart files: the card's name with ".dht" (depths) or ".qht"
  // (discharges).
  std::string write_chan_hot_depth;
  std::string write_chan_hot_flow;
  std::string read_chan_hot_depth;
  std::string read_chan_hot_flow;
  // One flag per block of the mapping-table check pass: 1 when the mapping
  // table supplies that block.
  std::array<int, mapping_block_count> mapping_block_found{};
  // One flag per stream mapping table (roughness, NSM_N, NSM_P, NSM_OTH,
  // NSM_C, dispersion): 1 when the file holds it and its stream map opens.
  std::array<int, 6> stream_table_on{};
};

// One soil type of the layered-soil table, indexed by its soil-type id.
// Every per-layer field holds layers 1 (top) to 3 at elements 1 to 3;
// element 0 is not used. Thicknesses and node spacings are in centimetres.
struct soil_type_record {
  int id = 0;
  std::array<double, 4> ml_param{};           // multi-layer parameter
  std::array<double, 4> ks{};                 // saturated conductivity ("KS")
  std::array<double, 4> theta_s{};            // saturated content, porosity ("THETAS")
  std::array<double, 4> theta_init{};         // initial content ("THETA")
  std::array<double, 4> theta_wp{};           // wilting point ("THETAWP")
  std::array<double, 4> theta_fc{};           // field capacity ("THETAFC")
  std::array<double, 4> theta_r{};            // residual content ("THETAR")
  std::array<double, 4> thickness{};          // layer thickness, cm
  std::array<double, 4> pore_index{};         // pore-size distribution index ("LAM")
  std::array<double, 4> bubbling_pressure{};  // "BP", stored as -abs(value)
  std::array<double, 4> node_spacing{};       // Richards node spacing ("DZ"), cm
  std::array<double, 4> alpha{};              // Havercamp "ALPHA"
  std::array<double, 4> beta{};               // Havercamp "BETA"
  std::array<double, 4> a_hav{};              // Havercamp "AHAV"
  std::array<double, 4> b_hav{};              // Havercamp "BHAV"
  std::array<double, 5> et_params{};          // the type's four ET values, elements 1 to 4
  // Richards node counts of the type: the last node of layers 1, 2 and 3.
  int num1 = 0;
  int num2 = 0;
  int num3 = 0;
};

// Group 22: the soil-type table. It holds every id the layered-soil table
// accepts (1 to 100,000) and grows on demand instead of being allocated whole.
struct soil_types_group {
  static constexpr int max_soil_types = 100000;
  std::vector<soil_type_record> soil_type_params;
};
