#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/julian.h"
#include "input/grid_map.h"
#include "output/output_steps.h"
#include "run/model.h"
#include "tests/channel/channel_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double step = 1800.0 / 86400.0;

// A 2 x 2 grid of 30 m cells, every cell active, at the end of the first of
// two events of a host run coupled to the ecological model, with every
// exchange grid switched on; the grids written are read back.
std::unique_ptr<model> coupled_model(const temp_dir& dir) {
  auto m = std::make_unique<model>();
  m->rows = m->grid_rows = m->header_rows = 2;
  m->cols = m->grid_cols = m->header_cols = 2;
  m->grid_north = 60.0;
  m->grid_east = 60.0;
  m->grid_size = 30.0;
  m->num_cells = 4;
  m->mask.assign(mask_elements(2, 2), 0);
  int cell = 0;
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 2; ++c) m->mask[mask_index(r, c, 2)] = ++cell;
  m->inf_depth_cum = {0.0, 0.05, 0.5, 0.2, 0.3};
  m->init_moisture = {0.0, 0.25, 0.25, 0.25, 0.25};
  m->porosity = {0.0, 0.4, 0.4, 0.4, 0.4};
  m->resid_sat = {0.0, 0.05, 0.05, 0.05, 0.05};
  m->dist_rough = {0.0, 0.0, 0.05, -1.0, 0.03};
  m->hyd_cond = {0.0, 1e-5, 2e-6, 1e-6, 0.0};
  m->zel_on = m->omba_on = 1;
  m->omba_file = dir.file("omba.txt");
  m->moist_to_omba_on = m->rough_to_omba_on = m->ksat_to_omba_on = m->poros_to_omba_on = 1;
  m->moist_from_omba_on = m->rough_from_omba_on = m->ksat_from_omba_on = 1;
  m->moist_to_omba = m->moist_from_omba = dir.file("moist.asc");
  m->rough_to_omba = m->rough_from_omba = dir.file("rough.asc");
  m->ksat_to_omba = m->ksat_from_omba = dir.file("ksat.asc");
  m->poros_to_omba = dir.file("poros.asc");
  // Now 2005-07-14 06:30, the second event starts 2005-07-20 00:00.
  m->num_events = 2;
  m->events_done = 1;
  m->event_start_times[1] = julian_date(2005, 7, 10, 0, 0, 0.0);
  m->event_start_times[2] = julian_date(2005, 7, 20, 0, 0, 0.0);
  m->start_time = m->event_start_times[1];
  m->dt = 1800.0;
  m->dt_days = step;
  m->step_days = 1.1574074074074074e-7;
  m->step_count = 202;
  m->current_time = m->start_time + 202 * step;
  const int now[5] = {2005, 7, 14, 6, 30};
  for (int k = 0; k < 5; ++k) m->current_date[k] = now[k];
  m->ov_next_time = m->ov_last_time = m->inf_next_time = m->inf_last_time = m->current_time;
  m->event_finished = 1;
  m->keep_running = 0;
  return m;
}

std::string run(model& m) {
  global_error = error_record{};
  testing::internal::CaptureStdout();
  exchange_coupled_files(m);
  return testing::internal::GetCapturedStdout();
}

class CoupledExchange : public testing::Test {
 protected:
  void TearDown() override { global_error = error_record{}; }
  temp_dir dir_;
};

TEST_F(CoupledExchange, WritesTheGridsAndControlFileAndReadsTheReturnedGridsBack) {
  auto m = coupled_model(dir_);
  const std::string out = run(*m);
  EXPECT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(out.rfind("reading OMBA exchange maps\n", 0), 0u) << out;
  EXPECT_EQ(read_file(dir_.file("omba.txt")), "195 200\n");
  const std::string header =
      "north:     60.00\nsouth:      0.00\neast:     60.00\nwest:      0.00\nrows:     2\ncols:     2\n";
  // The moisture grid carries the infiltrated depth; Ksat goes out in cm/h.
  EXPECT_EQ(read_file(dir_.file("moist.asc")), header + "0.050000 0.500000 \n0.200000 0.300000 \n");
  EXPECT_EQ(read_file(dir_.file("ksat.asc")), header + "3.600000 0.720000 \n0.360000 0.000000 \n");
  EXPECT_EQ(read_file(dir_.file("poros.asc")), header + "0.400000 0.400000 \n0.400000 0.400000 \n");
  // Read back: event moisture of 0.05 becomes 0.1, above porosity 0.99 of it.
  EXPECT_DOUBLE_EQ(m->init_moisture[1], 0.1);
  EXPECT_DOUBLE_EQ(m->init_moisture[2], 0.4 * 0.99);
  EXPECT_DOUBLE_EQ(m->init_moisture[3], 0.2);
  // A roughness of 0 or below becomes 0.04.
  EXPECT_DOUBLE_EQ(m->dist_rough[1], 0.04);
  EXPECT_DOUBLE_EQ(m->dist_rough[2], 0.05);
  EXPECT_DOUBLE_EQ(m->dist_rough[3], 0.04);
  // cm/h back to m/s.
  EXPECT_NEAR(m->hyd_cond[1], 1e-5, 1e-18);
  EXPECT_NEAR(m->hyd_cond[2], 2e-6, 1e-18);
  EXPECT_EQ(m->event_finished, 0);
  EXPECT_EQ(m->event_over, 1);
}

TEST_F(CoupledExchange, LongTermMoistureIsKeptBetweenResidualAndPorosity) {
  auto m = coupled_model(dir_);
  m->long_term = 1;
  m->inf_depth_cum = {0.0, 0.05, 0.5, 0.2, 0.01};
  run(*m);
  EXPECT_EQ(global_error.fatal, 0);
  // At or below the residual content: 1 % of the way up to porosity.
  EXPECT_DOUBLE_EQ(m->init_moisture[1], 0.35 * 0.01 + 0.05);
  EXPECT_DOUBLE_EQ(m->init_moisture[4], 0.35 * 0.01 + 0.05);
  // Above porosity: 99 % of the way.
  EXPECT_DOUBLE_EQ(m->init_moisture[2], 0.35 * 0.99 + 0.05);
  EXPECT_DOUBLE_EQ(m->init_moisture[3], 0.2);
}

TEST_F(CoupledExchange, ClockStepsToTheNextEventOneStepBeforeItsStart) {
  auto m = coupled_model(dir_);
  const double next = m->event_start_times[2];
  run(*m);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_EQ(m->keep_running, 1);
  EXPECT_DOUBLE_EQ(m->current_time, next - step);
  EXPECT_EQ(m->current_date[2], 19);
  EXPECT_EQ(m->current_date[3], 23);
  EXPECT_EQ(m->current_date[4], 30);
  EXPECT_DOUBLE_EQ(m->ov_next_time, next);
  EXPECT_DOUBLE_EQ(m->ov_last_time, next - step);
  EXPECT_DOUBLE_EQ(m->inf_next_time, next);
  EXPECT_DOUBLE_EQ(m->inf_last_time, next - step);
  EXPECT_DOUBLE_EQ(m->chan_next_time, next);
  // The next step of the clock lands on the event's start.
  EXPECT_NEAR(m->start_time + (m->step_count + 1) * m->dt_days, next, 1e-9);
}

// Richards' equation, saturated groundwater, redistribution and a channel
// still busy keep the clock where it is: the run goes on in time.
TEST_F(CoupledExchange, ContinuousSoilModelsLeaveTheClockAlone) {
  for (int option = 0; option < 4; ++option) {
    auto m = coupled_model(dir_);
    int* flags[] = {&m->richards_on, &m->gw_on, &m->inf_redist_on, &m->chan_busy};
    *flags[option] = 1;
    const double now = m->current_time;
    run(*m);
    EXPECT_EQ(global_error.fatal, 0);
    EXPECT_EQ(m->current_time, now) << option;
    EXPECT_EQ(m->ov_next_time, now) << option;
    EXPECT_EQ(m->keep_running, 0) << option;
    EXPECT_EQ(m->event_finished, 0);
  }
}

TEST_F(CoupledExchange, AfterTheLastEventNoGridIsReadBack) {
  auto m = coupled_model(dir_);
  m->events_done = 2;
  const double now = m->current_time;
  const std::string out = run(*m);
  EXPECT_EQ(out, "");
  EXPECT_EQ(read_file(dir_.file("omba.txt")), "999 999\n");
  EXPECT_DOUBLE_EQ(m->init_moisture[1], 0.25);
  EXPECT_DOUBLE_EQ(m->dist_rough[1], 0.0);
  EXPECT_EQ(m->keep_running, 0);
  EXPECT_EQ(m->current_time, now);
}

TEST_F(CoupledExchange, HostEventCallEndsTheRun) {
  auto m = coupled_model(dir_);
  m->zel_event_num_on = 1;
  m->events_done = m->zel_event_num_mode = 1;
  m->keep_running = 1;
  const double now = m->current_time;
  const std::string out = run(*m);
  EXPECT_EQ(out, "End of ZEL event 1\n");  // nothing read back
  EXPECT_EQ(read_file(dir_.file("omba.txt")), "195 200\n");
  EXPECT_EQ(m->keep_running, 0);
  EXPECT_EQ(m->current_time, now);
  EXPECT_DOUBLE_EQ(m->dist_rough[1], 0.0);
}

TEST_F(CoupledExchange, NothingHappensBeforeAnEventEndsOrWithoutTheEcologicalModel) {
  auto m = coupled_model(dir_);
  m->event_finished = 0;
  EXPECT_EQ(run(*m), "");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("omba.txt")));
  m->event_finished = 1;
  m->omba_on = 0;
  m->zel_event_num_on = 1;
  EXPECT_EQ(run(*m), "");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("omba.txt")));
  EXPECT_EQ(m->event_finished, 0);
  EXPECT_EQ(m->event_over, 1);
}

// Every file that cannot be opened prints its line and ends the run (code
// 4000, reported at once).
TEST_F(CoupledExchange, FileThatCannotBeOpenedEndsTheRun) {
  struct failure {
    std::string model::*path;
    const char* line;
  };
  const failure failures[] = {
      {&model::moist_to_omba, "Can't open soil moisture exchange file %s for writing\n"},
      {&model::rough_to_omba, "Can't open roughness exchange file %s for writing\n"},
      {&model::ksat_to_omba, "Can't open Ksat exchange file %s for writing\n"},
      {&model::poros_to_omba, "Can't open porosity exchange file %s for writing\n"},
      {&model::omba_file, "unable to open omba exchange file for writing\n"},
      {&model::moist_from_omba, "2 Can't open soil moisture exchange file %s for reading\n"},
      {&model::rough_from_omba, "2 Can't open roughness exchange file %s for reading\n"},
      {&model::ksat_from_omba, "2 Can't open Ksat exchange file %s for reading\n"},
  };
  for (const failure& f : failures) {
    auto m = coupled_model(dir_);
    const std::string bad = dir_.file("no_such_folder/grid.asc");
    (*m).*f.path = bad;
    const std::string out = run(*m);
    std::string line = f.line;
    if (const auto at = line.find("%s"); at != std::string::npos) line.replace(at, 2, bad);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(global_error.fatal, 1) << line;
    EXPECT_EQ(m->event_finished, 1);
  }
}

// An erodible trapezoid link takes its new bed at the end of the event, with
// the depth kept and the area of the raised section, whether or not the
// break-point beds are adjusted.
TEST_F(CoupledExchange, ErodibleTrapezoidLinksTakeTheirNewBed) {
  for (const int adjust : {1, 0}) {
    SCOPED_TRACE(adjust);
    global_error = error_record{};
    auto m = one_link(3);
    m->event_finished = 1;
    m->chan_sed_trans = 1;
    m->sed.adjust_channel_bed_on = adjust;
    m->ltype[1] = link_trapezoid | link_erodible;
    m->new_bel.reset(m->nodes_dim, m->links_dim);
    m->max_eros.reset(m->nodes_dim, m->links_dim);
    for (int j = 1; j <= 3; ++j) {
      m->chan_depth[j][1] = 1.0;
      m->yp[j][1] = m->bel[j][1] + 1.0;
      m->area[j][1] = 6.0;  // 5 m bottom, side slope 1, 1 m deep
      m->new_bel[j][1] = m->bel[j][1];
    }
    const double old_bel = m->bel[2][1];
    m->new_bel[2][1] = old_bel + 0.5;
    run(*m);
    EXPECT_EQ(global_error.fatal, 0);
    EXPECT_DOUBLE_EQ(m->bel[2][1], old_bel + 0.5);
    EXPECT_NEAR(m->yp[2][1], old_bel + 1.5, 1e-9);
    EXPECT_NEAR(m->area[2][1], 6.0, 1e-9);
    EXPECT_NEAR(m->area[1][1], 6.0, 1e-9);
    EXPECT_EQ(m->event_finished, 0);
  }
}

}  // namespace
