// The grid-input dispatcher: reads the spatial inputs of the project in
// their fixed order, deriving what lies between two readers, and stops at
// the first fatal error (the driver's check then ends the run).
#include <algorithm>

#include "core/arrays.h"
#include "core/errors.h"
#include "run/model.h"
#include "input/bands.h"
#include "input/boundaries.h"
#include "input/cell_arrays.h"
#include "input/depressions.h"
#include "input/grid_map.h"
#include "input/grid_readers.h"
#include "input/input_steps.h"
#include "input/lakes_lowspots.h"
#include "input/lumped_files.h"
#include "input/quality_inputs.h"
#include "input/superlink_pipes.h"
#include "input/surface_maps.h"
#include "input/value_ranges.h"
#include "input/watershed_mask.h"
#include "channel/channel_setup.h"
#include "channel/superlink_input.h"
#include "output/xy_boundary_cells.h"
#include "quality/nsm_setup.h"

namespace {

bool stopped() { return global_error.fatal == 1; }

// Runs the readers in order until one leaves a fatal error.
template <class... Readers>
bool run_readers(model& m, Readers... readers) {
  bool ok = true;
  ((ok = ok && (readers(m), !stopped())), ...);
  return ok;
}

}  // namespace

void read_grid_inputs(model& m) {
  // The numbered mask and the scratch cell grid, each with a border ring,
  // once the mask file agrees with the grid they are sized for.
  if (!mask_file_fits_grid(m)) return;
  const std::size_t elements = mask_elements(m.grid_rows, m.grid_cols);
  const auto items = static_cast<long long>(elements);
  allocation_batch grids;
  grids.add("mask", items, [&m, elements] { assign_zeroed(m.mask, elements); });
  grids.add("data", items, [&m, elements] { assign_zeroed(m.data, elements); });
  if (!grids.run()) return;

  read_watershed_mask(m);
  if (stopped()) return;
  if (m.num_cells > 0) {
    allocation_batch cell_values;
    cell_values.zeroed_1d(m.elev, m.num_cells, "elev");
    cell_values.zeroed_1d(m.map_out_values, m.num_cells, "map_out_values");
    if (!cell_values.run()) return;
  }

  if (!run_readers(m, read_elevation_and_outlet, check_elevation_range, alloc_grid_arrays, read_dike_map, read_wetland_map,
                   read_overland_boundary, read_infiltration_params, read_groundwater_inputs,
                   open_sacramento_file, open_conceptual_gw_file, read_link_map, read_snow_bands,
                   alloc_snow_cell_state))
    return;

  if (m.orogvar_hmet) {
    m.orog_gage_elev = m.hmet_elev_gage_on ? m.run_params.hmet_elev_gage : 0.0;
    m.orog_lapse_rate = m.hmet_lapse_rate_on ? m.run_params.hmet_lapse_rate : -5.0;
  }

  if (!run_readers(m, read_interception, read_overland_lakes, read_retention, read_roughness, check_surface_soil_ranges,
                   setup_snow_roughness, read_overland_blockage, check_quality_cards, read_sediment_tables, read_contaminant_inputs, read_theta_locations))
    return;

  if (m.chan_sed_trans == 1) m.chan_sed_requested = 1;

  if (m.richards_on || m.gw_on || m.chan_explicit_on) {
    const int count = std::max({m.num_cells, m.linknode_size, m.richards_node_count});
    if (!alloc_1d_double(m.PHEADOLD, count, "PHEADOLD") && count > 0) return;
  }

  if (!run_readers(m, read_snow_and_hotstart, check_hotstart_range, read_soil_moisture_hotstart)) return;

  if (m.nutrients) {
    if (m.nsm) m.nsm->cell_count = m.num_cells;
    if (m.nsm) read_aquatic_env_file(m.nsm->aq, m);
    // Only a fatal error ends the set-up here; a warning has been reported
    // and the set-up goes on.
    if (global_error.code != 0) report_error(&global_error);
    if (stopped()) return;
    alloc_nsm_overland(m);
    if (stopped()) return;
    add_constituents(m, 9, m.num_cells, 1);
    if (stopped()) return;
    assign_constituent_params(m);
    if (stopped()) return;
    assign_nsm_gw_params(m);
    init_nsm_overland(m);
    if (stopped()) return;
    m.ov_con_trans = 1;
    m.any_con_trans = 1;
  }

  if (!run_readers(m, read_channel_inputs, read_superlink_pipes)) return;

  if (m.storm_sewer_on && m.chan_explicit_on) link_superlink_outlets(m);
  if (m.nutrients && m.soil_con_trans) assign_nsm_soil_params(m);
  if (m.q3_params != nullptr && m.run_params.q3_fluxes_on) q3_read_seg_map(m);
  if (stopped()) return;
  // Every cell where water leaves the surface is known now.
  check_trapped_water(m);
}
