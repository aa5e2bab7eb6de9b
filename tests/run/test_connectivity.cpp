/*
 * Checks the set-up steps that link active grid cells to their neighbours, work out the ground
 * slopes and test the low spots given for dikes. A test draws a small mask as strings, sets
 * elevations where they matter, runs connectivity and then slopes, and reads the model's arrays,
 * the captured text or the global error record. Cells are numbered from 1, row by row, so 0 in a
 * neighbour table means no neighbour. The error record is global: connect clears it before the
 * steps run, and tests that provoke an error clear it again afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "run/model.h"
#include "run/setup_steps.h"

namespace {

// Builds the numbered mask with its border ring from rows of 0/1 entries,
// as the mask reader leaves it, and sizes the per-cell arrays.
void set_mask(model& m, const std::vector<std::string>& rows) {
  // At least one row is needed, and the rows must be as long as the first one, because its length
  // sets the column count for all of them.
  m.header_rows = static_cast<int>(rows.size());
  m.header_cols = static_cast<int>(rows[0].size());
  // Two extra columns and two extra rows of zeros let a neighbour look-up at an edge cell stay
  // inside the array. A mask of 3 rows and 4 columns has stride 6 and 30 entries, and its cell at
  // row 1 col 1 sits at index 7.
  const int stride = m.header_cols + 2;
  m.mask.assign(static_cast<std::size_t>((m.header_rows + 2) * stride), 0);
  int n = 0;
  for (int r = 1; r <= m.header_rows; ++r)
    for (int c = 1; c <= m.header_cols; ++c)
      if (rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] == '1')
        m.mask[static_cast<std::size_t>(r * stride + c)] = ++n;
  m.num_cells = n;
  // One entry more than there are cells, since cell numbers index the array directly and entry 0
  // is not a cell.
  m.elev.assign(static_cast<std::size_t>(n) + 1, 0.0);
}

// Both steps run even if the first one records a fatal error, and the returned text holds the
// output of both.
std::string connect(model& m) {
  global_error = error_record{};
  testing::internal::CaptureStdout();
  build_cell_connectivity(m);
  compute_cell_slopes(m);
  return testing::internal::GetCapturedStdout();
}

TEST(Connectivity, MaskWithAHoleGivesTheHandMadeTable) {
  auto m = std::make_unique<model>();
  m->grid_size = 10.0;
  set_mask(*m, {"1111", "1011", "1110"});
  connect(*m);
  ASSERT_EQ(m->num_cells, 10);
  // cell: right, below, left, above
  const std::array<std::array<int, 4>, 11> expected = {{{0, 0, 0, 0},
                                                        {2, 5, 0, 0},
                                                        {3, 0, 1, 0},
                                                        {4, 6, 2, 0},
                                                        {0, 7, 3, 0},
                                                        {0, 8, 0, 1},
                                                        {7, 10, 0, 3},
                                                        {0, 0, 6, 4},
                                                        {9, 0, 0, 5},
                                                        {10, 0, 8, 0},
                                                        {0, 0, 9, 6}}};
  for (int i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m->rightcon[i], expected[i][0]);
    EXPECT_EQ(m->belowcon[i], expected[i][1]);
    EXPECT_EQ(m->leftcon[i], expected[i][2]);
    EXPECT_EQ(m->abovecon[i], expected[i][3]);
  }
  EXPECT_TRUE(m->low_spot_flow_cell.empty());  // no dike map
}

TEST(Connectivity, PlanarGroundGivesThePlanesGradients) {
  auto m = std::make_unique<model>();
  m->grid_size = 30.0;
  set_mask(*m, {"11111", "11111", "11111", "11111"});
  // Ground falls 0.02 per metre to the east and 0.005 per metre to the south.
  int i = 0;
  // The running index follows the row-by-row numbering of set_mask. Each column lowers the ground
  // by 0.6 and each row by 0.15, so cell 1 lies at 100 - 0.6 - 0.15 = 99.25.
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 5; ++c) m->elev[static_cast<std::size_t>(++i)] = 100.0 - 0.02 * 30.0 * c - 0.005 * 30.0 * r;
  connect(*m);
  for (int k = 1; k <= m->num_cells; ++k) {
    SCOPED_TRACE(k);
    // Cells in the last column and row are held to the same values although they have a neighbour
    // on one side only. On a plane a one-sided and a centred difference agree up to rounding, and
    // a fall to the east or south counts as positive.
    EXPECT_NEAR(m->ov_slope_x[k], 0.02, 1e-12);
    EXPECT_NEAR(m->ov_slope_y[k], 0.005, 1e-12);
  }
}

TEST(Connectivity, OneCellHasNoNeighboursAndNoSlope) {
  auto m = std::make_unique<model>();
  m->grid_size = 10.0;
  set_mask(*m, {"000", "010", "000"});
  m->elev[1] = 50.0;
  connect(*m);
  // Neighbour entries are cell numbers or 0, so a sum of 0 means that all four are 0.
  EXPECT_EQ(m->rightcon[1] + m->belowcon[1] + m->leftcon[1] + m->abovecon[1], 0);
  EXPECT_EQ(m->ov_slope_x[1], 0.0);
  EXPECT_EQ(m->ov_slope_y[1], 0.0);
}

TEST(Connectivity, ZeroGridSizeIsRefusedNotDividedBy) {
  auto m = std::make_unique<model>();
  // The grid size is deliberately not set here, so the step meets the value that a new model
  // starts with.
  set_mask(*m, {"11"});
  const std::string out = connect(*m);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Check GRIDSIZE"), std::string::npos) << out;
  global_error = error_record{};
}

// A 2 x 2 watershed with a dike between the two columns: cells 1 and 3 carry
// a dike on their right side, cells 2 and 4 on their left side.
std::unique_ptr<model> diked_model() {
  auto m = std::make_unique<model>();
  m->grid_size = 10.0;
  set_mask(*m, {"11", "11"});
  m->elev = {0.0, 10.0, 10.0, 10.0, 10.0};
  m->dike_map_on = 1;
  m->lowspot_file_on = 1;
  m->lowspot_file = "spots.txt";
  // The codes are those of a low spot's direction: 2 is the right side and 8 the left. As in elev,
  // entry 0 is a filler in front of cells 1 to 4.
  m->dike_mask = {0, 2, 8, 2, 8};
  return m;
}

// Spots count from 1, so an empty record goes in front and num_lowspots leaves it out.
void set_spots(model& m, const std::vector<lowspot_record>& spots) {
  m.lowspots.assign(1, lowspot_record{});
  m.lowspots.insert(m.lowspots.end(), spots.begin(), spots.end());
  m.num_lowspots = static_cast<int>(spots.size());
}

TEST(Connectivity, ValidLowSpotsPass) {
  auto m = diked_model();
  // Crest equal to the ground, fraction exactly 1.5.
  set_spots(*m, {{1, 1, 2, 1.5, 10.0, 7.0}, {2, 2, 8, 0.0, 10.5, 0.0}});
  // A spot lists row, column, direction, fraction of the grid size, crest elevation and flow. The
  // first faces right from cell 1 and the second left from cell 4, so both cross the dike.
  const std::string out = connect(*m);
  EXPECT_EQ(global_error.fatal, 0) << out;
  // One entry per cell plus the unused entry 0: 4 + 1 = 5.
  EXPECT_EQ(m->low_spot_flow_cell.size(), 5u);
  // The spot was given a flow of 7.0, which the set-up has to reset.
  EXPECT_EQ(m->lowspots[1].flow, 0.0);
}

TEST(Connectivity, EachLowSpotFailureGivesItsFirstLine) {
  struct spot_case {
    const char* what;
    lowspot_record spot;
    std::vector<int> dike_mask;
    // Ground level of cell 2, which lies across the dike from cell 1. At 12.0 it rises above the
    // crest of 11.0, while the spot's own cell at 10.0 stays below it.
    double other_elev;
    const char* first_line;
  };
  // Each case departs from a valid low spot in the way its name says. A spot at column 3 facing
  // left points back into the grid, but is refused because its own position is outside.
  const std::vector<spot_case> cases = {
      {"fraction", {1, 1, 2, 1.6, 11.0, 0.0}, {0, 2, 8, 2, 8}, 10.0,
       "\nThe fraction of the grid-size specified for the lowspot in the grid at\nrow 1 col 1 is unreasonable, with a "
       "value of 1.600000.  Acceptable\n"},
      {"direction", {1, 1, 3, 1.0, 11.0, 0.0}, {0, 2, 8, 2, 8}, 10.0,
       "\nThe low spot flow direction specified in row 1 col 1 in the file spots.txt\n"},
      {"no dike at the cell", {1, 1, 2, 1.0, 11.0, 0.0}, {0, 0, 8, 2, 8}, 10.0,
       "\nYou have specified an overland flow dike in row 1 col 1\n"
       "There is no dike adjacent to this grid cell.  Program stopped.\n"},
      {"boundary", {1, 1, 1, 1.0, 11.0, 0.0}, {0, 2, 8, 2, 8}, 10.0,
       "\nYou have specified a low spot on the top boundary of the grid\ncell at row 1 col 1.  Either the side you "
       "have specified is not on\n"},
      {"cell elevation", {1, 1, 2, 1.0, 9.0, 0.0}, {0, 2, 8, 2, 8}, 10.0,
       "cell located at row 1 col 1 is 9.000000 m.  This elevation is lower than the\nelevation of the grid cell, "
       "which is 10.000000 m.  This situation is impossible.\n"},
      {"other-side elevation", {1, 1, 2, 1.0, 11.0, 0.0}, {0, 2, 8, 2, 8}, 12.0,
       "elevation of the grid cell on the other side of the dike, which is 12.000000 m.\n"},
      {"along the dike", {1, 1, 2, 1.0, 11.0, 0.0}, {0, 2, 4, 2, 8}, 10.0,
       "\nThe low spot you have specified in the grid at row 1  col 1 does not\ncross the dike.  Rather, it runs "
       "_along_ the dike.  You specified flow\nat this low spot across the right boundary of the cell, while the "
       "dike\nis running in a different direction than along the right side of the cell.\nProgram terminated.\n"},
      {"outside the grid (row 0)", {0, 1, 4, 1.0, 11.0, 0.0}, {0, 2, 8, 2, 8}, 10.0,
       "\nThe low spot in row 0 col 1 lies outside the grid of 2 rows and 2 columns.\n"},
      {"outside the grid (col COLS+1)", {1, 3, 8, 1.0, 11.0, 0.0}, {0, 2, 8, 2, 8}, 10.0,
       "\nThe low spot in row 1 col 3 lies outside the grid of 2 rows and 2 columns.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = diked_model();
    m->dike_mask = c.dike_mask;
    m->elev[2] = c.other_elev;
    // The second spot is also invalid: only the first is reported.
    set_spots(*m, {c.spot, {1, 1, 5, 1.0, 11.0, 0.0}});
    const std::string out = connect(*m);
    EXPECT_NE(out.find(c.first_line), std::string::npos) << out;
    // The second spot has direction 5, which would print this phrase if it were examined. In the
    // direction case the first spot may print the phrase itself, so nothing is demanded there.
    EXPECT_EQ(out.find("is not valid."), c.spot.direction == 3 ? out.find("is not valid.") : std::string::npos);
    EXPECT_EQ(global_error.fatal, 1);
  }
  global_error = error_record{};
}

TEST(Connectivity, DikeMapWithoutLowSpotFileChecksNothing) {
  auto m = diked_model();
  m->lowspot_file_on = 0;
  // Direction 3, fraction 9.0 and a crest below the ground would each be refused if the low-spot
  // file were in use.
  set_spots(*m, {{1, 1, 3, 9.0, 0.0, 0.0}});
  connect(*m);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_TRUE(m->low_spot_flow_cell.empty());
}

}  // namespace
