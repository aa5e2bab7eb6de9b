// Valid inputs the readers once refused, and values the readers once
// took silently, run through the real program in
// copies of the bundled examples: each accepted input runs to exit status 0;
// each silent value now stops the run at start-up naming its card or map.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "input/card_reference.h"
#include "tests/support/refused_runs.h"
#include "tests/validation/validation_support.h"

namespace {

namespace fs = std::filesystem;

// Runs `project` in a copy of examples/<example> with `files` written over
// its inputs; returns the exit status, the console in `console`.
int accepted_run(const std::string& example, const std::string& project,
                 const std::map<std::string, std::string>& files, std::string& console, fs::path* kept = nullptr,
                 temp_dir* holder = nullptr) {
  temp_dir local;
  temp_dir& dir = holder != nullptr ? *holder : local;
  bundled::copy_example_inputs(example, dir.path());
  for (const auto& [name, text] : files) refused::put_file(dir.path(), name, text);
  const int status = validation::run_model(dir.path(), project);
  console = read_file((dir.path() / "console.txt").string());
  if (kept != nullptr) *kept = dir.path();
  return status;
}

// The event run simulates event 1 only: a second event whose cumulative
// depth falls, and a negative value on the first GAGES line (a depth that
// ends no period), are never used and refuse nothing.
TEST(AcceptedInputs, EventRunChecksOnlyTheEventItSimulates) {
  const std::string second_event =
      "EVENT \"Next day\"\nNRGAG 1\nNRPDS 3\nCOORD 885.0 1920.0 \"Upper valley\"\n"
      "ACCUM 2004 07 16 13 30 0.0\nACCUM 2004 07 16 13 45 2.0\nACCUM 2004 07 16 14 00 1.0\n";
  const std::string gages =
      refused::edited("basin", "basin.gag", "GAGES 2004 07 15 13 30   0.0   0.0", "GAGES 2004 07 15 13 30  -1.0   0.0") +
      second_event;
  std::string console;
  EXPECT_EQ(accepted_run("basin", "basin.prj", {{"basin.gag", gages}}, console), 0) << console;
}

// The channel file as an editor leaves it: a comment after a CONNECT card,
// and an explicit bankfull depth of 0 (what leaving the card out gives).
TEST(AcceptedInputs, ChannelFileCommentAndBankfullOfZero) {
  const std::string channel = refused::edited(
      "basin", "basin.chn",
      {{"CONNECT 1 0 0", "CONNECT 1 0 0  # the valley reach"}, {"BANKFULL_DEPTH 1.5", "BANKFULL_DEPTH 0.0"}});
  std::string console;
  EXPECT_EQ(accepted_run("basin", "basin.prj", {{"basin.chn", channel}}, console), 0) << console;
}

// A mistyped ELEV (-1 m for 343.1 m) passes the reader's elevation window;
// the run warns naming the link and the nodes whose beds lie far below
// their stream cells' ground, and the step no channel could hold.
TEST(AcceptedInputs, ChannelBedFarBelowTheGroundIsWarned) {
  const std::string channel = refused::edited("basin", "basin.chn", "ELEV 343.100", "ELEV -1");
  std::string console;
  EXPECT_EQ(accepted_run("basin", "basin.prj", {{"basin.chn", channel}}, console), 0) << console;
  EXPECT_NE(console.find("Warning: the bed of node 1 of link 1 in the channel file basin.chn lies at 171.35 m"),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("check the ELEV cards of link 1."), std::string::npos) << console;
  EXPECT_NE(console.find("Warning: the bed of link 1 in the channel file basin.chn steps by"), std::string::npos)
      << console;
  // The example as it is warns about no bed.
  EXPECT_EQ(accepted_run("basin", "basin.prj", {}, console), 0) << console;
  EXPECT_EQ(console.find("the bed of"), std::string::npos) << console;
}

// A long-term run whose second event starts after the last hour of the
// weather ends normally with the weather; a night-time radiation of -1
// W/m2, as raw pyranometer records hold, is taken as 0 and counted.
TEST(AcceptedInputs, LongTermEventAfterTheWeatherAndNightRadiationBelowZero) {
  const std::string gages = read_file((bundled::examples_dir / "longterm" / "storm.gag").string()) +
                            "EVENT \"After the weather\"\nNRGAG 1\nNRPDS 2\nCOORD 180.0 150.0 \"Hillslope gage\"\n"
                            "GAGES 2005 03 25 14 00 0.0\nGAGES 2005 03 25 14 15 1.5\n";
  const std::string weather = refused::edited("longterm", "weather.tul", "2005 3 20 0 29.80 86 3 6 28 0.0 0.0",
                                              "2005 3 20 0 29.80 86 3 6 28 0.0 -1");
  std::string console;
  temp_dir dir;
  fs::path folder;
  ASSERT_EQ(accepted_run("longterm", "longterm.prj", {{"storm.gag", gages}, {"weather.tul", weather}}, console,
                         &folder, &dir),
            0)
      << console;
  EXPECT_NE(console.find("Event 2 of the precipitation file storm.gag starts on 2005/3/25 14:00, after the last hour "
                         "of the weather data"),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("End of meteorology data reached."), std::string::npos) << console;
  const std::string summary = read_file((folder / "longterm.sum").string());
  EXPECT_NE(summary.find("holds 1 radiation values below 0"), std::string::npos) << summary;
  EXPECT_NE(summary.find("hydromet. data points were repaired:1\n"), std::string::npos) << summary;
}

// The aquatic environment file: an id that no block gives keeps the
// default parameters, and a later block of an id replaces the earlier one;
// each is warned about and the run is the example's own (its one id is
// DEFAULT either way).
TEST(AcceptedInputs, AquaticEnvironmentIdMissingOrGivenTwice) {
  std::string console;
  fs::path folder;
  temp_dir base_dir;
  ASSERT_EQ(accepted_run("nutrients", "nutrients.prj", {}, console, &folder, &base_dir), 0) << console;
  const std::string outlet = read_file((folder / "no3_outlet.conc").string());
  ASSERT_FALSE(outlet.empty());
  struct variant {
    const char* name;
    std::string aq_env;
    std::string warning;
  };
  const variant variants[] = {
      {"NUM_IDS 2 with a block for id 1 only", refused::edited("nutrients", "aq_env.txt", "NUM_IDS 1", "NUM_IDS 2"),
       "Warning: the aquatic environment file aq_env.txt (card AQ_ENV) gives NUM_IDS 2, but no block for the id 2; "
       "such an id keeps the default parameters"},
      {"a block for id 1 given twice",
       refused::edited("nutrients", "aq_env.txt", "1\nDEFAULT\n", "1\nDEFAULT\n1\nDEFAULT\n"),
       "Warning: line 8 of the aquatic environment file aq_env.txt (card AQ_ENV) begins another block for the id 1 "
       "(the one before begins on line 6)"},
  };
  for (const variant& v : variants) {
    SCOPED_TRACE(v.name);
    temp_dir dir;
    EXPECT_EQ(accepted_run("nutrients", "nutrients.prj", {{"aq_env.txt", v.aq_env}}, console, &folder, &dir), 0)
        << console;
    EXPECT_NE(console.find(v.warning), std::string::npos) << console;
    EXPECT_EQ(read_file((folder / "no3_outlet.conc").string()), outlet);
  }
}

// Valid inputs the readers once refused, each beside its twin: the project
// without the thing the input adds (or with it written plainly). Both run
// to exit status 0 and write the same outputs, byte for byte.
TEST(AcceptedInputs, OnceRefusedInputsRunAsTheirTwins) {
  struct twin {
    const char* name;
    std::string example;
    std::string project;
    std::map<std::string, std::string> files;  // the input once refused
    std::map<std::string, std::string> twin;   // the same project without it
  };
  const auto nutrients_prj = refused::edited("nutrients", "nutrients.prj", "NUTRIENTS\n", "NUTRIENTS\nOV_CON_TRANS\n");
  const auto nutrients_cmt = refused::edited("nutrients", "nutrients.cmt", "NSM_SOIL_N \"Plane\"",
                                             "CONTAMINANT_TRANSPORT\nNUM_CONTAM 0\n\nNSM_SOIL_N \"Plane\"");
  // The groundwater example with the cell of row 1, column 1 outside the
  // watershed; its index maps give there a GIS's no-data mark.
  const auto gw_mask = refused::edited("groundwater", "mask.asc", "cols: 12\n1 ", "cols: 12\n0 ");
  const auto first_cell = [](const char* map) {
    std::string text = read_file((bundled::examples_dir / "groundwater" / map).string());
    const std::size_t at = text.find("cols: 12\n") + 9;
    text.replace(at, text.find(' ', at) - at, "-9999");
    return text;
  };
  const twin twins[] = {
      {"NUM_CONTAM 0 beside NUTRIENTS under OV_CON_TRANS", "nutrients", "nutrients.prj",
       {{"nutrients.prj", nutrients_prj}, {"nutrients.cmt", nutrients_cmt}},
       {{"nutrients.prj", nutrients_prj}}},
      {"PRECIP_UNIF without rain cards before PRECIP_FILE", "basin", "basin.prj",
       {{"basin.prj",
         refused::edited("basin", "basin.prj", "PRECIP_FILE basin.gag", "PRECIP_UNIF\nPRECIP_FILE basin.gag")}},
       {}},
      {"-9999 outside the watershed in the well, soil, land-use and boundary maps", "groundwater", "groundwater.prj",
       {{"mask.asc", gw_mask},
        {"wells.idx", first_cell("wells.idx")},
        {"soils.idx", first_cell("soils.idx")},
        {"landuse.idx", first_cell("landuse.idx")},
        {"gwbound.idx", first_cell("gwbound.idx")}},
       {{"mask.asc", gw_mask}}},
      {"CALIB_OBJ_FUNC RMSE with blanks after the word", "minimal", "minimal.prj",
       {{"minimal.prj", refused::edited("minimal", "minimal.prj", "MANNING_N 0.05\n",
                                        "MANNING_N 0.05\nCALIB_OBJ_FUNC RMSE \t \n")}},
       {{"minimal.prj", refused::edited("minimal", "minimal.prj", "MANNING_N 0.05\n",
                                        "MANNING_N 0.05\nCALIB_OBJ_FUNC RMSE\n")}}},
  };
  for (const twin& t : twins) {
    SCOPED_TRACE(t.name);
    std::string console;
    std::string twin_console;
    temp_dir dir;
    temp_dir twin_dir;
    fs::path folder;
    fs::path twin_folder;
    const int status = accepted_run(t.example, t.project, t.files, console, &folder, &dir);
    EXPECT_EQ(status, 0) << console;
    ASSERT_EQ(accepted_run(t.example, t.project, t.twin, twin_console, &twin_folder, &twin_dir), 0) << twin_console;
    if (status != 0) continue;
    std::set<std::string> skip = {"console.txt", "out_time.out"};
    for (const auto& [name, text] : t.files) skip.insert(name);
    for (const auto& [name, text] : t.twin) skip.insert(name);
    EXPECT_GE(validation::compare_output_files(folder, twin_folder, skip), 2);
  }
}

// The warnings of a summary: from their heading to the list of inputs.
std::string summary_warnings(const std::string& summary) {
  const std::size_t at = summary.find("THE FOLLOWING WARNINGS ARE GIVEN:");
  if (at == std::string::npos) return "";
  return summary.substr(at, summary.find("THE FOLLOWING INPUTS WERE READ", at) - at);
}

// An XY boundary input the run cannot read is left off with a message and
// the run goes on without that boundary; the summary's warnings name the
// card's kind and the file, never "No Warnings.".
TEST(AcceptedInputs, XyBoundaryInputLeftOffIsASummaryWarning) {
  const std::pair<const char*, const char*> cards[] = {
      {"XYBDYINPUT_OVDEP", "overland XY_OV_DEPTH"},
      {"XYBDYINPUT_GWHEAD", "groundwater XY_GW_HEAD"},
      {"XYBDYINPUT_STFLOW", "stream XY_STREAM_HYDROGRAPHS"},
      {"XYBDYINPUT_STTIMESERIES", "stream WADRO_XY_ST_BDY_TS"},
      {"XYBDYINPUT_GWHEADINTERP", "groundwater XY_GW_HEAD_INTERP"},
      {"XYBDYINPUT_OVDEPTHINTERP", "overland XY_OV_DEPTH_INTERP"},
  };
  std::string console;
  fs::path folder;
  {
    temp_dir dir;
    ASSERT_EQ(accepted_run("plane", "plane.prj", {}, console, &folder, &dir), 0) << console;
    EXPECT_NE(summary_warnings(read_file((folder / "plane.sum").string())).find("No Warnings."), std::string::npos);
  }
  for (const auto& [card, what] : cards) {
    SCOPED_TRACE(card);
    temp_dir dir;
    const std::string prj = refused::edited("plane", "plane.prj", "MANNING_N 0.0150\n",
                                            "MANNING_N 0.0150\n" + std::string(card) + " nosuch.xy\n");
    ASSERT_EQ(accepted_run("plane", "plane.prj", {{"plane.prj", prj}}, console, &folder, &dir), 0) << console;
    const std::string warnings = summary_warnings(read_file((folder / "plane.sum").string()));
    EXPECT_NE(warnings.find("-XY boundary input left off: " + std::string(what) + " (nosuch.xy)"), std::string::npos)
        << warnings;
    EXPECT_EQ(warnings.find("No Warnings."), std::string::npos) << warnings;
  }
}

// An initial water table 50 m above the ground of a cell is taken (the
// water ponds there) and warned of, naming the map, the cell and the
// height, in the summary's warnings too.
TEST(AcceptedInputs, WaterTableFarAboveTheGroundIsWarned) {
  std::string console;
  fs::path folder;
  temp_dir dir;
  const std::string table = refused::edited("groundwater", "watertable.asc", "cols: 12\n59.996", "cols: 12\n111.996");
  ASSERT_EQ(accepted_run("groundwater", "groundwater.prj", {{"watertable.asc", table}}, console, &folder, &dir), 0)
      << console;
  const std::string text = "the initial water table in map watertable.asc (card WATER_TABLE) stands more than 10 m "
                           "above the ground in 1 cell, as high as 50.00 m above it in grid cell 1 (row 1, column 1)";
  EXPECT_NE(console.find("Warning: " + text), std::string::npos) << console;
  EXPECT_NE(summary_warnings(read_file((folder / "groundwater.sum").string())).find("-" + text), std::string::npos);
}

// Values the run took silently: each is refused naming its card or map.
TEST(AcceptedInputs, SilentValuesAreRefusedNamingTheirCard) {
  using refused::bad_run;
  const auto prj = [](const std::string& from, const std::string& to) {
    return refused::edited("minimal", "minimal.prj", from, to);
  };
  const std::string map_head = "north: 120.0\nsouth: 0.0\neast: 120.0\nwest: 0.0\nrows: 4\ncols: 4\n";
  refused::expect_refusals(
      "minimal", "minimal.prj",
      {
          bad_run{"LATITUDE 1000",
                  {{"minimal.prj", prj("MANNING_N 0.05\n", "MANNING_N 0.05\nLATITUDE 1000\n")}},
                  {"the project card LATITUDE gives 1000; a latitude lies from -90 to 90 degrees"}},
          bad_run{"GMT 99",
                  {{"minimal.prj", prj("MANNING_N 0.05\n", "MANNING_N 0.05\nGMT 99\n")}},
                  {"the project card GMT gives 99; the offset of the local time from GMT lies from -12 to 14 hours"}},
          bad_run{"TOT_TIME in hexadecimal",
                  {{"minimal.prj", prj("TOT_TIME 60", "TOT_TIME 0x1A")}},
                  {"TOT_TIME", "\"0x1A\""}},
          bad_run{"a hexadecimal elevation",
                  {{"elevation.asc", refused::edited("minimal", "elevation.asc", "10.4 10.3 10.2 10.1",
                                                     "10.4 0xA 10.2 10.1")}},
                  {"elevation.asc", "0xA"}},
          bad_run{"PRECIP_UNIF after PRECIP_FILE",
                  {{"minimal.prj", prj("PRECIP_UNIF\n", "PRECIP_FILE rain.gag\nPRECIP_UNIF\n")}},
                  {"the project gives PRECIP_FILE rain.gag and then PRECIP_UNIF"}},
          bad_run{"PRECIP_FILE after PRECIP_UNIF",
                  {{"minimal.prj", prj("PRECIP_UNIF\n", "PRECIP_UNIF\nPRECIP_FILE rain.gag\n")}},
                  {"Error: the project gives PRECIP_UNIF and then PRECIP_FILE rain.gag: the later card would drop "
                   "the uniform rain (RAIN_INTENSITY, RAIN_DURATION) unseen."}},
          bad_run{"a depth location outside the watershed",
                  {{"minimal.prj",
                    prj("MANNING_N 0.05\n",
                        "MANNING_N 0.05\nOVERLAND_DEPTHS depths.out\nOVERLAND_DEPTH_LOCATION where.txt\n")},
                   {"mask.asc", map_head + "0 1 1 1\n1 1 1 1\n1 1 1 1\n1 1 1 1\n"},
                   {"where.txt", "2\n2 2\n1 1\n"}},
                  {"location 2 of the list where.txt (card OVERLAND_DEPTH_LOCATION), row 1 column 1, is a cell "
                   "outside the watershed"}},
      });
}

// Every cell of the basin 1.5: the run gave back more water than fell.
TEST(AcceptedInputs, AreaReductionAndTableColumnsOutOfRangeAreRefused) {
  using refused::bad_run;
  std::string map = "north: 2400.00\nsouth: 0.00\neast: 3000.00\nwest: 0.00\nrows: 80\ncols: 100\n";
  for (int r = 0; r < 80; ++r) {
    for (int c = 0; c < 100; ++c) map += c == 0 ? "1.5" : " 1.5";
    map += "\n";
  }
  refused::expect_refusals(
      "basin", "basin.prj",
      {
          bad_run{"an area reduction of 1.5",
                  {{"basin.prj", refused::edited("basin", "basin.prj", "GREEN_AMPT\n",
                                                 "GREEN_AMPT\nAREA_REDUCTION reduction.asc\n")},
                   {"reduction.asc", map}},
                  {"in map reduction.asc (card AREA_REDUCTION) is 1.5; a share of the cell lies from 0 to 1"}},
          // Every mapping-table column has a range (docs/cards.md).
          bad_run{"a wilting point of 1.5 in the mapping table",
                  {{"basin.cmt", refused::edited("basin", "basin.cmt", "0.34 8.89 0.463 0.220 0.027 0.270 0.117",
                                                 "0.34 8.89 0.463 0.220 0.027 0.270 1.5")}},
                  {"WILTING (value 7) of row 1", "of table GREEN_AMPT_INFILTRATION is 1.5; a water content lies from "
                                                  "0 to 1"}},
      });
}

TEST(AcceptedInputs, GroundwaterStepBeyondAYearIsRefused) {
  using refused::bad_run;
  refused::expect_refusals(
      "groundwater", "groundwater.prj",
      {
          bad_run{"GW_TIMESTEP 1e308",
                  {{"groundwater.prj", refused::edited("groundwater", "groundwater.prj", "GW_TIMESTEP 300",
                                                       "GW_TIMESTEP 1e308")}},
                  {"the project card GW_TIMESTEP gives 1e+308; the groundwater time step is at most one year"}},
      });
}

// A run without rain, fed only by what flows in, cannot use PRECIP_UNIF (a
// rain of 0 mm/h is refused): the PRECIP_UNIF description in docs/cards.md
// shows the gage file of zeros to give instead. The lines shown, written as a
// file, run the minimal example to its end with no rain at all.
TEST(AcceptedInputs, GageFileOfZerosThatThePrecipUnifNoteShowsRuns) {
  std::string note;
  for (const card_note& n : card_notes())
    if (n.word == "PRECIP_UNIF") note = std::string(n.about);
  // The file's lines are the note's code spans from `EVENT to `RATES.
  std::string gage;
  for (std::size_t at = note.find("`EVENT"); at != std::string::npos && gage.find("RATES") == std::string::npos;) {
    const std::size_t end = note.find('`', at + 1);
    ASSERT_NE(end, std::string::npos) << note;
    gage += note.substr(at + 1, end - at - 1) + "\n";
    at = note.find('`', end + 1);
  }
  ASSERT_EQ(std::count(gage.begin(), gage.end(), '\n'), 5) << gage;
  const std::string project =
      refused::edited("minimal", "minimal.prj", "PRECIP_UNIF\nRAIN_INTENSITY 10.0\nRAIN_DURATION 30\n",
                      "PRECIP_FILE dry.gag\n");
  std::string console;
  fs::path kept;
  temp_dir holder;
  ASSERT_EQ(accepted_run("minimal", "minimal.prj", {{"minimal.prj", project}, {"dry.gag", gage}}, console, &kept,
                         &holder),
            0)
      << gage << console;
  const std::string summary = read_file((kept / "minimal.sum").string());
  EXPECT_EQ(validation::value_after(summary, "volume of rainfall to overland:"), 0.0) << summary;
  EXPECT_NE(console.find("event  1 elapsed time    60.00"), std::string::npos) << console;
}

}  // namespace
