// The event summary's water block against the run's: bundled examples with
// one option switched on, each event line counted since the event began and
// the event balance holding every term the block prints.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/input/grid_fixtures.h"
#include "tests/validation/validation_support.h"

namespace {

struct event_run {
  std::string summary;
  std::string console;
};

// Runs `example`'s `project` with `cards` appended (after the replacements
// `from` -> `to`, each of which must be found).
event_run run_example(const char* example, const char* project, const std::string& cards,
                      const std::vector<std::pair<std::string, std::string>>& replace = {},
                      const std::vector<std::pair<std::string, std::string>>& files = {}) {
  temp_dir dir;
  bundled::copy_example_inputs(example, dir.path());
  std::string text = read_file(dir.file(project));
  for (const auto& [from, to] : replace) EXPECT_TRUE(validation::replace_first(text, from, to)) << from;
  write_file(dir.file(project), text + "NUM_THREADS 1\n" + cards);
  for (const auto& [name, body] : files) write_file(dir.file(name), body);
  const int status = validation::run_model(dir.path(), project);
  event_run r{"", read_file(dir.file("console.txt"))};
  EXPECT_EQ(status, 0) << r.console;
  const std::string summary = std::string(project).substr(0, std::string(project).find('.')) + ".sum";
  r.summary = read_file(dir.file(summary));
  return r;
}

double after(const std::string& text, const std::string& label) {
  const double v = validation::value_after(text, label);
  EXPECT_FALSE(std::isnan(v)) << "no line " << label << "\n" << text;
  return v;
}

// The part of the summary before the run's balance.
std::string event_part(const std::string& summary) { return summary.substr(0, summary.find("GLOBAL MASS BALANCE")); }
std::string run_part(const std::string& summary) {
  const std::size_t at = summary.find("GLOBAL MASS BALANCE");
  return at == std::string::npos ? "" : summary.substr(at);
}

// Channel seepage into a water table that is not simulated: what the
// channels lose (and gain) is in the event balance as in the run's.
TEST(EventBalance, CountsTheChannelsExchangeWithTheGround) {
  for (const char* k : {"0.36", "1.0"}) {
    SCOPED_TRACE(k);
    const event_run r = run_example("basin", "basin.prj",
                                    std::string("STREAM_LOSS\nK_RIVER ") + k + "\nM_RIVER 1.0\nTOT_TIME 120\n");
    const std::string event = event_part(r.summary);
    EXPECT_GT(after(event, "volume of water from chan to gw:"), 1.0);
    EXPECT_NEAR(after(event, "mass conservation error:"), 0.0, 0.01);
    EXPECT_EQ(event.find("Mass conservation error (absolute) is larger"), std::string::npos);
    EXPECT_NEAR(after(run_part(r.summary), "Overall mass balance error ="), 0.0, 0.01);
  }
}

// Canopy interception on the plane, 2 mm of storage and a coefficient of
// 0.2 on every cell: the rain is counted once as it fell (10.8 mm/h x 90 min
// x 8000 m2) and the canopy's catch once, as its own line, in both balances.
TEST(EventBalance, CountsRainAndInterceptionOnce) {
  const std::string header = read_file(std::filesystem::path(WADRO_SOURCE_DIR) / "examples/plane/mask.asc");
  const std::string head = header.substr(0, header.find("cols: 80\n") + 9);
  std::string storage = head;
  std::string coeff = head;
  for (int c = 0; c < 80; ++c) {
    storage += c + 1 < 80 ? "2.0 " : "2.0\n";
    coeff += c + 1 < 80 ? "0.2 " : "0.2\n";
  }
  const event_run r = run_example("plane", "plane.prj",
                                  "INTERCEPTION\nSTORAGE_CAPACITY icept_storage.asc\nINTERCEPTION_COEFF icept_coeff.asc\n",
                                  {}, {{"icept_storage.asc", storage}, {"icept_coeff.asc", coeff}});
  const std::string event = event_part(r.summary);
  const std::string run = run_part(r.summary);
  const double intercepted = after(run, "Total amount of interception=");
  EXPECT_GT(intercepted, 16.0);  // at least the 2 mm of storage on 8000 m2
  EXPECT_NEAR(after(run, "Total amount of precip="), 129.60, 0.005);
  EXPECT_NEAR(after(event, "volume of rainfall to overland:"), 129.6, 0.05);
  EXPECT_NEAR(after(event, "volume of interception:"), intercepted, 0.05);
  EXPECT_NEAR(after(event, "mass conservation error:"), 0.0, 0.01);
  EXPECT_NEAR(after(run, "Overall mass balance error ="), 0.0, 0.01);
  EXPECT_NEAR(after(run, "Mass balance error of surface components ="), 0.0, 0.01);
  // The run's lines add up: what fell is what was caught, infiltrated, left
  // at the outlet and is still on the surface.
  const double rest = after(run, "Total amount of infiltration=") + after(run, "Total amount of discharge=") +
                      after(run, "Final volume on surface=");
  EXPECT_NEAR(intercepted + rest, 129.60, 0.05);
}

// A long-term run whose soil drains downward into a water table that is not
// simulated: the event's recharge is the water the buckets sent down, and
// the soil's final content is the buckets', not 0.
TEST(EventBalance, LongTermSoilLinesFollowTheBuckets) {
  const event_run r = run_example("longterm", "longterm.prj", "");
  const std::string event = event_part(r.summary);
  // The buckets drained before the shower too: the event has its share.
  const double recharge = after(event, "volume of groundwater recharge:");
  EXPECT_GT(recharge, 0.5);
  EXPECT_LE(recharge, after(run_part(r.summary), "Total downward flux from unsaturated zone=") + 0.1);
  const double initial = after(event, "initial basin-averaged soil water content:");
  const double final_content = after(event, "final basin-averaged soil water content:");
  EXPECT_GT(initial, 1.0);
  EXPECT_GT(final_content, initial);  // the soil store rose over the event
  EXPECT_LE(final_content, 100.0);
}

// A long-term run that ends before its first shower has no event to report.
TEST(EventBalance, NoBlockForAnEventThatNeverRan) {
  const event_run r = run_example("longterm", "longterm.prj", "END_TIME 2005 3 21 6 0\n");
  EXPECT_EQ(r.summary.find("EVENT 0"), std::string::npos) << r.summary;
  EXPECT_EQ(r.summary.find("Event began on strict Julian date"), std::string::npos);
  EXPECT_NE(r.summary.find("GLOBAL MASS BALANCE"), std::string::npos);
}

// END_TIME ends the run with the step that reaches it: the rain applied is
// the gage file's rain up to that minute (120 cells of 30 m; 1.5, 3.0 and
// 4.0 mm in the quarter hours from 14:00), not a step more.
TEST(EventBalance, EndTimeTakesTheRainUpToItsMinute) {
  for (const auto& [end, millimetres] :
       std::vector<std::pair<std::string, double>>{{"14 45", 8.5}, {"14 40", 1.5 + 3.0 + 4.0 * 10.0 / 15.0}}) {
    const event_run r = run_example("longterm", "longterm.prj", "END_TIME 2005 3 21 " + end + "\n");
    EXPECT_NEAR(after(run_part(r.summary), "Total amount of precip="), millimetres / 1000.0 * 120 * 900.0, 0.01) << end;
  }
}

// A gage file's line is the rain that fell since the line before (the
// first line's values unused): the rain of its last line falls too, with a
// line of zeros after it or without (16 cells of 30 m: 14.4 m3 a mm).
TEST(EventBalance, GageRainFallsUpToTheFilesLastLine) {
  const std::string head = "EVENT \"Test\"\nNRGAG 1\nNRPDS ";
  const std::string gage = "COORD 60.0 60.0 \"gage\"\n";
  struct file_case {
    const char* what;
    std::string lines;
    int periods;
    double millimetres;
  };
  const file_case cases[] = {
      {"rain on the last line", "GAGES 2004 07 15 13 30 0.0\nGAGES 2004 07 15 14 00 5.0\nGAGES 2004 07 15 14 30 5.0\n",
       3, 10.0},
      {"a line of zeros after the rain",
       "GAGES 2004 07 15 13 30 0.0\nGAGES 2004 07 15 14 00 5.0\nGAGES 2004 07 15 14 30 5.0\n"
       "GAGES 2004 07 15 14 45 0.0\n",
       4, 10.0},
      {"rates: the last line's value unused",
       "RATES 2004 07 15 13 30 10.0\nRATES 2004 07 15 14 00 10.0\nRATES 2004 07 15 14 30 99.0\n", 3, 10.0},
  };
  for (const file_case& c : cases) {
    SCOPED_TRACE(c.what);
    const event_run r = run_example(
        "minimal", "minimal.prj", "PRECIP_FILE rain.gag\nTOT_TIME 90\n",
        {{"PRECIP_UNIF\n", ""}, {"RAIN_INTENSITY 10.0\n", ""}, {"RAIN_DURATION 30\n", ""}},
        {{"rain.gag", head + std::to_string(c.periods) + "\n" + gage + c.lines}});
    EXPECT_NEAR(after(run_part(r.summary), "Total amount of precip="), c.millimetres * 14.4, 0.01);
  }
}

// An event fed only by an inflow (a flood wave over a dry plain, its rain a
// gage file of zeros) is measured against what came in: its error is that
// of its books, with the note that no rain was input and no large-error
// warning.
TEST(EventBalance, AnEventWithoutRainIsMeasuredAgainstItsInflow) {
  const event_run r = run_example(
      "plane", "plane.prj",
      "PRECIP_FILE dry.gag\nTIME_SERIES_FILE series.ts\nMAPPING_TABLE table.cmt\nOV_BOUNDARY\n",
      {{"PRECIP_UNIF\n", ""}, {"RAIN_INTENSITY 10.8000\n", ""}, {"RAIN_DURATION 90\n", ""}},
      {{"dry.gag", "EVENT \"Dry\"\nNRGAG 1\nNRPDS 2\nCOORD 5.0 5.0 \"gage\"\nGAGES 2004 07 15 13 30 0.0\n"
                   "GAGES 2004 07 15 16 00 0.0\n"},
       {"bdy.idx", [] {
          std::string ids = "north: 10.00\nsouth: 0.00\neast: 800.00\nwest: 0.00\nrows: 1\ncols: 80\n";
          for (int c = 1; c <= 80; ++c) ids += c == 5 ? "2 " : "1 ";
          return ids + "\n";
        }()},
       {"series.ts", "WADRO_TS\ninflow\nABSOLUTE\n2004 7 15 13 30 0.002\n2004 7 15 16 30 0.002\nEND_TS\n"},
       {"table.cmt",
        "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"bdy.idx\" Boundaries\nTIME_SERIES_INDEX\nNUM_IDS 1\nID  NAME\n"
        "     1 inflow\nOVERLAND_BOUNDARY Boundaries\nNUM_IDS 2\nID  DESCRIPTION  TYPE  VALUE\n" +
            grid_fixture::table_row(1, "", "0 0") + grid_fixture::table_row(2, "", "5 1")}});
  const std::string event = event_part(r.summary);
  EXPECT_NEAR(after(event, "Volume from specified discharge (in):"), 0.002 * 9000.0, 0.06);
  EXPECT_NEAR(after(event, "mass conservation error:"), 0.0, 1e-3) << event;
  EXPECT_NE(event.find("Note: no rainfall was input."), std::string::npos);
  EXPECT_EQ(event.find("larger than typical values"), std::string::npos);
}

}  // namespace
