// docs/input_files.md against the program: every card of the card table that
// names a file or a folder has its row on the page, with a link to a page and
// a heading that exist; and the example files of the page, taken as they
// stand, are read by the program's readers with the values the page says.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/julian.h"
#include "core/time_series.h"
#include "input/bands.h"
#include "input/card_reference.h"
#include "input/cards.h"
#include "input/grid_readers.h"
#include "input/lakes_lowspots.h"
#include "input/replacement.h"
#include "input/soil_tables.h"
#include "input/stream_tables.h"
#include "output/analyzers.h"
#include "output/output_steps.h"
#include "output/xy_io.h"
#include "output/xy_output.h"
#include "overland/lumped_inputs.h"
#include "quality/chan_point_sources.h"
#include "run/model.h"
#include "tests/input/grid_fixture.h"
#include "tests/docs/document_pages.h"
#include "tests/support/stdout_capture.h"

namespace {

namespace fs = std::filesystem;

// The cards of the table whose value is a file or folder name, as the card
// reference says it: the card's own note when it has one (BOUND_TS, a path
// card, names a series), else the path cards and the nutrient cards other
// than the partition coefficients.
std::set<std::string> ifd_file_cards() {
  std::map<std::string, std::string> values;
  for (const card_note& note : card_notes())
    if (!note.values.empty()) values[std::string(note.word)] = std::string(note.values);
  std::set<std::string> cards;
  for (const card_row& row : card_table()) {
    const std::string word(row.word);
    const auto note = values.find(word);
    const bool named = note != values.end()
                           ? note->second.find("file name") != std::string::npos ||
                                 note->second.find("folder name") != std::string::npos
                           : row.kind == card_kind::path ||
                                 (row.kind == card_kind::nutrient && row.family != nutrient_family::k_value);
    if (named) cards.insert(word);
  }
  return cards;
}

// The texts between backquotes.
std::vector<std::string> ifd_quoted(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = text.find('`'); at != std::string::npos; at = text.find('`', at)) {
    const std::size_t end = text.find('`', at + 1);
    if (end == std::string::npos) break;
    out.push_back(text.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return out;
}

// "" when the relative link `target` of docs/input_files.md leads to a file
// and, with a '#', to a heading of it; else what is wrong.
std::string ifd_link_fault(const std::string& target) {
  return documents::link_fault("docs/input_files.md", target);
}

// The targets of the links of a piece of a row.
std::vector<std::string> ifd_link_targets(const std::string& text) {
  std::vector<std::string> targets;
  for (const documents::link& l : documents::page_links(text)) targets.push_back(l.target);
  return targets;
}

TEST(InputFilesDoc, EveryFileCardHasOneRowWithALinkThatLeadsSomewhere) {
  const std::set<std::string> cards = ifd_file_cards();
  ASSERT_GT(cards.size(), 200u);  // the table holds them
  std::map<std::string, int> rows;
  std::istringstream lines(documents::read_page("docs/input_files.md"));
  std::string line;
  bool in_block = false;
  while (std::getline(lines, line)) {
    if (line.rfind("```", 0) == 0) in_block = !in_block;
    if (in_block || line.rfind("| `", 0) != 0) continue;
    const std::size_t first_end = line.find(" | ");
    ASSERT_NE(first_end, std::string::npos) << line;
    // The rows of the index tables link to a layout; the tables of the
    // layouts below them do not.
    const std::vector<std::string> targets = ifd_link_targets(line.substr(first_end));
    if (targets.empty()) continue;
    for (const std::string& target : targets) EXPECT_EQ(ifd_link_fault(target), "") << line;
    for (const std::string& word : ifd_quoted(line.substr(0, first_end))) {
      EXPECT_EQ(cards.count(word), 1u) << word << " is no card that names a file";
      ++rows[word];
    }
  }
  for (const std::string& card : cards) EXPECT_EQ(rows[card], 1) << card << ": rows of docs/input_files.md";
}

TEST(InputFilesDoc, RelativeLinksOfTheInputPagesResolve) {
  for (const char* page : {"docs/input_files.md", "docs/weather_files.md"})
    for (const documents::link& l : documents::page_links(documents::read_page(page)))
      EXPECT_EQ(documents::link_fault(page, l.target), "") << page << ": " << l.target;
}

// --- The examples ------------------------------------------------------------

const std::map<std::string, std::string>& ifd_files() {
  static const std::map<std::string, std::string> files = documents::example_files(documents::read_page("docs/input_files.md"));
  return files;
}

std::string ifd_file(const std::string& name) {
  const auto it = ifd_files().find(name);
  if (it == ifd_files().end()) {
    ADD_FAILURE() << "docs/input_files.md shows no file " << name;
    return "";
  }
  return it->second;
}

class InputFilesExamples : public grid_input_test {
 protected:
  // The page's file, written into the test folder; its path.
  std::string page_file(const std::string& name) { return write(name, ifd_file(name)); }
};

TEST_F(InputFilesExamples, TimeSeriesAbsoluteAndRelative) {
  time_series_store store;
  const std::string out = stdout_of([&] { read_time_series_file(store, page_file("series.ts")); });
  ASSERT_EQ(global_error.fatal, 0) << out;
  const time_series* schedule = find_time_series(store, "schedule");
  const time_series* depth = find_time_series(store, "outlet_depth");
  ASSERT_NE(schedule, nullptr);
  ASSERT_NE(depth, nullptr);
  EXPECT_NEAR(time_series_value(julian_date(2004, 7, 15, 13, 45, 0.0), schedule), 0.025, 1e-6);
  EXPECT_DOUBLE_EQ(time_series_value(julian_date(2004, 7, 16, 0, 0, 0.0), schedule), 0.0);
  // The relative series counts from the run's start.
  const double start = julian_date(2004, 7, 15, 12, 0, 0.0);
  shift_relative_time_series(store, start);
  // (Julian days hold a time to about a tenth of a millisecond.)
  EXPECT_NEAR(time_series_value(start, depth), 0.20, 1e-6);
  EXPECT_NEAR(time_series_value(julian_date(2004, 7, 15, 14, 30, 0.0), depth), 0.45, 1e-6);
  EXPECT_NEAR(time_series_value(julian_date(2004, 7, 15, 13, 15, 0.0), depth), 0.325, 1e-6);
  EXPECT_NEAR(time_series_value(julian_date(2004, 7, 16, 12, 0, 0.0), depth), 0.20, 1e-6);  // a day on
  EXPECT_NEAR(time_series_value(julian_date(2004, 7, 16, 0, 0, 0.0), depth), 0.45 - 0.25 * 9.5 / 21.5, 1e-6);
  EXPECT_DOUBLE_EQ(time_series_value(start, schedule), 0.0);  // absolute series stay
}

TEST_F(InputFilesExamples, CellListsAsDepthPointsAndWells) {
  m->overland_depths_on = 1;
  m->overland_depth_location = page_file("cells.txt");
  ASSERT_TRUE(file_open(m->ov_depth_location_file, m->overland_depth_location, "r"));
  read_fixture_cells();
  ASSERT_EQ(m->overland_depth_row.size(), 3u);
  EXPECT_EQ(m->overland_depth_row[1], 1);
  EXPECT_EQ(m->overland_depth_col[1], 2);
  EXPECT_EQ(m->overland_depth_row[2], 3);
  EXPECT_EQ(m->overland_depth_col[2], 3);

  // The same list as the wells of GW_WELL_LEVEL, with the page's flux table.
  fresh_model();
  m->water_table_on = 1;
  m->gw_on = 1;
  read_fixture_cells();
  m->grid_size = 10.0;
  m->gw_unif_porosity_on = 1;
  m->gw_unif_porosity = 0.3;
  m->gw_unif_hycond_on = 1;
  m->gw_unif_hycond = 3.6;
  m->gw_boundfile = write("gw.bnd", map_text("0 1 1 0\n1 1 1 0\n0 1 1 0\n0 0 0 0\n"));
  ASSERT_TRUE(file_open(m->gw_boundary_file, m->gw_boundfile, "r"));
  m->gw_fluxboundtable_on = 1;
  m->gw_fluxboundtable = page_file("flux.tbl");
  m->gw_well_level_on = 1;
  m->out_well_location = page_file("cells.txt");
  ASSERT_TRUE(file_open(m->well_location_file, m->out_well_location, "r"));
  const std::string out = capture(read_groundwater_inputs);
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(m->gw_well_count, 2);
  EXPECT_EQ(m->well_row[2], 3);
  EXPECT_EQ(m->well_column[2], 3);
  EXPECT_EQ(m->gw_static_cells, 2);
  // 86.4 m3/day out of the 10 m cell at row 1, column 2 (cell 1); 43.2 into
  // the cell at row 3, column 3 (cell 7).
  EXPECT_NEAR(m->gw_static_flux[1], 86.4 / 86400.0 / 100.0, 1e-15);
  EXPECT_NEAR(m->gw_static_flux[7], -43.2 / 86400.0 / 100.0, 1e-15);
}

TEST_F(InputFilesExamples, LowSpotOpensTheEastFaceOfItsCell) {
  file_object f;
  ASSERT_TRUE(file_open(f, page_file("spots.txt"), "r"));
  int count = 0;
  std::vector<lowspot_record> spots;
  ASSERT_TRUE(read_lowspot_file(f, "spots.txt", 4, 4, count, spots));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(spots[1].row, 2);
  EXPECT_EQ(spots[1].col, 2);
  EXPECT_EQ(spots[1].direction, 2);
  EXPECT_DOUBLE_EQ(spots[1].width_fraction, 0.5);
  EXPECT_DOUBLE_EQ(spots[1].elevation, 15.3);
}

TEST_F(InputFilesExamples, ChannelPointInflowsAndTheirChange) {
  file_object f;
  ASSERT_TRUE(file_open(f, page_file("points.txt"), "r"));
  const int nodes_dim = 4;
  const std::vector<int> link_nodes = {0, 3, 2};  // link 1 of 3 nodes, link 2 of 2
  std::vector<int> address;
  std::vector<double> flow(static_cast<std::size_t>(nodes_dim * 3), 0.0);
  block_2d<double> conc;
  chan_point_header header;
  std::string out;
  int result = 0;
  out = stdout_of([&] { result = read_chan_point_sources(f, 0, nodes_dim, link_nodes, address, flow, conc, header); });
  ASSERT_EQ(result, 1) << out;
  EXPECT_EQ(header.num_points, 2);
  EXPECT_EQ(header.num_periods, 1);
  EXPECT_EQ(std::vector<int>(header.first_date, header.first_date + 5), (std::vector<int>{2004, 7, 15, 14, 0}));
  EXPECT_DOUBLE_EQ(flow[static_cast<std::size_t>(nodes_dim * 1 + 3)], 0.5);
  EXPECT_DOUBLE_EQ(flow[static_cast<std::size_t>(nodes_dim * 2 + 2)], -0.1);
  // The change at 14:00, in the order of the POINT lines.
  for (int k = 1; k <= 2; ++k) ASSERT_EQ(read_chan_point_values(f, 0, address[static_cast<std::size_t>(k)], flow, conc), 1);
  EXPECT_DOUBLE_EQ(flow[static_cast<std::size_t>(nodes_dim * 1 + 3)], 1.5);
  EXPECT_DOUBLE_EQ(flow[static_cast<std::size_t>(nodes_dim * 2 + 2)], 0.0);
}

TEST_F(InputFilesExamples, AnalyzerLineSetsItsWatch) {
  auto owned = std::make_unique<model>();
  model& net = *owned;
  net.num_links = 1;
  net.nx = {0, 3};
  net.nodes_dim = 4;
  const std::string path = page_file("watch.anl");
  const std::string out = stdout_of([&] { read_analyzer_file(net, path); });
  ASSERT_EQ(global_error.fatal, 0) << out;
  ASSERT_EQ(net.analyzers.count, 1) << out;
  const analyzer& a = *net.analyzers.head;
  EXPECT_EQ(a.event_mask, analyzer_event_step | analyzer_event_finish);
  EXPECT_EQ(a.op_code, 1);  // ">"
  EXPECT_DOUBLE_EQ(a.threshold, 0.5);
  EXPECT_EQ(a.report_modes, analyzer_mode_count | analyzer_mode_file);
  EXPECT_DOUBLE_EQ(a.interval_days * 86400.0, 600.0);
  EXPECT_EQ(a.report_name, "deep_nodes.txt");
  net.analyzers.release();
}

TEST_F(InputFilesExamples, XyPointsAndOverlandDepthInput) {
  xy_output xy;
  xy.points_file = page_file("xy_points.txt");
  ASSERT_TRUE(read_xy_out_points(xy));
  ASSERT_EQ(xy.points.size(), 2u);
  EXPECT_DOUBLE_EQ(xy.points[1].x, 75.0);
  EXPECT_DOUBLE_EQ(xy.points[1].y, 45.0);
  EXPECT_EQ(xy.points[1].id, 2);

  xy_input_record input;
  time_series_store series;
  const std::string path = page_file("xy_ovdep.txt");
  const std::string out = stdout_of([&] { read_xy_bdy_file(input, series, path, "overland", "XY_OV_DEPTH", 1); });
  ASSERT_TRUE(input.left_off.empty()) << out;
  ASSERT_EQ(input.ovpts.size(), 2u);
  EXPECT_EQ(input.ovpts[0].id, 3);
  EXPECT_EQ(input.ovpts[1].id, 5);
  EXPECT_NEAR(time_series_value(julian_date(2004, 7, 15, 12, 30, 0.0), input.ovpts[0].series), 0.175, 1e-6);
  EXPECT_NEAR(time_series_value(julian_date(2004, 7, 15, 13, 0, 0.0), input.ovpts[1].series), 0.05, 1e-6);
}

TEST_F(InputFilesExamples, SnowBandsByElevation) {
  read_fixture_cells();  // cells 1 to 7 at 11 to 17 m
  m->long_term = 1;
  m->nwsrfs_elev_snow_on = 1;
  m->nwsrfs_elev_snow = page_file("bands.txt");
  m->nwsrfs_mf_max_on = 1;  // a card keeps its value in every band
  m->run_params.nwsrfs_mf_max = 1.2;
  const std::string out = capture(read_snow_bands);
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_DOUBLE_EQ(m->MF_Min[3], 0.2);  // 13 m
  EXPECT_DOUBLE_EQ(m->MF_Min[5], 0.3);  // 15 m
  EXPECT_DOUBLE_EQ(m->snow_precip_factor[5], 1.1);
  EXPECT_DOUBLE_EQ(m->MF_Max[1], 1.2);
  EXPECT_DOUBLE_EQ(m->MF_Max[7], 1.2);
}

TEST_F(InputFilesExamples, SacramentoParameters) {
  m->sacramento = page_file("sac.par");
  file_object f;
  ASSERT_TRUE(file_open(f, m->sacramento, "r"));
  testing::internal::CaptureStderr();
  read_sacramento_input(f, *m);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(global_error.fatal, 0) << err;
  EXPECT_TRUE(err.empty()) << err;  // nothing to repair
  EXPECT_EQ(m->sac.num_basins, 1);
  EXPECT_DOUBLE_EQ(m->sac.uztwm, 50.0);
  EXPECT_DOUBLE_EQ(m->sac.uztwc, 25.0);  // half of the capacity
  EXPECT_DOUBLE_EQ(m->sac.lzfpc, 24.0);
  EXPECT_DOUBLE_EQ(m->sac.lzpk, 0.01);
}

TEST_F(InputFilesExamples, LayeredSoilFile) {
  file_object f;
  ASSERT_TRUE(file_open(f, page_file("soil_layers.txt"), "r"));
  std::vector<soil_type_record> types;
  const std::string out = stdout_of([&] { read_layered_soil_file(f, types); });
  ASSERT_EQ(global_error.fatal, 0) << out;
  ASSERT_GE(types.size(), 8u);
  const soil_type_record& t = types[7];
  EXPECT_DOUBLE_EQ(t.ks[1], 1.2);
  EXPECT_DOUBLE_EQ(t.theta_s[2], 0.42);
  EXPECT_DOUBLE_EQ(t.thickness[2], 50.0);
  EXPECT_DOUBLE_EQ(t.theta_init[3], 0.32);
}

TEST_F(InputFilesExamples, StreamMapGivesEveryNodeItsLinksValue) {
  const std::string path = page_file("no3.smap");
  const std::vector<int> nx = {0, 2, 3, 1};
  const int max_nodes = 3;
  std::vector<double> values(static_cast<std::size_t>(4 * (max_nodes + 1)), -1.0);
  ASSERT_EQ(read_stream_map(path, 3, max_nodes, nx, nullptr, values, stream_map_reals), 0);
  EXPECT_DOUBLE_EQ(values[1 * (max_nodes + 1) + 2], 1.5);
  EXPECT_DOUBLE_EQ(values[2 * (max_nodes + 1) + 3], 2.0);
  EXPECT_DOUBLE_EQ(values[3 * (max_nodes + 1) + 1], 0.8);
}

TEST_F(InputFilesExamples, ReplacementKeysInALaterLine) {
  replacement_state r;
  const std::string keys = page_file("keys.txt");
  const std::string values = page_file("values.txt");
  const std::string out = stdout_of([&] {
    ASSERT_EQ(read_replace_params(r, keys), 0);
    ASSERT_EQ(read_replace_values(r, values), 0);
  });
  std::string line = "MANNING_N [MANNING]";
  r.apply(line);
  EXPECT_EQ(line, "MANNING_N 0.045") << out;
  line = "SOIL_TYPE_MAP [SOILS]";
  r.apply(line);
  EXPECT_EQ(line, "SOIL_TYPE_MAP soils_wet.idx");
}

}  // namespace

namespace {

// The first code block after a heading of a page.
std::string ifd_block_after(const std::string& page, const std::string& heading) {
  const std::size_t at = page.find("\n" + heading + "\n");
  if (at == std::string::npos) return "";
  const std::size_t open = page.find("\n```", at);
  const std::size_t start = page.find('\n', open + 1);
  const std::size_t close = page.find("\n```", start);
  if (open == std::string::npos || start == std::string::npos || close == std::string::npos) return "";
  return page.substr(start + 1, close - start);
}

// The overland lake file as docs/channel_files.md shows it: two lakes, the
// second with the volume the reader passes over.
TEST_F(InputFilesExamples, OverlandLakeFileGivesEachLakeItsFirstLevel) {
  const std::string text = ifd_block_after(documents::read_page("docs/channel_files.md"), "## Overland lakes");
  ASSERT_NE(text.find("WADRO_OVERLAND_LAKE_FILE"), std::string::npos) << text;
  file_object f;
  ASSERT_TRUE(file_open(f, write("lakes.dat", text), "r"));
  std::vector<lake_record> lakes;
  const std::string out = stdout_of([&] { EXPECT_TRUE(read_lake_file(f, 1, 2, lakes, "lakes.dat")); });
  ASSERT_EQ(global_error.fatal, 0) << out;
  ASSERT_EQ(lakes.size(), 3u);
  EXPECT_DOUBLE_EQ(lakes[1].wse, 27.5);
  EXPECT_DOUBLE_EQ(lakes[2].wse, 31.25);
}

}  // namespace
