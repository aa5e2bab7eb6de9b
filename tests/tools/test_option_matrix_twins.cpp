// The split twin: a run made again in two halves through its hot-start
// files, the rain continued, and held against the whole run.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/option_matrix_fixture.h"
#include "tools/option_matrix/cards.h"
#include "tools/option_matrix/twins.h"

namespace {

// A 1 x 2 grid of 10 m cells: an hour under 36 mm/h for the first 40
// minutes, its outlet every 15 minutes.
matrix::project split_plane() {
  matrix::project p = matrix_fixture::one_hour_project();
  p.set("HYD_FREQ", "15");
  p.set("RAIN_DURATION", "40");
  p.set("TIMESTEP", "10");
  p.set("START_DATE", "2004 7 15");
  p.set("START_TIME", "23 45");
  return p;
}

// The halves continue each other: the first writes the hot starts at half
// time, the second starts there, reads them and gets the rest of the rain,
// each under its own output names.
TEST(OptionMatrixSplitTwin, HalvesContinueTheRun) {
  const matrix::twin t = matrix::split_twin(split_plane());
  ASSERT_EQ(t.runs.size(), 2u);
  const matrix::project& one = t.runs[0];
  const matrix::project& two = t.runs[1];
  EXPECT_EQ(one.value("TOT_TIME"), "30");
  EXPECT_TRUE(one.has("WRITE_OV_HOTSTART"));
  EXPECT_EQ(one.value("RAIN_DURATION"), "40");
  EXPECT_EQ(two.value("TOT_TIME"), "30");
  EXPECT_EQ(two.value("READ_OV_HOTSTART"), one.value("WRITE_OV_HOTSTART"));
  EXPECT_FALSE(two.has("WRITE_OV_HOTSTART"));
  EXPECT_EQ(two.value("START_DATE"), "2004 7 16");  // past midnight
  EXPECT_EQ(two.value("START_TIME"), "0 15");
  EXPECT_EQ(two.value("RAIN_DURATION"), "10");
  EXPECT_NE(one.project_file, two.project_file);
  EXPECT_NE(one.value("SUMMARY"), two.value("SUMMARY"));
  EXPECT_NE(one.value("OUTLET_HYDRO"), two.value("OUTLET_HYDRO"));
  EXPECT_NE(one.value("SUMMARY"), "t.sum");

  // Rain that is over by half time: the second half gets a storm of none
  // (uniform rain of no length is refused).
  matrix::project dry = split_plane();
  dry.set("RAIN_DURATION", "20");
  const matrix::twin d = matrix::split_twin(dry);
  ASSERT_EQ(d.runs.size(), 2u);
  EXPECT_FALSE(d.runs[1].has("PRECIP_UNIF"));
  const std::string storm = d.runs[1].read(d.runs[1].value("PRECIP_FILE"));
  EXPECT_NE(storm.find("GAGES 2004 7 16 0 15 0.0\nGAGES 2004 7 16 0 45 0.0"), std::string::npos) << storm;

  // Gage rain: the run starts at the storm's first line, so the second half
  // gets the storm's lines from half time on, the line at half time (the
  // depth of the interval before it) emptied.
  matrix::project gage = split_plane();
  for (const char* c : {"PRECIP_UNIF", "RAIN_INTENSITY", "RAIN_DURATION"}) gage.remove(c);
  gage.set("PRECIP_FILE", "s.gag");
  gage.write("s.gag",
             "EVENT \"s\"\nNRGAG 1\nNRPDS 5\nCOORD 5 5 \"g\"\nGAGES 2004 07 15 23 45 0.0\n"
             "GAGES 2004 07 16 00 00 3.0\nGAGES 2004 07 16 00 15 4.0\nGAGES 2004 07 16 00 30 5.0\n"
             "GAGES 2004 07 16 00 45 0.0\n");
  const matrix::twin g = matrix::split_twin(gage);
  ASSERT_EQ(g.runs.size(), 2u);
  EXPECT_EQ(g.runs[1].read(g.runs[1].value("PRECIP_FILE")),
            "EVENT \"s\"\nNRGAG 1\nNRPDS 3\nCOORD 5 5 \"g\"\nGAGES 2004 7 16 0 15 0.0\n"
            "GAGES 2004 7 16 0 30 5.0\nGAGES 2004 7 16 0 45 0.0\n");
  // Half time between two lines of the storm: no split there, nor at any
  // other quarter hour of this one.
  gage.write("s.gag", "EVENT \"s\"\nNRGAG 1\nNRPDS 2\nCOORD 5 5 \"g\"\nGAGES 2004 07 15 23 45 0.0\n"
                      "GAGES 2004 07 16 00 55 7.0\n");
  gage.set("TOT_TIME", "60");
  EXPECT_TRUE(matrix::split_twin(gage).runs.empty());
}

// No twin where a hot start leaves state behind or the clocks would shift.
TEST(OptionMatrixSplitTwin, OnlyWhereTheHotStartsCarryTheState) {
  const std::vector<std::vector<std::string>> unfit = {
      {"GREEN_AMPT"},  // the wetting front starts again at the second half
      {"INF_REDIST"},
      {"LONG_TERM"},
      {"GW_SIMULATION"},
      {"SOIL_EROSION 1"},
      {"INTERCEPTION"},
      {"TIME_SERIES_FILE s.ts"},
      {"HYD_FREQ 45"},  // no multiple of it splits the hour
      {"TIMESTEP 7"},   // half time between two steps
  };
  for (const std::vector<std::string>& cards : unfit) {
    matrix::project p = split_plane();
    for (const std::string& c : cards) {
      const std::size_t blank = c.find(' ');
      p.set(c.substr(0, blank), blank == std::string::npos ? "" : c.substr(blank + 1));
    }
    EXPECT_TRUE(matrix::split_twin(p).runs.empty()) << cards.front();
  }
  matrix::project lake = split_plane();
  lake.set("CHANNEL_INPUT", "c.chn");
  lake.set("CHAN_EXPLIC");
  lake.write("c.chn", "WADRO_CHAN c\nLINKS 1\nLINK 1\nNODES 2\nLAKE 1\n");
  EXPECT_TRUE(matrix::split_twin(lake).runs.empty());
  lake.write("c.chn", "WADRO_CHAN c\nLINKS 1\nLINK 1\nNODES 2\n");
  const matrix::twin t = matrix::split_twin(lake);
  ASSERT_EQ(t.runs.size(), 2u);
  EXPECT_EQ(t.runs[1].value("READ_CHAN_HOTSTART"), t.runs[0].value("WRITE_CHAN_HOTSTART"));
}

std::string split_summary(const std::string& surface) {
  return "GLOBAL MASS BALANCE CALCULATIONS\nFinal volume on surface=    " + surface +
         "\nFinal volume in channels=    0.00\nTotal amount of precip=    2.40\n";
}

// The halves against the whole run: a continuation that matches passes; a
// second half whose flow or final surface store is off, or that stops
// early, fails.
TEST(OptionMatrixSplitTwin, HalvesHeldAgainstTheWholeRun) {
  const matrix::project p = split_plane();
  const matrix::twin t = matrix::split_twin(p);
  ASSERT_EQ(t.runs.size(), 2u);
  const std::string whole = "0.00 0.000\n15.00 0.004\n30.00 0.006\n45.00 0.003\n60.00 0.001\n";
  struct halves {
    const char* what;
    const char* second;
    const char* surface;
    std::size_t findings;
  };
  const halves cases[] = {
      {"the same story", "0.00 0.000\n15.00 0.003\n30.00 0.001\n", "0.20", 0},
      {"a second half that flows twice as fast", "0.00 0.000\n15.00 0.006\n30.00 0.002\n", "0.20", 1},
      {"a surface left wet", "0.00 0.000\n15.00 0.003\n30.00 0.001\n", "0.90", 1},
      {"a second half that stops early", "0.00 0.000\n15.00 0.003\n", "0.20", 1},
  };
  for (const halves& c : cases) {
    temp_dir own;
    temp_dir split;
    write_file(own.file("t.sum"), split_summary("0.20"));
    write_file(own.file("t.otl"), whole);
    write_file(split.file(t.runs[0].value("SUMMARY")), split_summary("1.10"));
    write_file(split.file(t.runs[0].value("OUTLET_HYDRO")), "0.00 0.000\n15.00 0.004\n30.00 0.006\n");
    write_file(split.file(t.runs[1].value("SUMMARY")), split_summary(c.surface));
    write_file(split.file(t.runs[1].value("OUTLET_HYDRO")), c.second);
    const std::vector<matrix::finding> found = t.compare(p, own.path(), split.path());
    EXPECT_EQ(found.size(), c.findings) << c.what;
    for (const matrix::finding& f : found) EXPECT_EQ(f.kind, "split_twin") << c.what;
  }
}

// The cards the report counts as reached: a case's own, and those of the
// twins that ran beside it (the split halves hold the hot starts). A card
// no case holds is excused by the matrix's table or the reference's "No
// effect."; one neither held nor excused is unexplained, and a table
// reason for a card a case now holds is stale.
TEST(OptionMatrixCards, ReachedExcusedOrUnexplained) {
  const matrix::project p = split_plane();
  const std::set<std::string> alone = matrix::held_cards(p, {});
  EXPECT_EQ(alone.count("WRITE_OV_HOTSTART"), 0u);
  const std::set<std::string> with_twin = matrix::held_cards(p, {"split_twin"});
  EXPECT_EQ(with_twin.count("WRITE_OV_HOTSTART"), 1u);
  EXPECT_EQ(with_twin.count("READ_OV_HOTSTART"), 1u);
  EXPECT_EQ(with_twin.count("TOT_TIME"), 1u);

  const std::string reference =
      "| card | values |\n"
      "| `TOT_TIME` | whole number | Minutes of the run. |\n"
      "| `READ_OV_HOTSTART` | file name | Same as OV_INIT_DEPTH. |\n"
      "| `XWINDOWS` | none | **No effect.** A display window. |\n"
      "| `FLINE` | anything, no effect | Old word. |\n"
      "| `CHAN_PREISS` | none | Refused. |\n"
      "| `PAUSE` | none | Waits for a key. |\n"
      "| `NEW_OPTION` | number | Something a run would do. |\n";
  std::set<std::string> held = with_twin;
  held.insert("PAUSE");
  const matrix::card_coverage c = matrix::cover_cards(reference, held);
  EXPECT_EQ(c.unexplained, std::vector<std::string>{"NEW_OPTION"});
  EXPECT_EQ(c.stale, std::vector<std::string>{"PAUSE"});
  std::vector<std::string> excused;
  for (const auto& [card, why] : c.excused) {
    excused.push_back(card);
    EXPECT_FALSE(why.empty()) << card;
  }
  EXPECT_EQ(excused, (std::vector<std::string>{"XWINDOWS", "FLINE", "CHAN_PREISS"}));
  EXPECT_TRUE(matrix::cover_cards(reference, {}).stale.empty());
}

}  // namespace
