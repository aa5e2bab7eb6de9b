/*
 * Checks the way from elevation and mask maps to a benchmark run: map text is parsed into a grid,
 * a window is cut from it, and the case is written to a folder and run by the model. A small
 * made-up map gives exact results for parsing and cutting, and the bundled catchment is checked
 * for its size and active cells. One test runs the cut for a short time and reads the model's
 * console, summary and hydrograph. The refusals are checked by their exact messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_options.h"
#include "bench/real_terrain.h"
#include "core/errors.h"
#include "run/driver.h"
#include "run/model.h"
#include "tests/validation/validation_support.h"

namespace {

// 4 rows x 5 columns of 10 m; each value names its row and column.
const char* const terrain_small_map =
    "north: 1000.00\nsouth: 960.00\neast: 550.00\nwest: 500.00\nrows: 4\ncols: 5\n"
    "a0 a1 a2 a3 a4\nb0 b1 b2 b3 b4\nc0 c1 c2 c3 c4\nd0 d1 d2 d3 d4\n";

// A file that cannot be opened gives an empty text, which read_text_grid then refuses for its
// missing header, so the calling test stops with that message.
std::string terrain_file_text(const std::string& name) {
  std::ifstream in(std::string(WADRO_SOURCE_DIR) + "/bench/data/jacksboro/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(BenchTerrain, CutKeepsTheWindowsValuesAndMovesTheEdges) {
  bench::text_grid g;
  std::string error;
  ASSERT_TRUE(bench::read_text_grid(terrain_small_map, g, error)) << error;
  // Writing the grid unchanged must give back the same bytes. The cells hold words such as a0, so
  // this also shows that values are kept as text and not turned into numbers.
  EXPECT_EQ(bench::write_text_grid(g), terrain_small_map);

  // A window of 2 x 2 ending at row 2, column 3 (0-based).
  const bench::grid_window w = bench::window_ending_at(2, 3, 2);
  EXPECT_EQ(w.top, 1);
  EXPECT_EQ(w.left, 2);
  EXPECT_EQ(w.rows, 2);
  EXPECT_EQ(w.cols, 2);
  // Each edge moves by 10 m per dropped row or column: one row in the north gives 990, one in the
  // south 970, two columns in the west 520 and one in the east 540.
  const bench::text_grid cut = bench::cut_grid(g, w);
  EXPECT_EQ(bench::write_text_grid(cut),
            "north: 990.00\nsouth: 970.00\neast: 540.00\nwest: 520.00\nrows: 2\ncols: 2\nb2 b3\nc2 c3\n");

  // Clipped at the north and west edges: the corner cell stays the last.
  const bench::grid_window clipped = bench::window_ending_at(1, 0, 3);
  EXPECT_EQ(clipped.top, 0);
  EXPECT_EQ(clipped.left, 0);
  EXPECT_EQ(clipped.rows, 2);
  EXPECT_EQ(clipped.cols, 1);
  EXPECT_EQ(bench::write_text_grid(bench::cut_grid(g, clipped)),
            "north: 1000.00\nsouth: 980.00\neast: 510.00\nwest: 500.00\nrows: 2\ncols: 1\na0\nb0\n");
}

TEST(BenchTerrain, BadMapsAreRefusedNamingTheFault) {
  // Valid edges shared by the later cases, so that reading gets past them and meets the fault in
  // the rows, the columns or the values.
  const std::string head = "north: 20\nsouth: 0\neast: 20\nwest: 0\n";
  struct case_row {
    std::string text;
    std::string error;
  };
  // The value '2O' ends in the letter O, not a zero. The cases run in the order of the map text,
  // from the header's lines to its edges and then the count of values, so each map is sound up to
  // its one fault.
  const std::vector<case_row> cases = {
      {"", "the header has no line 'north: ...' in its place"},
      {"south: 0\nnorth: 20\n", "the header has no line 'north: ...' in its place"},
      {"north: 2O\n", "bad header value '2O' after north:"},
      {head + "rows: 0\ncols: 2\n", "bad header value '0' after rows:"},
      {head + "rows: 2\ncols: 2.5\n", "bad header value '2.5' after cols:"},
      {head + "rows: 100001\ncols: 2\n", "bad header value '100001' after rows:"},
      {"north: 0\nsouth: 20\neast: 20\nwest: 0\nrows: 1\ncols: 1\n5\n", "the header's edges enclose no grid"},
      {head + "rows: 2\ncols: 2\n1 2 3\n", "fewer values than rows x cols (3 of 4)"},
      {head + "rows: 2\ncols: 2\n1 2\n3 4\n5\n", "more values than rows x cols"},
  };
  for (const case_row& c : cases) {
    bench::text_grid g;
    std::string error;
    EXPECT_FALSE(bench::read_text_grid(c.text, g, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// The bundled catchment and its cut are what the benchmark's README says.
TEST(BenchTerrain, BundledCatchmentAndItsCut) {
  bench::text_grid mask, elev;
  std::string error;
  ASSERT_TRUE(bench::read_text_grid(terrain_file_text("creek.msk"), mask, error)) << error;
  ASSERT_TRUE(bench::read_text_grid(terrain_file_text("creek.ele"), elev, error)) << error;
  EXPECT_EQ(mask.rows, 688);
  EXPECT_EQ(mask.cols, 545);
  EXPECT_EQ(elev.rows, mask.rows);
  EXPECT_EQ(elev.cols, mask.cols);
  EXPECT_DOUBLE_EQ((mask.north - mask.south) / mask.rows, 30.0);
  // Mask values are text, so active cells are counted by comparing with "1".
  EXPECT_EQ(std::count(mask.values.begin(), mask.values.end(), "1"), 142520);

  // The same checks run on the whole catchment and on its cut; the whole one uses the mask as
  // read.
  for (const bool cut : {false, true}) {
    const bench::terrain_case t = bench::creek_case(cut);
    const bench::text_grid m = cut ? bench::cut_grid(mask, t.window) : mask;
    const int rows = cut ? 200 : 688, cols = cut ? 200 : 545;
    EXPECT_EQ(m.rows, rows) << t.name;
    EXPECT_EQ(m.cols, cols) << t.name;
    EXPECT_EQ(std::count(m.values.begin(), m.values.end(), "1"), cut ? 35664 : 142520) << t.name;
    // The outlet is active, and in the cut it is the last row and column.
    EXPECT_EQ(m.at(t.outrow - 1, t.outcol - 1), "1") << t.name;
    if (cut) {
      EXPECT_EQ(t.outrow, rows);
      EXPECT_EQ(t.outcol, cols);
    }
    const std::string project = bench::terrain_project(t, m.rows, m.cols, 30.0);
    for (const std::string& card : {"ROWS " + std::to_string(rows), "COLS " + std::to_string(cols),
                                   "OUTROW " + std::to_string(t.outrow), "OUTCOL " + std::to_string(t.outcol),
                                   std::string("GRIDSIZE 30.00"), std::string("TOT_TIME 90"),
                                   std::string("RAIN_DURATION 90")})
      EXPECT_NE(project.find("\n" + card + "\n"), std::string::npos) << t.name << ": " << card;
  }
}

// The cut, written as the benchmark writes it and run for ten minutes of
// its storm: the rain is that on its 35,664 cells of 30 m, the water
// balance closes, and water leaves at the outlet on the cut's edge.
TEST(BenchTerrain, ShortRunOfTheCutDrainsAndClosesItsBalance) {
  const temp_dir folder;
  const std::filesystem::path data = std::filesystem::path(WADRO_SOURCE_DIR) / "bench" / "data" / "jacksboro";
  bench::terrain_case t = bench::creek_case(true);
  // Set before the case is written, so that the project on disk carries the short duration.
  t.minutes = 10;
  std::string error;
  ASSERT_TRUE(bench::write_terrain_case(data, folder.path(), t, error)) << error;
  const std::string project = read_file(folder.file("creek-cut.prj"));
  // The unnamed stream closes at the end of this statement, so the project is complete on disk
  // before the model reads it.
  std::ofstream(folder.file("run.prj")) << bench::project_with_threads(project, bench::thread_choice{"2", 2});
  ASSERT_EQ(validation::run_model(folder.path(), "run.prj"), 0) << read_file(folder.file("console.txt"));

  const std::string console = read_file(folder.file("console.txt"));
  EXPECT_NE(console.find("number of grid cells in watershed: 35664"), std::string::npos) << console;
  // The outlet is on the cut's edge, and every cell is joined to it.
  EXPECT_EQ(console.find("check OUTROW and OUTCOL"), std::string::npos) << console;
  EXPECT_EQ(console.find("not connected to the outlet"), std::string::npos) << console;
  const std::string summary = read_file(folder.file("creek-cut.sum"));
  // 35664 cells of 900 m2 are 32,097,600 m2. Rain of 0.020 m per hour for ten minutes makes
  // 106,992 m3 on them.
  const double rain = 35664 * 30.0 * 30.0 * 0.020 * 10.0 / 60.0;  // m3
  EXPECT_NEAR(validation::value_after(summary, "Total amount of precip="), rain, 0.01);
  const double error_percent = validation::value_after(summary, "Overall mass balance error =");
  // Tested apart from the limit below, so that a value that is not a number prints the summary
  // instead of just a failed comparison.
  ASSERT_FALSE(std::isnan(error_percent)) << summary;
  EXPECT_LE(std::fabs(error_percent), 1e-4);
  EXPECT_GT(validation::value_after(summary, "Total amount of discharge="), 0.0);
  const auto hydrograph = validation::read_series(folder.file("creek-cut.otl"));
  ASSERT_FALSE(hydrograph.empty());
  // The series must reach the full ten minutes, with water still flowing in its last row.
  EXPECT_DOUBLE_EQ(hydrograph.back().first, 10.0);
  EXPECT_GT(hydrograph.back().second, 0.0);
}

// Missing maps or an unwritable folder: a clear refusal, nothing run.
TEST(BenchTerrain, CaseIsRefusedWithoutItsMaps) {
  const temp_dir folder;
  std::string error;
  EXPECT_FALSE(bench::write_terrain_case(folder.path() / "none", folder.path() / "run", bench::creek_case(false), error));
  // The mask is the map named when both are absent, and the message gives its full path.
  EXPECT_EQ(error, "cannot read " + (folder.path() / "none" / "creek.msk").string());

  std::ofstream(folder.file("creek.msk")) << terrain_small_map;
  std::ofstream(folder.file("creek.ele")) << terrain_small_map;
  // The small map is well formed, but its 4 x 5 cells are not the catchment's 688 x 545, so the
  // refusal comes from the grid's shape and not from reading.
  EXPECT_FALSE(bench::write_terrain_case(folder.path(), folder.path() / "run", bench::creek_case(true), error));
  EXPECT_EQ(error, "the maps in " + folder.path().string() + " are not the catchment's grid");
}

}  // namespace
