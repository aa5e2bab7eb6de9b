// The ASCII grid map reader: real, mask and index maps over the 3 x 4
// fixture mask, warnings, and every way a map is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/text_reader.h"
#include "input/grid_map.h"
#include "input/replacement.h"
#include "tests/input/grid_fixtures.h"

namespace {

namespace gf = grid_fixture;

// Elements 1 .. end of a 1-based array.
template <class T>
std::vector<T> map_cells(const std::vector<T>& a) {
  // Needs at least element 0 to be there: on an empty array, begin() + 1 would lie past the end.
  return std::vector<T>(a.begin() + 1, a.end());
}

// Everything one read leaves behind. The edges and sizes start at -1 and are handed to the reader
// as the incoming grid; north equals south there, so they describe no real grid, and a test can
// tell a value taken from the header from one left alone.
struct map_result {
  std::string out;  // console text
  int fatal = 0;
  double north = -1, south = -1, east = -1, west = -1;
  int rows = -1, cols = -1;
  std::vector<int> mask;
  std::vector<double> first, second;
  std::vector<int> index;
};

class grid_map_test : public grid_fixture::file_test {
 protected:
  // Reads text as a map of kind into fresh targets (sentinel -7) sized for
  // the fixture's 7 active cells, against an expected grid of r x c.
  map_result read(const std::string& text, int kind, int quiet = 0, int r = gf::rows, int c = gf::cols,
                  std::vector<int> mask = gf::numbered_mask(), std::size_t target_size = gf::active_cells + 1) {
    // The mask is taken by value because the reader may overwrite it; the changed copy goes back
    // in the result. The sentinel -7 marks elements that were not written, which a 0 could not do,
    // as 0 is a valid map value.
    map_result res;
    res.mask = std::move(mask);
    res.first.assign(target_size, -7.0);
    res.second.assign(target_size, -7.0);
    res.index.assign(target_size, -7);
    file_object f;
    EXPECT_TRUE(file_open(f, write("map.asc", text), "r"));
    // Cleared for each read, since several tests read more than once and the fatal flag of a
    // refused map would carry over.
    global_error = error_record{};
    testing::internal::CaptureStdout();
    read_grid_map(f, "map.asc", kind, res.north, res.south, res.east, res.west, res.rows, res.cols, res.mask,
                  res.first, res.second, res.index, r, c, quiet);
    res.out = testing::internal::GetCapturedStdout();
    res.fatal = global_error.fatal;
    return res;
  }
  // Builds only the body of a map, with the same value in each cell; callers put a header before
  // it, sometimes one that promises more rows than the body has.
  static std::string mask_text(int rows, int cols, int value) {
    std::string body;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) body += std::to_string(value) + " ";
      body += "\n";
    }
    return body;
  }
};

// The fixture mask numbers its active cells row by row: 1 and 2 in row 1, 3 to 5 in row 2, 6 and 7
// in row 3. Values outside the mask are read but not stored, so the 12 values of the map fill
// elements 1 to 7.
TEST_F(grid_map_test, RealMapStoresActiveCellsInCellOrderAndCountsZeroCells) {
  const map_result r = read(gf::real_map(), grid_map_real);
  EXPECT_EQ(r.fatal, 0);
  EXPECT_EQ(map_cells(r.first), map_cells(gf::real_values));
  EXPECT_EQ(r.first[0], -7.0);  // element 0 is never written
  EXPECT_EQ(r.north, 300.0);
  EXPECT_EQ(r.south, 0.0);
  EXPECT_EQ(r.east, 400.0);
  EXPECT_EQ(r.west, 0.0);
  EXPECT_EQ(r.rows, 3);
  EXPECT_EQ(r.cols, 4);
  EXPECT_EQ(r.out, "Warning: Map contains 1 cells with zero values. Map: map.asc\n");
  EXPECT_EQ(r.second, std::vector<double>(8, -7.0));  // kind 1 leaves the second target alone
}

// The kind decides which target is filled: with this one the same values go to the second array
// and the first keeps its sentinels.
TEST_F(grid_map_test, KindThreeFillsTheSecondTarget) {
  const map_result r = read(gf::real_map(), grid_map_real_second, 1);
  EXPECT_EQ(r.second[0], -7.0);
  EXPECT_EQ(map_cells(r.second), map_cells(gf::real_values));
  EXPECT_EQ(r.first, std::vector<double>(8, -7.0));
  EXPECT_EQ(r.out, "");  // quiet: no zero-cell warning
}

// The layouts GIS programs, spreadsheets and editors of other systems write
// a map in: each reads exactly as the plain map of one line a row.
TEST_F(grid_map_test, EveryLayoutReadsAsItsPlainTwin) {
  // The values of a body, in order.
  auto values_of = [](const std::string& body) {
    std::vector<std::string> v;
    std::string token;
    // The added blank closes the last value; without it a body that does not end in a blank or
    // line end would lose its final token.
    for (char ch : body + " ") {
      if (ch == ' ' || ch == '\n') {
        if (!token.empty()) v.push_back(token);
        token.clear();
      } else {
        token += ch;
      }
    }
    return v;
  };
  // A layout: the text of the values (12 of them, 4 a row) after the header.
  struct layout {
    const char* what;
    // A plain function pointer, so the lambdas in the table below cannot capture anything; each
    // gets the values as its argument.
    std::string (*text)(const std::vector<std::string>&);
  };
  static const layout layouts[] = {
      {"rows wrapped after two values",
       [](const std::vector<std::string>& v) {
         std::string t;
         // Breaks after every second value, so the 12 values fill six lines and no line of the
         // text is a whole row of the map.
         for (std::size_t i = 0; i < v.size(); ++i) t += v[i] + (i % 2 == 1 ? "\n" : " ");
         return t;
       }},
      {"one value a line",
       [](const std::vector<std::string>& v) {
         std::string t;
         for (const std::string& x : v) t += x + "\n";
         return t;
       }},
      {"the whole map on one line without a final line end",
       [](const std::vector<std::string>& v) {
         std::string t;
         // The separator goes before each value except the first, so the text ends right after the
         // last digit and the end of the file has to close that value.
         for (const std::string& x : v) t += (t.empty() ? "" : " ") + x;
         return t;
       }},
      {"blank lines, leading and trailing blanks",
       [](const std::vector<std::string>& v) {
         std::string t = "\n";
         // Index i % 4 is 0 at the first and 3 at the last value of a row: a row begins with two
         // blanks and ends with two blanks and an empty line.
         for (std::size_t i = 0; i < v.size(); ++i) t += (i % 4 == 0 ? "  " : " ") + v[i] + (i % 4 == 3 ? "  \n\n" : "");
         return t;
       }},
      {"CR LF line ends (Windows)",
       [](const std::vector<std::string>& v) {
         std::string t;
         for (std::size_t i = 0; i < v.size(); ++i) t += v[i] + (i % 4 == 3 ? "\r\n" : " ");
         return t;
       }},
      {"CR line ends (old Macintosh)",
       [](const std::vector<std::string>& v) {
         std::string t;
         // A lone CR has to separate the last value of one row from the first of the next;
         // otherwise the two would run together.
         for (std::size_t i = 0; i < v.size(); ++i) t += v[i] + (i % 4 == 3 ? "\r" : " ");
         return t;
       }},
      {"tab separated (spreadsheet)",
       [](const std::vector<std::string>& v) {
         std::string t;
         for (std::size_t i = 0; i < v.size(); ++i) t += v[i] + (i % 4 == 3 ? "\r\n" : "\t");
         return t;
       }},
      {"comma separated (spreadsheet)",
       [](const std::vector<std::string>& v) {
         std::string t;
         // Commas stand between the values of a row and a line end after the fourth, so no row
         // ends in a comma.
         for (std::size_t i = 0; i < v.size(); ++i) t += v[i] + (i % 4 == 3 ? "\n" : ",");
         return t;
       }},
  };
  struct kind_case {
    int kind;
    // A reference, so the body has to outlive the table; the entries below are bound to the
    // fixture's own strings.
    const std::string& body;
  };
  const kind_case kinds[] = {
      {grid_map_real, gf::real_body}, {grid_map_mask, gf::mask_body}, {grid_map_index, gf::index_body}};
  std::vector<int> empty_mask(mask_elements(gf::rows, gf::cols), 0);
  for (const kind_case& k : kinds) {
    // A mask map fills the mask it is given, so it starts from zeros. Real and index maps need the
    // numbered mask to know which cells are active and where their values go.
    const std::vector<int> mask = k.kind == grid_map_mask ? empty_mask : gf::numbered_mask();
    // The baseline for all layouts of this kind. If it is refused the test ends, since comparing
    // the layouts with a failed read would prove nothing.
    const map_result plain = read(gf::header() + k.body, k.kind, 0, gf::rows, gf::cols, mask);
    ASSERT_EQ(plain.fatal, 0) << k.kind;
    std::vector<std::pair<std::string, std::string>> texts;
    for (const layout& l : layouts) texts.emplace_back(l.what, gf::header() + l.text(values_of(k.body)));
    // These three bytes are the UTF-8 byte-order mark; left in place they would become part of the
    // first header label.
    texts.emplace_back("a byte-order mark before the header", "\xEF\xBB\xBF" + gf::header() + k.body);
    texts.emplace_back("the header with CR LF and tabs",
                       "north:\t300\r\nsouth:\t0\r\neast:\t400\r\nwest:\t0\r\nrows:\t3\r\ncols:\t4\r\n" + k.body);
    for (const auto& [what, text] : texts) {
      const map_result r = read(text, k.kind, 0, gf::rows, gf::cols, mask);
      EXPECT_EQ(r.fatal, 0) << k.kind << ": " << what << "\n" << r.out;
      // The console text is compared as well, so a layout may not change the zero-cell warning or
      // the category counts either.
      EXPECT_EQ(r.out, plain.out) << k.kind << ": " << what;
      EXPECT_EQ(r.first, plain.first) << k.kind << ": " << what;
      EXPECT_EQ(r.mask, plain.mask) << k.kind << ": " << what;
      EXPECT_EQ(r.index, plain.index) << k.kind << ": " << what;
      EXPECT_EQ(r.rows, 3) << k.kind << ": " << what;
      EXPECT_EQ(r.cols, 4) << k.kind << ": " << what;
    }
  }
}

// A map that holds fewer or more values than its header promises is
// refused, naming the map and the count; a short row is no row of zeros.
TEST_F(grid_map_test, AMapOfMoreOrFewerValuesThanItsHeaderIsRefusedWithTheCount) {
  // A map that ends early gives two messages, the end of file first and then the count. The first
  // case holds 4 + 3 + 4 = 11 values where 3 rows of 4 columns need 12.
  const std::string short_text = "Unexpected end of file in file: map.asc\n"
                                 "Error: map map.asc holds 11 values; its header promises 12 (3 rows of 4 columns).\n";
  // Surplus values give the count alone. The long row makes 6 + 4 + 4 = 14, and two values after a
  // full body make 12 + 2 = 14. No-data marks count as values too, which the case with two stars
  // relies on.
  const std::string long_text = "Error: map map.asc holds 14 values; its header promises 12 (3 rows of 4 columns).\n";
  std::vector<int> empty_mask(mask_elements(gf::rows, gf::cols), 0);
  struct count_case {
    const char* what;
    int kind;
    std::string body;
    std::string message;
  };
  const std::vector<count_case> cases = {
      {"real map, a short row", grid_map_real, "99 10.5 11 99\n12 13 0\n99 15 16 99\n", short_text},
      {"real map, a long row", grid_map_real, "99 10.5 11 99 98 97\n12 13 0 99\n99 15 16 99\n", long_text},
      {"real map, values after the last row", grid_map_real, gf::real_body + "\n5 6\n", long_text},
      {"real map, a no-data mark after the last row", grid_map_real, gf::real_body + "* *\n", long_text},
      {"mask, one value missing", grid_map_mask, "0 1 1 0\n1 1 1 0\n0 1 1\n", short_text},
      {"mask, two values too many", grid_map_mask, gf::mask_body + "1 1\n", long_text},
      {"index map, two values too many", grid_map_index, "0 1 1 0 1\n2 1 3 0\n0 3 3 0 2\n", long_text},
  };
  for (const count_case& c : cases) {
    // The mask handed in depends on the kind here as well: zeros for a mask map to fill, numbered
    // cells for the others.
    const map_result r = read(gf::header() + c.body, c.kind, 0, gf::rows, gf::cols,
                              c.kind == grid_map_mask ? empty_mask : gf::numbered_mask());
    EXPECT_EQ(r.fatal, 1) << c.what;
    EXPECT_EQ(r.out, c.message + "\n") << c.what;  // the reporter's line break of code 4000
  }
}

// A real map may mark a cell outside the watershed as having no value (as
// GRASS and the DEM recipe write "*"): it reads as 0 there and stores
// nothing. Inside the watershed, and anywhere in a mask or index map, it is
// refused.
TEST_F(grid_map_test, NoDataOutsideTheWatershedReadsAsZero) {
  const map_result plain = read(gf::real_map(), grid_map_real);
  // The five marks stand in cells outside the mask, in both upper and lower case. The console text
  // must equal that of the plain map, so a mark is not counted as a zero cell: the warning still
  // speaks of one.
  const map_result marked = read(gf::header() + "* 10.5 11 nodata\n12 13 0 NaN\n* 15 16 NULL\n", grid_map_real);
  EXPECT_EQ(marked.fatal, 0) << marked.out;
  EXPECT_EQ(marked.first, plain.first);
  EXPECT_EQ(marked.out, plain.out);

  // Row 2, column 2 is active cell 4, so its star is refused, while the stars at the row ends
  // pass.
  const map_result inside = read(gf::header() + "* 10.5 11 *\n12 * 0 *\n* 15 16 *\n", grid_map_real);
  EXPECT_EQ(inside.fatal, 1);
  EXPECT_EQ(inside.out, "Error: \"*\" in row 2, column 2 of map map.asc is not a number\n\n");
  // Row 1, column 1 lies outside the watershed, yet an index map takes whole numbers only and
  // refuses the mark there too.
  const map_result index = read(gf::header() + "* 1 1 0\n2 1 3 0\n0 3 3 0\n", grid_map_index);
  EXPECT_EQ(index.fatal, 1);
  EXPECT_EQ(index.out, "Error: \"*\" in row 1, column 1 of map map.asc is not a whole number\n\n");
}

// Outside the watershed only a no-data mark stands for a number: any
// other word is refused where it stands. A map that misses its first value
// and ends in a stray word passes its count, every value one cell off.
TEST_F(grid_map_test, AStrayWordIsRefusedWhereverItStands) {
  const std::string outside = " (a cell outside the watershed gives a number or a no-data mark: *, nodata, "
                              "no_data, null or nan)";
  struct stray_case {
    const char* what;
    std::string body;
    std::string message;
  };
  // The first case holds 3 + 4 + 5 = 12 values, so its count is right. Positions follow the order
  // of the values and not the lines of the text: "end" is the fifth word of its line but the
  // twelfth value, hence row 3, column 4. Only words outside the mask get the sentence on no-data
  // marks.
  const stray_case cases[] = {
      {"first value missing, a word at the end", "10.5 11 99\n12 13 0 99\n99 15 16 99 end\n",
       "Error: \"end\" in row 3, column 4 of map map.asc is not a number" + outside + "\n\n"},
      {"a dash outside", "99 10.5 11 -\n12 13 0 99\n99 15 16 99\n",
       "Error: \"-\" in row 1, column 4 of map map.asc is not a number" + outside + "\n\n"},
      {"a word inside", "99 10.5 11 99\n12 end 0 99\n99 15 16 99\n",
       "Error: \"end\" in row 2, column 2 of map map.asc is not a number\n\n"},
  };
  for (const stray_case& c : cases) {
    const map_result r = read(gf::header() + c.body, grid_map_real);
    EXPECT_EQ(r.fatal, 1) << c.what;
    EXPECT_EQ(r.out, c.message) << c.what;
  }
}

// A map read onto a grid already set (the mask's edges, passed in) lies on
// it: an edge within a tenth of a cell of the grid's is taken, one further
// off is refused naming the edge; a grid not yet set takes any edges.
TEST_F(grid_map_test, AMapWhoseEdgesLieElsewhereIsRefused) {
  // South and east are derived from north and west, so each header still spans 300 by 400 and
  // keeps cells of 100 by 100; the map is moved without being stretched.
  const auto header_with = [](const std::string& north, const std::string& west) {
    return "north: " + north + "\nsouth: " + std::to_string(std::stod(north) - 300.0) + "\neast: " +
           std::to_string(std::stod(west) + 400.0) + "\nwest: " + west + "\nrows: 3\ncols: 4\n";
  };
  struct edge_case {
    const char* what;
    std::string header;
    bool grid_set;
    std::string message;  // "" when taken
  };
  // Offsets are measured in cells of 100. A west edge of -9.9 is 0.099 cells off and just passes
  // the limit of a tenth. Moving the map by -100 puts east at 300 instead of 400, which is 1.00
  // cells, and 50 to the north is 0.50.
  const edge_case cases[] = {
      {"the grid's edges", header_with("300", "0"), true, ""},
      {"rounded edges", header_with("300.004", "-9.9"), true, ""},
      {"a cell to the west", header_with("300", "-100"), true,
       "Error: map map.asc lies elsewhere than the watershed mask: its east edge is 300, the mask's 400 (1.00 cells "
       "off). Its values would be taken for the cells of the mask; give the map the mask's header (north: 300, "
       "south: 0, east: 400, west: 0) and its values on that grid.\n\n"},
      {"half a cell north", header_with("350", "0"), true,
       "Error: map map.asc lies elsewhere than the watershed mask: its north edge is 350, the mask's 300 (0.50 "
       "cells off)."},
      {"no grid yet", header_with("350", "-100"), false, ""},
  };
  for (const edge_case& c : cases) {
    SCOPED_TRACE(c.what);
    file_object f;
    ASSERT_TRUE(file_open(f, write("map.asc", c.header + gf::real_body), "r"));
    global_error = error_record{};
    // Zeros for all edges and sizes stand for a grid that is not yet set; otherwise these are the
    // edges of the fixture mask.
    double north = c.grid_set ? 300.0 : 0.0, south = 0.0, east = c.grid_set ? 400.0 : 0.0, west = 0.0;
    int rows = c.grid_set ? 3 : 0, cols = c.grid_set ? 4 : 0;
    std::vector<int> mask = gf::numbered_mask();
    std::vector<double> target(gf::active_cells + 1, -7.0);
    testing::internal::CaptureStdout();
    // The second target and the index are passed empty, as a real map of this kind writes only to
    // the first.
    read_grid_map(f, "map.asc", grid_map_real, north, south, east, west, rows, cols, mask, target, {}, {}, gf::rows,
                  gf::cols, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    file_close(f);
    EXPECT_EQ(global_error.fatal, c.message.empty() ? 0 : 1) << out;
    if (c.message.empty()) {
      EXPECT_EQ(target[1], 10.5);
    } else {
      // Tests for the start of the text only, since one case above gives just the beginning of its
      // message.
      EXPECT_EQ(out.rfind(c.message, 0), 0u) << out;
    }
  }
}

TEST_F(grid_map_test, ZeroWarnings) {
  const std::string zeros = gf::header() + mask_text(3, 4, 0);
  EXPECT_EQ(read(zeros, grid_map_real).out,
            "Warning: Map contains only zero values. Map: map.asc\n"
            "Warning: Map contains 7 cells with zero values. Map: map.asc\n");
  // Quiet 1 drops the count of zero cells but keeps the warning about a map of nothing but zeros.
  // The value 9999 below prints both, so quiet must not be treated as a plain true or false.
  EXPECT_EQ(read(zeros, grid_map_real, 1).out, "Warning: Map contains only zero values. Map: map.asc\n");
  EXPECT_EQ(read(zeros, grid_map_real, 9999).out,
            "Warning: Map contains only zero values. Map: map.asc\n"
            "Warning: Map contains 7 cells with zero values. Map: map.asc\n");
  // Non-zero values only outside the mask: no "only zero values" warning.
  const map_result outside = read(gf::header() + "5 0 0 5\n0 0 0 5\n5 0 0 5\n", grid_map_real);
  EXPECT_EQ(outside.out, "Warning: Map contains 7 cells with zero values. Map: map.asc\n");
}

TEST_F(grid_map_test, MaskMapFillsEveryCellAndMayBeOneLine) {
  std::vector<int> empty_mask(mask_elements(gf::rows, gf::cols), 0);
  const map_result rows = read(gf::mask_map(), grid_map_mask, 0, gf::rows, gf::cols, empty_mask);
  // All 12 values on one line without a final line end. The 2 and the -4 are there to show that a
  // mask keeps the numbers of the file, including negative ones, and does not reduce them to 0 and
  // 1.
  const map_result line = read(gf::header() + "0 2 1 0 1 1 1 0 0 1 -4 0", grid_map_mask, 0, gf::rows, gf::cols,
                               empty_mask);
  EXPECT_EQ(rows.fatal, 0);
  EXPECT_EQ(line.fatal, 0);
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 4; ++c) {
      // Only zero against non-zero is compared: the fixture mask holds cell numbers from 1 to 7,
      // the mask just read holds the file's own values.
      EXPECT_EQ(rows.mask[mask_index(r, c, 4)] != 0, gf::numbered_mask()[mask_index(r, c, 4)] != 0);
    }
  }
  EXPECT_EQ(line.mask[mask_index(1, 2, 4)], 2);
  EXPECT_EQ(line.mask[mask_index(3, 3, 4)], -4);
  EXPECT_EQ(line.mask[mask_index(0, 0, 4)], 0);  // the border ring stays
}

TEST_F(grid_map_test, IndexMapStoresIdsAndPrintsCategoryLinesInOrder) {
  const std::string expected =
      "In map map.asc category 1 has 3 values\n"
      "In map map.asc category 2 has 1 values\n"
      "In map map.asc category 3 has 3 values\n";
  const map_result first = read(gf::index_map(), grid_map_index);
  // Ids are stored in cell order: row 1 gives cells 1 and 2 the id 1, row 2 gives 2, 1 and 3, and
  // row 3 gives 3 twice. That makes three cells of category 1, one of category 2 and three of
  // category 3.
  EXPECT_EQ(first.index, (std::vector<int>{-7, 1, 1, 2, 1, 3, 3, 3}));
  EXPECT_EQ(first.out, expected);
  EXPECT_EQ(read(gf::index_map(), grid_map_index).out, expected);  // counts start afresh
  EXPECT_EQ(read(gf::index_map(), grid_map_index, 1).out, "");
  // One long line reads like rows.
  EXPECT_EQ(read(gf::header() + "0 1 1 0 2 1 3 0 0 3 3 0", grid_map_index).index, first.index);
}

TEST_F(grid_map_test, CategoriesOutsideTheCountTableAreStoredWithoutALine) {
  // The ids 10001, 10000 and -2 fall on cells 1, 4 and 7. All three are stored, but 10000 is the
  // highest category that gets a line; 10001, 0 and -2 get none, so an id must be checked before
  // it is used to count.
  const map_result r = read(gf::header() + "0 10001 0 0\n0 10000 0 0\n0 0 -2 0\n", grid_map_index);
  EXPECT_EQ(r.fatal, 0);
  EXPECT_EQ(r.index, (std::vector<int>{-7, 10001, 0, 0, 10000, 0, 0, -2}));
  EXPECT_EQ(r.out, "In map map.asc category 10000 has 1 values\n");
}

TEST_F(grid_map_test, HeaderWordsAreNotComparedAndValuesMayStartLater) {
  // The six header values are known by their order alone. A label may lack its colon, and a value
  // may stand on the line after its label, as the 3 does here.
  const std::string text = "N: 300\nS 0\nE: 400\nW: 0\nR:\n3\nC: 4\n\n\n  " + gf::real_body;
  const map_result r = read(text, grid_map_real, 1);
  EXPECT_EQ(r.fatal, 0);
  EXPECT_EQ(map_cells(r.first), map_cells(gf::real_values));
}

// A label glued to its value, and a label of the full width, read as before.
TEST_F(grid_map_test, LabelsGluedToTheirValuesAreRead) {
  // Glued and spaced labels are mixed in one header, so a reader that settles on one form after
  // the first line would fail.
  const std::string text = "north:300\nsouth:0\neast:400\nwest: 0\nrows:3\ncols: 4\n" + gf::real_body;
  const map_result r = read(text, grid_map_real, 1);
  EXPECT_EQ(r.fatal, 0) << r.out;
  EXPECT_EQ(r.north, 300.0);
  EXPECT_EQ(r.east, 400.0);
  EXPECT_EQ(r.rows, 3);
  EXPECT_EQ(map_cells(r.first), map_cells(gf::real_values));
}

// A map under a GIS (ESRI) ASCII grid header, in any case and whichever
// keyword comes first, is refused as such, with what the header must be;
// nothing is stored.
TEST_F(grid_map_test, GisGridHeadersAreRefusedSayingWhatTheHeaderMustBe) {
  struct gis_case {
    const char* what;
    int kind;
    std::string header;
    const std::string& body;
  };
  // The third case begins with the cell size, so looking for ncols as the first word is not enough
  // to know such a header. In the second, xllcenter 50 less half a cell of 100 gives the west edge
  // 0, by the rule the message states.
  const std::vector<gis_case> cases = {
      {"real map", grid_map_real, "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 100\nNODATA_value -9999\n",
       gf::real_body},
      {"index map in capitals", grid_map_index,
       "NCOLS 4\nNROWS 3\nXLLCENTER 50\nYLLCENTER 50\nCELLSIZE 100\nNODATA_VALUE -1\n", gf::index_body},
      {"mask, cell size first", grid_map_mask, "CellSize 100\nncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\n",
       gf::mask_body},
  };
  for (const gis_case& c : cases) {
    const map_result r = read(c.header + c.body, c.kind);
    EXPECT_EQ(r.fatal, 1) << c.what;
    EXPECT_EQ(r.out.rfind("Error: map map.asc has the header of an ESRI ASCII grid", 0), 0u) << c.what << r.out;
    for (const char* part : {"must be the six lines north:, south:, east:, west:, rows:, cols:",
                             "From the ESRI header: west = xllcorner (or xllcenter - cellsize / 2)"})
      EXPECT_NE(r.out.find(part), std::string::npos) << c.what << r.out;
    // The mask passed in was the numbered one for all three kinds, so even the mask map must leave
    // it as it was.
    EXPECT_EQ(r.mask, gf::numbered_mask()) << c.what;
    EXPECT_EQ(r.first, std::vector<double>(gf::active_cells + 1, -7.0)) << c.what;
    EXPECT_EQ(r.index, std::vector<int>(gf::active_cells + 1, -7)) << c.what;
  }
}

TEST_F(grid_map_test, ReplacementPairsAreSubstitutedInRealRows) {
  // A filter that swaps the six characters of the key for a number before the row is converted.
  // Without it the word would stand in active cell 1 and the map would be refused.
  struct elev_key : line_filter {
    void apply(std::string& line) override {
      const auto at = line.find("[ELEV]");
      if (at != std::string::npos) line.replace(at, 6, "42.5");
    }
  } replacement;
  // Declared outside the braces so that the result outlives the filter, which is installed for
  // this one read.
  map_result r;
  {
    scoped_line_filter installed(&replacement);
    r = read(gf::header() + "0 [ELEV] 1 0\n1 1 1 0\n0 1 1 0\n", grid_map_real, 1);
  }
  EXPECT_EQ(r.fatal, 0);
  EXPECT_EQ(r.first[1], 42.5);
}

TEST_F(grid_map_test, LargeMapsReadAcrossBlocksAndLeaveTheFileAfterTheirValues) {
  // Maps of several megabytes, far more than the reader takes at a time or
  // converts together, in the layouts the maps come in; each is read to its
  // end (values after the last cell would be refused). A bad value late in a
  // real map stops it there, as in a small one.
  const int r = 700;
  const int c = 400;
  std::vector<int> mask(mask_elements(r, c), 0);
  int n = 0;
  // Each cell is active and numbered row by row, so cell (i, j) has the number (i - 1) * 400 + j,
  // up to 280000.
  for (int i = 1; i <= r; ++i)
    for (int j = 1; j <= c; ++j) mask[mask_index(i, j, c)] = ++n;
  std::string real_text = gf::header(r, c);
  std::string index_text = gf::header(r, c);
  // Both lists of expected values begin with the sentinel for element 0, so they can be compared
  // with whole target arrays.
  std::vector<double> reals(1, -7.0);
  std::vector<int> ids(1, -7);
  std::size_t bad_at = 0;     // where row 690, column 3 of the real text starts
  // A fixed seed gives the same maps in each run, so a failure can be repeated.
  std::mt19937 random(7);
  static const char* const formats[] = {"%.17g", "%+.3e", "%.2f", "%g"};
  for (int i = 1; i <= r; ++i) {
    for (int j = 1; j <= c; ++j) {
      char number[40];
      const double v = (static_cast<double>(random()) - 2.0e9) / 997.0;
      std::snprintf(number, sizeof number, formats[random() % 4], v);
      // The expected value is read back from the printed text, because formats such as %.2f drop
      // digits of v. The reader has to match strtod exactly, as the arrays are compared for
      // equality.
      reals.push_back(std::strtod(number, nullptr));
      // Noted before the number is appended, so it points at the first character of that number.
      if (i == 690 && j == 3) bad_at = real_text.size();
      real_text += number;
      // The comma is tested first: column 35, divisible by both 7 and 5, gets a comma. Column 400
      // gets a tab, which then stands directly before the line end.
      real_text += j % 7 == 0 ? "," : j % 5 == 0 ? "\t" : " ";
      const int id = static_cast<int>(random() % 200001) - 100000;
      ids.push_back(id);
      // Some positive ids carry an explicit plus sign, which must read as the same number.
      if (id > 0 && id % 11 == 0) index_text += '+';
      index_text += std::to_string(id);
      // Lines break after each 37th column and not at the row end. Column 400 gets no break, so
      // the text after column 370 runs on into the next row, and lines and rows do not coincide.
      index_text += j % 37 == 0 ? "\n" : j % 5 == 0 ? " \t " : " ";
    }
    real_text += i % 2 == 0 ? "\r\n" : "\n";
  }
  index_text += " \n";
  const std::string index_rest;
  std::string bad_text(real_text, 0, bad_at);
  // An x put before the number makes the whole word unreadable while all values before it stay the
  // same.
  bad_text += 'x';
  bad_text.append(real_text, bad_at);
  // There are 689 full rows of 400 before row 690, so this is cell 275603. The expected array
  // keeps elements 0 to 275602 and holds the sentinel from there on: values before the bad one are
  // stored, none after it.
  const std::size_t bad_cell = 689 * c + 3;
  std::vector<double> bad_reals(reals.begin(), reals.begin() + static_cast<std::ptrdiff_t>(bad_cell));
  bad_reals.resize(reals.size(), -7.0);
  std::string bad_message = "Error: \"";
  // The message quotes the word up to its next separator, so the expected text is cut from the map
  // itself.
  bad_message.append(bad_text, bad_at, bad_text.find_first_of(" ,\t", bad_at) - bad_at);
  bad_message += "\" in row 690, column 3 of map large.asc is not a number\n\n";
  // Guards the purpose of the test: a map made smaller by a later change might fit into one block
  // and prove little.
  ASSERT_GT(real_text.size(), 3000000u);

  struct large_case {
    int kind;
    // References to the texts built above, which spares copies of several megabytes and requires
    // those strings to outlive the table.
    const std::string& text;
    std::string rest;     // what the file holds next ("": not looked at)
    std::string message;  // "": read without a message
  };
  const large_case cases[] = {
      {grid_map_real, real_text, "", ""},
      {grid_map_index, index_text, index_rest, ""},
      {grid_map_mask, index_text, index_rest, ""},
      {grid_map_real, bad_text, "", bad_message},
  };
  for (const large_case& k : cases) {
    SCOPED_TRACE(k.kind);
    // A fresh copy for each case, because the mask map overwrites it with the values of the file.
    std::vector<int> grid = mask;
    std::vector<double> first(reals.size(), -7.0);
    std::vector<int> index(ids.size(), -7);
    double north = 0, south = 0, east = 0, west = 0;
    int rows = 0, cols = 0;
    file_object f;
    ASSERT_TRUE(file_open(f, write("large.asc", k.text), "r"));
    global_error = error_record{};
    testing::internal::CaptureStdout();
    read_grid_map(f, "large.asc", k.kind, north, south, east, west, rows, cols, grid, first, {}, index, r, c, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), k.message);
    EXPECT_EQ(global_error.fatal, k.message.empty() ? 0 : 1);
    std::string rest;
    // Takes up the same stream where the reader left it. The variable is an int because EOF has to
    // differ from each byte value.
    for (int ch = std::getc(f.file); ch != EOF; ch = std::getc(f.file)) rest.push_back(static_cast<char>(ch));
    if (k.message.empty()) {
      EXPECT_EQ(rest, k.rest);  // read to its end: nothing follows the values
    }
    file_close(f);
    if (k.kind == grid_map_real) {
      EXPECT_EQ(first, k.message.empty() ? reals : bad_reals);
    } else if (k.kind == grid_map_index) {
      EXPECT_EQ(index, ids);
    } else {
      // For the mask the first and last cell and one border corner are checked: the values must
      // reach both ends of the grid and leave the border at 0.
      EXPECT_EQ(grid[mask_index(1, 1, c)], ids[1]);
      EXPECT_EQ(grid[mask_index(r, c, c)], ids.back());
      EXPECT_EQ(grid[mask_index(0, 0, c)], 0);
    }
  }
}

// The expected rows and columns are those of the model grid; the header inside the text may
// promise others, and several cases rest on that difference.
struct bad_map_case {
  const char* what;
  std::string text;
  int kind;
  int expected_rows;
  int expected_cols;
  std::string message;
};

TEST_F(grid_map_test, BadMapsAreRefusedWithTheirMessage) {
  const std::string eof = "Unexpected end of file in file: map.asc\n";
  // Nine rows of 4 give 36 values where the header promises 40. Header and grid agree on 10 rows,
  // so only the count of the values can expose the gap.
  const std::string nine_rows = eof + "Error: map map.asc holds 36 values; its header promises 40 (10 rows of 4 columns).\n";
  // Size cases differ from the grid in rows, columns or both, and fewer rows are refused like
  // more. Kind 0 reads no values, yet its header is still compared with the grid. Conversion cases
  // name the word with its row and column, and an index map refuses 1.5 although it is a number.
  const std::vector<bad_map_case> cases = {
      {"9 of 10 rows", gf::header(10, 4) + mask_text(9, 4, 1), grid_map_real, 10, 4, nine_rows},
      {"9 of 10 rows, index map", gf::header(10, 4) + mask_text(9, 4, 1), grid_map_index, 10, 4, nine_rows},
      {"mask ends early", gf::header() + "1 1 1", grid_map_mask, 3, 4,
       eof + "Error: map map.asc holds 3 values; its header promises 12 (3 rows of 4 columns).\n"},
      {"more rows than the grid", gf::header(4, 4) + mask_text(4, 4, 1), grid_map_real, 3, 4,
       "Incorrect number of rows in map: map.asc\n"},
      {"more columns than the grid", gf::header(3, 5) + mask_text(3, 5, 1), grid_map_index, 3, 4,
       "Incorrect number of columns in map: map.asc\n"},
      {"larger both ways", gf::header(4, 5) + mask_text(4, 5, 1), grid_map_mask, 3, 4,
       "Incorrect number of rows and columns in map: map.asc\n"},
      {"fewer rows", gf::header(2, 4) + mask_text(2, 4, 1), grid_map_real, 3, 4,
       "Incorrect number of rows in map: map.asc\n"},
      {"header only kind", gf::header(3, 3), 0, 3, 4, "Incorrect number of columns in map: map.asc\n"},
      {"text in a real map", gf::header() + "0 1 1 0\n1 abc 1 0\n0 1 1 0\n", grid_map_real, 3, 4,
       "Error: \"abc\" in row 2, column 2 of map map.asc is not a number\n"},
      {"text in an index map", gf::header() + "0 1 1 0\n1 1 x3 0\n0 1 1 0\n", grid_map_index, 3, 4,
       "Error: \"x3\" in row 2, column 3 of map map.asc is not a whole number\n"},
      {"real in an index map", gf::header() + "0 1 1.5 0\n1 1 1 0\n0 1 1 0\n", grid_map_index, 3, 4,
       "Error: \"1.5\" in row 1, column 3 of map map.asc is not a whole number\n"},
      {"unreadable header", "north: 300\nsouth: 0\neast: 400\nwest: 0\nrows: three\ncols: 4\n" + gf::mask_body,
       grid_map_real, 3, 4, "Error: unable to read the rows value of the header of map: map.asc\n"},
      {"empty file", "", grid_map_real, 3, 4, "Error: unable to read the north value of the header of map: map.asc\n"},
  };
  for (const bad_map_case& c : cases) {
    std::vector<int> mask = gf::numbered_mask();
    if (c.expected_rows != gf::rows || c.expected_cols != gf::cols) {
      // A grid other than 3 x 4 needs a mask of its own size, or the complaint about the mask
      // would replace the message under test.
      mask.assign(mask_elements(c.expected_rows, c.expected_cols), 1);
    }
    // Up to 40 cells are active here, so targets of 64 elements leave room and their size cannot
    // be the reason for a refusal.
    const map_result r = read(c.text, c.kind, 0, c.expected_rows, c.expected_cols, mask, 64);
    EXPECT_EQ(r.fatal, 1) << c.what;
    EXPECT_EQ(r.out, c.message + "\n") << c.what;  // the reporter's line break of code 4000
  }
}

TEST_F(grid_map_test, AMapLargerThanTheGridStoresNothing) {
  // 4 x 5 of sevens against the 3 x 4 grid: neither the mask nor a target
  // is touched.
  for (int kind : {grid_map_real, grid_map_mask, grid_map_index}) {
    // The value 7 does not occur in the sentinels, and as a mask it would overwrite zeros and cell
    // numbers alike, so a single stored value would show.
    const map_result r = read(gf::header(4, 5) + mask_text(4, 5, 7), kind);
    EXPECT_EQ(r.fatal, 1);
    EXPECT_EQ(r.mask, gf::numbered_mask()) << kind;
    EXPECT_EQ(r.first, std::vector<double>(8, -7.0)) << kind;
    EXPECT_EQ(r.index, std::vector<int>(8, -7)) << kind;
  }
}

TEST_F(grid_map_test, TargetsAndMasksTooSmallAreRefusedWithoutWritingPastThem) {
  const map_result small_target = read(gf::real_map(), grid_map_real, 0, 3, 4, gf::numbered_mask(), 4);
  EXPECT_EQ(small_target.fatal, 1);
  EXPECT_EQ(small_target.out, "Error: map map.asc has more active cells than its target array holds\n\n");
  // Four elements hold the unused element 0 and cells 1 to 3. Those three values are stored before
  // cell 4 finds no room, so a refused map can leave its target partly filled.
  EXPECT_EQ(small_target.first, (std::vector<double>{-7, 10.5, 11, 12}));

  // Ten elements cannot hold even the 12 cells of the 3 x 4 grid, so the mask has to be measured
  // before it is indexed.
  const map_result small_mask = read(gf::real_map(), grid_map_real, 0, 3, 4, std::vector<int>(10, 1));
  EXPECT_EQ(small_mask.fatal, 1);
  EXPECT_EQ(small_mask.out, "Error: the watershed mask does not cover the model grid for map: map.asc\n\n");
}

// A row is read whole however long it is (wide grids the program wrote):
// values far beyond the input line size still belong to their row.
TEST_F(grid_map_test, RowsLongerThanAnInputLineAreReadWhole) {
  // Each gap alone is twice the input line size, so a reader that took fixed pieces as rows would
  // break a row inside a gap.
  const std::string gap(2 * static_cast<std::size_t>(input_line_size), ' ');
  const std::string body = "99 10.5" + gap + "11\t" + gap + "99\n12 13 0 99\n99 15 16" + gap + "99\n";
  const map_result r = read(gf::header() + body, grid_map_real);
  EXPECT_EQ(r.fatal, 0);
  EXPECT_EQ(map_cells(r.first), map_cells(gf::real_values));
  EXPECT_EQ(r.out, "Warning: Map contains 1 cells with zero values. Map: map.asc\n");
}

}  // namespace
