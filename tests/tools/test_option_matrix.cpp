// The option matrix's checks find each kind of fault in a run's files, and
// pass a run whose books are true.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/option_matrix_fixture.h"
#include "tools/option_matrix/checks.h"
#include "tools/option_matrix/twins.h"

namespace {

// A 1 x 2 grid of 10 m cells under 36 mm/h for the whole hour: 7.2 m3 of
// rain, 2 infiltrated, 5 out of the outlet, 0.2 left on the surface.
const char* const true_summary =
    "Note: all volumes in cubic meters.\n"
    "initial volume of overland flow:                   0.0\n"
    "volume of rainfall to overland:                    7.2\n"
    "volume of infiltrated water:                       2.0\n"
    "volume of discharge:                               5.0\n"
    "volume remaining on surface:                       0.2\n"
    "mass conservation error:                          0.000000 percent\n"
    "Mass input + original mass:           7.200000 m3\n"
    "Mass output + final mass:             7.200000 m3\n"
    "Overland Contaminant Transport Summary for Tracer\n"
    "Initial Dissolved Mass on Overland ...............              0.00\n"
    "Final Dissolved Mass on Overland .................              0.02\n"
    "Precipitation gain ...............................              7.00\n"
    "Infiltration .....................................              2.00\n"
    "Outlet flux ......................................              4.98\n"
    "Negative mass ....................................              0.00\n"
    "Dissolved mass balance error .....................              0.0000\n"
    "GLOBAL MASS BALANCE CALCULATIONS\n"
    "Initial volume on surface=                                0.00\n"
    "Final volume on surface=                                  0.20\n"
    "Total amount of precip=                                   7.20\n"
    "Total amount of infiltration=                             2.00\n"
    "Total amount of discharge=                                5.00\n"
    "Overall mass balance error =                              0.000000 percent\n";

using matrix_fixture::one_hour_project;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::vector<std::string> failure_kinds(const std::string& summary, const std::string& hydrograph,
                                       const std::string& extra_file = "") {
  temp_dir dir;
  const matrix::project p = one_hour_project();
  write_file(dir.file("mask.asc"), p.read("mask.asc"));
  write_file(dir.file("t.sum"), summary);
  write_file(dir.file("t.otl"), hydrograph);
  if (!extra_file.empty()) write_file(dir.file("t.dep"), extra_file);
  std::vector<std::string> kinds;
  for (const matrix::finding& f : matrix::check_run(p, dir.path()))
    if (f.kind != "note") kinds.push_back(f.kind);
  return kinds;
}

const char* const full_hydrograph = "0.00 0.0\n30.00 0.002\n60.00 0.001\n";

TEST(OptionMatrixChecks, PassTrueBooks) {
  EXPECT_TRUE(failure_kinds(true_summary, full_hydrograph).empty());
  // The storm drains' own store stands outside the event's balance, at its
  // start as at its end.
  EXPECT_TRUE(failure_kinds(replaced(true_summary, "volume of rainfall to overland:",
                                     "initial volume in sub-surface drains:             42.0\n"
                                     "volume of rainfall to overland:"),
                            full_hydrograph)
                  .empty());
  // A word that starts with "inf" is not a number.
  EXPECT_TRUE(failure_kinds(true_summary, full_hydrograph, "Problem initializing inf_redist at cell 3\n").empty());
}

TEST(OptionMatrixChecks, FindEachKindOfFault) {
  struct fault {
    const char* what;
    std::string summary;
    std::string hydrograph;
    std::string written;
    const char* kind;
  };
  const std::string s = true_summary;
  const fault faults[] = {
      {"a balance error above 0.01 %",
       replaced(s, "Overall mass balance error =                              0.000000",
                "Overall mass balance error =                              0.020000"),
       full_hydrograph, "", "balance"},
      {"a store below zero", replaced(s, "Initial volume on surface=                                0.00",
                                      "Initial volume on surface=                               -0.50"),
       full_hydrograph, "", "negative_store"},
      {"event lines that miss their printed total",
       replaced(s, "volume of discharge:                               5.0",
                "volume of discharge:                               4.0"),
       full_hydrograph, "", "block_sum"},
      {"a constituent block closed over a term on no line",
       replaced(s, "Outlet flux ......................................              4.98",
                "Outlet flux ......................................              4.90"),
       full_hydrograph, "", "block_sum"},
      {"mass made by clipping",
       replaced(s, "Negative mass ....................................              0.00",
                "Negative mass ....................................              0.02"),
       full_hydrograph, "", "clipping"},
      {"rain not what the cards give", replaced(s, "Total amount of precip=                                   7.20",
                                                "Total amount of precip=                                   7.00"),
       full_hydrograph, "", "input_total"},
      {"an event block that counts other water than the run block",
       replaced(s, "Total amount of infiltration=                             2.00",
                "Total amount of infiltration=                             1.00"),
       full_hydrograph, "", "event_vs_run"},
      {"more out of the outlet than came in",
       replaced(s, "Total amount of discharge=                                5.00",
                "Total amount of discharge=                                9.00"),
       full_hydrograph, "", "outlet_excess"},
      {"a hydrograph that stops early", s, "0.00 0.0\n15.00 0.002\n", "", "early_end"},
      {"not a number in a written file", s, full_hydrograph, "0.0 -nan\n", "nan_inf"},
  };
  for (const fault& f : faults) {
    const std::vector<std::string> kinds = failure_kinds(f.summary, f.hydrograph, f.written);
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), f.kind), kinds.end())
        << f.what << ": found " << testing::PrintToString(kinds);
  }
}

// The optimisation line's volume at a hydrograph location is held against
// the hydrograph's trapezoid integral: a run that ends on a steep rise
// (the volume 83.3 m3, the samples' sum times the interval 160.5) passes,
// and a volume half the integral fails.
TEST(OptionMatrixChecks, OptimisationVolumesMatchTheirHydrographs) {
  const char* const rising = "0 0\n5 0.001439\n10 0.004839\n15 0.008409\n20 0.022541\n25 0.092566\n30 0.405343\n";
  for (const auto& [volume, passes] : {std::pair<const char*, bool>{"83.3", true}, {"45.0", false}}) {
    temp_dir dir;
    matrix::project p = one_hour_project();
    p.set("IN_HYD_LOCATION", "h.txt");
    p.set("OUT_HYD_LOCATION", "h.out");
    p.set("OPTIMIZE", "t.opt");
    for (const auto& [name, text] : p.files) write_file(dir.file(name), text);
    write_file(dir.file("t.sum"), true_summary);
    write_file(dir.file("t.otl"), full_hydrograph);
    write_file(dir.file("h.out"), rising);
    write_file(dir.file("t.opt"), std::string("1     0.094          26.5    0.406         ") + volume + "\n1     26.5\n");
    bool found = false;
    for (const matrix::finding& f : matrix::check_run(p, dir.path())) found = found || f.kind == "optimize_locations";
    EXPECT_EQ(found, !passes) << volume;
  }
}

// FLOOD_GRID without a depth map to hold it against: a long-term run that
// ends within a step of its start makes one pass and is due no map; a run
// of a day that wrote none is at fault.
TEST(OptionMatrixChecks, FloodGridWithoutDepthMapsOnlyForASinglePass) {
  for (const auto& [end, passes] : {std::pair<const char*, bool>{"2004 7 15 5 30", true},
                                    {"2004 7 15 13 1", true},
                                    {"2004 7 16 13 0", false}}) {
    temp_dir dir;
    matrix::project p = one_hour_project();
    p.remove("TOT_TIME");
    p.set("LONG_TERM");
    p.set("TIMESTEP", "120");
    p.set("START_DATE", "2004 7 15");
    p.set("START_TIME", "13 0");
    p.set("END_TIME", end);
    p.set("DEPTH", "d.dep");
    p.set("FLOOD_GRID", "f.out");
    for (const auto& [name, text] : p.files) write_file(dir.file(name), text);
    write_file(dir.file("t.sum"), true_summary);
    write_file(dir.file("t.otl"), full_hydrograph);
    write_file(dir.file("d.dep"), "DATASET\nOBJTYPE grid2d\nBEGSCL\nND 2\nNC 2\nNAME depth\n");
    write_file(dir.file("f.out"),
               "DATASET\nOBJTYPE grid2d\nBEGSCL\nND 2\nNC 2\nNAME flood_grid\nTS 1 0.0\n1\n1\n0.0\n0.0\nENDDS\n");
    bool found = false;
    for (const matrix::finding& f : matrix::check_run(p, dir.path())) found = found || f.kind == "flood_grid";
    EXPECT_EQ(found, !passes) << end;
  }
}

// Signed lines and the soil's and the pools' inputs of the run's blocks:
// a true block passes, and one whose lines miss its total by 0.5 kg fails.
TEST(OptionMatrixChecks, SignedAndSoilLinesOfConstituentBlocksAddUp) {
  const std::string blocks =
      "Channel Contaminant Transport Summary for Contaminant     1 \n"
      "Initial Mass in Channels                0.00 \n"
      "Final Mass in Channels                  3.84 \n"
      "Mass gain from overland               577.32 \n"
      "Groundwater mass gain/loss             -3.34 \n"
      "Outlet mass flux                      570.14 \n"
      "Dissolved mass balance error               0.0000 percent \n"
      "Contaminant Transport Global Summary for Nitrate (NO3-) \n"
      "Total initial mass                      1.00 \n"
      "Total final Mass                       10.56 \n"
      "Precipitation inputs                 2143.69 \n"
      "Flux from GW to streams                -3.34 \n"
      "Uptake from soil (NSM)                  2.00 \n"
      "Soil mass in from groundwater           0.50 \n"
      "Total mass out of system             2136.63 \n"
      "NSM gain/loss                           0.00 \n"
      "Contam mass balance error               0.0000 percent \n"
      "Soil Contaminant Transport Summary for Atrazine \n"
      "Initial Mass in Soil Column ......................            156.34\n"
      "Final Mass in Soil Column ........................            151.77\n"
      "Mass added by infiltration .......................              2.31\n"
      "Mass seepage from water table ....................              0.50\n"
      "Mass seepage to water table ......................              0.50\n"
      "Uptake from soil .................................              3.82\n"
      "Surface water exchange from soil .................              1.52\n"
      "Sediment eroded(-)/deposited(+) ..................             -1.54\n"
      "Soil mass balance error ..........................              0.0000\n";
  const std::string s = std::string(true_summary) + blocks;
  EXPECT_TRUE(failure_kinds(s, full_hydrograph).empty()) << testing::PrintToString(failure_kinds(s, full_hydrograph));
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"Groundwater mass gain/loss             -3.34", "Groundwater mass gain/loss             -3.84"},
           {"Uptake from soil (NSM)                  2.00", "Uptake from soil (NSM)                  1.50"},
           {"Soil mass in from groundwater           0.50", "Soil mass in from groundwater           1.00"},
           {"Mass seepage from water table ....................              0.50",
            "Mass seepage from water table ....................              1.00"},
           {"Sediment eroded(-)/deposited(+) ..................             -1.54",
            "Sediment eroded(-)/deposited(+) ..................             -1.04"}}) {
    const std::vector<std::string> kinds = failure_kinds(replaced(s, from, to), full_hydrograph);
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "block_sum"), kinds.end()) << to;
  }
}

// The run of true_summary with a channel lake fed by the overland plane
// (0.98 kg of the tracer, 1.9 m3 of water, 0.7 m3 of sediment) and a
// channel withdrawal that takes 1.5 kg of the tracer and 0.4 m3 of wash
// load: the event's and the run's blocks.
std::string lake_and_withdrawal_summary() {
  const std::string event_blocks =
      "Channel Contaminant Transport Summary for Tracer \n"
      "Initial Dissolved Mass in Channels ...............              0.00\n"
      "Final Dissolved Mass in Channels .................              0.10\n"
      "Mass gain from overland ..........................              4.00\n"
      "Point source mass gain ...........................              1.00\n"
      "Point source mass loss ...........................              1.50\n"
      "Flow from lake to channel ........................              1.16\n"
      "Exchange with lakes (-) ..........................              0.00\n"
      "Flows to lake ....................................              0.00\n"
      "Outlet mass flux .................................              4.56\n"
      "Contam mass balance error ........................             -0.0000\n"
      "Lake Contaminant Transport Summary for Tracer \n"
      "Initial Dissolved in Lakes .......................              0.50\n"
      "Final Dissolved in Lakes .........................              0.76\n"
      "Precip ...........................................              0.44\n"
      "Inflow ...........................................              0.00\n"
      "Lake/chan exchange ...............................              0.00\n"
      "Overland flux ....................................              0.98\n"
      "Point source .....................................              0.00\n"
      "Outflow ..........................................              1.16\n"
      "Dissolved mass balance error .....................             -0.0000\n";
  const std::string run_blocks =
      "Volume precip to lakes=                                   0.00\n"
      "Volume of flow into lakes=                                1.90\n"
      "Volume of flow from lakes=                                1.90\n"
      "Overland Sediment Summary\n"
      "Net sediment 1 from overland to lakes:             0.40000000 m3\n"
      "Net sediment 2 from overland to lakes:             0.30000000 m3\n"
      "Channel sediment routing mass quantities\n"
      "Total sediment 1 transported into channels:       2.00000000 m3\n"
      "Initial volume of sand in channels:              10.00000000 m3\n"
      "Total sand to chan from overland:                 0.00000000 m3\n"
      "Total sand from chan to lakes:                    0.00000000 m3\n"
      "Total sand outlet discharge:                      4.00000000 m3\n"
      "Final sand in channels:                           6.00000000 m3\n"
      "Total wash-load to chan from overland:            2.00000000 m3\n"
      "Total wash-load from chan to lakes :              0.00000000 m3\n"
      "Total wash-load from lake to chan:                0.10000000 m3\n"
      "Total wash-load outlet discharge:                 1.50000000 m3\n"
      "Total wash-load taken by withdrawals:             0.40000000 m3\n"
      "Final wash-load remaining in suspension:          0.20000000 m3\n"
      " Total channel sediment mass-balance:\n"
      "Mass conservation error for wash load:      -0.000000 percent\n"
      "Mass conservation error for sand load:      -0.000000 percent\n"
      "Overall channel sediment mass cons. error:  -0.000000 percent\n"
      "Lake Summary \n"
      "Net wash-load into lakes from overland:                            0.4 m3\n"
      "Total overland sand-load settled in lake boundaries:               0.3 m3\n"
      "Overland Constituent Transport Summary for Constituent     1 (Tracer)\n"
      "Initial Dissolved mass on ov            0.00 \n"
      "Final Dissolved mass on ov              0.02 \n"
      "Precipitation mass gain                 7.00 \n"
      "Mass loss to infiltration               2.00 \n"
      "Outlet mass flux                        4.00 \n"
      "Lateral flow to lake                    0.98 \n"
      "Contam mass balance error               0.0000 percent \n"
      "Channel Contaminant Transport Summary for Contaminant     1 \n"
      "Initial Mass in Channels                0.00 \n"
      "Final Mass in Channels                  0.10 \n"
      "Mass gain from overland                 4.00 \n"
      "Point source mass gain                  1.00 \n"
      "Point source mass loss                  1.50 \n"
      "Flux from lake                          1.16 \n"
      "Outlet mass flux                        4.56 \n"
      "Flux to lake                            0.00 \n"
      "Dissolved mass balance error              0.0000 percent \n"
      "Lake Contaminant Transport Summary for Constituent     1 \n"
      "Initial Mass in Lakes                   0.50 \n"
      "Final Mass in Lakes                     0.76 \n"
      "Mass gain from overland                 0.98 \n"
      "Mass channel trib inflow                0.00 \n"
      "Mass lake outlet flow                   1.16 \n"
      "Point source mass gain                  0.00 \n"
      "Precip mass flux                        0.44 \n"
      "Contam mass balance error               0.0000 percent \n";
  std::string s = replaced(true_summary, "Outlet flux ......................................              4.98\n",
                           "Outlet flux ......................................              4.00\n"
                           "Flux to lake .....................................              0.98\n");
  s = replaced(s, "volume remaining on surface:",
               "volume precip to lake:                             0.0\n"
               "volume overland to lake:                           1.9\n"
               "volume overland from lake:                         0.4\n"
               "volume channel to lake:                            0.0\n"
               "volume channel from lake:                          1.5\n"
               "volume remaining on surface:");
  s = replaced(s, "GLOBAL MASS BALANCE CALCULATIONS\n", event_blocks + "GLOBAL MASS BALANCE CALCULATIONS\n");
  return s + run_blocks;
}

// The lake blocks', the withdrawals' and the channel sediment's lines are in
// their blocks' sums, and what the overland side gives the lakes is what
// the lakes take from it: a true summary passes, one with a term missing or
// moved fails.
TEST(OptionMatrixChecks, LakeAndWithdrawalLinesAreBookedOnBothSides) {
  const std::string s = lake_and_withdrawal_summary();
  EXPECT_TRUE(failure_kinds(s, full_hydrograph).empty()) << testing::PrintToString(failure_kinds(s, full_hydrograph));
  struct fault {
    const char* what;
    std::string from, to;
    const char* kind;
  };
  const fault faults[] = {
      {"an event's withdrawal off its channel block",
       "Point source mass loss ...........................              1.50\n", "", "block_sum"},
      {"the run's withdrawal off its channel block", "Point source mass loss                  1.50 \n", "", "block_sum"},
      {"an event's overland gain off its lake block",
       "Overland flux ....................................              0.98\n", "", "block_sum"},
      {"a lake block closed over a term on no line",
       "Initial Dissolved in Lakes .......................              0.50\n",
       "Initial Dissolved in Lakes .......................              0.20\n", "block_sum"},
      {"the wash load the withdrawals took off the sediment block",
       "Total wash-load taken by withdrawals:             0.40000000 m3\n", "", "block_sum"},
      {"sand on no line of the sediment block", "Total sand outlet discharge:                      4.00000000",
       "Total sand outlet discharge:                      3.00000000", "block_sum"},
      {"an event's lake receiving less than the overland gave",
       "Overland flux ....................................              0.98\n"
       "Point source .....................................              0.00\n",
       "Overland flux ....................................              0.88\n"
       "Point source .....................................              0.10\n",
       "lake_exchange"},
      {"the run's lake receiving less than the overland gave",
       "Mass gain from overland                 0.98 \nMass channel trib inflow                0.00 \n",
       "Mass gain from overland                 0.88 \nMass channel trib inflow                0.10 \n", "lake_exchange"},
      {"the lakes' water from the overland not the water block's",
       "Volume of flow into lakes=                                1.90", "Volume of flow into lakes=                                2.90",
       "lake_exchange"},
      {"the lakes' water to the overland not the water block's",
       "Volume of flow from lakes=                                1.90", "Volume of flow from lakes=                                0.90",
       "lake_exchange"},
      {"the lakes' water to the channel on no line of the water block",
       "volume channel from lake:                          1.5\n", "", "lake_exchange"},
      {"the lakes' sediment from the overland not the overland's",
       "Net wash-load into lakes from overland:                            0.4",
       "Net wash-load into lakes from overland:                            0.9", "lake_exchange"},
  };
  for (const fault& f : faults) {
    const std::vector<std::string> kinds = failure_kinds(replaced(s, f.from, f.to), full_hydrograph);
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), f.kind), kinds.end())
        << f.what << ": found " << testing::PrintToString(kinds);
  }
}

// A run mode writes every output under its prefix ("0000_"), a numbered
// grid inside its folder: the checks read those files, not the unprefixed
// ones another run may have left.
TEST(OptionMatrixChecks, ReadARunModesOutputsUnderItsPrefix) {
  matrix::project p = one_hour_project();
  p.output_prefix = "0000_";
  matrix::project in_folder = p;
  in_folder.set("FLOOD_GRID", "maps/flood.asc");
  EXPECT_EQ(in_folder.output("FLOOD_GRID"), "maps/0000_flood.asc");
  p.set("DEPTH", "t.dep");
  EXPECT_EQ(p.output("SUMMARY"), "0000_t.sum");

  struct run {
    const char* what;
    std::string prefixed_hydrograph;
    std::string prefixed_depth;
    std::vector<std::string> kinds;
  };
  const run runs[] = {
      {"a true run", full_hydrograph, "0.0 0.1\n", {}},
      {"its own hydrograph stops early", "0.00 0.0\n15.00 0.002\n", "0.0 0.1\n", {"early_end"}},
      {"its own depth map below zero", full_hydrograph, "0.0 -0.5\n", {"negative_written"}},
  };
  for (const run& r : runs) {
    temp_dir dir;
    write_file(dir.file("mask.asc"), p.read("mask.asc"));
    write_file(dir.file("t.sum"), "no balance here\n");
    write_file(dir.file("t.otl"), "0.00 0.0\n");
    write_file(dir.file("0000_t.sum"), true_summary);
    write_file(dir.file("0000_t.otl"), r.prefixed_hydrograph);
    write_file(dir.file("0000_t.dep"), r.prefixed_depth);
    std::vector<std::string> kinds;
    for (const matrix::finding& f : matrix::check_run(p, dir.path()))
      if (f.kind != "note") kinds.push_back(f.kind);
    EXPECT_EQ(kinds, r.kinds) << r.what;
  }
}

// A long-term run of 15 July 2004 from 13:00, its weather until 16 July
// 16:00, its hydrograph every 5 minutes in the series' decimal years.
matrix::project long_term_project() {
  matrix::project p = one_hour_project();
  p.remove("PRECIP_UNIF");
  p.remove("RAIN_INTENSITY");
  p.remove("RAIN_DURATION");
  p.remove("TOT_TIME");
  p.set("HYD_FREQ", "5");
  p.set("LONG_TERM");
  p.set("HMET_TUL", "w.tul");
  p.set("START_DATE", "2004 7 15");
  p.set("START_TIME", "13 0");
  p.write("w.tul", "2004 7 15 0 29.90 60 3 6 69 0.0 0.0\n2004 7 16 16 29.90 60 3 6 83 460.7 594.5\n");
  return p;
}

std::string series_time(int hour, int minute) {
  char text[32];
  std::snprintf(text, sizeof text, "%16.8f", 2004.0 + (197 * 1440.0 + hour * 60.0 + minute) / 527040.0);
  return text;
}

std::string julian(int hour, int minute) {
  char text[32];
  std::snprintf(text, sizeof text, "%16.8f", 2453201.5 + (hour * 60.0 + minute) / 1440.0);
  return text;
}

// The findings on a run of the long-term project whose one event runs from
// 13:30 to `end_minute` minutes after 15:00, with the summary's `books`
// after the event's dates, the hydrograph every 5 minutes from 13:00 at
// 1 m3/s but `last_flow` at 15:30, and the console's `console`.
std::vector<matrix::finding> long_term_findings(int end_minute, const std::string& books, double last_flow,
                                                const std::string& console) {
  const matrix::project p = long_term_project();
  temp_dir dir;
  write_file(dir.file("mask.asc"), p.read("mask.asc"));
  write_file(dir.file("w.tul"), p.read("w.tul"));
  write_file(dir.file("t.sum"), std::string("Event began on strict Julian date:      ") + julian(13, 30) +
                                    "\nEvent ended on strict Julian date:      " + julian(15, end_minute) +
                                    "\nEvent began on 07/15/2004 at 13:30  GMT -5.0 hours.\n\n" + books);
  std::string hydrograph;
  for (int minute = 13 * 60; minute <= 15 * 60 + 30; minute += 5)
    hydrograph += series_time(minute / 60, minute % 60) + "  " +
                  (minute == 15 * 60 + 30 ? std::to_string(last_flow) : "1.0") + "\n";
  write_file(dir.file("t.otl"), hydrograph);
  write_file(dir.file("console.txt"), console);
  return matrix::check_run(p, dir.path());
}

// The long-term checks: an event that ends while water still leaves the
// outlet, a console that names the wrong rule, a Julian end the hydrograph
// does not show, and base flow that waits in transit for ever.
TEST(OptionMatrixChecks, LongTermEventsEndWhenTheirWaterHasLeft) {
  struct run {
    const char* what;
    int end_minute;      // minutes after 15:00 of the Julian end
    double last_flow;    // the hydrograph's last discharge, m3/s
    const char* console;
    double in_transit;   // m3, with 100 m3 delivered
    std::vector<std::string> kinds;
    const char* ended = "";  // the summary's line that names the rule that ended the run
  };
  const run runs[] = {
      {"an event that ends at the cutoff", 30, 0.08, "simulation ended normally; end of data for last event reached\n",
       -1.0, {}},
      {"an event that ends at the cutoff, said so", 30, 0.08,
       "simulation ended normally; peak flow after last event fell below cutoff value.\n", -1.0, {}},
      {"an event cut while 4.83 m3/s leave", 30, 4.83,
       "simulation ended normally; peak flow after last event fell below cutoff value.\n", -1.0,
       {"event_end", "event_end"}},
      {"a Julian end between two lines of the hydrograph", 34, 0.05,
       "simulation ended normally; peak flow after last event fell below cutoff value.\n", -1.0, {}},
      {"a Julian end the hydrograph does not reach", 42, 0.05,
       "simulation ended normally; peak flow after last event fell below cutoff value.\n", -1.0, {"clock"}},
      {"base flow of an hour in transit", 30, 0.05,
       "simulation ended normally; peak flow after last event fell below cutoff value.\n", 30.0, {}},
      {"base flow that never arrives", 30, 0.05,
       "simulation ended normally; peak flow after last event fell below cutoff value.\n", 2000.0, {"transit"}},
      {"the summary's rule and flow between two lines", 34, 0.5, "", -1.0, {},
       "The run ended: the outlet flow fell below EVENT_MIN_Q after the last event's rain; the outlet flow was "
       "0.0900 m3/s."},
      {"the summary's rule against its own flow", 34, 0.5, "", -1.0, {"event_end", "event_end"},
       "The run ended: the outlet flow fell below EVENT_MIN_Q after the last event's rain; the outlet flow was "
       "0.4000 m3/s."},
      {"the summary's flow against the hydrograph's last line", 30, 0.05, "", -1.0, {"event_end"},
       "The run ended: the outlet flow fell below EVENT_MIN_Q after the last event's rain; the outlet flow was "
       "0.0800 m3/s."},
  };
  for (const run& r : runs) {
    std::string summary = std::string(true_summary) + r.ended + "\n";
    if (r.in_transit >= 0.0)
      summary += "Final volume of base flow in transit=     " + std::to_string(r.in_transit) +
                 "\nTotal base flow from lumped models=       100.00\n";
    std::vector<std::string> kinds;
    for (const matrix::finding& f : long_term_findings(r.end_minute, summary, r.last_flow, r.console))
      if (f.kind != "note" && f.kind != "input_total") kinds.push_back(f.kind);
    EXPECT_EQ(kinds, r.kinds) << r.what;
  }
}

// What is in transit at a long-term run's end also holds the infiltration
// the Sacramento stores have not yet taken (the run's infiltration less the
// stores' "Volume of precip="): a run that ends within the hour after heavy
// rain holds that hour's infiltration, which is no base flow waiting. Only
// the rest is held to the base flow's hourly bound (100 m3 delivered over
// 2.5 h); the part not taken lies within what is in transit.
TEST(OptionMatrixChecks, InfiltrationNotYetTakenIsNoBaseFlowWaiting) {
  struct run {
    const char* what;
    double in_transit;   // m3
    double infiltrated;  // m3, the run's total
    const char* intake;  // the Sacramento books' "Volume of precip=", or none
    std::vector<std::string> kinds;
  };
  const run runs[] = {
      {"the last hour's 400 m3 of infiltration and 30 m3 of base flow", 430.0, 2500.0, "2100.0", {}},
      {"base flow that never arrives beside the infiltration not taken", 2400.0, 2500.0, "2100.0", {"transit"}},
      {"less in transit than the infiltration not taken", 100.0, 2500.0, "2100.0", {"transit"}},
      {"stores that took more than infiltrated", 30.0, 2000.0, "2100.0", {"transit"}},
      {"reservoirs without the books that tell the parts apart", 430.0, 2500.0, nullptr, {"transit"}},
  };
  for (const run& r : runs) {
    std::string summary = r.intake != nullptr ? std::string("Volume of precip=     ") + r.intake + "\n" : "";
    summary += replaced(true_summary, "Total amount of infiltration=                             2.00",
                        "Total amount of infiltration=     " + std::to_string(r.infiltrated));
    summary += "Final volume of base flow in transit=     " + std::to_string(r.in_transit) +
               "\nTotal base flow from lumped models=       100.00\n";
    const char* console = "simulation ended normally; peak flow after last event fell below cutoff value.\n";
    std::vector<std::string> kinds;
    for (const matrix::finding& f : long_term_findings(30, summary, 0.05, console))
      if (f.kind == "transit") kinds.push_back(f.kind);
    EXPECT_EQ(kinds, r.kinds) << r.what;
  }
}

// The one-hour project at a step of 10 s, whose time-step twins the tests hold.
matrix::project ten_second_project() {
  matrix::project p = one_hour_project();
  p.set("TIMESTEP", "10");
  return p;
}

// The same run at half the time step: it passes where its outlet volume and
// stores move within 2 %, and fails where the outlet volume moves by more
// than 2 % of itself and 0.2 % of the water given, or the run ends later.
TEST(OptionMatrixChecks, TimeStepTwinTellsTheSameStory) {
  const matrix::project p = ten_second_project();
  const matrix::twin t = matrix::timestep_twin(p);
  ASSERT_EQ(t.runs.size(), 1u);
  EXPECT_EQ(t.runs[0].value("TIMESTEP"), "5.000");
  struct twin_run {
    const char* what;
    const char* discharge;
    const char* hydrograph;
    std::size_t findings;
  };
  const twin_run runs[] = {
      {"the same answer", "Total amount of discharge=                                5.05", full_hydrograph, 0},
      {"an outlet volume 10 % off", "Total amount of discharge=                                5.50", full_hydrograph, 1},
      {"an end an hour later", "Total amount of discharge=                                5.00",
       "0.00 0.0\n30.00 0.002\n60.00 0.001\n90.00 0.001\n120.00 0.001\n", 1},
  };
  for (const twin_run& r : runs) {
    temp_dir own;
    temp_dir half;
    write_file(own.file("t.sum"), true_summary);
    write_file(own.file("t.otl"), full_hydrograph);
    write_file(half.file("t.sum"), replaced(true_summary, "Total amount of discharge=                                5.00",
                                            r.discharge));
    write_file(half.file("t.otl"), r.hydrograph);
    EXPECT_EQ(t.compare(p, own.path(), half.path()).size(), r.findings) << r.what;
    // An end at another time stands: no finer run is asked for.
    if (r.findings > 0) {
      const bool ends_later = &r == &runs[2];
      EXPECT_EQ(t.settle(p, own.path(), half.path(), {}).undecided, !ends_later) << r.what;
    }
  }
}

// The rule that tells a scheme's own error from a fault: a difference that
// shrinks with the step converges, one that stays or grows (water made or
// lost once a step) does not, nor one that falls faster than any scheme's
// order allows.
TEST(OptionMatrixChecks, ConvergenceTellsTheSchemesErrorFromAFault) {
  using matrix::convergence;
  const double nan = std::nan("");
  struct sequence {
    const char* what;
    std::vector<double> values;
    convergence expected;
  };
  const sequence cases[] = {
      {"first order: the difference about halves", {49011.41, 45361.91, 43035.48}, convergence::converges},
      {"the quarter step between the two", {106.72, 121.13, 115.0}, convergence::converges},
      {"the same difference again (made once a step)", {100.0, 110.0, 120.0}, convergence::diverges},
      {"the difference doubles (lost once a step)", {100.0, 90.0, 70.0}, convergence::diverges},
      {"shrinks, but not clearly", {98194.73, 93063.66, 88574.89}, convergence::undecided},
      {"an eighth of the step shrinks it clearly", {98194.73, 93063.66, 88574.89, 85486.17}, convergence::converges},
      {"an eighth of the step that barely shrinks it", {100.0, 110.0, 119.0, 127.0}, convergence::diverges},
      {"a run that printed no number", {100.0, 110.0, nan}, convergence::diverges},
      // Water left standing at the case's own step, not at half or a
      // quarter of it: no scheme's error shrinks 9,000 times at a halving.
      {"half and a quarter agree, the step went another way", {2774.0, 598.96, 599.20}, convergence::diverges},
      {"... and an eighth agrees too", {2774.0, 598.96, 599.20, 599.25}, convergence::diverges},
      {"second order: a quarter at each halving", {100.0, 104.0, 105.0}, convergence::converges},
  };
  for (const sequence& c : cases) EXPECT_EQ(matrix::converging(c.values), c.expected) << c.what;
}

// A failing time-step twin is settled by the finer runs: a converging outlet
// volume leaves a note of its figures, a fault stays a failure, and an
// undecided one asks for the run at an eighth of the step.
TEST(OptionMatrixChecks, TimeStepTwinSettledByFinerSteps) {
  const matrix::project p = ten_second_project();
  const matrix::twin t = matrix::timestep_twin(p);
  ASSERT_EQ(t.refine.size(), 2u);
  EXPECT_EQ(t.refine[0].value("TIMESTEP"), "2.500");
  EXPECT_EQ(t.refine[1].value("TIMESTEP"), "1.250");
  const std::string at_step = "Total amount of discharge=                                5.00";
  auto discharge = [&](const char* v) {
    return replaced(true_summary, at_step, std::string("Total amount of discharge=  ") + v);
  };
  struct finer_runs {
    const char* what;
    std::vector<const char*> discharges;  // at a quarter and an eighth of the step
    bool undecided;
    const char* kind;  // of the one finding (a failure while undecided)
  };
  const finer_runs runs[] = {
      {"converges", {"5.70"}, false, "note"},
      {"the same difference again", {"6.00"}, false, "timestep_twin"},
      {"shrinks too little", {"5.90"}, true, "timestep_twin"},
      {"then converges", {"5.90", "6.05"}, false, "note"},
      {"then shrinks no more", {"5.90", "6.30"}, false, "timestep_twin"},
  };
  for (const finer_runs& r : runs) {
    temp_dir own;
    temp_dir half;
    write_file(own.file("t.sum"), true_summary);
    write_file(own.file("t.otl"), full_hydrograph);
    write_file(half.file("t.sum"), discharge("5.50"));
    write_file(half.file("t.otl"), full_hydrograph);
    ASSERT_EQ(t.compare(p, own.path(), half.path()).size(), 1u);
    EXPECT_TRUE(t.settle(p, own.path(), half.path(), {}).undecided);  // asks for the quarter step
    std::vector<temp_dir> finer(r.discharges.size());
    std::vector<std::filesystem::path> folders;
    for (std::size_t k = 0; k < finer.size(); ++k) {
      write_file(finer[k].file("t.sum"), discharge(r.discharges[k]));
      write_file(finer[k].file("t.otl"), full_hydrograph);
      folders.push_back(finer[k].path());
    }
    const matrix::twin::settled s = t.settle(p, own.path(), half.path(), folders);
    EXPECT_EQ(s.undecided, r.undecided) << r.what;
    ASSERT_EQ(s.found.size(), 1u) << r.what;
    EXPECT_EQ(s.found[0].kind, r.kind) << r.what;
    EXPECT_NE(s.found[0].figure.find("5, 5.5"), std::string::npos) << s.found[0].figure;
  }
}

// The groundwater example's run as printed: 8640 m3 of rain, an aquifer of
// 481,413 m3 that takes 801.88 m3 of recharge and gives 498.65 m3 across
// its held heads, and a channel's tracer block over a large store.
std::string aquifer_run(const std::string& head_flux, const std::string& aquifer_gap, const std::string& outlet_mass,
                        const std::string& olake_gap) {
  return "GROUNDWATER CALCULATIONS \n\n"
         "GW volume start =                     481413.45 \n"
         "GW volume end =                       481695.08 \n"
         "Sat/unsat. volume (into gw) =              0.00 \n"
         "Exfiltration back on overland =            0.00 \n"
         "Recharge to groundwater =                801.88 \n"
         "Total inputs to groundwater=             780.28 \n"
         "Flux across head boundaries=         " + head_flux + " \n"
         "Pumping                                   21.60 \n"
         "Mass Balance error =                      -0.00 %  \n"
         "Mass Balance gap m^3 =                   " + aquifer_gap + " \n\n"
         "SIMULATION TOTALS\nGLOBAL MASS BALANCE CALCULATIONS \nAll volumes are in cubic meters \n \n"
         "Initial volume in groundwater=                       481413.45 \n"
         "Final volume in groundwater=                         481695.08\n"
         "Total amount of precip=                                8640.00\n"
         "Total amount of infiltration=                          5357.87\n"
         "Total flux of gw across bounds=                        -498.65\n"
         "Total amount of discharge=                             3282.13\n"
         "Mass balance error of surface components =                0.000000 percent\n"
         "Mass balance gap of surface components m^3 =                  0.00\n\n"
         "Overall mass balance error =                              0.000089 percent\n"
         "Overall mass balance gap m^3 =                                0.44\n \n"
         "Volume of flow into overland lakes:                       1.90\n"
         "Volume of flow from overland lakes:                       0.40\n"
         "Volume of evaporation from lakes:                         0.00\n"
         "Overland lake mass bal error m^3:                      " + olake_gap + "\n\n"
         "Channel Contaminant Transport Summary for Tracer \n"
         "Initial Mass in Channels              600.00 \n"
         "Final Mass in Channels                600.10 \n"
         "Mass gain from overland                46.00 \n"
         "Outlet mass flux                       " + outlet_mass + " \n"
         "Contam mass balance error               0.0000 percent \n";
}

// Each gap is judged against its own block's flows: a gap that is a
// trifle against the rain or the aquifer's store, but not against the
// recharge, the exchange or the lake's inflow that made it, fails.
TEST(OptionMatrixChecks, EachGapAgainstItsOwnBlocksFlows) {
  struct row {
    const char* what;
    std::string summary;
    bool fails;
    const char* where;  // the failing block
  };
  const row rows[] = {
      {"every block closes (0.44 m3 of 8640 m3 of rain overall)", aquifer_run("-498.65", "0.00", "45.90", "0.00"),
       false, ""},
      {"the aquifer loses 0.44 m3: 0.005 % of the rain, 0.05 % of its recharge",
       aquifer_run("-498.21", "-0.44", "45.90", "0.00"), true, "Mass Balance gap m^3"},
      {"a tracer block misses 0.06 kg of a 46 kg exchange over a 600 kg store",
       aquifer_run("-498.65", "0.00", "45.84", "0.00"), true, "Channel Contaminant Transport Summary for Tracer"},
      {"an overland lake loses 0.05 m3 of its 1.9 m3 inflow", aquifer_run("-498.65", "0.00", "45.90", "0.05"), true,
       "Overland lake mass bal error m^3"},
      {"a gap within one unit of its last printed digit", aquifer_run("-498.65", "0.01", "45.90", "0.01"), false, ""},
  };
  for (const row& r : rows) {
    temp_dir dir;
    const matrix::project p = one_hour_project();
    write_file(dir.file("t.sum"), r.summary);
    write_file(dir.file("t.otl"), full_hydrograph);
    std::vector<matrix::finding> gaps;
    for (const matrix::finding& f : matrix::check_run(p, dir.path()))
      if (f.kind == "block_gap" || f.kind == "balance" || f.kind == "block_sum") gaps.push_back(f);
    if (!r.fails) {
      EXPECT_TRUE(gaps.empty()) << r.what << ": " << gaps.front().label << " " << gaps.front().figure;
      continue;
    }
    ASSERT_EQ(gaps.size(), 1u) << r.what;
    EXPECT_EQ(gaps[0].kind, "block_gap") << r.what;
    EXPECT_EQ(gaps[0].label.rfind(r.where, 0), 0u) << r.what << ": " << gaps[0].label;
  }
}

TEST(OptionMatrixProject, CardsAreFoundInAnyCaseAndSetOnce) {
  matrix::project p = one_hour_project();
  p.lines.push_back("tot_time 90");
  EXPECT_TRUE(p.has("Tot_Time"));
  EXPECT_EQ(p.number("TOT_TIME"), 60.0);
  p.set("TOT_TIME", "120");
  EXPECT_EQ(std::count_if(p.lines.begin(), p.lines.end(),
                          [](const std::string& l) { return matrix::first_word(l) == "TOT_TIME"; }),
            1);
  EXPECT_EQ(p.value("TOT_TIME"), "120");
  p.remove("PRECIP_UNIF");
  EXPECT_FALSE(p.has("PRECIP_UNIF"));
  EXPECT_EQ(p.active_cells(), 2);
}

}  // namespace
