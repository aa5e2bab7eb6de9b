// Channel lakes over the cells: a lake takes and releases cells as its
// volume changes, by its rating curve or cell by cell along its search order.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "channel/lake_cells.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "input/grid_map.h"
#include "run/clock.h"
#include "run/model.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double cell_area = 100.0;  // cells of 10 m

// A grid of rows x cols cells of 10 m, all in the watershed and numbered row
// by row, ground 0 and no water, with `lakes` channel lakes that have no
// search order yet.
std::unique_ptr<model> lake_grid(int rows, int cols, int lakes) {
  auto m = std::make_unique<model>();
  m->rows = m->grid_rows = rows;
  m->cols = m->grid_cols = cols;
  m->grid_size = 10.0;
  m->num_cells = rows * cols;
  m->mask.assign(mask_elements(rows, cols), 0);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) m->mask[mask_index(r, c, cols)] = (r - 1) * cols + c;
  const auto cells = static_cast<std::size_t>(m->num_cells) + 1;
  m->elev.assign(cells, 0.0);
  m->ov_depth.assign(cells, 0.0);
  m->lake_mask.assign(cells, 0);
  m->new_flooded_grid.assign(cells, 0);
  m->lakes_on = 1;
  m->num_lakes = lakes;
  const auto per_lake = static_cast<std::size_t>(lakes) + 2;
  for (std::vector<double>* v : {&m->lake_volume, &m->prevlake_volume, &m->lake_elev, &m->lake_area, &m->lake_in_dv,
                                 &m->lake_out_dv})
    v->assign(per_lake, 0.0);
  for (std::vector<int>* v : {&m->lake_cells, &m->numpts, &m->yes_static_lake, &m->yes_defined_curve_lake, &m->numrate})
    v->assign(per_lake, 0);
  m->lake_search.assign(per_lake, {});
  return m;
}

int cell_of(const model& m, int u, int p) {
  const auto [r, c] = m.lake_search[static_cast<std::size_t>(u)][static_cast<std::size_t>(p - 1)];
  return (r - 1) * m.cols + c;
}

// Lake u searches along grid row `row`, columns 1..cols in order, over
// ground rising by 0.5 m a cell from `ground`; the cells hold 0.01 m of
// water more for each position (none at position 1).
void search_row(model& m, int u, int row, double ground) {
  auto& cells = m.lake_search[static_cast<std::size_t>(u)];
  cells.clear();
  for (int c = 1; c <= m.cols; ++c) cells.emplace_back(row, c);
  m.numpts[static_cast<std::size_t>(u)] = m.cols;
  for (int p = 1; p <= m.cols; ++p) {
    const auto c = static_cast<std::size_t>(cell_of(m, u, p));
    m.elev[c] = ground + 0.5 * (p - 1);
    m.ov_depth[c] = 0.01 * (p - 1);
  }
}

// Lake u without a curve at `level` over its first n search positions.
void fill_lake(model& m, int u, double level, int n) {
  const auto k = static_cast<std::size_t>(u);
  double volume = 0.0;
  for (int p = 1; p <= n; ++p) {
    const auto c = static_cast<std::size_t>(cell_of(m, u, p));
    m.lake_mask[c] = u;
    m.ov_depth[c] = 0.0;
    volume += (level - m.elev[c]) * cell_area;
  }
  m.lake_elev[k] = level;
  m.lake_cells[k] = n;
  m.lake_volume[k] = m.prevlake_volume[k] = volume;
  m.lake_area[k] = n * cell_area;
}

// Lake 1 of the curve cases: levels 100..103 m hold 0, 100, 400, 900 m3
// over 50, 150, 450, 550 m2.
void give_curve(model& m) {
  const double e[] = {100.0, 101.0, 102.0, 103.0};
  const double v[] = {0.0, 100.0, 400.0, 900.0};
  const double a[] = {50.0, 150.0, 450.0, 550.0};
  for (block_2d<double>* t : {&m.lake_rate_elev, &m.lake_rate_volume, &m.lake_rate_area}) t->reset(m.num_lakes + 1, 4);
  for (int r = 1; r <= 4; ++r) {
    m.lake_rate_elev[1][r] = e[r - 1];
    m.lake_rate_volume[1][r] = v[r - 1];
    m.lake_rate_area[1][r] = a[r - 1];
  }
  m.numrate[1] = 4;
  m.yes_defined_curve_lake[1] = 1;
}

std::vector<int> row_of(const std::vector<int>& cell_values, int first, int count) {
  return std::vector<int>(cell_values.begin() + first, cell_values.begin() + first + count);
}

std::string update(model& m) {
  return stdout_of([&] { update_lake_cells(m); });
}

// Updates lake 1 and checks what a case expects of it: the message, the
// level, the cells and their area, the water held (the difference booked
// as the lake's inflow) and the lake numbers of the first `cols` cells.
template <class Case>
void expect_update(model& m, const Case& c, int cols) {
  EXPECT_EQ(update(m), c.text);
  EXPECT_NEAR(m.lake_elev[1], c.level, 1e-9);
  EXPECT_EQ(m.lake_cells[1], c.cells);
  EXPECT_DOUBLE_EQ(m.lake_area[1], c.cells * cell_area);
  EXPECT_NEAR(m.lake_volume[1], c.held, 1e-9);
  EXPECT_NEAR(m.lake_in_dv[1], c.held - c.volume, 1e-12);
  EXPECT_EQ(row_of(m.lake_mask, 1, cols), c.lake_mask);
}

const std::string dry_notice =
    "Lake 1 has gone completely dry and has no inundated overland flow cells \n"
    "WADRO will proceed assuming there is one cell inundated \n"
    "Consider increasing the initial water surface elevation, or using the static lake option \n";

const std::string merge_lines =
    "Your lake has potentially merged with another lake.....\n"
    "Current WADRO formulation is not up for this. Will be soon.\n"
    "WADRO Terminating.\n";

const std::string extent_warning =
    "\nWarning: Lake #1 has reached your specified maximum areal extent\n"
    "This likely means you should increase the maximum water surface elevation\n"
    "The last grid cell coordinates defined in your input file are: [1][5] \n\n";

class LakeCells : public testing::Test {
 protected:
  void SetUp() override { global_error = error_record{}; }
  void TearDown() override { global_error = error_record{}; }
};

// Lake 1 searches the five cells of row 1, ground 100, 100.5, 101, 101.5,
// 102 m; the cells outside the lake hold 0.01 m of water per position.
// Whatever the path, the lake ends holding (level - ground) x area over its
// cells.
TEST_F(LakeCells, LakeWithoutCurveRisesAndFallsCellByCell) {
  struct lake_case {
    const char* what;
    double start_level;
    int start_cells;
    double volume;  // the lake's new volume, m3
    double level;
    int cells;
    double held;  // the volume after the update, with the water of taken cells
    std::vector<int> lake_mask;
    std::vector<int> flooded;
    std::string text;
  };
  const std::vector<lake_case> cases = {
      {"a rise below the next cell's ground", 100.25, 1, 40.0, 100.4, 1, 40.0, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, ""},
      {"rising takes a cell and its water", 100.25, 1, 105.0, 100.78, 2, 106.0, {1, 1, 0, 0, 0}, {0, 1, 0, 0, 0},
       "Lake 1 is taking cell 2 with depth 0.010000\n"},
      {"rising through two cells", 100.25, 1, 225.0, 101.26, 3, 228.0, {1, 1, 1, 0, 0}, {0, 1, 1, 0, 0},
       "Lake 1 is taking cell 2 with depth 0.010000\nLake 1 is taking cell 3 with depth 0.020000\n"},
      {"falling releases a cell", 101.25, 3, 60.0, 100.55, 2, 60.0, {1, 1, 0, 0, 0}, {0, 0, -1, 0, 0},
       "Removing cell 3 from lake\n"},
      {"falling through all cells keeps one", 100.75, 2, 0.0, 100.0, 1, 0.0, {1, 0, 0, 0, 0}, {0, -1, 0, 0, 0},
       "Removing cell 2 from lake\n" + dry_notice},
      {"no change", 101.25, 3, 225.0, 101.25, 3, 225.0, {1, 1, 1, 0, 0}, {0, 0, 0, 0, 0}, ""},
  };
  for (const lake_case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = lake_grid(2, 5, 1);
    search_row(*m, 1, 1, 100.0);
    fill_lake(*m, 1, c.start_level, c.start_cells);
    m->new_flooded_grid[8] = 1;  // left over from an earlier update
    m->lake_volume[1] = c.volume;
    expect_update(*m, c, 5);
    EXPECT_EQ(m->prevlake_volume[1], m->lake_volume[1]);
    EXPECT_EQ(row_of(m->new_flooded_grid, 1, 10), [&] {
      std::vector<int> all = c.flooded;
      all.resize(10, 0);
      return all;
    }());
    for (int k = 1; k <= 5; ++k) {
      if (c.flooded[static_cast<std::size_t>(k - 1)] == 0) continue;
      EXPECT_EQ(m->ov_depth[static_cast<std::size_t>(k)], 0.0) << "cell " << k;  // taken or released: no overland water
    }
    // Within the lake the level stands at or above the ground of every
    // cell, and the lake's cells hold its volume.
    double held = 0.0;
    for (int k = 1; k <= 5; ++k) {
      if (m->lake_mask[static_cast<std::size_t>(k)] == 1) {
        EXPECT_GE(m->lake_elev[1], m->elev[static_cast<std::size_t>(k)]) << "cell " << k;
        held += (m->lake_elev[1] - m->elev[static_cast<std::size_t>(k)]) * cell_area;
      }
    }
    EXPECT_NEAR(held, m->lake_volume[1], 1e-9);
    EXPECT_EQ(global_error.fatal, 0);
  }
}

// Cells at or above a falling lake's level hold none of its water: they
// leave the lake and the level does not rise to their ground. Search order
// of row 1: ground 100, 100.5 and 101 m.
TEST_F(LakeCells, FallingLakeLeavesDryCellsWithoutRising) {
  struct dry_case {
    const char* what;
    double start_level;
    int start_cells;
    double start_volume;
    double volume;
    double level;
    int cells;
  };
  const std::vector<dry_case> cases = {
      // 75 m3 on the first cell, 25 on the second: at 100.4 m over one cell.
      {"a dry last position", 100.75, 3, 100.0, 40.0, 100.4, 1},
  };
  for (const dry_case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = lake_grid(1, 3, 1);
    search_row(*m, 1, 1, 100.0);
    fill_lake(*m, 1, c.start_level, c.start_cells);
    m->lake_volume[1] = m->prevlake_volume[1] = c.start_volume;
    m->lake_volume[1] = c.volume;
    update(*m);
    EXPECT_NEAR(m->lake_elev[1], c.level, 1e-9);
    EXPECT_EQ(m->lake_cells[1], c.cells);
    EXPECT_EQ(global_error.fatal, 0);
  }
}

// A lake started at 99.8 m, below the ground of all its cells (row 1:
// 100, 100.5, 101 m; the first cell holds 0.03 m of rain, the second
// 0.01 m), holds nothing at the start and one cell's area: its volume
// stands over that area from its first level. It takes its first cell, and
// that cell's water, only once it stands above the cell's ground, and gives
// the cell back when it falls below it again.
TEST_F(LakeCells, LakeStartedBelowItsCellsRisesFromItsFirstLevel) {
  struct low_case {
    const char* what;
    double start_volume;  // held at the start of the update, first cell taken above 100 m
    double volume;
    double level;
    int cells;
    double held;
    std::vector<int> lake_mask;
    std::string text;
  };
  const std::vector<low_case> cases = {
      {"a rise below the first cell's ground", 0.0, 10.0, 99.9, 1, 10.0, {0, 0, 0}, ""},
      {"a rise to the first cell's ground", 0.0, 20.0, 100.0, 1, 20.0, {0, 0, 0}, ""},
      {"a rise over the first cell takes it and its water", 0.0, 30.0, 100.13, 1, 33.0, {1, 0, 0},
       "Lake 1 is taking cell 1 with depth 0.030000\n"},
      {"a rise over the second cell", 0.0, 80.0, 100.57, 2, 84.0, {1, 1, 0},
       "Lake 1 is taking cell 1 with depth 0.030000\nLake 1 is taking cell 2 with depth 0.010000\n"},
      {"a fall below the first cell's ground gives it back", 33.0, 10.0, 99.9, 1, 10.0, {0, 0, 0},
       "Removing cell 1 from lake\n"},
      // Water in the hollow is no dry lake: no notice.
      {"a fall in the lake's own hollow", 10.0, 4.0, 99.84, 1, 4.0, {0, 0, 0}, ""},
      {"a fall to nothing in the hollow", 10.0, 0.0, 99.8, 1, 0.0, {0, 0, 0}, dry_notice},
      {"a fall from the first cell to nothing", 33.0, 0.0, 99.8, 1, 0.0, {0, 0, 0},
       "Removing cell 1 from lake\n" + dry_notice},
  };
  for (const low_case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = lake_grid(1, 3, 1);
    search_row(*m, 1, 1, 100.0);
    m->initwse.assign(3, 99.8);
    m->ov_depth[1] = 0.03;
    // As the set-up leaves it: no cell, nothing held, one cell's area.
    m->lake_cells[1] = 1;
    m->lake_area[1] = cell_area;
    m->lake_elev[1] = 99.8 + c.start_volume / cell_area;
    m->lake_volume[1] = m->prevlake_volume[1] = c.start_volume;
    if (m->lake_elev[1] > 100.0) {
      m->lake_mask[1] = 1;
      m->ov_depth[1] = 0.0;
    }
    m->lake_volume[1] = c.volume;
    expect_update(*m, c, 3);
    // The first cell keeps its rain until the lake takes it.
    if (c.lake_mask[0] == 0 && c.start_volume == 0.0) {
      EXPECT_DOUBLE_EQ(m->ov_depth[1], 0.03);
    }
    EXPECT_EQ(global_error.fatal, 0);
  }
}

// The notice of a lake gone dry comes once per drying: the low lake of the
// case above falls in its hollow (no notice: it holds water), empties (the
// notice), slips a round-off below nothing and passes a trickle of 0.05 m3
// (no second notice: it has not filled a millimetre over its cell's 100 m2),
// fills and empties again (the notice again).
TEST_F(LakeCells, DryNoticeComesOncePerDrying) {
  auto m = lake_grid(1, 3, 1);
  search_row(*m, 1, 1, 100.0);
  m->initwse.assign(3, 99.8);
  m->lake_cells[1] = 1;
  m->lake_area[1] = cell_area;
  m->lake_elev[1] = 99.9;
  m->lake_volume[1] = m->prevlake_volume[1] = 10.0;
  const std::vector<std::pair<double, std::string>> steps = {
      {7.88, ""}, {3.0, ""}, {0.0, dry_notice}, {-1e-12, ""}, {0.0, ""},
      {0.05, ""}, {0.0, ""}, {5.0, ""}, {2.0, ""}, {0.0, dry_notice},
  };
  for (const auto& [volume, text] : steps) {
    SCOPED_TRACE(volume);
    m->lake_volume[1] = volume;
    EXPECT_EQ(update(*m), text);
    EXPECT_EQ(m->lake_cells[1], 1);
    EXPECT_EQ(m->lake_mask[1], 0);
  }
  EXPECT_EQ(global_error.fatal, 0);
}


TEST_F(LakeCells, LakeWithCurveTakesTheLevelAndAreaFromIt) {
  struct curve_case {
    const char* what;
    bool is_static;
    double start_volume;
    int start_cells;
    double volume;
    double level;
    double area;
    int cells;
    double held;
    std::vector<int> lake_mask;
    std::vector<int> flooded;
    std::string text;
  };
  const std::string outside = "Error: lake 1: the value lies outside its rating curve; 0 is used.\n";
  const std::vector<curve_case> cases = {
      {"rising takes the free cells more than 1e-7 below the level", false, 100.0, 2, 250.0, 101.5, 300.0, 3, 252.0,
       {1, 1, 1, 0, 0}, {0, 0, 1, 0, 0}, "Lake 1 is taking cell 3 with depth 0.020000\n"},
      {"falling releases the cells above the level", false, 250.0, 3, 50.0, 100.5, 100.0, 2, 50.0, {1, 1, 0, 0, 0},
       {0, 0, -1, 0, 0}, "Removing cell 3 from lake 1 \n"},
      {"a static lake keeps its cells but follows the curve", true, 100.0, 2, 250.0, 101.5, 300.0, 2, 250.0,
       {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, ""},
      {"a static lake falling keeps its cells", true, 250.0, 3, 50.0, 100.5, 100.0, 3, 50.0, {1, 1, 1, 0, 0},
       {0, 0, 0, 0, 0}, ""},
      {"a volume beyond the curve gives 0 and the error line", false, 100.0, 2, 1000.0, 0.0, 0.0, 2, 1000.0,
       {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, outside + outside},
  };
  for (const curve_case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = lake_grid(1, 5, 1);
    search_row(*m, 1, 1, 100.0);
    give_curve(*m);
    fill_lake(*m, 1, 0.0, c.start_cells);
    m->yes_static_lake[1] = c.is_static ? 1 : 0;
    m->lake_volume[1] = m->prevlake_volume[1] = c.start_volume;
    m->lake_volume[1] = c.volume;
    EXPECT_EQ(update(*m), c.text);
    EXPECT_NEAR(m->lake_elev[1], c.level, 1e-9);
    EXPECT_NEAR(m->lake_area[1], c.area, 1e-9);
    EXPECT_EQ(m->lake_cells[1], c.cells);
    EXPECT_NEAR(m->lake_volume[1], c.held, 1e-9);
    EXPECT_EQ(m->prevlake_volume[1], m->lake_volume[1]);
    EXPECT_EQ(row_of(m->lake_mask, 1, 5), c.lake_mask);
    EXPECT_EQ(row_of(m->new_flooded_grid, 1, 5), c.flooded);
  }
}

// A lake that has used its five positions rises over its area; the run
// warns once, on the console and in the summary file, and the next run
// warns again.
TEST_F(LakeCells, LakeAtItsLastPositionWarnsOncePerRun) {
  temp_dir dir;
  auto full_lake = [&](const std::string& summary) {
    auto m = lake_grid(1, 5, 1);
    search_row(*m, 1, 1, 100.0);
    fill_lake(*m, 1, 102.5, 5);
    EXPECT_TRUE(file_open(m->summary_file, dir.file(summary), "w"));
    return m;
  };
  auto m = full_lake("first.sum");
  m->lake_volume[1] += 250.0;
  EXPECT_EQ(update(*m), extent_warning);
  EXPECT_DOUBLE_EQ(m->lake_elev[1], 103.0);
  EXPECT_EQ(m->lake_cells[1], 5);
  m->lake_volume[1] += 250.0;
  EXPECT_EQ(update(*m), "");
  EXPECT_DOUBLE_EQ(m->lake_elev[1], 103.5);
  file_close(m->summary_file);
  EXPECT_EQ(read_file(dir.file("first.sum")), extent_warning);

  auto next = full_lake("second.sum");
  next->super_quiet_on = 1;  // a quiet run keeps it off the console only
  next->lake_volume[1] += 250.0;
  EXPECT_EQ(update(*next), "");
  file_close(next->summary_file);
  EXPECT_EQ(read_file(dir.file("second.sum")), extent_warning);
  EXPECT_EQ(next->lake_extent_warned, 1);
}

// The warning belongs between the lines the lake printed before and after
// it reached its last position, and a quiet run prints neither.
TEST_F(LakeCells, ExtentWarningKeepsItsPlaceAmongTheLakesLines) {
  auto m = lake_grid(1, 5, 1);
  search_row(*m, 1, 1, 100.0);
  fill_lake(*m, 1, 101.75, 4);
  m->lake_volume[1] += 500.0;  // takes cell 5, then rises over the five cells
  EXPECT_EQ(update(*m), "Lake 1 is taking cell 5 with depth 0.040000\n" + extent_warning);
  EXPECT_NEAR(m->lake_elev[1], 102.0 + (500.0 + 4.0 - 0.25 * 400.0) / 500.0, 1e-9);

  auto quiet = lake_grid(1, 5, 1);
  search_row(*quiet, 1, 1, 100.0);
  fill_lake(*quiet, 1, 100.25, 1);
  quiet->super_quiet_on = 1;
  quiet->lake_volume[1] += 100.0;
  EXPECT_EQ(update(*quiet), "");
  EXPECT_EQ(quiet->lake_mask[2], 1);
}

// Lake 1 (cells 1, 2, 3) and lake 2 (cells 5, 4, 3) share cell 3, which
// lake 2 holds. Lake 1 rises, takes cell 2 and reaches cell 3: the run
// stops with 4000 after lake 1's lines, and lake 2 is not updated.
TEST_F(LakeCells, LakeReachingAnotherLakesCellStopsTheRun) {
  auto m = lake_grid(1, 5, 2);
  search_row(*m, 1, 1, 100.0);
  m->lake_search[1].resize(3);
  m->numpts[1] = 3;
  m->lake_search[2] = {{1, 5}, {1, 4}, {1, 3}};
  m->numpts[2] = 3;
  m->elev[5] = m->elev[4] = 100.0;
  fill_lake(*m, 2, 101.25, 3);
  m->lake_volume[2] += 500.0;  // would take nothing of lake 1's, but is never reached
  fill_lake(*m, 1, 100.25, 1);
  m->lake_volume[1] += 200.0;
  EXPECT_EQ(update(*m), "Lake 1 is taking cell 2 with depth 0.010000\n" + merge_lines + "\n");
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(m->lake_search_shared, 1);
  EXPECT_EQ(row_of(m->lake_mask, 1, 5), (std::vector<int>{1, 1, 2, 2, 2}));
  EXPECT_DOUBLE_EQ(m->lake_elev[2], 101.25);
  EXPECT_EQ(m->prevlake_volume[2], (1.25 + 1.25 + 0.25) * cell_area);
  // Lake 1 keeps the water of the cell it took.
  EXPECT_DOUBLE_EQ(m->lake_volume[1], 25.0 + 200.0 + 1.0);
}

// Two constituents and three sediment classes (1 and 2 fine, 3 sand) on
// the cells of a lake grid: cell c holds 10 c g of constituent 1 and 100 c g
// of constituent 2, and 0.001 c k m3 of class k in suspension; the sand has
// 0.5 m3 deposited. Class 0 holds the sums of the classes.
void give_cells_load(model& m) {
  const int cells = m.num_cells;
  m.any_con_trans = 1;
  m.num_contam = 2;
  for (array_2d<double>* t : {&m.contam_mass, &m.contam_conc}) {
    t->set_row_len(cells);
    t->push_row(nullptr);
    t->push_row(nullptr);
  }
  m.lake_ov_inflow_mass.reset(2, m.num_lakes);
  m.sed.soil_erosion = 1;
  m.sed.num_sed_classes = 3;
  m.sand = {0, 0, 0, 1};
  m.sed_params = std::make_unique<ov_sediment_record>();
  m.sed_params->vol_sed.reset(cells, 3, 4);
  m.sed_vol_overland_to_lake.reset(m.num_lakes, 3);
  block_3d<double>& v = m.sed_params->vol_sed;
  for (int c = 1; c <= cells; ++c) {
    for (int con = 1; con <= 2; ++con) {
      m.contam_mass[con][c] = (con == 1 ? 10.0 : 100.0) * c;
      m.contam_conc[con][c] = 5.0;
    }
    for (int k = 1; k <= 3; ++k) {
      v[c][k][sed_slot::suspended] = 0.001 * c * k;
      v[c][0][sed_slot::suspended] += 0.001 * c * k;
    }
    v[c][3][sed_slot::deposited] = v[c][0][sed_slot::deposited] = 0.5;
  }
}

// A cell the lake takes gives the lake its dissolved constituents and its
// suspended sediment with its water, whether or not it holds water; the
// sand also settles on its surface. The cells it does not take keep
// theirs, and nothing is made or lost.
TEST_F(LakeCells, TakenCellGivesItsConstituentsAndSedimentToTheLake) {
  struct load_case {
    const char* what;
    bool curve;
    std::vector<int> taken;  // cells the update takes
  };
  const std::vector<load_case> cases = {
      {"a lake without a curve rising through two cells, one of them dry", false, {2, 3}},
      {"a lake with a curve taking a cell", true, {3}},
  };
  for (const load_case& lc : cases) {
    SCOPED_TRACE(lc.what);
    auto m = lake_grid(1, 5, 1);
    search_row(*m, 1, 1, 100.0);
    if (lc.curve) {
      give_curve(*m);
      fill_lake(*m, 1, 0.0, 2);
      m->lake_volume[1] = m->prevlake_volume[1] = 100.0;
      m->lake_volume[1] = 250.0;
    } else {
      fill_lake(*m, 1, 100.25, 1);
      m->ov_depth[2] = 0.0;
      m->lake_volume[1] += 225.0;
    }
    give_cells_load(*m);
    m->lake_ov_inflow_mass[1][1] = 7.0;  // taken from the cells earlier, not yet in the lake
    double mass_before[3] = {0.0, 0.0, 0.0};
    for (int con = 1; con <= 2; ++con)
      for (int c = 1; c <= 5; ++c) mass_before[con] += m->contam_mass[con][c];
    const block_3d<double>& v = m->sed_params->vol_sed;
    update(*m);
    ASSERT_EQ(global_error.fatal, 0);

    double taken_cells = 0.0;  // the sum of the taken cells' numbers
    for (const int c : lc.taken) {
      EXPECT_EQ(m->lake_mask[static_cast<std::size_t>(c)], 1) << "cell " << c;
      taken_cells += c;
    }
    for (int c = 1; c <= 5; ++c) {
      const bool taken = std::find(lc.taken.begin(), lc.taken.end(), c) != lc.taken.end();
      for (int con = 1; con <= 2; ++con) {
        EXPECT_DOUBLE_EQ(m->contam_mass[con][c], taken ? 0.0 : (con == 1 ? 10.0 : 100.0) * c) << c;
        EXPECT_DOUBLE_EQ(m->contam_conc[con][c], taken ? 0.0 : 5.0) << c;
      }
      for (int k = 1; k <= 3; ++k)
        EXPECT_DOUBLE_EQ(v[c][k][sed_slot::suspended], taken ? 0.0 : 0.001 * c * k) << c << " " << k;
      EXPECT_NEAR(v[c][0][sed_slot::suspended], taken ? 0.0 : 0.006 * c, 1e-15) << c;
      EXPECT_EQ(v[c][1][sed_slot::deposited], 0.0);  // fine sediment goes into the lake's water
      const double sand = 0.5 + (taken ? 0.003 * c : 0.0);
      EXPECT_DOUBLE_EQ(v[c][3][sed_slot::deposited], sand) << c;
      EXPECT_DOUBLE_EQ(v[c][0][sed_slot::deposited], sand) << c;
    }
    // The lake's books gain exactly what the taken cells held.
    EXPECT_DOUBLE_EQ(m->lake_ov_inflow_mass[1][1], 7.0 + 10.0 * taken_cells);
    EXPECT_DOUBLE_EQ(m->lake_ov_inflow_mass[2][1], 100.0 * taken_cells);
    for (int con = 1; con <= 2; ++con) {
      double after = m->lake_ov_inflow_mass[con][1] - (con == 1 ? 7.0 : 0.0);
      for (int c = 1; c <= 5; ++c) after += m->contam_mass[con][c];
      EXPECT_DOUBLE_EQ(after, mass_before[con]);
    }
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(m->sed_vol_overland_to_lake[1][k], 0.001 * k * taken_cells, 1e-15);
  }
}

// With groundwater on, a cell under a lake is a lake boundary (7) and gets
// its type as read back when the lake leaves it.
TEST_F(LakeCells, GroundwaterBoundaryFollowsTheLake) {
  auto m = lake_grid(1, 5, 1);
  search_row(*m, 1, 1, 100.0);
  fill_lake(*m, 1, 100.25, 1);
  m->gw_on = 1;
  m->gwbound = {0, 3, 4, 5, 6, 2};
  m->og_gwbound_type = m->gwbound;
  m->gwbound[1] = 7;
  m->lake_volume[1] += 200.0;  // takes cells 2 and 3
  update(*m);
  EXPECT_EQ(m->gwbound, (std::vector<int>{0, 7, 7, 7, 6, 2}));
  m->lake_volume[1] = 25.0;  // falls back into cell 1
  update(*m);
  EXPECT_EQ(row_of(m->lake_mask, 1, 5), (std::vector<int>{1, 0, 0, 0, 0}));
  EXPECT_EQ(m->gwbound, (std::vector<int>{0, 7, 4, 5, 6, 2}));
}

// Six lakes, one a grid row each, share no cell and are updated in
// parallel; one and four threads give the same lakes, cells and lines, the
// lines in lake order.
TEST_F(LakeCells, ThreadCountChangesNothing) {
  auto run = [](int threads) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    auto m = lake_grid(6, 5, 6);
    for (int u = 1; u <= 6; ++u) {
      search_row(*m, u, u, 100.0 + u);
      fill_lake(*m, u, 100.0 + u + 0.75, 2);
      m->lake_volume[static_cast<std::size_t>(u)] += (u % 2 == 0 ? -60.0 : 120.0 * u);
    }
    std::string out = update(*m);
    out += update(*m);
    for (int u = 1; u <= 6; ++u) m->lake_volume[static_cast<std::size_t>(u)] -= 90.0;
    out += update(*m);
    omp_set_num_threads(saved);
    EXPECT_EQ(m->lake_search_shared, 0);
    return std::make_pair(std::move(m), out);
  };
  const auto [one, one_out] = run(1);
  const auto [four, four_out] = run(4);
  EXPECT_EQ(one_out, four_out);
  EXPECT_EQ(one->lake_mask, four->lake_mask);
  EXPECT_EQ(one->new_flooded_grid, four->new_flooded_grid);
  EXPECT_EQ(one->ov_depth, four->ov_depth);
  EXPECT_EQ(one->lake_elev, four->lake_elev);
  EXPECT_EQ(one->lake_volume, four->lake_volume);
  EXPECT_EQ(one->lake_cells, four->lake_cells);
  EXPECT_EQ(one->lake_in_dv, four->lake_in_dv);
  // Lake by lake: the first update's lines of lake 1 come before lake 3's,
  // lake 3's before lake 5's.
  const auto l1 = one_out.find("Lake 1 is taking");
  const auto l3 = one_out.find("Lake 3 is taking");
  const auto l5 = one_out.find("Lake 5 is taking");
  ASSERT_NE(l1, std::string::npos);
  EXPECT_LT(l1, l3);
  EXPECT_LT(l3, l5);
  EXPECT_NE(one_out.find("Removing cell 7 from lake\n"), std::string::npos);
  EXPECT_EQ(one->lake_extent_warned, 1);
}

// The end of an event updates the lakes and books the water they took from
// the cells; a lake that runs into another ends the event step there.
TEST_F(LakeCells, EventEndUpdatesTheLakes) {
  auto m = lake_grid(1, 5, 1);
  search_row(*m, 1, 1, 100.0);
  fill_lake(*m, 1, 100.25, 1);
  m->super_quiet_on = 1;
  m->event_over = 1;
  m->lake_volume[1] += 105.0;  // takes cell 2 with its 1 m3
  stdout_of([&] { finish_event(*m); });
  EXPECT_EQ(m->lake_cells[1], 2);
  EXPECT_NEAR(m->lake_in_event, 1.0, 1e-12);
  EXPECT_EQ(m->lake_in_dv[1], 0.0);
  EXPECT_EQ(m->events_finished, 1);

  auto merged = lake_grid(1, 5, 1);
  search_row(*merged, 1, 1, 100.0);
  fill_lake(*merged, 1, 100.25, 1);
  merged->lake_mask[2] = 2;  // a cell some other lake holds
  merged->event_over = 1;
  merged->lake_volume[1] += 100.0;
  EXPECT_EQ(stdout_of([&] { finish_event(*merged); }), merge_lines + "\n");
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(merged->events_finished, 0);
}

}  // namespace
