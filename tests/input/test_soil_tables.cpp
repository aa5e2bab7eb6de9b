// The layered soil tables: the multi-layer table as a file and as a
// mapping-table block, and the Richards table (Brooks-Corey and Havercamp
// lines) with its node counts per soil type and per cell.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "input/soil_tables.h"
#include "tests/input/input_test_support.h"

namespace {

// Three Brooks-Corey layer lines: thicknesses t1..t3 cm, spacings d1..d3 cm,
// KS k, THETAS 0.45, THETAR 0.05, THETA 0.3, THETAWP 0.1, THETAFC 0.2,
// LAM 0.5, BP 20 (or -20 on layer 1).
std::string brooks_layers(double t1, double t2, double t3, double d1, double d2, double d3, double k = 1.0) {
  // One layer line has ten values. Thickness is the seventh, bubbling pressure the ninth and node
  // spacing the last. std::to_string writes six decimals, so arguments below 1e-6 would turn into
  // 0.
  auto line = [&](double t, double d, double bp) {
    return std::to_string(k) + " 0.45 0.05 0.3 0.1 0.2 " + std::to_string(t) + " 0.5 " + std::to_string(bp) + " " +
           std::to_string(d) + "\n";
  };
  // The mixed signs let one table show that the sign of the bubbling pressure does not matter:
  // both 20 and -20 are stored as -20.
  return line(t1, d1, -20) + line(t2, d2, 20) + line(t3, d3, 20);
}

// Feeds a table given as text to one of the soil table readers. The reader is passed in as a
// function, so file, block and Richards forms share the same set-up; results come back through the
// variables the lambda captures, the console text through the return value.
class soil_tables_test : public input_test {
 protected:
  // Opens text as a file; the reader under test runs on it with the console
  // captured.
  std::string run(const std::string& text, const std::function<void(file_object&)>& reader) {
    file_object f;
    // EXPECT and not ASSERT, because this function returns a string and ASSERT works only in
    // functions returning void.
    EXPECT_TRUE(file_open(f, write("soil.tbl", text), "r"));
    // Clears an earlier error, so that the fatal flag a test checks after run comes from this call
    // of the reader.
    global_error = error_record{};
    testing::internal::CaptureStdout();
    reader(f);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(soil_tables_test, MultiLayerFileStoresEachValueInItsField) {
  const std::string text =
      "3\n3\n"
      "1\n1.5 0.4 7 0.45 0.3 0.1 0.05 0.25 12\n2 3 4 0.5 0.6 0.7 0.8 0.9 20\n1 1 1 1 1 1 1 1 99\n"
      "7\n9 9 9 0.9 0.9 0.9 0.9 0.9 9\n9 9 9 0.9 0.9 0.9 0.9 0.9 9\n9 9 9 0.9 0.9 0.9 0.9 0.9\n"
      // A repeated soil id: the later one wins (the count covers it).
      "7\n8 8 8 0.8 0.8 0.8 0.8 0.8 8\n8 8 8 0.8 0.8 0.8 0.8 0.8 8\n8 8 8 0.8 0.8 0.8 0.8 0.8\n";
  std::vector<soil_type_record> types;
  run(text, [&](file_object& f) { read_layered_soil_file(f, types); });
  EXPECT_EQ(global_error.fatal, 0);
  // The table is indexed by soil id, not by position in the file: the highest id is 7, so there
  // are 8 entries, with entry 0 unused.
  ASSERT_EQ(types.size(), 8u);
  const soil_type_record& r = types[1];
  EXPECT_EQ(r.id, 1);
  // The nine values of layer 1 all differ, so two swapped columns cannot go unnoticed. The checks
  // follow the column order of the file.
  EXPECT_DOUBLE_EQ(r.ks[1], 1.5);
  EXPECT_DOUBLE_EQ(r.pore_index[1], 0.4);
  EXPECT_DOUBLE_EQ(r.ml_param[1], 7);
  EXPECT_DOUBLE_EQ(r.theta_s[1], 0.45);
  EXPECT_DOUBLE_EQ(r.theta_fc[1], 0.3);
  EXPECT_DOUBLE_EQ(r.theta_wp[1], 0.1);
  EXPECT_DOUBLE_EQ(r.theta_r[1], 0.05);
  EXPECT_DOUBLE_EQ(r.theta_init[1], 0.25);
  EXPECT_DOUBLE_EQ(r.thickness[1], 12);
  EXPECT_DOUBLE_EQ(r.theta_init[2], 0.9);
  EXPECT_DOUBLE_EQ(r.thickness[2], 20);
  EXPECT_DOUBLE_EQ(r.theta_init[3], 1);
  EXPECT_DOUBLE_EQ(r.thickness[3], 0);  // a ninth value on layer 3 is ignored
  EXPECT_EQ(types[7].id, 7);
  // The first block of id 7 gave 9, the repeated one 8.
  EXPECT_DOUBLE_EQ(types[7].ks[1], 8);
  EXPECT_EQ(types[4].id, 0);  // not in the table
}

TEST_F(soil_tables_test, MultiLayerBlockSkipsDescriptionWordsAndLeadingZeros) {
  // Positioned after the MULTI_LAYER_SOIL keyword line.
  const std::string text =
      "NUM_IDS 2\nNUM_SOIL_LAYERS 3\nNUM_SED 0\nID  DESCRIPTION  KS ...\n"
      "1 sandy loam 1.5 0.4 7 0.45 0.3 0.1 0.05 0.25 12\n2 3 4 0.5 0.6 0.7 0.8 0.9 20\n1 1 1 1 1 1 1 1 99\n"
      // A first value of exactly 0 is taken for a description word: the
      // values shift by one (the block form's rule).
      "2 clay 0 0.4 7 0.45 0.3 0.1 0.05 0.25 0.2 13\n1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1\n";
  std::vector<soil_type_record> types;
  int n = 0;
  run(text, [&](file_object& f) { n = read_layered_soil_block(f, types); });
  // The return value is the number of soil types in the block, not the size of the vector indexed
  // by id.
  EXPECT_EQ(n, 2);
  // The words "sandy loam" are passed over until the first number, which then counts as KS.
  EXPECT_DOUBLE_EQ(types[1].ks[1], 1.5);
  EXPECT_DOUBLE_EQ(types[1].thickness[1], 12);
  EXPECT_DOUBLE_EQ(types[1].thickness[2], 20);
  EXPECT_DOUBLE_EQ(types[1].thickness[3], 0);
  // The 0 is dropped with "clay", so KS becomes 0.4. The line carries ten numbers for this reason:
  // after the shift nine remain, and the last one, 13, is the thickness.
  EXPECT_DOUBLE_EQ(types[2].ks[1], 0.4);
  EXPECT_DOUBLE_EQ(types[2].thickness[1], 13);
}

// Seven cells; soil types per cell.
struct richards_cells {
  // Entry 0 is unused here and in the vectors below; cells count from 1.
  std::vector<int> soiltype = {0, 1, 1, 2, 1, 2, 2, 2};
  // Starts at -1, so that an entry the reader does not write, such as entry 0, can be told from a
  // computed count.
  std::vector<int> numcells = std::vector<int>(8, -1);
  std::vector<int> numtot = std::vector<int>(8, -1);
  std::vector<double> elev = std::vector<double>(8, 10.0);
  // With the ground at 10 m and the bottom at 0 m there is room below any column of less than 10
  // m, unless a test sets its own bottoms.
  std::vector<double> bottom = std::vector<double>(8, 0.0);
  std::array<std::vector<double>, 4> et = {std::vector<double>(8), std::vector<double>(8), std::vector<double>(8),
                                           std::vector<double>(8)};
  // Hands out pointers to this object's own vectors: the reader writes its counts and ET values
  // straight into them. The object must therefore outlive the returned columns, and changes to the
  // vectors made after this call are still seen by the reader.
  richards_soil_columns columns(int kind) {
    richards_soil_columns c;
    c.kind = kind;
    c.num_cells = 7;
    c.soiltype = &soiltype;
    c.numcells = &numcells;
    c.numtot = &numtot;
    c.elev = &elev;
    c.bottom_elev = &bottom;
    for (std::size_t k = 0; k < 4; ++k) c.et_param_maps[k] = &et[k];
    return c;
  }
};

TEST_F(soil_tables_test, BrooksFileGivesTheHandComputedNodeCounts) {
  // Type 1: thicknesses 10, 20, 30 cm with spacings 2, 5, 10 cm give nodes
  // 10/2 = 5, 5 + 20/5 = 9 and 9 + 30/10 + 1 = 13. Type 2: 10 + 10 + 10 + 1.
  const std::string text = "2\n0\n1\n" + brooks_layers(10, 20, 30, 2, 5, 10) + "2\n" + brooks_layers(10, 10, 10, 1, 1, 1);
  richards_cells cells;
  richards_soil_columns c = cells.columns(richards_brooks);
  std::vector<soil_type_record> types;
  int dim = 0;
  run(text, [&](file_object& f) { dim = read_richards_soil_table(f, c, types); });
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_EQ(types[1].num1, 5);
  EXPECT_EQ(types[1].num2, 9);
  EXPECT_EQ(types[1].num3, 13);
  EXPECT_EQ(types[2].num3, 31);
  // Each cell takes the last node number of its soil type, 13 for type 1 and 31 for type 2. Entry
  // 0 keeps its -1.
  const std::vector<int> numcells = {-1, 13, 13, 31, 13, 31, 31, 31};
  EXPECT_EQ(cells.numcells, numcells);
  // The returned dimension is the largest count of the cells plus 2, here 31 + 2.
  EXPECT_EQ(dim, 33);
  EXPECT_DOUBLE_EQ(types[1].bubbling_pressure[1], -20);  // stored as -abs
  EXPECT_DOUBLE_EQ(types[1].bubbling_pressure[2], -20);
  EXPECT_DOUBLE_EQ(types[1].pore_index[3], 0.5);
  EXPECT_DOUBLE_EQ(types[1].theta_r[1], 0.05);
  EXPECT_DOUBLE_EQ(types[1].theta_fc[1], 0.2);
  EXPECT_DOUBLE_EQ(types[1].node_spacing[2], 5);
}

TEST_F(soil_tables_test, HavercampFileInLongTermRunsSpreadsTheEtValues) {
  // A Havercamp line has twelve values: the four from 1.6 to 4.7 stand where a Brooks-Corey line
  // has its pore-size index and bubbling pressure.
  const std::string layer = "2.0 0.4 0.06 0.3 0.1 0.2 10 1.6 3.9 1.2 4.7 2\n";
  // The four ET values stand between the soil id and the first layer line. They follow on a new
  // line for type 1 and on the id's own line for type 2, so both layouts are read.
  const std::string text = "2\n0\n1\n0.2 1.5 0.8 60\n" + layer + layer + layer + "2 0.25 2.5 0.9 70\n" + layer + layer +
                           layer;
  richards_cells cells;
  richards_soil_columns c = cells.columns(richards_havercamp);
  // Must be set before the reader runs, as this table carries the four ET values that go with
  // long-term runs.
  c.long_term = 1;
  std::vector<soil_type_record> types;
  run(text, [&](file_object& f) { read_richards_soil_table(f, c, types); });
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_DOUBLE_EQ(types[1].alpha[2], 1.6);
  EXPECT_DOUBLE_EQ(types[1].beta[2], 3.9);
  EXPECT_DOUBLE_EQ(types[1].a_hav[2], 1.2);
  EXPECT_DOUBLE_EQ(types[1].b_hav[2], 4.7);
  EXPECT_DOUBLE_EQ(types[1].node_spacing[3], 2);
  // Three layers of 10 cm at 2 cm spacing: 5, 10, then 15 + 1 = 16.
  EXPECT_EQ(types[1].num3, 16);
  // Indexed by parameter, then cell. The reader looks up each cell's soil type: cell 1 has type 1
  // and gets 0.2, while cells 3 and 7 have type 2 and get 70 and 2.5.
  EXPECT_DOUBLE_EQ(cells.et[0][1], 0.2);
  EXPECT_DOUBLE_EQ(cells.et[3][3], 70);
  EXPECT_DOUBLE_EQ(cells.et[1][7], 2.5);
}

TEST_F(soil_tables_test, MappingFormHoldsTheIdOnTheFirstLayerLine) {
  // Here the id 1 and the ten values of layer 1 share a line, unlike the file form, which has the
  // id on a line of its own.
  const std::string text = "NUM_IDS 1\nNUM_SOIL_LAYERS 3\nID  TITLE\n1 " + brooks_layers(10, 20, 30, 2, 5, 10);
  richards_cells cells;
  // The table defines type 1 alone; a cell left with type 2 would be refused.
  cells.soiltype.assign(8, 1);
  richards_soil_columns c = cells.columns(richards_brooks);
  c.mapping_table_form = 1;
  std::vector<soil_type_record> types;
  int dim = 0;
  run(text, [&](file_object& f) { dim = read_richards_soil_table(f, c, types); });
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_DOUBLE_EQ(types[1].thickness[3], 30);
  // The layers match type 1 of the file test, with 13 nodes, and 13 + 2 = 15.
  EXPECT_EQ(dim, 15);
}

TEST_F(soil_tables_test, WaterTableAddsAquiferNodesByTheRoomBelowTheColumn) {
  // Thicknesses 25, 25, 50 cm (1 m) with spacings 5, 5, 10: num3 = 16 - 1.
  // AQUIFER_DELTA_Z 0.5 m; ground at 10 m. Room below the column / 0.5:
  // cell 1: 1.25 -> 15 + 1 + 1 + 1; cell 2: 1.24 -> 15 + 1 + 1;
  // cell 3: 0.5 -> 15 + 2; cell 4: none -> 15 + 1; cell 5: 3.0 -> 15 + 3 + 1.
  const std::string text = "1\n0\n1\n" + brooks_layers(25, 25, 50, 5, 5, 10);
  richards_cells cells;
  cells.soiltype.assign(8, 1);
  // The room is ground less column less bottom: for cell 1, 10 - 1 - 8.375 = 0.625 m, or 1.25
  // spacings, and for cell 2 0.62 m, or 1.24. The bottom of cell 4 lies above the base of the
  // column at 9 m; those of cells 6 and 7 lie exactly on it and give the same count of 16.
  cells.bottom = {0, 8.375, 8.38, 8.75, 9.5, 7.5, 9.0, 9.0};
  richards_soil_columns c = cells.columns(richards_brooks);
  c.water_table_on = 1;
  c.aquifer_delta_z = 0.5;
  std::vector<soil_type_record> types;
  int dim = 0;
  run(text, [&](file_object& f) { dim = read_richards_soil_table(f, c, types); });
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_EQ(types[1].num3, 15);
  const std::vector<int> numtot = {-1, 18, 17, 17, 16, 19, 16, 16};
  EXPECT_EQ(cells.numtot, numtot);
  // With a water table, numcells exceeds numtot by 9: 18 + 9 = 27.
  EXPECT_EQ(cells.numcells[1], 27);
  // Cell 5 has the largest numtot, 19, so it sets the dimension: 19 + 9 = 28 nodes, plus the usual
  // 2, gives 30.
  EXPECT_EQ(dim, 19 + 9 + 2);
}

// One refused table: its text, the reader to run on it, and a piece of the console message that
// must appear.
struct soil_bad_case {
  const char* what;
  std::string text;
  int kind;  // 0 multi-layer file, 1 Richards Brooks file, 2 Richards Havercamp file, 3 multi-layer block
  std::string message;
  // Optional change to the cells or columns for errors that the table text alone cannot cause. The
  // null default lets the other cases leave it out.
  std::function<void(richards_cells&, richards_soil_columns&)> adjust = nullptr;
};

// Cases print as their description.
void PrintTo(const soil_bad_case& c, std::ostream* os) { *os << c.what; }

// The fixture already derives from the gtest test class, so the parameter comes in through
// WithParamInterface rather than TestWithParam, which would bring in a second copy of that base.
class soil_tables_errors : public soil_tables_test, public testing::WithParamInterface<soil_bad_case> {};

TEST_P(soil_tables_errors, IsRefusedWithItsMessage) {
  const soil_bad_case& b = GetParam();
  richards_cells cells;
  // Most of the tables define type 1 alone, so the cells must all have it; otherwise the check of
  // the cells' soil types could answer in place of the error under test.
  cells.soiltype.assign(8, 1);
  richards_soil_columns c = cells.columns(b.kind == 2 ? richards_havercamp : richards_brooks);
  // Runs after the defaults are in place, so that a case can override them, as the one that gives
  // cell 4 the type 3 does.
  if (b.adjust) b.adjust(cells, c);
  std::vector<soil_type_record> types;
  const std::string out = run(b.text, [&](file_object& f) {
    // Kinds 1 and 2 share the last branch; they differ in the column kind chosen above. The
    // layered readers do not use the columns at all.
    if (b.kind == 0) read_layered_soil_file(f, types);
    else if (b.kind == 3) read_layered_soil_block(f, types);
    else read_richards_soil_table(f, c, types);
  });
  EXPECT_EQ(global_error.fatal, 1) << b.what;
  EXPECT_NE(out.find(b.message), std::string::npos) << b.what << "\n" << out;
}

INSTANTIATE_TEST_SUITE_P(
    soil_tables, soil_tables_errors,
    testing::Values(
        soil_bad_case{"soil id 0", "1\n0\n0\n1\n1\n1\n", 0,
                      "holds the soil id 0; soil ids must lie between 1 and 100000.\n"},
        soil_bad_case{"soil id above the table", "1\n0\n100001\n1\n1\n1\n", 0,
                      "holds the soil id 100001; soil ids must lie between 1 and 100000.\n"},
        soil_bad_case{"file ends inside a soil type",
                      "2\n0\n1\n1 0.2 0.3 0.4 0.3 0.2 0.1 0.3 10\n1 0.2 0.3 0.4 0.3 0.2 0.1 0.3 10\n", 0,
                      "\nUnexpected end of file in file: "},
        soil_bad_case{"a layer line short of values", "2\n0\n1\n1 2 3\n1 2 3\n", 0,
                      "soil.tbl (card SOIL_LAYER_INPUT_FILE), line 4: layer 1 of soil type 1 needs 9 values; value 4 "
                      "is missing.\n"},
        soil_bad_case{"a word for a value", "1\n0\n1\n1 0.2 0.3 abc 0.3 0.2 0.1 0.3 10\n", 0,
                      "line 4: layer 1 of soil type 1 needs 9 values; value 4 is \"abc\", not a number.\n"},
        soil_bad_case{"a porosity above 1", "1\n0\n1\n1 0.2 0.3 1.4 0.3 0.2 0.1 0.3 10\n", 0,
                      "line 4: THETAS of layer 1 of soil type 1 is 1.4; a porosity lies above 0 and at most 1.\n"},
        // The retention and conductivity parameters of each form.
        soil_bad_case{"a multi-layer pore-size index of 0", "1\n0\n1\n1 0 7 0.45 0.3 0.1 0.05 0.3 10\n", 0,
                      "line 4: LAM of layer 1 of soil type 1 is 0; a Brooks-Corey pore-size distribution index lies "
                      "above 0.\n"},
        soil_bad_case{"a negative multi-layer suction head on layer 3",
                      "1\n0\n1\n1 0.4 7 0.45 0.3 0.1 0.05 0.3 10\n1 0.4 7 0.45 0.3 0.1 0.05 0.3 10\n"
                      "1 0.4 -7 0.45 0.3 0.1 0.05 0.3\n",
                      0, "line 6: PSI of layer 3 of soil type 1 is -7; a suction head at the wetting front is 0 or more.\n"},
        soil_bad_case{"the block form names its table",
                      "NUM_IDS 1\nNUM_SOIL_LAYERS 3\nID DESCRIPTION\n1 loam 1 -0.4 7 0.45 0.3 0.1 0.05 0.3 10\n", 3,
                      "(card MAPPING_TABLE), line 4: LAM of layer 1 of soil type 1 of table MULTI_LAYER_SOIL is -0.4; a "
                      "Brooks-Corey pore-size distribution index lies above 0.\n"},
        soil_bad_case{"a Brooks-Corey bubbling pressure of 0", "1\n0\n1\n1 0.45 0.05 0.3 0.1 0.2 10 0.5 0 2\n", 1,
                      "line 4: BP of layer 1 of soil type 1 is 0; a bubbling pressure head is not 0 (its sign is "
                      "ignored).\n"},
        soil_bad_case{"a Havercamp conductivity scale of 0",
                      "1\n0\n1\n1 0.45 0.05 0.3 0.1 0.2 10 40 2.5 0 4.7 2\n", 2,
                      "line 4: AHAV of layer 1 of soil type 1 is 0; the scale of the conductivity relation lies above "
                      "0.\n"},
        soil_bad_case{"a negative Havercamp conductivity exponent",
                      "1\n0\n1\n1 0.45 0.05 0.3 0.1 0.2 10 40 2.5 1.2e6 -4.7 2\n", 2,
                      "line 4: BHAV of layer 1 of soil type 1 is -4.7; the exponent of the conductivity relation lies "
                      "above 0 (the conductivity falls as the soil dries).\n"},
        soil_bad_case{"nan in the Richards file", "1\n0\n1\nnan 0.45 0.05 0.3 0.1 0.2 10 0.5 -20 2\n", 1,
                      "line 4: value 1 of layer 1 of soil type 1 is \"nan\", not a number.\n"},
        soil_bad_case{"Richards file ends inside a layer", "1\n0\n1\n1 2 3\n", 1, "\nUnexpected end of file in file: "},
        soil_bad_case{"node spacing 0", "1\n0\n1\n" + brooks_layers(10, 20, 30, 2, 0, 10), 1,
                      "Error: layer 2 of soil type 1 in the soil table "},
        soil_bad_case{"cell soil type not in the table", "1\n0\n1\n" + brooks_layers(10, 20, 30, 2, 5, 10), 1,
                      "Error: cell 4 has the soil type 3, which the soil table ",
                      [](richards_cells& cells, richards_soil_columns&) { cells.soiltype[4] = 3; }},
        soil_bad_case{"aquifer spacing 0 below a column", "1\n0\n1\n" + brooks_layers(10, 20, 30, 2, 5, 10), 1,
                      "Error: the aquifer node spacing (AQUIFER_DELTA_Z) is 0; cell 1 needs nodes below its soil "
                      "column, so it must be above 0.\n",
                      [](richards_cells&, richards_soil_columns& c) { c.water_table_on = 1; }}),
    case_name_from_what());

}  // namespace
