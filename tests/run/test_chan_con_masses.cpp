// The channel and lake constituent masses the run books at start-up, at an
// event's start and end and at its end.
#include <gtest/gtest.h>

#include <memory>

#include "core/errors.h"
#include "input/grid_readers.h"
#include "output/mass_totals.h"
#include "run/clock.h"
#include "run/model.h"
#include "run/setup_steps.h"
#include "tests/channel/channel_fixture.h"
#include "tests/support/stdout_capture.h"

namespace {

// Two links of three nodes, 50 m apart, a metre of water in each node (6 m2
// of flow area: 300 m3 a node), one contaminant at 2 g/m3 on link 1 and
// 4 g/m3 on link 2, whose last node is dry. Link 1 is taken by the lake,
// which holds 2.5 kg.
std::unique_ptr<model> channel_tracer() {
  auto m = network(2, 3, 50.0, 0.001, {2, 0}, {101.0, 100.0});
  for (int l = 1; l <= 2; ++l)
    for (int j = 1; j <= 3; ++j) m->yp[j][l] = m->bel[j][l] + 1.0;
  m->yp[3][2] = m->bel[3][2];
  m->ltype[1] = link_trapezoid | link_captured;
  m->num_cells = 1;
  m->ov_depth.assign(2, 0.0);
  m->chan_con_trans = 1;
  m->any_con_trans = 1;
  global_error = error_record{};
  add_constituents(*m, 1, 1, 0);
  for (array_2d<double>* t : {&m->chan_conc_table, &m->chan_mass_table}) add_array_rows(*t, 1, m->linknode_size);
  for (int l = 1; l <= 2; ++l)
    for (int j = 1; j <= 3; ++j) m->chan_conc_table[1][j + l * m->nodes_dim] = 2.0 * l;
  m->lakes_on = 1;
  m->num_lakes = 1;
  m->lake_mass.reset(1, 1);
  m->lake_mass[1][1] = 2500.0;
  return m;
}

// Start-up: each wet node of a routed link gets the mass of its
// concentration; the captured link and the dry node hold none.
TEST(ChannelConstituentMasses, StartUpBooksTheInitialMasses) {
  auto m = channel_tracer();
  m->GLOBAL_MASS_INIT[1] = 1.0;  // the overland's share
  m->chan_mass_table[1][1 + m->nodes_dim] = 99.0;
  stdout_of([&] { load_chan_point_sources(*m); });
  ASSERT_EQ(global_error.code, 0);
  const int p = 1 + 2 * m->nodes_dim;
  EXPECT_NEAR(m->chan_mass_table[1][p], 1200.0, 1e-9);
  EXPECT_NEAR(m->chan_mass_table[1][p + 1], 1200.0, 1e-9);
  EXPECT_EQ(m->chan_mass_table[1][p + 2], 0.0);
  EXPECT_EQ(m->chan_mass_table[1][1 + m->nodes_dim], 99.0);
  EXPECT_NEAR(m->CHAN_MASS_INIT[1], 2.4, 1e-12);
  EXPECT_NEAR(m->LAKE_MASS_INIT[1], 2.5, 1e-12);
  EXPECT_NEAR(m->GLOBAL_MASS_INIT[1], 5.9, 1e-12);
}

// The event's start clears every channel and lake total of the event and
// takes the masses held then; its end takes the final ones, the sorbed mass
// among them; the run's end makes the global final their sum.
TEST(ChannelConstituentMasses, EventStartClearsTheTotalsAndTakesTheMasses) {
  auto m = channel_tracer();
  m->current_time = m->event_start_time = 2453000.5;
  m->ov_timestep_days = m->step_days;
  m->toolbox_run = 1;
  m->long_term = 1;
  for (checked_array<double>* a :
       {&m->event_chan_mass_out, &m->event_chan_qlat_mass, &m->event_chan_nsm_sink_mass, &m->event_lake_gw_mass,
        &m->event_lake_chan_inflow_mass, &m->event_chan_attached_mass_out, &m->event_ov_lake_sed_contam_mass,
        &m->event_chan_mass_final, &m->event_lake_mass_final, &m->event_chan_attached_final})
    (*a)[1] = 7.0;
  stdout_of([&] { init_event(*m); });
  ASSERT_EQ(global_error.code, 0);
  for (const checked_array<double>* a :
       {&m->event_chan_mass_out, &m->event_chan_qlat_mass, &m->event_chan_nsm_sink_mass, &m->event_lake_gw_mass,
        &m->event_lake_chan_inflow_mass, &m->event_chan_attached_mass_out, &m->event_ov_lake_sed_contam_mass,
        &m->event_chan_mass_final, &m->event_lake_mass_final, &m->event_chan_attached_final})
    EXPECT_EQ((*a)[1], 0.0);
  EXPECT_NEAR(m->event_chan_mass_init[1], 2.4, 1e-12);
  EXPECT_NEAR(m->event_lake_mass_init[1], 2.5, 1e-12);

  // One fine class (class 2) suspended at node 1 of link 2: 0.5 m3 carrying
  // 100 g per m3 of sediment, so the node's total (dissolved plus attached)
  // stands 50 g above its dissolved mass.
  m->sediment_contam = 1;
  m->sed.num_fine_classes = 1;
  m->sed_params = std::make_unique<ov_sediment_record>();
  m->sed_params->sed_class = {0, 2, 1};
  m->ch_wash_vol.reset(m->nodes_dim, m->links_dim, 1);
  m->ch_wash_vol[1][2][1] = 0.5;
  m->chan_sed_contam_node_conc.reset(1, m->linknode_size, 2);
  m->chan_sed_contam_node_conc[1][1 + 2 * m->nodes_dim][2] = 100.0;
  m->chan_sed_contam_node_conc[1][1 + 2 * m->nodes_dim][1] = 1e6;  // a sand class: nothing suspended
  m->chan_conc_table[1][1 + 2 * m->nodes_dim] = 1.0;
  m->chan_tot_node_mass.reset(1, m->linknode_size);
  m->chan_tot_node_mass[1][1 + 2 * m->nodes_dim] = m->chan_mass_table[1][1 + 2 * m->nodes_dim] + 50.0;
  m->lake_mass[1][1] = 3000.0;
  take_event_final_masses(*m);
  EXPECT_NEAR(m->event_chan_mass_final[1], 1.5, 1e-12);
  EXPECT_NEAR(m->event_chan_attached_final[1], 0.05, 1e-12);
  EXPECT_NEAR(m->event_lake_mass_final[1], 3.0, 1e-12);

  m->GLOBAL_MASS_FINAL[1] = 40.0;  // nothing of it survives
  store_run_final_masses(*m);
  EXPECT_NEAR(m->CHAN_MASS_FINAL[1], 1.5, 1e-12);
  EXPECT_NEAR(m->CHAN_ATTACHED_MASS_FINAL[1], 0.05, 1e-12);
  EXPECT_NEAR(m->LAKE_MASS_FINAL[1], 3.0, 1e-12);
  EXPECT_NEAR(m->GLOBAL_MASS_FINAL[1], 4.55, 1e-12);
}

}  // namespace
