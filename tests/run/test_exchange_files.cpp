/*
 * Drives read_exchange_files, which overwrites per-cell moisture, roughness and conductivity from
 * grid files and sets the process clocks. Each test takes the small model from coupled_model,
 * changes its switches and paths, lets run execute the step with a cleared error record, and then
 * inspects the model. The starting values differ from those in the files, so a cell shows whether
 * its file was applied.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/errors.h"
#include "run/model.h"
#include "run/setup_steps.h"
#include "input/grid_map.h"
#include "tests/support/temp_dir.h"

namespace {

// A 2 x 2 grid, every cell active, coupled to the ecological model on its
// first run.
std::unique_ptr<model> coupled_model() {
  auto m = std::make_unique<model>();
  m->rows = m->grid_rows = 2;
  m->cols = m->grid_cols = 2;
  m->num_cells = 4;
  m->mask.assign(mask_elements(2, 2), 0);
  int cell = 0;
  // Cells are numbered from 1 along each row, so a grid's values land in reading order: the second
  // value of the second row belongs to cell 4. Entry 0 of the per-cell arrays is padding.
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 2; ++c) m->mask[mask_index(r, c, 2)] = ++cell;
  m->init_moisture = {0.0, 0.3, 0.3, 0.3, 0.3};
  m->dist_rough = {0.0, 0.05, 0.05, 0.05, 0.05};
  m->hyd_cond = {0.0, 1.0, 1.0, 1.0, 1.0};
  m->zel_on = 1;
  m->omba_on = 1;
  m->omba_first_on = 1;
  m->super_quiet_on = 1;
  return m;
}

std::string grid(const std::string& values) {
  return "north: 60\nsouth: 0\neast: 60\nwest: 0\nrows: 2\ncols: 2\n" + values;
}

// The error record is global, so it is cleared first; afterwards global_error.fatal can only come
// from this call.
std::string run(model& m) {
  global_error = error_record{};
  testing::internal::CaptureStdout();
  read_exchange_files(m);
  return testing::internal::GetCapturedStdout();
}

class ExchangeFiles : public testing::Test {
 protected:
  void TearDown() override { global_error = error_record{}; }
  temp_dir dir_;
};

// With omba_on at 0 the moisture switch must have no effect, even though it is set and names a
// file that does not exist.
TEST_F(ExchangeFiles, HostEventWithoutEcologicalModelOnlyAlignsTheClocks) {
  auto m = coupled_model();
  m->omba_on = 0;
  m->moist_from_omba_on = 1;
  m->moist_from_omba = dir_.file("missing.asc");  // would fail if it were read
  m->zel_event_num_on = 1;
  m->ov_con_trans = 1;
  m->current_time = 2453000.5;
  m->dt_days = 30.0 / 86400.0;
  const std::string out = run(*m);
  EXPECT_EQ(out, "");
  EXPECT_EQ(global_error.fatal, 0);
  // The overland clock is due now, with its last time one step back, while infiltration and
  // channels count from now and are due one step later.
  EXPECT_DOUBLE_EQ(m->ov_next_time, 2453000.5);
  EXPECT_DOUBLE_EQ(m->ov_last_time, 2453000.5 - m->dt_days);
  EXPECT_DOUBLE_EQ(m->inf_last_time, 2453000.5);
  EXPECT_DOUBLE_EQ(m->inf_next_time, 2453000.5 + m->dt_days);
  EXPECT_DOUBLE_EQ(m->chan_last_time, 2453000.5);
  EXPECT_DOUBLE_EQ(m->chan_next_time, 2453000.5 + m->dt_days);
  EXPECT_DOUBLE_EQ(m->con_route_next_time, 2453000.5);  // the overland transport
  EXPECT_DOUBLE_EQ(m->init_moisture[1], 0.3);
}

TEST_F(ExchangeFiles, WithoutFirstRunNoFileIsRead) {
  auto m = coupled_model();
  m->omba_first_on = 0;
  m->ksat_from_omba_on = 1;
  m->ksat_from_omba = dir_.file("missing.asc");
  EXPECT_EQ(run(*m), "");
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_DOUBLE_EQ(m->hyd_cond[2], 1.0);
}

TEST_F(ExchangeFiles, ExchangeGridsReplaceTheProjectValues) {
  auto m = coupled_model();
  write_file(dir_.file("moist.asc"), grid("0.1 0.2\n0.3 0.4\n"));
  write_file(dir_.file("rough.asc"), grid("0.01 0.02\n0.03 0.04\n"));
  write_file(dir_.file("ksat.asc"), grid("3.6 36\n0.36 0\n"));
  m->moist_from_omba_on = m->rough_from_omba_on = m->ksat_from_omba_on = 1;
  m->moist_from_omba = dir_.file("moist.asc");
  m->rough_from_omba = dir_.file("rough.asc");
  m->ksat_from_omba = dir_.file("ksat.asc");
  run(*m);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_DOUBLE_EQ(m->init_moisture[4], 0.4);
  EXPECT_DOUBLE_EQ(m->dist_rough[2], 0.02);
  // cm/h to m/s: 3.6 cm/h is 1e-5 m/s.
  EXPECT_NEAR(m->hyd_cond[1], 1e-5, 1e-18);
  // 36 cm/h is 0.36 m in 3600 s, or 1e-4 m/s.
  EXPECT_NEAR(m->hyd_cond[2], 1e-4, 1e-17);
  EXPECT_NEAR(m->hyd_cond[3], 1e-6, 1e-19);
  // Zero converts to exactly zero, so no tolerance is needed.
  EXPECT_EQ(m->hyd_cond[4], 0.0);
}

TEST_F(ExchangeFiles, MissingExchangeFileStopsTheRunKeepingWhatWasRead) {
  auto m = coupled_model();
  write_file(dir_.file("moist.asc"), grid("0.1 0.2\n0.3 0.4\n"));
  // All three grids are requested but only the moisture file exists. The roughness file fails
  // first, so conductivity keeps its 1.0.
  m->moist_from_omba_on = m->rough_from_omba_on = m->ksat_from_omba_on = 1;
  m->moist_from_omba = dir_.file("moist.asc");
  m->rough_from_omba = dir_.file("rough.asc");
  m->ksat_from_omba = dir_.file("ksat.asc");
  const std::string out = run(*m);
  EXPECT_NE(out.find("1 Can't open roughness exchange file " + dir_.file("rough.asc") + " for reading\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_DOUBLE_EQ(m->init_moisture[1], 0.1);  // read before the failure
  EXPECT_DOUBLE_EQ(m->hyd_cond[1], 1.0);       // never reached
}

}  // namespace
