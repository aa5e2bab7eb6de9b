// Bad groundwater inputs run through the real program after a good run of
// examples/groundwater: the groundwater cards, the initial water table and
// the aquifer bottom, the aquifer's conductivity and porosity maps and
// table, the wells of the mapping table, the static flux table and the list
// of well cells whose level is written. Each must stop at start-up with exit
// status 1, a message naming the file (or card), the record and the value,
// and leave the previous run's outputs and every input as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/refused_runs.h"

namespace {

// Puts one fault at a time into the groundwater example and checks that the refusal names it.
// Small functions produce the edited project, mapping table and mask, or write whole maps and
// table rows; the tests pair those texts with file names in a bad_run and pass the list to
// refused::expect_refusals. Where a feature is not used by the example, the project is first
// switched over to it, and the file it then needs is supplied in the same run. Many faults sit in
// row 1, column 1, so the expected messages can name grid cell 1.
const std::string gwr_args = "groundwater.prj";

std::string gwr_prj(const std::string& from, const std::string& to) {
  // Most edits take in the old value of a card, and those that add or swap a card take in its line
  // break too, so that the new card gets a line of its own.
  return refused::edited("groundwater", "groundwater.prj", from, to);
}
std::string gwr_cmt(const std::string& from, const std::string& to) {
  // Table rows are matched with their padding, which is why the callers build `from` with
  // gwr_table_row instead of typing the row.
  return refused::edited("groundwater", "groundwater.cmt", from, to);
}

// A map of the example's 10 x 12 grid holding `value` in every cell but the
// first (row 1, column 1), which holds `first`.
std::string gwr_map(const std::string& first, const std::string& value) {
  // The extents and counts agree with each other: 300 over 10 rows and 360 over 12 columns both
  // give cells of 30. Only the cell values are then left to be at fault.
  std::string text = "north: 300.00\nsouth: 0.00\neast: 360.00\nwest: 0.00\nrows: 10\ncols: 12\n";
  for (int r = 1; r <= 10; ++r) {
    // The brackets around each choice are needed, since + binds tighter than ?:. Column 12 ends
    // the row with a line break and the others get a space, so gwr_map("0", "0.30") starts with a
    // row of one 0 and eleven 0.30, followed by nine rows of 0.30.
    for (int c = 1; c <= 12; ++c) text += (r == 1 && c == 1 ? first : value) + (c == 12 ? "\n" : " ");
  }
  return text;
}

// A mapping-table row: the id in characters 1 to 6, a description up to
// character 86, the values from character 87.
std::string gwr_table_row(int id, const std::string& description, const std::string& values) {
  std::string row = std::to_string(id);
  // Pads the id to six characters, so the description begins in the seventh whatever the number of
  // digits.
  row.resize(6, ' ');
  row += description;
  // Fills up to 86 characters so that the values start at character 87. For "Irrigation well" that
  // is 6 + 15 = 21 characters and 65 spaces. The call also shortens, so a description of more than
  // 80 characters would lose its end, but the values would stay in place.
  row.resize(86, ' ');
  return row + values + "\n";
}

// Has to equal the well's row in the example's mapping table character for character, because the
// well cases use it as the text to be replaced. The first value is MODE, here 0 for a constant
// rate, and the second is that rate, 0.0005 m3/s.
const std::string gwr_well_row = gwr_table_row(1, "Irrigation well", "0 0.0005 0");

// The mask with the cell of row 1, column 1 outside the watershed.
std::string gwr_mask_without_first_cell() {
  // Starting the match at the last header line ties it to the first cell. A bare "1 " could match
  // elsewhere in the file and take a different cell out of the watershed.
  return refused::edited("groundwater", "mask.asc", "cols: 12\n1 ", "cols: 12\n0 ");
}

// The project with a static flux table flux.tbl instead of the wells.
std::string gwr_prj_with_flux_table() { return gwr_prj("USE_WELLS\n", "GW_FLUXBOUNDTABLE flux.tbl\n"); }

// The project writing the levels of the well cells listed in wells.txt.
std::string gwr_prj_with_well_list() {
  // Both cards are added together: one names the output file for the levels, the other the list of
  // cells. USE_WELLS stays in the project, so the well of the mapping table is still there.
  return gwr_prj("GW_OUTPUT watertable\n",
                 "GW_OUTPUT watertable\nGW_WELL_LEVEL well_levels.out\nOUT_WELL_LOCATION wells.txt\n");
}

// Covers the aquifer values in the three ways they can be given: one value on a card, a map, or a
// row of the GROUNDWATER table. Each way has to be refused for the same kind of fault, with a
// message that names where the value came from. The water table and aquifer bottom are changed in
// the first cell only, by an edit that starts at the last header line.
TEST(RefusedGroundwater, CardsWaterTableAndAquiferMaps) {
  using refused::bad_run;
  // The map card takes the place of the uniform one. The runs that use this project write
  // porosity.asc themselves, with 0.30 in the other cells, the value of the card it replaces, so
  // the first cell alone is wrong.
  const std::string porosity_map_prj = gwr_prj("GW_UNIF_POROSITY 0.30\n", "GW_POROSITY_MAP porosity.asc\n");
  // Swaps the conductivity card in the same way; hycond.asc then holds 20.0 outside the first
  // cell.
  const std::string conductivity_map_prj = gwr_prj("GW_UNIF_HYCOND 20.0\n", "GW_HYCOND_MAP hycond.asc\n");
  // A run may list several fragments, as for 1e308, where both the value and the limit of 1e+06
  // are looked for. The high water table stands 10001.996 - 61.996 = 9940.00 m above the ground,
  // past the limit of 1000 m, and is printed rounded as 10002. A value of 30 fails because the
  // bottom is at 40. Both -9999 and -9999.99 count as no-data marks. The GROUNDWATER row gives a
  // conductivity of 20.0 and a porosity of 0; the project still has GW_UNIF_POROSITY 0.30, yet the
  // refusal must be about the table.
  refused::expect_refusals(
      "groundwater", gwr_args,
      {
          bad_run{"GW_UNIF_POROSITY 0",
                  {{"groundwater.prj", gwr_prj("GW_UNIF_POROSITY 0.30", "GW_UNIF_POROSITY 0")}},
                  {"Error: GW_UNIF_POROSITY is 0; a porosity must lie between 0 and 1 (exclusive)."}},
          bad_run{"GW_UNIF_POROSITY 1",
                  {{"groundwater.prj", gwr_prj("GW_UNIF_POROSITY 0.30", "GW_UNIF_POROSITY 1")}},
                  {"Error: GW_UNIF_POROSITY is 1;"}},
          bad_run{"GW_UNIF_HYCOND 1e308",
                  {{"groundwater.prj", gwr_prj("GW_UNIF_HYCOND 20.0", "GW_UNIF_HYCOND 1e308")}},
                  {"Error: GW_UNIF_HYCOND is 1e+308;", "at most 1e+06"}},
          bad_run{"GW_UNIF_HYCOND 0",
                  {{"groundwater.prj", gwr_prj("GW_UNIF_HYCOND 20.0", "GW_UNIF_HYCOND 0")}},
                  {"Error: GW_UNIF_HYCOND is 0;"}},
          bad_run{"a negative GW_UNIF_HYCOND",
                  {{"groundwater.prj", gwr_prj("GW_UNIF_HYCOND 20.0", "GW_UNIF_HYCOND -20.0")}},
                  {"Error: GW_UNIF_HYCOND is -20;"}},
          bad_run{"GW_LSOR_CON 0",
                  {{"groundwater.prj", gwr_prj("GW_LSOR_DIR 1\n", "GW_LSOR_DIR 1\nGW_LSOR_CON 0\n")}},
                  {"Error: GW_LSOR_CON is 0;", "between 1e-10 and 0.001"}},
          bad_run{"GW_LSOR_CON coarser than the Picard passes",
                  {{"groundwater.prj", gwr_prj("GW_LSOR_DIR 1\n", "GW_LSOR_DIR 1\nGW_LSOR_CON 0.01\n")}},
                  {"Error: GW_LSOR_CON is 0.01;"}},
          bad_run{"a water table below the aquifer bottom",
                  {{"watertable.asc", refused::edited("groundwater", "watertable.asc", "cols: 12\n59.996",
                                                      "cols: 12\n30.0")}},
                  {"(card WATER_TABLE) is 30 m, below the aquifer bottom (40 m, map bottom.asc (card "
                   "AQUIFER_BOTTOM))"}},
          bad_run{"a water table of 1e308",
                  {{"watertable.asc", refused::edited("groundwater", "watertable.asc", "cols: 12\n59.996",
                                                      "cols: 12\n1e308")}},
                  {"(card WATER_TABLE) is 1e+308; an elevation lies between -100000 and 100000 m"}},
          // 9,940 m above the ground: the pond ran 2.5 million m3 out of the outlet from 8,640 m3 of rain.
          bad_run{"a water table far above the ground",
                  {{"watertable.asc", refused::edited("groundwater", "watertable.asc", "cols: 12\n59.996",
                                                      "cols: 12\n10001.996")}},
                  {"Error: the initial water table of grid cell 1 (row 1, column 1) in map watertable.asc (card "
                   "WATER_TABLE) is 10002 m, 9940.00 m above the ground (61.996 m); a water table stands at most "
                   "1000 m above the ground"}},
          bad_run{"the no-data mark in the water table",
                  {{"watertable.asc", refused::edited("groundwater", "watertable.asc", "cols: 12\n59.996",
                                                      "cols: 12\n-9999")}},
                  {"Error: the initial water table of grid cell 1 (row 1, column 1) in map watertable.asc (card "
                   "WATER_TABLE) is -9999, the mark a GIS writes where a grid has no value"}},
          bad_run{"the no-data mark in the aquifer bottom",
                  {{"bottom.asc",
                    refused::edited("groundwater", "bottom.asc", "cols: 12\n40.00", "cols: 12\n-9999.99")}},
                  {"Error: the aquifer bottom of grid cell 1 (row 1, column 1) in map bottom.asc (card AQUIFER_BOTTOM) "
                   "is -9999.99, the mark"}},
          bad_run{"an aquifer bottom of -1e300",
                  {{"bottom.asc", refused::edited("groundwater", "bottom.asc", "cols: 12\n40.00", "cols: 12\n-1e300")}},
                  {"the aquifer bottom of grid cell 1 (row 1, column 1) in map bottom.asc (card AQUIFER_BOTTOM) is "
                   "-1e+300"}},
          bad_run{"a porosity map with 0 in a cell",
                  {{"groundwater.prj", porosity_map_prj}, {"porosity.asc", gwr_map("0", "0.30")}},
                  {"Error: the aquifer's porosity of grid cell 1 (row 1, column 1) in map porosity.asc (card "
                   "GW_POROSITY_MAP) is 0;"}},
          bad_run{"a porosity map with 1.5 in a cell",
                  {{"groundwater.prj", porosity_map_prj}, {"porosity.asc", gwr_map("1.5", "0.30")}},
                  {"in map porosity.asc (card GW_POROSITY_MAP) is 1.5;"}},
          bad_run{"a porosity map with a word in a cell",
                  {{"groundwater.prj", porosity_map_prj}, {"porosity.asc", gwr_map("abc", "0.30")}},
                  {"porosity.asc", "abc"}},
          bad_run{"a conductivity map with a negative cell",
                  {{"groundwater.prj", conductivity_map_prj}, {"hycond.asc", gwr_map("-1", "20.0")}},
                  {"Error: the aquifer's hydraulic conductivity of grid cell 1 (row 1, column 1) in map hycond.asc "
                   "(card GW_HYCOND_MAP) is -1;"}},
          bad_run{"a GROUNDWATER table with a porosity of 0",
                  {{"groundwater.cmt", gwr_cmt("WELL_TABLE Wells\n",
                                               "GROUNDWATER Soils\nNUM_IDS 1\nID    DESCRIPTION   KS POROSITY\n" +
                                                   gwr_table_row(1, "Sandy aquifer", "20.0 0") +
                                                   "\nWELL_TABLE Wells\n")}},
                  {"the aquifer's porosity of grid cell 1 (row 1, column 1) in table GROUNDWATER of the mapping "
                   "table groundwater.cmt is 0;"}},
      });
}

// The well stands in row 5, column 6, and the messages find it by that place as well as by its id.
// MODE decides how the second value is read: with 0 it is a rate in m3/s, and with 7 it is the
// index of a time series. So 0.0005 is good in the example's row but refused after MODE 7, where a
// whole number is expected.
TEST(RefusedGroundwater, WellTable) {
  using refused::bad_run;
  // The doubled id needs two edits in one file: NUM_IDS goes from 1 to 2 along with the second
  // row, so the count is right and only the id is at fault. The fixed-head case sets the last
  // value of row 1 to 1, which puts a second cell of well 1 in column 12. The well outside the
  // watershed needs both files changed, the mask to take the cell out and the index map to place a
  // well there.
  refused::expect_refusals(
      "groundwater", gwr_args,
      {
          bad_run{"a MODE whose time series the table does not hold",
                  {{"groundwater.cmt", gwr_cmt(gwr_well_row, gwr_table_row(1, "Irrigation well", "7 3 0"))}},
                  {"Error: well 1 of table WELL_TABLE of the mapping table groundwater.cmt (in row 5, column 6) has "
                   "MODE 7, a rate from time series 3, but the time series table of the mapping table holds no "
                   "series of that index"}},
          bad_run{"a series index that is no whole number",
                  {{"groundwater.cmt", gwr_cmt(gwr_well_row, gwr_table_row(1, "Irrigation well", "7 0.0005 0"))}},
                  {"table WELL_TABLE gives 0.0005 in column 2, where a whole number is expected"}},
          bad_run{"a MODE of 0.5",
                  {{"groundwater.cmt", gwr_cmt(gwr_well_row, gwr_table_row(1, "Irrigation well", "0.5 0.0005 0"))}},
                  {"table WELL_TABLE gives 0.5 in column 1, where a whole number is expected"}},
          bad_run{"a rate of 1e308",
                  {{"groundwater.cmt", gwr_cmt(gwr_well_row, gwr_table_row(1, "Irrigation well", "0 1e308 0"))}},
                  {"(in row 5, column 6) has the constant rate 1e+308 m3/s; a well's rate lies within +-900 m3/s"}},
          bad_run{"a rate of -2^31",
                  {{"groundwater.cmt",
                    gwr_cmt(gwr_well_row, gwr_table_row(1, "Irrigation well", "0 -2147483648 0"))}},
                  {"has the constant rate -2147483648 m3/s"}},
          bad_run{"a word for the rate",
                  {{"groundwater.cmt", gwr_cmt(gwr_well_row, gwr_table_row(1, "Irrigation well", "0 abc 0"))}},
                  {"WELL_TABLE", "abc"}},
          bad_run{"nan for the rate",
                  {{"groundwater.cmt", gwr_cmt(gwr_well_row, gwr_table_row(1, "Irrigation well", "0 nan 0"))}},
                  {"WELL_TABLE", "nan"}},
          bad_run{"a well id the table does not list",
                  {{"wells.idx", refused::edited("groundwater", "wells.idx", "0 0 0 0 0 1 0", "0 0 0 0 0 2 0")}},
                  {"wells.idx", "row 5:col 6"}},
          bad_run{"a well id listed twice",
                  {{"groundwater.cmt",
                    refused::edited("groundwater", "groundwater.cmt",
                                    {{"WELL_TABLE Wells\nNUM_IDS 1", "WELL_TABLE Wells\nNUM_IDS 2"},
                                     {gwr_well_row, gwr_well_row + gwr_well_row}})}},
                  {"WELL_TABLE", "id 1 again"}},
          bad_run{"a well in a fixed-head cell",
                  {{"wells.idx", refused::edited("groundwater", "wells.idx", "cols: 12\n0 0 0 0 0 0 0 0 0 0 0 0",
                                                 "cols: 12\n0 0 0 0 0 0 0 0 0 0 0 1")}},
                  {"Error: well 1 of table WELL_TABLE of the mapping table groundwater.cmt (in row 1, column 12) lies "
                   "in a cell of groundwater boundary type 2 (fixed head)"}},
          bad_run{"a well outside the watershed",
                  {{"mask.asc", gwr_mask_without_first_cell()},
                   {"wells.idx", refused::edited("groundwater", "wells.idx", "cols: 12\n0 ", "cols: 12\n1 ")}},
                  {"Error: map wells.idx puts well 1 in row 1, column 1, outside the watershed"}},
      });
}

TEST(RefusedGroundwater, StaticFluxTable) {
  using refused::bad_run;
  const std::string prj = gwr_prj_with_flux_table();
  // Pairs the switched project with a given flux.tbl. Runs that need a different project or a
  // changed mask write out their bad_run instead. The expected texts come in by value so that they
  // can be moved into the result.
  auto flux_run = [&](const std::string& name, const std::string& table, std::vector<std::string> says) {
    return bad_run{name, {{"groundwater.prj", prj}, {"flux.tbl", table}}, std::move(says)};
  };
  // Has no "Error: " in front because the messages differ there: those about the whole file say
  // "Error: the", those about a line go straight on with the file.
  const std::string file = "static flux table flux.tbl (card GW_FLUXBOUNDTABLE)";
  // The random bytes are given with a length so that the zero byte is part of the text; without
  // one the string would end before it. 1e999 is too large for a double and is refused as not
  // finite, while 1e308 still fits and is refused for its size in m3/day. Of the 100,000 digits
  // the message may quote only 40, followed by dots. The quoted "five" must come without the
  // carriage return of its line. In the short file the second row lacks its flux, so just 1 of the
  // 3 rows counts as read.
  refused::expect_refusals(
      "groundwater", gwr_args,
      {
          flux_run("an empty file", "", {"Error: the " + file + " is empty"}),
          flux_run("a directory", refused::a_directory, {"Error: the " + file + " is a directory."}),
          flux_run("random bytes", std::string("\x89\x01\xfe\x7fPNG\r\n\x1a\x00\x13", 11),
                   {"Error: " + file + ", line 1: the number of rows is \"?"}),
          bad_run{"another input named in its place",
                  {{"groundwater.prj", gwr_prj("USE_WELLS\n", "GW_FLUXBOUNDTABLE groundwater.cmt\n")}},
                  {"static flux table groundwater.cmt (card GW_FLUXBOUNDTABLE), line 1: the number of rows is "
                   "\"WADRO_INDEX_MAP_TABLES\", not a whole number"}},
          flux_run("a negative row count", "-1\n", {file + ", line 1: the number of rows is -1;"}),
          flux_run("a row count of 2^31", "2147483648\n",
                   {"the number of rows is \"2147483648\", a whole number too large to take (beyond 2147483647 in "
                    "size)"}),
          flux_run("more rows than cells", "121\n1 1 5.0\n", {"the number of rows is 121; it must lie between 0 and "
                                                               "the 120 cells"}),
          flux_run("a word for a flux", "2\n1 1 5.0\n2 2 abc\n",
                   {file + ", line 3: the flux of row 2 is \"abc\", not a finite number."}),
          flux_run("nan for a flux", "1\n1 1 nan\n", {"the flux of row 1 is \"nan\", not a finite number."}),
          flux_run("inf for a flux", "1\n1 1 -inf\n", {"the flux of row 1 is \"-inf\", not a finite number."}),
          flux_run("a flux of 1e999", "1\n1 1 1e999\n", {"the flux of row 1 is \"1e999\", not a finite number."}),
          flux_run("a 100 KB line", std::string(100000, '7') + "\n",
                   {file + ", line 1: the number of rows is \"" + std::string(40, '7') + "...\", a whole number too "
                           "large"}),
          flux_run("CRLF lines with a word", "1\r\n1 1 five\r\n", {"line 2: the flux of row 1 is \"five\","}),
          flux_run("a flux of 1e308", "1\n1 1 1e308\n", {file + ", line 2: the flux of row 1 is 1e+308 m3/day"}),
          flux_run("a fraction for a row", "1\n1.5 1 5.0\n", {"the grid row of row 1 is \"1.5\", not a whole number."}),
          flux_run("a cell outside the grid", "1\n11 1 5.0\n",
                   {file + ", line 2: row 1 names the grid cell at row 11, column 1, which is not a cell of the "
                           "watershed."}),
          flux_run("a fixed-head cell", "1\n1 12 5.0\n",
                   {file + ", line 2: row 1 names the grid cell at row 1, column 12, of groundwater boundary type 2 "
                           "(fixed head)"}),
          flux_run("a cell listed twice", "2\n1 1 5.0\n1 1 -5.0\n",
                   {file + ", line 3: row 2 names the grid cell at row 1, column 1 again (row 1 named it)"}),
          flux_run("a file cut short", "3\n1 1 5.0\n1 2\n", {"Error: the " + file + " ends after 1 of its 3 rows."}),
          flux_run("a row beyond the count", "1\n1 1 5.0\n1 2 5.0\n",
                   {file + ", line 3: the number \"1\" follows the 1 rows the table announces (a decimal comma"}),
          bad_run{"a cell outside the watershed",
                  {{"groundwater.prj", prj}, {"flux.tbl", "1\n1 1 5.0\n"}, {"mask.asc", gwr_mask_without_first_cell()}},
                  {"row 1 names the grid cell at row 1, column 1, which is not a cell of the watershed."}},
      });
}

TEST(RefusedGroundwater, WellLevelList) {
  using refused::bad_run;
  const std::string prj = gwr_prj_with_well_list();
  // Takes the same shape as flux_run in the test above, with wells.txt as the file that varies.
  // The run with a cell outside the watershed also replaces the mask and is written out in full.
  auto list_run = [&](const std::string& name, const std::string& list, std::vector<std::string> says) {
    return bad_run{name, {{"groundwater.prj", prj}, {"wells.txt", list}}, std::move(says)};
  };
  // Two of the messages, for a cell outside the grid and for a list that ends early, name the list
  // without the card, so those cases do not use this text.
  const std::string file = "well location list wells.txt (card OUT_WELL_LOCATION)";
  refused::expect_refusals(
      "groundwater", gwr_args,
      {
          list_run("an empty file", "", {"Error: the " + file + " is empty"}),
          list_run("a directory", refused::a_directory, {"Error: the " + file + " is a directory."}),
          list_run("a word for the count", "two\n5 6\n3 3\n", {file + ", line 1: the number of wells is \"two\""}),
          list_run("a word for a row", "2\n5 6\nthree 3\n", {file + ", line 3: the row of well 2 is \"three\""}),
          list_run("a cell outside the grid", "1\n5 13\n", {"well 1 of the well location list wells.txt, row 5 "
                                                           "column 13, lies outside the grid"}),
          list_run("a cell listed twice", "2\n5 6\n5 6\n",
                   {file + ", line 3: well 2, row 5 column 6, is the cell of well 1 again."}),
          list_run("a file cut short", "3\n5 6\n3 3\n            \n",
                   {"the well location list wells.txt ends after 2 of its 3 wells"}),
          list_run("a well beyond the count", "1\n5 6\n3 3\n",
                   {file + ", line 3: the number \"3\" follows the 1 wells the list announces (a decimal comma"}),
          list_run("a decimal comma", "2\n5,5 6\n3 3\n", {file + ", line 3: the number \"3\" follows the 2 wells"}),
          bad_run{"a cell outside the watershed",
                  {{"groundwater.prj", prj}, {"wells.txt", "1\n1 1\n"}, {"mask.asc", gwr_mask_without_first_cell()}},
                  {file + ", line 2: well 1, row 1 column 1, lies outside the watershed"}},
      });
}

}  // namespace
