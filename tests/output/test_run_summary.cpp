/*
 * Checks the text write_run_summary prints and the balance fields it leaves in the model. Each
 * test builds a small model, sets run totals and the state of cells, channels or sediment by hand,
 * and works the expected numbers out on paper. All but the last test pass the model and their
 * folder to summary_of; the last asks channel_sediment_balance directly. Final storages are
 * computed from the state during the call, so everything must be set before it, and a changed
 * model can be summarised again. Cells, links, nodes, soil types and classes count from 1, so slot
 * 0 of their arrays is a filler.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "run/model.h"
#include "output/chan_sediment_summary.h"
#include "output/output_steps.h"
#include "tests/output/quality_output_fixture.h"

namespace {

// Initial storage 100, rain 900, outflow 500, final storage 400 (4 m on one
// 10 m cell): 100 of the 1000 that came in is missing, 10 percent.
std::unique_ptr<model> known_totals() {
  auto m = small_grid_model();
  m->initial_surface_volume = 100.0;
  m->rain_volume_all = 900.0;
  m->outlet_vol_run = 500.0;
  // The final storage is not given as a total: the summary works it out from the depth, 4 m on 100
  // m2 making 400 m3.
  m->ov_depth[1] = 4.0;
  return m;
}

// Builds one expected line: the label padded to 48 columns, then the value right-aligned in 14
// columns with two decimals. "Total amount of precip=" has 23 characters, so 25 blanks follow it
// before "        900.00". A label must not exceed 48 characters, because the unsigned subtraction
// would wrap to a huge pad count. The end is a parameter since the initial volumes carry a blank
// before the newline and the channel point sources are followed by an empty line.
std::string line(const char* label, double value, const char* end = "\n") {
  std::string text = label;
  text.append(48 - text.size(), ' ');
  char number[64];
  std::snprintf(number, sizeof number, "%14.2lf", value);
  return text + number + end;
}

// GoogleTest makes a new fixture object for each test, so the files one test writes into its
// folder are not seen by the next.
class RunSummary : public testing::Test {
 protected:
  output_test_folder dir_;
};

TEST_F(RunSummary, KnownTotalsGiveTheExactLinesAndTenPercent) {
  auto m = known_totals();
  const std::string text = summary_of(*m, dir_, write_run_summary);
  // The whole text is compared, so order, blank lines and trailing blanks count too. The two
  // balances miss the same 100 m3 but divide it differently: 100 / 1000 gives the overall 10
  // percent, while the surface line's 7.692308 percent is 100 / 1300.
  const std::string expected =
      "\n \nSIMULATION TOTALS\nGLOBAL MASS BALANCE CALCULATIONS \nAll volumes are in cubic meters \n \n" +
      line("Initial volume on surface=", 100, " \n") + line("Initial volume in channels=", 0, " \n") +
      line("Initial volume in soils=", 0, " \n") + line("Initial volume in groundwater=", 0, " \n") +
      line("Initial volume of snow=", 0, " \n") + line("Final volume on surface=", 400) + line("Final volume in channels=", 0) +
      line("Final volume in soils=", 0) + line("Final volume in groundwater=", 0) +
      line("Final volume of snow=", 0) + line("Total amount of precip=", 900) +
      line("Total amount of interception=", 0) + line("Total amount of infiltration=", 0) +
      line("Total amount of evaporation=", 0) + line("Total direct evaporation=", 0) +
      line("Total amount of exfiltration=", 0) + "\n" + line("Total downward flux from unsaturated zone=", 0) +
      line("Total flux of gw across bounds=", 0) + line("Total overland point sources=", 0) +
      line("Total channel point sources=", 0, "\n\n") + "\n" + line("Total lateral inflow into channels=", 0) +
      line("Total amount of discharge=", 500) +
      "Mass balance error of surface components =                7.692308 percent\n"
      "Mass balance gap of surface components m^3 =                100.00\n\n"
      "Overall mass balance error =                             10.000000 percent\n"
      "Overall mass balance gap m^3 =                              100.00\n \n";
  EXPECT_EQ(text, expected);
  // The call also stores its results in the model; known_totals sets none of these three fields.
  EXPECT_DOUBLE_EQ(m->mb_error_overall, 10.0);
  EXPECT_DOUBLE_EQ(m->vol_storage_init, 100.0);
  EXPECT_DOUBLE_EQ(m->vol_storage_final, 400.0);
  // Sections of processes that are switched off must leave no trace, not even a heading.
  EXPECT_EQ(text.find("GROUNDWATER"), std::string::npos);
  EXPECT_EQ(text.find("Sacramento"), std::string::npos);
}

TEST_F(RunSummary, ClosedBalancePrintsZero) {
  auto m = known_totals();
  // With 600 m3 out, 100 + 900 that came in equals 600 + 400 that left or stayed, so the gap is
  // exactly zero.
  m->outlet_vol_run = 600.0;
  const std::string text = summary_of(*m, dir_, write_run_summary);
  EXPECT_NE(text.find("Overall mass balance error =                              0.000000 percent\n"),
            std::string::npos);
  EXPECT_DOUBLE_EQ(m->mb_error_overall, 0.0);
}

TEST_F(RunSummary, GroundwaterAddsItsSectionAndHotStart) {
  auto m = known_totals();
  m->gw_on = 1;
  m->initial_gw_storage = 50.0;
  m->elevgw = {0.0, 2.0};
  m->bottom_elev = {0.0, 1.0};
  m->gw_porosity = {0.0, 0.5};  // 1 m x 0.5 x 100 m2 = 50 m3: balanced
  const std::string text = summary_of(*m, dir_, write_run_summary);
  EXPECT_NE(text.find("\n \nGROUNDWATER CALCULATIONS \n\nGW volume start =                         50.00 \n"
                      "GW volume end =                           50.00 \n"),
            std::string::npos);
  EXPECT_NE(text.find("Mass Balance error =                       0.00 %  \n"), std::string::npos);
  EXPECT_NE(text.find("Total recharge inputs to groundwater="), std::string::npos);
  // With groundwater on, the call also leaves a hot start grid in the test folder; its "north:"
  // header line shows that it was written.
  EXPECT_NE(read_file(dir_.file("hotstart_file")).find("north:"), std::string::npos);
}

TEST_F(RunSummary, SacramentoSwapsTheOverallLineAndAddsNotes) {
  auto m = known_totals();
  m->sacramento_on = 1;
  sacramento_params& sac = m->sac;
  sac.uztwm = sac.uzfwm = sac.lztwm = sac.lzfpm = sac.lzfsm = 10.0;
  // Every store starts and ends at 5 of a capacity of 10, hence the 50.00% below, and the five
  // together make the initial total of 25.
  sac.initial = {5, 5, 5, 5, 5};
  sac.uztwc = sac.uzfwc = sac.lztwc = sac.lzfpc = sac.lzfsc = 5.0;
  sac.initial_total = 25.0;
  const std::string text = summary_of(*m, dir_, write_run_summary);
  EXPECT_NE(text.find("uztwc:       5.000 mm,    50.00%\n"), std::string::npos);
  EXPECT_NE(text.find("Overall mass balance error =                    "), std::string::npos);
  EXPECT_NE(text.find("Overall mass balance gap m^3 =     "), std::string::npos);
  EXPECT_NE(text.find("\n \n*overall mass balance error will not be zero when using the Sacramento\n"),
            std::string::npos);
  EXPECT_NE(text.find("simulations of very short events (only a few hours long).\n \n"), std::string::npos);
  EXPECT_NE(text.find("Total recharge to deep g.w.="), std::string::npos);
  // Both labels appear in the plain run of the first test even at 0, so their absence here comes
  // from the Sacramento switch.
  EXPECT_EQ(text.find("Total amount of exfiltration="), std::string::npos);
  EXPECT_EQ(text.find("Total flux of gw across bounds="), std::string::npos);
  // Exfiltration is an input of the balance: a run that had some prints it.
  m->exfil_vol_total = 12.5;
  // The same model is summarised again; only the exfiltration has changed, so the line appears
  // because its value is no longer zero.
  const std::string with_exfiltration = summary_of(*m, dir_, write_run_summary);
  EXPECT_NE(with_exfiltration.find("Total amount of exfiltration="), std::string::npos);
}

TEST_F(RunSummary, ZeroDenominatorsPrintZeroNeverInfOrNan) {
  auto m = small_grid_model();
  m->gw_on = 1;  // zero initial groundwater
  m->sacramento_on = 1;  // zero capacities and no rain
  m->soil_moist_acct = 1;
  m->elevgw = {0.0, 0.0};
  m->bottom_elev = {0.0, 0.0};
  m->gw_storage_coeff = {0.0, 0.0};
  const std::string text = summary_of(*m, dir_, write_run_summary);
  // The pattern takes inf and nan only as whole words, optionally after a minus sign or before a
  // percent sign. Labels such as "infiltration" therefore do not match, as a letter follows their
  // "inf".
  EXPECT_FALSE(std::regex_search(text, std::regex("(^|[ -])(inf|nan|INF|NAN)([ %\\n]|$)")));
  EXPECT_NE(text.find("Mass balance error of surface components =                0.000000 percent"),
            std::string::npos);
  EXPECT_NE(text.find("Simple soil moisture mass balance =                        0.000000 percent \n"
                      "Simple soil moisture mass balance gap m^3 =                    0.00\n\n"),
            std::string::npos);
  EXPECT_NE(text.find("uztwc:       0.000 mm,     0.00%\n"), std::string::npos);
}

TEST_F(RunSummary, SimpleSoilLabelsAndLakeCellsLeftOutOfSurface) {
  auto m = small_grid_model(1, 2);
  m->soil_moist_acct = 1;
  m->lakes_on = 1;
  m->lake_mask = {0, 0, 1};
  m->ov_depth = {0.0, 1.0, 7.0};
  const std::string text = summary_of(*m, dir_, write_run_summary);
  EXPECT_NE(text.find("Initial volume in soil over simple soil depth   "), std::string::npos);
  EXPECT_NE(text.find("Final volume in soil over simple soil depth     "), std::string::npos);
  // Only cell 1 counts: 1 m on 100 m2 is 100 m3. Including the 7 m of the lake cell would give
  // 800.
  EXPECT_DOUBLE_EQ(m->vol_surface_final, 100.0);
  EXPECT_NE(text.find("Perennial lake mass bal error m^3="), std::string::npos);
}

// The lake-bed exchange lines follow the lake evaporation, and only when the
// lakes lose water through their beds.
TEST_F(RunSummary, LakeBedExchangeLinesWithLakeSeepage) {
  for (int seepage : {0, 1}) {
    auto m = small_grid_model();
    m->lakes_on = 1;
    m->lake_gw_on = seepage;
    // Both fluxes are set whether seepage is on or off, so the lines can vanish only through the
    // switch, and their different values would reveal swapped lines.
    m->vol_lakes_to_gw = 12.5;
    m->vol_gw_to_lakes = 3.25;
    const std::string text = summary_of(*m, dir_, write_run_summary);
    // Searching for the three lines as one string also checks that they are adjacent and in this
    // order.
    const std::string lines = line("Volume of lake evap=", 0.0) + line("Total flux from lakes to gw=", 12.5) +
                              line("Total flux from gw to lakes=", 3.25);
    EXPECT_EQ(text.find(lines) != std::string::npos, seepage == 1) << seepage;
    // Looks for the label alone, so with seepage off the line may not turn up elsewhere or with
    // another value either.
    EXPECT_EQ(text.find("Total flux from lakes to gw=") != std::string::npos, seepage == 1) << seepage;
  }
}

TEST_F(RunSummary, ChannelStorageSkipsLakeAndStructureLinks) {
  auto m = known_totals();
  m->chan_explicit_on = 1;
  m->num_links = 3;
  m->nx = {0, 2, 2, 2};
  m->ltype = {0, 0, 32, 64};
  m->dx = {0.0, 10.0, 10.0, 10.0};
  m->area.reset(3, 4);
  // The node is the first index and the link the second. All links get the same area, so only the
  // link type can make a difference to the sum.
  for (int node = 1; node <= 2; ++node)
    for (int link = 1; link <= 3; ++link) m->area[node][link] = 1.5;
  summary_of(*m, dir_, write_run_summary);
  // Link 1 alone counts: two nodes of 1.5 m2 over 10 m each make 30 m3. The links of type 32 and
  // 64 would raise it to 90.
  EXPECT_DOUBLE_EQ(m->vol_channel_final, 30.0);
}

// Soil water of a water-table run: the soil column plus the water held
// between its bottom and the water table. A layered-soil cell's column is
// twice its first layer (10 cm here), leaving 80 cm above the table.
TEST_F(RunSummary, SoilBelowTheLayeredColumnDownToTheWaterTable) {
  auto m = small_grid_model();
  m->soil_moist_acct = 1;
  m->water_table_on = 1;
  m->multi_layer_on = 1;
  m->soiltype = {0, 1};
  // Soil types count from 1, so one type needs two entries.
  m->soil_type_params.resize(2);
  m->soil_type_params[1].thickness[1] = 10.0;
  m->sm_storage_total = {0.0, 5.0};  // cm
  m->elev = {0.0, 10.0};
  m->elevgw = {0.0, 9.0};
  m->gw_inf_redist_theta = {0.0, 0.3};
  summary_of(*m, dir_, write_run_summary);
  EXPECT_DOUBLE_EQ(m->vol_soil_simple_final, 5.0);        // 0.05 m on 100 m2
  // The table lies 1 m below the ground, less the 0.2 m column: 0.8 m at a water content of 0.3 on
  // 100 m2 adds 24 m3, 29 in all.
  EXPECT_DOUBLE_EQ(m->vol_soil_final, 5.0 + 0.8 * 0.3 * 100.0);
}

// The overland sediment section: running totals by class, classes
// separated by a blank line, one after the section and one closing the
// sediment part.
TEST_F(RunSummary, OverlandSedimentSectionOfTwoClasses) {
  auto m = small_grid_model(1, 3);
  two_class_sediment(*m);
  const std::string text = summary_of(*m, dir_, write_run_summary);
  // Of the 1 m3 of class 1 eroded, 0.375 + 0.375 + 0.125 = 0.875 is found again, so 12.5 percent
  // is missing. Class 2 eroded nothing and must show 0 rather than the result of a division by
  // zero.
  const std::string expected =
      "Overland Sediment Summary\n"
      "Total sediment 1 eroded from surface:              1.00000000 m3\n"
      "Total sediment 1 deposited on surface:             0.37500000 m3\n"
      "Total sediment 1 remaining in suspension:          0.37500000 m3\n"
      "Total sediment 1 routed through outlet             0.12500000 m3\n"
      "Mass balance error for sediment 1    12.5000 \n"
      "\n"
      "Total sediment 2 eroded from surface:              0.00000000 m3\n"
      "Total sediment 2 deposited on surface:             0.00000000 m3\n"
      "Total sediment 2 remaining in suspension:          0.00000000 m3\n"
      "Total sediment 2 routed through outlet             0.00000000 m3\n"
      "Mass balance error for sediment 2     0.0000 \n"
      "\n\n";
  const std::size_t at = text.find("Overland Sediment Summary\n");
  ASSERT_NE(at, std::string::npos) << text;
  // Compares up to the end of the text, so nothing may follow the sediment part in this run.
  EXPECT_EQ(text.substr(at), expected);

  m->storm_sewer_on = 1;  // no sediment reached the drains: the line shows 0
  // The drain line comes directly before the error line, and as it adds 0 the error stays at 12.5.
  EXPECT_NE(summary_of(*m, dir_, write_run_summary)
                .find("Total sediment 1 into superlinks:                  0.00000000 m3\n"
                      "Mass balance error for sediment 1    12.5000 \n"),
            std::string::npos);

  m->sed_params->erosion_mode = 2;  // classes carried as constituents: no section
  const std::string mode2 = summary_of(*m, dir_, write_run_summary);
  EXPECT_EQ(mode2.find("Overland Sediment Summary"), std::string::npos);
}

// With channel sediment routing each class reports what went into the
// channels, and the channel section balances sand and wash load: 2.5 m3 of
// sand came in (2 in the beds at the start, 0.5 from overland) and only the
// 0.5 through the outlet is found, so 80 percent is missing.
// Channel sediment routing over the two classes, the second sand or fine,
// with the run's inflow by class (slot 0 the wash load), the beds' sand at
// the start and what left at the outlet.
std::unique_ptr<model> routed_sediment(bool sand, std::vector<double> inflow, double beds, double sand_out,
                                       double wash_out) {
  auto m = small_grid_model(1, 3);
  two_class_sediment(*m);
  m->chan_sed_on = 1;
  // Flags by class: class 1 is always fine and class 2 follows the argument. The two class counts
  // below must agree with these flags.
  m->sand = {0, 0, sand ? 1 : 0};
  m->sed.num_fine_classes = sand ? 1 : 2;
  m->sed.num_sand_classes = sand ? 1 : 0;
  // Slot 0 has to equal the sum of the fine classes' slots for the case to be consistent: 0.125
  // with one fine class, 0.125 + 0.125 = 0.25 with two.
  m->chan_sed_run.inflow = std::move(inflow);
  m->chan_sand_init_total = beds;
  m->chan_sed_run.sand_outlet = sand_out;
  m->chan_sed_run.wash_outlet = wash_out;
  return m;
}

TEST_F(RunSummary, ChannelSedimentSectionBalancesSandAndWashLoad) {
  auto m = routed_sediment(true, {0.125, 0.125, 0.5}, 2.0, 0.5, 0.125);
  const std::string text = summary_of(*m, dir_, write_run_summary);
  auto f = [](const char* format, double v) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, v);
    return std::string(buffer);
  };
  // The channel line stands where the outlet line was without routing. Its 0.125 replaces the
  // outlet's share in the balance, so the error is still 12.5; counting both would close it to 0.
  const std::string overland =
      f("Total sediment 1 remaining in suspension:    %16.8lf m3\n", 0.375) +
      f("Total sediment 1 transported into channels:  %16.8lf m3\n", 0.125) +
      f("Mass balance error for sediment 1 %10.4lf \n", 12.5);
  EXPECT_NE(text.find(overland), std::string::npos) << text;
  const std::string channel =
      "Channel sediment routing mass quantities\n" +
      f("Total sediment 1 transported into channels: %16.8lf m3\n", 0.125) +
      f("Total sediment 2 transported into channels: %16.8lf m3\n", 0.5) + "\n" +
      f("Initial volume of sand in channels:        %16.8lf m3\n", 2.0) +
      f("Total sand to chan from overland:          %16.8lf m3\n", 0.5) +
      f("Total sand outlet discharge:               %16.8lf m3\n", 0.5) +
      f("Final sand in channels:                    %16.8lf m3\n", 0.0) + "\n" +
      f("Total wash-load to chan from overland:     %16.8lf m3\n", 0.125) +
      f("Total wash-load outlet discharge:          %16.8lf m3\n", 0.125) +
      f("Final wash-load remaining in suspension:   %16.8lf m3\n", 0.0) +
      "\n Total channel sediment mass-balance:\n" +
      f("Mass conservation error for wash load:     %10.6f percent\n", 0.0) +
      f("Mass conservation error for sand load:     %10.6lf percent\n", 80.0) +
      f("Overall channel sediment mass cons. error: %10.6lf percent\n", 2.0 / 2.625 * 100.0) + "\n";
  const std::size_t at = text.find("Channel sediment routing mass quantities\n");
  ASSERT_NE(at, std::string::npos) << text;
  // Only as many characters as the expected section has are compared, which leaves open what comes
  // after it.
  EXPECT_EQ(text.substr(at, channel.size()), channel);
}

// Classes that are all fine route no sand: the bed the erodible links
// were given is neither the run's first sand nor missing at its end.
TEST_F(RunSummary, AllFineClassesCountNoBedSand) {
  // The beds hold 1620 m3 and no sand leaves, so counting them would report all of it as missing.
  // The wash load closes by itself, 0.25 in and 0.25 out, which leaves the overall error at
  // exactly 0.
  auto m = routed_sediment(false, {0.25, 0.125, 0.125}, 1620.0, 0.0, 0.25);
  const chan_sediment_balance b = channel_sediment_balance(*m, false);
  EXPECT_EQ(b.sand_init, 0.0);
  EXPECT_EQ(b.sand_error, 0.0);
  EXPECT_EQ(b.overall_error, 0.0);
}

}  // namespace
