// The overland constituent steps on small grids: decay in a closed pond,
// losses larger than a cell's mass, the rain load, the partition with
// suspended sediment, a non-real suspended volume, and the advection's
// results at any thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "input/grid_readers.h"
#include "quality/ov_con_transport.h"
#include "quality/ov_partition.h"
#include "quality/quality_steps.h"
#include "tests/overland/overland_fixture.h"

namespace {

constexpr double con_dt = 60.0;

// A rows x cols grid of 10 m cells with one contaminant at depth h and
// concentration c, its constituent clocks due now and stepping dt.
std::unique_ptr<model> pond(int rows, int cols, double h, double c, bool sediment = false) {
  clear_overland_errors();
  auto m = overland_grid(rows, cols, 10.0, 0.03);
  start_overland_clock(*m, con_dt);
  m->ov_con_trans = 1;
  m->sediment_contam = sediment ? 1 : 0;
  const int n = m->num_cells;
  m->ov_depth_old.assign(static_cast<std::size_t>(n) + 1, 0.0);
  add_constituents(*m, 1, n, 0);
  for (int j = 1; j <= n; ++j) {
    m->ov_depth[static_cast<std::size_t>(j)] = h;
    m->contam_conc[1][j] = c;
    m->contam_mass[1][j] = c * h * 100.0;
  }
  m->con_step_seconds = con_dt;
  m->con_step_days = con_dt / 86400.0;
  m->inf_timestep = con_dt;
  m->inf_timestep_days = con_dt / 86400.0;
  m->inf_next_time = m->current_time;
  m->inf_last_time = m->ov_last_time;
  m->con_next_times.fill(m->current_time);
  return m;
}

// Sizes the work state and starts its clocks (after any sediment set-up).
void ready_con(model& m) {
  size_ov_con_work(m);
  ASSERT_TRUE(m.ov_con.sized);
  restart_ov_con_clocks(m, false);
}

double total_mass(const model& m, int con = 1) {
  double s = 0.0;
  for (int j = 1; j <= m.num_cells; ++j) s += m.contam_mass[con][j];
  return s;
}

// One pass of the constituent steps, then the clock moves on by dt.
void step(model& m) {
  sed_contam_source_step(m);
  soil_contam_exchange_step(m);
  overland_contam_step(m);
  ov_lateral_mass_step(m);  // after the channel routing in a run
  m.current_time += con_dt / 86400.0;
  m.ov_last_time = m.ov_next_time;
  m.ov_next_time += con_dt / 86400.0;
}

// First-order decay in a closed flat pond: the explicit rate (1 - k dt)
// per step, within the scheme's error of exp(-k t); the booked decay is
// what the pond lost.
TEST(OverlandConstituents, DecayInAClosedPond) {
  auto m = pond(3, 3, 0.1, 5.0);
  for (int j = 1; j <= 9; ++j) m->contam_decay[1][j] = 0.864 / 86400.0;
  ready_con(*m);
  const double initial = total_mass(*m);
  for (int s = 0; s < 60; ++s) step(*m);
  const double ratio = total_mass(*m) / initial;
  EXPECT_NEAR(ratio, std::pow(1.0 - 1e-5 * con_dt, 60), 1e-12);
  EXPECT_NEAR(ratio, std::exp(-1e-5 * 3600.0), 2e-5);
  EXPECT_NEAR(m->OV_MASS_DECAY[1], (initial - total_mass(*m)) / 1000.0, 1e-15);
  EXPECT_DOUBLE_EQ(m->GLOBAL_MASS_DECAY[1], m->OV_MASS_DECAY[1]);
  EXPECT_DOUBLE_EQ(m->event_ov_decay_mass[1], m->OV_MASS_DECAY[1]);
  for (int j = 1; j <= 9; ++j) EXPECT_NEAR(m->contam_conc[1][j], m->contam_mass[1][j] / 10.0, 1e-12);
}

// A loss larger than what the cell holds takes the cell's mass and no more;
// the other cells keep theirs.
TEST(OverlandConstituents, LossLargerThanTheCellEmptiesItAndNoMore) {
  struct loss_case {
    const char* name;
    int cell;
  };
  for (const loss_case& lc : {loss_case{"decay", 2}, loss_case{"infiltration", 2}, loss_case{"outlet", 3}}) {
    SCOPED_TRACE(lc.name);
    auto m = pond(1, 3, 0.05, 4.0);
    m->outlet_cell = 3;
    m->chan_explicit_on = 0;
    ready_con(*m);
    const double held = m->contam_mass[1][lc.cell];  // 20 g
    const std::string which = lc.name;
    if (which == "decay") m->ov_con.decay_acc[1][lc.cell] = 1e3;
    if (which == "infiltration") m->ov_con.infil_acc[1][lc.cell] = 1e3;
    if (which == "outlet") m->ov_exit_mass[1] = 1e3;
    m->con_next_times[3] = m->current_time;
    overland_contam_step(*m);
    EXPECT_EQ(m->contam_mass[1][lc.cell], 0.0);
    EXPECT_EQ(m->contam_conc[1][lc.cell], 0.0);
    for (int j = 1; j <= 3; ++j) {
      if (j != lc.cell) {
        EXPECT_DOUBLE_EQ(m->contam_mass[1][j], held);
      }
    }
    const double booked = which == "decay" ? m->OV_MASS_DECAY[1]
                          : which == "infiltration" ? m->OV_INFIL_MASS[1]
                                                    : m->OV_MASS_OUT[1];
    EXPECT_NEAR(booked, held / 1000.0, 1e-15);
    EXPECT_EQ(m->event_ov_neg_mass[1], 0.0);
  }
}

// The infiltration sub-step, which runs between two transport steps, moves
// the whole mass of a cell whose water has gone into the soil: the water's
// books take it at once, so an event that begins before the next transport
// step counts it neither in its initial mass nor in its infiltration.
TEST(OverlandConstituents, DriedCellsMassIsBookedWhenItLeaves) {
  auto m = pond(1, 3, 0.05, 4.0);
  ready_con(*m);
  const double held = m->contam_mass[1][2];  // 20 g
  m->ov_depth[2] = 0.0;
  m->ov_infil_vol[2] = 5.0;
  soil_contam_exchange_step(*m);
  EXPECT_EQ(m->contam_mass[1][2], 0.0);
  EXPECT_NEAR(m->OV_INFIL_MASS[1], held / 1000.0, 1e-15);
  EXPECT_NEAR(m->event_ov_infil_mass[1], held / 1000.0, 1e-15);
  // A new event's totals start here; its first transport step infiltrates
  // nothing more.
  m->event_ov_infil_mass[1] = 0.0;
  overland_contam_step(*m);
  EXPECT_EQ(m->event_ov_infil_mass[1], 0.0);
  EXPECT_NEAR(m->OV_INFIL_MASS[1], held / 1000.0, 1e-15);
}

// A stream cell that passes the channel three times the water it holds
// between two transport steps (a held boundary cell, whose water the
// boundary keeps up) gives the channel no more mass than it holds, and the
// channel gains exactly what the land books as lateral flow.
TEST(OverlandConstituents, StreamCellGivesTheChannelNoMoreThanItHolds) {
  for (const double times : {0.5, 3.0}) {
    SCOPED_TRACE(times);
    auto m = pond(1, 3, 0.05, 4.0);
    m->chan_explicit_on = 1;
    m->num_links = 1;
    m->nodes_dim = 2;
    m->linknode_size = 3 * m->nodes_dim;
    m->ltype.assign(2, 0);
    m->ltype[1] = link_trapezoid;
    m->num_stream_cells = 1;
    m->gst_ncellsingrid = {0, 1};
    m->gst_link.reset(1, 1);
    m->gst_node.reset(1, 1);
    m->gst_gnum.reset(1, 1);
    m->gst_Vlat.reset(1, 1);
    m->gst_link[1][1] = 1;
    m->gst_node[1][1] = 1;
    m->gst_gnum[1][1] = 2;
    m->gst_Vlat[1][1] = times * 0.05 * 100.0;
    m->chan_qlat_mass.reset(1, m->linknode_size);
    ready_con(*m);
    const double held = m->contam_mass[1][2];  // 20 g
    step(*m);
    const double gained = m->chan_qlat_mass[1][1 + m->nodes_dim];
    EXPECT_NEAR(gained, std::min(times, 1.0) * held, 1e-12);
    EXPECT_NEAR(m->OV_QLAT_MASS[1], gained / 1000.0, 1e-15);
    EXPECT_GE(m->contam_mass[1][2], 0.0);
    // The cell has paid in the same step.
    EXPECT_NEAR(m->contam_mass[1][2], held - gained, 1e-12);
  }
}

// The rain's load follows the effective rain under interception, and is
// exactly rain volume x rain concentration; it is booked once by the
// transport step, which then carries the mass it already holds.
TEST(OverlandConstituents, RainLoadFollowsTheEffectiveRain) {
  for (const int interception : {0, 1}) {
    SCOPED_TRACE(interception);
    auto m = pond(1, 2, 0.0, 0.0);
    m->interception_on = interception;
    m->precip_state = 1;
    m->precip_conc[1] = 10.0;
    m->rain_rate.assign(3, 10.8);
    m->ri_eff.assign(3, 3.6);
    ready_con(*m);
    // The rain step put its water on the cells before the exchange step,
    // over its own interval.
    const double rate = interception ? 3.6 : 10.8;
    const double interval = (m->current_time - m->ov_last_time) * 86400.0;
    for (int j = 1; j <= 2; ++j) m->ov_depth[static_cast<std::size_t>(j)] = rate / 3.6e6 * interval;
    step(*m);
    const double load = rate / 3.6e6 * interval * 100.0 * 10.0;  // g per cell
    for (int j = 1; j <= 2; ++j) {
      EXPECT_NEAR(m->contam_mass[1][j], load, 1e-15);
      EXPECT_NEAR(m->contam_conc[1][j], 10.0, 1e-12);
    }
    EXPECT_NEAR(m->OV_PRECIP_MASS[1], 2.0 * load / 1000.0, 1e-19);
  }
}

// A restart of the surface clocks moves the rain sub-step with them; one
// made after the rain step acted in the pass (the weather step's) leaves
// that pass's load to be booked over the rain step's interval, and the
// sub-step then takes over the restarted clock.
TEST(OverlandConstituents, RainSubStepFollowsRestartedClocks) {
  auto m = pond(1, 1, 0.0, 0.0);
  m->precip_state = 1;
  m->precip_conc[1] = 10.0;
  m->rain_rate.assign(2, 36.0);
  ready_con(*m);
  const double now = m->current_time;
  const double interval = (now - m->ov_last_time) * 86400.0;
  // Restarted before the rain step: it follows, and is not due now.
  m->ov_next_time = now + 2.0 * con_dt / 86400.0;
  m->ov_last_time = now + con_dt / 86400.0;
  restart_ov_con_clocks(*m, false);
  EXPECT_EQ(m->ov_con.precip.next, m->ov_next_time);
  EXPECT_EQ(m->ov_con.precip.last, m->ov_last_time);
  soil_contam_exchange_step(*m);
  EXPECT_EQ(m->contam_mass[1][1], 0.0);

  // Restarted after the rain step acted in this pass.
  m->ov_con.precip = {now, now - con_dt / 86400.0};
  m->ov_last_time = now;
  m->ov_next_time = now + con_dt / 86400.0;
  restart_ov_con_clocks(*m, true);
  soil_contam_exchange_step(*m);
  EXPECT_NEAR(m->contam_mass[1][1], 36.0 / 3.6e6 * interval * 100.0 * 10.0, 1e-12);
  EXPECT_EQ(m->ov_con.precip.next, m->ov_next_time);
  EXPECT_EQ(m->ov_con.precip.last, now);
}

// A conservative tracer moving down a tilted strip keeps a uniform
// concentration and its mass: the outlet takes concentration x volume.
TEST(OverlandConstituents, UniformConcentrationStaysUniformUnderAdvection) {
  auto m = pond(1, 4, 0.02, 10.0);
  m->outlet_cell = 4;
  m->chan_explicit_on = 0;
  for (int j = 1; j <= 4; ++j) m->contam_disp[1][j] = 0.5;
  ready_con(*m);
  // Water moves right: 1e-3 m3/s across each inner face; the outlet lets
  // out as much, so the cells keep their depth.
  for (int j = 1; j <= 3; ++j) m->ov_flow_x[static_cast<std::size_t>(j)] = 1e-3;
  m->ov_depth[1] -= 1e-3 * con_dt / 100.0;
  m->ov_con_outlet_vol = 1e-3 * con_dt;
  const double before = total_mass(*m);
  step(*m);
  for (int j = 1; j <= 4; ++j) EXPECT_NEAR(m->contam_conc[1][j], 10.0, 1e-11) << j;
  EXPECT_NEAR(m->OV_MASS_OUT[1] * 1000.0, 10.0 * 1e-3 * con_dt, 1e-12);
  EXPECT_NEAR(total_mass(*m) + m->OV_MASS_OUT[1] * 1000.0, before, 1e-11);
}

// Cells holding a thin film under a strong through-flow: over the interval
// the water passing each is 60 times what it holds, so the scheme's fluxes
// would take far more than the cells have. Each gives what it has and no
// more, what leaves one cell reaches the next, and nothing is clipped:
// the strip keeps its mass and no cell goes below zero. With one thin cell
// the cut is direct; with three in a row, cutting one leaves the next short
// in turn.
TEST(OverlandConstituents, ThinCellsGiveNoMoreThanTheyHave) {
  for (int thin : {1, 3}) {
    SCOPED_TRACE(testing::Message() << thin << " thin cells");
    const int n = thin + 2;
    auto m = pond(1, n, 0.02, 0.0);
    m->outlet_cell = n;
    m->chan_explicit_on = 0;
    for (int j = 2; j <= thin + 1; ++j) {
      m->ov_depth[static_cast<std::size_t>(j)] = 1e-5;  // 1e-3 m3 against 0.06 m3 passing
      m->contam_conc[1][j] = 10.0;
      m->contam_mass[1][j] = 10.0 * 1e-5 * 100.0;
      m->contam_disp[1][j] = 0.5;
    }
    for (int j = 1; j < n; ++j) m->ov_flow_x[static_cast<std::size_t>(j)] = 1e-3;
    ready_con(*m);
    const double before = total_mass(*m);
    step(*m);
    for (int j = 1; j <= n; ++j) EXPECT_GE(m->contam_mass[1][j], 0.0) << j;
    EXPECT_EQ(m->event_ov_neg_mass[1], 0.0);
    EXPECT_NEAR(total_mass(*m), before, 1e-12 * before);
    EXPECT_GT(m->contam_mass[1][n], 0.0);  // the mass moved on
  }
}

// The sediment record of a one-cell-wide strip: one fine class and one
// sand class.
void two_classes(model& m) {
  const int n = m.num_cells;
  m.sed.num_sed_classes = 2;
  m.sed.num_fine_classes = 1;
  m.sed.num_sand_classes = 1;
  m.sed_params = std::make_unique<ov_sediment_record>();
  m.sed_params->sed_density = {0.0, 2.65e6, 2.65e6};
  m.sed_params->vol_sed.reset(n, 2, 4);
  m.sed_params->sed_fract.reset(n, 2, 4);
  m.sand = {0, 0, 1};
  m.ov_sed_vol_outlet.assign(3, 0.0);
  for (block_2d<double>* a : {&m.ov_sed_conc, &m.ov_sed_vol_deposited, &m.ov_sed_vol_eroded, &m.ov_sed_vol_qsx,
                              &m.ov_sed_vol_qsy, &m.ov_sed_vol_susp, &m.ov_vol_sed_susp})
    a->reset(n, 2);
}

// A 1 x 3 strip draining at its last cell, 0.1 m of water at 2 g/m3, with
// the two classes and Kd 100 L/kg, ready to step.
std::unique_ptr<model> sediment_strip() {
  auto m = pond(1, 3, 0.1, 2.0, true);
  two_classes(*m);
  m->outlet_cell = 3;
  m->chan_explicit_on = 0;
  m->water_soil_partition_coef[1] = 100.0;
  ready_con(*m);
  return m;
}

// Kd 0 leaves the constituent wholly dissolved whatever the load; with a
// Kd the fine class takes Kd C_s / (Kd C_s + 1) of it and the sand class
// nothing; a cell without water keeps its last split.
TEST(OverlandConstituents, PartitionWithSuspendedSediment) {
  auto m = pond(1, 2, 0.1, 2.0, true);
  two_classes(*m);
  ready_con(*m);
  block_2d<double>& susp = m->ov_sed_vol_susp;
  for (int j = 1; j <= 2; ++j) {
    susp[j][1] = 1e-3;  // 2650 g in 10 m3 of water
    susp[j][2] = 5e-3;
    m->ov_sed_contam_mass[1][j] = 20.0;
  }
  m->water_soil_partition_coef[1] = 0.0;
  overland_partition(*m, 1, susp);
  for (int j = 1; j <= 2; ++j) EXPECT_EQ(m->ov_con.ov_dissolved_frac[1][j], 1.0);

  m->water_soil_partition_coef[1] = 1000.0;
  m->ov_depth[2] = 0.0;
  overland_partition(*m, 1, susp);
  const double share = 0.265 / 1.265;  // Kd 1000 L/kg x 265 g/m3 / 1e6
  auto frac = m->ov_con.sed_contam_frac[1];
  auto conc = m->ov_con.sed_contam_conc[1];
  EXPECT_NEAR(frac[1][1], share, 1e-15);
  EXPECT_EQ(frac[1][2], 0.0);
  EXPECT_EQ(conc[1][2], 0.0);
  EXPECT_NEAR(conc[1][1], share * 20.0 / 1e-3, 1e-9);
  EXPECT_NEAR(m->ov_con.ov_dissolved_frac[1][1], 1.0 - share, 1e-15);
  EXPECT_EQ(m->ov_con.ov_dissolved_frac[1][2], 1.0);  // dry: the split of Kd 0 stays
}

// The sediment-bound cycle on a strip: erosion in the first cell, transfer
// down the strip, deposition and outflow at the last. The constituent
// neither appears nor vanishes: water, sediment, soil and what left add up
// to what there was, and the dissolved change is the booked source.
TEST(OverlandConstituents, SedimentBoundMassIsConserved) {
  auto m = sediment_strip();
  ov_sediment_record& s = *m->sed_params;
  for (int j = 1; j <= 3; ++j) {
    m->soil_init_conc[1][j] = 500.0;
    s.sed_fract[j][1][1] = 0.6;
    m->ov_sed_vol_susp[j][1] = m->ov_sed_vol_susp[j][0] = 1e-3;
  }
  // The erosion step's volumes of the interval, and what it left suspended.
  m->ov_sed_vol_eroded[1][1] = m->ov_sed_vol_eroded[1][0] = 1e-3;
  m->ov_sed_vol_qsx[1][1] = 5e-4;
  m->ov_sed_vol_qsx[2][1] = 2e-4;
  m->ov_sed_vol_deposited[3][1] = m->ov_sed_vol_deposited[3][0] = 1e-4;
  m->ov_sed_vol_outlet[1] = m->ov_sed_vol_outlet[0] = 1e-4;
  s.vol_sed[1][1][2] = 1.5e-3;
  s.vol_sed[2][1][2] = 1.3e-3;
  s.vol_sed[3][1][2] = 1e-3;
  auto sum = [&](auto f) {
    double x = 0.0;
    for (int j = 1; j <= 3; ++j) x += f(j);
    return x;
  };
  const double before = sum([&](int j) { return m->contam_mass[1][j] + m->soil_init_conc[1][j]; });
  const double dissolved_before = total_mass(*m);
  step(*m);
  const double overland = sum([&](int j) { return m->ov_sed_contam_mass[1][j]; });  // dissolved + sorbed
  const double soil = sum([&](int j) { return m->soil_init_conc[1][j]; });
  EXPECT_GT(m->OV_SED_CONTAM_OUT[1], 0.0);
  EXPECT_NEAR(overland + soil + m->OV_SED_CONTAM_OUT[1] * 1000.0, before, 1e-10);
  EXPECT_NEAR(total_mass(*m) - dissolved_before, m->OV_SED_SOURCE_MASS[1] * 1000.0, 1e-12);
  EXPECT_LT(m->OV_SED_SOURCE_MASS[1], 0.0);  // the suspended sediment took some of the dissolved mass
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(m->ov_con.sed_contam_conc[1][j][2], 0.0);  // sand carries none
    EXPECT_EQ(m->ov_sed_vol_eroded[j][1], 0.0);          // the interval's volumes are taken
  }
}

// From the transport step to the next sediment-bound step the sorbed pool
// holds each cell's whole mass. A cell that dries in between gives its
// water's mass to the soil at once, and the rain adds to the water at once:
// the pool follows both, so the next split hands the water neither the
// mass it gave away (it came back, made anew, 3 g of 4.6 kg in a long run)
// nor takes from it the rain it got.
TEST(OverlandConstituents, SorbedPoolFollowsTheWaterBetweenSteps) {
  auto m = sediment_strip();
  m->water_soil_partition_coef[1] = 0.0;  // all dissolved: a split gives the water the pool's whole mass
  step(*m);
  ASSERT_TRUE(m->ov_con.sorbed_pool_holds_total);
  const double gone = m->contam_mass[1][2];
  ASSERT_GT(gone, 0.0);
  m->ov_depth[2] = 0.0;
  m->ov_infil_vol[2] = 5.0;
  m->precip_state = 1;
  m->precip_conc[1] = 3.0;
  m->rain_rate.assign(4, 36.0);  // mm/h on every cell
  const double infil_before = m->OV_INFIL_MASS[1];
  const double cell1 = m->contam_mass[1][1];
  m->ov_con.precip = {m->current_time, m->current_time - con_dt / 86400.0};  // the rain's sub-step is due
  soil_contam_exchange_step(*m);
  const double rain = m->contam_mass[1][1] - cell1;
  EXPECT_GT(rain, 0.0);
  EXPECT_NEAR(m->OV_INFIL_MASS[1] - infil_before, (gone + rain) / 1000.0, 1e-12);  // the dried cell's, rain and all
  for (int j = 1; j <= 3; ++j) EXPECT_NEAR(m->ov_sed_contam_mass[1][j], m->contam_mass[1][j], 1e-9) << j;
  // The next split makes nothing and takes nothing.
  for (int j = 1; j <= 3; ++j) m->ov_con.sed_acc[1][j] = 0.0;
  sed_contam_source_step(*m);
  for (int j = 1; j <= 3; ++j) EXPECT_NEAR(m->ov_con.sed_acc[1][j], 0.0, 1e-9) << j;
}

// A suspended volume that is not a number prints "bad number" once per
// step, and the masses and totals stay numbers.
TEST(OverlandConstituents, NonRealSuspendedVolumeIsReportedOncePerStep) {
  auto m = sediment_strip();
  for (int j = 1; j <= 3; ++j) m->sed_params->vol_sed[j][1][2] = 1e-3;
  m->sed_params->vol_sed[2][1][2] = std::numeric_limits<double>::quiet_NaN();
  testing::internal::CaptureStdout();
  step(*m);
  step(*m);
  const std::string out = testing::internal::GetCapturedStdout();
  std::size_t lines = 0;
  for (std::size_t at = out.find("bad number\n"); at != std::string::npos; at = out.find("bad number\n", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u) << out;
  for (int j = 1; j <= 3; ++j) {
    EXPECT_TRUE(std::isfinite(m->contam_mass[1][j])) << j;
    EXPECT_TRUE(std::isfinite(m->ov_sed_contam_mass[1][j])) << j;
  }
  EXPECT_TRUE(std::isfinite(m->OV_SED_SOURCE_MASS[1]));
  EXPECT_TRUE(std::isfinite(m->OV_MASS_OUT[1]));
  EXPECT_EQ(global_error.code, 0);
}

// The sediment routing's volumes of an interval can be more than a cell
// holds when the transfer runs, and an eroded volume can carry more than
// the soil holds: each store gives what it has and no more, so none ends
// below zero and the sorbed, dissolved and soil masses with what left
// through the outlet keep their sum.
TEST(OverlandConstituents, SedimentBoundStoresGiveNoMoreThanTheyHold) {
  struct row {
    const char* what;
    double soil;    // g in each cell's soil
    double face;    // m3 of fine sediment across the face 1 -> 2
    double eroded;  // m3 eroded in cell 1
  };
  const row rows[] = {{"a face moves 50 times what the cell holds", 500.0, 5e-2, 1e-3},
                      {"the eroded volume carries more than the soil holds", 1e-3, 5e-4, 10.0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    auto m = sediment_strip();
    m->mixing_layer_depth = 1.0;  // cm: the eroded soil's sorbed mass comes from 0.6 m3 of fine solids a cell
    ov_sediment_record& s = *m->sed_params;
    for (int j = 1; j <= 3; ++j) {
      m->soil_init_conc[1][j] = r.soil;
      s.sed_fract[j][1][1] = 0.6;
      m->ov_sed_vol_susp[j][1] = m->ov_sed_vol_susp[j][0] = 1e-3;
      s.vol_sed[j][1][2] = 1e-3;
    }
    m->ov_sed_vol_eroded[1][1] = m->ov_sed_vol_eroded[1][0] = r.eroded;
    m->ov_sed_vol_qsx[1][1] = r.face;
    m->ov_sed_vol_outlet[1] = m->ov_sed_vol_outlet[0] = 1e-4;
    double before = 0.0;
    for (int j = 1; j <= 3; ++j) before += m->contam_mass[1][j] + m->soil_init_conc[1][j];
    step(*m);
    double after = m->OV_SED_CONTAM_OUT[1] * 1000.0;
    for (int j = 1; j <= 3; ++j) {
      EXPECT_GE(m->ov_sed_contam_mass[1][j], 0.0) << j;
      EXPECT_GE(m->soil_init_conc[1][j], 0.0) << j;
      after += m->ov_sed_contam_mass[1][j] + m->soil_init_conc[1][j];  // dissolved + sorbed, and the soil
    }
    EXPECT_NEAR(after, before, 1e-12 * before);
    EXPECT_LT(m->soil_init_conc[1][1], r.soil);  // the erosion did take some
  }
}

// The advection on a grid large enough for the cell passes to run in
// parallel gives the same masses, bit for bit, with 1 and 4 threads.
TEST(OverlandConstituents, AdvectionIsTheSameWithOneAndFourThreads) {
#ifdef _OPENMP
  const int saved = omp_get_max_threads();
  std::vector<double> results[2];
  const int threads[2] = {1, 4};
  for (int t = 0; t < 2; ++t) {
    omp_set_num_threads(threads[t]);
    auto m = pond(70, 70, 0.05, 0.0);
    for (int j = 1; j <= m->num_cells; ++j) {
      const std::size_t k = static_cast<std::size_t>(j);
      m->contam_conc[1][j] = 1.0 + std::sin(0.37 * j);
      m->contam_mass[1][j] = m->contam_conc[1][j] * 0.05 * 100.0;
      m->contam_disp[1][j] = 0.2;
      m->ov_flow_x[k] = 1e-4 * std::cos(0.11 * j);
      m->ov_flow_y[k] = 1e-4 * std::sin(0.05 * j);
    }
    ready_con(*m);
    for (int s = 0; s < 3; ++s) step(*m);
    for (int j = 1; j <= m->num_cells; ++j) results[t].push_back(m->contam_mass[1][j]);
    results[t].push_back(m->event_ov_neg_mass[1]);
  }
  omp_set_num_threads(saved);
  EXPECT_TRUE(results[0] == results[1]);
#else
  GTEST_SKIP() << "built without OpenMP";
#endif
}

}  // namespace
