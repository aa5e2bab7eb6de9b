// The mapping-table file: keywords, block search, row cutting, the generic
// block reader with its index map, the series index and the check pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/text_reader.h"
#include "core/time_series.h"
#include "input/mapping_table.h"
#include "tests/input/grid_fixtures.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace gf = grid_fixture;

// Drops element 0, which the per-cell arrays leave unused, so that expected values can be listed
// from cell 1 on. The vector must not be empty, because begin() + 1 would then lie past its end.
template <class T>
std::vector<T> table_cells(const std::vector<T>& a) {
  return std::vector<T>(a.begin() + 1, a.end());
}

// The one line that stands between NUM_IDS (or PRECIP_CONC) and the first row of a table.
const std::string title = "ID    DESCRIPTION\n";

// Builds mapping-table files from text pieces and runs the readers on them. table_with supplies
// the header and index maps, roughness_rows a whole block, and read_table makes the call and
// collects everything it changed. The fixture grid has seven active cells whose ids in the index
// map are 1 1 2 1 3 3 3, and most expected columns follow from that list. Reads within one test
// share lists_.series, so a series index read by the first call is not read again by the next.
class mapping_table_test : public grid_fixture::file_test {
 protected:
  // Everything one call leaves behind, copied out so that a test can compare several reads after
  // the shared error record has been reset.
  struct read_result {
    int result = 0;
    int fatal = 0;
    std::string out;
    std::vector<std::vector<double>> columns;  // one per target, 8 elements
    // -1 marks sizes the reader never stored.
    int rows = -1, cols = -1;
  };

  // Runs read_mapping_table on the file at path with `n` targets (sentinel
  // -7) over the fixture grid.
  read_result read_table(const std::string& path, int code, int n = 1, int quiet = 0, int index_maps_off = 0,
                         int constituents = 0, std::vector<double>* precip = nullptr) {
    read_result r;
    // One element more than there are active cells, since cells count from 1. The -7 survives
    // wherever the reader writes nothing, which is how the tests prove that slot 0 and the columns
    // of a refused table stay untouched.
    r.columns.assign(static_cast<std::size_t>(n), std::vector<double>(gf::active_cells + 1, -7.0));
    mapping_targets targets{};
    // A target is a view of the column, not a copy, so the reader's values land in r.columns. The
    // columns must not be resized between this line and the call.
    for (int k = 0; k < n; ++k) targets[static_cast<std::size_t>(k)] = r.columns[static_cast<std::size_t>(k)];
    const std::vector<int> mask = gf::numbered_mask();
    double north = 0, south = 0, east = 0, west = 0;
    // Cleared for each read; otherwise an earlier failure would show up in r.fatal of a later,
    // good read.
    global_error = error_record{};
    testing::internal::CaptureStdout();
    // Without a precip vector the reader gets an empty span, which stands for no place to store
    // rain concentrations.
    r.result = read_mapping_table(lists_.series, quiet, index_maps_off, path, code, targets, north, south, east, west, r.rows,
                                  r.cols, mask, gf::rows, gf::cols, summary_, constituents,
                                  precip != nullptr ? std::span<double>(*precip) : std::span<double>());
    r.out = testing::internal::GetCapturedStdout();
    r.fatal = global_error.fatal;
    return r;
  }

  // A table file with the fixture's header and INDEX_MAP lines, then body.
  std::string table_with(const std::string& body) {
    write("soil.idx", gf::index_map());
    write("lu.idx", gf::index_map());
    return write("t.cmt", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP soil.idx Soils\n" + body);
  }

  // The announced count and the rows are separate arguments so that a test can make them disagree.
  static std::string roughness_rows(int n_ids, const std::string& rows) {
    return "ROUGHNESS Soils\nNUM_IDS " + std::to_string(n_ids) + "\n" + title + rows;
  }
  // With the fixture's index map these rows give the cells 0.1 0.1 0.2 0.1 0.3 0.3 0.3.
  static std::string three_rows() {
    return gf::table_row(1, "a", "0.1") + gf::table_row(2, "b", "0.2") + gf::table_row(3, "c", "0.3");
  }

  // Receives the category lines when it is open. It stays closed except in the test that opens it,
  // and the readers have to accept it in either state.
  file_object summary_;
};

// A line matches when it begins with a keyword, whatever follows. GROUNDWATER_BOUNDARY also begins
// with GROUNDWATER, so the longer keyword has to be tried first or its blocks would be taken for
// the shorter one. A new keyword that extends an existing one needs the same care.
TEST_F(mapping_table_test, KeywordsAreTestedAsPrefixesInTheirFixedOrder) {
  EXPECT_EQ(mapping_table_code("ROUGHNESS Soils"), block_roughness);
  EXPECT_EQ(mapping_table_code("ROUGHNESS_AND_MORE x"), block_roughness);
  EXPECT_EQ(mapping_table_code("ROUGH_EXP x"), block_rough_exp);
  EXPECT_EQ(mapping_table_code("GROUNDWATER_BOUNDARY x"), block_groundwater_boundary);
  EXPECT_EQ(mapping_table_code("GROUNDWATER x"), block_groundwater);
  EXPECT_EQ(mapping_table_code("NSM_SOIL_KOC x"), block_nsm_soil_koc);
  EXPECT_EQ(mapping_table_code("NSM_SOIL_KM x"), block_nsm_soil_km);
  EXPECT_EQ(mapping_table_code("NUM_IDS 3"), block_num_ids);
  EXPECT_EQ(mapping_table_code("PRECIP_CONC 1"), block_precip_conc);
  EXPECT_EQ(mapping_table_code("roughness x"), block_none);  // case matters
  EXPECT_EQ(mapping_table_code(" ROUGHNESS"), block_none);
  EXPECT_EQ(mapping_table_code(""), block_none);
  EXPECT_EQ(mapping_table_name(block_green_ampt), "GREEN_AMPT_INFILTRATION");
  EXPECT_EQ(mapping_table_name(block_richards_havercamp), "RICHARDS_EQN_INFILTRAIION_HAVERCAMP");
  // An unknown code gives an empty name rather than an error.
  EXPECT_EQ(mapping_table_name(999), "");
  EXPECT_EQ(mapping_table_columns(block_green_ampt), 7);
  EXPECT_EQ(mapping_table_columns(block_nsm_soil_p), 6);
  // The series index holds ids and names, so it has no value columns to spread over cells.
  EXPECT_EQ(mapping_table_columns(block_time_series_index), 0);
}

// The INDEX_MAP list ends at the first block keyword. Each block then looks up its index map in
// that list by name, and a block whose name is not listed counts as not found even though its
// keyword line is there.
TEST_F(mapping_table_test, FindsBlocksAndTheirIndexMapFilesByExactName) {
  const std::string path = write(
      "find.cmt",
      "WADRO_INDEX_MAP_TABLES\n"
      "INDEX_MAP soil.idx Soils\n"
      "INDEX_MAP \"my lu.idx\" \"Land use\"\n"
      "INDEX_MAP trail.idx Trail \n"
      "INDEX_MAP old.idx Twice\n"
      "INDEX_MAP new.idx Twice\n"
      "ROUGHNESS Soils\n"
      "INDEX_MAP late.idx Late\n"
      "RETENTION \"Land use\"\n"
      "INTERCEPTION Twice\n"
      "EVAPOTRANSPIRATION Trail\n"
      "AREA_REDUCTION Late\n"
      "TIME_SERIES_INDEX\n");
  struct find_case {
    int code;
    int found;
    std::string file;
  };
  const std::vector<find_case> cases = {
      {block_roughness, 1, "soil.idx"},     // the block right after the list
      {block_retention, 1, "my lu.idx"},    // quoted file and name
      {block_interception, 1, "new.idx"},   // the later INDEX_MAP line wins
      {block_evapotranspiration, 1, "trail.idx"},  // "Trail " is "Trail": blanks around a name do not count
      {block_area_reduction, 0, ""},        // INDEX_MAP lines after the list are ignored
      {block_time_series_index, 1, ""},     // no index map
      {block_groundwater, 0, ""},           // missing block
  };
  for (const find_case& c : cases) {
    file_object f;
    ASSERT_TRUE(file_open(f, path, "r"));
    // The "x" shows that the search clears the file name when it finds no block or when the block
    // has no index map.
    std::string file = "x";
    EXPECT_EQ(find_mapping_block(f, c.code, file), c.found) << c.code;
    EXPECT_EQ(file, c.file) << c.code;
  }
  // The file is left after the keyword line.
  file_object f;
  ASSERT_TRUE(file_open(f, path, "r"));
  std::string file, line, keyword_line;
  std::vector<index_map_entry> list;
  // This form also hands back the list and the keyword line, so that a caller can name them in a
  // message.
  ASSERT_EQ(find_mapping_block(f, block_retention, file, list, keyword_line), 1);
  EXPECT_EQ(keyword_line, "RETENTION \"Land use\"");
  // Five entries: the line for Late comes after ROUGHNESS and is left out, while both lines for
  // Twice are kept.
  ASSERT_EQ(list.size(), 5u);
  // The list runs from the newest line to the oldest, so a search from the front meets new.idx
  // before old.idx. That is what makes the later line win.
  EXPECT_EQ(list[0].name, "Twice");
  EXPECT_EQ(list[0].file_name, "new.idx");
  // Names are stored as written, with their blanks and quotes; these are ignored only when names
  // are compared.
  EXPECT_EQ(list[2].name, "Trail ");
  EXPECT_EQ(list[3].name, "\"Land use\"");
  // The block readers go on from this position, so the search may not consume any line beyond the
  // keyword line.
  read_input_line(line, f);
  EXPECT_EQ(line, "INTERCEPTION Twice");
  // A closed file object finds nothing.
  file_object closed;
  EXPECT_EQ(find_mapping_block(closed, block_roughness, file), 0);
}

// The result is 1 for a full row, 0 for a row with too few values and -1 for one whose values
// can't be trusted to be what was written. The id stands in characters 1 to 6, the description in
// 7 to 86, and the values start at character 87.
TEST_F(mapping_table_test, RowsAreCutAtFixedColumnsWithoutReadingPastTheLine) {
  std::vector<double> v(4, -1.0);
  int id = 0;
  // The digits in the description are not taken as values, because only the text from character 87
  // on is cut.
  EXPECT_EQ(cut_table_row(gf::table_row(12, "desc with 1 2 3 numbers", "1.5 2.5 3.5"), id, 3, v), 1);
  EXPECT_EQ(id, 12);
  // Values are stored from element 1, so element 0 keeps its -1.
  EXPECT_EQ(v, (std::vector<double>{-1, 1.5, 2.5, 3.5}));

  v.assign(4, -1.0);
  EXPECT_EQ(cut_table_row(gf::table_row(3, "short", "9"), id, 3, v), 0);  // keeps the rest
  EXPECT_EQ(v, (std::vector<double>{-1, 9, -1, -1}));
  v.assign(4, -1.0);
  // The line ends long before character 87; the id is still read and no value is touched.
  EXPECT_EQ(cut_table_row("4     no values", id, 3, v), 0);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(v, (std::vector<double>{-1, -1, -1, -1}));
  EXPECT_EQ(cut_table_row(gf::table_row(5, "bad", "1 two 3"), id, 3, v), -1);
  // A row without a readable id gives the id 0, and cut_table_row itself does not refuse it. The
  // caller has to check the id.
  EXPECT_EQ(cut_table_row("grass 1 2 3", id, 3, v), 0);
  EXPECT_EQ(id, 0);
  // Each row's values as written, or -1: a decimal comma, a number after the
  // last column, a number that begins before character 87, base 16.
  struct row_case {
    std::string line;
    int result;
  };
  std::string shifted = gf::table_row(6, "", "1 2 3");
  // The 5 characters overwrite the old "1 " as well. Cutting blindly at character 87 would give 4,
  // 2 and 3, a full row of valid numbers with a wrong first value, so the row must be refused
  // instead.
  shifted.replace(83, 5, "0.34 ");  // "0.34" from character 84: "4" at character 87
  std::string sign = gf::table_row(6, "", "1 2 3");
  // Character 86 is the last of the description. Cut there, the -1 would be read as 1.
  sign[85] = '-';  // "-1": the sign in the description field
  std::string word = gf::table_row(6, "", "1 2 3");
  // The line now holds "abc1 2 3" across the boundary. A word is not the start of a number, so
  // unlike the two rows above this one is accepted.
  word.replace(83, 3, "abc");  // a description word that runs into the values
  // A comma separates values, so "1 2,5 3" holds four numbers where three are asked for. Text
  // after the last value is a note, and a number inside that note, such as the 2004, no longer
  // counts as an extra value.
  const row_case rows[] = {
      {gf::table_row(6, "comma", "1 2,5 3"), -1}, {gf::table_row(6, "extra", "1 2 3 4"), -1},
      {gf::table_row(6, "note", "1 2 3 measured # 2004"), 1}, {gf::table_row(6, "hex", "1 0x2 3"), -1},
      {gf::table_row(6, "tail", "1 2x 3"), -1}, {shifted, -1}, {sign, -1}, {word, 1},
      {gf::table_row(6, "forms", "+1 2E0 -3"), 1},
  };
  for (const row_case& r : rows) EXPECT_EQ(cut_table_row(r.line, id, 3, v), r.result) << r.line;
  // Only the leading whole number is taken, and its range is not checked here: -7 passes, and
  // refusing ids below 1 is left to the table reader.
  EXPECT_EQ(parse_table_id("  -7  x", id), 1);
  EXPECT_EQ(id, -7);
  EXPECT_EQ(parse_table_id("", id), 0);
}

// Follows one column from the file to the cells. The row for an id is found in the table, and each
// active cell receives the value of the id that the index map holds at its place. The map's own
// rows and columns are handed back as well.
TEST_F(mapping_table_test, RoughnessBlockGivesEachCellItsIdsValue) {
  summary_ = file_object{};
  ASSERT_TRUE(file_open(summary_, (dir_ / "summary.txt").string(), "w"));
  const read_result r = read_table(write_fixture_table(), block_roughness);
  ASSERT_EQ(r.result, 1) << r.out;
  EXPECT_EQ(r.fatal, 0);
  EXPECT_EQ(table_cells(r.columns[0]), table_cells(gf::roughness_by_cell));
  // Slot 0 belongs to no cell and must keep the sentinel.
  EXPECT_EQ(r.columns[0][0], -7.0);
  EXPECT_EQ(r.rows, 3);
  EXPECT_EQ(r.cols, 4);
  // The counts are taken over active cells: id 1 is in cells 1, 2 and 4, id 2 in cell 3, and id 3
  // in cells 5, 6 and 7.
  const std::string categories =
      "In map lu.idx category 1 has 3 values\n"
      "In map lu.idx category 2 has 1 values\n"
      "In map lu.idx category 3 has 3 values\n";
  // The series index is read first, once per run.
  EXPECT_EQ(r.out,
            "Adding table to list: Q1... Failure, table not found.\n"
            "Adding table to list: Q10... Failure, table not found.\n" +
                categories);
  EXPECT_TRUE(lists_.series.index_read);
  // Closed before the file is read back, so that buffered lines have reached the disk.
  file_close(summary_);
  EXPECT_EQ(read_file((dir_ / "summary.txt").string()), categories);
  // Quiet: the category lines go to the summary file only.
  const read_result quiet = read_table(write_fixture_table(), block_roughness, 1, 1);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(table_cells(quiet.columns[0]), table_cells(gf::roughness_by_cell));
}

// Column k of the table goes to target k - 1 for all seven columns, so the first, third and last
// are checked here as samples.
TEST_F(mapping_table_test, GreenAmptBlockSpreadsEveryGivenColumn) {
  read_result r = read_table(write_fixture_table(), block_green_ampt, 7, 1);
  ASSERT_EQ(r.result, 1) << r.out;
  // Ids per cell 1 1 2 1 3 3 3.
  EXPECT_EQ(table_cells(r.columns[0]), (std::vector<double>{1.5, 1.5, 0.5, 1.5, 0.05, 0.05, 0.05}));
  EXPECT_EQ(table_cells(r.columns[2]), (std::vector<double>{0.40, 0.40, 0.43, 0.40, 0.47, 0.47, 0.47}));
  EXPECT_EQ(table_cells(r.columns[6]), (std::vector<double>{0.05, 0.05, 0.12, 0.05, 0.25, 0.25, 0.25}));
  // Absent targets skip their columns.
  std::vector<double> hyd(8, -7.0), wilting(8, -7.0);
  // Value-initialised targets are empty views, which the reader takes as columns nobody wants.
  mapping_targets targets{};
  targets[0] = hyd;
  // The last column still lands in targets[6] although the five before it are skipped: a skipped
  // column does not shift those after it.
  targets[6] = wilting;
  const std::vector<int> mask = gf::numbered_mask();
  double n = 0, s = 0, e = 0, w = 0;
  int rows = 0, cols = 0;
  testing::internal::CaptureStdout();
  // Reads the file that the first read of this test left in the directory.
  EXPECT_EQ(read_mapping_table(lists_.series, 1, 0, (dir_ / "table.cmt").string(), block_green_ampt, targets, n, s, e, w, rows,
                               cols, mask, 3, 4, summary_, 0, {}),
            1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(table_cells(hyd), table_cells(r.columns[0]));
  EXPECT_EQ(table_cells(wilting), table_cells(r.columns[6]));
}

// A row that gives at least one value is accepted, and its missing values become 0. They overwrite
// the sentinel, so a cell never keeps what its target held before.
TEST_F(mapping_table_test, ShortRowsKeepZerosWithAWarning) {
  // (A row that repeats an earlier id is refused: see the failure table.)
  const std::string overland = table_with(
      "OVERLAND_BOUNDARY Soils\nNUM_IDS 3\n" + title + gf::table_row(1, "a", "1 2") + gf::table_row(2, "b", "3") +
      gf::table_row(3, "c", "5"));
  const read_result shorter = read_table(overland, block_overland_boundary, 2, 1);
  ASSERT_EQ(shorter.result, 1) << shorter.out;
  // Rows 1, 2 and 3 begin with 1, 3 and 5, placed by the ids 1 1 2 1 3 3 3.
  EXPECT_EQ(table_cells(shorter.columns[0]), (std::vector<double>{1, 1, 3, 1, 5, 5, 5}));
  // Only row 1 gives a second value, so cells with id 2 or 3 get 0.
  EXPECT_EQ(table_cells(shorter.columns[1]), (std::vector<double>{2, 2, 0, 2, 0, 0, 0}));
  EXPECT_NE(shorter.out.find("Warning: row 2 of table OVERLAND_BOUNDARY gives 1 of its 2 values; the others are 0\n"),
            std::string::npos)
      << shorter.out;
}

TEST_F(mapping_table_test, IdsOfInactiveCellsAreNotCheckedAndUnusedIdsGetNoLine) {
  // Id 2 of the table is used by no active cell; 9, -1 and 4 lie outside.
  write("big.idx", gf::header() + "9 1 1 0\n3 1 3 -1\n0 3 3 4\n");
  const std::string path = write("t.cmt", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP big.idx Soils\n" +
                                              roughness_rows(3, three_rows()));
  const read_result r = read_table(path, block_roughness);
  ASSERT_EQ(r.result, 1) << r.out;
  EXPECT_EQ(table_cells(r.columns[0]), (std::vector<double>{0.1, 0.1, 0.3, 0.1, 0.3, 0.3, 0.3}));
  // An id without cells gets no line instead of a line with 0. The series index adds nothing
  // either, since this file has no such block.
  EXPECT_EQ(r.out, "In map big.idx category 1 has 3 values\nIn map big.idx category 3 has 4 values\n");
}

// The PRECIP_CONC line is optional and stands where the title would be. The reader takes one line
// there and decides by its keyword whether it holds concentrations, with the title still to come,
// or is the title itself.
TEST_F(mapping_table_test, NutrientBlocksReadTheirPrecipitationConcentrations) {
  const std::string rows = gf::table_row(1, "a", "1 2 3 4") + gf::table_row(2, "b", "5 6 7 8") +
                           gf::table_row(3, "c", "9 10 11 12");
  // Four elements for two constituents: slots 1 and 2 are filled, while slots 0 and 3 show any
  // write outside that range.
  std::vector<double> precip(4, -1.0);
  const read_result with = read_table(
      table_with("NSM_N Soils\nNUM_IDS 3\nPRECIP_CONC 0.5, 0.25\n" + title + rows), block_nsm_n, 4, 1, 0, 2, &precip);
  ASSERT_EQ(with.result, 1) << with.out;
  EXPECT_EQ(precip, (std::vector<double>{-1, 0.5, 0.25, -1}));
  EXPECT_EQ(table_cells(with.columns[3]), (std::vector<double>{4, 4, 8, 4, 12, 12, 12}));
  // Without the line, the line read in its place is the title.
  precip.assign(4, -1.0);
  const read_result without = read_table(table_with("NSM_N Soils\nNUM_IDS 3\n" + title + rows), block_nsm_n, 4, 1,
                                         0, 2, &precip);
  ASSERT_EQ(without.result, 1) << without.out;
  // Without the line the caller's concentrations are left as they were; they are not set to 0.
  EXPECT_EQ(precip, std::vector<double>(4, -1.0));
  EXPECT_EQ(table_cells(without.columns[0]), (std::vector<double>{1, 1, 5, 1, 9, 9, 9}));
  // A unit after the values is a note; a number there is one more than the
  // constituents take (a decimal comma: "0,25" is two numbers).
  const read_result noted = read_table(table_with("NSM_N Soils\nNUM_IDS 3\nPRECIP_CONC 0.5 0.25 mg/L\n" + title + rows),
                                       block_nsm_n, 4, 1, 0, 2, &precip);
  EXPECT_EQ(noted.result, 1) << noted.out;
  // "0.5 0,25" splits into 0.5, 0 and 25. The first two would fill both constituents with a wrong
  // second value, so the surplus 25 is what gives the mistake away.
  const read_result extra = read_table(table_with("NSM_N Soils\nNUM_IDS 3\nPRECIP_CONC 0.5 0,25\n" + title + rows),
                                       block_nsm_n, 4, 1, 0, 2, &precip);
  EXPECT_EQ(extra.result, 0);
  EXPECT_EQ(extra.fatal, 1);
  EXPECT_NE(extra.out.find("(card MAPPING_TABLE), line 5: PRECIP_CONC of table NSM_N holds the number \"25\" after "
                           "its 2 rain concentrations; it takes one per constituent"),
            std::string::npos)
      << extra.out;
  EXPECT_EQ(extra.columns[0], std::vector<double>(8, -7.0));  // nothing spread
}

// Neither the 60-character map name nor the 54-character file name may be shortened. A comparison
// of shortened names could join a block to the wrong index map without any message.
TEST_F(mapping_table_test, LongNamesAreKeptWhole) {
  const std::string name(60, 'n');
  const std::string file = std::string(50, 'f') + ".idx";
  write(file, gf::index_map());
  const std::string path = write("t.cmt", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP " + file + " " + name + "\n" +
                                              "ROUGHNESS " + name + "\nNUM_IDS 3\n" + title + three_rows());
  const read_result r = read_table(path, block_roughness, 1, 1);
  EXPECT_EQ(r.result, 1) << r.out;
  // A name that differs only after the 39th character does not match.
  const std::string other = write("u.cmt", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP " + file + " " + name + "\n" +
                                               "ROUGHNESS " + name.substr(0, 59) + "x\nNUM_IDS 3\n" + title +
                                               three_rows());
  EXPECT_EQ(read_table(other, block_roughness, 1, 1).result, 0);
}

struct bad_table_case {
  // Printed with a failed check, to tell which entry of the list it belongs to.
  const char* what;
  std::string table;             // whole file text
  std::vector<std::pair<std::string, std::string>> files;  // further files
  std::string message;           // expected console text (the error's)
};

// Each entry is a whole file with one mistake. The reader must return 0, set the fatal flag, print
// the message and leave the targets alone, which means that the table and the index map are both
// checked completely before the first value is spread.
TEST_F(mapping_table_test, EveryFailureHasItsCodeAndExactMessage) {
  const std::string head = "WADRO_INDEX_MAP_TABLES\nINDEX_MAP soil.idx Soils\n";
  const std::string rough = roughness_rows(3, three_rows());
  // Several different mistakes end in this message, because a block that can't be found and a
  // count of 0 both leave the reader with zero rows.
  const std::string no_entries = "\nProblem reading mapping table file -- no entries found in table ROUGHNESS (NUM_IDS is 0)\n";
  const std::string good_map = gf::index_map();
  // The header's size can be changed along with the body, so that a map can be consistent in
  // itself and still not fit the grid.
  auto map_with = [](const std::string& body, int r = 3, int c = 4) { return gf::header(r, c) + body; };
  const std::vector<bad_table_case> cases = {
      {"index file missing", head + rough, {}, "\nUnable to open index file soil.idx\n"},
      {"misspelt header", "WADRO_INDEX_MAP_TABLE\nINDEX_MAP soil.idx Soils\n" + rough, {{"soil.idx", good_map}},
       no_entries},
      {"block missing", head + "RETENTION Soils\nNUM_IDS 3\n", {{"soil.idx", good_map}}, no_entries},
      {"NUM_IDS 0", head + roughness_rows(0, ""), {{"soil.idx", good_map}}, no_entries},
      {"NUM_IDS missing", head + "ROUGHNESS Soils\n" + title + three_rows(), {{"soil.idx", good_map}}, no_entries},
      {"file ends after INDEX_MAP", head, {{"soil.idx", good_map}}, no_entries},
      {"a name no INDEX_MAP line gives", head + "ROUGHNESS Soil\nNUM_IDS 3\n" + title + three_rows(),
       {{"soil.idx", good_map}},
       "Error: mapping table file " + (dir_ / "bad.cmt").string() +
           " (card MAPPING_TABLE): table ROUGHNESS names the index map \"Soil\", which no INDEX_MAP line of the "
           "file gives (they give \"Soils\").\n" + no_entries},
      {"file ends after NUM_IDS", head + "ROUGHNESS Soils\nNUM_IDS 3\n", {{"soil.idx", good_map}},
       "bad.cmt announces 3 table rows (NUM_IDS), more than the rest of the file holds.\n"},
      // (blank lines enough for the count, so that the id limit speaks)
      {"NUM_IDS too large", head + roughness_rows(10001, three_rows()) + std::string(20002, '\n'),
       {{"soil.idx", good_map}},
       "Error: table ROUGHNESS gives NUM_IDS 10001; a table holds at most 10000 ids\n"},
      {"rows missing", head + roughness_rows(3, gf::table_row(1, "a", "0.1")), {{"soil.idx", good_map}},
       "bad.cmt (card MAPPING_TABLE): table ROUGHNESS ends after 1 of its 3 rows (NUM_IDS 3); the file ends at "
       "line 6.\n"},
      // A row with ordinary spacing: its id is there, its columns are not.
      {"row written with ordinary spacing", head + roughness_rows(1, "1 grass 0.1\n"), {{"soil.idx", good_map}},
       "bad.cmt (card MAPPING_TABLE), line 6: row 1 of table ROUGHNESS begins with the id 1 but is not in the "
       "table's columns: \"1 grass 0.1\". A row holds the id in characters 1 to 6, a description in characters 7 "
       "to 86, and its values from character 87 on (pad the description with blanks).\n"},
      {"row without an id", head + roughness_rows(1, "grass 0.1\n"), {{"soil.idx", good_map}},
       "bad.cmt (card MAPPING_TABLE), line 6: row 1 of table ROUGHNESS does not begin with an id: \"grass 0.1\" "
       "(NUM_IDS gives 1 rows).\n"},
      {"table id 0", head + roughness_rows(1, gf::table_row(0, "zero", "0.1")), {{"soil.idx", good_map}},
       "bad.cmt (card MAPPING_TABLE), line 6: row 1 of table ROUGHNESS has the id 0; table ids must lie between 1 "
       "and 10000.\n"},
      {"table id 10001", head + roughness_rows(1, gf::table_row(10001, "big", "0.1")), {{"soil.idx", good_map}},
       "bad.cmt (card MAPPING_TABLE), line 6: row 1 of table ROUGHNESS has the id 10001; table ids must lie "
       "between 1 and 10000.\n"},
      {"row without values",
       head + roughness_rows(3, gf::table_row(1, "a", "0.1") + gf::table_row(2, "b", "0.2") +
                                    "3     short line without values\n"),
       {{"soil.idx", good_map}},
       "bad.cmt (card MAPPING_TABLE), line 8: row 3 of table ROUGHNESS gives none of its 1 values (they begin at "
       "character 87): \"3     short line without values\"\n"},
      {"row of blanks after the description", head + roughness_rows(1, gf::table_row(1, "a", "   ")),
       {{"soil.idx", good_map}},
       "line 6: row 1 of table ROUGHNESS gives none of its 1 values (they begin at character 87): \"" +
           gf::table_row(1, "a", "   ").substr(0, 89) + "\"\n"},
      {"value not a number", head + roughness_rows(3, gf::table_row(1, "a", "rough")), {{"soil.idx", good_map}},
       "bad.cmt (card MAPPING_TABLE), line 6: value 1 of row 1 (id 1) of table ROUGHNESS is \"rough\", not a "
       "number.\n"},
      {"a number with letters after it", head + roughness_rows(1, gf::table_row(1, "a", "0.1abc")),
       {{"soil.idx", good_map}}, "line 6: value 1 of row 1 (id 1) of table ROUGHNESS is \"0.1abc\", not a number.\n"},
      {"inf", head + roughness_rows(1, gf::table_row(1, "a", "inf")), {{"soil.idx", good_map}},
       "line 6: value 1 of row 1 (id 1) of table ROUGHNESS is \"inf\", not a number.\n"},
      {"an id given twice",
       head + roughness_rows(3, gf::table_row(1, "a", "0.1") + gf::table_row(2, "b", "0.2") +
                                    gf::table_row(1, "again", "0.9")),
       {{"soil.idx", good_map}},
       "line 8: row 3 of table ROUGHNESS gives the id 1 again (row 1, line 6, gave it first); each id has one "
       "row.\n"},
      {"NUM_IDS a word", head + "ROUGHNESS Soils\nNUM_IDS three\n" + title + three_rows(), {{"soil.idx", good_map}},
       "bad.cmt (card MAPPING_TABLE), line 4: NUM_IDS is \"three\"; a count is a whole number of 0 or more.\n"},
      {"NUM_IDS negative", head + roughness_rows(-3, three_rows()), {{"soil.idx", good_map}},
       "line 4: NUM_IDS is \"-3\"; a count is a whole number of 0 or more.\n"},
      {"title line left out", head + "ROUGHNESS Soils\nNUM_IDS 3\n" + three_rows(), {{"soil.idx", good_map}},
       "line 5: table ROUGHNESS has no title line; this line is a row of the table"},
      {"index map ends early", head + rough, {{"soil.idx", map_with("0 1 1 0\n2 1 3 0\n")}},
       "\nUnexpected end of file in file: soil.idx\n"},
      {"id above the table", head + rough, {{"soil.idx", map_with("0 1 1 0\n2 1 4 0\n0 3 3 0\n")}},
       "\nIndex ID exceeds table limit, file: soil.idx [row 2:col 3]\n"},
      {"id 0 in an active cell", head + rough, {{"soil.idx", map_with("0 1 1 0\n2 1 3 0\n0 0 3 0\n")}},
       "\nIndex ID exceeds table limit, file: soil.idx [row 3:col 2]\n"},
      {"negative id", head + rough, {{"soil.idx", map_with("0 -1 1 0\n2 1 3 0\n0 3 3 0\n")}},
       "\nIndex ID exceeds table limit, file: soil.idx [row 1:col 2]\n"},
      {"id no row lists", head + roughness_rows(2, gf::table_row(1, "a", "0.1") + gf::table_row(3, "c", "0.3")),
       {{"soil.idx", good_map}},
       "Error: index map soil.idx uses the id 2 [row 2:col 1], which table ROUGHNESS does not list\n"},
      {"fewer rows and columns", head + rough, {{"soil.idx", map_with("0 1 1\n2 1 3\n", 2, 3)}},
       "\nIncorrect number of rows and columns in map: soil.idx\n"},
      {"fewer rows", head + rough, {{"soil.idx", map_with("0 1 1 0\n2 1 3 0\n", 2, 4)}},
       "\nIncorrect number of rows in map: soil.idx\n"},
      {"more columns", head + rough, {{"soil.idx", map_with("0 1 1 0 1\n2 1 3 0 1\n0 3 3 0 1\n", 3, 5)}},
       "\nIncorrect number of columns in map: soil.idx\n"},
      {"text in the index map", head + rough, {{"soil.idx", map_with("0 1 1 0\n2 one 3 0\n0 3 3 0\n")}},
       "Error: \"one\" in row 2, column 2 of map soil.idx is not a whole number\n"},
  };
  for (const bad_table_case& c : cases) {
    // An index map left by the previous case would hide a missing one, so each case starts without
    // it and writes just the files it lists.
    std::filesystem::remove(dir_ / "soil.idx");
    for (const auto& [name, text] : c.files) write(name, text);
    const std::string path = write("bad.cmt", c.table);
    const read_result r = read_table(path, block_roughness, 1, 1);
    EXPECT_EQ(r.result, 0) << c.what;
    EXPECT_EQ(r.fatal, 1) << c.what;
    // The message is searched for within the output, since other lines may stand around it.
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(r.columns[0], std::vector<double>(8, -7.0)) << c.what;  // nothing spread
  }
  // The mapping-table file itself missing.
  const read_result missing = read_table((dir_ / "none.cmt").string(), block_roughness);
  EXPECT_EQ(missing.result, 0);
  EXPECT_NE(missing.out.find("\nUnable to open Mapping Table file: " + (dir_ / "none.cmt").string() + "\n"),
            std::string::npos)
      << missing.out;
}

// The limit passed is 4, so the 5 at row 3, column 3 is the first id refused. That place is an
// active cell, which is why its id is checked at all.
TEST_F(mapping_table_test, IndexMapReaderNamesTheCellOfABadId) {
  // Direct use, as the block readers of their own shape do.
  write("m.idx", gf::header() + "0 1 1 0\n2 1 3 0\n0 3 5 0\n");
  file_object f;
  ASSERT_TRUE(file_open(f, (dir_ / "m.idx").string(), "r"));
  block_2d<int> grid;
  // The caller sizes the grid before the call, and it is indexed by row and column from 1.
  grid.reset(3, 4);
  const std::vector<int> mask = gf::numbered_mask();
  double n = 0, s = 0, e = 0, w = 0;
  int rows = 0, cols = 0;
  const std::string out = stdout_of([&] {
    EXPECT_EQ(read_table_index_map(f, "m.idx", n, s, e, w, rows, cols, mask, grid, 4, 3, 4, summary_, 0), 0);
  });
  // The comparison is exact: a map that fails prints no category lines, even though the call is
  // not quiet.
  EXPECT_EQ(out, "\nIndex ID exceeds table limit, file: m.idx [row 3:col 3]\n");
  EXPECT_EQ(grid[2][3], 3);  // cells read before the bad one are kept
}

// Q10 is created before Q1 on purpose. Q10 begins with "Q1", so a search that took the first
// prefix match would bind row 1 to the wrong series.
TEST_F(mapping_table_test, SeriesIndexPrefersAnExactName) {
  time_series* q10 = new_time_series(lists_.series);
  q10->name = "Q10";
  time_series* q1 = new_time_series(lists_.series);
  q1->name = "Q1";
  const std::string path = write_fixture_table();
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_time_series_index(lists_.series, path), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Adding table to list: Q1... Success!\nAdding table to list: Q10... Success!\n");
  ASSERT_EQ(lists_.series.index.size(), 2u);
  // Entries are put in front of the list, so the table's last row is element 0. Look rows up by
  // their id, not by their place in the table.
  EXPECT_EQ(lists_.series.index[0].index, 2);  // newest row first
  EXPECT_EQ(lists_.series.index[0].series, q10);
  EXPECT_EQ(lists_.series.index[1].index, 1);
  EXPECT_EQ(lists_.series.index[1].series, q1);

  // Without an exact name the first series that begins with it is taken;
  // a missing one still enters the list.
  free_time_series_list(lists_.series);
  EXPECT_FALSE(lists_.series.index_read);
  time_series* q100 = new_time_series(lists_.series);
  q100->name = "Q100";
  const std::string other = write("ts.cmt", "WADRO_INDEX_MAP_TABLES\nTIME_SERIES_INDEX\nNUM_IDS 2\nID NAME\n"
                                            "7     Q1\n8     \"Inflow A\"\n");
  testing::internal::CaptureStdout();
  // The result is 1 although one of the two names has no series; an unmatched name is not an error
  // here.
  EXPECT_EQ(read_time_series_index(lists_.series, other), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Adding table to list: Q1... Success!\nAdding table to list: Inflow A... Failure, table not found.\n");
  ASSERT_EQ(lists_.series.index.size(), 2u);
  // "Q1" has no exact match now, and Q100 is the first series that begins with it.
  EXPECT_EQ(lists_.series.index[1].series, q100);
  EXPECT_EQ(lists_.series.index[0].index, 8);
  // The entry keeps its id with a null series, so code that follows the pointer has to test it
  // first.
  EXPECT_EQ(lists_.series.index[0].series, nullptr);

  // A row without an id is refused.
  const std::string bad = write("bad.cmt", "WADRO_INDEX_MAP_TABLES\nTIME_SERIES_INDEX\nNUM_IDS 1\nID NAME\nQ1\n");
  global_error = error_record{};
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_time_series_index(lists_.series, bad), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: row 1 of table TIME_SERIES_INDEX does not begin with an id: \"Q1\"\n\n");
  EXPECT_EQ(global_error.fatal, 1);
}

// A table file as editors and spreadsheets write it reads as the plain one:
// a byte-order mark before the header, blanks, tabs and quotes around the
// index-map names, blank lines between the INDEX_MAP lines, CR LF.
TEST_F(mapping_table_test, EditorLayoutsReadAsThePlainTable) {
  const std::string rows = three_rows();
  // The reference read. Every layout below has to give the same columns and the same output, which
  // also rules out extra warnings.
  const read_result plain = read_table(table_with(roughness_rows(3, rows)), block_roughness, 1, 1);
  ASSERT_EQ(plain.result, 1) << plain.out;
  // These are the ways to write the lines above the block. In the byte-order mark the escape ends
  // before the W, since W is not a hexadecimal digit, so the header's own letters stay intact.
  const std::vector<std::pair<const char*, std::string>> layouts = {
      {"blank after the INDEX_MAP name", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP soil.idx Soils \n"},
      {"tab after the INDEX_MAP name", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP soil.idx\tSoils\t\n"},
      {"quoted name", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"soil.idx\" \"Soils\"\n"},
      {"byte-order mark before the header", "\xEF\xBB\xBFWADRO_INDEX_MAP_TABLES\nINDEX_MAP soil.idx Soils\n"},
      {"blank lines between the INDEX_MAP lines",
       "WADRO_INDEX_MAP_TABLES\n\nINDEX_MAP soil.idx Soils\n  \nINDEX_MAP lu.idx Land use\n\n"},
      {"CR LF and a blank after the header", "WADRO_INDEX_MAP_TABLES \r\nINDEX_MAP soil.idx Soils\r\n"},
  };
  // The name on the keyword line gets its own variations, because the match must hold when the two
  // sides are written differently, for example quoted in one place and followed by a blank in the
  // other.
  const std::vector<std::pair<const char*, std::string>> keyword_lines = {
      {"plain keyword line", "ROUGHNESS Soils\n"},
      {"blank after the keyword line's name", "ROUGHNESS Soils \n"},
      {"tab before the keyword line's name", "ROUGHNESS\tSoils\r\n"},
      {"quoted keyword line's name", "ROUGHNESS \"Soils\"\n"},
  };
  write("soil.idx", gf::index_map());
  write("lu.idx", gf::index_map());
  for (const auto& [what, head] : layouts) {
    // All 6 * 4 = 24 combinations are read from the same path, each overwriting the one before.
    for (const auto& [key_what, keyword] : keyword_lines) {
      const std::string path = write("layout.cmt", head + keyword + "NUM_IDS 3\n" + title + rows);
      const read_result r = read_table(path, block_roughness, 1, 1);
      EXPECT_EQ(r.result, 1) << what << ", " << key_what << "\n" << r.out;
      EXPECT_EQ(r.columns, plain.columns) << what << ", " << key_what;
      EXPECT_EQ(r.out, plain.out) << what << ", " << key_what;
    }
  }
}

// A header given twice (two files run together) would end the INDEX_MAP
// list there and make every later table look empty: the check pass names
// the line.
TEST_F(mapping_table_test, AHeaderGivenTwiceIsRefusedNamingItsLine) {
  const std::string path = table_with("WADRO_INDEX_MAP_TABLES\nINDEX_MAP lu.idx Land use\n" +
                                      roughness_rows(3, three_rows()));
  std::array<int, mapping_block_count> found{};
  global_error = error_record{};
  const std::string out = stdout_of([&] { check_mapping_tables(path, found, 0, 1); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Error: mapping table file " + path +
                     " (card MAPPING_TABLE), line 3: the header WADRO_INDEX_MAP_TABLES is given again (first on line "
                     "1); the file has one header, on its first line.\n"),
            std::string::npos)
      << out;
  // The repeated header must be the mistake reported, not the empty table that would follow from
  // it.
  EXPECT_EQ(out.find("no entries found"), std::string::npos) << out;
}

// The check pass looks for blocks without reading their rows: NSM_SOIL_KOC counts as present with
// no rows below it. RETENTION is absent because its index map name is not listed, and the
// contaminant block because it announces 0 contaminants.
TEST_F(mapping_table_test, CheckPassListsEveryBlock) {
  const std::string path = table_with(
      "ROUGHNESS Soils\nNUM_IDS 1\n" + title + gf::table_row(1, "a", "1") +
      "RETENTION Missing\nNUM_IDS 1\n" +  // no INDEX_MAP entry
      "SEDIMENTS\nNUM_SED 2\n"
      "CONTAMINANT_TRANSPORT\nNUM_CONTAM 0\n"
      "NSM_SOIL_KOC Soils\nNUM_IDS 1\n");
  std::array<int, mapping_block_count> found{};
  // Filled with 7 so that a slot the pass forgets to write shows up in the comparison.
  found.fill(7);
  const std::string out = stdout_of([&] { check_mapping_tables(path, found, 0, 0); });
  std::array<int, mapping_block_count> expected{};
  expected[static_cast<std::size_t>(mapping_block_slot(block_roughness))] = 1;
  expected[static_cast<std::size_t>(mapping_block_slot(block_sediments))] = 1;
  expected[static_cast<std::size_t>(mapping_block_slot(block_nsm_soil_koc))] = 1;
  EXPECT_EQ(found, expected);
  // Slots number the listed blocks from 0 and index the flag array. The series index has no slot,
  // so its -1 must be checked for before it is used as an index.
  EXPECT_EQ(mapping_block_slot(block_roughness), 0);
  EXPECT_EQ(mapping_block_slot(block_multi_layer_soil), 7);
  EXPECT_EQ(mapping_block_slot(block_nsm_soil_koc), 32);
  EXPECT_EQ(mapping_block_slot(block_time_series_index), -1);
  // Labels are padded with dots to 35 characters so that the flags line up. With two leading
  // blanks, the flag and the line end, each line is 39 characters long.
  auto line = [](const std::string& label, char yes) {
    return "  " + label + std::string(label.size() < 35 ? 35 - label.size() : 0, '.') + yes + "\n";
  };
  const std::string head = "\nChecking 2D grid mapping tables...\n" + line("Roughness", 'Y') + line("Rough_exp", 'N');
  EXPECT_EQ(out.substr(0, head.size()), head);
  // The heading takes 36 characters with its two line ends, so the Roughness line starts at 36.
  EXPECT_EQ(head.substr(36, 39), "  Roughness..........................Y\n");
  EXPECT_NE(out.find("  Multi layer G&A Infiltration.......N\n"), std::string::npos);
  EXPECT_NE(out.find("  NSM Soil Koc.......................Y\n"), std::string::npos);
  EXPECT_NE(out.find("  Contaminants.......................N\n"), std::string::npos);

  // Quiet: nothing printed, flags still set; index maps off: none with a map.
  testing::internal::CaptureStdout();
  check_mapping_tables(path, found, 1, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The flags of the previous pass are overwritten, so Roughness and NSM Soil Koc drop to 0.
  // Sediments stays at 1 because that block needs no index map.
  expected.fill(0);
  expected[static_cast<std::size_t>(mapping_block_slot(block_sediments))] = 1;
  EXPECT_EQ(found, expected);

  // A contaminant block without a NUM_CONTAM of 0 is present.
  const std::string contam = table_with("CONTAMINANT_TRANSPORT\nNUM_CONTAM 2\n");
  EXPECT_EQ(check_mapping_block(contam, block_contaminants, 0), 1);

  global_error = error_record{};
  testing::internal::CaptureStdout();
  check_mapping_tables((dir_ / "none.cmt").string(), found, 0, 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Unable to open Mapping Table file: "), std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  // The sediments flag was 1 before this call, so the zeros show that the flags are cleared even
  // when the file can't be opened.
  EXPECT_EQ(found, (std::array<int, mapping_block_count>{}));
}

}  // namespace
