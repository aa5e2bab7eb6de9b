// The suspended overland sediment that storm-drain inlets take with the
// water: each cell that gave the network water gives it the same share of
// its suspended sediment, class by class, and the overland sediment books
// close with what went into the drains.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "channel/channel_steps.h"
#include "core/errors.h"
#include "output/mass_totals.h"
#include "run/model.h"
#include "tests/channel/superlink_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double inlet_sed_day = 86400.0;
constexpr int inlet_sed_classes = 2;
// Suspended sediment of cells 1 and 2 at the start, class 1 and class 2, m3.
constexpr double inlet_sed_start[3][3] = {{0, 0, 0}, {0, 0.30, 0.06}, {0, 0.20, 0.04}};

// Junction 1 on cell 1 holds an inlet of type `inlet`, and its superlink
// (a 0.3 m pipe of 50 m) runs to junction 2, a fixed head at its bottom.
// Cells 1 and 2 hold 0.05 m of water (5 m3) carrying suspended sediment of
// two classes, all of it eroded from their soil; cell 2 has no inlet.
std::unique_ptr<model> inlet_sed_network(int inlet) {
  auto m = superlink_model(2, 1, 1);
  m->sjunc_ground_elev = {0.0, 100.0, 100.0};
  m->sjunc_bottom_elev = {0.0, 98.0, 97.0};
  m->sjunc_area = {0.0, 1.0, 1.0};
  m->sjunc_grate_sidelength = {0.0, 0.6, 0.0};
  m->sjunc_grate_dia = {0.0, 0.6, 0.0};
  m->superlink_junc_gnum = {0, 1, 0};
  m->inlet_type[0][1] = inlet;
  m->inlet_type[0][2] = 11;
  m->bound[2] = 1;
  set_pipe(*m, 1, 1, 2, 0.3, 0.013, 50.0, 98.0, 97.0);
  m->ov_depth[1] = 0.05;
  m->ov_depth[2] = 0.05;

  m->sed.soil_erosion = 1;
  m->sed.num_sed_classes = inlet_sed_classes;
  m->sed_params = std::make_unique<ov_sediment_record>();
  m->sed_params->vol_sed.reset(m->num_cells, inlet_sed_classes, 4);
  for (int c = 1; c <= 2; ++c) {
    for (int k = 1; k <= inlet_sed_classes; ++k) {
      m->sed_params->vol_sed[c][k][sed_slot::suspended] = inlet_sed_start[c][k];
      m->sed_params->vol_sed[c][k][sed_slot::soil] = -inlet_sed_start[c][k];
    }
    m->sed_params->vol_sed[c][0][sed_slot::suspended] = inlet_sed_start[c][1] + inlet_sed_start[c][2];
  }
  m->ov_superlink_sed.reset(inlet_sed_classes, m->num_cells);
  m->ov_superlink_sed_run.assign(inlet_sed_classes + 1, 0.0);

  m->sewer_timestep = 60.0;
  m->sewer_timestep_days = 60.0 / inlet_sed_day;
  m->step_days = 60.0 / inlet_sed_day;
  m->current_time = 2453000.0 + 60.0 / inlet_sed_day;
  m->sewer_last_time = 2453000.0;
  m->sewer_next_time = m->current_time;
  return m;
}

// A grate under 0.05 m takes its weir flow, 2.0 m3 of the cell's 5 in the
// minute, and so 40 percent of the cell's suspended sediment; a full-capture
// inlet takes all the water and all the sediment. The cell without an inlet
// keeps its own, the drains' event and run books take what left, and every
// class's balance closes (the event books cleared for a next event leave
// the run's balance closed).
TEST(DrainInletSediment, InletTakesTheCellsSuspendedSedimentWithItsWater) {
  struct inlet_case {
    const char* name;
    int inlet;
    double share;  // of the cell's water (and sediment) the inlet takes
  };
  const inlet_case cases[] = {{"one grate", 1, 0.4}, {"full capture", 10, 1.0}};
  for (const inlet_case& ic : cases) {
    SCOPED_TRACE(ic.name);
    temp_dir dir(true);
    global_error = error_record{};
    auto m = inlet_sed_network(ic.inlet);
    drain_network_step(*m);
    ASSERT_FALSE(global_error.fatal);
    ASSERT_EQ(m->drain_call_count, 1);

    const double taken = (0.05 - m->ov_depth[1]) * 100.0;
    EXPECT_NEAR(taken, 5.0 * ic.share, 0.01);
    const double share = taken / 5.0;
    const block_3d<double>& v = m->sed_params->vol_sed;
    double left_total = 0.0;
    for (int k = 1; k <= inlet_sed_classes; ++k) {
      SCOPED_TRACE(k);
      const double start = inlet_sed_start[1][k];
      EXPECT_NEAR(m->ov_superlink_sed[k][1], share * start, 1e-12);
      EXPECT_NEAR(v[1][k][sed_slot::suspended], (1.0 - share) * start, 1e-12);
      EXPECT_GE(v[1][k][sed_slot::suspended], 0.0);
      EXPECT_DOUBLE_EQ(v[1][k][sed_slot::suspended] + m->ov_superlink_sed[k][1], start);
      EXPECT_DOUBLE_EQ(m->ov_superlink_sed_run[static_cast<std::size_t>(k)], m->ov_superlink_sed[k][1]);
      EXPECT_DOUBLE_EQ(v[2][k][sed_slot::suspended], inlet_sed_start[2][k]);
      EXPECT_DOUBLE_EQ(m->ov_superlink_sed[k][2], 0.0);
      left_total += v[1][k][sed_slot::suspended];

      const class_sediment s = overland_class_sediment(*m, k);
      EXPECT_GT(s.superlinks, 0.0);
      EXPECT_NEAR(s.eroded, s.suspended + s.superlinks_run, 1e-15);
      EXPECT_NEAR(s.error, 0.0, 1e-12);
    }
    EXPECT_NEAR(v[1][0][sed_slot::suspended], left_total, 1e-15);
    EXPECT_DOUBLE_EQ(m->cell_sewer_volume[1], 0.0);

    // A next event clears the drains' event books; the running totals
    // still balance with the run's.
    m->ov_superlink_sed.reset(inlet_sed_classes, m->num_cells);
    for (int k = 1; k <= inlet_sed_classes; ++k) {
      const class_sediment s = overland_class_sediment(*m, k);
      EXPECT_DOUBLE_EQ(s.superlinks, 0.0);
      EXPECT_NEAR(s.error, 0.0, 1e-12);
    }
  }
  global_error = error_record{};
}

}  // namespace
