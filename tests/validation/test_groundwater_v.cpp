// Whole runs over the groundwater example: a hillslope over an unconfined
// aquifer with fixed heads along two edges and a pumping well, its soil
// water draining to the water table (redistribution buckets, or Richards'
// columns on the water table). The aquifer's own balance, the soil's and
// the whole run's close; the well pumps what it is set to; and the files
// are the same with one and four threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"

namespace {

std::string run_example(const temp_dir& dir, const std::string& project = "groundwater.prj") {
  const int status = validation::run_model(dir.path(), project);
  EXPECT_EQ(status, 0) << read_file(dir.file("console.txt"));
  return status == 0 ? read_file(dir.file("groundwater.sum")) : std::string();
}

void expect_balance(const std::string& summary, const char* label, double tolerance) {
  const double error = validation::value_after(summary, label);
  ASSERT_FALSE(std::isnan(error)) << label << "\n" << summary;
  EXPECT_NEAR(error, 0.0, tolerance) << label;
}

// The largest of the lines the aquifer's block prints for what entered or
// left it, m3: the water the aquifer moved, which its gap is held against.
double aquifer_largest_line(const std::string& summary) {
  double largest = 0.0;
  for (const char* label : {"Sat/unsat. volume (into gw) =", "Exfiltration back on overland =",
                            "Recharge to groundwater =", "Total inputs to groundwater=",
                            "Flux across head boundaries=", "Leakage to deep aquifer+", "Pumping"})
    largest = std::max(largest, std::fabs(validation::value_after(summary, label)));
  return largest;
}

// The aquifer's gap within 0.01 % of the water it moved.
void expect_aquifer_gap_within_its_flows(const std::string& summary) {
  const double largest = aquifer_largest_line(summary);
  ASSERT_GT(largest, 100.0) << summary;
  EXPECT_LT(std::fabs(validation::value_after(summary, "Mass Balance gap m^3 =")), 1e-4 * largest);
}

// Two hours of 40 mm/h on the buckets: the aquifer takes the soil's
// drainage, the well pumps 0.0005 m3/s for the twelve hours, water leaves
// through the fixed heads, and every balance closes.
TEST(GroundwaterRun, BucketsFeedTheAquiferAndEveryBalanceCloses) {
  temp_dir dir;
  bundled::copy_example_inputs("groundwater", dir.path());
  const std::string summary = run_example(dir);
  ASSERT_FALSE(summary.empty());
  EXPECT_NE(summary.find("GROUNDWATER CALCULATIONS"), std::string::npos);
  EXPECT_NEAR(validation::value_after(summary, "Pumping"), 0.0005 * 12 * 3600, 0.01);
  EXPECT_GT(validation::value_after(summary, "Recharge to groundwater ="), 0.0);
  EXPECT_LT(validation::value_after(summary, "Flux across head boundaries="), 0.0);  // the aquifer drains out
  EXPECT_GT(validation::value_after(summary, "Total amount of discharge="), 0.0);
  expect_balance(summary, "Mass Balance error =", 1e-3);
  expect_aquifer_gap_within_its_flows(summary);
  expect_balance(summary, "Overall mass balance error =", 1e-2);
  expect_balance(summary, "Simple soil moisture mass balance =", 1e-3);
  expect_balance(summary, "Mass balance error of surface components =", 1e-4);
}

// The same hillslope with Richards' columns standing on the water table:
// the re-laid columns exchange water with the aquifer, whose storage is the
// saturated content of the soil nodes the water table crosses both in the
// solver and in the count, and what the columns drain into the fixed-head
// cells leaves across their boundary. The columns keep the water their
// faces move, also in the capillary fringe over the table: the lines of
// their own block add up to within a thousandth of what infiltrated, and
// the aquifer's, the columns' and the watershed's gaps are printed in m3
// beside their percentages (the watershed's is of 1.2 million m3, mostly
// the aquifer's) and are each a small fraction of the rain.
TEST(GroundwaterRun, RichardsColumnsOnTheWaterTableRunAndBalance) {
  temp_dir dir;
  bundled::copy_example_inputs("groundwater", dir.path());
  std::string project = read_file(dir.file("groundwater.prj"));
  // (The POROSITY card stays: the columns take their porosity from their
  // layers, and the run warns that the card is not used.)
  ASSERT_TRUE(validation::replace_first(project, "INF_REDIST\nCONDUCTIVITY\nCAPILLARY\nPOROSITY\nMOISTURE\nPORE_INDEX\nRESIDUAL_SAT\n",
                                        "INF_RICHARDS\nRICHARDS_C_OPTION brooks\nAQUIFER_DELTA_Z 0.5\nPOROSITY\n"));
  write_file(dir.file("groundwater.prj"), project);
  write_file(dir.file("groundwater.cmt"),
             read_file(dir.file("groundwater.cmt")) +
                 "\nRICHARDS_EQN_INFILTRATION_BROOKS Soils\nNUM_IDS 1\nNUM_SOIL_LAYERS 3\n"
                 "ID    KS  THETAS  THETAR  THETA  THETAWP  THETAFC  THICKNESS  LAMBDA  BUBBLING  DZ\n"
                 "1     2.59 0.453 0.041 0.25 0.09 0.19 10 0.322 11.01 2\n"
                 "2.59 0.453 0.041 0.25 0.09 0.19 30 0.322 11.01 5\n"
                 "2.59 0.453 0.041 0.25 0.09 0.19 60 0.322 11.01 10\n");
  const std::string summary = run_example(dir);
  ASSERT_FALSE(summary.empty());
  const std::string unused = "the project gives the POROSITY card, but INF_RICHARDS takes the soil's values from its "
                             "soil layers: the POROSITY card is not used.";
  EXPECT_NE(read_file(dir.file("console.txt")).find("Warning: " + unused + "\n"), std::string::npos);
  EXPECT_NE(summary.find("THE FOLLOWING WARNINGS ARE GIVEN:\n-" + unused + "\n"), std::string::npos) << summary;
  EXPECT_NE(validation::value_after(summary, "Sat/unsat. volume (into gw) ="), 0.0);
  EXPECT_GT(validation::value_after(summary, "Total downward flux from unsaturated zone="), 0.0);
  expect_balance(summary, "Mass Balance error =", 5e-3);
  expect_aquifer_gap_within_its_flows(summary);
  expect_balance(summary, "Mass balance error of surface components =", 1e-4);
  const auto value = [&](const char* label) { return validation::value_after(summary, label); };
  const double infiltrated = value("net vol infiltrated to soil (cu. m.):");
  ASSERT_GT(infiltrated, 1000.0);
  const double columns_gap = value("Initial volume in soils (cu. m.):") + infiltrated -
                             value("vol groundwater recharge (cu. m):") -
                             value("vol to gw at the water table (cu. m):") -
                             value("Final volume in soils (cu. m.):");
  EXPECT_LT(std::fabs(columns_gap), 1e-3 * infiltrated);  // the lines print 0.1 m3
  EXPECT_NEAR(value("Richard equation mass balance gap (cu. m):"), columns_gap, 0.3);
  EXPECT_LT(std::fabs(value("Richard equation mass balance error")), 0.01);
  const double rain = value("Total amount of precip=");
  const double overall_gap = value("Overall mass balance gap m^3 =");
  ASSERT_FALSE(std::isnan(overall_gap)) << summary;
  EXPECT_LT(std::fabs(overall_gap), 1e-3 * rain);
  // The percentage is the gap over the 1.2 million m3 the watershed held.
  const double available = value("Initial volume in soils=") + value("Initial volume in groundwater=") + rain +
                           value("Total flux of gw across bounds=");
  EXPECT_NEAR(value("Overall mass balance error ="), overall_gap / available * 100.0, 2e-6);
}

// A groundwater step longer than the whole run: the aquifer takes its one
// step at the run's end, over the twelve hours, and receives the same
// recharge, pumps the same well volume and keeps its books as with the
// example's five-minute steps.
TEST(GroundwaterRun, StepLongerThanTheRunStillFeedsTheAquifer) {
  temp_dir every_five_minutes;
  bundled::copy_example_inputs("groundwater", every_five_minutes.path());
  const std::string stepped = run_example(every_five_minutes);
  temp_dir once;
  bundled::copy_example_inputs("groundwater", once.path());
  std::string project = read_file(once.file("groundwater.prj"));
  ASSERT_TRUE(validation::replace_first(project, "GW_TIMESTEP 300\n", "GW_TIMESTEP 86400\n"));
  write_file(once.file("groundwater.prj"), project);
  const std::string summary = run_example(once);
  ASSERT_FALSE(stepped.empty());
  ASSERT_FALSE(summary.empty());
  const double recharge = validation::value_after(summary, "Recharge to groundwater =");
  EXPECT_GT(recharge, 100.0);
  EXPECT_NEAR(recharge, validation::value_after(stepped, "Recharge to groundwater ="), 0.01);
  EXPECT_NEAR(validation::value_after(summary, "Pumping"), 0.0005 * 12 * 3600, 0.01);
  // The aquifer rose by about as much as in five-minute steps (one long
  // step lets a little more drain across the heads: 276 against 282 m3).
  const double start = validation::value_after(summary, "GW volume start =");
  const double end = validation::value_after(summary, "GW volume end =");
  EXPECT_GT(end - start, 100.0);
  EXPECT_NEAR(end - start, validation::value_after(stepped, "GW volume end =") - start, 0.05 * (end - start));
  expect_balance(summary, "Mass Balance error =", 1e-3);
  expect_balance(summary, "Overall mass balance error =", 1e-2);
}

// The example with `from` replaced by `to` in each of its files named.
bool edit_example(const temp_dir& dir, const std::vector<std::array<std::string, 3>>& edits) {
  for (const auto& [file, from, to] : edits) {
    std::string text = read_file(dir.file(file));
    if (!validation::replace_first(text, from, to)) {
      ADD_FAILURE() << file << " has no " << from;
      return false;
    }
    write_file(dir.file(file), text);
  }
  return true;
}

// The top corner's water table 0.3 m above its ground (61.996 m).
const std::array<std::string, 3> corner_table_above_ground = {"watertable.asc", "cols: 12\n59.996",
                                                              "cols: 12\n62.296"};

// A well that injects 0.5 m3/s (a thousand times the example's pumping)
// raises the water table above the ground around it, under the
// redistribution buckets and under layered soils; the aquifer stores the
// water above the ground whole, and cells whose table crosses the ground
// store, at the head they were solved for, what the solve gave them: the
// aquifer's gap stays within 0.01 % of the 21,600 m3 injected and the
// watershed's books close.
TEST(GroundwaterRun, InjectionFloodsTheAquiferAndEveryBalanceCloses) {
  const std::string layered =
      "\nMULTI_LAYER_SOIL Soils\nNUM_IDS 1\nNUM_SOIL_LAYERS 3\n"
      "ID    DESCRIPTION    KS  LAMBDA  PSI  THETAS  THETAFC  THETAWP  THETAR  THETA  THICKNESS\n"
      "1     Loam        2.59 0.322 11.01 0.453 0.19 0.09 0.041 0.25 10\n"
      "2.59 0.322 11.01 0.453 0.19 0.09 0.041 0.25 30\n2.59 0.322 11.01 0.453 0.19 0.09 0.041 0.25\n";
  for (const bool layers : {false, true}) {
    SCOPED_TRACE(layers ? "layered soils" : "buckets");
    temp_dir dir;
    bundled::copy_example_inputs("groundwater", dir.path());
    ASSERT_TRUE(edit_example(dir, {{"groundwater.cmt", "0 0.0005 0", "0 -0.5 0"}}));
    if (layers) {
      ASSERT_TRUE(edit_example(
          dir, {{"groundwater.prj", "INF_REDIST\nCONDUCTIVITY\nCAPILLARY\nPOROSITY\nMOISTURE\nPORE_INDEX\nRESIDUAL_SAT\n",
                 "INF_LAYERED_SOIL\n"}}));
      write_file(dir.file("groundwater.cmt"), read_file(dir.file("groundwater.cmt")) + layered);
    }
    const std::string summary = run_example(dir);
    ASSERT_FALSE(summary.empty());
    EXPECT_NEAR(validation::value_after(summary, "Pumping"), -0.5 * 12 * 3600, 1.0);
    EXPECT_GT(validation::value_after(summary, "Exfiltration back on overland ="), 0.0);
    expect_aquifer_gap_within_its_flows(summary);  // of the 21,600 m3 injected
    expect_balance(summary, "Mass Balance error =", 0.01);  // of the aquifer's store
    expect_balance(summary, "Overall mass balance error =", 0.01);
    expect_balance(summary, "Mass balance error of surface components =", 1e-3);
  }
}

// An initial water table above the ground (a map interpolated from wells, a
// ponded wetland) is taken: the cell starts saturated and exfiltrates, the
// water above its ground counts whole from the start, and the balances
// close.
TEST(GroundwaterRun, TableAboveTheGroundAtTheStartIsTakenAndCloses) {
  temp_dir dir;
  bundled::copy_example_inputs("groundwater", dir.path());
  ASSERT_TRUE(edit_example(dir, {corner_table_above_ground}));
  const std::string summary = run_example(dir);
  ASSERT_FALSE(summary.empty());
  EXPECT_GT(validation::value_after(summary, "Exfiltration back on overland ="), 0.0);
  expect_balance(summary, "Mass Balance error =", 0.01);  // of the aquifer's store
  expect_balance(summary, "Overall mass balance error =", 0.01);
  expect_balance(summary, "Mass balance error of surface components =", 1e-3);
}

// Without GW_SIMULATION the water table stays where the map puts it; where
// it stands above the ground, water seeps up from outside the watershed: an
// input of the whole run's balance as of the surface's.
TEST(GroundwaterRun, FixedTableAboveTheGroundFeedsTheWatershed) {
  temp_dir dir;
  bundled::copy_example_inputs("groundwater", dir.path());
  ASSERT_TRUE(edit_example(
      dir, {corner_table_above_ground,
            {"groundwater.prj",
             "AQUIFER_BOTTOM bottom.asc\nGW_SIMULATION\nGW_TIMESTEP 300\nGW_BOUNDFILE gwbound.idx\n"
             "GW_UNIF_HYCOND 20.0\nGW_UNIF_POROSITY 0.30\nGW_RELAX_COEFF 1.2\nGW_LSOR_DIR 1\nUSE_WELLS\n"
             "GW_OUTPUT watertable",
             ""}}));
  const std::string summary = run_example(dir);
  ASSERT_FALSE(summary.empty());
  EXPECT_EQ(summary.find("GROUNDWATER CALCULATIONS"), std::string::npos);
  EXPECT_GT(validation::value_after(summary, "Total amount of exfiltration="), 50.0);
  expect_balance(summary, "Overall mass balance error =", 0.01);
  expect_balance(summary, "Mass balance error of surface components =", 1e-3);
}

// The numbers of an ASCII grid after its six header lines.
std::string grid_body(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  for (int k = 0; k < 6; ++k) std::getline(in, line);
  std::string rest;
  std::string out;
  while (std::getline(in, rest)) out += rest + "\n";
  return out;
}

std::string grid_header(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::string out;
  for (int k = 0; k < 6 && std::getline(in, line); ++k) out += line + "\n";
  return out;
}

// The example's table 0.3 m above the ground at r5c6, r6c6 and r5c7, each
// cell's area a fifth blocked (OVR_FLOW_BLOCK over an index map of one id),
// for two hours of a drizzle: the seepage stands on the open part of each
// cell, and the aquifer gives just that. The line sweeps run to 1e-9 m so
// that the aquifer's own solve leaves no gap: the watershed's books close
// to a hundredth of a m3 (before, the aquifer paid the blocked fifth as
// well: 8 m3 of the 33 m3 exfiltrated went nowhere).
TEST(GroundwaterRun, BlockedCellsGetFromTheAquiferWhatTheirSurfaceGains) {
  temp_dir dir;
  bundled::copy_example_inputs("groundwater", dir.path());
  const std::string cmt = "groundwater.cmt";
  ASSERT_TRUE(edit_example(
      dir, {{"watertable.asc", "55.885 55.376 54.870", "55.885 56.913 56.323"},
            {"watertable.asc", "55.362 54.854 54.347", "55.362 56.304 54.347"},
            {"groundwater.prj", "TOT_TIME 720\n", "TOT_TIME 120\n"},
            {"groundwater.prj", "RAIN_INTENSITY 40.0\nRAIN_DURATION 120\n", "RAIN_INTENSITY 0.1\nRAIN_DURATION 1\n"},
            {"groundwater.prj", "GW_LSOR_DIR 1\n", "GW_LSOR_DIR 1\nGW_LSOR_CON 1e-9\nOVR_FLOW_BLOCK\n"},
            {cmt, "INDEX_MAP wells.idx Wells\n", "INDEX_MAP wells.idx Wells\nINDEX_MAP block.idx Block\n"}}));
  const std::string wells = read_file(dir.file("wells.idx"));
  std::string ones;
  for (int r = 0; r < 10; ++r) ones += "1 1 1 1 1 1 1 1 1 1 1 1\n";
  write_file(dir.file("block.idx"), grid_header(wells) + ones);
  char row[128];
  std::snprintf(row, sizeof row, "%-6s%-80s%s\n", "1", "Fenced", "0.2 0.1 0.3 0.1 0.3");
  write_file(dir.file(cmt), read_file(dir.file(cmt)) +
                                "\nOVR_FLOW_BLOCK Block\nNUM_IDS 1\nID    DESCRIPTION AREA NORTH EAST SOUTH WEST\n" + row);
  const std::string summary = run_example(dir);
  ASSERT_FALSE(summary.empty());
  EXPECT_GT(validation::value_after(summary, "Exfiltration back on overland ="), 20.0);
  EXPECT_NEAR(validation::value_after(summary, "Mass Balance gap m^3 ="), 0.0, 0.01);
  EXPECT_NEAR(validation::value_after(summary, "Mass balance gap of surface components m^3 ="), 0.0, 0.01);
  EXPECT_NEAR(validation::value_after(summary, "Overall mass balance gap m^3 ="), 0.0, 0.01);
}

// The option matrix's Richards columns (groundwater:inf_richards_brooks),
// under the example's well and under the well injecting 0.5 m3/s for the
// twelve hours: the water table crosses the columns' nodes and, injected,
// floods the ground around the well. Each re-layout hands the water of the
// nodes it takes to the aquifer, whose head takes it in over the rest of the
// step, or at the next step when the last sub-step made it: the aquifer's
// inputs count it when it is handed over and its store until the head has
// it, so the aquifer's lines add up to its inputs and the watershed's gap is
// the aquifer's own (before, the 5.7 m3 the last re-layout handed over were
// in no store: an overall gap of 5.17 m3). The line sweeps leave no volume
// unbalanced beyond a millionth of what they move (when they stopped at the
// head tolerance alone, the pumped run's aquifer gap was 2.25 m3 of the
// 479 m3 that left across the fixed heads).
TEST(GroundwaterRun, RichardsColumnsUnderAnInjectionHandTheAquiferWhatTheyFree) {
  for (const double well : {0.0005, -0.5}) {
    SCOPED_TRACE(well);
    temp_dir dir;
    bundled::copy_example_inputs("groundwater", dir.path());
    const std::string rate = well > 0.0 ? "0.0005" : "-0.5";
    ASSERT_TRUE(edit_example(
        dir, {{"groundwater.cmt", "0 0.0005 0", "0 " + rate + " 0"},
              {"groundwater.prj", "INF_REDIST\nCONDUCTIVITY\nCAPILLARY\nPOROSITY\nMOISTURE\nPORE_INDEX\nRESIDUAL_SAT\n",
               "INF_RICHARDS\nRICHARDS_C_OPTION brooks\nAQUIFER_DELTA_Z 0.5\n"}}));
    write_file(dir.file("groundwater.cmt"),
               read_file(dir.file("groundwater.cmt")) +
                   "\nRICHARDS_EQN_INFILTRATION_BROOKS Soils\nNUM_IDS 1\nNUM_SOIL_LAYERS 3\n"
                   "ID KS(cm/h) THETAS THETAR THETA THETAWP THETAFC THICKNESS(cm) LAM BP(cm) DZ(cm)\n"
                   "1 0.34 0.434 0.027 0.25 0.117 0.25 10 0.252 11.15 2\n"
                   "  0.20 0.434 0.027 0.27 0.117 0.25 20 0.252 11.15 4\n"
                   "  0.10 0.450 0.020 0.30 0.130 0.30 30 0.220 20.0 5\n");
    const std::string summary = run_example(dir);
    ASSERT_FALSE(summary.empty());
    const auto value = [&](const char* label) { return validation::value_after(summary, label); };
    const double pumped = well * 12 * 3600;
    EXPECT_NEAR(value("Pumping"), pumped, 1.0);
    const double freed = value("Sat/unsat. volume (into gw) =");
    EXPECT_GT(freed, well > 0.0 ? 100.0 : 1000.0);
    // Nothing else enters or leaves this aquifer (its lines print 0.01 m3).
    EXPECT_NEAR(freed - value("Exfiltration back on overland =") + value("Recharge to groundwater =") -
                    value("Pumping"),
                value("Total inputs to groundwater="), 0.03);
    expect_aquifer_gap_within_its_flows(summary);
    EXPECT_NEAR(value("Richard equation mass balance gap (cu. m):"), 0.0, 0.1);
    EXPECT_NEAR(value("Mass balance gap of surface components m^3 ="), 0.0, 0.01);
    const double overall_gap = value("Overall mass balance gap m^3 =");
    EXPECT_LT(std::fabs(overall_gap), 1e-4 * aquifer_largest_line(summary));
    EXPECT_NEAR(overall_gap, -value("Mass Balance gap m^3 ="), 0.03);  // the watershed's gap is the aquifer's
  }
}

// The example's aquifer under a generated size x size hillslope: the water
// table a metre down, fixed heads along the last row and column, the well
// in the middle.
bool example_on_square(const std::filesystem::path& folder, int size, int threads) {
  std::filesystem::create_directories(folder);
  bundled::copy_example_inputs("groundwater", folder);
  const std::string n = std::to_string(size);
  if (validation::generate(folder, "square", "--rows " + n + " --cols " + n + " --cell 30 --slope 0.02") != 0) {
    ADD_FAILURE() << "the watershed generator failed in " << folder;
    return false;
  }
  const std::string elevation = read_file((folder / "elevation.asc").string());
  const std::string header = grid_header(elevation);
  std::istringstream values(grid_body(elevation));
  std::ostringstream table, bottom, bound, wells, ones;
  for (int r = 1; r <= size; ++r) {
    for (int c = 1; c <= size; ++c) {
      double z = 0.0;
      values >> z;
      const char* sep = c < size ? " " : "\n";
      table << z - 1.0 << sep;
      bottom << "40" << sep;
      bound << (r == size || c == size ? 2 : 1) << sep;
      wells << (r == size / 2 && c == size / 2 ? 1 : 0) << sep;
      ones << 1 << sep;
    }
  }
  write_file((folder / "watertable.asc").string(), header + table.str());
  write_file((folder / "bottom.asc").string(), header + bottom.str());
  write_file((folder / "gwbound.idx").string(), header + bound.str());
  write_file((folder / "wells.idx").string(), header + wells.str());
  write_file((folder / "soils.idx").string(), header + ones.str());
  write_file((folder / "landuse.idx").string(), header + ones.str());
  std::string project = read_file((folder / "groundwater.prj").string());
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"ROWS 10\n", "ROWS " + n + "\n"},
                                 {"COLS 12\n", "COLS " + n + "\n"},
                                 {"OUTROW 10\n", "OUTROW " + n + "\n"},
                                 {"OUTCOL 12\n", "OUTCOL " + n + "\n"},
                                 {"TOT_TIME 720\n", "TOT_TIME 180\nNUM_THREADS " + std::to_string(threads) + "\n"},
                                 {"TIMESTEP 30.00\n", "TIMESTEP 60.00\n"}}) {
    if (!validation::replace_first(project, from, to)) {
      ADD_FAILURE() << "the example's project has no " << from;
      return false;
    }
  }
  write_file((folder / "groundwater.prj").string(), project);
  return true;
}

// On a 70 x 70 hillslope (4900 cells: the solver's cell loops run in
// parallel) every output file is the same with one and four threads.
TEST(GroundwaterRun, SameFilesWithOneAndFourThreads) {
  temp_dir dir;
  for (const int threads : {1, 4}) {
    const std::filesystem::path run = dir.path() / ("threads" + std::to_string(threads));
    ASSERT_TRUE(example_on_square(run, 70, threads));
    ASSERT_EQ(validation::run_model(run, "groundwater.prj"), 0) << read_file((run / "console.txt").string());
  }
  const std::set<std::string> skip = {"console.txt", "out_time.out", "groundwater.prj", "square.prj"};
  EXPECT_GE(validation::compare_output_files(dir.path() / "threads1", dir.path() / "threads4", skip), 5);
}

// The example's first column of cells with its water table `depth` m above
// the ground, down to the fixed head of the last row: what the ponded cells
// give up to the surface leaves the aquifer, and what the fixed-head cell
// gives up comes in across its boundary; the watershed's books close for a
// pond of any depth.
TEST(GroundwaterRun, PondedColumnOfCellsClosesAtAnyDepth) {
  for (const double depth : {1.0, 10.0}) {
    SCOPED_TRACE(depth);
    temp_dir dir;
    bundled::copy_example_inputs("groundwater", dir.path());
    std::istringstream elevation(grid_body(read_file(dir.file("elevation.asc"))));
    std::istringstream table(grid_body(read_file(dir.file("watertable.asc"))));
    std::ostringstream ponded;
    std::string ground_row;
    std::string table_row;
    while (std::getline(elevation, ground_row) && std::getline(table, table_row)) {
      std::istringstream g(ground_row);
      std::istringstream t(table_row);
      double ground = 0.0;
      double head = 0.0;
      g >> ground;
      t >> head;
      ponded << ground + depth;
      for (double v = 0.0; t >> v;) ponded << " " << v;
      ponded << "\n";
    }
    write_file(dir.file("watertable.asc"), grid_header(read_file(dir.file("watertable.asc"))) + ponded.str());
    const std::string summary = run_example(dir);
    ASSERT_FALSE(summary.empty());
    EXPECT_GT(validation::value_after(summary, "Exfiltration back on overland ="), 0.0);
    expect_balance(summary, "Overall mass balance error =", 0.01);
    expect_balance(summary, "Mass Balance error =", 0.01);
  }
}

}  // namespace
