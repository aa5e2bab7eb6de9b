// The mapping-table blocks with readers of their own: sediments, soil
// erosion, wells, wetlands, contaminants, rating curves and the layered-soil
// blocks, over the 3 x 4 fixture grid (7 active cells).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "channel/elevation_series.h"
#include "core/errors.h"
#include "input/table_blocks.h"
#include "tests/input/grid_fixtures.h"

namespace {

namespace gf = grid_fixture;
using gf::table_row;

// A sediment row: 40 characters of description, then the tokens.
std::string sediment_row(const std::string& description, const std::string& values) {
  // Values must start at character 41, so the description is padded with blanks to exactly 40
  // characters. A longer description would be cut to 40, which keeps the value column fixed:
  // "sand" gets 36 blanks before its first number.
  std::string line = description;
  line.resize(40, ' ');
  return line + values + "\n";
}

const std::string blocks_title = "ID    DESCRIPTION                                                                     VALUES\n";

std::string list_lines() {
  return "WADRO_INDEX_MAP_TABLES\n"
         "INDEX_MAP soil.idx Soils\n"
         "INDEX_MAP \"lu.idx\" \"Land use\"\n"
         "INDEX_MAP wet.idx Wet\n"
         "INDEX_MAP \"soil.idx\" \"Soil ids\"\n"
         "\n";
}

// NUM_SED takes n as given, but at most two rows are written. A value above 2 would announce more
// rows than the block holds.
std::string sediments_block(int n = 2) {
  std::string b = "SEDIMENTS\nNUM_SED " + std::to_string(n) + "\nDESCRIPTION                             SG  D  FB  FILE\n";
  b += sediment_row("sand", "2.65 0.5 0.1 sand.out");
  if (n > 1) b += sediment_row("clay", "2.60 0.002 0.3 clay.out");
  return b + "\n";
}

// num_sed changes only the announced count; each row keeps five columns and two class fractions.
// Column c of row r holds 10 * (r - 1) + c, so a value found in a cell tells its origin: 13 can
// only be the third column of "loam".
std::string erosion_block(int num_sed = 2) {
  return "SOIL_EROSION_PROPS Soils\nNUM_IDS 3\nNUM_SED " + std::to_string(num_sed) + "\n" + blocks_title +
         table_row(1, "sand", "1 2 3 4 5 0.7 0.3") + table_row(2, "loam", "11 12 13 14 15 0.5 0.5") +
         table_row(3, "clay", "21 22 23 24 25 0.1 0.9") + "\n";
}

// The ids are parameters so that tests can set them against those of the wetland map. The values
// of "marsh" are chosen to come out as small whole numbers once the reader has converted them, for
// example 86400 to 1 and 172800 to 2.
std::string wetland_block(int id_a = 5, int id_b = 9, const std::string& map_name = "Wet") {
  return "WETLAND_PROPERTIES " + map_name + "\nNUM_IDS 2\n" + blocks_title +
         table_row(id_a, "marsh", "1000 2000 86400 3000 172800 6 7000") +
         table_row(id_b, "bog", "10 20 864 30 1728 60 70") + "\n";
}

std::string contaminant_block() {
  return "CONTAMINANT_TRANSPORT\nNUM_CONTAM 2\n"
         "\"Benzene\" \"Land use\" \"benz.out\"\n"
         "PRECIP_CONC 0.5\n"
         "PARTITION 2.5\n"
         "NUM_IDS 3\n" +
         blocks_title + table_row(1, "a", "1 2 3 4 5 6 7 8") + table_row(2, "b", "10 20 30 40 50 60 70 80") +
         table_row(3, "c", "100 200 300 400 500 600 700 800") +
         "\"Lead\" \"Soil ids\" \"lead.out\"\n"
         "PRECIP_CONC 0.1\n"
         "PARTITION 10\n"
         "NUM_IDS 3\n" +
         blocks_title + table_row(1, "a", "1001 1002 1003 1004 1005 1006 1007 1008") + table_row(2, "b", "1010 0 0 0 0 0 0 0") +
         table_row(3, "c", "1100 0 0 0 0 0 0 0") + "\n";
}

// The three rows cover the three outcomes of the name search: "Q1" is a full series name, "Q" is
// only the beginning of one, and "NOSUCH" matches nothing in the fixture's list.
std::string rating_block() {
  return "RATINGCURVES\nNUM_IDS 3\nID    SERIES\n1     Q1\n2     Q\n3     NOSUCH\n\n";
}

// The first value of a row selects how the second is read. With 0 it is a constant rate (0.05),
// with 1 it is the index of a time series (7).
std::string well_block() {
  return "WELL_TABLE Soils\nNUM_IDS 3\n" + blocks_title + table_row(1, "constant", "0 0.05 0") +
         table_row(2, "series", "1 7 0") + table_row(3, "other", "0 0.5 0") + "\n";
}

// Wetland map over the fixture mask: ids 5 and 9 (0 outside the mask).
std::string wet_map(int a = 5, int b = 9, int c = 9) {
  // The map rows are "0 a a 0", "b a c 0" and "0 c c 0". Read row by row, the active cells 1 to 7
  // therefore hold a a b a c c c, which is 5 5 9 5 9 9 9 for the default ids.
  return gf::header() + "0 " + std::to_string(a) + " " + std::to_string(a) + " 0\n" + std::to_string(b) + " " +
         std::to_string(a) + " " + std::to_string(c) + " 0\n0 " + std::to_string(c) + " " + std::to_string(c) +
         " 0\n";
}

// The reader arguments that every index-map block takes.
struct grid_args {
  // The extents and dimensions start at zero and are passed to the readers as outputs. A test can
  // check them afterwards, as the erosion test does with rows.
  double north = 0, south = 0, east = 0, west = 0;
  int rows = 0, cols = 0;
  std::vector<int> mask = gf::numbered_mask();
  file_object summary;
};

// (Not the shared grid-input base: only the project folder is needed.)
class table_blocks_test : public input_test {
 protected:
  void SetUp() override {
    input_test::SetUp();
    // The index maps are listed by bare file name, so the prefix has to lead to the test's own
    // folder. It needs the closing slash because it is joined to the name as it stands.
    path_prefix = dir_.string() + "/";
  }
  // Writes the three default maps every time, so a test that wants another wet.idx must write it
  // after this call, or it is overwritten. Returns the path of the table file.
  std::string write_table(const std::string& blocks) {
    write("soil.idx", gf::index_map());
    write("lu.idx", gf::index_map());
    write("wet.idx", wet_map());
    return write("table.cmt", list_lines() + blocks);
  }
  std::string full_table() {
    return write_table(sediments_block() + erosion_block() + wetland_block() + contaminant_block() + rating_block() +
                       well_block());
  }
  // Runs a reader with the console captured; returns the console text.
  std::string run(const std::function<void()>& reader) {
    // The error record is global and would still hold the outcome of an earlier read. It is
    // cleared before the reader and left alone afterwards, so the checks that follow a call see
    // this reader's result only.
    global_error = error_record{};
    // GoogleTest allows one stdout capture at a time, so a reader passed to run must not call run
    // itself.
    testing::internal::CaptureStdout();
    reader();
    return testing::internal::GetCapturedStdout();
  }
  // What read_contaminant_table fills: eight tables, the precipitation
  // concentrations and partition coefficients, the count, the result and the
  // console text.
  struct contaminant_read {
    // Indexed as tables[column][constituent][cell]: the first index counts from 0, the other two
    // from 1.
    std::array<array_2d<double>, 8> tables;
    checked_array<double> precip{"precip_conc"}, partition{"water_soil_partition_coef"};
    // Holds pointers to the members above once read_contaminants has wired it up, so the struct
    // must stay where it is while the targets are in use.
    contaminant_targets targets;
    int count = 0;
    // Starts at -1, which is neither the success value 1 nor the failure value 0, so a reader that
    // never assigned a result would show.
    int ok = -1;
    std::string out;
  };
  // Points the targets at the arrays inside r before the read, so the caller checks the results
  // through r. The grid arguments are local and are dropped at the end.
  void read_contaminants(const std::string& path, contaminant_read& r) {
    for (std::size_t j = 0; j < 8; ++j) r.targets.tables[j] = &r.tables[j];
    r.targets.precip_conc = &r.precip;
    r.targets.partition = &r.partition;
    grid_args g;
    r.out = run([&] {
      r.ok = read_contaminant_table(path, r.targets, g.north, g.south, g.east, g.west, g.rows, g.cols, g.mask, gf::rows,
                                    gf::cols, gf::active_cells, r.count, g.summary, 1);
    });
  }
  int read_wetlands(const std::string& path, int& count, std::vector<wetland_record>& records,
                    std::vector<int>& of_cell) {
    grid_args g;
    // Entry 0 belongs to no cell, since cells count from 1. Filling with -1 lets a test see that
    // this entry stays untouched and that each active cell was given a number.
    of_cell.assign(gf::active_cells + 1, -1);
    return read_wetland_table(0, path, count, records, of_cell, g.north, g.south, g.east, g.west, g.rows, g.cols,
                              g.mask, gf::rows, gf::cols, g.summary, 1);
  }
};

TEST_F(table_blocks_test, SedimentClassesComeFromCharacter41) {
  // One object serves all the reads below, so each read must also replace what the previous one
  // left. The last check relies on this: the count has to fall back to 0.
  sediment_classes s;
  run([&] { read_sediment_table(full_table(), s); });
  EXPECT_EQ(global_error.fatal, 0);
  ASSERT_EQ(s.count, 2);
  EXPECT_DOUBLE_EQ(s.spec_grav[1], 2.65);
  EXPECT_DOUBLE_EQ(s.part_diam[2], 0.002);
  EXPECT_DOUBLE_EQ(s.f_bind[2], 0.3);
  EXPECT_EQ(s.output_filename[1], "sand.out");
  EXPECT_EQ(s.output_filename[2], "clay.out");

  // A long output name is kept whole; a class without its output name has
  // none. A row that ends before its values is refused (no read past its
  // end): its class would have no specific gravity.
  const std::string long_name(1500, 'n');
  run([&] {
    read_sediment_table(write_table("SEDIMENTS\nNUM_SED 2\ntitle\n" + sediment_row("silt", "2.7 0.01 0.2 " + long_name) +
                                    sediment_row("clay", "2.6 0.002 0")),
                        s);
  });
  EXPECT_EQ(global_error.fatal, 0);
  // Both classes count although the second row ends after its third value. A missing output name
  // is accepted, a missing specific gravity is not.
  ASSERT_EQ(s.count, 2);
  EXPECT_EQ(s.output_filename[1], long_name);
  EXPECT_DOUBLE_EQ(s.spec_grav[2], 2.6);
  EXPECT_EQ(s.output_filename[2], "");
  // Words after the output name are notes.
  run([&] {
    read_sediment_table(write_table("SEDIMENTS\nNUM_SED 1\ntitle\n" + sediment_row("silt", "2.7 0.01 0.2 s.out (sieved)")),
                        s);
  });
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_EQ(s.output_filename[1], "s.out");
  const std::string out = run([&] {
    read_sediment_table(write_table("SEDIMENTS\nNUM_SED 2\ntitle\n" + sediment_row("silt", "2.7 0.01 0.2 s.out") +
                                    "short row\n"),
                        s);
  });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("(card MAPPING_TABLE), line 11: the specific gravity of size class 2 of table SEDIMENTS is "
                     "missing (the values begin at character 41).\n"),
            std::string::npos)
      << out;

  // No block, or NUM_SED 0: no classes and no error.
  run([&] { read_sediment_table(write_table(erosion_block()), s); });
  // The erosion block has a NUM_SED line of its own. The count stays 0 because that line does not
  // belong to a SEDIMENTS block.
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(global_error.fatal, 0);
}

TEST_F(table_blocks_test, ErosionColumnsAndClassFractionsReachTheCells) {
  const std::string path = full_table();
  // One vector per erosion column, with cells counted from 1. The -1 filling shows that entry 0 is
  // not written.
  std::vector<std::vector<double>> cols(5, std::vector<double>(gf::active_cells + 1, -1.0));
  block_3d<double> fract = new_3d_double(gf::active_cells, 2, 4);
  // The targets refer to these vectors and do not copy them, since the results are read back from
  // cols below. The vectors must not be resized while t is in use.
  erosion_targets t{cols[0], cols[1], cols[2], cols[3], cols[4], &fract};
  grid_args g;
  int ok = 0;
  run([&] {
    ok = read_soil_erosion_table(lists_.series, 0, path, t, g.north, g.south, g.east, g.west, g.rows, g.cols, g.mask, gf::rows,
                                 gf::cols, 2, g.summary, 1);
  });
  ASSERT_EQ(ok, 1);
  // Cell ids 1 1 2 1 3 3 3.
  const std::vector<double> splash = {-1, 1, 1, 11, 1, 21, 21, 21};
  EXPECT_EQ(cols[0], splash);
  // Cell 3 has id 2, so it takes the fifth column of the "loam" row, which is 15.
  EXPECT_DOUBLE_EQ(cols[4][3], 15.0);
  // The indices are cell, sediment class and a third one that is 1 in these checks. Cell 1 has id
  // 1, whose first fraction is 0.7; cell 3 (id 2) has 0.5 for class 2, and cell 7 (id 3) has 0.9.
  EXPECT_DOUBLE_EQ(fract[1][1][1], 0.7);
  EXPECT_DOUBLE_EQ(fract[3][2][1], 0.5);
  EXPECT_DOUBLE_EQ(fract[7][2][1], 0.9);
  // The reader passes back the dimensions of the index map; they started at 0 in grid_args.
  EXPECT_EQ(g.rows, gf::rows);
}

TEST_F(table_blocks_test, WellRowsBecomeEntriesLastRowFirst) {
  const std::string path = full_table();
  grid_args g;
  std::vector<well_entry> wells;
  block_2d<int> ids;
  int ok = 0;
  run([&] {
    ok = read_well_table(lists_.series, 0, path, g.north, g.south, g.east, g.west, g.rows, g.cols, g.mask, gf::rows, gf::cols,
                         g.summary, 1, wells, ids);
  });
  ASSERT_EQ(ok, 1);
  ASSERT_EQ(wells.size(), 3u);
  // The entries come out in reverse row order, so the row with id 3 is at index 0 and the row with
  // id 1 at index 2. Code that walks the list must go by the id, not by the position.
  EXPECT_EQ(wells[0].id, 3);
  EXPECT_EQ(wells[2].id, 1);
  EXPECT_EQ(wells[2].mode, 0);
  EXPECT_DOUBLE_EQ(wells[2].rate, 0.05);
  // Only the field chosen by the mode is filled, and the other stays 0. Row 1 (mode 0) gets the
  // rate 0.05 and no series index, while row 2 (mode 1) gets the index 7 and no rate.
  EXPECT_EQ(wells[2].series_index, 0);
  EXPECT_EQ(wells[1].mode, 1);
  EXPECT_EQ(wells[1].series_index, 7);
  EXPECT_DOUBLE_EQ(wells[1].rate, 0.0);
  EXPECT_EQ(ids[2][1], 2);  // grid row 2, column 1 carries id 2
  EXPECT_EQ(ids[1][1], 0);  // inactive
}

TEST_F(table_blocks_test, WetlandsAreNumberedByFirstAppearanceInTheMap) {
  const std::string path = full_table();
  int count = 0;
  std::vector<wetland_record> records;
  std::vector<int> of_cell;
  int ok = 0;
  run([&] { ok = read_wetlands(path, count, records, of_cell); });
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(count, 2);
  // The vector is sized by the largest table id, but its entries are filled by wetland number. Of
  // the ten entries only 1 and 2 describe a wetland here.
  ASSERT_EQ(records.size(), 10u);  // largest id 9, plus one
  // The active cells hold the ids 5 5 9 5 9 9 9. Id 5 is met first and becomes wetland 1, id 9
  // becomes wetland 2, and entry 0 keeps its filling of -1.
  const std::vector<int> numbers = {-1, 1, 1, 2, 1, 2, 2, 2};
  EXPECT_EQ(of_cell, numbers);
  // From the row "1000 2000 86400 3000 172800 6 7000": values 1, 2, 4 and 7 are divided by 1000,
  // values 3 and 5 by 86400, and the sixth is kept. Slot 5 has no counterpart in the row and stays
  // 0, so the last two values move to slots 6 and 7.
  const std::array<double, 8> marsh = {1.0, 2.0, 1.0, 3.0, 2.0, 0.0, 6.0, 7.0};
  for (std::size_t k = 0; k < 8; ++k) EXPECT_DOUBLE_EQ(records[1].values[k], marsh[k]) << k;
  // The "bog" row gives 864 as its third value, and 864 / 86400 is 0.01.
  EXPECT_DOUBLE_EQ(records[2].values[2], 0.01);

  // Id 9 first in the map: it becomes wetland 1.
  write("wet.idx", wet_map(9, 5, 5));
  run([&] { ok = read_wetlands(path, count, records, of_cell); });
  ASSERT_EQ(ok, 1);
  // The table file has not changed, only the map. Record 1 now holds the "bog" row (60) and record
  // 2 the "marsh" row (6), which shows that the numbering follows the map and not the order of the
  // table rows.
  EXPECT_DOUBLE_EQ(records[1].values[6], 60.0);
  EXPECT_DOUBLE_EQ(records[2].values[6], 6.0);

  // The largest accepted id is 300.
  const std::string path300 = write_table(wetland_block(300, 9));
  // This must come after write_table, which has just put the default wet.idx in place. The table
  // now knows the ids 300 and 9, and the map has to use the same two.
  write("wet.idx", wet_map(300, 9, 9));
  run([&] { ok = read_wetlands(path300, count, records, of_cell); });
  EXPECT_EQ(ok, 1);
  // One entry for each id up to 300, plus the unused entry 0.
  EXPECT_EQ(records.size(), 301u);
}

TEST_F(table_blocks_test, ContaminantsFillOneTableRowPerConstituent) {
  const std::string path = full_table();
  contaminant_read r;
  read_contaminants(path, r);
  ASSERT_EQ(r.ok, 1) << r.out;
  EXPECT_EQ(r.count, 2);
  EXPECT_NE(r.out.find("\nReading contaminant table...  2 contaminants found\n"), std::string::npos);
  EXPECT_NE(r.out.find("  Checking Benzene" + std::string(28, '.') + "found and read index map\n"), std::string::npos);
  EXPECT_EQ(r.targets.descriptions[1], "Benzene");
  EXPECT_EQ(r.targets.output_filenames[2], "lead.out");
  EXPECT_EQ(r.targets.index_map_files[1], "lu.idx");
  EXPECT_DOUBLE_EQ(r.precip[1], 0.5);
  EXPECT_DOUBLE_EQ(r.precip[2], 0.1);
  EXPECT_DOUBLE_EQ(r.partition[2], 10.0);
  // One row per constituent. The check stops the test before the rows are indexed below.
  ASSERT_EQ(r.tables[0].count(), 2);
  // Cell ids 1 1 2 1 3 3 3: column 1 and column 8 of constituent 1.
  EXPECT_DOUBLE_EQ(r.tables[0][1][3], 10.0);
  // Cell 5 has id 3, and the eighth value of that row is 800. In the next check, cell 7 of the
  // second constituent also has id 3 and takes its first value, 1100.
  EXPECT_DOUBLE_EQ(r.tables[7][1][5], 800.0);
  EXPECT_DOUBLE_EQ(r.tables[0][2][7], 1100.0);
  EXPECT_DOUBLE_EQ(r.tables[1][2][1], 1002.0);

  // A unit after a value is a note.
  std::string block = contaminant_block();
  // The 13 characters replaced are exactly "PARTITION 2.5", so the line break behind them stays
  // and the following NUM_IDS line is not joined to this one.
  block.replace(block.find("PARTITION 2.5"), 13, "PARTITION 2.5 L/kg");
  contaminant_read noted;
  read_contaminants(write_table(block), noted);
  ASSERT_EQ(noted.ok, 1) << noted.out;
  EXPECT_DOUBLE_EQ(noted.partition[1], 2.5);
}

TEST_F(table_blocks_test, ContaminantWithoutIndexMapFailsAfterTheOthersAreRead) {
  std::string block = contaminant_block();
  // Replaces the quoted map name in its full length of 10 characters. The new name is not in the
  // index map list, so the search for it has to fail.
  block.replace(block.find("\"Land use\" \"benz"), 10, "\"Nowhere\"");
  // The first constituent also lacks its PRECIP_CONC line.
  block.erase(block.find("PRECIP_CONC 0.5\n"), 16);
  const std::string path = write_table(block);
  contaminant_read r;
  read_contaminants(path, r);
  // The unmatched map makes the whole read fail, but only after the remaining constituents have
  // been read, as the checks below show.
  EXPECT_EQ(r.ok, 0);
  EXPECT_NE(r.out.find("Error in reading the precip concentration of constituent #1\n"), std::string::npos);
  EXPECT_NE(r.out.find("unable to match index map\n"), std::string::npos);
  EXPECT_NE(r.out.find("Error reading the contaminant transport tables in the mapping table file.\n"),
            std::string::npos);
  // The partition line was still found, and the second constituent read.
  EXPECT_DOUBLE_EQ(r.partition[1], 2.5);
  EXPECT_DOUBLE_EQ(r.precip[2], 0.1);
  EXPECT_DOUBLE_EQ(r.tables[0][2][1], 1001.0);
  // Without an index map no cell can be given a table row, so the first constituent's values stay
  // 0.
  EXPECT_DOUBLE_EQ(r.tables[0][1][1], 0.0);
}

TEST_F(table_blocks_test, MissingPartitionLineLeavesTheNextLineToItsReader) {
  std::string block = contaminant_block();
  block.erase(block.find("PARTITION 10\n"), 13);
  contaminant_read r;
  read_contaminants(write_table(block), r);
  // A missing coefficient is reported but does not fail the read. The result is still 1, and the
  // coefficient keeps the value 0.
  ASSERT_EQ(r.ok, 1) << r.out;
  EXPECT_NE(r.out.find("Error in reading the partition coefficient of constituent #2\n"), std::string::npos);
  // The NUM_IDS line that stood in its place still opens the second table.
  EXPECT_DOUBLE_EQ(r.partition[1], 2.5);
  EXPECT_DOUBLE_EQ(r.partition[2], 0.0);
  EXPECT_DOUBLE_EQ(r.precip[2], 0.1);
  EXPECT_DOUBLE_EQ(r.tables[0][2][1], 1001.0);
  // Cell 7 has id 3, the last row of the second table. Its value shows that the table was read to
  // its end and not shifted by a line.
  EXPECT_DOUBLE_EQ(r.tables[0][2][7], 1100.0);
}

class rating_curve_test : public table_blocks_test {
 protected:
  void SetUp() override {
    table_blocks_test::SetUp();
    // List order: Q10 before Q1, so the prefix rule alone would bind "Q1"
    // to "Q10".
    q10.name = "Q10";
    q1.name = "Q1";
    q10.next = &q1;
    // The two series are members of this fixture and are only linked into the store here.
    lists_.elevation_series.head = &q10;
  }
  void TearDown() override {
    // The store must let go of the nodes before the base class tears down, because they belong to
    // this fixture and not to the list.
    lists_.elevation_series.head = nullptr;
    table_blocks_test::TearDown();
  }
  elevation_series q10, q1;
};

TEST_F(rating_curve_test, ExactNameWinsThenPrefixAndCellsWithoutRowKeepNone) {
  const std::string path = full_table();
  // Boundary cells 1-5: types 6, 7, 1, 6, 7; table ids 1, 2, 1, 4, 1.9.
  const std::vector<int> types = {0, 6, 7, 1, 6, 7};
  // Entry 0 is unused, as in types. The id 1.9 is cut to 1 and so finds the row of Q1. No cell
  // refers to id 3, so its unknown series name does no harm here.
  const std::vector<double> ids = {0, 1, 2, 1, 4, 1.9};
  std::vector<rating_curve_record> rec;
  int ok = 0;
  run([&] { ok = read_rating_curve_table(lists_.elevation_series, path, rec, types, ids, 5); });
  EXPECT_EQ(ok, 1);
  // The row with "NOSUCH" is in the file all the same. A name is an error only when a boundary
  // cell of type 6 or 7 uses its row.
  EXPECT_EQ(global_error.code, 0);
  ASSERT_EQ(rec.size(), 6u);
  EXPECT_EQ(rec[1].series, &q1);   // exact
  EXPECT_EQ(rec[2].series, &q10);  // "Q": first series beginning with it
  // Cell 3 has the table id 1, which does have a row, but its type 1 takes no rating curve.
  EXPECT_EQ(rec[3].series, nullptr);
  EXPECT_EQ(rec[4].series, nullptr);  // id 4 has no row: no error
  EXPECT_EQ(rec[5].series, &q1);      // the last cell too
}

TEST_F(rating_curve_test, UnknownSeriesSetsCode86AndFatalForTheCaller) {
  const std::vector<int> types = {0, 6};
  // Id 3 is the row with "NOSUCH", which equals no series name and begins none either.
  const std::vector<double> ids = {0, 3};
  std::vector<rating_curve_record> rec;
  // Starts at 1 so that the 0 checked below must come from the reader.
  int ok = 1;
  const std::string out = run([&] { ok = read_rating_curve_table(lists_.elevation_series, full_table(), rec, types, ids, 1); });
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(global_error.code, 86);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(out, "");  // the caller reports it
  // rfind with position 0 matches only at the very start, so this checks how the text begins and
  // leaves the rest open.
  EXPECT_EQ(error_message_text(global_error).rfind("Error: The elevation series for a RATING_CURVE card is not found.", 0),
            0u);
  // The fatal error was set on purpose; clearing it keeps it out of whatever runs after this test.
  global_error = error_record{};
}

TEST_F(table_blocks_test, SoilBlocksReadTheirIndexMapAndRows) {
  // Each soil type takes three lines, one per layer, and only the first carries the id. The
  // seventh and the last value of a line set how many cells the layer is divided into: 10 / 2 = 5,
  // 20 / 5 = 4 and 30 / 10 = 3 for type 1.
  const std::string brooks =
      "RICHARDS_EQN_INFILTRATION_BROOKS Soils\nNUM_IDS 3\nNUM_SOIL_LAYERS 3\n" + blocks_title +
      "1 1.0 0.4 0.05 0.3 0.1 0.2 10 0.5 20 2\n1.0 0.4 0.05 0.3 0.1 0.2 20 0.5 20 5\n1.0 0.4 0.05 0.3 0.1 0.2 30 0.5 20 10\n"
      "2 1.0 0.4 0.05 0.3 0.1 0.2 10 0.5 20 1\n1.0 0.4 0.05 0.3 0.1 0.2 10 0.5 20 1\n1.0 0.4 0.05 0.3 0.1 0.2 10 0.5 20 1\n"
      "3 1.0 0.4 0.05 0.3 0.1 0.2 10 0.5 20 5\n1.0 0.4 0.05 0.3 0.1 0.2 10 0.5 20 5\n1.0 0.4 0.05 0.3 0.1 0.2 10 0.5 20 5\n\n";
  // Type 1 has a description of two words between its id and its values, while types 2 and 3 have
  // none. The first two layers take nine values, the ninth being the thickness, and the third
  // layer takes eight.
  const std::string multi =
      "MULTI_LAYER_SOIL Soils\nNUM_IDS 3\nNUM_SOIL_LAYERS 3\n" + blocks_title +
      "1 sandy loam 1.5 0.4 7 0.45 0.3 0.1 0.05 0.25 12\n1 2 3 0.4 0.5 0.6 0.7 0.8 9\n1 2 3 0.4 0.5 0.6 0.7 0.8\n"
      "2 2 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1\n"
      "3 3 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1\n";
  const std::string path = write_table(brooks + multi);
  grid_args g;
  std::vector<int> soiltype(gf::active_cells + 1, 0), numcells(gf::active_cells + 1, 0);
  std::vector<soil_type_record> types;
  richards_soil_columns c;
  c.num_cells = gf::active_cells;
  // The reader writes the number of soil cells of each grid cell through this pointer, so the
  // vector must outlive the call and have an entry for every active cell.
  c.numcells = &numcells;
  int dim = 0;
  run([&] {
    dim = read_richards_table(path, richards_brooks, soiltype, g.north, g.south, g.east, g.west, g.rows, g.cols,
                              g.mask, gf::rows, gf::cols, 1, c, types);
  });
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_EQ(soiltype, gf::cell_ids);
  // 5 + 4 + 3 cells for the three layers, plus one, makes 13.
  EXPECT_EQ(types[1].num3, 13);
  EXPECT_EQ(numcells[1], 13);
  EXPECT_EQ(numcells[3], 31);  // type 2: 10 + 10 + 10 + 1
  // Two more than the longest column, which is the 31 cells of type 2; type 3 has only 2 + 2 + 2 +
  // 1 = 7.
  EXPECT_EQ(dim, 33);
  std::string name;
  EXPECT_EQ(richards_index_map_name(path, richards_brooks, name), 1);
  EXPECT_EQ(name, "soil.idx");
  // The file has a Brooks block but none for this variant, so the search reports 0.
  EXPECT_EQ(richards_index_map_name(path, richards_havercamp, name), 0);

  std::vector<soil_type_record> ml;
  int n = 0;
  run([&] {
    n = read_multi_layer_soil_table(path, soiltype, g.north, g.south, g.east, g.west, g.rows, g.cols, g.mask,
                                    gf::rows, gf::cols, 1, ml);
  });
  // The layered-soil block is the second one in the file, so its reader has to pass over the
  // Richards block to reach it.
  EXPECT_EQ(n, 3);
  EXPECT_DOUBLE_EQ(ml[1].ks[1], 1.5);  // "sandy loam" skipped
  EXPECT_DOUBLE_EQ(ml[1].thickness[1], 12.0);
  EXPECT_DOUBLE_EQ(ml[3].ks[1], 3.0);
}

// Every error of these readers from one small bad fixture, with its message.
class table_blocks_errors;
// The fixture class takes its parameter from this struct, and the struct's function takes the
// fixture. The forward declaration above breaks that circle.
struct bad_case {
  const char* what;
  std::function<void(table_blocks_errors&)> run;
  std::string message;  // exact text of the report after its leading "\n"
};

// classes is the count of the SEDIMENTS table, which the reader compares with NUM_SED of the
// erosion block. Only the first column has room for the cells and there is no fraction block, so
// this helper is for input that is refused before the cells are filled.
int run_erosion(const std::string& path, int classes) {
  std::vector<double> a(gf::active_cells + 1);
  erosion_targets e{a, {}, {}, {}, {}, nullptr};
  grid_args g;
  time_series_store series;
  return read_soil_erosion_table(series, 0, path, e, g.north, g.south, g.east, g.west, g.rows, g.cols, g.mask, gf::rows,
                                 gf::cols, classes, g.summary, 1);
}

// Gives the reader its eight tables and drops everything it reads; only the console text and the
// error record matter to the callers.
int run_contaminants(const std::string& path) {
  std::array<array_2d<double>, 8> tables;
  contaminant_targets t;
  for (std::size_t j = 0; j < 8; ++j) t.tables[j] = &tables[j];
  grid_args g;
  int n = 0;
  return read_contaminant_table(path, t, g.north, g.south, g.east, g.west, g.rows, g.cols, g.mask, gf::rows, gf::cols,
                                gf::active_cells, n, g.summary, 1);
}

// Cases print as their description.
void PrintTo(const bad_case& c, std::ostream* os) { *os << c.what; }

// WithParamInterface is added beside the fixture because table_blocks_test already derives from
// the GoogleTest base class. The using lines make the protected helpers public, since the case
// lambdas are not members and could not call them otherwise.
class table_blocks_errors : public table_blocks_test, public testing::WithParamInterface<bad_case> {
 public:
  using table_blocks_test::run;
  using table_blocks_test::write;
  using table_blocks_test::write_table;
  // Reads a SEDIMENTS block of one class whose values (from character 41)
  // are `values`; the class's row is line 10.
  void one_sediment_class(const std::string& values) {
    sediment_classes s;
    read_sediment_table(write("t.cmt", list_lines() + "SEDIMENTS\nNUM_SED 1\ntitle\n" + sediment_row("sand", values)), s);
  }
  int wetlands(const std::string& path) {
    int count = 0;
    std::vector<wetland_record> r;
    std::vector<int> of_cell;
    return read_wetlands(path, count, r, of_cell);
  }
  // A nonzero multi selects the layered-soil reader, 0 the Brooks variant of the Richards reader.
  // Both share the cell and type arrays set up here, while the column data serves the Richards
  // reader only.
  int soil(const std::string& path, int multi) {
    grid_args g;
    std::vector<int> soiltype(gf::active_cells + 1), numcells(gf::active_cells + 1);
    std::vector<soil_type_record> types;
    richards_soil_columns c;
    c.num_cells = gf::active_cells;
    c.numcells = &numcells;
    if (multi != 0)
      return read_multi_layer_soil_table(path, soiltype, g.north, g.south, g.east, g.west, g.rows, g.cols, g.mask,
                                         gf::rows, gf::cols, 1, types);
    return read_richards_table(path, richards_brooks, soiltype, g.north, g.south, g.east, g.west, g.rows, g.cols,
                               g.mask, gf::rows, gf::cols, 1, c, types);
  }
};

TEST_P(table_blocks_errors, IsRefusedWithItsMessage) {
  const bad_case& c = GetParam();
  // The case's function runs inside the capture, so it gets the fixture to write its files but
  // must call the readers directly, without another run.
  const std::string out = run([&] { c.run(*this); });
  EXPECT_EQ(global_error.fatal, 1) << c.what;
  ASSERT_GE(out.size(), c.message.size()) << c.what << "\n" << out;
  // The message may stand anywhere in the output, so a case can give just the part that identifies
  // its error.
  EXPECT_NE(out.find(c.message), std::string::npos) << c.what << "\n" << out;
}

// At namespace scope the lambdas below can use this text without a capture, which keeps them free
// of state.
const std::string list_then = list_lines();

INSTANTIATE_TEST_SUITE_P(
    table_blocks, table_blocks_errors,
    testing::Values(
        bad_case{"64 table file missing", [](table_blocks_errors&) { sediment_classes s; read_sediment_table("none.cmt", s); },
                 "Unable to open Mapping Table file: none.cmt\n"},
        bad_case{"70 sediment rows end early",
                 [](table_blocks_errors& t) {
                   sediment_classes s;
                   // Three classes are announced but the file ends after the first row, so the
                   // reader runs out of lines at the second.
                   read_sediment_table(t.write("t.cmt", list_then + "SEDIMENTS\nNUM_SED 3\ntitle\n" +
                                                             sediment_row("sand", "2.65 0.5 0.1 s.out")),
                                       s);
                 },
                 "Unexpected end of file in file: "},
        bad_case{"66 erosion block missing",
                 [](table_blocks_errors& t) { run_erosion(t.write("t.cmt", list_then + sediments_block()), 2); },
                 "Problem reading mapping table file -- no entries found in table SOIL_EROSION_PROPS (NUM_IDS is 0)\n"},
        bad_case{"91 class counts differ",
                 [](table_blocks_errors& t) { run_erosion(t.write("t.cmt", list_then + erosion_block(2)), 3); },
                 "Error: The number of sediments specified in the SEDIMENTS table is 3 while the number of sediments "
                 "\nspecified in the SED_EROS_PROPS table is 2. The values must match.\n"},
        bad_case{"65 index map missing",
                 [](table_blocks_errors& t) {
                   run_erosion(t.write("t.cmt", list_then + erosion_block()), 2);  // soil.idx not written
                 },
                 "Unable to open index file soil.idx\n"},
        bad_case{"67 three map ids against NUM_IDS 2",
                 [](table_blocks_errors& t) {
                   // The extra id 7 lies below the table's largest id 9, so it does not exceed the
                   // table's limit and the case fails on the number of ids, three against two.
                   t.write("wet.idx", wet_map(5, 9, 7));
                   t.wetlands(t.write("t.cmt", list_then + wetland_block()));
                 },
                 "There is a problem with the wetlands index map.  It contains\n3 ID's, while the mapping table "
                 "file contains 2 ID's.\nThe index map and mapping table file must have the same number\nof ID's. \n"},
        bad_case{"67 a table id absent from the map",
                 [](table_blocks_errors& t) {
                   // The map holds 5 and 3, the table 2 and 5. The counts agree and 3 is within
                   // the table's largest id, so the message reads 2 against 2: equal counts are
                   // not enough, the ids have to match too.
                   t.write("wet.idx", wet_map(5, 3, 3));
                   t.wetlands(t.write("t.cmt", list_then + wetland_block(2, 5)));
                 },
                 "It contains\n2 ID's, while the mapping table file contains 2 ID's."},
        bad_case{"68 wetland id 301",
                 [](table_blocks_errors& t) {
                   // One above 300, the largest id that the wetland test shows to be accepted.
                   t.write("wet.idx", wet_map(301, 9, 9));
                   t.wetlands(t.write("t.cmt", list_then + wetland_block(301, 9)));
                 },
                 "The number of wetland ids specified in the master table file \nis over 300!"},
        bad_case{"71 map id above the table's ids",
                 [](table_blocks_errors& t) {
                   // The table's largest id is 9. The first 10 in reading order is at row 2,
                   // column 1, and that is the position reported.
                   t.write("wet.idx", wet_map(5, 10, 10));
                   t.wetlands(t.write("t.cmt", list_then + wetland_block()));
                 },
                 "Index ID exceeds table limit, file: wet.idx [row 2:col 1]\n"},
        bad_case{"4000 table id 0",
                 [](table_blocks_errors& t) {
                   t.write("wet.idx", wet_map());
                   t.wetlands(t.write("t.cmt", list_then + wetland_block(0, 9)));
                 },
                 "(card MAPPING_TABLE), line 10: row 1 of table WETLAND_PROPERTIES has the id 0; table ids must lie "
                 "between 1 and 10000.\n"},
        bad_case{"69 file ends inside the contaminant block",
                 [](table_blocks_errors& t) {
                   const std::string b = contaminant_block();
                   // The first constituent needs its map, so that the missing second one is what
                   // makes the read fail.
                   t.write("lu.idx", gf::index_map());
                   run_contaminants(t.write("t.cmt", list_then + b.substr(0, b.find("\"Lead\""))));
                 },
                 "Error reading the contaminant transport tables in the mapping table file.\n"},
        // A number more than a line takes (a decimal comma makes two of
        // one) would shift or drop a value.
        bad_case{"4000 a number where a size class's output name stands",
                 [](table_blocks_errors& t) { t.one_sediment_class("2.65 0.5 0,1 s.out"); },
                 "(card MAPPING_TABLE), line 10: size class 1 of table SEDIMENTS holds the number \"1\" where its "
                 "output file name stands; a class takes three values and its output file name"},
        bad_case{"4000 a number after a size class's output name",
                 [](table_blocks_errors& t) { t.one_sediment_class("2.65 0.5 0.1 s.out 0.2"); },
                 "line 10: size class 1 of table SEDIMENTS holds the number \"0.2\" after its output file name "
                 "\"s.out\""},
        bad_case{"4000 a second number on a PRECIP_CONC line",
                 [](table_blocks_errors& t) {
                   std::string b = contaminant_block();
                   // The comma splits "0,5" into the numbers 0 and 5. Without the refusal the
                   // concentration would be taken as 0.
                   b.replace(b.find("PRECIP_CONC 0.5"), 15, "PRECIP_CONC 0,5");
                   run_contaminants(t.write("t.cmt", list_then + b));
                 },
                 "(card MAPPING_TABLE), line 10: the PRECIP_CONC line of constituent 1 of table CONTAMINANT_TRANSPORT "
                 "holds the number \"5\" after its value \"0\"; it takes one"},
        bad_case{"4000 a second number on a PARTITION line",
                 [](table_blocks_errors& t) {
                   std::string b = contaminant_block();
                   b.replace(b.find("PARTITION 10"), 12, "PARTITION 10 20");
                   // The fault is in the second constituent, so the first must be readable, map
                   // included, for the reader to get there.
                   t.write("lu.idx", gf::index_map());
                   run_contaminants(t.write("t.cmt", list_then + b));
                 },
                 "line 19: the PARTITION line of constituent 2 of table CONTAMINANT_TRANSPORT holds the number "
                 "\"20\" after its value \"10\""},
        bad_case{"4000 rating-curve id that is no number",
                 [](table_blocks_errors& t) {
                   std::vector<rating_curve_record> r;
                   const std::vector<int> types = {0, 6};
                   const std::vector<double> ids = {0, 1};
                   // The store is empty, yet the report has to be about the row, because its "x"
                   // is no id.
                   const elevation_series_store no_series;
                   read_rating_curve_table(no_series, t.write("t.cmt", list_then + "RATINGCURVES\nNUM_IDS 1\nID\nx     Q1\n"),
                                           r, types, ids, 1);
                 },
                 "Error: row 1 of table RATINGCURVES does not begin with an id of 1 to 10000: \"x     Q1\"\n"},
        bad_case{"4000 well series index beyond the int range",
                 [](table_blocks_errors& t) {
                   grid_args g;
                   std::vector<well_entry> wells;
                   block_2d<int> ids;
                   time_series_store series;
                   t.write("soil.idx", gf::index_map());
                   // Both rows hold 1e12, but in row 1 the mode 0 makes it a rate, which a double
                   // can hold. In row 2 the mode 1 makes it a series index, which must fit an int,
                   // so the message names row 2.
                   read_well_table(series, 0,
                                   t.write("t.cmt", list_then + "WELL_TABLE Soils\nNUM_IDS 3\n" + blocks_title +
                                                        table_row(1, "constant", "0 1e12 0") +
                                                        table_row(2, "series", "1 1e12 0") +
                                                        table_row(3, "other", "0 0.5 0")),
                                   g.north, g.south, g.east, g.west, g.rows, g.cols, g.mask, gf::rows, gf::cols,
                                   g.summary, 1, wells, ids);
                 },
                 "Error: row 2 of table WELL_TABLE gives 1e+12 in column 2, where a whole number is expected\n"},
        // Counts no file of this size can hold are refused before anything
        // is sized by them.
        bad_case{"oversized NUM_SED",
                 [](table_blocks_errors& t) {
                   sediment_classes s;
                   read_sediment_table(t.write("t.cmt", list_then + "SEDIMENTS\nNUM_SED 2000000000\ntitle\n"), s);
                   EXPECT_EQ(s.count, 0);
                 },
                 "t.cmt announces 2000000000 sediment classes (NUM_SED), more than the limit of 100000000.\n"},
        bad_case{"oversized NUM_CONTAM",
                 [](table_blocks_errors& t) {
                   // 90000000 is under the fixed limit of 100000000 that the other counts meet. It
                   // is refused because nothing follows the line in the file.
                   run_contaminants(t.write("t.cmt", list_then + "CONTAMINANT_TRANSPORT\nNUM_CONTAM 90000000\n"));
                 },
                 "t.cmt announces 90000000 contaminants (NUM_CONTAM), more than the rest of the file holds.\n"},
        bad_case{"oversized NUM_IDS of a constituent",
                 [](table_blocks_errors& t) {
                   const std::string b = contaminant_block();
                   // The first "NUM_IDS 3" belongs to constituent 1. Skipping its 9 characters
                   // below puts the large count in place and keeps the rest of the block.
                   const std::size_t at = b.find("NUM_IDS 3");
                   t.write("lu.idx", gf::index_map());
                   run_contaminants(t.write("t.cmt", list_then + b.substr(0, at) + "NUM_IDS 2000000000" +
                                                         b.substr(at + 9)));
                 },
                 "t.cmt announces 2000000000 table rows (NUM_IDS of constituent 1), more than the limit of "
                 "100000000.\n"},
        bad_case{"66 Richards block missing",
                 [](table_blocks_errors& t) { t.soil(t.write("t.cmt", list_then), 0); },
                 "no entries found in table RICHARDS_EQN_INFILTRATION_BROOKS (NUM_IDS is 0)\n"},
        bad_case{"132 Richards index map missing",
                 [](table_blocks_errors& t) {
                   // The block exists, but soil.idx has not been written to the folder, so the map
                   // named by the card cannot be read.
                   t.soil(t.write("t.cmt", list_then + "RICHARDS_EQN_INFILTRATION_BROOKS Soils\nNUM_IDS 0\n"), 0);
                 },
                 "You are trying to simulate Richards' Equation soil dynamics but without using a valid soil type "
                 "index map.\nIndex map filename = soil.idx\n"},
        bad_case{"136 layered-soil index map missing",
                 [](table_blocks_errors& t) {
                   t.soil(t.write("t.cmt", list_then + "MULTI_LAYER_SOIL Soils\nNUM_IDS 0\n"), 1);
                 },
                 "You are trying to simulate MLGA soil dynamics but without using a valid soil type index map.\n"
                 "Index map filename = soil.idx\n"},
        bad_case{"4000 a cell's soil type missing from the block",
                 [](table_blocks_errors& t) {
                   // The map uses the soil types 1, 2 and 3 while the block defines only type 1.
                   // Cells 1 and 2 have type 1, so cell 3 with type 2 is the first one without a
                   // soil.
                   t.write("soil.idx", gf::index_map());
                   t.soil(t.write("t.cmt", list_then + "MULTI_LAYER_SOIL Soils\nNUM_IDS 1\nNUM_SOIL_LAYERS 3\n" +
                                               blocks_title + "1 1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1\n"),
                          1);
                 },
                 "Error: cell 3 has the soil type 2, which the soil table "}),
    case_name_from_what());

}  // namespace
