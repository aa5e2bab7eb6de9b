// The tilted V draining into a channel lake at its foot, with a tracer in
// the rain and soil erosion: the lake rises over the cells of its search
// order and takes their water, tracer and suspended sediment with them.
// The constituent balances of the land, the channel, the lake and the
// whole watershed close, event and run alike, and so do the channel
// sediment balances and the overland balance of every class.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/validation/tilted_v.h"
#include "tests/validation/validation_support.h"

namespace {

namespace fs = std::filesystem;

// The V's channel runs under the valley cells of rows 1 to 8 into lake 1,
// the outlet link, which stands 0.2 m deep over the valley cell of row 10
// and searches the foot of the V upward from there.
// Without the erosion and tracer cards, the water alone.
void write_lake_v(const fs::path& folder, bool quality = true) {
  tilted_v::write_v(folder, 1, 0, quality ? tilted_v::erosion_tracer_cards : "");
  std::string project = read_file((folder / "v.prj").string());
  ASSERT_TRUE(validation::replace_first(project, "RAIN_INTENSITY 10.8", "RAIN_INTENSITY 30.0"));
  write_file((folder / "v.prj").string(), project);

  constexpr int channel_rows = 8;
  const int valley = tilted_v::valley;
  const double top = tilted_v::ground(1, valley) + 0.2 - 1.0;
  std::string chan = "WADRO_CHAN tilted V into a lake\nALPHA 1.0\nBETA 1.0\nTHETA 1.0\nLINKS 2\nMAXNODES 11\n"
                     "CONNECT 1 2 0\nCONNECT 2 0 1 1\nLINK 1\nTRAPEZOID\nNODES " +
                     std::to_string(channel_rows + 1) + "\nDX 20.0\nMANNINGS_N 0.03\n";
  for (int i = 1; i <= channel_rows + 1; ++i) {
    chan += "NODE " + std::to_string(i) + "\nELEV " + tilted_v::number(top - 0.4 * (i - 1)) + "\n";
    if (i == 1) chan += "XSEC\nBOTTOM_WIDTH 5.0\nSIDE_SLOPE 1.0\nBANKFULL_DEPTH 1.0\n";
  }
  const std::vector<std::pair<int, int>> search = {{10, 6}, {9, 6}, {10, 5}, {10, 7}, {9, 5},
                                                    {9, 7},  {10, 4}, {10, 8}, {9, 4},  {9, 8}};
  chan += "LINK 2\nLAKE\nNODES 1\nINITWSE 10.2\nMINWSE 9.0\nMAXWSE 14.0\nNUMPTS " + std::to_string(search.size()) +
          "\n";
  for (const auto& [r, c] : search) chan += std::to_string(r) + " " + std::to_string(c) + " ";
  chan += "\n";
  write_file((folder / "v.chn").string(), chan);

  std::string cells = "GRIDSTREAMFILE\nSTREAMCELLS " + std::to_string(channel_rows) + "\n";
  for (int r = 1; r <= channel_rows; ++r)
    cells += "CELLIJ " + std::to_string(r) + " " + std::to_string(valley) + "\nNUMNODES 1\nLINKNODE 1 " +
             std::to_string(r) + " 1.0\n";
  write_file((folder / "v.gst").string(), cells);

  if (quality) tilted_v::write_erosion_tracer_table(folder, "0.0");
}

TEST(LakeOnTheV, LakeTakingCellsKeepsTheConstituentAndSedimentBalances) {
  temp_dir dir;
  write_lake_v(dir.path());
  ASSERT_EQ(validation::run_model(dir.path(), "v.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string console = read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("v.sum"));

  // The lake rose over cells that held water and tracer: the valley cell of
  // row 9 and the hillside cells beside the foot of the V.
  for (const char* cell : {"Lake 1 is taking cell 94 ", "Lake 1 is taking cell 104 ", "Lake 1 is taking cell 106 "})
    EXPECT_NE(console.find(cell), std::string::npos) << cell << "\n" << console;

  // Land, channel and lake in the event, then land, channel, lake and the
  // whole watershed over the run.
  const std::vector<double> dissolved = validation::numbers_after(summary, "Dissolved mass balance error");
  const std::vector<double> contam = validation::numbers_after(summary, "Contam mass balance error");
  EXPECT_EQ(dissolved.size() + contam.size(), 7u) << summary;
  for (const std::vector<double>* errors : {&dissolved, &contam})
    for (const double e : *errors) EXPECT_NEAR(e, 0.0, 1e-3) << summary;

  // The land gave the lake as much tracer as the lake's books show from the
  // land, less what was still on its way at the end; the event and the run
  // are one here.
  const std::vector<double> event_flux = validation::numbers_after(summary, "Flux to lake ....");
  const std::vector<double> run_flux = validation::numbers_after(summary, "Lateral flow to lake");
  ASSERT_EQ(event_flux.size(), 1u) << summary;
  ASSERT_EQ(run_flux.size(), 1u) << summary;
  EXPECT_NE(event_flux[0], 0.0);
  EXPECT_DOUBLE_EQ(event_flux[0], run_flux[0]);

  for (const char* label : {"Mass conservation error for wash load:", "Mass conservation error for sand load:",
                            "Overall channel sediment mass cons. error:", "Mass balance error for sediment 3"})
    EXPECT_NEAR(validation::value_after(summary, label), 0.0, 1e-4) << label;
  // The water: the lake's 80 m3 at the start count in the event's, the
  // run's and the lake's own balances, which all close.
  EXPECT_NEAR(validation::value_after(summary, "initial volume in lakes"), 80.0, 0.05) << summary;
  EXPECT_NEAR(validation::value_after(summary, "Initial volume in perennial lakes"), 80.0, 0.005) << summary;
  EXPECT_GT(validation::value_after(summary, "Volume of flow into lakes="), 0.0) << summary;
  for (const char* label : {"mass conservation error:", "Overall mass balance error =",
                            "Mass balance error of surface components ="})
    EXPECT_NEAR(validation::value_after(summary, label), 0.0, 1e-3) << label << "\n" << summary;
  EXPECT_NEAR(validation::value_after(summary, "Perennial lake mass bal error m^3="), 0.0, 0.005) << summary;
  // Some of the soil set loose reached the lake.
  EXPECT_GT(validation::value_after(summary, "Net sediment 3 from overland to lakes:"), 0.0);
  EXPECT_GT(validation::value_after(summary, "Net sediment 2 from overland to lakes:"), 0.0);
  // The fine classes that settled in the lake lie on its cells' deposit: the
  // overland balance takes them back from the lake, so it closes for every
  // class, in the event and the run.
  EXPECT_GT(validation::value_after(summary, "Sediment 2 settled from lakes on cells:"), 0.0) << summary;
  for (const char* label : {"Mass balance error for sediment 1", "Mass balance error for sediment 2"}) {
    const std::vector<double> errors = validation::numbers_after(summary, label);
    ASSERT_EQ(errors.size(), 2u) << label;
    for (const double e : errors) EXPECT_NEAR(e, 0.0, 1e-4) << label << "\n" << summary;
  }
  // No mass was cut on the land at the lake's edge.
  for (const double cut : validation::numbers_after(summary, "Negative mass ....")) EXPECT_EQ(cut, 0.0) << summary;
}

// The water of the V's lake, event by its own lines: the land's water that
// reached it over the cells and the channel's that reached it through its
// link stand on lines of their own, the channel's is what the channel's
// own lines lost, the three inflows are the lake's run total (one event),
// and the lake block closes over them.
TEST(LakeOnTheV, EventLakeBlockSeparatesTheLandsWaterFromTheChannels) {
  temp_dir dir;
  write_lake_v(dir.path(), false);
  ASSERT_EQ(validation::run_model(dir.path(), "v.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("v.sum"));
  const auto v = [&](const char* label) {
    const std::vector<double> values = validation::numbers_after(summary, label);
    EXPECT_EQ(values.size(), 1u) << label << "\n" << summary;
    return values.empty() ? std::nan("") : values[0];
  };
  const double overland_in = v("volume overland to lake:");
  const double overland_out = v("volume overland from lake:");
  const double channel_in = v("volume channel to lake:");
  const double channel_out = v("volume channel from lake:");
  const double precip = v("volume precip to lake:");
  EXPECT_GT(overland_in, 100.0) << summary;
  EXPECT_GT(channel_in, 100.0) << summary;
  // The channel's own lines: what it took in from its cells and held at the
  // start, less what it holds at the end, gave back and passed the outlet.
  const double channel_lost = v("initial volume in channels:") + v("lateral flow into channel") -
                              v("lateral flow out of channel") - v("final volume in channels (cu. m):") -
                              v("volume of discharge:") + v("volume of stream point sources:") -
                              v("volume of stream point sinks:");
  EXPECT_NEAR(channel_in - channel_out, channel_lost, 0.5) << summary;
  EXPECT_NEAR(overland_in + channel_in + precip, v("Volume of flow into lakes="), 0.2) << summary;
  EXPECT_NEAR(overland_out + channel_out, v("Volume of flow from lakes="), 0.2) << summary;
  const double closed = v("initial volume in lakes") + precip + overland_in - overland_out + channel_in - channel_out -
                        v("volume of lake evaporation:") - v("volume remaining in lakes");
  EXPECT_NEAR(closed, 0.0, 0.5) << summary;
}

// An overland lake on the hillside above the channel's lake: the run says
// once, at the event's end, that the two kinds together are not advised
// (not once per cell). The overland lake, 0.1 m over a cell of the slope,
// spills what reaches it down the hillside: it takes in none of the land
// below its level and keeps its first 40 m3, and the balances close.
TEST(LakeOnTheV, OverlandLakeBesideAChannelLakeIsNoticedOncePerEvent) {
  temp_dir dir;
  write_lake_v(dir.path(), false);
  write_file(dir.file("olake.asc"), tilted_v::grid([](int r, int c) { return r == 2 && c == 2 ? "1" : "0"; }));
  write_file(dir.file("olakes.dat"),
             "WADRO_OVERLAND_LAKE_FILE\nLAKE 1 " + tilted_v::number(tilted_v::ground(2, 2) + 0.1) + " 0\n");
  write_file(dir.file("v.prj"),
             read_file(dir.file("v.prj")) + "OVERLAND_LAKE_MAP olake.asc\nOVERLAND_LAKE_FILE olakes.dat\n");
  ASSERT_EQ(validation::run_model(dir.path(), "v.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string console = read_file(dir.file("console.txt"));
  const std::string notice = "You are simulating overland lakes and perennial lakes";
  std::size_t count = 0;
  for (std::size_t at = console.find(notice); at != std::string::npos; at = console.find(notice, at + 1)) ++count;
  EXPECT_EQ(count, 1u) << console;
  const std::string summary = read_file(dir.file("v.sum"));
  // The lake's 0.1 m over its cell at the start is on the balance's own line.
  EXPECT_NEAR(validation::value_after(summary, "Initial volume in overland lakes="), 40.0, 0.005) << summary;
  EXPECT_NEAR(validation::value_after(summary, "Final volume in overland lakes="), 40.0, 0.5) << summary;
  EXPECT_GT(validation::value_after(summary, "volume overland to lake:") +
                validation::value_after(summary, "volume channel to lake:"),
            1000.0)
      << summary;
  for (const char* label : {"Overall mass balance gap m^3 =", "Mass balance gap of surface components m^3 ="})
    EXPECT_NEAR(validation::value_after(summary, label), 0.0, 0.005) << label << "\n" << summary;
}

// The V's channel (rows 1 to 5) runs into a small lake (0.1 m over the
// valley cell of row 7) that a scheduled release of 0.05 m3/s empties into
// a link under rows 8 to 10, with the tracer in the rain: the release gives
// no more tracer than the lake holds, the constituent routing follows the
// dry lake as the water routing does, and every balance closes.
TEST(LakeOnTheV, ReleaseThatEmptiesTheLakeKeepsTheConstituentRouting) {
  temp_dir dir;
  tilted_v::write_v(dir.path(), 1, 0, tilted_v::erosion_tracer_cards + "TIME_SERIES_FILE v.ts\n");
  tilted_v::write_erosion_tracer_table(dir.path(), "0.0");
  tilted_v::write_lake_channel(dir.path(), "tilted V with a lake and its release",
                               "NUMSTRUCTS 1\nSTRUCTTYPE SCHEDULED_RELEASE release\n");
  write_file(dir.file("v.ts"), "Release of the lake, m3/s.\nWADRO_TS\nrelease\nABSOLUTE\n2004 7 15 13 30 0.05\n"
                               "2004 7 15 15 00 0.05\nEND_TS\n");
  ASSERT_EQ(validation::run_model(dir.path(), "v.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("v.sum"));
  for (const char* label : {"Contam mass balance error", "Dissolved mass balance error"}) {
    const std::vector<double> errors = validation::numbers_after(summary, label);
    EXPECT_FALSE(errors.empty()) << label;
    for (const double e : errors) EXPECT_NEAR(e, 0.0, 1e-3) << label << "\n" << summary;
  }
  for (const char* label : {"Overall mass balance error =", "Mass balance error of surface components ="})
    EXPECT_NEAR(validation::value_after(summary, label), 0.0, 1e-3) << label << "\n" << summary;
  EXPECT_NEAR(validation::value_after(summary, "Perennial lake mass bal error m^3="), 0.0, 0.005) << summary;
}

}  // namespace
