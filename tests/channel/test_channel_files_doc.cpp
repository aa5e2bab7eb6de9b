// The examples of docs/channel_files.md as a user meets them: every file the
// page shows is taken from the page as it stands, written into a folder, and
// the model runs on it in this process. The runs must end without error,
// read the networks the page describes and close their water balances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "channel/elevation_series.h"
#include "channel/pumps.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "input/watershed_mask.h"
#include "output/water_balance.h"
#include "run/driver.h"
#include "run/model.h"
#include "tests/input/grid_fixtures.h"
#include "tests/support/project_cards.h"
#include "tests/support/temp_dir.h"

namespace {

// The page's code blocks: "```text file=NAME" is the whole file NAME;
// "```text cards=NAME base=BASE" lists the cards that make project NAME
// out of project BASE.
struct chan_doc_pages {
  std::map<std::string, std::string> files;
  std::map<std::string, std::pair<std::string, std::string>> variants;  // name -> base, cards
};

// The value of "key=value" among the words of a fence line, "" without it.
std::string doc_fence_value(const std::string& fence, const std::string& key) {
  std::istringstream words(fence);
  std::string word;
  while (words >> word)
    if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
  return "";
}

chan_doc_pages read_chan_doc() {
  chan_doc_pages doc;
  std::istringstream lines(read_file(std::string(WADRO_SOURCE_DIR) + "/docs/channel_files.md"));
  std::string line;
  std::string fence;  // the open block's fence line, "" outside a block
  std::string text;
  bool in_block = false;
  while (std::getline(lines, line)) {
    if (line.rfind("```", 0) == 0) {
      if (in_block) {
        const std::string file = doc_fence_value(fence, "file");
        const std::string cards = doc_fence_value(fence, "cards");
        if (!file.empty()) {
          EXPECT_EQ(doc.files.count(file), 0u) << file << " is shown twice";
          doc.files[file] = text;
        } else if (!cards.empty()) {
          doc.variants[cards] = {doc_fence_value(fence, "base"), text};
        }
        in_block = false;
      } else {
        in_block = true;
        fence = line;
        text.clear();
      }
      continue;
    }
    if (in_block) text += line + "\n";
  }
  EXPECT_FALSE(in_block) << "a code block of the page is not closed";
  return doc;
}

// Writes every file and project of the page into the current folder.
void write_chan_doc_examples(const chan_doc_pages& doc) {
  for (const auto& [name, text] : doc.files) write_file(name, text);
  for (const auto& [name, variant] : doc.variants) {
    const auto base = doc.files.find(variant.first);
    ASSERT_NE(base, doc.files.end()) << name << " is based on " << variant.first << ", which the page does not show";
    write_file(name, project_with_cards(base->second, variant.second));
  }
}

struct chan_doc_run {
  bool ended = false;  // opened, stepped to the end and reported
  run_outcome outcome;
  std::string console;
  water_balance balance;
};

// Runs `project` of the current folder, its console kept in the result.
// `opened` sees the model after the start-up (outside the capture, so that
// its checks report), `stepped` after every pass of the time loop (it only
// takes values; returning false ends the run early).
chan_doc_run run_chan_doc_project(const std::string& project, const std::function<void(const model&)>& opened,
                                  const std::function<bool(const model&)>& stepped = nullptr) {
  chan_doc_run r;
  global_error = error_record{};
  run_request request;
  request.project_path = project;
  simulation_run run(std::move(request));
  testing::internal::CaptureStdout();
  bool ok = run.open() && run.start();
  r.console = testing::internal::GetCapturedStdout();
  if (ok && opened) opened(*run.state());
  testing::internal::CaptureStdout();
  bool going = ok;
  while (going && run.step()) {
    if (stepped && !stepped(*run.state())) going = false;
  }
  if (ok && going) {
    ok = run.end() && run.report();
    if (ok && run.balance() != nullptr) r.balance = *run.balance();
    r.ended = ok;
  }
  r.outcome = run.close();
  r.console += testing::internal::GetCapturedStdout();
  global_error = error_record{};
  return r;
}

// The rain of the valley: 50 mm/h for 20 minutes on its 40 cells of 100 m2.
constexpr double valley_rain_m3 = 0.050 / 3.0 * 4000.0;

class ChannelFilesDoc : public testing::Test {
 protected:
  ChannelFilesDoc() : dir_(true), doc_(read_chan_doc()) { write_chan_doc_examples(doc_); }
  // The run ended normally and its water balance closed to within
  // `percent`.
  static void expect_closed(const chan_doc_run& r, double percent = 1e-4) {
    ASSERT_TRUE(r.ended) << r.console;
    EXPECT_FALSE(r.outcome.failed) << r.console;
    EXPECT_LT(std::fabs(r.balance.overall_error), percent) << r.console;
    EXPECT_LT(std::fabs(r.balance.surface_error), percent) << r.console;
  }
  temp_dir dir_;
  chan_doc_pages doc_;
};

TEST_F(ChannelFilesDoc, PageShowsEveryExampleFile) {
  for (const char* name : {"mask.asc", "elevation.asc", "valley.prj", "valley.chn", "valley.gst", "pond.chn",
                           "pond.gst", "ditch.chn", "ditch.gst", "pump.es", "pipes.net"})
    EXPECT_EQ(doc_.files.count(name), 1u) << name;
  for (const char* name : {"pond.prj", "ditch.prj", "pipes.prj"}) EXPECT_EQ(doc_.variants.count(name), 1u) << name;
}

// The valley network: a trapezoid ditch of three nodes (four node ends), a
// weir and a break-point channel of four nodes with two sections, fed by
// eight stream cells of which three share two nodes each.
TEST_F(ChannelFilesDoc, ValleyNetworkReadsAsDescribedAndBalances) {
  double outlet_volume = 0.0;
  const chan_doc_run r = run_chan_doc_project(
      "valley.prj",
      [](const model& m) {
        ASSERT_EQ(m.num_links, 3);
        EXPECT_EQ(m.ltype[1], link_trapezoid);
        EXPECT_EQ(m.ltype[2], link_structure);
        EXPECT_EQ(m.ltype[3], link_breakpoint);
        EXPECT_EQ(m.nx[1], 3);  // NODES 4
        EXPECT_EQ(m.nx[2], 2);  // a structure has two nodes
        EXPECT_EQ(m.nx[3], 4);  // NODES 5
        EXPECT_EQ(m.dslink[1], 2);
        EXPECT_EQ(m.dslink[3], 0);
        EXPECT_EQ(m.uslinks[3][1], 2);
        // Each computational node's bed is the mean of its two node ends.
        EXPECT_DOUBLE_EQ(m.bel[1][1], 22.5);
        EXPECT_DOUBLE_EQ(m.bel[3][1], 21.5);
        EXPECT_DOUBLE_EQ(m.bel[1][3], 20.9375);
        EXPECT_DOUBLE_EQ(m.bel[4][3], 19.0625);
        // The trapezoid of the XSEC node at every node of the ditch.
        EXPECT_DOUBLE_EQ(m.bottom[3][1], 1.0);
        EXPECT_DOUBLE_EQ(m.sslope[3][1], 1.0);
        // Two sections at node ends 1 and 5: one table per node end between.
        EXPECT_EQ(m.num_xsec_tables, 5);
        ASSERT_EQ(m.num_struct_elems, 1);
        EXPECT_EQ(m.struct_list[1].type, struct_weir);
        EXPECT_DOUBLE_EQ(m.struct_list[1].up_invert, 21.6);

        ASSERT_EQ(m.num_stream_cells, 8);
        EXPECT_EQ(m.max_nodes_per_stream_cell, 2);
        // The fractions of each node of the channel add up to 1.
        std::map<std::pair<int, int>, double> node_share;
        for (int s = 1; s <= m.num_stream_cells; ++s)
          for (int k = 1; k <= m.gst_ncellsingrid[s]; ++k)
            node_share[{m.gst_link[s][k], m.gst_node[s][k]}] += m.gst_pct[s][k];
        EXPECT_EQ(node_share.size(), 7u);
        for (const auto& [pair, share] : node_share)
          EXPECT_NEAR(share, 1.0, 1e-12) << "link " << pair.first << " node " << pair.second;
        EXPECT_EQ(m.gst_gnum[5][2], mask_cell(m, 5, 3));
      },
      [&](const model& m) {
        outlet_volume = m.outlet_vol_run;
        return true;
      });
  expect_closed(r);
  for (const char* line :
       {"  number of trapezoidal links:           1\n", "  number of breakpoint links:            1\n",
        "    max number of xsec in any bp link:     2\n", "  number of hydraulic structure links:   1\n"})
    EXPECT_NE(r.console.find(line), std::string::npos) << line << r.console;
  // Most of the rain leaves through the outlet within the hour.
  EXPECT_GT(outlet_volume, 0.5 * valley_rain_m3);
}

// The pond: the hollow under its first water surface, 0.05 m deep. The
// water of the run is the rain and the pond's first volume: it leaves
// through the outlet or stays on the surface, in the channel and in the
// pond.
TEST_F(ChannelFilesDoc, PondStartsInItsHollowAndKeepsItsWater) {
  double lake_start = 0.0;
  double rain = 0.0;
  double outlet = 0.0;
  const chan_doc_run r = run_chan_doc_project(
      "pond.prj",
      [&](const model& m) {
        ASSERT_EQ(m.num_lakes, 1);
        EXPECT_EQ(m.ltype[1], link_lake);
        EXPECT_EQ(m.numpts[1], 2);
        EXPECT_EQ(m.lake_cells[1], 1);
        EXPECT_EQ(m.lake_mask[static_cast<std::size_t>(mask_cell(m, 2, 3))], 1);
        lake_start = m.lake_volume[1];
      },
      [&](const model& m) {
        rain = m.rain_volume_all;
        outlet = m.outlet_vol_run;
        return true;
      });
  ASSERT_TRUE(r.ended) << r.console;
  EXPECT_FALSE(r.outcome.failed) << r.console;
  EXPECT_NEAR(lake_start, 0.05 * 100.0, 1e-9);
  EXPECT_NEAR(rain, valley_rain_m3, 1e-6);
  EXPECT_GT(outlet, 0.5 * rain);
  const water_balance& b = r.balance;
  EXPECT_NEAR(rain + lake_start, outlet + b.surface_final + b.channel_final + b.lakes_final, 1e-3 * rain) << r.console;
  EXPECT_NE(r.console.find("number of coords for lake #1's search order: 2\n"), std::string::npos) << r.console;
  // The summary counts the pond's first volume: both balances close.
  expect_closed(r);
  EXPECT_LT(std::fabs(r.balance.lake_error), 1e-6 * rain) << r.console;
}

// Under a drizzle (0.01 mm/h for a minute, 0.67 l on the valley) the pond
// holds its 5 m3 below the weir's crest the whole hour: the run and event
// summaries count them at the start and at the end, and close.
TEST_F(ChannelFilesDoc, PondInADrizzleKeepsItsFirstVolumeInTheBalance) {
  write_file("pond.prj", project_with_cards(read_file("pond.prj"), "RAIN_INTENSITY 0.01\nRAIN_DURATION 1\n"));
  const chan_doc_run r = run_chan_doc_project("pond.prj", nullptr);
  ASSERT_TRUE(r.ended) << r.console;
  const water_balance& b = r.balance;
  EXPECT_NEAR(b.storage_init, 5.0, 1e-9) << r.console;
  EXPECT_NEAR(b.lakes_final, 5.0, 1e-3) << r.console;
  EXPECT_NEAR(b.overall_error, 0.0, 1e-9) << r.console;
  EXPECT_NEAR(b.surface_error, 0.0, 1e-9) << r.console;
  EXPECT_NEAR(b.lake_error, 0.0, 1e-9) << r.console;
  const std::string summary = read_file("pond.sum");
  for (const std::string& line : {format_text("%-38s%16.1lf\n", "initial volume in lakes", 5.0),
                                  format_text("%-37s%16.1lf\n", "volume remaining in lakes", 5.0),
                                  format_text("%-48s%14.2lf \n", "Initial volume in perennial lakes", 5.0),
                                  std::string("mass conservation error:                          0.000000 percent\n")})
    EXPECT_NE(summary.find(line), std::string::npos) << line << summary;
}

// The pond started at 22.3 m, below its hollow (22.4 m): it holds nothing
// and no cell at the start. Nothing flows into it from a link above, and
// the rain on the hollow stays on the land until the pond stands above the
// hollow's ground, so the pond stays empty at 22.3 m, the weir (crest
// 22.45 m) passes nothing, the hollow holds its rain as overland water,
// and the balances close. (The rise by volume over one cell's area is
// tested on the lake's cells alone.)
TEST_F(ChannelFilesDoc, PondStartedBelowItsHollowRisesFromItsFirstLevel) {
  std::string pond = doc_.files.at("pond.chn");
  ASSERT_NE(pond.find("INITWSE 22.45\n"), std::string::npos);
  pond.replace(pond.find("INITWSE 22.45\n"), 14, "INITWSE 22.3\n");
  write_file("pond.chn", pond);
  int hollow = 0;
  double most_held = 0.0;     // the most the pond held
  double highest = 0.0;       // its highest level
  double hollow_water = 0.0;  // the hollow's overland water at the end, m
  double rain = 0.0;
  double out = 0.0;  // what left the pond
  const chan_doc_run r = run_chan_doc_project(
      "pond.prj",
      [&](const model& m) {
        hollow = mask_cell(m, 2, 3);
        EXPECT_EQ(m.lake_volume[1], 0.0);
        EXPECT_EQ(m.lake_elev[1], 22.3);
        EXPECT_EQ(m.lake_cells[1], 1);
        EXPECT_EQ(m.lake_mask[static_cast<std::size_t>(hollow)], 0);
      },
      [&](const model& m) {
        rain = m.rain_volume_all;
        most_held = std::max(most_held, m.lake_volume[1]);
        highest = std::max(highest, m.lake_elev[1]);
        EXPECT_EQ(m.lake_mask[static_cast<std::size_t>(hollow)], 0);
        hollow_water = m.ov_depth[static_cast<std::size_t>(hollow)];
        out = m.lake_out_total + m.lake_out_dv[1];
        return true;
      });
  EXPECT_EQ(most_held, 0.0) << r.console;
  EXPECT_EQ(highest, 22.3) << r.console;
  EXPECT_GT(hollow_water, 0.0) << r.console;
  EXPECT_EQ(out, 0.0) << r.console;
  expect_closed(r);
  EXPECT_LT(std::fabs(r.balance.lake_error), 1e-6 * rain) << r.console;
}

// The low pond: started at 22.3 m, below its hollow (22.4 m), behind a weir
// whose crest is 22.35 m, and fed by a ditch from the top row (row 1,
// column 3) under 150 mm/h for 20 minutes. It fills above the crest in its
// hollow and falls back to it through the weir, never dry: the console
// never says it has gone dry, and the balances close.
TEST_F(ChannelFilesDoc, LowPondFallingInItsHollowIsNotDry) {
  std::string pond = doc_.files.at("pond.chn");
  const std::string feeder =
      "LINK 1\nTRAPEZOID\nNODES 2\nDX 10.0\nMANNINGS_N 0.035\nNODE 1\nELEV 23.0\nXSEC\nBOTTOM_WIDTH 1.0\n"
      "SIDE_SLOPE 1.0\nBANKFULL_DEPTH 1.0\nNODE 2\nELEV 22.6\n";
  // Last link first, so that each link is renumbered once.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"LINK 3\nTRAPEZOID\n", "LINK 4\nTRAPEZOID\n"},
                                 {"LINK 2\nSTRUCTURE\n", "LINK 3\nSTRUCTURE\n"},
                                 {"LINK 1\nLAKE\n", feeder + "LINK 2\nLAKE\n"},
                                 {"LINKS 3\n", "LINKS 4\n"},
                                 {"CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 0 1 2\n",
                                  "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 4 1 2\nCONNECT 4 0 1 3\n"},
                                 {"INITWSE 22.45\n", "INITWSE 22.3\n"},
                                 {"MINWSE 22.4\n", "MINWSE 22.2\n"},
                                 {"CREST_LOW_ELEV 22.45\n", "CREST_LOW_ELEV 22.35\n"}}) {
    ASSERT_NE(pond.find(from), std::string::npos) << from;
    pond.replace(pond.find(from), from.size(), to);
  }
  write_file("pond.chn", pond);
  std::string cells = doc_.files.at("pond.gst");
  for (std::size_t at = cells.find("LINKNODE 3 "); at != std::string::npos; at = cells.find("LINKNODE 3 ", at))
    cells.replace(at, 11, "LINKNODE 4 ");
  ASSERT_NE(cells.find("STREAMCELLS 4\n"), std::string::npos);
  cells.replace(cells.find("STREAMCELLS 4\n"), 14, "STREAMCELLS 5\nCELLIJ 1 3\nNUMNODES 1\nLINKNODE 1 1 1.0\n");
  write_file("pond.gst", cells);
  write_file("pond.prj", project_with_cards(read_file("pond.prj"), "RAIN_INTENSITY 150.0\nTOT_TIME 120\n"));

  double most = 0.0;     // the most the pond held
  double least = 0.0;    // the least it held once it had risen above the crest
  int falls = 0;         // updates at which it held less than at the one before
  double before = 0.0;
  const chan_doc_run r = run_chan_doc_project(
      "pond.prj", [&](const model& m) { EXPECT_EQ(m.lake_volume[1], 0.0); },
      [&](const model& m) {
        const double v = m.lake_volume[1];
        if (v < before) ++falls;
        before = v;
        most = std::max(most, v);
        if (most > 5.0) least = least == 0.0 ? v : std::min(least, v);
        return true;
      });
  EXPECT_GT(most, 5.5) << r.console;     // above the crest: 0.05 m over the hollow's 100 m2
  EXPECT_GT(least, 4.9) << r.console;    // back to the crest, never dry
  EXPECT_GT(falls, 20) << r.console;
  EXPECT_EQ(r.console.find("has gone completely dry"), std::string::npos) << r.console;
  expect_closed(r, 0.01);
}

// A lake on a slope: the valley without its hollow, the pond's lake started
// 0.2 m deep on the low cell of a search order that is not sorted by ground
// (row 3, column 3 at 22.5 m comes before row 4, column 2 at 22.3 m) and
// that reaches the cell of row 2, column 3 at 23.0 m. The lake never holds
// less than nothing, and all the water it gives away is water it had.
TEST_F(ChannelFilesDoc, LakeOnASlopeMakesNoWater) {
  std::string elevation = doc_.files.at("elevation.asc");
  const std::string hollow = "23.60 23.30 22.40 23.30 23.60\n";
  ASSERT_NE(elevation.find(hollow), std::string::npos);
  elevation.replace(elevation.find(hollow), hollow.size(), "23.60 23.30 23.00 23.30 23.60\n");
  write_file("elevation.asc", elevation);
  std::string pond = doc_.files.at("pond.chn");
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"INITWSE 22.45\n", "INITWSE 22.2\n"},
                                 {"NUMPTS 2\n2 3 3 3\n", "NUMPTS 7\n4 3 3 3 4 2 4 4 2 3 3 2 3 4\n"}}) {
    ASSERT_NE(pond.find(from), std::string::npos) << from;
    pond.replace(pond.find(from), from.size(), to);
  }
  write_file("pond.chn", pond);
  double lake_start = 0.0;
  double lowest = 0.0;
  double rain = 0.0;
  double outlet = 0.0;
  const chan_doc_run r = run_chan_doc_project(
      "pond.prj", [&](const model& m) { lowest = lake_start = m.lake_volume[1]; },
      [&](const model& m) {
        lowest = std::min(lowest, m.lake_volume[1]);
        rain = m.rain_volume_all;
        outlet = m.outlet_vol_run;
        return true;
      });
  EXPECT_NEAR(lake_start, 0.2 * 100.0, 1e-9);
  EXPECT_GE(lowest, 0.0) << r.console;
  EXPECT_LT(outlet, rain + lake_start) << r.console;
  expect_closed(r);
  EXPECT_LT(std::fabs(r.balance.lake_error), 1e-6 * rain) << r.console;
}

// The pond raised to 22.6 m, so that its second cell (row 3, column 3 at
// 22.5 m) stands beside lower land, and the pond with a search order not
// sorted by ground (row 4, column 2 at 22.3 m, on the valley's slope, after
// row 3, column 3 at 22.5 m), under each overland scheme: the lake gives
// the land only the water it holds, never holds less than nothing, its
// cells hold its volume at its level, and every balance closes.
TEST_F(ChannelFilesDoc, LakeBesideLowerLandGivesOnlyWhatItHolds) {
  struct lake_case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> edits;
    double start_volume;
  };
  const std::vector<lake_case> lakes = {
      {"raised", {{"INITWSE 22.45\n", "INITWSE 22.6\n"}, {"MAXWSE 22.5\n", "MAXWSE 22.7\n"}}, 30.0},
      {"unsorted", {{"NUMPTS 2\n2 3 3 3\n", "NUMPTS 3\n2 3 3 3 4 2\n"}}, 20.0},
  };
  for (const lake_case& c : lakes) {
    for (const char* scheme : {"ade", "ade-pc", "explicit"}) {
      SCOPED_TRACE(std::string(c.what) + " under " + scheme);
      std::string pond = doc_.files.at("pond.chn");
      for (const auto& [from, to] : c.edits) {
        ASSERT_NE(pond.find(from), std::string::npos) << from;
        pond.replace(pond.find(from), from.size(), to);
      }
      write_file("pond.chn", pond);
      write_file("pond.prj", project_with_cards(read_file("pond.prj"), std::string("OVERTYPE ") + scheme + "\n"));
      double lake_start = 0.0;
      double lowest = 0.0;
      double rain = 0.0;
      double outlet = 0.0;
      double worst_mismatch = 0.0;  // between the volume of the last lake update and its cells at its level
      const chan_doc_run r = run_chan_doc_project(
          "pond.prj", [&](const model& m) { lowest = lake_start = m.lake_volume[1]; },
          [&](const model& m) {
            lowest = std::min(lowest, m.lake_volume[1]);
            rain = m.rain_volume_all;
            outlet = m.outlet_vol_run;
            double held = 0.0;
            for (int k = 1; k <= m.num_cells; ++k)
              if (m.lake_mask[static_cast<std::size_t>(k)] == 1)
                held += std::max(m.lake_elev[1] - m.elev[static_cast<std::size_t>(k)], 0.0) * 100.0;
            worst_mismatch = std::max(worst_mismatch, std::fabs(held - m.prevlake_volume[1]));
            return true;
          });
      EXPECT_NEAR(lake_start, c.start_volume, 1e-9);
      EXPECT_GE(lowest, -1e-9) << r.console;
      EXPECT_LT(outlet, rain + lake_start) << r.console;
      EXPECT_LT(worst_mismatch, 1e-6) << r.console;
      expect_closed(r, 0.01);
      EXPECT_LT(std::fabs(r.balance.lake_error), 1e-6 * rain) << r.console;
    }
  }
}

// The sump pump draws from the stream cell of its node (row 6, column 3):
// that cell holds less water than it does in the same run without the pump.
TEST_F(ChannelFilesDoc, PumpDrawsFromTheStreamCellOfItsNode) {
  int pump_cell = 0;
  double with_pump = 0.0;
  const double rain_end = 20.0 / 1440.0;  // days
  double start = 0.0;
  const chan_doc_run r = run_chan_doc_project(
      "ditch.prj",
      [&](const model& m) {
        ASSERT_EQ(m.pump_list.size(), 1u);
        const pump_record& p = *m.pump_list.front();
        EXPECT_EQ(p.pump_by_ts, 0);
        ASSERT_NE(p.elev_series, nullptr);
        EXPECT_EQ(p.elev_series->name, "sump");
        pump_cell = mask_cell(m, 6, 3);
        EXPECT_EQ(p.pump_cell, pump_cell);
        start = m.current_time;
      },
      [&](const model& m) {
        if (m.current_time - start <= rain_end) with_pump = m.ov_depth[static_cast<std::size_t>(pump_cell)];
        return true;
      });
  expect_closed(r);

  // The same ditch without its PUMPTO card.
  std::string ditch = doc_.files.at("ditch.chn");
  const std::string card = "PUMPTO 0 0 ELEV sump\n";
  ASSERT_NE(ditch.find(card), std::string::npos);
  ditch.erase(ditch.find(card), card.size());
  write_file("ditch.chn", ditch);
  double without_pump = 0.0;
  const chan_doc_run plain = run_chan_doc_project("ditch.prj", nullptr, [&](const model& m) {
    if (m.current_time - start <= rain_end) without_pump = m.ov_depth[static_cast<std::size_t>(pump_cell)];
    return true;
  });
  expect_closed(plain);
  ASSERT_GT(without_pump, 0.0);
  EXPECT_LT(with_pump, without_pump);
}

// One pipe from a full-capture inlet to node 3 of the surveyed channel.
TEST_F(ChannelFilesDoc, StormDrainTakesItsCellsWaterToTheChannel) {
  double into_drains = 0.0;
  double drains_to_channel = 0.0;
  const chan_doc_run r = run_chan_doc_project(
      "pipes.prj",
      [](const model& m) {
        EXPECT_EQ(m.num_superlinks, 1);
        EXPECT_EQ(m.num_superjunctions, 2);
        EXPECT_EQ(m.nnodes[1], 1);
        EXPECT_EQ(m.superlink_chan_con_link[2], 3);
        EXPECT_EQ(m.superlink_chan_con_node[2], 3);
        EXPECT_EQ(m.superlink_junc_gnum[1], mask_cell(m, 5, 2));
      },
      [&](const model& m) {
        into_drains = m.vol_ov_to_drains;
        drains_to_channel = m.vol_drains_to_chan;
        return true;
      });
  expect_closed(r, 0.01);  // the drain network's own books differ slightly
  EXPECT_GT(into_drains, 0.0);
  EXPECT_GT(drains_to_channel, 0.5 * into_drains);
  EXPECT_LT(std::fabs(r.balance.drain_error), 0.01 * into_drains) << r.console;
}

// A stream cell of the valley held by an overland boundary (type 2) keeps
// its depth while it trades water with its channel nodes: what it gives
// the channel is water its boundary gives, what the channel spills onto it
// water its boundary takes. Giving: row 6, column 3 (ground 21.0 m, link 3
// nodes 2 and 3) held 5 cm deep. Taking: the ditch's bank lowered to 5 cm,
// row 3, column 3 (link 1 node 3, bed 21.5 m) lowered to 21.6 m, the crest
// of the check weir, and held dry: the water the weir backs up spills onto
// it over the bank.
TEST_F(ChannelFilesDoc, HeldStreamCellBooksWhatItGivesAndTakes) {
  struct held_case {
    const char* what;
    int row;
    double ground;  // the cell's ground, m
    double depth;   // held, m
    bool spill;     // OVERBANK_FLOW with the ditch's bank 5 cm high
  };
  const held_case cases[] = {{"gives", 6, 21.0, 0.05, false}, {"takes", 3, 21.6, 0.0, true}};
  for (const held_case& c : cases) {
    SCOPED_TRACE(c.what);
    write_chan_doc_examples(doc_);
    std::string ids = "north: 80.00\nsouth: 0.00\neast: 50.00\nwest: 0.00\nrows: 8\ncols: 5\n";
    for (int r = 1; r <= 8; ++r)
      ids += r == c.row ? "1 1 2 1 1\n" : "1 1 1 1 1\n";
    write_file("bdy.idx", ids);
    write_file("table.cmt", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"bdy.idx\" Boundaries\n"
                            "OVERLAND_BOUNDARY Boundaries\nNUM_IDS 2\nID  DESCRIPTION  TYPE  VALUE\n" +
                                grid_fixture::table_row(1, "", "0 0") +
                                grid_fixture::table_row(2, "", format_text("2 %.2f", c.ground + c.depth)));
    std::string cards = "MAPPING_TABLE table.cmt\nOV_BOUNDARY\n";
    if (c.spill) {
      cards += "OVERBANK_FLOW\nOVERBANK_MAX_DV 0.5\n";
      std::string elevation = doc_.files.at("elevation.asc");
      const std::string row3 = "23.10 22.80 22.50 22.80 23.10\n";
      ASSERT_NE(elevation.find(row3), std::string::npos);
      elevation.replace(elevation.find(row3), row3.size(), "23.10 22.80 21.60 22.80 23.10\n");
      write_file("elevation.asc", elevation);
      std::string valley = doc_.files.at("valley.chn");
      const std::string bank = "BANKFULL_DEPTH 1.0\n";
      ASSERT_NE(valley.find(bank), std::string::npos);
      valley.replace(valley.find(bank), bank.size(), "BANKFULL_DEPTH 0.05\n");
      write_file("valley.chn", valley);
    }
    write_file("valley.prj", project_with_cards(doc_.files.at("valley.prj"), cards));
    int cell = 0;
    double worst_change = 0.0;  // of the held cell's depth at the end of a pass, once held
    double gained = 0.0;
    double lost = 0.0;
    double spilled = 0.0;  // lateral flow out of the channels
    const chan_doc_run r = run_chan_doc_project(
        "valley.prj", [&](const model& m) { cell = mask_cell(m, c.row, 3); },
        [&](const model& m) {
          if (m.bdy_apply_calls > 0)  // the boundary fills the cell when it is first applied
            worst_change = std::max(worst_change, std::fabs(m.ov_depth[static_cast<std::size_t>(cell)] - c.depth));
          gained = m.bdy_removed_vol;
          lost = m.bdy_added_vol;
          spilled = -m.chan_neg_lat_vol;
          return true;
        });
    expect_closed(r, 0.01);
    EXPECT_LT(worst_change, 1e-9) << r.console;
    if (c.spill) {
      EXPECT_GT(spilled, 1.0) << r.console;  // m3
      EXPECT_GT(lost, 1.0) << r.console;
    } else {
      EXPECT_GT(gained, 1.0) << r.console;
    }
  }
}

// What the page says of mistakes: MAX_NODES is no card of the channel file
// (refused as such), NODES counts at most MAXNODES + 1 node ends, and a grid-stream file
// without its header is refused.
TEST_F(ChannelFilesDoc, MistakesThePageWarnsOf) {
  struct chan_doc_mistake {
    const char* what;
    const char* file;
    const char* from;
    const char* to;
    const char* message;  // "" when the run goes on
  };
  const std::vector<chan_doc_mistake> mistakes = {
      {"MAX_NODES", "valley.chn", "MAXNODES 4\n", "MAX_NODES 4\n",
       "Error: channel file valley.chn (card CHANNEL_INPUT), line 7: \"MAX_NODES\" is not a card of a channel input "
       "file.\n"},
      {"NODES above MAXNODES + 1", "valley.chn", "MAXNODES 4\n", "MAXNODES 3\n",
       "NODES 5 of link 3 is not a node count from 1 to MAXNODES + 1 (4)."},
      {"gst header in lower case", "valley.gst", "GRIDSTREAMFILE\n", "gridstreamfile\n",
       "line 1: the file begins with \"gridstreamfile\", not with the header word GRIDSTREAMFILE"},
  };
  for (const chan_doc_mistake& c : mistakes) {
    SCOPED_TRACE(c.what);
    write_chan_doc_examples(doc_);
    std::string text = doc_.files.at(c.file);
    ASSERT_NE(text.find(c.from), std::string::npos);
    text.replace(text.find(c.from), std::string(c.from).size(), c.to);
    write_file(c.file, text);
    int stream_cells = -1;
    const chan_doc_run r =
        run_chan_doc_project("valley.prj", [&](const model& m) { stream_cells = m.num_stream_cells; });
    if (*c.message != '\0') {
      EXPECT_FALSE(r.ended);
      EXPECT_TRUE(r.outcome.failed);
      EXPECT_NE(r.console.find(c.message), std::string::npos) << r.console;
    } else {
      EXPECT_EQ(stream_cells, 0) << r.console;
    }
  }
}

}  // namespace
