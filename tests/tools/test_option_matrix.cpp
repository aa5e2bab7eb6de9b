// The option matrix's checks find each kind of fault in a run's files, and
// pass a run whose books are true.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/option_matrix/checks.h"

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

matrix::project one_hour_project() {
  matrix::project p;
  p.base = "test";
  p.project_file = "t.prj";
  p.lines = {"WADROPROJECT", "WATERSHED_MASK mask.asc", "SUMMARY t.sum", "OUTLET_HYDRO t.otl", "GRIDSIZE 10",
             "ROWS 1", "COLS 2", "TOT_TIME 60", "HYD_FREQ 30", "PRECIP_UNIF", "RAIN_INTENSITY 36",
             "RAIN_DURATION 60"};
  p.write("mask.asc", "north: 10\nsouth: 0\neast: 20\nwest: 0\nrows: 1\ncols: 2\n1 1\n");
  return p;
}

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
       full_hydrograph, "", "rain_volume"},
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
