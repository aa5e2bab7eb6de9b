// The channel constituent steps on small hand-made networks: decay of a
// still channel, the outlet and groundwater masses, the sediment-bound
// books across a junction and through a lake, and the overland cells'
// exchange with a channel lake.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "input/grid_map.h"
#include "input/grid_readers.h"
#include "quality/chan_con_steps.h"
#include "quality/ov_con_transport.h"
#include "quality/ov_partition.h"
#include "quality/quality_steps.h"
#include "tests/channel/channel_fixture.h"
#include "tests/overland/overland_fixture.h"

namespace {

int pos(const model& m, int node, int link) { return node + link * m.nodes_dim; }

// `nc` constituents of `type` on the channel positions of m, wet nodes of
// area 2 m2 at concentration 5 g/m3.
void channel_constituents(model& m, int nc, int type) {
  const int p = m.linknode_size;
  m.chan_con_trans = 1;
  add_constituents(m, nc, 1, 0);
  for (int c = 1; c <= nc; ++c) m.constituent_type[c] = type;
  add_array_rows(m.chan_conc_table, nc, p);
  add_array_rows(m.chan_mass_table, nc, p);
  for (block_2d<double>* a : {&m.chan_mass, &m.chan_decay_coef, &m.chan_gw_mass}) a->reset(nc, p);
  for (int l = 1; l <= m.num_links; ++l)
    for (int j = 1; j <= m.nx[l]; ++j) {
      m.area[j][l] = m.area_old[j][l] = 2.0;
      for (int c = 1; c <= nc; ++c) {
        m.chan_conc_table[c][pos(m, j, l)] = 5.0;
        m.chan_mass_table[c][pos(m, j, l)] = 5.0 * 2.0 * m.dx[l];
      }
    }
}

// First-order decay of a still channel over x seconds: V x C x k x x at
// every node, V from the smaller of the two areas; only contaminants
// (type 1) decay, nutrient species and soil-only entries do not.
TEST(ChannelConstituentSteps, DecayIsVolumeTimesConcentrationTimesRateForContaminantsOnly) {
  for (const int type : {1, 2, 3}) {
    SCOPED_TRACE(type);
    auto m = one_link(3);
    channel_constituents(*m, 1, type);
    m->contam_on = 1;
    for (int j = 1; j <= 3; ++j) m->chan_decay_coef[1][pos(*m, j, 1)] = 1e-5;
    m->area_old[2][1] = 1.5;
    m->chan_wq.decay_next_time = m->current_time;
    m->chan_wq.decay_last_time = m->current_time - 60.0 / day;
    m->kinetics_timestep_factor = 2.0;
    channel_decay_step(*m);
    // The clock moves on whatever the constituent (Julian days carry it, so
    // the interval is 60 s to within their rounding).
    const double x = m->chan_wq.decay_interval;
    EXPECT_NEAR(x, 60.0, 1e-4);
    for (int j = 1; j <= 3; ++j) {
      const double v = (j == 2 ? 1.5 : 2.0) * 50.0;
      EXPECT_NEAR(m->chan_mass[1][pos(*m, j, 1)], type == 1 ? v * 5.0 * 1e-5 * x : 0.0, 1e-14) << j;
    }
    EXPECT_EQ(m->chan_wq.decay_last_time, m->current_time);
    EXPECT_NEAR(m->chan_wq.decay_next_time, m->current_time + 2.0 * step_seconds / day, 1e-12);
  }
}

// The kinetics step is next due after the channel interval times
// KINETICS_TIMESTEP_FACTOR, held to whole model steps: 1.5 steps would be a
// next time that no pass meets, and the decay would stop for the rest of
// the run. It acts again, every 2 steps.
TEST(ChannelConstituentSteps, KineticsIntervalFallsOnTheTimeStepGrid) {
  for (const auto& [factor, steps] : {std::pair{1.5, 2}, std::pair{2.0, 2}, std::pair{0.3, 1}, std::pair{2.4, 2}}) {
    SCOPED_TRACE(factor);
    auto m = one_link(3);
    channel_constituents(*m, 1, 1);
    m->contam_on = 1;
    m->kinetics_timestep_factor = factor;
    m->chan_wq.decay_next_time = m->current_time;
    m->chan_wq.decay_last_time = m->current_time - 60.0 / day;
    channel_decay_step(*m);
    EXPECT_NEAR((m->chan_wq.decay_next_time - m->current_time) * day, steps * step_seconds, 1e-4);
    const double first = m->chan_wq.decay_last_time;
    int passes = 0;
    while (m->chan_wq.decay_last_time == first && passes < 10) {
      m->current_time += step_seconds / day;
      channel_decay_step(*m);
      ++passes;
    }
    EXPECT_EQ(passes, steps);
  }
}

// The outlet's mass is its concentration times the volume that passed; with
// no volume the mass stays, yet the timer, interval and overland outlet
// accumulator move on.
TEST(ChannelConstituentSteps, OutletMassAndTimersWithAndWithoutVolume) {
  for (const double volume : {0.0, 40.0}) {
    SCOPED_TRACE(volume);
    auto m = one_link(3);
    channel_constituents(*m, 2, 1);
    size_chan_con_arrays(*m);
    m->chan_conc_table[2][pos(*m, 3, 1)] = 8.0;
    m->chan_wq.chan_outlet_volume = volume;
    m->ov_con_outlet_vol = 3.0;
    m->chan_wq.outlet_next_time = m->current_time;
    m->chan_wq.outlet_last_time = m->current_time - 30.0 / day;
    channel_decay_step(*m);
    EXPECT_DOUBLE_EQ(m->chan_wq.chan_outlet_mass[1], 5.0 * volume);
    EXPECT_DOUBLE_EQ(m->chan_wq.chan_outlet_mass[2], 8.0 * volume);
    EXPECT_NEAR(m->chan_wq.outlet_interval, 30.0, 1e-4);
    EXPECT_EQ(m->chan_wq.outlet_last_time, m->current_time);
    EXPECT_EQ(m->chan_wq.outlet_next_time, m->chan_next_time);
    EXPECT_EQ(m->chan_wq.chan_outlet_volume, 0.0);
    EXPECT_EQ(m->ov_con_outlet_vol, 0.0);
  }
}

// The stream-aquifer exchange with the water table: water entering the
// stream (positive volume) brings the groundwater's concentration, water
// leaving it takes the channel's; with two-dimensional groundwater only
// cells of boundary code 4 take part. Without the water table the node's
// qriv (per metre) carries the channel's concentration.
TEST(ChannelConstituentSteps, GroundwaterExchangeTakesTheConcentrationOfTheWaterItMoves) {
  auto m = one_link(3);
  channel_constituents(*m, 1, 1);
  stream_cells(*m, 3, 200.0);
  for (int s = 1; s <= 3; ++s) {
    m->gst_link[s][1] = 1;
    m->gst_node[s][1] = s;
    m->gst_gnum[s][1] = s;
  }
  m->gst_qriv_vol.reset(3, 1);
  m->gst_qriv_vol[1][1] = 2.0;
  m->gst_qriv_vol[2][1] = -3.0;
  m->gst_qriv_vol[3][1] = 4.0;
  add_array_rows(m->gw_conc, 1, 3);
  for (int c = 1; c <= 3; ++c) m->gw_conc[1][c] = 7.0;
  m->water_table_on = 1;
  m->gw_on = 1;
  m->gwbound = {0, 4, 4, 0};  // cell 3 is no stream-exchange cell
  channel_gw_exchange(*m, 1, 60.0);
  EXPECT_DOUBLE_EQ(m->chan_gw_mass[1][pos(*m, 1, 1)], 2.0 * 7.0);
  EXPECT_DOUBLE_EQ(m->chan_gw_mass[1][pos(*m, 2, 1)], -3.0 * 5.0);
  EXPECT_DOUBLE_EQ(m->chan_gw_mass[1][pos(*m, 3, 1)], 0.0);

  m->chan_gw_mass.reset(1, m->linknode_size);
  m->water_table_on = 0;
  m->qriv.reset(m->nodes_dim, m->links_dim);
  m->qriv[1][1] = -1e-4;  // m2/s, losing
  channel_gw_exchange(*m, 1, 60.0);
  EXPECT_NEAR(m->chan_gw_mass[1][pos(*m, 1, 1)], -1e-4 * 50.0 * 5.0 * 60.0, 1e-15);
}

// A lake's seepage volume: into the lake at the groundwater's concentration,
// out at the lake's; the rain on a lake brings the rain's concentration;
// both volumes are taken.
TEST(ChannelConstituentSteps, LakeSeepageAndRainMasses) {
  auto m = network(2, 2, 50.0, 0.001, {2, 0}, {100.0, 99.0});
  m->ltype[1] = link_lake;
  m->ldex[1] = 1;
  m->num_cells = 2;
  m->rows = m->grid_rows = 1;
  m->cols = m->grid_cols = 2;
  m->mask.assign(mask_elements(1, 2), 0);
  m->mask[mask_index(1, 1, 2)] = 1;
  m->mask[mask_index(1, 2, 2)] = 2;
  one_channel_lake(*m, {0, 1, 1}, 101.0, 500.0);
  m->lake_gw_on = 1;
  m->calc_loss = {0, 1};
  m->numpts = {0, 2};
  m->lake_search = {{}, {{1, 1}, {1, 2}}};
  channel_constituents(*m, 1, 1);
  for (block_2d<double>* a : {&m->lake_conc, &m->lake_gw_mass, &m->lake_precip_mass}) a->reset(1, 1);
  m->lake_conc[1][1] = 3.0;
  m->precip_conc[1] = 10.0;
  add_array_rows(m->gw_conc, 1, 2);
  m->gw_conc[1][1] = m->gw_conc[1][2] = 7.0;
  size_chan_con_arrays(*m);
  ASSERT_EQ(m->lake_seep_cell_volume.size(), 3u);
  m->lake_seep_cell_volume = {0.0, 2.0, -1.0};
  m->lake_precip_volume[1] = 4.0;
  m->chan_wq.gw_next_time = m->chan_wq.wq_next_time = m->current_time;
  channel_decay_step(*m);
  EXPECT_DOUBLE_EQ(m->lake_gw_mass[1][1], 2.0 * 7.0 - 1.0 * 3.0);
  EXPECT_DOUBLE_EQ(m->lake_precip_mass[1][1], 40.0);
  EXPECT_EQ(m->lake_seep_cell_volume[1], 0.0);
  EXPECT_EQ(m->lake_precip_volume[1], 0.0);
  EXPECT_EQ(m->chan_wq.gw_next_time, m->chan_next_time);
}

// ---------------------------------------------------------------------------
// Sediment-bound constituents

// One fine class (1) and one sand class (2), Kd `kd` L/kg, sediment-bound
// constituents on, the books sized and the water-quality clock due after an
// interval of step_seconds.
void sediment_bound(model& m, double kd) {
  channel_constituents(m, 1, 1);
  m.sediment_contam = 1;
  m.sed.num_sed_classes = 2;
  m.sed.num_fine_classes = 1;
  m.sed.num_sand_classes = 1;
  m.sed_params = std::make_unique<ov_sediment_record>();
  m.sed_params->sed_class = {0, 1, 2};
  m.sed_params->sed_density = {0.0, 2.65e6, 2.65e6};
  m.water_soil_partition_coef[1] = kd;
  m.qsmax.reset(m.linknode_size, 2);
  m.ch_wash_vol.reset(m.nodes_dim, m.links_dim, 2);
  size_chan_con_arrays(m);
  m.chan_wq.wq_next_time = m.current_time;
  m.chan_wq.wq_last_time = m.current_time - step_seconds / day;
}

// Everything the channels and lakes hold of the constituent, with what
// settled in the lakes and what left at the outlet (g). Before the step a
// node's and a lake's total hold their dissolved mass too; after it
// (`split`) they hold the attached mass, and the dissolved mass is the
// water's plus the source waiting for the routing.
double sediment_bound_total(const model& m, bool split) {
  double s = 0.0;
  for (int l = 1; l <= m.num_links; ++l) {
    if (m.ltype[l] & link_lake) continue;
    for (int j = 1; j <= m.nx[l]; ++j) {
      const int p = pos(m, j, l);
      s += m.chan_tot_node_mass[1][p];
      if (split) s += m.chan_mass_table[1][p] + m.chan_node_sed_source_mass[1][p];
    }
  }
  for (int u = 1; u <= m.num_lakes; ++u) {
    s += m.lake_tot_mass[1][u] + m.lake_settled_sed_mass[1][u];
    if (split) s += m.lake_mass[1][u] + m.lake_sed_contam_source[1][u];
  }
  return s + m.CHAN_ATTACHED_MASS_OUT[1] * 1000.0;
}

// A partition that leaves everything dissolved (Kd 0) releases the node's
// attached mass: the source is the total less the water's mass and the
// total keeps nothing until the routing adds the dissolved mass back.
TEST(ChannelConstituentSteps, WhollyDissolvedNodeReleasesItsAttachedMass) {
  auto m = one_link(2);
  sediment_bound(*m, 0.0);
  const int p = pos(*m, 1, 1);
  ASSERT_DOUBLE_EQ(m->chan_tot_node_mass[1][p], 500.0);  // starts as the water's mass
  m->chan_tot_node_mass[1][p] = 560.0;                    // 60 g attached
  m->ch_wash_vol[1][1][1] = 1e-3;
  channel_constituent_step(*m);
  EXPECT_DOUBLE_EQ(m->chan_node_fraction_dissolved[1][p], 1.0);
  EXPECT_DOUBLE_EQ(m->chan_node_sed_source_mass[1][p], 60.0);
  EXPECT_DOUBLE_EQ(m->chan_tot_node_mass[1][p], 0.0);
}

// With a Kd the fine class takes Kd Cs / (Kd Cs + 1) of the node's total
// and the sorbed concentration is that share over the suspended volume; the
// sand class, which moves on the bed, takes none.
TEST(ChannelConstituentSteps, ChannelPartitionSharesTheTotalWithTheSuspendedFines) {
  auto m = one_link(2);
  sediment_bound(*m, 1000.0);
  const int p = pos(*m, 1, 1);
  m->ch_wash_vol[1][1][1] = 1e-2;  // 26500 g in 100 m3: 265 g/m3
  m->ch_wash_vol[1][1][2] = 5e-2;  // no suspended sand: never read
  channel_partition(*m, 1);
  const double share = 0.265 / 1.265;
  EXPECT_NEAR(m->chan_node_fraction_dissolved[1][p], 1.0 - share, 1e-15);
  EXPECT_NEAR(m->chan_sed_contam_node_conc[1][p][1], share * 500.0 / 1e-2, 1e-9);
  EXPECT_EQ(m->chan_sed_contam_node_conc[1][p][2], 0.0);
}

// A Y of two links joining a third, which drains into a lake (a one-node
// lake link) above the outlet link, with lateral sediment-bound inflow, a
// node whose water runs back up, the lake's outflow and sediment settling in
// the lake; the lateral mass added is in `lateral`.
std::unique_ptr<model> lake_y(double& lateral) {
  auto m = network(5, 3, 50.0, 0.001, {3, 3, 4, 5, 0}, {101.0, 101.0, 100.5, 100.0, 99.9});
  m->ltype[4] = link_lake;
  m->ldex[4] = 1;
  m->nx[4] = 1;
  one_channel_lake(*m, {0}, 100.0, 800.0);
  sediment_bound(*m, 500.0);
  m->lake_mass.reset(1, 1);
  m->lake_mass[1][1] = 800.0 * 2.0;
  m->lake_tot_mass[1][1] = 800.0 * 2.0 + 30.0;
  m->SS_vol_lake.reset(1, 1);
  m->SS_vol_lake[1][1] = 0.02;
  m->SS_vol_lake_settled.reset(1, 1);
  m->SS_vol_lake_settled[1][1] = 0.004;
  lateral = 0.0;
  for (int l : {1, 2, 3, 5})
    for (int j = 1; j <= 3; ++j) {
      const int p = pos(*m, j, l);
      m->ch_wash_vol[j][l][1] = 1e-3 * (j + l);
      m->qsmax[p][1] = 2e-5 * (4 - j) + 1e-6 * l;
      m->qsmax[p][2] = 9.0;  // sand: carries nothing sorbed
      m->chan_qlat_sed_mass[1][p][1] = 0.5 * j;
      lateral += 0.5 * j;
    }
  m->qsmax[pos(*m, 2, 2)][1] = -1e-5;
  m->qsmax[pos(*m, 1, 4)][1] = 3e-5;  // the lake's outflow
  return m;
}

// Attached fluxes cross the junction, enter and leave the lake and go out
// at the outlet: nothing is lost or made, over the fluxes alone and over
// the whole step with its partitions.
TEST(ChannelConstituentSteps, AttachedMassIsConservedAcrossAJunctionAndThroughALake) {
  double lateral = 0.0;
  auto m = lake_y(lateral);
  channel_partition(*m, 1);
  lake_partition(*m, 1);
  const double before = sediment_bound_total(*m, false);
  chan_sed_contam_fluxes(*m, 1, step_seconds);
  const double out = m->chan_wq.wq_adv_flux[pos(*m, 3, 5)];  // left at the outlet
  EXPECT_GT(out, 0.0);
  EXPECT_NEAR(sediment_bound_total(*m, false) + out, before + lateral, 1e-12 * before);
  EXPECT_GT(m->chan_lake_sed_source[1][1], 0.0);
  EXPECT_GT(m->lake_settled_sed_mass[1][1], 0.0);
  EXPECT_EQ(m->chan_qlat_sed_mass[1][pos(*m, 1, 1)][1], 0.0);  // the lateral inflow is taken

  auto w = lake_y(lateral);
  channel_partition(*w, 1);  // the split the last step left
  lake_partition(*w, 1);
  const double start = sediment_bound_total(*w, false);
  channel_constituent_step(*w);
  EXPECT_GT(w->CHAN_ATTACHED_MASS_OUT[1], 0.0);
  EXPECT_DOUBLE_EQ(w->GLOBAL_MASS_OUT[1], w->CHAN_ATTACHED_MASS_OUT[1]);
  EXPECT_GT(w->CHAN_LAKE_SED_CONTAM_MASS[1], 0.0);
  EXPECT_EQ(w->chan_lake_sed_source[1][1], 0.0);
  EXPECT_NEAR(sediment_bound_total(*w, true), start + lateral, 1e-12 * start);
  // The attached flux of the outlet node is reported per second.
  EXPECT_GT(w->attached_chan_flux[1][pos(*w, 3, 5)], 0.0);
}

// ---------------------------------------------------------------------------
// Overland cells and a channel lake

// A 1 x 3 strip of 10 m cells at 0.1 m and 10 g/m3 whose third cell lies
// in lake 1 (3 g/m3), with the lake's constituent books.
std::unique_ptr<model> strip_by_a_lake() {
  auto m = overland_grid(1, 3, 10.0, 0.03);
  start_overland_clock(*m, 60.0);
  m->ov_con_trans = 1;
  add_constituents(*m, 1, 3, 0);
  one_channel_lake(*m, {0, 0, 0, 1}, 1.0, 100.0);
  m->chan_con_trans = 1;
  for (block_2d<double>* a : {&m->lake_conc, &m->lake_ov_inflow_mass, &m->lake_mass}) a->reset(1, 1);
  m->lake_conc[1][1] = 3.0;
  m->lake_mass[1][1] = 300.0;  // 100 m3 at 3 g/m3
  m->ov_depth_old.assign(4, 0.1);
  for (int j = 1; j <= 2; ++j) {
    m->ov_depth[static_cast<std::size_t>(j)] = 0.1;
    m->contam_conc[1][j] = 10.0;
    m->contam_mass[1][j] = 100.0;
  }
  m->con_step_days = 60.0 / 86400.0;
  m->con_next_times.fill(m->current_time);
  size_ov_con_work(*m);
  restart_ov_con_clocks(*m, false);
  return m;
}

// Water into the lake takes the cell's concentration, water out of it the
// lake's, and the lake's books receive the difference: cells plus lake
// keep the mass. A dry cell the lake has taken gives its mass to the lake.
TEST(ChannelConstituentSteps, OverlandCellsExchangeMassWithALake) {
  for (const double q : {1e-3, -1e-3}) {
    SCOPED_TRACE(q);
    auto m = strip_by_a_lake();
    m->ov_flow_x[2] = q;  // cell 2 -> lake cell 3
    m->ov_vol_x[2] = q * 60.0;
    m->ov_depth[2] -= q * 60.0 / 100.0;
    m->contam_mass[1][3] = 7.0;  // left in the lake cell, which is dry
    const double before = m->contam_mass[1][1] + m->contam_mass[1][2] + 7.0;
    overland_contam_step(*m);
    const double cells = m->contam_mass[1][1] + m->contam_mass[1][2] + m->contam_mass[1][3];
    const double expected_into_lake = 7.0 + q * 60.0 * (q > 0.0 ? 10.0 : 3.0);
    EXPECT_NEAR(m->lake_ov_inflow_mass[1][1], expected_into_lake, 1e-9);  // 60 s from Julian days
    EXPECT_NEAR(cells + m->lake_ov_inflow_mass[1][1], before, 1e-12);
    EXPECT_EQ(m->contam_mass[1][3], 0.0);
    if (q > 0.0) {
      EXPECT_NEAR(m->contam_conc[1][2], 10.0, 1e-12);  // the cell keeps its concentration
    }
  }
}

// A lake gives the land no more mass than it holds, with what it gained and
// lost on the land that it has not taken in yet, however much water leaves
// it at its concentration; on the ADE's lake path the mass moves with the
// face volumes of the interval, not the last sweep's discharges.
TEST(ChannelConstituentSteps, LakeGivesTheLandNoMoreMassThanItHolds) {
  struct row {
    const char* what;
    double lake_mass;
    double pending;  // given to the lake by the land, not yet taken in
    double given;    // what the lake gives cell 2 in 60 s at 1e-3 m3/s
  };
  for (const row& r : {row{"enough", 300.0, 0.0, 0.18}, row{"little", 0.05, 0.0, 0.05},
                       row{"little but more on its way", 0.05, 0.07, 0.12}, row{"nothing", 0.0, 0.0, 0.0}}) {
    SCOPED_TRACE(r.what);
    auto m = strip_by_a_lake();
    m->ov_flow_x[2] = -5e-3;     // the last sweep's discharge, which the transport must not take
    m->ov_vol_x[2] = -1e-3 * 60.0;  // lake cell 3 -> cell 2 over the interval
    m->ov_depth[2] += 1e-3 * 60.0 / 100.0;
    m->lake_mass[1][1] = r.lake_mass;
    m->lake_ov_inflow_mass[1][1] = r.pending;
    const double before = m->contam_mass[1][1] + m->contam_mass[1][2] + r.lake_mass + r.pending;
    overland_contam_step(*m);
    EXPECT_NEAR(m->lake_ov_inflow_mass[1][1], r.pending - r.given, 1e-12);
    EXPECT_NEAR(m->contam_mass[1][2], 100.0 + r.given, 1e-9);
    const double after = m->contam_mass[1][1] + m->contam_mass[1][2] + m->lake_mass[1][1] + m->lake_ov_inflow_mass[1][1];
    EXPECT_NEAR(after, before, 1e-9);
    EXPECT_EQ(m->event_ov_neg_mass.count() >= 1 ? m->event_ov_neg_mass[1] : 0.0, 0.0);
  }
}

}  // namespace
