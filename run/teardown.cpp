#include "run/teardown.h"

#include "core/errors.h"
#include "core/file_object.h"
#include "quality/nsm_setup.h"
#include "run/model.h"
#include "output/xy_output.h"

void close_all_files(model& m) {
  // The analyzers and their report files: a later run never inherits them.
  m.analyzers.release();
  // The XY point outputs end with their end mark.
  xy_output_close(m.xy_outputs);
  // Groundwater and overland location and output files.
  for (file_object* f : {&m.gw_boundary_file, &m.well_location_file, &m.well_level_file, &m.ov_depth_location_file,
                         &m.ov_depth_out_file, &m.ov_wse_location_file, &m.ov_wse_out_file, &m.gw_hycond_file,
                         &m.gw_porosity_file, &m.water_table_file, &m.aquifer_bottom_file})
    file_close_checked(*f);
  // Soil inputs.
  for (file_object* f : {&m.soil_type_file, &m.soil_layer_file, &m.evap_out_file, &m.moisture_map_file,
                         &m.conductivity_map_file, &m.contam_input_file, &m.capillary_map_file, &m.porosity_map_file,
                         &m.pore_index_map_file, &m.residual_sat_map_file})
    file_close_checked(*f);
  // Weather and land-cover inputs.
  for (file_object* f : {&m.hmet_file, &m.orog_temp_file, &m.albedo_map_file, &m.vheight_map_file,
                         &m.tcoeff_map_file, &m.canopy_map_file, &m.wilting_point_map_file, &m.precip_data_file})
    file_close_checked(*f);
  // Channel, lake and surface inputs.
  for (file_object* f : {&m.links_map_file, &m.stream_cell_file, &m.storage_capacity_file,
                         &m.interception_coeff_map_file, &m.lake_map_file, &m.lake_data_file, &m.reten_depth_map_file,
                         &m.roughness_map_file, &m.channel_input_file})
    file_close_checked(*f);
  // Hotstart files.
  for (file_object* f : {&m.chan_hot_depth_in_file, &m.chan_hot_flow_in_file, &m.chan_hot_flow_out_file,
                         &m.chan_hot_depth_out_file, &m.ov_hotstart_file, &m.chan_hotstart_out_file,
                         &m.sm_hotstart_file})
    file_close_checked(*f);
  // Location inputs and series outputs.
  for (file_object* f :
       {&m.hyd_input_location_file, &m.gwflux_location_file, &m.celldepdis_location_file, &m.hyd_location_file,
        &m.gwflux_out_file, &m.celldepdis_out_file, &m.sig_outlet_hydro_file, &m.superlink_junc_location_file,
        &m.superlink_node_location_file, &m.superlink_junc_flow_file, &m.superlink_node_flow_file,
        &m.lake_output_file, &m.dep_location_out_file, &m.con_location_out_file, &m.mass_location_out_file,
        &m.theta_location_file, &m.theta_out_file})
    file_close_checked(*f);
  // Link and node outputs.
  for (file_object* f : {&m.chan_depth_file, &m.chan_sed_flux_file, &m.chan_stage_file, &m.chan_discharge_file,
                         &m.flood_stream_file, &m.pipe_head_file, &m.pipe_flow_file})
    file_close_checked(*f);
  // Further outputs.
  for (file_object* f : {&m.total_chan_n_file, &m.total_chan_kn_file, &m.total_chan_p_file, &m.daily_output_file})
    file_close_checked(*f);
  // Last the summary, the outlet hydrograph and the remaining inputs.
  for (file_object* f : {&m.summary_file, &m.outlet_hydro_file, &m.swe_hotstart_file, &m.conceptual_gw_file,
                         &m.sacramento_file})
    file_close_checked(*f);
}

// Releases the model and with it the run's lists: its groups are destroyed
// in the reverse order of their declaration, and each member's destructor
// closes its files and reports an array addressed out of range.
void destroy_model(std::unique_ptr<model>& m) {
  // Reports made after the run reach the console only; the summary file goes
  // with the model.
  if (m && report_file == &m->summary_file) report_file = nullptr;
  // The nutrient set goes after the constituent tables that borrow its
  // arrays.
  if (m) release_nsm(*m);
  m.reset();
}
