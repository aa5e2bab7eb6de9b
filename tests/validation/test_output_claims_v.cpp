// The outputs are what they claim and nothing is lost, run through the real
// program: the flood grid in each map form holds the highest depth of every
// cell; the sediment flux maps of MAP_TYPE 1 go to their folder; the host's
// event summary is kept; an input named like a file the run (or the
// calibration mode around it) writes is refused before it changes; every
// radar grid is checked before the previous run's outputs are replaced; bad
// output and thread cards are refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/refused_runs.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> claims_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The watershed cells' values of every step of an ASCII dataset; empty
// when the file is not one whole dataset closed by its end marker.
std::vector<std::vector<double>> claims_dataset_steps(const std::string& text) {
  const std::vector<std::string> lines = claims_lines(text);
  std::vector<std::vector<double>> steps;
  if (lines.size() < 8 || lines[0] != "DATASET" || lines[1] != "OBJTYPE grid2d" || lines[4].rfind("ND ", 0) != 0)
    return {};
  const std::size_t cells = std::stoul(lines[4].substr(3));
  std::size_t i = 7;
  while (i < lines.size() && lines[i].rfind("TS 1 ", 0) == 0) {
    if (i + 1 + 2 * cells > lines.size()) return {};
    std::vector<double> values;
    for (std::size_t k = 0; k < cells; ++k)
      if (lines[i + 1 + k] == "1") values.push_back(std::stod(lines[i + 1 + cells + k]));
    steps.push_back(values);
    i += 1 + 2 * cells;
  }
  if (i + 1 != lines.size() || lines[i] != "ENDDS") return {};
  return steps;
}

// The watershed cells' values of an ASCII grid (its NODATA cells left out);
// empty when the text is not one.
std::vector<double> claims_ascii_grid(const std::string& text) {
  const std::vector<std::string> lines = claims_lines(text);
  if (lines.size() < 7 || lines[0].rfind("ncols", 0) != 0 || lines[5].rfind("NODATA_value", 0) != 0) return {};
  std::vector<double> values;
  for (std::size_t i = 6; i < lines.size(); ++i) {
    std::istringstream words(lines[i]);
    for (std::string w; words >> w;) {
      const double v = std::stod(w);
      if (v > -9999.0) values.push_back(v);
    }
  }
  return values;
}

// examples/minimal in 60-second steps (a depth map every step) with the
// flood grid and the depth maps, in the map form `cards` sets.
std::string claims_minimal_flood(const std::string& cards) {
  return refused::edited("minimal", "minimal.prj",
                         {{"TIMESTEP 30.0", "TIMESTEP 60.0"},
                          {"MAP_FREQ 60", "MAP_FREQ 1"},
                          {"START_TIME 13 30\n", "START_TIME 13 30\n" + cards}});
}

std::vector<double> claims_highest(const std::vector<std::vector<double>>& maps) {
  std::vector<double> highest(maps.empty() ? 0 : maps[0].size(), 0.0);
  for (const auto& map : maps)
    for (std::size_t k = 0; k < map.size() && k < highest.size(); ++k) highest[k] = std::max(highest[k], map[k]);
  return highest;
}

// Under the dataset map types the flood grid is one dataset step closed by
// its end marker, under MAP_TYPE 1 an ASCII grid; either way each cell holds
// the largest depth of the run's depth maps (a map at every step).
TEST(OutputClaims, FloodGridHoldsTheHighestDepthInEachMapForm) {
  {
    temp_dir dir;
    bundled::copy_example_inputs("minimal", dir.path());
    refused::put_file(dir.path(), "minimal.prj", claims_minimal_flood("DEPTH minimal.dep\nFLOOD_GRID flood.out\n"));
    ASSERT_EQ(validation::run_in(dir.path(), WADRO_BINARY, "minimal.prj"), 0)
        << read_file((dir.path() / "console.txt").string());
    const auto flood = claims_dataset_steps(read_file((dir.path() / "flood.out").string()));
    const auto depth = claims_dataset_steps(read_file((dir.path() / "minimal.dep").string()));
    ASSERT_EQ(flood.size(), 1u) << read_file((dir.path() / "flood.out").string()).substr(0, 400);
    ASSERT_GE(depth.size(), 60u);
    const std::vector<double> highest = claims_highest(depth);
    ASSERT_EQ(flood[0].size(), 16u);
    EXPECT_GT(*std::max_element(highest.begin(), highest.end()), 1e-4);
    for (std::size_t k = 0; k < highest.size(); ++k) EXPECT_DOUBLE_EQ(flood[0][k], highest[k]) << "cell " << k + 1;
  }
  {
    temp_dir dir;
    bundled::copy_example_inputs("minimal", dir.path());
    refused::put_file(dir.path(), "minimal.prj",
                      claims_minimal_flood("MAP_TYPE 1\nDEPTH maps\nFLOOD_GRID flood.asc\n"));
    ASSERT_EQ(validation::run_in(dir.path(), WADRO_BINARY, "minimal.prj"), 0)
        << read_file((dir.path() / "console.txt").string());
    const std::vector<double> flood = claims_ascii_grid(read_file((dir.path() / "flood.asc").string()));
    std::vector<std::vector<double>> maps;
    for (const auto& entry : fs::directory_iterator(dir.path() / "maps"))
      maps.push_back(claims_ascii_grid(read_file(entry.path().string())));
    ASSERT_GE(maps.size(), 60u);
    const std::vector<double> highest = claims_highest(maps);
    ASSERT_EQ(flood.size(), 16u);
    EXPECT_GT(*std::max_element(highest.begin(), highest.end()), 1e-4);
    for (std::size_t k = 0; k < highest.size(); ++k) EXPECT_DOUBLE_EQ(flood[k], highest[k]) << "cell " << k + 1;
    EXPECT_FALSE(fs::exists(dir.path() / "maxdep_failsafe.asc"));
  }
}

// MAX_SED_FLUX under MAP_TYPE 1 names the folder of its numbered grids, and
// VOL_SED_SUSP (datasets only) writes nothing: no file of either card's name.
TEST(OutputClaims, SedimentMapsOfMapTypeOneGoToTheirFolder) {
  temp_dir dir;
  bundled::copy_example_inputs("erosion", dir.path());
  refused::put_file(dir.path(), "erosion.prj",
                    refused::edited("erosion", "erosion.prj",
                                    {{"TOT_TIME 90", "TOT_TIME 20"},
                                     {"MAP_FREQ 360", "MAP_FREQ 10\nMAP_TYPE 1\nMAX_SED_FLUX fluxdir\n"
                                                      "VOL_SED_SUSP suspdir"}}));
  ASSERT_EQ(validation::run_in(dir.path(), WADRO_BINARY, "erosion.prj"), 0)
      << read_file((dir.path() / "console.txt").string());
  ASSERT_TRUE(fs::is_directory(dir.path() / "fluxdir"));
  for (const char* name : {"max_sed_flux.0001.asc", "max_sed_flux.0002.asc"})
    EXPECT_EQ(claims_ascii_grid(read_file((dir.path() / "fluxdir" / name).string())).size(), 180u) << name;
  EXPECT_FALSE(fs::exists(dir.path() / "suspdir"));
}

// The depth and discharge of listed cells on the plane, a project without
// channels (10.8 mm/h on 80 cells of 10 m for 90 minutes): each line holds
// the time, the two depths and the two discharges; by minute 85 the flow
// leaving cell 40 and cell 80 is the rain on the cells above them.
TEST(OutputClaims, CellDepthAndDischargeWithoutChannels) {
  temp_dir dir;
  bundled::copy_example_inputs("plane", dir.path());
  refused::put_file(dir.path(), "cells.loc", "2\n1 40\n1 80\n");
  refused::put_file(dir.path(), "plane.prj",
                    refused::edited("plane", "plane.prj", "HYD_FREQ 1",
                                    "HYD_FREQ 1\nIN_CELLDEPDIS_LOCATION cells.loc\nOUT_CELLDEPDIS_LOCATION cells.out"));
  ASSERT_EQ(validation::run_in(dir.path(), WADRO_BINARY, "plane.prj"), 0)
      << read_file((dir.path() / "console.txt").string());
  const std::vector<std::string> lines = claims_lines(read_file((dir.path() / "cells.out").string()));
  ASSERT_GT(lines.size(), 100u);
  const double rain = 10.8 / 1000.0 / 3600.0 * 100.0;  // m3/s on one cell
  bool checked = false;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    ASSERT_EQ(v.size(), 5u) << line;
    if (std::fabs(v[0] - 85.0) > 1e-6) continue;
    checked = true;
    EXPECT_GT(v[1], 0.0);
    EXPECT_GT(v[2], v[1]);
    EXPECT_NEAR(v[3], 40 * rain, 0.02 * 40 * rain) << line;
    EXPECT_NEAR(v[4], 80 * rain, 0.02 * 80 * rain) << line;
  }
  EXPECT_TRUE(checked);
}

// ZEL_EVENT_NUM 0 asks for the event summary alone: written, kept, exit 0.
TEST(OutputClaims, HostEventSummaryIsKept) {
  temp_dir dir;
  bundled::copy_example_inputs("basin", dir.path());
  refused::put_file(dir.path(), "basin.prj",
                    refused::edited("basin", "basin.prj", "TOT_TIME 360",
                                    "TOT_TIME 360\nZEL\nOMBA omba.txt\nZEL_EVENT_NUM 0"));
  fs::create_directories(dir.path() / "exchange");  // the host's exchange folder
  const int status = validation::run_in(dir.path(), WADRO_BINARY, "basin.prj");
  const std::string console = read_file((dir.path() / "console.txt").string());
  EXPECT_EQ(status, 0) << console;
  EXPECT_NE(console.find("WADRO wrote precipitation data event summary to file: exchange/ZEL_PRECIP.SUM"),
            std::string::npos);
  EXPECT_EQ(read_file((dir.path() / "exchange" / "ZEL_PRECIP.SUM").string()), "1\n2004  7 15 13 30\n");
}

// An input named like a file the run writes under a fixed name, or like an
// output the model writes inside a calibration mode, is refused before it
// is changed, naming both.
TEST(OutputClaims, InputsNamedLikeFixedNameOutputsAreRefused) {
  using refused::bad_run;
  refused::expect_refusals(
      "minimal", "minimal.prj",
      {
          bad_run{"the elevation file named maskmap",
                  {{"minimal.prj", refused::edited("minimal", "minimal.prj", "ELEVATION elevation.asc",
                                                   "ELEVATION maskmap")},
                   {"maskmap", read_file((bundled::examples_dir / "minimal" / "elevation.asc").string())}},
                  {"the watershed mask echo maskmap the run writes and ELEVATION name the same file maskmap"}},
      });
}

// The calibration modes: the toolbox's instruction file named like the
// project's OUTLET_HYDRO, SCE's observation file named like run 0's summary.
// The model run is refused naming both; the mode's input stays as it was.
TEST(OutputClaims, CalibrationInputsNamedLikeModelOutputsAreRefused) {
  {
    temp_dir dir;
    bundled::copy_example_inputs("toolbox", dir.path());
    const std::string instructions = read_file((bundled::examples_dir / "toolbox" / "strip.ins").string());
    refused::put_file(dir.path(), "strip.otl", instructions);
    refused::put_file(dir.path(), "strip.pst",
                      refused::edited("toolbox", "strip.pst", "strip.ins strip.hyd", "strip.otl strip.hyd"));
    const int status = validation::run_in(dir.path(), WADRO_BINARY, "-slm strip.pst");
    const std::string console = read_file((dir.path() / "console.txt").string());
    EXPECT_EQ(status, 1) << console;
    EXPECT_NE(console.find("OUTLET_HYDRO and the instruction file"), std::string::npos) << console;
    EXPECT_EQ(read_file((dir.path() / "strip.otl").string()), instructions);
  }
  {
    temp_dir dir;
    bundled::copy_example_inputs("calibration", dir.path());
    const std::string observations = read_file((bundled::examples_dir / "calibration" / "obs.txt").string());
    refused::put_file(dir.path(), "0000_twin.sum", observations);
    refused::put_file(dir.path(), "sce.in", refused::edited("calibration", "sce.in", "obs.txt", "0000_twin.sum"));
    const int status = validation::run_in(dir.path(), WADRO_BINARY, "-c sce.in");
    const std::string console = read_file((dir.path() / "console.txt").string());
    EXPECT_EQ(status, 1) << console;
    EXPECT_NE(console.find("SUMMARY and the observation file"), std::string::npos) << console;
    EXPECT_EQ(read_file((dir.path() / "0000_twin.sum").string()), observations);
  }
}

// A radar event of three grids over the basin (3 km x 2.4 km) of 2 x 2
// cells of 2 km; r1 and r2 good, r3 as each run gives it.
const std::string claims_radar_event =
    "EVENT \"Radar storm\"\nNRGAG FILES\nNRPDS 3\nRADAR 2004 07 15 13 30 r1.asc\nRADAR 2004 07 15 13 45 r2.asc\n"
    "RADAR 2004 07 15 14 00 r3.asc\n";
const std::string claims_radar_header = "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 2000\nNODATA_value -9999\n";
const std::string claims_radar_grid = claims_radar_header + "0.5 0.5\n0.5 0.5\n";

refused::bad_run claims_bad_radar(const std::string& name, const std::string& r3, const std::string& says,
                                  bool named_below = true) {
  refused::bad_run run{
      name, {{"basin.gag", claims_radar_event}, {"r1.asc", claims_radar_grid}, {"r2.asc", claims_radar_grid}, {"r3.asc", r3}},
      {says}};
  if (named_below) run.says.push_back("(The grid named on data line 3 of event 1 of the precipitation file basin.gag");
  return run;
}

// Each bad later grid is refused at start-up: the previous run's outputs
// stay as they were.
TEST(OutputClaims, EveryRadarGridIsCheckedBeforeOutputsAreReplaced) {
  const std::string values = "0.5 0.5\n0.5 0.5\n";
  const auto header_with = [&](const std::string& from, const std::string& to) {
    std::string h = claims_radar_header;
    h.replace(h.find(from), from.size(), to);
    return h;
  };
  const std::string geo = "radar precip file r3.asc, named on data line 3 of event 1 of the precipitation file "
                          "basin.gag (card PRECIP_FILE), lies at ";
  refused::expect_refusals(
      "basin", "basin.prj",
      {
          claims_bad_radar("a word", claims_radar_header + "0.5 0.5\n0.5 abc\n",
                           "radar precip file r3.asc holds \"abc\" at row 2, column 2: not a number."),
          claims_bad_radar("nan", claims_radar_header + "nan 0.5\n0.5 0.5\n",
                           "radar precip file r3.asc holds \"nan\" at row 1, column 1: not a number."),
          claims_bad_radar("inf", claims_radar_header + "0.5 inf\n0.5 0.5\n",
                           "radar precip file r3.asc holds \"inf\" at row 1, column 2: not a number."),
          claims_bad_radar("1e308", claims_radar_header + "0.5 0.5\n1e308 0.5\n",
                           "radar precip file r3.asc holds 1e308 at row 2, column 1: not a rain rate."),
          claims_bad_radar("a short row", claims_radar_header + "0.5\n0.5 0.5\n",
                           "radar precip file r3.asc holds 1 values on row 1, where its header gives 2 columns."),
          claims_bad_radar("a missing row", claims_radar_header + "0.5 0.5\n",
                           "radar precip file r3.asc ends after 1 rows of values, where its header gives 2 rows."),
          claims_bad_radar("a header cut inside xllcorner", "ncols 2\nnrows 2\nxll",
                           "radar precip file r3.asc has no readable xllcorner (header line 3)."),
          claims_bad_radar("cell size 0", header_with("cellsize 2000", "cellsize 0") + values,
                           "radar precip file r3.asc gives the cellsize 0: a grid needs cells of a positive size."),
          claims_bad_radar("cell size nan", header_with("cellsize 2000", "cellsize nan") + values,
                           "radar precip file r3.asc holds \"nan\" for its cellsize (header line 5): not a number."),
          claims_bad_radar("a grid east of the watershed", header_with("xllcorner 0", "xllcorner 50000") + values,
                           geo + "xllcorner 50000, yllcorner 0 with cells of 2000, but the first radar grid of the "
                                 "event, r1.asc, lies at xllcorner 0",
                           false),
      });
}

// Output and thread cards whose values would silently change what is
// written are refused.
TEST(OutputClaims, BadOutputAndThreadCardsAreRefused) {
  using refused::bad_run;
  const auto plus = [](const std::string& card) {
    return std::map<std::string, std::string>{
        {"minimal.prj", refused::edited("minimal", "minimal.prj", "START_TIME 13 30\n", "START_TIME 13 30\n" + card)}};
  };
  const auto edit = [](const std::string& from, const std::string& to) {
    return std::map<std::string, std::string>{{"minimal.prj", refused::edited("minimal", "minimal.prj", from, to)}};
  };
  refused::expect_refusals(
      "minimal", "minimal.prj",
      {
          bad_run{"a negative map interval", edit("MAP_FREQ 60", "MAP_FREQ -1"),
                  {"Error: MAP_FREQ is -1: the map output interval must be 0 (the default) or a positive number of "
                   "minutes"}},
          bad_run{"an absurd hydrograph interval", edit("HYD_FREQ 15", "HYD_FREQ 1e308"),
                  {"Error: HYD_FREQ is 1e+308: the hydrograph output interval must be"}},
          bad_run{"a negative hydrograph interval", edit("HYD_FREQ 15", "HYD_FREQ -5"), {"Error: HYD_FREQ is -5"}},
          bad_run{"no threads", plus("NUM_THREADS 0\n"),
                  {"NUM_THREADS is \"0\", not a thread count (a run needs at least 1 thread)."}},
          bad_run{"minus one thread", plus("NUM_THREADS -1\n"),
                  {"NUM_THREADS is \"-1\", not a thread count (a run needs at least 1 thread)."}},
      });
}

// A folder that takes no new files: the message names the folder and the
// cause, not the summary file. (Root writes into any folder: not shown then.)
TEST(OutputClaims, ReadOnlyFolderNamesTheCause) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  temp_dir dir;
  bundled::copy_example_inputs("minimal", dir.path());
  fs::create_directories(dir.path() / "out");
  refused::put_file(dir.path(), "minimal.prj",
                    refused::edited("minimal", "minimal.prj", "SUMMARY minimal.sum", "SUMMARY out/minimal.sum"));
  fs::permissions(dir.path() / "out", fs::perms::owner_read | fs::perms::owner_exec);
  const int status = validation::run_in(dir.path(), WADRO_BINARY, "minimal.prj");
  fs::permissions(dir.path() / "out", fs::perms::owner_all);
  const std::string console = read_file((dir.path() / "console.txt").string());
  EXPECT_EQ(status, 1) << console;
  EXPECT_NE(console.find("does not take new files (Permission denied)"), std::string::npos) << console;
}

}  // namespace
