// A host run of two rain events coupled to the ecological model: at the end
// of each event the model writes its exchange grids and control file, and
// after the first it reads the roughness grid back and steps straight to
// the second event.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/julian.h"
#include "run/driver.h"
#include "run/model.h"
#include "tests/input/grid_fixtures.h"
#include "tests/support/stdout_capture.h"
#include "tests/validation/validation_support.h"

namespace {

const char* const two_storms =
    "EVENT \"First storm\"\n"
    "NRGAG 1\n"
    "NRPDS 3\n"
    "COORD 60.0 60.0 \"Gage\"\n"
    "GAGES 2004 07 15 13 30   0.0\n"
    "GAGES 2004 07 15 13 45   6.0\n"
    "GAGES 2004 07 15 14 00   0.0\n"
    "EVENT \"Second storm\"\n"
    "NRGAG 1\n"
    "NRPDS 3\n"
    "COORD 60.0 60.0 \"Gage\"\n"
    "GAGES 2004 07 20 06 00   0.0\n"
    "GAGES 2004 07 20 06 15   4.0\n"
    "GAGES 2004 07 20 06 30   0.0\n";

TEST(CoupledExchangeRun, StepsToTheSecondEventAndExchangesAtEachEventEnd) {
  temp_dir dir(true);
  bundled::copy_example_inputs("minimal", dir.path());
  std::string project = read_file("minimal.prj");
  ASSERT_TRUE(validation::replace_first(project, "PRECIP_UNIF\nRAIN_INTENSITY 10.0\nRAIN_DURATION 30\n",
                                        "PRECIP_FILE storms.gag\nRAIN_INV_DISTANCE\n"));
  project += "ZEL\nOMBA omba.txt\nMOIST_TO_OMBA moist.asc\nROUGH_TO_OMBA rough.asc\nROUGH_FROM_OMBA rough.asc\n";
  write_file("minimal.prj", project);
  write_file("storms.gag", two_storms);
  std::filesystem::create_directory("exchange");

  global_error = error_record{};
  const double second_start = julian_date(2004, 7, 20, 6, 0, 0.0);
  std::vector<double> times;
  bool ended = false;
  const std::string out = stdout_of([&] {
    run_request request;
    request.project_path = "minimal.prj";
    simulation_run run(request);
    if (!run.open() || !run.start()) return;
    for (int pass = 0; pass < 20000 && run.step(); ++pass) times.push_back(run.state()->current_time);
    ended = run.end();
    run.close();
  });
  ASSERT_TRUE(ended) << out;
  ASSERT_GE(times.size(), 2u);

  // One pass ends the first event one step before the second starts; the
  // next pass runs at its start.
  int jumps = 0;
  for (std::size_t k = 1; k < times.size(); ++k) {
    if (times[k] - times[k - 1] < 0.5) continue;
    ++jumps;
    EXPECT_NEAR(times[k], second_start - 30.0 / 86400.0, 1e-7);
    ASSERT_LT(k + 1, times.size());
    EXPECT_NEAR(times[k + 1], second_start, 1e-7);
  }
  EXPECT_EQ(jumps, 1);
  EXPECT_LT(times.back(), second_start + 1.0);

  // The grids were read back once, after the first event; the control file
  // of the last event end says no event is left.
  std::size_t reads = 0;
  for (std::size_t at = out.find("reading OMBA exchange maps\n"); at != std::string::npos;
       at = out.find("reading OMBA exchange maps\n", at + 1))
    ++reads;
  EXPECT_EQ(reads, 1u) << out;
  EXPECT_EQ(read_file("exchange/omba.txt"), "999 999\n");
  const std::string rough = read_file("exchange/rough.asc");
  EXPECT_EQ(rough.rfind("north:", 0), 0u) << rough;
  EXPECT_NE(rough.find("0.050000 "), std::string::npos) << rough;
  EXPECT_TRUE(std::filesystem::exists("exchange/moist.asc"));
  global_error = error_record{};
}

// A ZEL event call whose rain has ended but whose outlet a steady source
// keeps above EVENT_MIN_Q (a cell held 5 cm deep): with no weather data to
// wait for, the event ends once the flow's daily mean has settled, two
// days after its rain, and the summary says so.
TEST(CoupledExchangeRun, AZelEventWithASteadySourceEndsWhenItsFlowSettles) {
  temp_dir dir;
  bundled::copy_example_inputs("minimal", dir.path());
  std::filesystem::create_directory(dir.file("exchange"));
  std::string project = read_file(dir.file("minimal.prj"));
  ASSERT_TRUE(validation::replace_first(project, "PRECIP_UNIF\nRAIN_INTENSITY 10.0\nRAIN_DURATION 30\n",
                                        "PRECIP_FILE storm.gag\nRAIN_INV_DISTANCE\n"));
  write_file(dir.file("minimal.prj"), project + "ZEL\nOMBA omba.txt\nZEL_EVENT_NUM 1\nOV_BOUNDARY\n"
                                                "MAPPING_TABLE table.cmt\nNUM_THREADS 1\n");
  write_file(dir.file("storm.gag"), "EVENT \"Storm\"\nNRGAG 1\nNRPDS 3\nCOORD 60.0 60.0 \"Gage\"\n"
                                    "GAGES 2004 07 15 13 30 0.0\nGAGES 2004 07 15 14 30 6.0\n"
                                    "GAGES 2004 07 15 15 30 0.0\n");
  // The cell of row 2, column 2 (ground 10.4 m) held at 10.45 m.
  write_file(dir.file("bdy.idx"), "north: 120.0\nsouth: 0.0\neast: 120.0\nwest: 0.0\nrows: 4\ncols: 4\n"
                                  "1 1 1 1\n1 2 1 1\n1 1 1 1\n1 1 1 1\n");
  write_file(dir.file("table.cmt"), "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"bdy.idx\" Boundaries\n"
                                    "OVERLAND_BOUNDARY Boundaries\nNUM_IDS 2\nID  DESCRIPTION  TYPE  VALUE\n" +
                                        grid_fixture::table_row(1, "", "0 0") +
                                        grid_fixture::table_row(2, "held", "2 10.45"));
  // A run that never ends is stopped after two minutes.
  ASSERT_EQ(validation::run_in(dir.path(), "timeout", std::string("120 '") + WADRO_BINARY + "' minimal.prj"), 0)
      << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("minimal.sum"));
  EXPECT_NE(summary.find("The run ended: the outlet flow settled"), std::string::npos) << summary;
  const double flow = validation::value_after(summary, "the outlet flow was");
  EXPECT_GT(flow, 0.1);  // the held cell's outflow, above the cutoff
  // The hydrograph's last line, in minutes: two days (and a pass) after the
  // rain ended at 15:30.
  const std::string hydrograph = read_file(dir.file("minimal.otl"));
  const std::size_t last = hydrograph.find_last_not_of(" \n");
  const std::size_t line = hydrograph.rfind('\n', last);
  const double minutes = std::stod(hydrograph.substr(line == std::string::npos ? 0 : line + 1));
  EXPECT_GE(minutes, 120.0 + 2 * 1440.0);
  EXPECT_LE(minutes, 120.0 + 2 * 1440.0 + 60.0);
  EXPECT_NEAR(validation::value_after(summary, "Overall mass balance error ="), 0.0, 1e-4);
}

// The last line of a hydrograph file: its time, minutes from the start.
double last_hydrograph_minute(const std::string& hydrograph) {
  const std::size_t last = hydrograph.find_last_not_of(" \n");
  const std::size_t line = hydrograph.rfind('\n', last);
  return std::stod(hydrograph.substr(line == std::string::npos ? 0 : line + 1));
}

// A ZEL event call reads no weather, so its end test alone ends it. Two of
// its rules hold an event whose outlet is below the cutoff, and both end
// once what they watch stops changing from one day to the next:
// - rain left standing in a pit the land cannot drain (the minimal slope
//   with one cell lowered 1.3 m below its neighbours: a third of the storm
//   stays there, no infiltration takes it);
// - a steady source at the head of the basin's channel that a withdrawal
//   downstream takes whole, the outlet dry after a drizzle.
// Each run ends two days after its rain, with the normal end line, the
// host's event end and the summary naming the rule; a run that never ends
// is stopped after two minutes and fails.
TEST(CoupledExchangeRun, AZelEventHeldByStandingWaterOrChannelFlowEndsOnceTheySettle) {
  struct row {
    const char* what;
    const char* example;
    const char* project;
    double rain_end;  // minutes after the start
    const char* settled;
    const char* end_line;
  };
  const row rows[] = {
      {"a pit", "minimal", "minimal.prj", 60.0, "the water standing on the surface had settled",
       "simulation ended normally; end of data for last event reached"},
      {"a source taken by a withdrawal", "basin", "basin.prj", 120.0, "the channel's flows had settled",
       "simulation ended normally; peak flow after last event fell below cutoff value."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    temp_dir dir;
    bundled::copy_example_inputs(r.example, dir.path());
    std::filesystem::create_directory(dir.file("exchange"));
    write_file(dir.file("exchange/omba.txt"), "");
    std::string project = read_file(dir.file(r.project));
    if (std::string(r.example) == "minimal") {
      std::string elevation = read_file(dir.file("elevation.asc"));
      ASSERT_TRUE(validation::replace_first(elevation, "10.5 10.4 10.3 10.2", "10.5 9.0 10.3 10.2"));
      write_file(dir.file("elevation.asc"), elevation);
      ASSERT_TRUE(validation::replace_first(project, "PRECIP_UNIF\nRAIN_INTENSITY 10.0\nRAIN_DURATION 30\n",
                                            "PRECIP_FILE storm.gag\nRAIN_INV_DISTANCE\n"));
      write_file(dir.file("storm.gag"), "EVENT \"Storm\"\nNRGAG 1\nNRPDS 3\nCOORD 60.0 60.0 \"Gage\"\n"
                                        "GAGES 2004 07 15 13 30 0.0\nGAGES 2004 07 15 14 00 10.0\n"
                                        "GAGES 2004 07 15 14 30 10.0\n");
    } else {
      // The source at node 19 of the valley's one link, the withdrawal at
      // node 56, both for the whole run.
      std::string channels = read_file(dir.file("basin.chn"));
      ASSERT_TRUE(validation::replace_first(channels, "NODE 19\nELEV 332.900\n",
                                            "NODE 19\nELEV 332.900\nPOINTSOURCE source\n"));
      ASSERT_TRUE(validation::replace_first(channels, "NODE 56\nELEV 310.700\n",
                                            "NODE 56\nELEV 310.700\nPOINTSOURCE withdrawal\n"));
      write_file(dir.file("basin.chn"), channels);
      write_file(dir.file("points.ts"), "Inflow, m3/s.\nWADRO_TS\nsource\nABSOLUTE\n2004 7 15 13 30 0.5\n"
                                        "2004 7 15 16 30 0.5\nEND_TS\nWithdrawal, m3/s.\nWADRO_TS\nwithdrawal\n"
                                        "ABSOLUTE\n2004 7 15 13 30 -5.0\n2004 7 15 16 30 -5.0\nEND_TS\n");
      write_file(dir.file("basin.gag"), "EVENT \"Drizzle\"\nNRGAG 1\nNRPDS 3\nCOORD 885.0 1920.0 \"Gage\"\n"
                                        "GAGES 2004 07 15 13 30 0.0\nGAGES 2004 07 15 14 30 1.0\n"
                                        "GAGES 2004 07 15 15 30 0.0\n");
      project += "TIME_SERIES_FILE points.ts\n";
    }
    write_file(dir.file(r.project), project + "ZEL\nOMBA omba.txt\nZEL_EVENT_NUM 1\n");
    const std::string base = std::string(r.project).substr(0, std::string(r.project).size() - 4);
    ASSERT_EQ(validation::run_in(dir.path(), "timeout", std::string("120 '") + WADRO_BINARY + "' " + r.project), 0)
        << read_file(dir.file("console.txt"));
    const std::string console = read_file(dir.file("console.txt"));
    EXPECT_NE(console.find(std::string(r.end_line) + "\nEnd of ZEL event 1\n"), std::string::npos) << console;
    const std::string summary = read_file(dir.file(base + ".sum"));
    EXPECT_NE(summary.find("The run ended: the outlet flow fell below EVENT_MIN_Q after the last event's rain, and " +
                           std::string(r.settled)),
              std::string::npos)
        << summary;
    EXPECT_LT(validation::value_after(summary, "the outlet flow was"), 0.05);
    const double minutes = last_hydrograph_minute(read_file(dir.file(base + ".otl")));
    EXPECT_GE(minutes, r.rain_end + 2 * 1440.0);
    EXPECT_LE(minutes, r.rain_end + 2 * 1440.0 + 60.0);
    EXPECT_NEAR(validation::value_after(summary, "Overall mass balance error ="), 0.0, 1e-4);
  }
}

}  // namespace
