// A Sacramento run of the minimal example without infiltration: only the
// primary free water drains, by lzpk a hour, so after N hours it holds
// 50 x 0.98^N mm and has given the rest to the channels; the model's own
// balance closes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/validation/validation_support.h"

namespace {

// The minimal example (no channels) for ten hours with a Sacramento file.
void run_minimal_with_sacramento(const temp_dir& dir) {
  bundled::copy_example_inputs("minimal", dir.path());
  write_file(dir.file("sac.txt"),
             "WADRO_SACRAMENTO\nnum_basins 1\nuztwm 50\nuzfwm 50\nuzk 0.3\nzperc 2\nrexp 1.5\nlztwm 100\n"
             "lzfsm 100\nlzfpm 200\nlzsk 0.1\nlzpk 0.02\npfree 0.1\nsaved 0\nuztwc 0\nuzfwc 0\nlztwc 1\n"
             "lzfsc 0\nlzfpc 0.25\n");
  std::string project = read_file(dir.file("minimal.prj"));
  project.replace(project.find("TOT_TIME 60"), 11, "TOT_TIME 600");
  write_file(dir.file("minimal.prj"), project + "SACRAMENTO sac.txt\n");
  ASSERT_EQ(validation::run_model(dir.path(), "minimal.prj"), 0) << read_file(dir.file("console.txt"));
}

// The Sacramento stores of the input files page, as lumped.sac.
void write_stores(const temp_dir& dir) {
  write_file(dir.file("lumped.sac"),
             "WADRO_SACRAMENTO\nnum_basins 1\nbasin 1\nuztwm 50.0\nuzfwm 40.0\nuzk 0.3\nzperc 40.0\nrexp 2.0\n"
             "lztwm 130.0\nlzfsm 25.0\nlzfpm 60.0\nlzsk 0.05\nlzpk 0.005\npfree 0.06\nsaved 0.0\nuztwc 0.5\n"
             "uzfwc 0.2\nlztwc 0.6\nlzfsc 0.4\nlzfpc 0.5\n");
}

// Each lumped model takes all the infiltrated water: a project with both
// would give it twice (the overall balance of such a run was -6.2 %), so it
// is refused, naming both cards.
TEST(SacramentoValidation, ConceptualReservoirsBesideItAreRefused) {
  temp_dir dir;
  bundled::copy_example_inputs("minimal", dir.path());
  write_file(dir.file("sac.txt"), "WADRO_SACRAMENTO\nnum_basins 1\nuztwm 50\n");
  write_file(dir.file("cgw.txt"), "WADRO_CONCEPTUAL_GW\n");
  write_file(dir.file("minimal.prj"),
             read_file(dir.file("minimal.prj")) + "SACRAMENTO sac.txt\nCONCEPTUAL_GW cgw.txt\n");
  EXPECT_EQ(validation::run_model(dir.path(), "minimal.prj"), 1);
  EXPECT_NE(read_file(dir.file("console.txt")).find("both the SACRAMENTO and the CONCEPTUAL_GW cards"),
            std::string::npos)
      << read_file(dir.file("console.txt"));
}

// The simulated aquifer takes what drains from the soil, and the conceptual
// reservoirs take it too: a groundwater run with both gave 400 m3 twice
// (overall gap -0.05 %, and 1.35 % over Richards columns), so it is refused,
// naming both cards.
TEST(SacramentoValidation, ConceptualReservoirsOverAnAquiferAreRefused) {
  temp_dir dir;
  bundled::copy_example_inputs("groundwater", dir.path());
  write_file(dir.file("cgw.txt"), "WADRO_CONCEPTUAL_GW\n");
  write_file(dir.file("groundwater.prj"), read_file(dir.file("groundwater.prj")) + "CONCEPTUAL_GW cgw.txt\n");
  EXPECT_EQ(validation::run_model(dir.path(), "groundwater.prj"), 1);
  EXPECT_NE(read_file(dir.file("console.txt")).find("both the GW_SIMULATION and the CONCEPTUAL_GW cards"),
            std::string::npos)
      << read_file(dir.file("console.txt"));
}

TEST(SacramentoValidation, PrimaryFreeWaterDrainsGeometrically) {
  temp_dir dir;
  run_minimal_with_sacramento(dir);

  const std::string summary = read_file(dir.file("minimal.sum"));
  const std::size_t final_part = summary.find("Final state variable values:");
  ASSERT_NE(final_part, std::string::npos) << summary;
  const std::string tail = summary.substr(final_part);
  const double lzfpc = validation::value_after(tail, "lzfpc:");
  const double hours = std::log(lzfpc / 50.0) / std::log(0.98);
  EXPECT_NEAR(hours, std::round(hours), 2e-3) << lzfpc;
  EXPECT_GE(std::round(hours), 10.0);
  EXPECT_LE(std::round(hours), 11.0);
  EXPECT_NEAR(validation::value_after(tail, "Subsurface runoff (mm):"), 50.0 - lzfpc, 2e-3);
  EXPECT_NEAR(validation::value_after(tail, "Initial subsurface storage(mm):"), 150.0, 1e-9);
  EXPECT_LT(std::fabs(validation::value_after(tail, "Sacramento simulation total residual water balance:")), 1e-9);
}

// Without channels the base flow leaves at the outlet: it is in the
// discharge, the event's base-flow line equals the run's, and both balances
// close with the hour's outflow not yet delivered held in transit.
TEST(SacramentoValidation, BaseFlowWithoutChannelsLeavesAtTheOutlet) {
  temp_dir dir;
  run_minimal_with_sacramento(dir);
  const std::string summary = read_file(dir.file("minimal.sum"));
  const double base = validation::value_after(summary, "Total base flow from lumped models=");
  EXPECT_GT(base, 100.0);
  EXPECT_NEAR(validation::value_after(summary, "volume of base flow from Sacramento:"), base, 0.1);
  EXPECT_GE(validation::value_after(summary, "Total amount of discharge="), base);
  const double transit = validation::value_after(summary, "Final volume of base flow in transit=");
  EXPECT_GE(transit, 0.0);
  // What the stores gave off is what the outlet received and what is still on its way.
  EXPECT_NEAR(validation::value_after(summary, "Volume of outflow="), base + transit, 0.1);
  EXPECT_LT(std::fabs(validation::value_after(summary, "Overall mass balance error =")), 0.05);
  EXPECT_LT(std::fabs(validation::value_after(summary, "Mass balance error of surface components =")), 0.05);
  EXPECT_LT(std::fabs(validation::value_after(summary, "mass conservation error:")), 0.05);
}

// A long-term run sleeps through its dry spells, yet the stores give at
// their own hour: what they gave off reaches the outlet, and at the run's
// end no more than about the last hour's share is still on its way (the
// long-term example, 39 hours, with the Sacramento stores of the input
// files page).
TEST(SacramentoValidation, BaseFlowOfALongTermRunDoesNotWaitInTransit) {
  temp_dir dir;
  bundled::copy_example_inputs("longterm", dir.path());
  write_stores(dir);
  write_file(dir.file("longterm.prj"), read_file(dir.file("longterm.prj")) + "NUM_THREADS 1\nSACRAMENTO lumped.sac\n");
  ASSERT_EQ(validation::run_model(dir.path(), "longterm.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("longterm.sum"));
  const double given = validation::value_after(summary, "Volume of outflow=");
  const double delivered = validation::value_after(summary, "Total base flow from lumped models=");
  const double transit = validation::value_after(summary, "Final volume of base flow in transit=");
  EXPECT_GT(given, 1000.0);
  // In transit also holds the infiltration the stores have yet to take in.
  EXPECT_LE(delivered, given + 0.1);
  EXPECT_GT(delivered, 0.95 * given);
  EXPECT_LT(transit, 0.05 * given) << "delivered " << delivered;
  EXPECT_LT(std::fabs(validation::value_after(summary, "Overall mass balance error =")), 1e-4);
}

// The channels' bed seepage (STREAM_LOSS) beside the Sacramento stores: the
// run's books take the channels' loss as they take it without Sacramento,
// and the event block prints it as a line of its own (the basin, three
// hours; the books had dropped some 458 m3 of seepage).
TEST(SacramentoValidation, ChannelSeepageIsInTheBooks) {
  temp_dir dir;
  bundled::copy_example_inputs("basin", dir.path());
  write_stores(dir);
  std::string project = read_file(dir.file("basin.prj"));
  ASSERT_TRUE(validation::replace_first(project, "TOT_TIME 360", "TOT_TIME 180"));
  write_file(dir.file("basin.prj"), project + "NUM_THREADS 1\nSACRAMENTO lumped.sac\nTOPO_INDEX\nSTREAM_LOSS\n"
                                              "K_RIVER 0.036\nM_RIVER 1.0\n");
  ASSERT_EQ(validation::run_model(dir.path(), "basin.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("basin.sum"));
  const double lost = validation::value_after(summary, "Total flux from river to gw=");
  EXPECT_GT(lost, 100.0) << summary;
  EXPECT_NEAR(validation::value_after(summary, "volume of water from chan to gw:"), lost, 0.1) << summary;
  EXPECT_NEAR(validation::value_after(summary, "Overall mass balance gap m^3 ="), 0.0, 0.05) << summary;
  EXPECT_NEAR(validation::value_after(summary, "Mass balance gap of surface components m^3 ="), 0.0, 0.05) << summary;
}

}  // namespace
