// The grid-input dispatcher with the watershed mask, the cell numbering and
// the elevation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "input/input_steps.h"
#include "tests/input/grid_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Tests of the dispatcher prepare the model m and its input files, call run_dispatcher, and then
// judge three results together: the captured console text, global_error.fatal and what the run
// stored in m. A refusal shows as fatal 1 plus a message, so both are checked.
class GridInputs : public grid_input_test {
 protected:
  std::string run_dispatcher() { return capture(read_grid_inputs); }
};

}  // namespace

TEST_F(GridInputs, FixtureNumbersCellsFindsOutletAndEchoesMask) {
  open_fixture();
  const std::string out = run_dispatcher();
  // Ends the test on a refusal, because the lines below index the elevation and cell arrays, which
  // could then be empty.
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_NE(out.find("reading watershed mask from file: " + m->watershed_mask_path + "\n"), std::string::npos);
  EXPECT_NE(out.find("number of grid cells in watershed: 7\n"), std::string::npos);
  EXPECT_NE(out.find("outlet is in grid cell: 5 (row 2, column 3)\n"), std::string::npos);
  EXPECT_EQ(m->num_cells, 7);
  EXPECT_EQ(m->outlet_cell, 5);
  // The header spans 120 m over 4 rows and 4 columns, so a cell is 30 m by 30 m, or 900 square
  // metres.
  EXPECT_DOUBLE_EQ(m->watershed_area, 7 * 900.0);
  // The echo holds the cell numbers, not the mask's own values (a 9 here).
  EXPECT_EQ(read_file((dir_ / "maskmap").string()),
            "north:    120.00\nsouth:      0.00\neast:    120.00\nwest:      0.00\nrows:     4\ncols:     4\n"
            "0 1 2 0 \n3 4 5 0 \n0 6 7 0 \n0 0 0 0 \n");
  // Cell arrays are 1-based: element c belongs to cell number c, so cell 3 has the elevation 13
  // and the loop must not start at 0.
  for (int c = 1; c <= 7; ++c) EXPECT_DOUBLE_EQ(m->elev[static_cast<std::size_t>(c)], 10.0 + c);
  // Rows, columns and true cell centres.
  const int rows[] = {0, 1, 1, 2, 2, 2, 3, 3};
  // Element 0 of both tables is a filler that lets the cell number index them directly. Cell 5 is
  // row 2, column 3, so its centre is x = 2.5 * 30 = 75 and y = 120 - 1.5 * 30 = 75, with rows
  // counted down from the north edge.
  const int cols[] = {0, 2, 3, 1, 2, 3, 2, 3};
  for (int c = 1; c <= 7; ++c) {
    EXPECT_EQ(m->cell_row[c], rows[c]);
    EXPECT_EQ(m->cell_col[c], cols[c]);
    EXPECT_DOUBLE_EQ(m->cell_x[c], (cols[c] - 0.5) * 30.0);
    EXPECT_DOUBLE_EQ(m->cell_y[c], 120.0 - (rows[c] - 0.5) * 30.0);
  }
  // Uniform roughness reached every cell; the always-present arrays exist.
  EXPECT_DOUBLE_EQ(m->dist_rough[7], 0.035);
  // Seven cells plus the unused element 0 make 8, while m->data is sized by the whole 4 x 4 grid.
  EXPECT_EQ(m->map_out_values.size(), 8u);
  EXPECT_EQ(m->data.size(), mask_elements(4, 4));
}

TEST_F(GridInputs, CellCentreIsTheMiddleOfTheCell) {
  double x = 0.0;
  double y = 0.0;
  // The order is north edge, west edge, cell height, cell width, row, column. Here x = 500 + 0.5 *
  // 10 and y = 1000 - 0.5 * 20; the unequal height and width make a swap of the two show up.
  cell_centre(1000.0, 500.0, 20.0, 10.0, 1, 1, x, y);
  EXPECT_DOUBLE_EQ(x, 505.0);
  EXPECT_DOUBLE_EQ(y, 990.0);
  cell_centre(1000.0, 500.0, 20.0, 10.0, 3, 4, x, y);
  EXPECT_DOUBLE_EQ(x, 535.0);
  EXPECT_DOUBLE_EQ(y, 950.0);
}

TEST_F(GridInputs, GridSizeAgreesInTenthsOfAMetre) {
  struct size_case {
    double north;  // 4 rows: cell height north / 4
    double east;   // 4 columns
    bool passes;
  };
  // The project's 30 m counts as 300 tenths. A height of 30.04 m is 300.4 tenths and agrees, while
  // 30.1 m is 301 and does not. A height just under 30 m must agree too, so cutting off the
  // fraction will not do, and 1e300 must be refused although its tenths cannot be converted to an
  // int.
  const size_case cases[] = {
      {120.16, 120.0, true},    // 30.04 m
      {119.998, 120.0, true},   // 29.9995 m: 300.005 tenths
      {120.4, 120.0, false},    // 30.1 m north-south
      {120.0, 120.4, false},    // 30.1 m east-west
      {119.6, 120.0, false},    // 29.9 m
      {1e300, 120.0, false},    // tenths beyond any int
  };
  for (const size_case& k : cases) {
    SCOPED_TRACE(testing::Message() << "north " << k.north << " east " << k.east);
    // Each case needs its own model, since the checks for num_cells 0 and an empty m->elev would
    // otherwise see what a passing case stored.
    fresh_model();
    m->manning_n = 0.035;
    open_mask_and_elevation(map_text(mask_values(), k.north, 4, 4, k.east), map_text(elevation_values()));
    const std::string out = run_dispatcher();
    if (k.passes) {
      EXPECT_EQ(global_error.fatal, 0) << out;
      EXPECT_EQ(m->num_cells, 7);
    } else {
      EXPECT_EQ(global_error.fatal, 1);
      EXPECT_NE(out.find("differs from\n"), std::string::npos) << out;
      EXPECT_NE(out.find("WADRO terminating.\n"), std::string::npos);
      // The run stops before the elevation map; cells are not numbered.
      EXPECT_EQ(out.find("reading elevation map"), std::string::npos);
      EXPECT_EQ(m->num_cells, 0);
      EXPECT_TRUE(m->elev.empty());
    }
  }
}

TEST_F(GridInputs, OutletOutsideMaskStopsUnlessChannelsRouteExplicitly) {
  // Row 4, column 4 lies inside the grid but has a 0 in the mask, so the outlet has no cell
  // number.
  m->outrow = 4;
  m->outcol = 4;
  open_fixture();
  std::string out = run_dispatcher();
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("OUTROW and OUTCOL project file cards.  WADRO terminating.\n"), std::string::npos);
  EXPECT_TRUE(m->dist_rough.empty());  // nothing after the elevation was read

  // The error record is global and still holds the fatal 1 of the first run; it has to be cleared
  // before a run that is expected to succeed.
  global_error = error_record{};
  m = std::make_unique<model>();
  m->rows = m->grid_rows = m->cols = m->grid_cols = 4;
  m->grid_size = 30.0;
  m->manning_n = 0.035;
  // Row 9 does not exist in a mask of 4 rows, so there is no element to look up. With explicit
  // channels the run goes on and the outlet cell is 0.
  m->outrow = 9;  // beyond the header
  m->outcol = 1;
  m->chan_explicit_on = 1;
  open_fixture();
  out = run_dispatcher();
  EXPECT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(m->outlet_cell, 0);
  EXPECT_NE(out.find("outlet is in grid cell: 0 (row 9, column 1)\n"), std::string::npos);
}

TEST_F(GridInputs, EmptyMaskAndEmptyGridAreClearErrors) {
  open_mask_and_elevation(map_text("0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n"), map_text(elevation_values()));
  std::string out = run_dispatcher();
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("has no active cell"), std::string::npos) << out;
  EXPECT_EQ(out.find("reading elevation map"), std::string::npos);

  // A header of zero rows and columns against a grid of the same size.
  global_error = error_record{};
  // The new model's grid agrees with the header of zero rows, so a comparison of the sizes cannot
  // stop this run; the check for sizes above 0 has to.
  m = std::make_unique<model>();
  m->grid_size = 30.0;
  open_mask_and_elevation(map_text("", 0.0, 0, 0, 0.0), map_text(""));
  out = run_dispatcher();
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("both must be above 0"), std::string::npos) << out;
}

TEST_F(GridInputs, MaskThatCannotFillTheGridIsRefusedBeforeTheGridIsAllocated) {
  struct grid_case {
    const char* what;
    int rows, cols;          // ROWS and COLS of the project
    int header_rows, header_cols;
    const char* message;
  };
  // In the first two cases the header disagrees with the project. In the third they agree, so the
  // refusal has to come from the file, whose 16 values end far short of the promised count. The
  // products, such as 2000000000 * 4, do not fit a 32-bit int.
  const grid_case cases[] = {
      {"huge ROWS", 2000000000, 4, 4, 4, "Incorrect number of rows in map: "},
      {"huge COLS", 4, 2000000000, 4, 4, "Incorrect number of columns in map: "},
      {"huge header and grid", 2000000000, 2000000000, 2000000000, 2000000000, "Unexpected end of file in file: "},
      {"negative ROWS", -3, 4, 4, 4, "both must be above 0"},
  };
  for (const grid_case& k : cases) {
    SCOPED_TRACE(k.what);
    fresh_model();
    m->rows = m->grid_rows = k.rows;
    m->cols = m->grid_cols = k.cols;
    open_mask_and_elevation(map_text(mask_values(), 120.0, k.header_rows, k.header_cols), map_text(elevation_values()));
    const std::string out = run_dispatcher();
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_NE(out.find(k.message), std::string::npos) << out;
    EXPECT_TRUE(m->mask.empty());  // nothing allocated
  }
}

TEST_F(GridInputs, FatalErrorInTheDikeReaderLeavesLaterInputsUnread) {
  open_fixture();
  // The dike map lies between two steps for the roughness: dist_rough is allocated before it and
  // filled after it. A missing dike file therefore leaves the array at its full size with zeros in
  // it.
  m->dike_map_on = 1;
  m->dike_map = "no_such_dike.map";
  const std::string out = run_dispatcher();
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Can't open input dike mask file named: no_such_dike.map\n"), std::string::npos);
  ASSERT_EQ(m->dist_rough.size(), 8u);  // allocated before the dike reader
  EXPECT_DOUBLE_EQ(m->dist_rough[1], 0.0);  // the roughness was never read
}

TEST_F(GridInputs, OrographicDefaultsAndPressureHeadArray) {
  open_fixture();
  m->orogvar_hmet = 1;
  m->chan_explicit_on = 1;  // explicit channels alone still need the pressure heads
  // More link nodes than the 7 cells, so that the larger count decides the size: 12 + 1 = 13 with
  // the unused element 0.
  m->linknode_size = 12;
  const std::string out = run_dispatcher();
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_DOUBLE_EQ(m->orog_gage_elev, 0.0);
  EXPECT_DOUBLE_EQ(m->orog_lapse_rate, -5.0);
  EXPECT_EQ(m->PHEADOLD.size(), 13u);  // largest of 7 cells and 12 link nodes
}

// The whole program on a project of the fixture watershed.
TEST_F(GridInputs, ProgramRunReadsTheFixtureAndStopsOnAGridSizeMismatch) {
  write("ws.mask", map_text(mask_values()));
  write("ws.elev", map_text(elevation_values()));
  const std::string cards =
      "WATERSHED_MASK ws.mask\nELEVATION ws.elev\nROWS 4\nCOLS 4\nOUTROW 2\nOUTCOL 3\nOUTSLOPE 0.001\n"
      "TOT_TIME 10\nTIMESTEP 10\nHYD_FREQ 5\nMAP_FREQ 60\nSUMMARY summ.out\nOUTLET_HYDRO out.otl\n"
      "MANNING_N 0.03\nPRECIP_UNIF\nRAIN_INTENSITY 10\nRAIN_DURATION 5\nSTART_DATE 2004 7 15\nSTART_TIME 13 30\n";
  // Writes the project with the given grid size, runs the program and returns its console text.
  // The size is passed as text so that it reaches the card unchanged. File names in the command
  // are relative, so the working directory must be dir_.
  auto run = [&](const std::string& grid_size) {
    write("p.prj", "WADROPROJECT\n" + cards + "GRIDSIZE " + grid_size + "\n");
    const std::string command = std::string("\"") + WADRO_BINARY + "\" p.prj > console.txt 2>&1";
    // A result of -1 means that no process could be started. The program's own exit status is left
    // unchecked, because the second run is meant to stop with an error.
    EXPECT_NE(std::system(command.c_str()), -1);
    return read_file((dir_ / "console.txt").string());
  };
  // The echo is written and closed during the start-up, whatever the time
  // loop does afterwards.
  run("30");
  EXPECT_NE(read_file((dir_ / "maskmap").string()).find("0 1 2 0 \n3 4 5 0 \n"), std::string::npos);

  // Removes the first run's echo; otherwise its presence would hide whether the second run stopped
  // before writing one.
  std::filesystem::remove(dir_ / "maskmap");
  const std::string out = run("30.1");
  EXPECT_NE(out.find("The grid size specified in the project file: 30.1000 m differs from\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("reading elevation map"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "maskmap"));
}
