// Long-term runs with the other unsaturated-zone schemes: the long-term
// example (two days of hourly weather over snow, a shower on the second
// afternoon) with layered soils and with Richards' equation in place of
// redistribution, the example's silt loam given to each in its own soil
// table in the mapping table.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "core/errors.h"
#include "run/driver.h"
#include "run/model.h"
#include "tests/validation/validation_support.h"

namespace {

// The example's redistribution cards, which a scheme's cards replace.
const std::string redistribution_cards =
    "INF_REDIST\nCONDUCTIVITY\nCAPILLARY\nPOROSITY\nMOISTURE\nPORE_INDEX\nRESIDUAL_SAT\n";

// The silt loam in layers of 10 and 30 cm over a third: KS (cm/h), pore
// index, suction head (cm), porosity, field capacity, wilting point,
// residual content, initial content 0.30, thickness (cm).
const std::string layered_table =
    "\nMULTI_LAYER_SOIL Soils\nNUM_IDS 1\nNUM_SOIL_LAYERS 3\n"
    "ID    DESCRIPTION    KS  LAMBDA  PSI  THETAS  THETAFC  THETAWP  THETAR  THETA  THICKNESS\n"
    "1     Silt loam      0.65 0.234 16.68 0.486 0.28 0.12 0.015 0.30 10\n"
    "0.65 0.234 16.68 0.486 0.28 0.12 0.015 0.30 30\n"
    "0.65 0.234 16.68 0.486 0.28 0.12 0.015 0.30\n";

// The silt loam as a Brooks-Corey column of 10, 30 and 20 cm with nodes 2,
// 5 and 10 cm apart: KS (cm/h), porosity, residual content, initial content
// 0.30, wilting point, field capacity, thickness (cm), pore index,
// bubbling head (cm), node spacing (cm).
const std::string richards_table =
    "\nRICHARDS_EQN_INFILTRATION_BROOKS Soils\nNUM_IDS 1\nNUM_SOIL_LAYERS 3\n"
    "ID    KS  THETAS  THETAR  THETA  THETAWP  THETAFC  THICKNESS  LAMBDA  BUBBLING  DZ\n"
    "1     0.65 0.486 0.015 0.30 0.12 0.28 10 0.234 16.68 2\n"
    "0.65 0.486 0.015 0.30 0.12 0.28 30 0.234 16.68 5\n"
    "0.65 0.486 0.015 0.30 0.12 0.28 20 0.234 16.68 10\n";

// The example's 120 cells of 900 m2.
constexpr double cells_area = 120 * 900.0;

// Puts the scheme's cards in place of redistribution in the example in
// `folder` and its soil table at the end of the mapping table. False
// (after a failure) when the project has no redistribution cards.
bool use_scheme(const std::filesystem::path& folder, const std::string& cards, const std::string& table) {
  const std::string project_path = (folder / "longterm.prj").string();
  std::string project = read_file(project_path);
  if (!validation::replace_first(project, redistribution_cards, cards)) {
    ADD_FAILURE() << "no redistribution cards in\n" << project;
    return false;
  }
  write_file(project_path, project);
  const std::string table_path = (folder / "longterm.cmt").string();
  write_file(table_path, read_file(table_path) + table);
  return true;
}

// Runs the example with the scheme; the summary, empty after a failure.
std::string run_with_scheme(const temp_dir& dir, const std::string& cards, const std::string& table) {
  bundled::copy_example_inputs("longterm", dir.path());
  if (!use_scheme(dir.path(), cards, table)) return std::string();
  const int status = validation::run_model(dir.path(), "longterm.prj");
  EXPECT_EQ(status, 0) << read_file(dir.file("console.txt"));
  return status == 0 ? read_file(dir.file("longterm.sum")) : std::string();
}

// The soil-moisture buckets of layered soils hold the layers' 0.30 over
// 40 cm at the start (12960 m3); the shower and the melt water infiltrate,
// and the whole run, its surface and its buckets each close their balance.
TEST(SoilSchemeRun, LayeredSoilsInfiltrateAndCloseEveryBalance) {
  temp_dir dir;
  const std::string summary = run_with_scheme(dir, "INF_LAYERED_SOIL\n", layered_table);
  ASSERT_FALSE(summary.empty());
  EXPECT_NEAR(validation::value_after(summary, "Initial volume in soil over simple soil depth"),
              0.30 * 0.40 * cells_area, 0.01);
  const double infiltrated = validation::value_after(summary, "Total amount of infiltration=");
  EXPECT_GT(infiltrated, 0.0) << summary;
  EXPECT_GT(validation::value_after(summary, "Final volume in soil over simple soil depth"),
            0.30 * 0.40 * cells_area);
  for (const char* label : {"Overall mass balance error =", "Mass balance error of surface components =",
                            "Simple soil moisture mass balance ="}) {
    const double error = validation::value_after(summary, label);
    ASSERT_FALSE(std::isnan(error)) << label << "\n" << summary;
    EXPECT_NEAR(error, 0.0, 1e-4) << label;
  }
  // The shower's event counts the infiltration the run booked over it.
  const double event_infiltrated = validation::value_after(summary, "volume of infiltrated water:");
  EXPECT_GT(event_infiltrated, 1.0);
  EXPECT_LE(event_infiltrated, infiltrated + 0.1);
  EXPECT_NEAR(validation::value_after(summary, "mass conservation error:"), 0.0, 0.01);
}

// Richards' columns hold 0.30 over the 60 cm of their unknown nodes at the
// start (19440 m3); water enters them, evaporates from the pond and the
// roots and drains from their bottom: the surface and the whole run close
// their balances.
TEST(SoilSchemeRun, RichardsColumnsInfiltrateAndBookEveryFlux) {
  temp_dir dir;
  const std::string summary = run_with_scheme(dir, "INF_RICHARDS\nRICHARDS_C_OPTION brooks\n", richards_table);
  ASSERT_FALSE(summary.empty());
  EXPECT_GT(validation::value_after(summary, "Total amount of infiltration="), 0.0) << summary;
  EXPECT_GT(validation::value_after(summary, "Total downward flux from unsaturated zone="), 0.0);
  EXPECT_NEAR(validation::value_after(summary, "Initial volume in soils="), 0.30 * 0.60 * cells_area, 0.01);
  EXPECT_NEAR(validation::value_after(summary, "Total amount of precip="), 1620.0, 0.01);
  for (const char* label : {"Overall mass balance error =", "Mass balance error of surface components ="}) {
    const double error = validation::value_after(summary, label);
    ASSERT_FALSE(std::isnan(error)) << label << summary;
    EXPECT_NEAR(error, 0.0, 1e-4) << label;
  }
  // The event's blocks: every cell has a column (no water table), the
  // columns' books and the surface's close over the event.
  EXPECT_EQ(validation::value_after(summary, "Number of cells at start of event"), 120.0);
  EXPECT_EQ(validation::value_after(summary, "Number of cells at end of event"), 120.0);
  EXPECT_NEAR(validation::value_after(summary, "Richard equation mass balance error"), 0.0, 0.01) << summary;
  EXPECT_NEAR(validation::value_after(summary, "mass conservation error:"), 0.0, 0.01);
}

// Layered soils on a 70 x 70 hillslope (4900 cells: the cell loops run in
// parallel) under the example's weather, snow and shower, with 1 and 4
// threads: every output file is the same, byte for byte.
TEST(SoilSchemeRun, LayeredSoilsGiveTheSameFilesWithOneAndFourThreads) {
  temp_dir dir;
  for (const int threads : {1, 4}) {
    const std::filesystem::path run = dir.path() / ("threads" + std::to_string(threads));
    ASSERT_TRUE(validation::longterm_on_square(run, 70));
    ASSERT_TRUE(use_scheme(run, "INF_LAYERED_SOIL\nNUM_THREADS " + std::to_string(threads) + "\n", layered_table));
    ASSERT_EQ(validation::run_model(run, "longterm.prj"), 0) << read_file((run / "console.txt").string());
  }
  const std::set<std::string> skip = {"console.txt", "out_time.out", "longterm.prj", "square.prj", "longterm.cmt"};
  EXPECT_GE(validation::compare_output_files(dir.path() / "threads1", dir.path() / "threads4", skip), 5);
}

// The minimal example (16 cells of 900 m2, half an hour of rain) on layered
// soils of two depths: 10 + 30 cm in the upper two rows, 20 + 40 cm in the
// lower two, under SOIL_MOIST_DEPTH 0.25 (m). The water table stands 5 cm
// above the ground in the last row, whose cells exfiltrate; elsewhere it is
// 1 m down. Each cell's soil-moisture column and exfiltration follow its own
// layers: the run's soil-moisture depth stays the card's 25 cm throughout.
TEST(SoilSchemeRun, LayeredSoilsOfTwoDepthsLeaveTheSoilMoistureDepthAlone) {
  temp_dir dir(true);
  bundled::copy_example_inputs("minimal", dir.path());
  const std::string head = "north: 120.0\nsouth: 0.0\neast: 120.0\nwest: 0.0\nrows: 4\ncols: 4\n";
  write_file("soils.idx", head + "1 1 1 1\n1 1 1 1\n2 2 2 2\n2 2 2 2\n");
  write_file("watertable.asc", head + "9.6 9.5 9.4 9.3\n9.5 9.4 9.3 9.2\n9.4 9.3 9.2 9.1\n10.35 10.25 10.15 10.05\n");
  write_file("layers.cmt",
             "WADRO_INDEX_MAP_TABLES\nINDEX_MAP soils.idx Soils\n"
             "\nMULTI_LAYER_SOIL Soils\nNUM_IDS 2\nNUM_SOIL_LAYERS 3\n"
             "ID    DESCRIPTION    KS  LAMBDA  PSI  THETAS  THETAFC  THETAWP  THETAR  THETA  THICKNESS\n"
             "1     Shallow        0.65 0.234 16.68 0.486 0.28 0.12 0.015 0.30 10\n"
             "0.65 0.234 16.68 0.486 0.28 0.12 0.015 0.30 30\n"
             "0.65 0.234 16.68 0.486 0.28 0.12 0.015 0.30\n"
             "2     Deep           0.65 0.234 16.68 0.486 0.28 0.12 0.015 0.30 20\n"
             "0.65 0.234 16.68 0.486 0.28 0.12 0.015 0.30 40\n"
             "0.65 0.234 16.68 0.486 0.28 0.12 0.015 0.30\n");
  write_file("minimal.prj", read_file("minimal.prj") +
                                "MAPPING_TABLE layers.cmt\nINF_LAYERED_SOIL\nWATER_TABLE watertable.asc\n"
                                "SOIL_MOIST_DEPTH 0.25\n");
  global_error = error_record{};
  run_request request;
  request.project_path = "minimal.prj";
  simulation_run run(std::move(request));
  testing::internal::CaptureStdout();
  bool started = run.open() && run.start();
  double depth_at_start = -1.0;
  double depth_at_end = -1.0;
  double exfiltrated = 0.0;
  double unsat_upper = -1.0;
  double unsat_lower = -1.0;
  if (started) {
    const model& m = *run.state();
    depth_at_start = m.soil_moist_depth;
    unsat_upper = m.unsat_depth[1];
    unsat_lower = m.unsat_depth[9];
    while (run.step()) {
    }
    depth_at_end = m.soil_moist_depth;
    exfiltrated = m.exfil_vol_total;
    started = run.end();
  }
  const run_outcome outcome = run.close();
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(started) << console;
  EXPECT_FALSE(outcome.failed) << console;
  EXPECT_EQ(depth_at_start, 25.0);
  EXPECT_EQ(depth_at_end, 25.0);
  // The columns over a water table 1 m down: each soil's own two layers.
  EXPECT_EQ(unsat_upper, 40.0);
  EXPECT_EQ(unsat_lower, 60.0);
  EXPECT_GT(exfiltrated, 0.0);
}

}  // namespace
