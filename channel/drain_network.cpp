// The drain-network step of the time loop: when the drain clock is due,
// the superlink network exchanges water with the cells and the channel
// (channel/superlink_solve.h), the run totals take the volumes, and water
// that came back to the surface or reached the channel wakes the overland
// and channel steps. The network idles through the dry spells of a
// long-term run and wakes when the surface is wet again. Leaky pipes (tile
// drains) under a water table take groundwater in first
// (overland/gw_exchange.h): it enters the network at the superlinks'
// upstream junctions and is booked per cell for the aquifer.
//
// With soil erosion, the water an inlet takes carries the cell's suspended
// sediment with it, class by class in the share of the cell's water it
// took. That sediment leaves the overland books into ov_superlink_sed (the
// event's, per cell) and ov_superlink_sed_run (the run's, per class); the
// network does not route it on.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "channel/channel_steps.h"
#include "channel/superlink_solve.h"
#include "core/errors.h"
#include "overland/gw_exchange.h"
#include "run/model.h"

namespace {

constexpr double seconds_per_day = 86400.0;

std::size_t at(int k) { return static_cast<std::size_t>(k); }

// Every type-999 outfall takes the water surface of its channel node as
// its head.
void outfall_heads_from_channel(model& m) {
  const int N = std::min<int>(m.num_superjunctions, static_cast<int>(m.sjunc_head.size()) - 1);
  for (int j = 1; j <= N; ++j) {
    if (m.inlet_type.empty() || m.inlet_type[0][j] != 999) continue;
    if (at(j) >= m.superlink_chan_con_link.size() || at(j) >= m.superlink_chan_con_node.size()) continue;
    const int link = m.superlink_chan_con_link[at(j)];
    const int node = m.superlink_chan_con_node[at(j)];
    if (link < 1 || node < 1 || link > m.bel.cols() || node > m.bel.rows() || link > m.chan_depth.cols() ||
        node > m.chan_depth.rows())
      continue;
    m.sjunc_head[at(j)] = m.bel[node][link] + m.chan_depth[node][link];
  }
}

// The tile drains' groundwater inflow of the step: each cell's rate (m3/s)
// times dt into the cell's tile volume, which the aquifer gives up, and into
// the run total, in cell order; the rates start again from 0.
void book_tile_inflow(model& m, double dt) {
  const int cells =
      std::min({m.num_cells, static_cast<int>(m.Q_tile_grid.size()) - 1, static_cast<int>(m.vol_tile_grid.size()) - 1});
  for (int c = 1; c <= cells; ++c) {
    double& rate = m.Q_tile_grid[at(c)];
    const double volume = rate * dt;
    m.vol_tile_grid[at(c)] += volume;
    m.vol_gw_to_drains += volume;
    rate = 0.0;
  }
}

// Water back on the surface restarts overland flow; water in the channel
// restarts the channel steps.
void wake_surface_steps(model& m) {
  if (m.drain_flow_on && !m.surface_water_at_start) {
    m.surface_water_at_start = 1;
    m.ov_last_time = m.current_time;
    m.ov_next_time = m.current_time + m.ov_timestep_days;
    if (m.inf_redist_on && !m.inf_redist_ready) m.inf_redist_ready = 1;
    if (m.ov_con_trans) {
      m.con_route_next_time = m.ov_next_time;
      follow_surface_clocks(m, true);
    }
  }
  if (m.sewer_flow_present && !m.chan_active) {
    m.chan_active = 1;
    m.chan_last_time = m.current_time;
    m.chan_next_time = m.current_time + m.chan_timestep_days;
    m.chan_timestep_days = m.ov_timestep_days;
  }
}

// The overland sediment the inlets carry in: true when erosion by class
// is on and its tables cover the cells and classes.
bool inlets_carry_sediment(const model& m) {
  const ov_sediment_record* sp = m.sed_params.get();
  if (!m.sed.soil_erosion || sp == nullptr || sp->erosion_mode != 1) return false;
  const int classes = m.sed.num_sed_classes;
  const block_3d<double>& v = sp->vol_sed;
  return classes >= 1 && !v.empty() && v.planes() >= m.num_cells && v.rows() >= classes &&
         v.cols() >= sed_slot::suspended && !m.ov_superlink_sed.empty() && m.ov_superlink_sed.rows() >= classes &&
         m.ov_superlink_sed.cols() >= m.num_cells && m.ov_superlink_sed_run.size() > at(classes);
}

// Each cell that gave the network water gives it the same share of its
// suspended sediment: the volume taken over the water the cell held when
// the step began (all of it when the cell held none). A cell that got more
// back than it gave keeps its sediment.
void carry_sediment_into_inlets(model& m) {
  ov_sediment_record& s = *m.sed_params;
  const int classes = m.sed.num_sed_classes;
  const double cell_area = m.grid_size * m.grid_size;
  const int cells = std::min({m.num_cells, static_cast<int>(m.cell_sewer_volume.size()) - 1,
                              static_cast<int>(m.drain_depth_before.size()) - 1});
  for (int c = 1; c <= cells; ++c) {
    const double taken = m.cell_sewer_volume[at(c)];
    if (!(taken > 0.0)) continue;
    const double held = cell_area * m.drain_depth_before[at(c)];
    const double share = held > taken ? taken / held : 1.0;
    double moved_total = 0.0;
    for (int k = 1; k <= classes; ++k) {
      double& suspended = s.vol_sed[c][k][sed_slot::suspended];
      const double moved = suspended > 0.0 ? share * suspended : 0.0;
      suspended -= moved;
      m.ov_superlink_sed[k][c] += moved;
      m.ov_superlink_sed_run[at(k)] += moved;
      moved_total += moved;
    }
    s.vol_sed[c][0][sed_slot::suspended] -= moved_total;
  }
}

}  // namespace

void drain_network_step(model& m) {
  if (!m.storm_sewer_on) return;
  if (m.drain_call_count == 0) m.drain_network_active = 1;
  if (!m.drain_network_active) {
    // A long-term run's idle network wakes with the surface.
    if (!(m.surface_water_at_start || m.ov_flow_present || m.raining)) return;
    m.drain_network_active = 1;
    m.sewer_timestep_days = m.sewer_timestep / seconds_per_day;
    m.sewer_last_time = std::min(m.ov_last_time, m.current_time);
    m.sewer_next_time = m.current_time;
  }
  if (m.drain_call_count >= 2 && m.step_days > std::fabs(m.sewer_next_time - m.current_time))
    m.sewer_next_time = m.current_time;
  if (!(m.step_days > std::fabs(m.sewer_next_time - m.current_time))) return;
  const double dt = (m.current_time - m.sewer_last_time) * seconds_per_day;

  if (m.chan_explicit_on && !m.sjunc_head.empty()) outfall_heads_from_channel(m);

  // The pipes' depths exist from the network's first step on: the tiles
  // start taking groundwater in with the second.
  if (m.superlink_tiles_on && m.water_table_on && !m.slink_node_depth.empty()) {
    m.tile_flow_present = 0;
    m.tile_flow_present = tile_drain_exchange(m);
    if (global_error.fatal) return;  // a drain below the aquifer or a flow that is not a number
    book_tile_inflow(m, dt);
  }

  const bool carry_sediment = inlets_carry_sediment(m);
  if (carry_sediment) m.drain_depth_before.assign(m.ov_depth.begin(), m.ov_depth.end());

  superlink_volumes v;
  if (superlink_step(m, m.drain_call_count + 1, dt, v) != 0) {
    // The network that could not be solved is the one of the STORM_SEWER file.
    if (global_error.fatal && global_error.file_path.empty()) global_error.file_path = m.storm_sewer;
    return;
  }
  ++m.drain_call_count;
  m.vol_ov_to_drains += v.inflow - v.tile;  // the tile water is the aquifer's, booked above
  for (int j = 1; j <= m.num_superjunctions; ++j) {
    double& back = m.sjunc_return_vol[at(j)];
    if (m.high_head_release_on || m.inlet_type[0][j] == 888) m.vol_drains_to_ov += back;
    back = 0.0;
  }
  // Without HIGH_HEAD_RELEASE the channel step books the outfall volumes as
  // it routes them.
  if (m.high_head_release_on) m.vol_drains_to_chan += v.to_channel;
  m.vol_drains_final = m.drain_storage_volume;

  m.sewer_last_time = m.current_time;
  m.sewer_next_time = m.current_time + m.sewer_timestep_days;
  wake_surface_steps(m);

  if (m.long_term && !m.surface_water_at_start && !m.ov_flow_present && !m.raining && !m.superlink_tiles_on &&
      (m.drain_storage_volume < 0.001 * m.rain_volume || m.rain_volume == 0.0)) {
    m.drain_network_active = 0;
    m.sewer_timestep_days = m.ov_timestep_days;
    m.sewer_next_time = m.ov_next_time;
  }
  if (carry_sediment) carry_sediment_into_inlets(m);
  std::fill(m.cell_sewer_volume.begin(), m.cell_sewer_volume.end(), 0.0);
}
