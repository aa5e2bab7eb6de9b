// The PUMPTO cards of the channel input file and the pumping of the cells.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "channel/elevation_series.h"
#include "channel/pumps.h"
#include "core/errors.h"
#include "core/time_series.h"
#include "run/model.h"
#include "run/point_sources_setup.h"
#include "tests/channel/channel_fixture.h"
#include "tests/support/stdout_capture.h"

namespace {

class read_pump_test : public testing::Test {
 protected:
  void SetUp() override {
    global_error = error_record{};
    global_error.terminate = 1;  // the reported code stays for the test to see
    sump_ = new_elevation_series(elevations_);
    sump_->name = "sump";
    release_ = new_time_series(series_);
    release_->name = "release";
  }
  void TearDown() override { global_error = error_record{}; }
  const pump_record* read(const std::string& text, int link = 7, int link_type = 8) {
    std::string line = text;
    return read_pump(list_, line, link, link_type, series_, elevations_);
  }
  std::vector<std::unique_ptr<pump_record>> list_;
  time_series_store series_;
  elevation_series_store elevations_;
  elevation_series* sump_ = nullptr;
  time_series* release_ = nullptr;
};

TEST_F(read_pump_test, FlowTypeChoosesTheSeries) {
  struct pump_case {
    const char* line;
    int link_type;
    int value2;
    int by_ts;
    bool elevation_found;
    bool time_found;
  };
  const std::vector<pump_case> cases = {
      {"3 5 ELEV sump", 8, 5, 0, true, false},
      {"3 5 ELEVATION \"sump\"", 8, 5, 0, true, false},  // matched on four characters
      {"3 5 TS release", 8, 5, 1, false, true},
      {"3 5 TSERIES release", 4, 1, 1, false, true},  // on two; a plain trapezoid gives 1
      {"3 5 TS rel", 8, 5, 1, false, false},  // a series is named by its whole name: no reference
      {"3 5 ELEV sum", 8, 5, 0, false, false},
      {"3 5 ELEV well", 4, 1, 0, false, false},  // no such series: no reference
      {"3 5 TS", 8, 5, 1, false, false},          // no name at all
  };
  for (const pump_case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::size_t before = list_.size();
    const pump_record* p = read(c.line, 7, c.link_type);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(list_.size(), before + 1);
    EXPECT_EQ(list_.back().get(), p);
    EXPECT_EQ(p->pump_flag, 0);
    EXPECT_EQ(p->pump_value1, 3);
    EXPECT_EQ(p->pump_value2, c.value2);
    EXPECT_EQ(p->pump_by_ts, c.by_ts);
    EXPECT_EQ(p->elev_series, c.elevation_found ? sump_ : nullptr);
    EXPECT_EQ(p->release_series, c.time_found ? release_ : nullptr);
  }
  EXPECT_EQ(global_error.fatal, 0);
}

TEST_F(read_pump_test, BadFlowTypeIsRefused) {
  for (const char* line : {"1 2 FLOW sump", "1 2 elev sump", "1 2 EL sump", "1 2"}) {
    SCOPED_TRACE(line);
    global_error.code = 0;
    const pump_record* p = nullptr;
    EXPECT_EQ(stdout_of([&] { p = read(line, 12); }),
              "\n\nError in the channel input file: Flow type for pump is incorrectly\ndefined for link 12. Must be "
              "ELEV or TS.\n\nWADRO Terminated.\n");
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(global_error.code, 4000);
    EXPECT_TRUE(list_.empty());
  }
  // A word where a whole number belongs.
  global_error.code = 0;
  const pump_record* p = nullptr;
  EXPECT_EQ(stdout_of([&] { p = read("1 x ELEV sump", 12); }),
            "\n\nError in the channel input file: the pump (PUMPTO) of link 12 gives \"x\" where a whole number "
            "belongs.\n\nWADRO Terminated.\n");
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(global_error.code, 4000);
}

}  // namespace

// ---------------------------------------------------------------------------
// Pumping: three cells of 10 m, a trapezoid link of five nodes, pumps that
// draw from cell 2 into node 3.

namespace {

class apply_pumps_test : public testing::Test {
 protected:
  void SetUp() override {
    global_error = error_record{};
    global_error.terminate = 1;
    m_ = std::make_unique<model>();
    m_->num_cells = 3;
    m_->grid_size = 10.0;
    m_->ov_depth.assign(4, 0.0);
    m_->num_links = 1;
    m_->ltype = {0, link_trapezoid};
    m_->nx = {0, 5};
    m_->current_time = 2453000.0;
    steady_ = new_time_series(m_->series);
    steady_->name = "steady";
    steady_->times = {2452999.0, 2453001.0};
    steady_->values = {0.02, 0.02};
    steady_->count = 2;
    ramp_ = new_elevation_series(m_->elevation_series);
    ramp_->name = "ramp";  // 0 below 2 cm, rising to 0.05 m3/s at 10 cm
    ramp_->levels = {0.02, 0.10};
    ramp_->values = {0.0, 0.05};
    ramp_->count = 2;
    high_ = new_elevation_series(m_->elevation_series);
    high_->name = "high";  // every level above the cell's depths
    high_->levels = {0.5, 1.0};
    high_->values = {0.004, 0.5};
    high_->count = 2;
  }
  void TearDown() override { global_error = error_record{}; }
  pump_record& pump(const time_series* ts, const elevation_series* es, int cell = 2, int node = 3) {
    auto p = std::make_unique<pump_record>();
    p->pump_by_ts = ts != nullptr ? 1 : 0;
    p->release_series = ts;
    p->elev_series = es;
    p->pump_cell = cell;
    p->pump_link = 1;
    p->pump_node = node;
    m_->pump_list.push_back(std::move(p));
    return *m_->pump_list.back();
  }
  std::unique_ptr<model> m_;
  time_series* steady_ = nullptr;
  elevation_series* ramp_ = nullptr;
  elevation_series* high_ = nullptr;
};

// The cell loses Q dt / G^2, never more than it holds, and the volume waits
// for the channel: the water moves, none is made or lost.
TEST_F(apply_pumps_test, LowersTheCellByTheRateOverTheInterval) {
  struct rate_case {
    const char* name;
    bool by_time;
    double steady;  // m3/s of the time series
    const elevation_series* elevation;
    double depth;   // m on cell 2 before the interval
    double lowered;  // m over 60 s on a cell of 100 m2
  };
  const std::vector<rate_case> cases = {
      {"time series, 0.02 m3/s", true, 0.02, nullptr, 0.05, 0.02 * 60.0 / 100.0},
      {"elevation series at 6 cm: 0.025 m3/s", false, 0.0, ramp_, 0.06, 0.025 * 60.0 / 100.0},
      {"elevation series below its first level: its first value", false, 0.0, high_, 0.05, 0.004 * 60.0 / 100.0},
      {"a rate above the cell's water empties it and no more", true, 1.0, nullptr, 0.05, 0.05},
      {"a negative rate pumps nothing", true, -0.02, nullptr, 0.05, 0.0},
      {"a dry cell gives nothing", true, 0.02, nullptr, 0.0, 0.0},
  };
  for (const rate_case& c : cases) {
    SCOPED_TRACE(c.name);
    m_->pump_list.clear();
    steady_->values = {c.steady, c.steady};
    pump_record& p = c.by_time ? pump(steady_, nullptr) : pump(nullptr, c.elevation);
    m_->ov_depth = {0.0, 0.3, c.depth, 0.3};
    apply_pumps(*m_, 60.0);
    EXPECT_NEAR(m_->ov_depth[2], c.depth - c.lowered, 1e-15);
    EXPECT_GE(m_->ov_depth[2], 0.0);
    EXPECT_NEAR(p.waiting_volume, c.lowered * 100.0, 1e-12);
    EXPECT_EQ(m_->ov_depth[1], 0.3);  // the other cells keep their water
    EXPECT_EQ(m_->ov_depth[3], 0.3);
    EXPECT_NEAR(pumped_water_waiting(*m_), p.waiting_volume, 0.0);
  }
  EXPECT_EQ(global_error.fatal, 0);
}

// Two pumps on one cell share its water in file order; a pump whose cell
// a lake has taken, or whose node a lake has taken, pumps nothing.
TEST_F(apply_pumps_test, SharesACellAndLeavesLakesAlone) {
  steady_->values = {0.1, 0.1};  // 6 cm a minute
  pump_record& first = pump(steady_, nullptr);
  pump_record& second = pump(steady_, nullptr);
  m_->ov_depth = {0.0, 0.0, 0.08, 0.0};
  apply_pumps(*m_, 60.0);
  EXPECT_EQ(m_->ov_depth[2], 0.0);
  EXPECT_NEAR(first.waiting_volume, 6.0, 1e-12);
  EXPECT_NEAR(second.waiting_volume, 2.0, 1e-12);

  m_->pump_list.clear();
  pump_record& in_lake = pump(steady_, nullptr);
  m_->ov_depth = {0.0, 0.0, 0.08, 0.0};
  m_->lakes_on = 1;
  m_->num_lakes = 1;
  m_->lake_mask = {0, 0, 1, 0};
  apply_pumps(*m_, 60.0);
  EXPECT_EQ(m_->ov_depth[2], 0.08);
  m_->lake_mask = {0, 0, 0, 0};
  m_->nx[1] = 2;  // a lake took nodes 3 to 5
  apply_pumps(*m_, 60.0);
  EXPECT_EQ(m_->ov_depth[2], 0.08);
  EXPECT_EQ(in_lake.waiting_volume, 0.0);
}

}  // namespace

// A pump of 0.5 m3/s lifting the 120 m3 standing on a cell of 400 m2 into
// node 5 of a dry link: every channel step takes in what the overland step
// before it pumped and books it as lateral inflow; the cell, the channel
// and the outlet keep the water, the waiting volume counted with the
// channel's until it arrives. A node a lake has taken keeps its pump's
// water waiting until it routes again.
TEST(PumpDelivery, PumpedWaterEntersItsNodeAndIsKept) {
  global_error = error_record{};
  auto m = one_link(10, 0.0);
  m->num_cells = 1;
  m->grid_size = 20.0;
  m->ov_depth = {0.0, 0.3};
  time_series* rate = new_time_series(m->series);
  rate->name = "lift";
  rate->times = {m->current_time - 1.0, m->current_time + 1.0};
  rate->values = {0.5, 0.5};
  rate->count = 2;
  auto owned = std::make_unique<pump_record>();
  pump_record& p = *owned;
  p.pump_by_ts = 1;
  p.release_series = rate;
  p.pump_cell = 1;
  p.pump_link = 1;
  p.pump_node = 5;
  m->pump_list.push_back(std::move(owned));
  m->pump_inflow.reset(m->nodes_dim, m->links_dim);
  const double water = 120.0;

  for (int k = 1; k <= 30; ++k) {
    SCOPED_TRACE(k);
    const double cell_before = m->ov_depth[1] * 400.0;
    apply_pumps(*m, step_seconds);
    const double pumped = cell_before - m->ov_depth[1] * 400.0;
    EXPECT_NEAR(pumped, k <= 24 ? 5.0 : 0.0, 1e-9);
    EXPECT_NEAR(channel_water_volume(*m, false), storage(*m) + pumped, 1e-9);
    channel_pass(*m);
    ASSERT_EQ(global_error.fatal, 0);
    EXPECT_EQ(pumped_water_waiting(*m), 0.0);
    EXPECT_NEAR(m->ov_depth[1] * 400.0 + storage(*m) + m->outlet_vol_run, water, 1e-9 * water);
  }
  EXPECT_EQ(m->ov_depth[1], 0.0);
  EXPECT_GT(storage(*m), 0.0);
  EXPECT_NEAR(m->chan_gw_src_vol, water, 1e-9 * water);
  EXPECT_DOUBLE_EQ(m->lateral_in_event, m->chan_gw_src_vol);
  EXPECT_DOUBLE_EQ(m->vol_lateral_inflow, m->chan_gw_src_vol);

  m->ov_depth[1] = 0.05;
  apply_pumps(*m, step_seconds);
  m->nx[1] = 4;
  channel_pass(*m);
  EXPECT_NEAR(pumped_water_waiting(*m), 5.0, 1e-12);
  EXPECT_NEAR(m->chan_gw_src_vol, water, 1e-9 * water);
  m->nx[1] = 10;
  channel_pass(*m);
  EXPECT_EQ(pumped_water_waiting(*m), 0.0);
  EXPECT_NEAR(m->chan_gw_src_vol, water + 5.0, 1e-9 * water);
}
