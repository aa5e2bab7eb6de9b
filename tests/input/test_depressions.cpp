// Closed depressions for face-to-face flow: the priority flood, the census
// of pits and depressions, the start-up checks of the outlet and of the
// water the ground holds, and the conditioning of elevations (fill_dem).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "core/errors.h"
#include "input/depressions.h"
#include "input/grid_map.h"
#include "input/watershed_mask.h"
#include "run/model.h"
#include "tests/input/grid_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

// A grid of elevations written row by row from the north; NaN marks a cell
// outside the region.
struct pit_grid {
  int rows = 0;
  int cols = 0;
  std::vector<double> z;
  std::vector<unsigned char> inside;
  std::vector<unsigned char> seed;

  pit_grid(int r, int c, std::vector<double> values) : rows(r), cols(c), z(std::move(values)) {
    inside.assign(z.size(), 1);
    seed.assign(z.size(), 0);
    for (std::size_t k = 0; k < z.size(); ++k) {
      if (z[k] != z[k]) {
        inside[k] = 0;
        z[k] = 0.0;
      }
    }
  }
  int at(int row, int col) const { return (row - 1) * cols + (col - 1); }
  void make_seed(int row, int col) { seed[static_cast<std::size_t>(at(row, col))] = 1; }
  depression_census census(double area) const { return count_depressions(rows, cols, z, inside, seed, area); }
};

constexpr double nothing = std::numeric_limits<double>::quiet_NaN();

// Every reached inside cell other than a seed has a face neighbour strictly
// lower: following such neighbours always ends at a seed.
void expect_every_cell_drains(int rows, int cols, const std::vector<double>& z, const std::vector<unsigned char>& inside,
                              const std::vector<unsigned char>& is_seed) {
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int k = r * cols + c;
      if (inside[static_cast<std::size_t>(k)] == 0 || is_seed[static_cast<std::size_t>(k)] != 0) continue;
      bool lower = false;
      const int near[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
      for (const auto& n : near) {
        if (n[0] < 0 || n[0] >= rows || n[1] < 0 || n[1] >= cols) continue;
        const int j = n[0] * cols + n[1];
        if (inside[static_cast<std::size_t>(j)] != 0 && z[static_cast<std::size_t>(j)] < z[static_cast<std::size_t>(k)])
          lower = true;
      }
      EXPECT_TRUE(lower) << "row " << r + 1 << ", column " << c + 1 << " has no lower face neighbour";
    }
  }
}

// A valley whose thalweg runs diagonally from the north-west corner to the
// outlet in the south-east corner, on a hillside of 10 m: each valley cell's
// only lower neighbour is diagonal.
pit_grid diagonal_valley() {
  return pit_grid(4, 4, {4, 10, 10, 10,  //
                         10, 3, 10, 10,  //
                         10, 10, 2, 10,  //
                         10, 10, 10, 1});
}

}  // namespace

TEST(FaceDepressions, DiagonalThalwegMakesEveryValleyCellAPit) {
  pit_grid g = diagonal_valley();
  g.make_seed(4, 4);
  const depression_census c = g.census(100.0);
  // The three valley cells above the outlet spill at the hillside's 10 m:
  // depths 6, 7 and 8 m, 100 m2 each.
  EXPECT_EQ(c.pits, 3);
  ASSERT_EQ(c.depressions.size(), 3u);
  EXPECT_DOUBLE_EQ(c.volume, (6.0 + 7.0 + 8.0) * 100.0);
  const int rows[] = {3, 2, 1};
  const double depths[] = {8.0, 7.0, 6.0};
  for (int i = 0; i < 3; ++i) {
    const depression& d = c.depressions[static_cast<std::size_t>(i)];
    EXPECT_EQ(d.row, rows[i]);
    EXPECT_EQ(d.col, rows[i]);
    EXPECT_EQ(d.cells, 1);
    EXPECT_DOUBLE_EQ(d.depth, depths[i]);
    EXPECT_DOUBLE_EQ(d.level, 10.0);
    EXPECT_DOUBLE_EQ(d.volume, depths[i] * 100.0);
  }
  EXPECT_EQ(c.cut_off_cells, 0);

  // The flood's spill levels themselves.
  flood_result f;
  const std::vector<int> seeds = {g.at(4, 4)};
  priority_flood(g.rows, g.cols, g.z, g.inside, seeds, 0.0, f);
  EXPECT_EQ(f.from[static_cast<std::size_t>(g.at(4, 4))], flood_seed);
  EXPECT_DOUBLE_EQ(f.level[static_cast<std::size_t>(g.at(4, 4))], 1.0);
  EXPECT_DOUBLE_EQ(f.level[static_cast<std::size_t>(g.at(2, 2))], 10.0);
  EXPECT_DOUBLE_EQ(f.level[static_cast<std::size_t>(g.at(1, 4))], 10.0);
  EXPECT_EQ(f.unreached, 0);
}

TEST(FaceDepressions, PlaneTiltedToTheOutletHoldsNothing) {
  pit_grid g(3, 4, {6, 5, 4, 3,  //
                    5, 4, 3, 2,  //
                    4, 3, 2, 1});
  g.make_seed(3, 4);
  const depression_census c = g.census(900.0);
  EXPECT_EQ(c.pits, 0);
  EXPECT_TRUE(c.depressions.empty());
  EXPECT_EQ(c.volume, 0.0);
  EXPECT_EQ(c.cut_off_cells, 0);
}

TEST(FaceDepressions, BowlOfSeveralCellsSpillsThroughItsLowestRim) {
  // A bowl behind a 10 m rim that spills into the outlet (5 m) in the
  // middle of the southern edge: every bowl cell fills to 5 m.
  pit_grid g(5, 5, {10, 10, 10, 10, 10,  //
                    10, 2, 3, 2, 10,     //
                    10, 3, 1, 3, 10,     //
                    10, 2, 3, 2, 10,     //
                    10, 10, 5, 10, 10});
  g.make_seed(5, 3);
  depression_census c = g.census(4.0);
  EXPECT_EQ(c.pits, 5);  // the centre and the four corners of the bowl
  ASSERT_EQ(c.depressions.size(), 1u);
  const depression& bowl = c.depressions[0];
  EXPECT_EQ(bowl.cells, 9);
  EXPECT_EQ(bowl.row, 3);
  EXPECT_EQ(bowl.col, 3);
  EXPECT_DOUBLE_EQ(bowl.depth, 4.0);
  EXPECT_DOUBLE_EQ(bowl.level, 5.0);
  // (5-2)x4 + (5-3)x4 + (5-1) = 24 m of depth over 4 m2 cells.
  EXPECT_DOUBLE_EQ(bowl.volume, 24.0 * 4.0);
  EXPECT_DOUBLE_EQ(c.volume, 96.0);

  // Water taken at the centre (a lake, a weir, a boundary cell): only the
  // four corners, each behind 3 m sides, still hold 1 m.
  g.make_seed(3, 3);
  c = g.census(4.0);
  EXPECT_EQ(c.pits, 4);
  ASSERT_EQ(c.depressions.size(), 4u);
  EXPECT_DOUBLE_EQ(c.volume, 4 * 1.0 * 4.0);
  for (const depression& d : c.depressions) {
    EXPECT_EQ(d.cells, 1);
    EXPECT_DOUBLE_EQ(d.level, 3.0);
  }
}

TEST(FaceDepressions, RegionCutOffFromEverySeedIsCountedApart) {
  // Two cells in the south-east touch the rest only diagonally.
  pit_grid g(3, 3, {3, 2, nothing,  //
                    2, 1, nothing,  //
                    nothing, nothing, 0.5});
  g.make_seed(1, 1);
  const depression_census c = g.census(1.0);
  EXPECT_EQ(c.cut_off_cells, 1);
  EXPECT_EQ(c.cut_off_regions, 1);
  EXPECT_EQ(c.cut_off_row, 3);
  EXPECT_EQ(c.cut_off_col, 3);
  // The connected part drains to its seed only uphill: (2,2) is a pit.
  EXPECT_EQ(c.pits, 1);
  ASSERT_EQ(c.depressions.size(), 1u);
  EXPECT_EQ(c.depressions[0].cells, 3);
  EXPECT_DOUBLE_EQ(c.volume, (3 - 2) + (3 - 1) + (3 - 2));
}

TEST(FaceDepressions, FillMakesEveryCellDrainToTheOutletAcrossFaces) {
  pit_grid g = diagonal_valley();
  std::vector<double> filled;
  std::vector<unsigned char> catchment;
  const fill_summary s =
      fill_elevations(g.rows, g.cols, g.z, g.inside, g.at(4, 4), true, 0.000001, 100.0, filled, &catchment);
  std::vector<unsigned char> outlet_only(g.z.size(), 0);
  outlet_only[static_cast<std::size_t>(g.at(4, 4))] = 1;
  expect_every_cell_drains(g.rows, g.cols, filled, g.inside, outlet_only);
  EXPECT_EQ(s.inside, 16);
  EXPECT_EQ(s.catchment_cells, 16);
  EXPECT_EQ(s.unreached, 0);
  // The valley cells rise to the hillside, the hillside by rises of a
  // micrometre per cell; nothing is lowered.
  EXPECT_NEAR(s.volume, 2100.0, 0.01);
  EXPECT_NEAR(s.largest_raise, 8.0, 0.0001);
  for (std::size_t k = 0; k < filled.size(); ++k) EXPECT_GE(filled[k], g.z[k]);
  EXPECT_DOUBLE_EQ(filled[static_cast<std::size_t>(g.at(4, 4))], 1.0);
  // The filled grid holds nothing any more.
  pit_grid again(g.rows, g.cols, filled);
  again.make_seed(4, 4);
  const depression_census c = again.census(100.0);
  EXPECT_EQ(c.pits, 0);
  EXPECT_TRUE(c.depressions.empty());

  // Without an outlet the edge cells are the seeds: each of the four inner
  // cells rises to the rise above the edge cell it is reached from, the
  // valley cells by 7.001 and 8.001 m, the hillside cells by 0.001 m.
  const fill_summary edge = fill_elevations(g.rows, g.cols, g.z, g.inside, -1, false, 0.001, 100.0, filled, nullptr);
  EXPECT_EQ(edge.raised, 4);
  for (int r = 2; r <= 3; ++r)
    for (int c = 2; c <= 3; ++c) EXPECT_NEAR(filled[static_cast<std::size_t>(g.at(r, c))], 10.001, 1e-9);
  EXPECT_NEAR(edge.volume, (7.001 + 8.001 + 0.001 + 0.001) * 100.0, 1e-6);
}

TEST(FaceDepressions, CatchmentFollowsTheFloodPathsToTheOutlet) {
  // A valley along the middle row that drains both ways from a crest at
  // column 3; the hillside rows are edge cells and seeds themselves.
  pit_grid g(3, 5, {9, 9, 9, 9, 9,  //
                    1, 2, 3, 2, 0.5,  //
                    9, 9, 9, 9, 9});
  std::vector<double> filled;
  std::vector<unsigned char> catchment;
  fill_summary s = fill_elevations(g.rows, g.cols, g.z, g.inside, g.at(2, 1), false, 0.001, 1.0, filled, &catchment);
  EXPECT_EQ(s.raised, 0);
  EXPECT_EQ(s.catchment_cells, 3);
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(catchment[static_cast<std::size_t>(g.at(2, c))], c <= 3 ? 1 : 0) << c;
  s = fill_elevations(g.rows, g.cols, g.z, g.inside, g.at(2, 5), false, 0.001, 1.0, filled, &catchment);
  EXPECT_EQ(s.catchment_cells, 2);

  // A mask region not face-connected to the outlet stays as it was and
  // outside the catchment.
  pit_grid split(3, 3, {3, 2, nothing,  //
                        2, 1, nothing,  //
                        nothing, nothing, 0.5});
  s = fill_elevations(split.rows, split.cols, split.z, split.inside, split.at(1, 1), true, 0.001, 1.0, filled,
                      &catchment);
  EXPECT_EQ(s.unreached, 1);
  EXPECT_EQ(s.catchment_cells, 4);
  EXPECT_EQ(catchment[static_cast<std::size_t>(split.at(3, 3))], 0);
  EXPECT_DOUBLE_EQ(filled[static_cast<std::size_t>(split.at(3, 3))], 0.5);
  // The outlet at (1,1), 3 m, is the only way out: the rest rises above it.
  EXPECT_NEAR(filled[static_cast<std::size_t>(split.at(2, 2))], 3.002, 1e-9);
}

// ---------------------------------------------------------------------------
// The start-up checks on the model, over the shared 3 x 4 fixture grid of
// 100 m cells:
//   cells          elevations (m)
//   .  1  2  .     .  5  4  .
//   3  4  5  .     5  1  3  .
//   .  6  7  .     .  5  2  .
// The outlet is cell 7; cell 4 is a pit that fills to 3 m (2 m deep,
// 20,000 m3, 285.7 mm over the 70,000 m2 watershed).

namespace {

class GroundChecks : public testing::Test {
 protected:
  void SetUp() override {
    global_error = error_record{};
    m = std::make_unique<model>();
    grid_fixture::setup_model(*m);
    m->super_quiet_on = 0;
    const double z[] = {0, 5, 4, 5, 1, 3, 5, 2};
    m->elev.assign(std::begin(z), std::end(z));
    m->cell_row.grow(m->num_cells);
    m->cell_col.grow(m->num_cells);
    m->cell_x.grow(m->num_cells);
    m->cell_y.grow(m->num_cells);
    for (int r = 1; r <= m->rows; ++r) {
      for (int c = 1; c <= m->cols; ++c) {
        const int k = mask_cell(*m, r, c);
        if (k == 0) continue;
        m->cell_row[k] = r;
        m->cell_col[k] = c;
        cell_centre(m->grid_north, m->grid_west, 100.0, 100.0, r, c, m->cell_x[k], m->cell_y[k]);
      }
    }
    place_outlet(3, 3);
  }
  void place_outlet(int row, int col) {
    m->outrow = row;
    m->outcol = col;
    m->outlet_cell = mask_cell(*m, row, col);
  }
  std::string run_check(void (*check)(model&)) {
    testing::internal::CaptureStdout();
    check(*m);
    return testing::internal::GetCapturedStdout();
  }
  std::unique_ptr<model> m;
};

}  // namespace

TEST_F(GroundChecks, PitCellWarnsAndNamesTheDocument) {
  const std::string out = run_check(check_trapped_water);
  EXPECT_NE(out.find("face-to-face flow: 1 one-cell pits, 1 closed depressions holding 20000.0 m3 "
                     "(285.714 mm over the watershed)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("         2         2       2.000          1       20000.0\n"), std::string::npos) << out;
  ASSERT_EQ(m->ground_warnings.size(), 1u);
  // The warning says what to do for each kind of depression, on the console
  // and in the summary's list.
  const std::string warning =
      "20000.0 m3 of water (285.714 mm over the watershed) is held in 1 closed depressions of the elevations, from "
      "which overland water, crossing cell faces only, cannot run off. A real depression (a crater, a quarry, a "
      "pond): keep it, it holds water as it should, or make it an overland lake (OVERLAND_LAKE_MAP). Depressions "
      "against the closed edge of a grid cut across a slope: mask the catchment alone (fill_dem --outlet ROW COL "
      "--catchment MASK) or open the edge with OV_BOUNDARY. Pits of DEM noise: fill them with fill_dem. See "
      "docs/dem_to_project.md.";
  EXPECT_NE(out.find("Warning: " + warning + "\n"), std::string::npos) << out;
  EXPECT_EQ(m->ground_warnings[0], "-" + warning + "\n\n");
  EXPECT_EQ(global_error.code, 0);
}

TEST_F(GroundChecks, CellsWhereWaterLeavesAreNoPits) {
  struct seed_case {
    const char* what;
    void (*make)(model&);
  };
  const seed_case cases[] = {
      {"overland lake", [](model& g) {
         g.overland_lake_map_on = 1;
         g.oland_lake_new.assign(8, 0);
         g.oland_lake_new[4] = 1;
       }},
      {"channel lake", [](model& g) {
         g.lakes_on = 1;
         g.lake_mask.assign(8, 0);
         g.lake_mask[4] = 2;
       }},
      {"low-spot weir", [](model& g) {
         g.lowspot_file_on = 1;
         g.num_lowspots = 1;
         g.lowspots.assign(2, lowspot_record{});
         g.lowspots[1].row = 2;
         g.lowspots[1].col = 2;
       }},
      {"boundary cell", [](model& g) {
         g.ov_boundary_on = 1;
         g.boundary_type.assign(8, 0);
         g.boundary_type[4] = 1;
       }},
      {"channel node", [](model& g) {
         g.chan_explicit_on = 1;
         g.con_vect.reset(2, 1);
         g.con_vect[2][1] = 4;
       }},
      // Storm-drain inlets take the cell's water into the pipes.
      {"storm-drain inlet of a superjunction", [](model& g) {
         g.storm_sewer_on = 1;
         g.num_superjunctions = 2;
         g.num_superlinks = 1;
         g.inlet_type.reset(3, 2);
         g.inlet_type[0][2] = 1;  // one grate
         g.superlink_junc_gnum.assign(3, 0);
         g.superlink_junc_gnum[2] = 4;
       }},
      {"storm-drain inlet of a pipe node", [](model& g) {
         g.storm_sewer_on = 1;
         g.num_superjunctions = 2;
         g.num_superlinks = 1;
         g.inlet_type.reset(3, 2);
         g.inlet_type[2][1] = 3;
         g.superlink_cnodes.assign(2, 0);
         g.superlink_cnodes[1] = 2;
         g.superlink_node_gnum.reset(3, 1);
         g.superlink_node_gnum[2][1] = 4;
       }},
  };
  for (const seed_case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    k.make(*m);
    const std::string out = run_check(check_trapped_water);
    EXPECT_NE(out.find("face-to-face flow: 0 one-cell pits, 0 closed depressions holding 0.0 m3"), std::string::npos)
        << out;
    EXPECT_TRUE(m->ground_warnings.empty()) << out;
  }
}

TEST_F(GroundChecks, WarningNeedsHalfAMillimetreOverTheWatershed) {
  // The pit of one 10,000 m2 cell in the 70,000 m2 watershed, 3 mm or 4 mm
  // below its 3 m spill level.
  struct volume_case {
    double pit;
    const char* says;
    bool warns;
  };
  const volume_case cases[] = {
      {2.997, "1 one-cell pits, 1 closed depressions holding 30.0 m3 (0.429 mm", false},
      {2.996, "1 one-cell pits, 1 closed depressions holding 40.0 m3 (0.571 mm", true},
  };
  for (const volume_case& k : cases) {
    SCOPED_TRACE(k.pit);
    SetUp();
    m->elev[4] = k.pit;
    const std::string out = run_check(check_trapped_water);
    EXPECT_NE(out.find(k.says), std::string::npos) << out;
    EXPECT_EQ(m->ground_warnings.size(), k.warns ? 1u : 0u) << out;
  }
}

TEST_F(GroundChecks, MaskPartCutOffFromTheOutletWarns) {
  // Cells 1 and 2 lose their link to the rest: cells 4 and 5 leave the
  // watershed, and (1,2)-(1,3) touch (2,1) only diagonally.
  m->mask[mask_index(2, 2, m->cols)] = 0;
  m->mask[mask_index(2, 3, m->cols)] = 0;
  m->mask[mask_index(3, 2, m->cols)] = 6;
  const std::string out = run_check(check_trapped_water);
  EXPECT_NE(out.find("Warning: 3 cells of the watershed in 2 groups (one at row 1, column 2) are not connected to "
                     "the outlet across cell faces: water on them can never leave the watershed.\n"),
            std::string::npos)
      << out;
  ASSERT_EQ(m->ground_warnings.size(), 1u);
}

TEST_F(GroundChecks, OutletAwayFromTheEdgeOrAboveALowerEdgeCellWarns) {
  struct outlet_case {
    int row;
    int col;
    double outlet_elevation;
    const char* says;  // empty: no warning
  };
  const outlet_case cases[] = {
      {3, 3, 2.0, ""},
      {2, 2, 1.0,
       "Warning: check OUTROW and OUTCOL: the outlet cell (OUTROW 2, OUTCOL 2, counted from 1 at the north-west "
       "corner; centre x 150.00, y 150.00; elevation 1.000 m) is not on the edge of the watershed; the lowest edge "
       "cell (row 3, column 3; centre x 250.00, y 50.00; elevation 2.000 m) lies no lower.\n"},
      {2, 2, 3.5,
       "Warning: check OUTROW and OUTCOL: the outlet cell (OUTROW 2, OUTCOL 2, counted from 1 at the north-west "
       "corner; centre x 150.00, y 150.00; elevation 3.500 m) is not on the edge of the watershed, and the lowest "
       "edge cell (row 3, column 3; centre x 250.00, y 50.00; elevation 2.000 m) lies lower.\n"},
      {1, 3, 4.0,
       "Warning: check OUTROW and OUTCOL: the outlet cell (OUTROW 1, OUTCOL 3, counted from 1 at the north-west "
       "corner; centre x 250.00, y 250.00; elevation 4.000 m) is on the edge of the watershed, but the lowest edge "
       "cell (row 3, column 3; centre x 250.00, y 50.00; elevation 2.000 m) lies lower.\n"},
  };
  for (const outlet_case& k : cases) {
    SCOPED_TRACE(testing::Message() << "outlet " << k.row << ", " << k.col);
    SetUp();
    place_outlet(k.row, k.col);
    m->elev[static_cast<std::size_t>(m->outlet_cell)] = k.outlet_elevation;
    const std::string out = run_check(check_outlet_cell);
    EXPECT_EQ(out, k.says);
    EXPECT_EQ(m->ground_warnings.size(), out.empty() ? 0u : 1u);
    EXPECT_EQ(global_error.code, 0);
  }
}

// ---------------------------------------------------------------------------
// The fill_dem program.

namespace {

int run_fill_dem(const temp_dir& dir, const std::string& args, std::string& console) {
  const std::string command =
      "cd '" + dir.path().string() + "' && '" + std::string(WADRO_FILL_DEM) + "' " + args + " > console.txt 2>&1";
  const int status = std::system(command.c_str());
  console = read_file(dir.file("console.txt"));
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string fill_header = "north: 40\nsouth: 0\neast: 40\nwest: 0\nrows: 4\ncols: 4\n";

}  // namespace

TEST(FillDemProgram, FillsTheMaskToTheOutletAndWritesItsCatchment) {
  temp_dir dir;
  // The diagonal valley of 10 m cells, with a null corner outside the mask.
  write_file(dir.file("dem.asc"), fill_header + "4 10 10 *\n10 3 10 10\n10 10 2 10\n10 10 10 1\n");
  write_file(dir.file("mask.asc"), fill_header + "1 1 1 0\n1 1 1 1\n1 1 1 1\n1 1 1 1\n");
  std::string console;
  ASSERT_EQ(run_fill_dem(dir, "dem.asc filled.asc --mask mask.asc --outlet 4 4 --catchment basin.asc", console), 0)
      << console;
  // The outlet's two neighbours stay at 10 m; the other twelve cells rise
  // to 10 m plus 1 mm for each cell on their way to the outlet: 21.031 m
  // of raises over 100 m2 cells, the most at (3, 3), from 2 m to 10.001 m.
  EXPECT_NE(console.find("fill_dem: raised 12 of the 15 cells (80.0 %), by 1.753 m on average and 8.001 m at most "
                         "(row 3, column 3)\nfill_dem: volume filled 2103.1 m3, 1402.1 mm of water over the 15 "
                         "cells\nfill_dem: warning: a large fill"),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("catchment of the outlet (row 4, column 4): 15 cells, written to basin.asc\n"),
            std::string::npos)
      << console;
  EXPECT_EQ(read_file(dir.file("basin.asc")), fill_header + "1 1 1 0\n1 1 1 1\n1 1 1 1\n1 1 1 1\n");
  // The written grid reads back with every cell draining to the outlet.
  const std::string filled = read_file(dir.file("filled.asc"));
  ASSERT_EQ(filled.compare(0, fill_header.size(), fill_header), 0) << filled;
  std::istringstream values(filled.substr(fill_header.size()));
  std::vector<double> z(16, 0.0);
  for (double& v : z) ASSERT_TRUE(values >> v);
  EXPECT_EQ(z[3], 0.0);  // no value: written as 0
  EXPECT_EQ(z[15], 1.0);
  std::vector<unsigned char> inside(16, 1);
  inside[3] = 0;
  std::vector<unsigned char> outlet(16, 0);
  outlet[15] = 1;
  expect_every_cell_drains(4, 4, z, inside, outlet);
}

// The report of a fill: cells raised, mean and largest rise with its cell,
// volume and depth of water over the cells to fill; a warning past 50 mm
// of water or a rise of 10 m, which names the cell to look at.
TEST(FillDemProgram, ReportsTheFillAndWarnsWhenItIsLarge) {
  // A hill of side x side cells of 10 m, its edge cells at 20 m and each
  // ring of cells within 1 m higher, with a pit at row 2, column 3; filled
  // toward the grid's edge, the pit rises to 20.001 m and nothing else
  // rises.
  const auto plane_with_pit = [](int side, double pit) {
    std::string text = "north: " + std::to_string(10 * side) + "\nsouth: 0\neast: " + std::to_string(10 * side) +
                       "\nwest: 0\nrows: " + std::to_string(side) + "\ncols: " + std::to_string(side) + "\n";
    for (int r = 1; r <= side; ++r) {
      for (int c = 1; c <= side; ++c) {
        std::ostringstream v;
        v << (r == 2 && c == 3 ? pit : 20.0 + std::min({r - 1, c - 1, side - r, side - c}));
        text += v.str() + (c < side ? " " : "\n");
      }
    }
    return text;
  };
  struct report_case {
    int side;
    double pit;
    const char* says;
    bool warns;
  };
  const report_case cases[] = {
      // 0.101 m over one cell of 100 m2: 10.1 m3 over 1,600 m2, 6.3 mm.
      {4, 19.9,
       "fill_dem: raised 1 of the 16 cells (6.2 %), by 0.101 m on average and 0.101 m at most (row 2, column 3)\n"
       "fill_dem: volume filled 10.1 m3, 6.3 mm of water over the 16 cells\n",
       false},
      // 1.001 m: 100.1 m3 over 1,600 m2, 62.6 mm.
      {4, 19.0,
       "fill_dem: raised 1 of the 16 cells (6.2 %), by 1.001 m on average and 1.001 m at most (row 2, column 3)\n"
       "fill_dem: volume filled 100.1 m3, 62.6 mm of water over the 16 cells\n",
       true},
      // 10.501 m over 225 cells: 1,050.1 m3, 46.7 mm, but a rise past 10 m.
      {15, 9.5,
       "fill_dem: raised 1 of the 225 cells (0.4 %), by 10.501 m on average and 10.501 m at most (row 2, column 3)\n"
       "fill_dem: volume filled 1050.1 m3, 46.7 mm of water over the 225 cells\n",
       true},
      {4, 21.0, "fill_dem: raised 0 of the 16 cells\nfill_dem: volume filled 0.0 m3, 0.0 mm of water over the 16 cells\n",
       false},
  };
  for (const report_case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.side << " x " << k.side << ", pit at " << k.pit << " m");
    temp_dir dir;
    write_file(dir.file("dem.asc"), plane_with_pit(k.side, k.pit));
    std::string console;
    ASSERT_EQ(run_fill_dem(dir, "dem.asc filled.asc", console), 0) << console;
    EXPECT_NE(console.find(k.says), std::string::npos) << console;
    EXPECT_EQ(console.find("fill_dem: warning: a large fill (more than 50 mm of water over the cells, or a rise of "
                           "more than 10 m):\n") != std::string::npos,
              k.warns)
        << console;
    if (k.warns) {
      EXPECT_NE(console.find("look at row 2, column 3\n  first"), std::string::npos) << console;
      EXPECT_NE(console.find("put its cells' elevations from dem.asc back"), std::string::npos) << console;
    }
    EXPECT_NE(console.find("fill_dem: wrote filled.asc\n"), std::string::npos) << console;
  }
}

// A catchment is warned of where it reaches the grid's edge (the window
// may cut it off) or cells without a value (a hole in the DEM drains the
// ground around it out of the grid): a bowl well inside an 11 x 11 grid
// says nothing; a hole in the bowl, or a bowl that reaches the edge, is
// warned of with its count and first cell.
TEST(FillDemProgram, WarnsWhenTheCatchmentReachesTheEdgeOrAHole) {
  // The ground falls 10 m a ring toward the edge (50 m there); the bowl of
  // rows and columns `from` to 8 drains west to the outlet (6, from) and a
  // channel of three cells to the west edge.
  const auto bowl_grid = [](int from, bool hole) {
    std::string text = "north: 110\nsouth: 0\neast: 110\nwest: 0\nrows: 11\ncols: 11\n";
    for (int r = 1; r <= 11; ++r) {
      for (int c = 1; c <= 11; ++c) {
        const int d = std::min({r - 1, c - 1, 11 - r, 11 - c});
        std::ostringstream v;
        if (hole && r == 6 && c == 6)
          v << "*";
        else if (r >= from && r <= 8 && c >= from && c <= 8)
          v << 10 + (c - from) + std::abs(r - 6);
        else if (r == 6 && c < from)
          v << 6 + c;
        else
          v << 50 + 10 * d;
        text += v.str() + (c < 11 ? " " : "\n");
      }
    }
    return text;
  };
  const std::string edge = "fill_dem: warning: the catchment reaches the edge of the grid at ";
  const std::string hole = "fill_dem: warning: the catchment reaches cells without a value at ";
  struct touch_case {
    const char* what;
    int from;
    bool hole;
    std::string warning;  // "" for none
  };
  const touch_case cases[] = {
      {"a bowl inside the grid", 4, false, ""},
      {"a hole in the bowl", 4, true, hole},
      {"a bowl up to the edge ring", 2, false, edge},
  };
  for (const touch_case& k : cases) {
    SCOPED_TRACE(k.what);
    temp_dir dir;
    write_file(dir.file("dem.asc"), bowl_grid(k.from, k.hole));
    std::string console;
    ASSERT_EQ(run_fill_dem(dir, "dem.asc filled.asc --outlet 6 " + std::to_string(k.from) + " --catchment c.asc",
                           console),
              0)
        << console;
    EXPECT_NE(console.find("fill_dem: catchment of the outlet (row 6, column " + std::to_string(k.from) + ")"),
              std::string::npos)
        << console;
    if (k.warning.empty()) {
      EXPECT_EQ(console.find("fill_dem: warning: the catchment"), std::string::npos) << console;
    } else {
      EXPECT_NE(console.find(k.warning), std::string::npos) << console;
    }
  }
}

TEST(FillDemProgram, RefusesBadInputsWithAClearMessage) {
  temp_dir dir;
  write_file(dir.file("dem.asc"), fill_header + "4 10 10 10\n10 3 10 10\n10 10 2 10\n10 10 10 1\n");
  write_file(dir.file("mask.asc"), fill_header + "1 1 1 0\n1 1 1 1\n1 1 1 1\n1 1 1 1\n");
  write_file(dir.file("wide.asc"), "north: 40\nsouth: 0\neast: 50\nwest: 0\nrows: 4\ncols: 5\n" +
                                       std::string("1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n"));
  write_file(dir.file("short.asc"), fill_header + "4 10 10 10\n10 3 10\n");
  write_file(dir.file("word.asc"), fill_header + "4 10 10 10\n10 3 x 10\n10 10 2 10\n10 10 10 1\n");
  write_file(dir.file("esri.asc"), "ncols 4\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 10\n");
  struct bad_case {
    std::string args;
    std::string says;
  };
  const bad_case cases[] = {
      {"dem.asc out.asc --outlet 5 1", "the outlet (row 5, column 1) lies outside the grid of 4 rows and 4 columns"},
      {"dem.asc out.asc --mask mask.asc --outlet 1 4", "the outlet (row 1, column 4) lies outside the mask mask.asc"},
      {"dem.asc out.asc --mask wide.asc", "the header of the mask wide.asc differs from that of dem.asc"},
      {"short.asc out.asc", "short.asc ends before the 4 x 4 values its header promises"},
      {"word.asc out.asc", "\"x\" in row 2, column 3 of word.asc is not a number"},
      {"esri.asc out.asc", "map esri.asc has the header of an ESRI ASCII grid"},
      {"missing.asc out.asc", "cannot open missing.asc"},
      {"dem.asc out.asc --catchment c.asc", "--catchment needs --outlet ROW COL"},
      {"dem.asc out.asc --rise 0", "--rise \"0\": the rise per cell must be a number from 0.000001 to 1"},
      {"dem.asc out.asc --outlet 2 x", "--outlet needs a whole row and column number"},
      {"dem.asc", "give one input and one output elevation grid"},
  };
  for (const bad_case& k : cases) {
    SCOPED_TRACE(k.args);
    std::string console;
    EXPECT_EQ(run_fill_dem(dir, k.args, console), 1);
    EXPECT_NE(console.find("fill_dem: error: " + k.says), std::string::npos) << console;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.asc")));
  }
}
