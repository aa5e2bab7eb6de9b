// The checks of a run against its inputs: the rain booked against the rain
// cards or the precipitation file, each inflow series against its booked
// total.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/option_matrix/checks_inputs.h"

namespace {

// A 1 x 2 grid of 10 m cells (200 m2) over an hour from 2004-07-15 13:30.
matrix::project inputs_project(const std::vector<std::string>& cards) {
  matrix::project p;
  p.base = "test";
  p.project_file = "t.prj";
  p.lines = {"WADROPROJECT", "WATERSHED_MASK mask.asc", "SUMMARY t.sum", "GRIDSIZE 10", "ROWS 1", "COLS 2",
             "TOT_TIME 60",  "START_DATE 2004 7 15",    "START_TIME 13 30"};
  p.lines.insert(p.lines.end(), cards.begin(), cards.end());
  p.write("mask.asc", "north: 10\nsouth: 0\neast: 20\nwest: 0\nrows: 1\ncols: 2\n1 1\n");
  return p;
}

// A summary of one event with the run block's lines given.
std::string inputs_summary(const std::string& event_lines, const std::string& run_lines) {
  return "Note: all volumes in cubic meters.\n" + event_lines + "GLOBAL MASS BALANCE CALCULATIONS\n" + run_lines;
}

std::vector<matrix::finding> inputs_findings(const matrix::project& p, const std::string& summary) {
  temp_dir dir;
  write_file(dir.file("t.sum"), summary);
  std::vector<matrix::finding> found;
  matrix::check_input_totals(p, dir.path(), found);
  return found;
}

std::string labels_of(const std::vector<matrix::finding>& found) {
  std::string text;
  for (const matrix::finding& f : found) text += f.kind + ": " + f.label + " [" + f.figure + "]\n";
  return text;
}

std::string precip_line(const char* volume) { return std::string("Total amount of precip=   ") + volume + "\n"; }

// The rain a run must book: the cards as written, each form of the
// precipitation file over its run, a gage event whose last line carries
// rain (6 mm, 1.2 m3 over the grid; a run that drops the last line books
// half), the decimal comma of a card value read as the user meant it.
TEST(OptionMatrixInputs, RainBookedAgainstItsInputs) {
  const std::string last_line_rains =
      "EVENT \"Storm\"\nNRGAG 1\nNRPDS 3\nCOORD 5 5 \"Gage\"\n"
      "GAGES 2004 07 15 13 30 0.0\nGAGES 2004 07 15 13 45 3.0\nGAGES 2004 07 15 14 00 3.0\n";
  // Two gages, each on a cell's centre: each cell takes its own gage's depth
  // under either interpolation (4 and 8 mm: 1.2 m3).
  const std::string two_gages =
      "EVENT \"Storm\"\nNRGAG 2\nNRPDS 2\nCOORD 5 5\nCOORD 15 5\n"
      "GAGES 2004 07 15 13 30 0.0 0.0\nGAGES 2004 07 15 14 00 4.0 8.0\n";
  // Rates until the next line and running totals: 12 mm/h for 30 min, 6 mm.
  const std::string rates = "EVENT \"Storm\"\nNRGAG 1\nNRPDS 2\nCOORD 5 5\nRATES 2004 07 15 13 30 12.0\nRATES 2004 07 15 14 00 0.0\n";
  const std::string accum = "EVENT \"Storm\"\nNRGAG 1\nNRPDS 2\nCOORD 5 5\nACCUM 2004 07 15 13 30 2.0\nACCUM 2004 07 15 14 00 8.0\n";
  // A radar grid of one 20 m cell in inches per hour, 0.5 in/h for 30 min:
  // 6.35 mm, 1.27 m3 (0.05 m3 were the rate read in mm/h).
  const std::string radar = "EVENT \"Radar\"\nNRGAG FILES\nNRPDS 2\nRADAR 2004 07 15 13 30 r0.asc\nRADAR 2004 07 15 14 00 r1.asc\n";
  const std::string grid_head = "ncols 1\nnrows 1\nxllcorner 0\nyllcorner -10\ncellsize 20\nNODATA_value -9999\n";
  // Two storms five days apart: 4 mm (0.8 m3), then 2 mm (0.4 m3). An
  // event run takes the first; the host environment (ZEL) runs them all,
  // or with ZEL_EVENT_NUM the one it calls.
  const std::string two_storms =
      "EVENT \"First\"\nNRGAG 1\nNRPDS 2\nCOORD 5 5\nGAGES 2004 07 15 13 30 0.0\nGAGES 2004 07 15 14 00 4.0\n"
      "EVENT \"Second\"\nNRGAG 1\nNRPDS 2\nCOORD 5 5\nGAGES 2004 07 20 06 00 0.0\nGAGES 2004 07 20 06 30 2.0\n";
  struct rain_case {
    const char* what;
    std::vector<std::string> cards;
    std::string file;
    const char* booked;
    bool finding;
  };
  const rain_case cases[] = {
      {"uniform rain as the cards give", {"PRECIP_UNIF", "RAIN_INTENSITY 36", "RAIN_DURATION 90"}, "", "7.2", false},
      {"uniform rain cut at TOT_TIME short", {"PRECIP_UNIF", "RAIN_INTENSITY 36", "RAIN_DURATION 90"}, "", "5.4", true},
      {"RAIN_INTENSITY 10,5 read as 10", {"PRECIP_UNIF", "RAIN_INTENSITY 10,5", "RAIN_DURATION 60"}, "", "2.00", true},
      {"RAIN_INTENSITY 10,5 read as 10.5", {"PRECIP_UNIF", "RAIN_INTENSITY 10,5", "RAIN_DURATION 60"}, "", "2.10",
       false},
      {"a gage event's last line applied", {"PRECIP_FILE rain.gag"}, last_line_rains, "1.20", false},
      {"a gage event's last line dropped", {"PRECIP_FILE rain.gag"}, last_line_rains, "0.60", true},
      {"two gages by inverse distance", {"PRECIP_FILE rain.gag", "RAIN_INV_DISTANCE"}, two_gages, "1.20", false},
      {"two gages by Thiessen, short", {"PRECIP_FILE rain.gag", "RAIN_THIESSEN"}, two_gages, "1.00", true},
      {"RATES", {"PRECIP_FILE rain.gag"}, rates, "1.20", false},
      {"ACCUM counted from its first total", {"PRECIP_FILE rain.gag"}, accum, "1.60", true},
      {"radar grids in inches per hour", {"PRECIP_FILE rain.gag"}, radar, "1.27", false},
      {"radar grids read as mm per hour", {"PRECIP_FILE rain.gag"}, radar, "0.05", true},
      {"an event run: the first storm", {"PRECIP_FILE rain.gag"}, two_storms, "0.80", false},
      {"ZEL: both storms", {"PRECIP_FILE rain.gag", "ZEL"}, two_storms, "1.20", false},
      {"ZEL: the first storm alone, short", {"PRECIP_FILE rain.gag", "ZEL"}, two_storms, "0.80", true},
      {"ZEL_EVENT_NUM 2: the second storm", {"PRECIP_FILE rain.gag", "ZEL", "ZEL_EVENT_NUM 2"}, two_storms, "0.40",
       false},
  };
  for (const rain_case& c : cases) {
    matrix::project p = inputs_project(c.cards);
    if (!c.file.empty()) p.write("rain.gag", c.file);
    p.write("r0.asc", grid_head + "0\n");
    p.write("r1.asc", grid_head + "0.5\n");
    const std::vector<matrix::finding> found = inputs_findings(p, inputs_summary("", precip_line(c.booked)));
    EXPECT_EQ(!found.empty(), c.finding) << c.what << "\n" << labels_of(found);
    for (const matrix::finding& f : found) EXPECT_EQ(f.kind, "input_total") << c.what;
  }
}

// The channel point sources: a POINTSOURCE series that flows in and then
// withdraws (linear between its entries, counted from the run's start), and
// a point file whose rates hold from each change on, each against what the
// event and run blocks booked. A withdrawal takes no more than its node
// holds, and the rest is printed as unmet.
TEST(OptionMatrixInputs, PointSourcesBookedAsTheirSeriesIntegrate) {
  // 0.1 m3/s for 30 min, down through 0 at 35 min to -0.1 at 40 min, held
  // there: in 180 + 15 = 195 m3, out 15 + 120 = 135 m3.
  const std::string series =
      "WADRO_TS\nom_in\nRELATIVE\n0 0 0 0 0 0.1\n0 0 0 0 30 0.1\n0 0 0 0 40 -0.1\nEND_TS\n";
  // 0.2 m3/s until 14:00, then 0.05: 360 + 90 = 450 m3.
  const std::string points = "NUMPT 1\nPOINT 3 1 0.2\nNRPDS 1\nINPUT 2004 07 15 14 00\n0.05\n";
  struct point_case {
    const char* what;
    bool series_file;
    std::string event_lines;
    std::string run_total;
    bool finding;
    std::string run_unmet = "";  // the run block's unmet withdrawals, if printed
  };
  const point_case cases[] = {
      {"series in and out", true,
       "volume of stream point sources:   195.0\nvolume of stream point sinks:   135.0\n", "60.00", false},
      {"series withdrawal booked short", true,
       "volume of stream point sources:   195.0\nvolume of stream point sinks:   105.0\n", "90.00", true},
      {"series withdrawal taken in part, the rest told unmet", true,
       "volume of stream point sources:   195.0\nvolume of stream point sinks:   105.0\n"
       "volume of channel point withdrawals unmet:   30.0\n",
       "90.00", false, "30.00"},
      {"unmet withdrawal told in the event only", true,
       "volume of stream point sources:   195.0\nvolume of stream point sinks:   105.0\n"
       "volume of channel point withdrawals unmet:   30.0\n",
       "90.00", true},
      {"point file", false, "volume of channel point sources (file):   450.0\n", "450.00", false},
      {"point file's change taken late", false, "volume of channel point sources (file):   477.0\n", "477.00", true},
  };
  for (const point_case& c : cases) {
    matrix::project p = inputs_project({"PRECIP_UNIF", "RAIN_INTENSITY 0", "RAIN_DURATION 60", "CHANNEL_INPUT t.chn"});
    if (c.series_file) {
      p.lines.push_back("TIME_SERIES_FILE t.ts");
      p.write("t.ts", series);
      p.write("t.chn", "LINK 1\nNODE 1\nPOINTSOURCE om_in\n");
    } else {
      p.lines.push_back("CHAN_POINT_INPUT t.pts");
      p.write("t.pts", points);
      p.write("t.chn", "LINK 1\n");
    }
    std::string run = precip_line("0.00") + "Total channel point sources=   " + c.run_total + "\n";
    if (!c.run_unmet.empty()) run += "Channel point withdrawals unmet=   " + c.run_unmet + "\n";
    const std::vector<matrix::finding> found = inputs_findings(p, inputs_summary(c.event_lines, run));
    EXPECT_EQ(!found.empty(), c.finding) << c.what << "\n" << labels_of(found);
  }
}

}  // namespace
