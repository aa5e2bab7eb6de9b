/*
 * Writes maps of a small masked grid, and of one very wide one, as numbered grid files and as
 * ASCII or binary datasets, then compares the files and the global error record with what is
 * expected. Tests set switches, paths and step counters on a model, call open_dataset_outputs
 * first when map_type is 0, and let write_maps decide whether the step is due. Other tests drive
 * one map_output through its setup and write calls, or the depth functions directly. A dataset has
 * to be ended or closed before its text is read back. Cell arrays count the cells inside the mask
 * from 1, row by row; slot 0 belongs to no cell.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>

#include "input/grid_map.h"
#include "output/map_out.h"
#include "output/end_files.h"
#include "output/map_writers.h"
#include "weather/hmet_state.h"
#include "tests/output/output_fixture.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// The grid_values() of the masked grid as a numbered grid: cells 1 to 4 are 0.5, 1.25, 2 and
// 3.125, and the two places outside the mask, row 1 column 3 and row 2 column 1, carry the no-data
// value. The corner is given as a cell centre, so a west edge of 0 with 100 wide cells gives
// 50.00.
const char* const ascii_grid =
    "ncols \t3\n"
    "nrows \t2\n"
    "xllcenter     50.00\n"
    "yllcenter     50.00\n"
    "cellsize    100.00\n"
    "NODATA_value -9999.99\n"
    "0.5000 1.2500 -9999.99 \n"
    "-9999.99 2.0000 3.1250 \n";

// Gives each test a fresh folder and model, with the overland depth already filled. global_error
// is shared by the whole process, so it is cleared before and after a test; otherwise an error
// provoked on purpose would leak into the next one.
struct MapOut : ::testing::Test {
  temp_dir dir;
  // Held by pointer so that a test can destroy the model early and then look at what its
  // destructor left in the files.
  std::unique_ptr<model> m = std::make_unique<model>();
  void SetUp() override {
    global_error = error_record{};
    masked_grid(*m);
    m->ov_depth = grid_values();
  }
  void TearDown() override { global_error = error_record{}; }
  // A folder that cannot be made: its parent is a plain file.
  std::string blocked_folder() {
    // A plain file cannot hold subfolders, so making plain/maps has to fail. Calling this twice in
    // one test only rewrites the same file.
    write_file(dir.file("plain"), "x");
    return dir.file("plain/maps/");
  }
};

// The same values in both text forms. The GRASS form gives the outer edges instead of a cell
// centre, prints six decimals instead of four, and writes 0 outside the mask where the ASCII grid
// writes its no-data value.
TEST_F(MapOut, AsciiAndGrassGridsOfAMaskedGrid) {
  file_object f;
  ASSERT_TRUE(file_open(f, dir.file("a.asc"), "w"));
  write_ascii_grid_header(f, grid_frame_of(*m), grid_values());
  file_close(f);
  EXPECT_EQ(read_file(dir.file("a.asc")), ascii_grid);

  ASSERT_TRUE(file_open(f, dir.file("g.txt"), "w"));
  write_grass_header(f, grid_frame_of(*m), grid_values());
  file_close(f);
  EXPECT_EQ(read_file(dir.file("g.txt")),
            "north:    200.00\n"
            "south:      0.00\n"
            "east:    300.00\n"
            "west:      0.00\n"
            "rows:     2\n"
            "cols:     3\n"
            "0.500000 1.250000 0.000000 \n"
            "0.000000 2.000000 3.125000 \n");
}

// A dataset lists all 6 places of the 2 by 3 grid, not just the 4 active cells: first the flags 1
// 1 0 0 1 1 row by row, then six values with 0 where the flag is 0.
TEST_F(MapOut, AsciiDatasetHeaderStepAndEnd) {
  {
    // The inner block matters: ENDDS is written when o is destroyed, so the file is complete only
    // after the closing brace.
    map_output o;
    o.grid = grid_frame_of(*m);
    o.values = &grid_values();
    // Kind 2 is the ASCII dataset, with folder, name and suffix joined into one path; the tests
    // below pass kind 1 for numbered grids.
    map_output_setup(o, 2, dir.file(""), "depth.dat", "", 1010, "depth", *m);
    map_output_write(o, 15.0);
  }  // the writer ends its dataset when it goes
  EXPECT_EQ(read_file(dir.file("depth.dat")),
            "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1010\nND 6\nNC 6\nNAME depth\n"
            "TS 1 15.000000\n1\n1\n0\n0\n1\n1\n"
            "0.500000\n1.250000\n0.000000\n0.000000\n2.000000\n3.125000\n"
            "ENDDS\n");
}

// Builds the expected bytes of a binary dataset, lowest byte first whatever the byte order of the
// host. For example i32(3000), which is 0x0BB8, appends B8 0B 00 00.
struct le_bytes {
  std::string b;
  void i32(std::int32_t v) {
    // The cast to unsigned comes before the shift so that a negative value is taken apart by its
    // bit pattern.
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xff));
  }
  void i16(std::int16_t v) {
    for (int k = 0; k < 2; ++k) b.push_back(static_cast<char>((static_cast<std::uint16_t>(v) >> (8 * k)) & 0xff));
  }
  void f64(double v) {
    std::uint64_t u;
    // Copies the bits of the double into an integer, since a double cannot be shifted and reading
    // it through a cast pointer would be undefined.
    std::memcpy(&u, &v, 8);
    for (int k = 0; k < 8; ++k) b.push_back(static_cast<char>((u >> (8 * k)) & 0xff));
  }
};

// Compares the whole file, so a change in field order, width or padding shows up. The expected
// size is 60 bytes of integers, 40 of name, 4 to end the header, then 4 + 2 + 8 + 12 + 48 for the
// step and 4 for the end mark: 178 bytes.
TEST_F(MapOut, BinaryDatasetByteImage) {
  m->dataset_binary = 1;
  m->depth_on = 1;
  m->run_params.depth = dir.file("depth.bin");
  m->map_freq = 1;
  m->step_count = 1;
  m->elapsed_minutes = 15.0;
  open_dataset_outputs(*m);
  ASSERT_EQ(global_error.code, 0);
  write_maps(*m);
  // The model is still alive here, so the end mark is written by hand, and the close pushes
  // buffered bytes to disk before the read.
  write_dataset_end(m->dataset_files[dataset_depth], true);
  file_close(m->dataset_files[dataset_depth]);

  le_bytes e;
  for (int v : {3000, 100, 4, 110, 8, 120, 2, 130, 160, 1010, 170, 6, 180, 6, 190}) e.i32(v);
  std::string name = "depth";
  // The name slot has a fixed 40 bytes: the 5 letters of "depth" are followed by 35 zero bytes.
  name.resize(40, '\0');
  e.b += name;
  e.i32(200);
  e.i16(1);
  e.f64(15.0);
  // The flags are 16-bit and the values 64-bit; both cover the six grid places in row order, with
  // outside places as 0.
  for (int v : {1, 1, 0, 0, 1, 1}) e.i16(static_cast<std::int16_t>(v));
  for (double v : {0.5, 1.25, 0.0, 0.0, 2.0, 3.125}) e.f64(v);
  e.i32(210);
  EXPECT_EQ(read_file(dir.file("depth.bin")), e.b);
}

// The name slot starts at byte 60, after 15 four-byte integers. A name of 50 letters fills all 40
// bytes with no closing zero, and the file stays at 100 bytes, so later fields would keep their
// offsets.
TEST_F(MapOut, BinaryNameSlotIsCutAndPadded) {
  file_object f;
  const std::string longname(50, 'n');
  ASSERT_TRUE(write_dataset_header_binary(dir.file("b.bin"), f, 1011, longname, 6));
  file_close(f);
  const std::string bytes = read_file(dir.file("b.bin"));
  ASSERT_EQ(bytes.size(), 15u * 4u + 40u);
  EXPECT_EQ(bytes.substr(60), std::string(40, 'n'));
}

// The first step is due and then each third one. The file number counts the maps written, not the
// steps: step 4 gives 0002 and step 7 gives 0003.
TEST_F(MapOut, MapIntervalOfThreeStepsWritesAtStepsOneFourSeven) {
  m->settings.map_type = 1;
  m->depth_on = 1;
  m->dis_rain_on = 1;
  m->rain_rate = grid_values();
  m->run_params.depth = dir.file("maps\\");  // either separator ends a folder
  m->run_params.dis_rain = dir.file("rain");
  m->map_freq = 3;
  std::filesystem::create_directories(dir.file("maps"));
  std::filesystem::create_directories(dir.file("rain"));
  std::vector<int> written;
  testing::internal::CaptureStdout();
  for (int step = 1; step <= 8; ++step) {
    m->step_count = step;
    // map_count moves only when a map interval is written, so comparing it around the call tells
    // which steps were due.
    const int before = m->map_count;
    write_maps(*m);
    if (m->map_count != before) written.push_back(step);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(written, (std::vector<int>{1, 4, 7}));
  for (const char* n : {"0001", "0002", "0003"}) {
    EXPECT_EQ(read_file(dir.file(std::string("maps/depth.") + n + ".asc")), ascii_grid);
    EXPECT_TRUE(std::filesystem::exists(dir.file(std::string("rain/rain.") + n + ".asc")));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("maps/depth.0004.asc")));
  // The printed path has a forward slash although the card ended in a backslash, so the name has
  // been normalised before the file is opened.
  EXPECT_NE(out.find("opening file " + dir.file("maps/depth.0001.asc") + "\n"), std::string::npos);
  EXPECT_EQ(global_error.code, 0);
}

// The depth map fails first, with the fatal code 4000, and the rain map of the same step must then
// not be tried.
TEST_F(MapOut, UnwritableMapFolderEndsTheRunAndSkipsLaterMaps) {
  m->settings.map_type = 1;
  m->depth_on = 1;
  m->dis_rain_on = 1;
  m->rain_rate = grid_values();
  m->run_params.depth = blocked_folder();
  m->run_params.dis_rain = dir.file("rain/");
  m->map_freq = 1;
  m->step_count = 1;
  const std::string out = stdout_of([&] { write_maps(*m); });
  EXPECT_EQ(global_error.code, 4000);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Error: cannot make the folder " + dir.file("plain/maps") + " named by the DEPTH card\n" +
                     "Can't open depth map for writing: " + dir.file("plain/maps/depth.0001.asc") + "\n"),
            std::string::npos)
      << out;
  // A missing map folder is made when its map is written, so the absence of rain shows that the
  // rain map was skipped and did not merely fail.
  EXPECT_FALSE(std::filesystem::exists(dir.file("rain")));

  // The numbered grids of a map output name the folder they cannot make.
  global_error = error_record{};
  map_output o;
  o.grid = grid_frame_of(*m);
  o.values = &grid_values();
  map_output_setup(o, 1, blocked_folder(), "Total_ov_N", ".asc", 1055, "", *m);
  const std::string grid_out = stdout_of([&] { map_output_write(o, 0.0); });
  EXPECT_EQ(global_error.code, 4000);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(grid_out.find("Error: cannot make the map folder " + dir.file("plain/maps") + "\n" +
                          "Can't open map for writing: " + dir.file("plain/maps/Total_ov_N.0001.asc") + "\n"),
            std::string::npos)
      << grid_out;
  // The counter holds the number of the next file and starts at 1; a failed write must not use up
  // a number.
  EXPECT_EQ(o.counter, 1);
}

// A folder named by a map card that does not exist yet is made (with its
// parents), for the map kinds and for the map outputs of constituents.
TEST_F(MapOut, MissingMapFoldersAreMade) {
  // Covers both routes to a numbered grid: the depth card through write_maps, and a map_output
  // written directly. Both share the missing parent folder "new".
  m->settings.map_type = 1;
  m->depth_on = 1;
  m->run_params.depth = dir.file("new/depth");
  m->map_freq = 1;
  m->step_count = 1;
  map_output o;
  o.grid = grid_frame_of(*m);
  o.values = &grid_values();
  map_output_setup(o, 1, dir.file("new/ov/total"), "Total_ov_N", ".asc", 1055, "", *m);
  stdout_of([&] {
    write_maps(*m);
    map_output_write(o, 0.0);
  });
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(read_file(dir.file("new/depth/depth.0001.asc")), ascii_grid);
  EXPECT_EQ(read_file(dir.file("new/ov/total/Total_ov_N.0001.asc")), ascii_grid);
}

// GIS tools take a cell for no data only when it carries the header's
// NODATA_value exactly: every cell outside the watershed does, none inside.
TEST_F(MapOut, NumberedGridOutsideCellsCarryTheHeadersNodataValue) {
  m->settings.map_type = 1;
  m->depth_on = 1;
  m->run_params.depth = dir.file("");
  m->map_freq = 1;
  m->step_count = 1;
  stdout_of([&] { write_maps(*m); });
  ASSERT_EQ(global_error.code, 0);
  std::istringstream grid(read_file(dir.file("depth.0001.asc")));
  std::string word;
  double nodata = 0.0;
  // The header is six pairs of a word and a number, with NODATA_value last, at index 5. After it
  // the stream stands at the first cell.
  for (int line = 0; line < 6; ++line) {
    double value = 0.0;
    ASSERT_TRUE(grid >> word >> value);
    if (line == 5) {
      EXPECT_EQ(word, "NODATA_value");
      nodata = value;
    }
  }
  for (int r = 1; r <= 2; ++r) {
    for (int c = 1; c <= 3; ++c) {
      double value = 0.0;
      ASSERT_TRUE(grid >> value);
      // Exact comparison of doubles is intended: equal text parses to equal numbers, so a cell
      // written as -9999.9900 would pass too, but one written as -9999 would not. The test holds
      // in both directions, so an inside cell with the no-data value fails as well.
      EXPECT_EQ(value == nodata, !grid_frame_of(*m).inside(r, c)) << r << "," << c << ": " << value;
    }
  }
}

// Rows of a wide grid (here 2,100 columns of 12 characters, over 25,000
// characters a row) as the hotstart and adjusted-elevation writers put them
// out: the map reader takes them back whole.
TEST(MapReadBack, WideGridWrittenAndReadBack) {
  temp_dir tmp;
  constexpr int rows = 2;
  constexpr int cols = 2100;
  std::vector<int> mask(mask_elements(rows, cols), 0);
  std::vector<double> values{0.0};
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      // Leaves out columns 99, 199 and so on in row 1 and 98, 198 and so on in row 2: 21 places a
      // row, so 4,158 of the 4,200 places are active.
      if ((r + c) % 100 == 0) continue;  // a few cells outside the watershed
      mask[mask_index(r, c, cols)] = 1;
      // Values run from 1234.75 to 2274 in steps of 0.25. Six decimals hold them exactly, which is
      // what allows the exact comparison after reading back. The current size of the vector is the
      // index of the cell being added, because slot 0 is already there.
      values.push_back(1234.5 + 0.25 * static_cast<double>(values.size()));
    }
  }
  grid_frame g;
  g.rows = rows;
  g.cols = cols;
  g.north = 20.0;
  g.east = 21000.0;
  g.cell_size = 10.0;
  g.mask = &mask;
  file_object f;
  ASSERT_TRUE(file_open(f, tmp.file("wide.map"), "w"));
  write_grass_header(f, g, values);
  file_close(f);
  std::istringstream written(read_file(tmp.file("wide.map")));
  std::string first_row;
  // Six header lines are read and overwritten; the seventh read leaves the first row of cells in
  // first_row.
  for (int line = 0; line < 7; ++line) std::getline(written, first_row);
  // Row 1 has 2,079 active places of 12 characters and 21 outside places of 9 ("0.000000 "),
  // 25,137 characters in all.
  ASSERT_GT(first_row.size(), 25000u);

  global_error = error_record{};
  // Filled with -1, a value not in the grid, so that a cell the reader leaves out shows up in the
  // comparison.
  std::vector<double> back(values.size(), -1.0);
  std::vector<double> unused;
  std::vector<int> no_index;
  double north = 0.0, south = 0.0, east = 0.0, west = 0.0;
  int header_rows = 0, header_cols = 0;
  ASSERT_TRUE(file_open(f, tmp.file("wide.map"), "r"));
  stdout_of([&] {
    read_grid_map(f, "wide.map", grid_map_real, north, south, east, west, header_rows, header_cols, mask, back, unused,
                  no_index, rows, cols, 1);
  });
  file_close(f);
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(header_cols, cols);
  // Slot 0 stands for no cell, so it is made equal by hand to let the whole vectors be compared.
  back[0] = 0.0;
  EXPECT_EQ(back, values);
}

// A dataset that cannot be opened is reported when the outputs are opened, not at the first map,
// and the error record keeps the full path.
TEST_F(MapOut, UnopenableDatasetHeaderSetsCode59AndTurnsTheOutputOff) {
  m->settings.map_type = 0;
  m->depth_on = 1;
  m->run_params.depth = blocked_folder() + "depth.dat";
  open_dataset_outputs(*m);
  EXPECT_EQ(global_error.code, 59);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(global_error.file_path, m->run_params.depth);
  EXPECT_EQ(m->dataset_open[dataset_depth], 0);
  // Cleared so that the check after write_maps sees only errors raised by that call.
  global_error = error_record{};
  m->map_freq = 1;
  m->step_count = 1;
  write_maps(*m);  // nothing to write to, nothing fails
  EXPECT_EQ(global_error.code, 0);
}

// Two writes give 0001 and 0002 and leave the counter at 3, the next number. The time passed to
// the write shows neither in the name nor in the grid.
TEST_F(MapOut, NumberedGridWriterCountsItsFiles) {
  map_output o;
  o.grid = grid_frame_of(*m);
  o.values = &grid_values();
  m->settings.map_type = 1;
  std::filesystem::create_directories(dir.file("ov"));
  map_output_setup(o, 1, dir.file("ov"), "Total_ov_N", ".asc", 1055, "", *m);
  stdout_of([&] {
    map_output_write(o, 0.0);
    map_output_write(o, 5.0);
  });
  EXPECT_EQ(read_file(dir.file("ov/Total_ov_N.0001.asc")), ascii_grid);
  EXPECT_TRUE(std::filesystem::exists(dir.file("ov/Total_ov_N.0002.asc")));
  EXPECT_EQ(o.counter, 3);
}

// With an interval of 2, steps 1 and 3 are due and step 2 is not, so the three calls leave two
// files.
TEST_F(MapOut, ConstituentMapsFollowTheGridKindsOfTheInterval) {
  m->settings.map_type = 1;
  m->map_freq = 2;
  std::filesystem::create_directories(dir.file("con"));
  m->con_map_outputs.resize(1);
  // The reference is taken after the resize, since resizing may move the elements.
  map_output& o = m->con_map_outputs[0];
  o.grid = grid_frame_of(*m);
  o.values = &grid_values();
  map_output_setup(o, 1, dir.file("con"), "mass_01", ".asc", 5001, "", *m);
  testing::internal::CaptureStdout();
  for (int step = 1; step <= 3; ++step) {
    m->step_count = step;
    write_maps(*m);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(read_file(dir.file("con/mass_01.0001.asc")), ascii_grid);
  EXPECT_TRUE(std::filesystem::exists(dir.file("con/mass_01.0002.asc")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("con/mass_01.0003.asc")));
}

// SNOW_TEMP in a long-term run: the "Snow_Temperature" dataset (object id
// 1060) carries each cell's air temperature as the snow model takes it (the
// temperature grid where it has a value, else the run's air temperature);
// the end-of-run files end it once, and nothing follows when the model goes.
TEST_F(MapOut, SnowTemperatureDatasetAndItsEndMark) {
  m->long_term = 1;
  m->settings.map_type = 0;
  m->run_params.snow_temp_on = 1;
  m->run_params.snow_temp = dir.file("");
  m->map_freq = 1;
  m->step_count = 1;
  m->elapsed_minutes = 30.0;
  m->air_temp = -7.5;
  m->hmet_ascii = 1;
  for (checked_array<double>& g : m->hmet_grids) grow_ptr_array(g, 4);
  // Cell 2 holds -9999, which counts as no value, so it takes the run's air temperature of -7.5;
  // the other three keep their grid values.
  const double temps[] = {0.0, -2.5, -9999.0, 1.0, 3.25};
  for (int i = 1; i <= 4; ++i) m->hmet_grids[hmet_temperature_grid][i] = temps[i];
  open_dataset_outputs(*m);
  ASSERT_EQ(global_error.code, 0);
  write_maps(*m);
  testing::internal::CaptureStdout();
  EXPECT_EQ(write_end_files(*m), 0);
  testing::internal::GetCapturedStdout();
  // Destroys the model before the file is read. A second ENDDS from its destructor would then be
  // in the text and fail the comparison.
  m.reset();
  EXPECT_EQ(read_file(dir.file("Snow_Temperature")),
            "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1060\nND 6\nNC 6\nNAME \n"
            "TS 1 30.000000\n1\n1\n0\n0\n1\n1\n"
            "-2.500000\n-7.500000\n0.000000\n0.000000\n1.000000\n3.250000\n"
            "ENDDS\n");
}

// As numbered grids the map is <folder>/Snow_Temperature.0001 (no suffix);
// an event run has no snow and writes none.
TEST_F(MapOut, SnowTemperatureGridsOnlyInALongTermRun) {
  for (int long_term : {0, 1}) {
    SCOPED_TRACE(long_term);
    auto run = std::make_unique<model>();
    masked_grid(*run);
    run->long_term = long_term;
    run->settings.map_type = 1;
    run->run_params.snow_temp_on = 1;
    // Each kind of run has its own folder, so a file left by one cannot satisfy the check of the
    // other.
    run->run_params.snow_temp = dir.file(long_term ? "lt" : "ev");
    run->map_freq = 1;
    run->step_count = 1;
    // No temperature grid is set up here, so all four active cells fall back to this value.
    run->air_temp = 2.0;
    std::filesystem::create_directories(run->run_params.snow_temp);
    open_dataset_outputs(*run);
    testing::internal::CaptureStdout();
    write_maps(*run);
    testing::internal::GetCapturedStdout();
    const std::string grid = run->run_params.snow_temp + "/Snow_Temperature.0001";
    EXPECT_EQ(std::filesystem::exists(grid), long_term == 1);
    if (long_term) {
      EXPECT_NE(read_file(grid).find("2.0000 2.0000 -9999.99 \n-9999.99 2.0000 2.0000 \n"), std::string::npos);
    }
  }
}

// The first map carries the full sums 1, 2, 3, 4, as a change from zero. The second carries the
// differences: cell 1 goes from 1.0 to 1.5 and gives 0.5, cell 2 is unchanged and gives 0.
TEST_F(MapOut, IncrementalRechargeDatasetCarriesTheChangeSinceTheLastMap) {
  m->settings.map_type = 0;
  m->gw_recharge_inc_on = 1;
  m->run_params.gw_recharge_inc = dir.file("inc.dat");
  m->map_freq = 1;
  open_dataset_outputs(*m);
  ASSERT_EQ(m->dataset_open[dataset_gw_recharge_inc], 1);
  m->gw_recharge_cum = {0.0, 1.0, 2.0, 3.0, 4.0};
  m->step_count = 1;
  write_maps(*m);
  m->gw_recharge_cum = {0.0, 1.5, 2.0, 3.25, 5.0};
  m->step_count = 2;
  // A different time lets the second step be found by its header line.
  m->elapsed_minutes = 1.0;
  write_maps(*m);
  file_close(m->dataset_files[dataset_gw_recharge_inc]);
  const std::string text = read_file(dir.file("inc.dat"));
  // Cuts off the first step, so the differences are searched for only in the second.
  const std::string second = text.substr(text.find("TS 1 1.000000\n"));
  EXPECT_NE(text.find("NAME gw_recharge_inc\n"), std::string::npos);
  EXPECT_NE(text.find("1.000000\n2.000000\n0.000000\n0.000000\n3.000000\n4.000000\n"), std::string::npos);
  EXPECT_NE(second.find("0.500000\n0.000000\n0.000000\n0.000000\n0.250000\n1.000000\n"), std::string::npos);
}

// The position at row 2, column 3 is cell 4: lake level 9.5 less ground 8.0 gives 1.5. The other
// cells keep their overland depth, and slot 0 keeps the -1 it was filled with.
TEST_F(MapOut, LakeCellsShowTheLakeLevelAboveTheGround) {
  m->elev = {0.0, 5.0, 6.0, 7.0, 8.0};
  m->lake_search = {{}, {{2, 3}}};
  m->lake_cells = {0, 1};
  m->lake_elev = {0.0, 9.5};
  m->num_lakes = 1;
  std::vector<double> depth(5, -1.0);
  fork_map_output(m->num_lakes, m->lake_search, m->elev, *m, m->lake_elev, m->lake_cells, m->num_cells, m->ov_depth,
                  depth, 1);
  EXPECT_EQ(depth, (std::vector<double>{-1.0, 0.5, 1.25, 2.0, 1.5}));

  // A static lake holding a cell above its level shows no water there; a
  // search position the lake does not hold keeps its overland depth.
  m->lake_search = {{}, {{2, 3}, {1, 1}, {1, 2}}};
  // The number of search positions to use for lake 1, which has to agree with the list above.
  m->lake_cells = {0, 3};
  // Cell 2 gets 7.5 - 6.0 = 1.5. Cell 4 would get 7.5 - 8.0 = -0.5 and is held at 0. Cell 1 is
  // searched but not in the mask, so it keeps 0.5.
  m->lake_elev = {0.0, 7.5};
  m->lake_mask = {0, 0, 1, 0, 1};  // cells 2 and 4 are the lake's, cell 1 is not
  fork_map_output(m->num_lakes, m->lake_search, m->elev, *m, m->lake_elev, m->lake_cells, m->num_cells, m->ov_depth,
                  depth, 1);
  EXPECT_EQ(depth, (std::vector<double>{-1.0, 0.5, 1.5, 2.0, 0.0}));
}

// The cells an overland lake holds now show its level above their ground,
// whatever their overland depth (none where the ground stands above it); a
// cell of a lake number the lake table does not have keeps its overland
// depth. DEPTH, FLOOD_GRID and the cell depth
// file all take these values.
TEST_F(MapOut, OverlandLakeCellsShowTheLakeLevelAboveTheGround) {
  // The current level counts, not wse: cell 2 gets 6.75 - 6.0 = 0.75, where wse would give 0.5.
  // Cell 3 belongs to the lake only in oland_lake_new, so its 0 shows that this array decides
  // which cells are covered.
  m->elev = {0.0, 5.0, 6.0, 7.0, 8.0};
  m->overland_lake_map_on = 1;
  // Lake numbers start at 1, so three records make room for lakes 1 and 2; number 7 lies past the
  // end and must not be looked up.
  m->oland_lakes.assign(3, lake_record{});
  m->oland_lakes[1].wse = 6.5;
  m->oland_lakes[1].level = 6.75;  // risen since the start
  m->oland_lakes[2].level = 8.1;
  m->oland_lake_mask = {0, 0, 1, 0, 0};
  m->oland_lake_new = {0, 0, 1, 1, 7};  // cell 3 taken by lake 1 (ground above its level); cell 4: no lake
  std::vector<double> depth(5, -1.0);
  fork_map_output(m->num_lakes, m->lake_search, m->elev, *m, m->lake_elev, m->lake_cells, m->num_cells, m->ov_depth,
                  depth, 0);
  EXPECT_EQ(depth, (std::vector<double>{-1.0, 0.5, 0.75, 0.0, 3.125}));

  m->oland_lake_new = {0, 2, 1, 1, 2};  // lake 2 over cells 1 and 4: 3.1 m and 0.1 m
  m->flood_grid_on = 1;
  track_flood_depths(*m);
  // 8.1 has no exact binary form, so its differences are compared with a tolerance; 6.75 - 6.0 is
  // exact.
  EXPECT_NEAR(m->depth_map_values[1], 3.1, 1e-12);
  EXPECT_EQ(m->depth_map_values[2], 0.75);
  EXPECT_EQ(m->depth_map_values[3], 0.0);
  EXPECT_NEAR(m->depth_map_values[4], 0.1, 1e-12);
  // After a single tracking pass the running maximum equals the current depths.
  EXPECT_EQ(m->ov_depth_max, m->depth_map_values);
}

// The erosion maps write the sediment record's per-cell values; a value
// that is not a finite number is written as 0 (the erosion step reports it).
TEST_F(MapOut, ErosionMapsWriteTheSedimentRecordsValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  m->sed.soil_erosion = 1;
  m->sed_params = std::make_unique<ov_sediment_record>();
  // Cell 2 is not a number and cell 4 is infinite; both must come out as 0 while cells 1 and 3
  // keep 0.5 and 2.
  m->sed_params->ov_qsmax_total = {0.0, 0.5, nan, 2.0, std::numeric_limits<double>::infinity()};
  m->sed_params->ov_net_sed = grid_values();
  m->sed_params->ov_conc = {0.0, 0.25, 0.0, nan, 1.0};
  run_params_record& rp = m->run_params;
  rp.max_sed_flux_on = rp.net_sed_volume_on = rp.vol_sed_susp_on = 1;
  // Two kinds can share a folder because the file name starts with the kind.
  rp.max_sed_flux = rp.net_sed_volume = dir.file("sed");
  rp.vol_sed_susp = dir.file("susp.dat");
  std::filesystem::create_directories(dir.file("sed"));
  m->map_freq = 1;
  m->step_count = 1;
  m->settings.map_type = 1;
  testing::internal::CaptureStdout();
  write_maps(*m);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(read_file(dir.file("sed/net_sed_volume.0001.asc")), ascii_grid);
  const std::string flux = read_file(dir.file("sed/max_sed_flux.0001.asc"));
  EXPECT_NE(flux.find("0.5000 0.0000 -9999.99 \n-9999.99 2.0000 0.0000 \n"), std::string::npos) << flux;

  m->settings.map_type = 0;  // the suspended volume: a dataset step
  // These two cards name a folder, which could not be opened as a dataset file, so they are
  // switched off before the datasets are opened.
  rp.max_sed_flux_on = rp.net_sed_volume_on = 0;
  open_dataset_outputs(*m);
  ASSERT_EQ(m->dataset_open[dataset_suspended_sediment], 1);
  // The step count is still 1, so the step is due again and the same record is now written as a
  // dataset step.
  write_maps(*m);
  file_close(m->dataset_files[dataset_suspended_sediment]);
  EXPECT_NE(read_file(dir.file("susp.dat")).find("0.250000\n0.000000\n0.000000\n0.000000\n0.000000\n1.000000\n"),
            std::string::npos);
}

// A backslash anywhere in the folder becomes a forward slash, a missing last separator is added,
// and an empty folder gives the bare name, not a path from the root.
TEST(MapNames, FolderSeparators) {
  EXPECT_EQ(map_file_name("out", "depth", "0003.asc"), "out/depth.0003.asc");
  EXPECT_EQ(map_file_name("out/", "depth", "0003.asc"), "out/depth.0003.asc");
  EXPECT_EQ(map_file_name("out\\sub\\", "depth", "0003.asc"), "out/sub/depth.0003.asc");
  EXPECT_EQ(map_file_name("", "depth", "0003.asc"), "depth.0003.asc");
  EXPECT_TRUE(map_step_due(1, 3));
  EXPECT_FALSE(map_step_due(3, 3));
  EXPECT_TRUE(map_step_due(4, 3));
  // An interval of 0 makes no step due, not even the first.
  EXPECT_FALSE(map_step_due(1, 0));
}

}  // namespace
