// Channel sediment on a Y network (two headwater links into a third that
// reaches the outlet), routed by the real channel step for 100 steps while
// three stream cells keep feeding suspended sand and fine sediment: every
// cubic metre of sand and of wash load is found in the beds, in suspension
// or through the outlet.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "channel/channel_routing.h"
#include "core/errors.h"
#include "quality/chan_sediment.h"
#include "run/model.h"
#include "tests/channel/channel_fixture.h"
#include "tests/quality/chan_sediment_fixture.h"

namespace {

constexpr int fine = 1;
constexpr int sand = 2;

struct y_run {
  std::unique_ptr<model> m;
  double given_sand = 0.0;  // what the cells held and gave up, m3
  double given_fine = 0.0;
};

y_run run_y_network() {
  global_error = error_record{};
  y_run r;
  r.m = network(3, 6, 50.0, 0.001, {3, 3, 0}, {100.3, 100.3, 100.0});
  model& m = *r.m;
  m.first_order_chan_q = 1.0;
  add_chan_sediment(m, 1);
  for (int l = 1; l <= 3; ++l)
    for (int j = 1; j <= 6; ++j) {
      m.ch_sand_vol[j][l][1] = m.ch_sand_vol[j][l][0] = 1.0;
      m.chan_sand_init_total += 1.0;
    }
  // Stream cell s feeds node 3 of link s.
  stream_cells(m, 3, 101.0);
  m.sed_params->vol_sed.reset(3, 2, 4);
  for (int s = 1; s <= 3; ++s) {
    m.gst_link[s][1] = s;
    m.gst_node[s][1] = 3;
    m.gst_gnum[s][1] = s;
    m.gst_pct[s][1] = 1.0;
  }
  m.ov_water_present = 1;
  prepare_channel_routing(m);
  if (global_error.fatal) return r;
  for (int step = 0; step < 100 && !global_error.fatal; ++step) {
    auto& v = m.sed_params->vol_sed;
    for (int c = 1; c <= 3; ++c) {
      m.ov_depth[static_cast<std::size_t>(c)] = 0.005;
      r.given_fine += 0.001 * c - v[c][fine][2];
      r.given_sand += 0.002 * c - v[c][sand][2];
      v[c][fine][2] = 0.001 * c;
      v[c][sand][2] = 0.002 * c;
    }
    channel_pass(m);
  }
  for (int c = 1; c <= 3; ++c) {
    r.given_fine -= m.sed_params->vol_sed[c][fine][2];
    r.given_sand -= m.sed_params->vol_sed[c][sand][2];
  }
  return r;
}

class ChannelSedimentY : public testing::Test {
 protected:
  void SetUp() override { global_error = error_record{}; }
  void TearDown() override { global_error = error_record{}; }
};

TEST_F(ChannelSedimentY, SandBalanceCloses) {
  const y_run r = run_y_network();
  const model& m = *r.m;
  ASSERT_FALSE(global_error.fatal);
  const chan_sediment_books& b = m.chan_sed_run;
  // The channels received what the cells gave, class by class.
  EXPECT_GT(b.inflow[sand], 0.0);
  EXPECT_NEAR(b.inflow[sand], r.given_sand, 1e-12 * r.given_sand);
  EXPECT_NEAR(b.inflow[fine], r.given_fine, 1e-12 * r.given_fine);
  EXPECT_DOUBLE_EQ(b.inflow[0], b.inflow[fine]);
  EXPECT_NEAR(m.sand_inflow_total[1], b.inflow[sand], 1e-12 * b.inflow[sand]);
  // Sand moved and some left through the outlet.
  EXPECT_GT(b.sand_outlet, 0.0);
  const double in = m.chan_sand_init_total + b.inflow[sand];
  const double found = channel_sand_volume(m) + b.sand_outlet;
  EXPECT_NEAR(found, in, 1e-12 * in);
  for (int l = 1; l <= 3; ++l)
    for (int j = 1; j <= 6; ++j) {
      EXPECT_GE(m.ch_sand_vol[j][l][1], 0.0) << j << " " << l;
      EXPECT_GE(m.area[j][l], 0.0) << j << " " << l;
    }
}

TEST_F(ChannelSedimentY, FineBalanceCloses) {
  const y_run r = run_y_network();
  const model& m = *r.m;
  ASSERT_FALSE(global_error.fatal);
  const chan_sediment_books& b = m.chan_sed_run;
  const double carried = channel_wash_volume(m) + b.wash_outlet;
  ASSERT_GT(carried, 0.0);
  EXPECT_NEAR(carried, b.inflow[0], 1e-12 * b.inflow[0]);
  for (int l = 1; l <= 3; ++l)
    for (int j = 1; j <= 6; ++j) EXPECT_GE(m.ch_wash_vol[j][l][0], -1e-16) << j << " " << l;
}

}  // namespace
