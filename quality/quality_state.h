// Members of the run's model object owned by the sediment and water-quality
// subsystem: overland constituents and mass balances (group 5), channel and
// lake constituents (group 10), the sediment record (group 12) and channel
// sediment (group 13).
#pragma once
#include <array>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/file_object.h"
#include "quality/chan_wq_work.h"
#include "quality/ov_con_work.h"
#include "quality/soil_con_work.h"

// Group 5: overland constituents and mass balances.
struct overland_constituent_group {
  int ov_con_trans = 0;
  // Per-constituent mass balances; each array bears its own name in the
  // range report made when it is released.
  checked_array<double> precip_conc{"precip_conc"};
  checked_array<double> OV_MASS_INIT{"OV_MASS_INIT"};
  checked_array<double> OV_MASS_FINAL{"OV_MASS_FINAL"};
  checked_array<double> OV_MASS_OUT{"OV_MASS_OUT"};
  checked_array<double> OV_QLAT_MASS{"OV_QLAT_MASS"};
  checked_array<double> OV_MASS_DECAY{"OV_MASS_DECAY"};
  checked_array<double> OV_POINT_MASS{"OV_POINT_MASS"};
  checked_array<double> OV_EXFIL_MASS{"OV_EXFIL_MASS"};
  checked_array<double> OV_PRECIP_MASS{"OV_PRECIP_MASS"};
  checked_array<double> OV_INFIL_MASS{"OV_INFIL_MASS"};
  checked_array<double> OV_MASS_ERROR{"OV_MASS_ERROR"};
  checked_array<double> OV_LAND_MASS{"OV_LAND_MASS"};
  checked_array<double> OV_LAND_MASS_INIT{"OV_LAND_MASS_INIT"};
  checked_array<double> OV_LAND_MASS_FINAL{"OV_LAND_MASS_FINAL"};
  checked_array<double> OV_UPTAKE_MASS{"OV_UPTAKE_MASS"};
  checked_array<double> event_ov_mass_init{"event_ov_mass_init"};
  checked_array<double> event_ov_decay_mass{"event_ov_decay_mass"};
  checked_array<double> event_ov_uptake_mass{"event_ov_uptake_mass"};
  checked_array<double> event_ov_infil_mass{"event_ov_infil_mass"};
  checked_array<double> event_ov_exfil_mass{"event_ov_exfil_mass"};
  checked_array<double> event_ov_qlat_mass{"event_ov_qlat_mass"};
  checked_array<double> event_ov_mass_out{"event_ov_mass_out"};
  checked_array<double> event_ov_point_mass{"event_ov_point_mass"};
  checked_array<double> event_ov_precip_mass{"event_ov_precip_mass"};
  checked_array<double> event_ov_land_mass{"event_ov_land_mass"};
  checked_array<double> event_ov_neg_mass{"event_ov_neg_mass"};
  checked_array<double> ov_out_dmt{"ov_out_dmt"};
  checked_array<double> ov_point_dmt{"ov_point_dmt"};
  checked_array<double> ov_decay_dmt{"ov_decay_dmt"};
  checked_array<double> ov_infil_dmt{"ov_infil_dmt"};
  checked_array<double> ov_uptake_dmt{"ov_uptake_dmt"};
  checked_array<double> ov_nsm_dmt{"ov_nsm_dmt"};
  checked_array<double> ov_nsm_dmt_in{"ov_nsm_dmt_in"};
  checked_array<double> ov_nsm_dmt_out{"ov_nsm_dmt_out"};
  checked_array<double> ov_precip_dmt{"ov_precip_dmt"};
  checked_array<double> ov_exit_mass{"ov_exit_mass"};
  checked_array<double> GLOBAL_MASS_CON_ERROR{"GLOBAL_MASS_CON_ERROR"};
  checked_array<double> GLOBAL_MASS_DECAY{"GLOBAL_MASS_DECAY"};
  checked_array<double> GLOBAL_MASS_INIT{"GLOBAL_MASS_INIT"};
  checked_array<double> GLOBAL_MASS_FINAL{"GLOBAL_MASS_FINAL"};
  checked_array<double> GLOBAL_POINT_SOURCE{"GLOBAL_POINT_SOURCE"};
  checked_array<double> GLOBAL_MASS_OUT{"GLOBAL_MASS_OUT"};
  checked_array<double> GLOBAL_GW_MASS{"GLOBAL_GW_MASS"};
  // Further per-constituent totals (kg, step amounts g) of the overland
  // and soil balances, grown with the list like those above.
  // Overland: mass the sediment-bound source step hands to the dissolved
  // phase (signed), sorbed mass that left through the outlet, and the
  // event's final dissolved, sorbed and undissolved masses.
  checked_array<double> OV_SED_SOURCE_MASS{"OV_SED_SOURCE_MASS"};
  checked_array<double> OV_SED_CONTAM_OUT{"OV_SED_CONTAM_OUT"};
  checked_array<double> event_ov_sed_source_mass{"event_ov_sed_source_mass"};
  checked_array<double> event_ov_sed_contam_out{"event_ov_sed_contam_out"};
  checked_array<double> event_ov_mass_final{"event_ov_mass_final"};
  checked_array<double> event_ov_attached_final{"event_ov_attached_final"};
  checked_array<double> event_ov_land_mass_final{"event_ov_land_mass_final"};  // event_ov_land_mass: at the start
  checked_array<double> ov_sed_source_dmt{"ov_sed_source_dmt"};
  // Soil layers (soil constituent transport): run totals, event totals and
  // the step amounts. infil: mass brought in by infiltration; leach: down
  // to the water table; gw_in: up from it; exfil: lost to exfiltration;
  // uptake: taken up; exch_out / exch_in: exchanged with the surface water
  // (out of / into the soil); sed: eroded (-) or deposited (+) with the
  // sediment.
  checked_array<double> SOIL_MASS_FINAL{"SOIL_MASS_FINAL"};
  checked_array<double> SOIL_INFIL_MASS{"SOIL_INFIL_MASS"};
  checked_array<double> SOIL_LEACH_MASS{"SOIL_LEACH_MASS"};
  checked_array<double> SOIL_GW_IN_MASS{"SOIL_GW_IN_MASS"};
  checked_array<double> SOIL_EXFIL_MASS{"SOIL_EXFIL_MASS"};
  checked_array<double> SOIL_DECAY_MASS{"SOIL_DECAY_MASS"};
  checked_array<double> SOIL_UPTAKE_MASS{"SOIL_UPTAKE_MASS"};
  checked_array<double> SOIL_EXCH_OUT_MASS{"SOIL_EXCH_OUT_MASS"};
  checked_array<double> SOIL_EXCH_IN_MASS{"SOIL_EXCH_IN_MASS"};
  checked_array<double> SOIL_SED_MASS{"SOIL_SED_MASS"};
  checked_array<double> SOIL_MASS_ERROR{"SOIL_MASS_ERROR"};
  checked_array<double> event_soil_mass_init{"event_soil_mass_init"};
  checked_array<double> event_soil_mass_final{"event_soil_mass_final"};
  checked_array<double> event_soil_infil_mass{"event_soil_infil_mass"};
  checked_array<double> event_soil_leach_mass{"event_soil_leach_mass"};
  checked_array<double> event_soil_gw_in_mass{"event_soil_gw_in_mass"};
  checked_array<double> event_soil_exfil_mass{"event_soil_exfil_mass"};
  checked_array<double> event_soil_decay_mass{"event_soil_decay_mass"};
  checked_array<double> event_soil_uptake_mass{"event_soil_uptake_mass"};
  checked_array<double> event_soil_exch_out_mass{"event_soil_exch_out_mass"};
  checked_array<double> event_soil_exch_in_mass{"event_soil_exch_in_mass"};
  checked_array<double> event_soil_sed_mass{"event_soil_sed_mass"};
  checked_array<double> soil_infil_dmt{"soil_infil_dmt"};
  checked_array<double> soil_leach_dmt{"soil_leach_dmt"};
  checked_array<double> soil_gw_in_dmt{"soil_gw_in_dmt"};
  checked_array<double> soil_uptake_dmt{"soil_uptake_dmt"};
  checked_array<double> soil_sed_dmt{"soil_sed_dmt"};
  checked_array<int> constituent_type{"constituent_type"};
  double kinetics_timestep_factor = 1.0;
  double mixing_layer_depth = 40.0;
  checked_array<double> water_soil_partition_coef{"water_soil_partition_coef"};
  array_3d<double> soil_mass;
  array_3d<double> soil_conc;
  int con_sweep_flag = 1;
  int num_contam_table = -1;  // -1: the number of contaminants is not given yet
  // The constituent list: contaminants (type 1), the nutrient species (2)
  // and the four extra nutrient entries (3), positions 1 to num_contam.
  int num_contam = 0;
  int num_nsm_contam = 0;
  int contam_on = 0;  // the contaminant table of the mapping table is read
  std::vector<std::string> contam_names;         // 1-based display names
  std::vector<std::string> contam_output_names;  // 1-based output file names
  std::vector<std::string> contam_index_maps;    // 1-based index-map files
  // Per-constituent rows of per-cell values (row i for constituent i, cells
  // 1 to num_cells). The eight per-cell columns of the contaminant table go,
  // in table order, to contam_disp, contam_decay (per day on reading, per
  // second after set-up), contam_uptake (likewise), contam_load,
  // contam_conc (initial overland concentration), soil_init_conc (initial
  // soil concentration; the initial soil mass after set-up),
  // contam_exchange and contam_column_8.
  array_2d<double> contam_conc;  // overland concentration, g/m3
  array_2d<double> contam_mass;  // overland dissolved mass, g
  array_2d<double> contam_disp;
  array_2d<double> contam_decay;
  array_2d<double> contam_uptake;
  array_2d<double> contam_load;
  array_2d<double> soil_init_conc;
  array_2d<double> contam_exchange;
  array_2d<double> contam_column_8;
  array_2d<double> soil_decay;           // soil decay rate, per second
  array_2d<double> ov_sed_contam_mass;   // sediment-bound constituents only
  array_2d<double> soil_sed_contam_mass;
  std::vector<double> contam_map;      // CONTAM_MAP load per cell
  std::vector<double> ov_source_rate;  // overland point-source inflow per cell, m3/s
  // Soil layers that carry constituents: thickness and bottom depth of each
  // layer (m), and per cell and layer the water and saturated contents.
  int num_soil_con_layers = 0;
  checked_array<double> soil_layer_thick{"soil_layer_thick"};
  checked_array<double> soil_layer_bottom{"soil_layer_bottom"};
  block_2d<double> soil_layer_theta;   // [cell][layer] ("THETA")
  block_2d<double> soil_layer_thetas;  // [cell][layer] ("THETAS")
  // Suspended sediment volumes of the sediment-bound constituents,
  // [cell][class].
  block_2d<double> ov_sed_vol_qsx;
  block_2d<double> ov_sed_vol_qsy;
  block_2d<double> ov_sed_vol_susp;
  block_2d<double> ov_vol_sed_susp;
  // Per class (class 0 the sum): sediment volume that left through the
  // outlet since the sediment-bound source step last ran, m3.
  std::vector<double> ov_sed_vol_outlet;
  int soil_con_trans = 0;
  int soil_static_conc = 0;
  int sediment_contam = 0;
  double ov_decay_coef = 0.0;
  double ov_disp_coef = 0.0;
  double ov_mass_load = 0.0;
  double ov_uptake_rate = 0.0;
  // Clocks of the constituent steps: soil constituents, sediment-bound
  // sources, soil exchange and overland constituents, then the routing step
  // that follows overland or channel flow.
  std::array<double, 4> con_next_times{};
  std::array<double, 4> con_last_times{};  // when each of those last ran
  double con_step_seconds = 0.0;
  double con_step_days = 0.0;
  double con_route_next_time = 0.0;
  // Per-cell exchange with the soil and groundwater.
  std::vector<double> ov_infil_vol;   // infiltrated volume of the interval, m3
  std::vector<double> ov_exfil_vol;   // exfiltrated volume, m3
  std::vector<double> soil_exchange_vol;  // exchange with the soil constituents, m3
  array_2d<double> ov_exchange_mass;  // [constituent][cell], g
  array_2d<double> gw_conc;           // [constituent][cell] groundwater concentration, g/m3
  ov_con_work ov_con;       // the overland constituent steps' own state
  soil_con_work soil_con;   // the soil constituent step's own state
};

// Group 10: channel and lake constituents.
struct channel_constituent_group {
  int chan_con_trans = 0;
  double chan_decay_coef_card = 0.0;
  double chan_disp_coef = 0.0;
  double init_chan_conc = 0.0;
  // Per constituent (row) over the channel positions node + link x
  // nodes_dim (1 to linknode_size), made by the channel set-up: dissolved
  // concentration (g/m3), dissolved mass (g) and dispersion coefficient.
  array_2d<double> chan_conc_table;
  array_2d<double> chan_mass_table;
  array_2d<double> chan_disp_table;
  // [constituent][position], zero-filled by the channel set-up.
  block_2d<double> chan_nsm_source;       // nutrient source term
  block_2d<double> q_node_mass;           // mass carried by the node's discharge
  block_2d<double> chan_point_mass_flux;  // point-source mass brought in
  block_2d<double> conc_qlat;             // concentration of the lateral inflow
  block_2d<double> chan_qlat_mass;        // mass of the lateral inflow
  block_2d<double> chan_decay_coef;       // decay coefficient, per second
  block_2d<double> chan_disp;             // dispersion coefficient
  block_2d<double> chan_mass;             // dissolved mass
  block_2d<double> chan_gw_mass;          // mass exchanged with groundwater
  block_2d<double> dissolved_chan_flux;   // dissolved mass flux
  block_2d<double> qriv_mass;             // mass of the stream-aquifer exchange (stream loss)
  // [constituent][lake], zero-filled by the channel set-up when lakes exist.
  block_2d<double> lake_conc;               // g/m3
  block_2d<double> lake_mass;               // g
  block_2d<double> lake_nsm_source;         // nutrient source term
  block_2d<double> lake_decay_coef;         // per second
  block_2d<double> lake_chan_inflow_mass;   // from the channels
  block_2d<double> lake_ov_inflow_mass;     // from the overland cells
  block_2d<double> lake_point_mass;         // from point sources
  block_2d<double> lake_decay_mass;         // lost to decay
  block_2d<double> lake_precip_mass;        // from rain
  block_2d<double> lake_gw_mass;            // exchanged with groundwater
  block_2d<double> lake_chan_outflow_mass;  // to the channels
  block_2d<double> lake_chan_exchange_mass; // net exchange with the channels
  // Sediment-bound constituents in the channels, [constituent][position]:
  // dissolved plus attached mass of a node, its dissolved share, the mass
  // to move from the attached to the dissolved phase (negative: the
  // reverse) and the attached mass flux (g/s, output).
  block_2d<double> chan_tot_node_mass;
  block_2d<double> chan_node_fraction_dissolved;
  block_2d<double> chan_node_sed_source_mass;
  block_2d<double> attached_chan_flux;
  // [constituent][position][class]: attached mass the overland sediment
  // brought in, and attached concentration per unit sediment volume.
  block_3d<double> chan_qlat_sed_mass;
  block_3d<double> chan_sed_contam_node_conc;
  // The same per lake, [constituent][lake] (class tables [constituent]
  // [lake][class]).
  block_2d<double> lake_tot_mass;
  block_2d<double> lake_fraction_dissolved;
  block_2d<double> lake_sed_contam_source;  // attached to dissolved, applied by the routing
  block_2d<double> chan_lake_sed_source;    // attached mass the channels brought
  block_2d<double> ov_lake_sed_source;      // attached mass overland flow brought
  block_2d<double> lake_settled_sed_mass;
  block_3d<double> lake_sed_contam_conc;
  // Work of the attached fluxes (g): what each channel position and each
  // lake can still give in the interval.
  std::vector<double> sorbed_left;
  std::vector<double> lake_sorbed_left;
  // Per lake: rain volume on the lake since the last lake-rain update (m3);
  // per cell: lake seepage volume since the last exchange (m3).
  std::vector<double> lake_precip_volume;
  std::vector<double> lake_seep_cell_volume;
  chan_wq_work chan_wq;  // clocks, intervals and work arrays of the channel steps
  // Per-constituent event (event_ prefix) and run totals of the channels
  // and lakes, kg; grown with the constituent list.
  checked_array<double> event_chan_mass_out{"event_chan_mass_out"};
  checked_array<double> CHAN_MASS_OUT{"CHAN_MASS_OUT"};
  checked_array<double> event_chan_point_mass{"event_chan_point_mass"};
  checked_array<double> CHAN_POINT_MASS{"CHAN_POINT_MASS"};
  // What the channel withdrawals (POINTSOURCE series, CHAN_POINT_INPUT
  // points) took with their water: dissolved, and sorbed on the wash load.
  checked_array<double> event_chan_point_loss{"event_chan_point_loss"};
  checked_array<double> CHAN_POINT_LOSS{"CHAN_POINT_LOSS"};
  checked_array<double> event_chan_attached_point_loss{"event_chan_attached_point_loss"};
  checked_array<double> CHAN_ATTACHED_POINT_LOSS{"CHAN_ATTACHED_POINT_LOSS"};
  checked_array<double> event_chan_decay_mass{"event_chan_decay_mass"};
  checked_array<double> CHAN_MASS_DECAY{"CHAN_MASS_DECAY"};
  checked_array<double> event_chan_qlat_mass{"event_chan_qlat_mass"};
  checked_array<double> CHAN_QLAT_MASS{"CHAN_QLAT_MASS"};
  checked_array<double> event_chan_gw_mass{"event_chan_gw_mass"};
  checked_array<double> CHAN_GW_MASS{"CHAN_GW_MASS"};
  checked_array<double> event_chan_nsm_source_mass{"event_chan_nsm_source_mass"};
  checked_array<double> CHAN_NSM_SOURCE_MASS{"CHAN_NSM_SOURCE_MASS"};
  checked_array<double> GLOBAL_NSM_SOURCE_MASS{"GLOBAL_NSM_SOURCE_MASS"};
  checked_array<double> event_chan_nsm_sink_mass{"event_chan_nsm_sink_mass"};
  checked_array<double> CHAN_NSM_SINK_MASS{"CHAN_NSM_SINK_MASS"};
  checked_array<double> GLOBAL_NSM_SINK_MASS{"GLOBAL_NSM_SINK_MASS"};
  checked_array<double> event_chan_sed_source_mass{"event_chan_sed_source_mass"};
  checked_array<double> CHAN_SED_SOURCE_MASS{"CHAN_SED_SOURCE_MASS"};
  checked_array<double> event_lake_chan_inflow_mass{"event_lake_chan_inflow_mass"};
  checked_array<double> LAKE_CHAN_INFLOW_MASS{"LAKE_CHAN_INFLOW_MASS"};
  checked_array<double> event_lake_chan_outflow_mass{"event_lake_chan_outflow_mass"};
  checked_array<double> LAKE_CHAN_OUTFLOW_MASS{"LAKE_CHAN_OUTFLOW_MASS"};
  checked_array<double> event_lake_point_mass{"event_lake_point_mass"};
  checked_array<double> LAKE_POINT_MASS{"LAKE_POINT_MASS"};
  checked_array<double> event_lake_decay_mass{"event_lake_decay_mass"};
  checked_array<double> LAKE_DECAY_MASS{"LAKE_DECAY_MASS"};
  checked_array<double> event_lake_gw_mass{"event_lake_gw_mass"};
  checked_array<double> LAKE_GW_MASS{"LAKE_GW_MASS"};
  checked_array<double> event_lake_precip_mass{"event_lake_precip_mass"};
  checked_array<double> LAKE_PRECIP_MASS{"LAKE_PRECIP_MASS"};
  checked_array<double> GLOBAL_PRECIP_MASS{"GLOBAL_PRECIP_MASS"};
  checked_array<double> event_lake_exchange_mass{"event_lake_exchange_mass"};
  checked_array<double> LAKE_EXCHANGE_MASS{"LAKE_EXCHANGE_MASS"};
  checked_array<double> event_lake_ov_inflow_mass{"event_lake_ov_inflow_mass"};
  checked_array<double> LAKE_OV_INFLOW_MASS{"LAKE_OV_INFLOW_MASS"};
  // The event's change of the dissolved mass the cells have given the
  // channel lakes and the lakes have not yet taken in (kg): minus what was
  // on its way at the event's start, plus what is at its end.
  checked_array<double> event_lake_ov_in_transit{"event_lake_ov_in_transit"};
  checked_array<double> LAKE_NSM_SOURCE_MASS{"LAKE_NSM_SOURCE_MASS"};
  checked_array<double> LAKE_NSM_SINK_MASS{"LAKE_NSM_SINK_MASS"};
  checked_array<double> event_lake_sed_contam_source_mass{"event_lake_sed_contam_source_mass"};
  checked_array<double> LAKE_SED_CONTAM_SOURCE_MASS{"LAKE_SED_CONTAM_SOURCE_MASS"};
  checked_array<double> event_chan_attached_mass_out{"event_chan_attached_mass_out"};
  checked_array<double> CHAN_ATTACHED_MASS_OUT{"CHAN_ATTACHED_MASS_OUT"};
  checked_array<double> event_chan_lake_sed_contam_mass{"event_chan_lake_sed_contam_mass"};
  checked_array<double> CHAN_LAKE_SED_CONTAM_MASS{"CHAN_LAKE_SED_CONTAM_MASS"};
  checked_array<double> event_ov_lake_sed_contam_mass{"event_ov_lake_sed_contam_mass"};
  checked_array<double> OV_LAKE_SED_CONTAM_MASS{"OV_LAKE_SED_CONTAM_MASS"};
  // Masses in the channels and lakes at the run's and the event's start and
  // end (dissolved, kg), for the summaries; the attached ones are the mass
  // sorbed to the channels' suspended sediment (sediment-bound constituents).
  checked_array<double> CHAN_MASS_INIT{"CHAN_MASS_INIT"};
  checked_array<double> CHAN_MASS_FINAL{"CHAN_MASS_FINAL"};
  checked_array<double> CHAN_ATTACHED_MASS_FINAL{"CHAN_ATTACHED_MASS_FINAL"};
  // Sorbed to the lakes' suspended sediment at the run's end, and settled
  // with the lakes' sediment over the run (sediment-bound constituents).
  checked_array<double> LAKE_ATTACHED_MASS_FINAL{"LAKE_ATTACHED_MASS_FINAL"};
  checked_array<double> LAKE_SETTLED_SORBED_MASS{"LAKE_SETTLED_SORBED_MASS"};
  checked_array<double> LAKE_MASS_INIT{"LAKE_MASS_INIT"};
  checked_array<double> LAKE_MASS_FINAL{"LAKE_MASS_FINAL"};
  checked_array<double> event_chan_mass_init{"event_chan_mass_init"};
  checked_array<double> event_chan_mass_final{"event_chan_mass_final"};
  checked_array<double> event_chan_attached_final{"event_chan_attached_final"};
  checked_array<double> event_lake_mass_init{"event_lake_mass_init"};
  checked_array<double> event_lake_mass_final{"event_lake_mass_final"};
};

// Group 12: the embedded sediment record.
struct sediment_record {
  int soil_erosion = 0;
  int adjust_channel_bed_on = 0;
  int num_sed_classes = 0;
  int num_fine_classes = 0;
  int num_sand_classes = 0;
  // The sediment outputs opened by the sediment set-up.
  file_object vol_sed_susp_file;
  file_object max_sed_flux_file;
  file_object outlet_sed_flux_file;
  file_object outlet_sed_tss_file;
  file_object in_sed_loc_file;
  file_object out_sed_loc_file;
  file_object out_tss_loc_file;
};

// Slots of the overland sediment record's vol_sed and sed_fract tables.
namespace sed_slot {
constexpr int soil = 1;
constexpr int suspended = 2;
constexpr int deposited = 3;
constexpr int outlet = 4;
}  // namespace sed_slot

// The overland sediment record, made by the sediment set-up (SOIL_EROSION).
// Per-class arrays are 1-based by class; per-cell arrays by cell; [cell]
// [class] tables keep the sum of the classes in class 0.
struct ov_sediment_record {
  int erosion_formula = 0;  // SOIL_EROSION value (less 10 in mode 2)
  int erosion_mode = 1;     // 2: sediments are carried as constituents
  double sand_size = 0.0;   // mm
  double silt_size = 0.0;
  double clay_size = 0.0;
  double water_temp = 0.0;  // degrees C, never below 0
  double sed_porosity = 0.0;
  double water_viscosity = 0.0;  // kinematic, m2/s
  // Per class.
  std::vector<double> spec_grav;
  std::vector<double> part_diam;  // mm
  std::vector<double> f_bind;
  std::vector<std::string> class_names;
  std::vector<double> sed_density;    // g/m3
  std::vector<double> fall_velocity;  // m/s
  std::vector<int> sed_class;  // fine classes in class order, then sand classes
  // Sediment that left through the outlet in the last erosion call (all
  // classes), m3: the outlet sediment series divides it by the step.
  double outlet_step_volume = 0.0;
  // The event's sediment through the outlet (all classes): its volume, m3,
  // and its largest discharge over one erosion call, m3/s. Cleared at each
  // event start.
  double event_outlet_volume = 0.0;
  double event_outlet_peak = 0.0;
  // Per cell.
  std::vector<double> qsx;
  std::vector<double> qsy;
  std::vector<double> splash_K;
  std::vector<double> sed_K;
  std::vector<double> detach_coef;
  std::vector<double> detach_crit;
  std::vector<double> detach_exp;
  std::vector<double> tot_sed;
  // The per-cell values the sediment maps write, gathered by the erosion
  // step: sediment flux out of the cell (m3/s), net volume deposited minus
  // eroded (m3) and suspended volume (m3).
  std::vector<double> ov_qsmax_total;  // MAX_SED_FLUX
  std::vector<double> ov_net_sed;      // NET_SED_VOLUME
  std::vector<double> ov_conc;         // VOL_SED_SUSP
  // [cell][class], class 0 the sum.
  block_2d<double> ov_qsmax;   // MAX_SED_FLUX: flux out of the cell in the step, m3/s
  block_2d<double> ov_qsconc;  // VOL_SED_SUSP: suspended volume after the step, m3
  block_2d<double> ov_qsvol;   // cumulative deposited minus eroded, m3
  // [cell][class][slot], slots 0 to 4. vol_sed: 1 eroded soil (negative),
  // 2 suspended, 3 deposited on the surface, 4 cumulative through the
  // outlet, in m3; class 0 the totals; cell 0 is the outside of the grid.
  // sed_fract: 1 the soil's class fractions, 2 those of the suspended and
  // 3 those of the deposited volume.
  block_3d<double> vol_sed;
  block_3d<double> sed_fract;
  // Work arrays of the erosion step, sized with the record: per cell the
  // water-surface slopes toward the right and lower neighbours and the
  // cell's outflow discharge (m3/s), per class the settled fraction.
  std::vector<double> face_slope_x;
  std::vector<double> face_slope_y;
  std::vector<double> cell_outflow;
  std::vector<double> settle_fraction;
  // [cell][class]: deposited - eroded volumes the hand-over of the overland
  // step had already booked when the sediment-bound constituent step keeps
  // ov_sed_vol_eroded / ov_sed_vol_deposited over several calls (sized on
  // the first such call).
  block_2d<double> booked_net;
};
struct sediment_group {
  sediment_record sed;
  // Overland sediment state by class (made by the sediment set-up).
  std::vector<int> sand;                 // per class: 1 sand, 0 fine
  std::vector<double> GLOBAL_MASS_SED;   // per class
  std::vector<double> GLOBAL_VOL_SED;    // per class
  block_2d<double> ov_sed_conc;          // [cell][class], g/m3
  block_2d<double> ov_sed_vol_deposited; // [cell][class], m3
  block_2d<double> ov_sed_vol_eroded;    // [cell][class], m3
  int ov_bed_update_on = 0;              // net deposition changes the ground elevation
  block_2d<double> ov_superlink_sed;     // [class][cell], with storm drains: the event's, m3
  std::vector<double> ov_superlink_sed_run;  // per class: into the storm drains over the run, m3
  block_2d<double> chan_superlink_sed;   // [class][cell], with storm drains and explicit channels
};

// Sediment volumes booked by the channel sediment step, m3: per class (by
// class number, slot 0 the fine classes) what the overland cells gave the
// channels; sand and wash load through the outlet; per lake [lake][m] (fine
// class m, slot 0 the total) the suspended exchange with the channels and
// the volume settled, and [lake][class] (slot 0 the fine classes) the net
// overland inflow.
struct chan_sediment_books {
  std::vector<double> inflow;
  double sand_outlet = 0.0;
  double wash_outlet = 0.0;
  double wash_withdrawn = 0.0;  // taken along by the channel withdrawals
  block_2d<double> lake_to_chan;
  block_2d<double> chan_to_lake;
  block_2d<double> settled;
  block_2d<double> from_overland;
};

// Group 13: channel sediment.
struct channel_sediment_group {
  int chan_sed_on = 0;
  int chan_sed_scheme = 0;  // channel sediment transport scheme (1: the bed is updated in bel)
  // The event's two sediment results for the optimisation output: the
  // largest wash-load discharge through the outlet, m3/s, and the wash-load
  // volume through it, m3 (without channel sediment routing, all the
  // sediment that left the grid at the outlet).
  double event_sed_result_a = 0.0;
  double event_sed_result_b = 0.0;
  // Bed sand by node, [node][link][k]: k = 0 the total, k = class + 1 by class, m3.
  block_3d<double> ch_sand_vol;
  double chan_sand_init_total = 0.0;  // bed sand of the erodible links at the start, m3
  // Made zero-filled by the channel set-up with channel sediment on.
  block_3d<double> ch_wash_vol;      // [node][link][class] suspended volume, m3
  block_3d<double> qlat_sed;         // [node][link][class] lateral sediment inflow of the step, m3
  block_3d<double> qlat_tot_sed;     // [node][link][class] lateral sediment inflow, running total, m3
  block_2d<double> SS_node_conc;     // [position][class] suspended concentration
  block_2d<double> SS_node_conc_vol; // [position][class] volumetric suspended concentration
  block_2d<double> chan_sed_conc;    // [position][class] mass concentration, g/m3
  block_2d<double> qsmax;            // [position][class] sediment discharge, m3/s
  block_2d<double> qsmax_total;      // [node][link] sediment discharge summed for the output
  // [position][fine class] wash load the channel withdrawals took since the
  // sediment-bound step last took the mass sorbed on it along, m3 (with
  // SEDIMENT_CONTAM and CHAN_CON_TRANS).
  block_2d<double> wash_withdrawn_class;
  // Sediment exchanged between overland cells and channel lakes (sized by
  // the lake sediment set-up): [lake][j] the volumetric concentration of the
  // j-th fine class (sed_class order) in the lake and the volume it gave to
  // overland cells, [lake][class] the volume overland flow brought the lake
  // (net of what the lake gave back), m3.
  block_2d<double> SS_conc_vol_lake;
  block_2d<double> SS_vol_lake_to_overland;
  block_2d<double> sed_vol_overland_to_lake;
  // Lowest bed elevation the cross-section update lets a node reach,
  // [node][link], m; set on its first call of the run.
  block_2d<double> min_bel;
  // The moved elevations of one node's pairs while its cross section
  // follows the bed (largest pair count + 2), sized on the first call.
  std::vector<double> xsec_work_y;
  // Sand transport (per sand class s = 1..num_sand_classes, slot 0 the
  // total): sand deposited in each lake [lake][s] (m3), the sand discharge
  // leaving at the outlet in the step (m3/s), the lateral sand the network
  // received (m3); and the transport capacity of each position in the step
  // (m3/s, signed by the flow), one value per position.
  block_2d<double> lake_depo_vol;
  std::vector<double> sand_outflow;
  std::vector<double> sand_inflow_total;
  std::vector<double> bed_load;
  std::vector<double> sand_move_work;  // per sand class: the volume of one move
  // Suspended fine sediment (per fine class m = 1..num_fine_classes in
  // sed_class order, slot 0 the total): the outlet discharge (m3/s), and per
  // lake [lake][m] the suspended volume, mass concentration (g/m3), the
  // exchange with the channels and the volume settled in the step (m3).
  std::vector<double> fine_outflow;
  block_2d<double> SS_vol_lake;
  block_2d<double> SS_conc_lake;
  block_2d<double> SS_vol_chan_to_lake;
  block_2d<double> SS_vol_lake_to_chan;
  block_2d<double> SS_vol_lake_settled;
  std::vector<double> volm;           // settling volume rate of the current lake, per fine class
  std::vector<int> num_lake_cells;    // cells of each lake, recounted each step
  // Work arrays of the fine-sediment routing: [position][m] fluxes and
  // concentrations, and [node][link][class] volumes.
  block_2d<double> advect_flux;
  block_2d<double> temp_conc;
  block_2d<double> temp_flux;
  block_3d<double> temp_mass;
  // What is left of each node's (per position) and each lake's volume of
  // the class being routed while the fluxes draw on it.
  std::vector<double> fine_node_left;
  std::vector<double> fine_lake_left;
  // (outputs: channel sediment totals for the summaries go here)
  // Sediment books of the run (chan_sed_run) and of the event
  // (chan_sed_event, cleared at each event start), m3.
  chan_sediment_books chan_sed_run;
  chan_sediment_books chan_sed_event;
  // At the event's start: the bed sand and suspended wash load of the
  // channels, and per lake its suspended volume and the sand in its bed, m3.
  double event_chan_sand_init = 0.0;
  double event_wash_init = 0.0;
  std::vector<double> event_lake_ss_init;
  std::vector<double> event_lake_depo_init;
  double event_wash_peak = 0.0;  // largest wash-load discharge at the outlet in the event, m3/s
};
