// Bad project cards and the small files they name, run through the real
// program after a good run of examples/minimal: a card value that is not a
// number of its kind, map cells, time series, location lists, lake and
// low-spot files, analyzer and lumped-model files, and cards that name no
// file. Each must stop with exit status 1, a message naming the file, the
// line and the token as read, and leave the previous run's outputs and
// every input as they were.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/refused_runs.h"

namespace {

// Builds faulty copies of small example projects as strings and hands them, in tables of rows, to
// refused::expect_refusals together with the example's name and the program's argument. A row
// holds a label, the files to put in place as pairs of name and contents, and the pieces of
// message expected back. The helpers make those contents by changing one spot of a good file, so
// that a refusal can be tied to one fault. Expected line numbers are counted in the example files
// and in the short texts written out here, so adding or removing a line in minimal.prj above an
// edited card means renumbering its row.
const std::string cards_minimal_args = "minimal.prj";

// minimal.prj with the first `from` replaced by `to`.
std::string cards_prj_edit(const std::string& from, const std::string& to) {
  return refused::edited("minimal", "minimal.prj", from, to);
}

// minimal.prj with lines added at its end.
std::string cards_prj_plus(const std::string& lines) {
  return refused::edited("minimal", "minimal.prj", "START_TIME 13 30\n", "START_TIME 13 30\n" + lines);
}

// elevation.asc with its cell "10.5" of row 1, column 2 replaced.
std::string cards_elevation_cell(const std::string& token) {
  // Taking the neighbouring 10.6 into the match fixes the place as columns 1 and 2 of the first
  // row, where a search for 10.5 alone could depend on what else the map holds. The 10.6 is put
  // back unchanged, so the token "abc" gives "10.6 abc" and the message must say row 1, column 2.
  return refused::edited("minimal", "elevation.asc", "10.6 10.5", "10.6 " + token);
}

// A 4 x 4 index map over the minimal grid with one value in the last cell.
std::string cards_index_map(int last_cell) {
  // Extent and counts agree with the example's grid: 120 m over 4 cells is 30 m, the GRIDSIZE of
  // minimal.prj. Fifteen cells are 0 and the last, row 4 column 4, takes the argument. The tests
  // pass 1, which gives a valid map, so that the fault of a row lies in the file or card that goes
  // with it.
  return "north: 120.0\nsouth: 0.0\neast: 120.0\nwest: 0.0\nrows: 4\ncols: 4\n"
         "0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 " +
         std::to_string(last_cell) + "\n";
}

// The line of minimal.prj after its last card: the cards_prj_plus lines
// start here.
constexpr int cards_first_added_line = 25;

// Covers the ways a token can fail to be a number of its card's kind: a word, nan, inf, a fraction
// for a whole number, trailing letters, and values too large for their type. The message wording
// follows the kind, "not a whole number" for integer cards and "not a finite number" or "not a
// number" for real ones, so a card that changes its type needs its expected text changed too.
TEST(RefusedCards, CardValuesThatAreNotNumbersOfTheirKind) {
  using refused::bad_run;
  const auto place = [](int line) { return "project file minimal.prj, line " + std::to_string(line) + ": "; };
  refused::expect_refusals(
      "minimal", cards_minimal_args,
      {
          bad_run{"a word for an int card",
                  {{"minimal.prj", cards_prj_edit("OUTROW 4", "OUTROW abc")}},
                  {place(16) + "OUTROW is \"abc\", not a whole number."}},
          bad_run{"nan for a real card",
                  {{"minimal.prj", cards_prj_edit("TIMESTEP 30.0", "TIMESTEP nan")}},
                  {place(13) + "TIMESTEP is \"nan\", not a finite number."}},
          bad_run{"inf for an int card",
                  {{"minimal.prj", cards_prj_edit("TOT_TIME 60", "TOT_TIME inf")}},
                  {place(12) + "TOT_TIME is \"inf\", not a whole number."}},
          bad_run{"2^31 for an int card",
                  {{"minimal.prj", cards_prj_edit("ROWS 4", "ROWS 2147483648")}},
                  {place(10) + "ROWS is \"2147483648\", not a whole number from -2147483648 to 2147483647."}},
          bad_run{"1.5 for an int card",
                  {{"minimal.prj", cards_prj_edit("COLS 4", "COLS 1.5")}},
                  {place(11) + "COLS is \"1.5\", not a whole number."}},
          bad_run{"1e999 for a real card",
                  {{"minimal.prj", cards_prj_edit("GRIDSIZE 30.0", "GRIDSIZE 1e999")}},
                  {place(9) + "GRIDSIZE is \"1e999\", not a finite number."}},
          bad_run{"a number glued to a word",
                  {{"minimal.prj", cards_prj_edit("MANNING_N 0.05", "MANNING_N 0.1x")}},
                  {place(19) + "MANNING_N is \"0.1x\", not a number."}},
          bad_run{"a word in the third value of a card",
                  {{"minimal.prj", cards_prj_edit("START_DATE 2004 7 15", "START_DATE 2004 7 x")}},
                  {place(23) + "START_DATE is \"x\", not a whole number."}},
          bad_run{"an overland scheme that is none of the three",
                  {{"minimal.prj", cards_prj_plus("OVERTYPE explict\n")}},
                  {place(cards_first_added_line) + "OVERTYPE is \"explict\", not an overland scheme"}},
          bad_run{"an overland scheme number out of range",
                  {{"minimal.prj", cards_prj_plus("OVERTYPE 5\n")}},
                  {place(cards_first_added_line) + "OVERTYPE is \"5\", not an overland scheme"}},
          bad_run{"a word for the thread count",
                  {{"minimal.prj", cards_prj_plus("NUM_THREADS two\n")}},
                  {place(cards_first_added_line) + "NUM_THREADS is \"two\", not a whole number."}},
          bad_run{"a word for the host event number",
                  {{"minimal.prj", cards_prj_plus("ZEL_EVENT_NUM first\n")}},
                  {place(cards_first_added_line) + "ZEL_EVENT_NUM is \"first\", not a whole number."}},
          bad_run{"inf for a uniform retention depth",
                  {{"minimal.prj", cards_prj_plus("RETEN_DEPTH inf\n")}},
                  {place(cards_first_added_line) + "RETEN_DEPTH is \"inf\", not a finite number (nor a file name)."}},
          bad_run{"nan for the initial snow",
                  {{"minimal.prj", cards_prj_plus("INIT_SWE_DEPTH nan\n")}},
                  {place(cards_first_added_line) + "INIT_SWE_DEPTH is \"nan\", not a finite number"}},
          bad_run{"a word for a partition coefficient",
                  {{"minimal.prj", cards_prj_plus("NO3_KM high\n")}},
                  {place(cards_first_added_line) + "NO3_KM is \"high\", not a number."}},
          bad_run{"line 0 of the replacement values",
                  {{"minimal.prj", cards_prj_plus("REPLACE_LINE 0\n")}},
                  {place(cards_first_added_line) + "REPLACE_LINE is \"0\", not a line number"}},
          bad_run{"an AQ_ENV card without its file",
                  {{"minimal.prj", cards_prj_plus("NUTRIENTS\nAQ_ENV\n")}},
                  {place(cards_first_added_line + 1) + "the AQ_ENV card names no aquatic environment file."}},
          bad_run{"a map output card without its file",
                  {{"minimal.prj", cards_prj_plus("MAP_TYPE 2\nDEPTH\n")}},
                  {"Error: the DEPTH card names no output file."}},
      });
}

TEST(RefusedCards, MapCellsAndTimeSeries) {
  using refused::bad_run;
  // Adding the card makes the program look for series.ts, which is not one of the files this test
  // finds in the example. A row must supply that file itself, unless its absence is the fault
  // being tried.
  const std::string series_card = "TIME_SERIES_FILE series.ts\n";
  // The value -9999 is a proper number and passes the check that stops "abc", "nan" and "10.5m";
  // it is refused for standing in an active cell, with a different message that also gives the
  // cell number, 2. A missing series file and a directory of that name expect the same "not found"
  // text. The file with a single data line and no WADRO_TS header counts as holding no series.
  refused::expect_refusals(
      "minimal", cards_minimal_args,
      {
          bad_run{"a word in a map cell",
                  {{"elevation.asc", cards_elevation_cell("abc")}},
                  {"Error: \"abc\" in row 1, column 2 of map elevation.asc is not a number"}},
          bad_run{"nan in a map cell",
                  {{"elevation.asc", cards_elevation_cell("nan")}},
                  {"Error: \"nan\" in row 1, column 2 of map elevation.asc is not a number"}},
          bad_run{"inf in a map cell",
                  {{"elevation.asc", cards_elevation_cell("-inf")}},
                  {"Error: \"-inf\" in row 1, column 2 of map elevation.asc is not a number"}},
          // An ESRI no-data mark inside the mask was a ground 9,999 m below sea level.
          bad_run{"the no-data mark in an active elevation cell",
                  {{"elevation.asc", cards_elevation_cell("-9999")}},
                  {"Error: the ground elevation of grid cell 2 (row 1, column 2) in map elevation.asc is -9999, the "
                   "mark a GIS writes where a grid has no value"}},
          bad_run{"a number glued to a word in a map cell",
                  {{"elevation.asc", cards_elevation_cell("10.5m")}},
                  {"Error: \"10.5m\" in row 1, column 2 of map elevation.asc is not a number"}},
          bad_run{"a time series file that is not there",
                  {{"minimal.prj", cards_prj_plus(series_card)}},
                  {"Error: Time series file not found [series.ts]"}},
          bad_run{"a directory named as the time series file",
                  {{"minimal.prj", cards_prj_plus(series_card)}, {"series.ts", refused::a_directory}},
                  {"Error: Time series file not found [series.ts]"}},
          bad_run{"a time series file without a series",
                  {{"minimal.prj", cards_prj_plus(series_card)}, {"series.ts", "2004 7 15 0 0 1.0\n"}},
                  {"the time series file series.ts (card TIME_SERIES_FILE) holds no time series"}},
          bad_run{"a word for a time series value",
                  {{"minimal.prj", cards_prj_plus(series_card)},
                   {"series.ts", "WADRO_TS\nQ\nABSOLUTE\n2004 7 15 0 0 1.0\n2004 7 15 1 0 abc\nEND_TS\n"}},
                  {"time series file series.ts, line 5: entry 2 of time series [Q] is not"}},
          bad_run{"inf for a time series value",
                  {{"minimal.prj", cards_prj_plus(series_card)},
                   {"series.ts", "WADRO_TS\nQ\nABSOLUTE\n2004 7 15 0 0 inf\nEND_TS\n"}},
                  {"time series file series.ts, line 4: entry 1 of time series [Q] is not"}},
      });
}

TEST(RefusedCards, LocationListsLakesAndLowSpots) {
  using refused::bad_run;
  // One card names the output and the other the list of places to write, so both are given
  // together. The rows then differ in depths.loc alone.
  const std::string depths = "OVERLAND_DEPTHS depths.out\nOVERLAND_DEPTH_LOCATION depths.loc\n";
  // The map marks which cells belong to a lake and the file describes the lakes by number. LAKE 1
  // in the rows matches the 1 that cards_index_map(1) puts in the last cell, so the two files
  // agree except for the fault.
  const std::string lakes = "OVERLAND_LAKE_MAP lake.map\nOVERLAND_LAKE_FILE lake.dat\n";
  // In a SPOT record the second value is the column and the last is the crest elevation, as the
  // expected messages show. The good record "SPOT 4 4 8 0.5 10.2" has a crest within the ground
  // range of 10 to 10.6 m.
  const std::string spots = "DIKE_MAP dike.map\nLOWSPOT_FILE spots.txt\n";
  // Unreadable tokens are quoted as typed, while the two elevations far from the ground are shown
  // after conversion, in six significant digits: 1e11 becomes 1e+11 and -2147483648 becomes
  // -2.14748e+09. Those two are readable numbers refused by a limit of 1000 m around the ground.
  // With ground from 10 to 10.6 m, a lake surface may reach 1010.6 m and a crest may lie from -990
  // to 1010.6 m. Their messages name the file and the lake or spot, but no line.
  refused::expect_refusals(
      "minimal", cards_minimal_args,
      {
          bad_run{"a word for the number of locations",
                  {{"minimal.prj", cards_prj_plus(depths)}, {"depths.loc", "two\n1 1\n2 2\n"}},
                  {"location list depths.loc (card OVERLAND_DEPTH_LOCATION), line 1: the number of locations is "
                   "\"two\", not a whole number."}},
          bad_run{"a word for a column",
                  {{"minimal.prj", cards_prj_plus(depths)}, {"depths.loc", "2\n1 1\n2 x\n"}},
                  {"location list depths.loc (card OVERLAND_DEPTH_LOCATION), line 3: the column of location 2 is "
                   "\"x\", not a whole number."}},
          bad_run{"a row outside the grid",
                  {{"minimal.prj", cards_prj_plus(depths)}, {"depths.loc", "1\n5 1\n"}},
                  {"Location 1 of the list depths.loc, row 5 column 1, lies outside the grid of 4 rows"}},
          bad_run{"an empty location list",
                  {{"minimal.prj", cards_prj_plus(depths)}, {"depths.loc", ""}},
                  {"the location list depths.loc (card OVERLAND_DEPTH_LOCATION) is empty"}},
          bad_run{"a word for a lake's water surface",
                  {{"minimal.prj", cards_prj_plus(lakes)},
                   {"lake.map", cards_index_map(1)},
                   {"lake.dat", "WADRO_OVERLAND_LAKE_FILE\nLAKE 1 high 0\n"}},
                  {"overland lake file lake.dat (card OVERLAND_LAKE_FILE), line 2: the water-surface elevation of "
                   "lake 1 is \"high\", not a number."}},
          bad_run{"a LAKE card without its water surface",
                  {{"minimal.prj", cards_prj_plus(lakes)},
                   {"lake.map", cards_index_map(1)},
                   {"lake.dat", "WADRO_OVERLAND_LAKE_FILE\nLAKE 1\n"}},
                  {"lake.dat (card OVERLAND_LAKE_FILE), line 2: the card does not give the water-surface elevation of lake 1."}},
          bad_run{"2^31 for a lake number",
                  {{"minimal.prj", cards_prj_plus(lakes)},
                   {"lake.map", cards_index_map(1)},
                   {"lake.dat", "WADRO_OVERLAND_LAKE_FILE\nLAKE 2147483648 10.5 0\n"}},
                  {"line 2: the lake number is \"2147483648\", not a whole number."}},
          bad_run{"a word for a low spot's column",
                  {{"minimal.prj", cards_prj_plus(spots)},
                   {"dike.map", cards_index_map(1)},
                   {"spots.txt", "LOWSPOT\nSPOT 4 4 8 0.5 10.2\nSPOT 1 east 2 0.5 10.2\n"}},
                  {"low-spot file spots.txt (card LOWSPOT_FILE), line 3: the column of low spot 2 is \"east\", not "
                   "a whole number."}},
          bad_run{"a lake surface far above the grid",
                  {{"minimal.prj", cards_prj_plus(lakes)},
                   {"lake.map", cards_index_map(1)},
                   {"lake.dat", "WADRO_OVERLAND_LAKE_FILE\nLAKE 1 1e11 0\n"}},
                  {"lake.dat (card OVERLAND_LAKE_FILE): the water-surface elevation of lake 1, 1e+11 m, lies more "
                   "than 1000 m above the highest ground of the grid (10.6 m)."}},
          bad_run{"a low-spot crest far below the grid",
                  {{"minimal.prj", cards_prj_plus(spots)},
                   {"dike.map", cards_index_map(1)},
                   {"spots.txt", "LOWSPOT\nSPOT 4 4 8 0.5 -2147483648\n"}},
                  {"spots.txt (card LOWSPOT_FILE): the crest elevation of low spot 1, -2.14748e+09 m, lies more than "
                   "1000 m outside the ground of the grid (10 to 10.6 m)."}},
          bad_run{"nan for a low spot's crest",
                  {{"minimal.prj", cards_prj_plus(spots)},
                   {"dike.map", cards_index_map(1)},
                   {"spots.txt", "LOWSPOT\nSPOT 4 4 8 0.5 nan\n"}},
                  {"line 2: the crest elevation of low spot 1 is \"nan\", not a number."}},
      });
}

TEST(RefusedCards, AnalyzerLumpedAndExchangeFiles) {
  using refused::bad_run;
  // Both analyzer rows name the same file and differ in its contents: one spoils the value after
  // the comparison sign, the other the last word of the record.
  const std::string analyzers = "ANALYZERS checks.txt\n";
  // The node list row also gives a Q3_SEGMENT_FLUXES card, because leaving it out is a fault of
  // its own, tried by the last row. That row in turn supplies a sound segment map, so that the
  // absent output card is what stops the run.
  refused::expect_refusals(
      "minimal", cards_minimal_args,
      {
          bad_run{"a word for an analyzer threshold",
                  {{"minimal.prj", cards_prj_plus(analyzers)}, {"checks.txt", "# watch\n2DS depth E > deep c\n"}},
                  {"analyzer file checks.txt (card ANALYZERS), line 2: THRESHOLD is \"deep\", not a number."}},
          bad_run{"a word for an analyzer interval",
                  {{"minimal.prj", cards_prj_plus(analyzers)}, {"checks.txt", "2DS depth t > 1.0 c hourly\n"}},
                  {"analyzer file checks.txt (card ANALYZERS), line 1: SECONDS is \"hourly\""}},
          bad_run{"a word for a Sacramento parameter",
                  {{"minimal.prj", cards_prj_plus("SACRAMENTO sac.par\n")},
                   {"sac.par", "WADRO_SACRAMENTO\nuztwm 10\nuzfwm lots\n"}},
                  {"Sacramento parameter file sac.par (card SACRAMENTO), line 3: uzfwm is \"lots\", not a number."}},
          bad_run{"a word for the count of the Q3 node list",
                  {{"minimal.prj", cards_prj_plus("Q3_FLUXES\nQ3_SEGMENT_FLUXES seg.out\nQ3_NODES_TO_SEGS nodes.txt\n")},
                   {"nodes.txt", "some\n1 1 1\n"}},
                  {"Q3 link-node to segment file nodes.txt (card Q3_NODES_TO_SEGS), line 1: the number of entries is "
                   "\"some\", not a whole number."}},
          bad_run{"Q3 segment fluxes without their file",
                  {{"minimal.prj", cards_prj_plus("Q3_FLUXES\nQ3_SEGMENT_MAP seg.map\n")},
                   {"seg.map", cards_index_map(1)}},
                  {"no Q3_SEGMENT_FLUXES card names it"}},
      });
}

// The two elevations of the orographic temperature file's second line.
// Messages that name what is wrong, not another fault: a step or a Manning
// n below zero shows the value given; a table naming an index map the file
// does not list says so (not that the block or its card is missing); an
// initial moisture out of range names its own table; a project path that
// is a folder says so.
TEST(RefusedCards, MessagesNameTheFaultAndTheValueGiven) {
  using refused::bad_run;
  // Both time steps are finite numbers, so they pass the check on the token and reach the one on
  // the range. The value 0.0001 is above zero yet below the limit of 0.001 seconds, which a test
  // of the sign alone would let through. In the last row the directory takes the place of the
  // whole project file, so there are no cards to read.
  refused::expect_refusals(
      "minimal", cards_minimal_args,
      {
          bad_run{"a negative time step",
                  {{"minimal.prj", cards_prj_edit("TIMESTEP 30.0", "TIMESTEP -30")}},
                  {"Error: TIMESTEP is -30 seconds; the time step must be more than 0.001 seconds."}},
          bad_run{"a tiny time step",
                  {{"minimal.prj", cards_prj_edit("TIMESTEP 30.0", "TIMESTEP 0.0001")}},
                  {"Error: TIMESTEP is 0.0001 seconds; the time step must be more than 0.001 seconds."}},
          bad_run{"the project file a folder",
                  {{"minimal.prj", refused::a_directory}},
                  {"Error: the project file minimal.prj is a folder (directory), not a file"}},
      });
  // The values keep their column (character 87) of the basin's tables: the
  // edits put one token of the same width in place of another.
  const auto table_edit = [](const std::string& from, const std::string& to) {
    // The first match alone is replaced, so one record of a table changes and the others stay
    // good. The value edits start with a space and end with a line break, which ties them to a
    // complete token at the end of a line: " 0.25\n" cannot match inside 10.25 or 0.255.
    return refused::edited("basin", "basin.cmt", from, to);
  };
  // A second call is needed because the example and its project file are arguments for a whole
  // table of rows. "Landuse" differs from the listed "Land use" by its space, and the message must
  // list the names that do exist. The Manning row stops at "at grid cell" and so leaves open which
  // cell is reported. The moisture of 1.25 is a good number refused for exceeding 1, under the
  // name of its own table.
  refused::expect_refusals(
      "basin", "basin.prj",
      {
          bad_run{"a table naming an index map the file does not list",
                  {{"basin.cmt", table_edit("ROUGHNESS Land use", "ROUGHNESS Landuse")}},
                  {"Error: mapping table file basin.cmt (card MAPPING_TABLE): table ROUGHNESS names the index map "
                   "\"Landuse\", which no INDEX_MAP line of the file gives (they give \"Soils\", \"Land use\")."}},
          bad_run{"a negative Manning n in the table",
                  {{"basin.cmt", table_edit(" 0.035\n", " -0.03\n")}},
                  {"Overland Manning n=-0.03 at grid cell"}},
          bad_run{"an initial moisture above 1",
                  {{"basin.cmt", table_edit(" 0.25\n", " 1.25\n")}},
                  {"in table GREEN_AMPT_INITIAL_SOIL_MOISTURE of the mapping table basin.cmt is 1.25; a water "
                   "content is at most 1."}},
      });
}

// The second line of this file carries two elevations, one after STATION and one after UPPER. The
// rows spoil them in turn, to show that the message tells the station's elevation from the upper
// gage's, and then leave the line out.
TEST(RefusedCards, OrographicHeader) {
  using refused::bad_run;
  // The snow card is kept and the new card follows it. The rows share this project text and vary
  // orog.txt alone. Their messages locate the fault in orog.txt, so where the card lands in
  // longterm.prj does not affect the expected text.
  const std::string prj = refused::edited("longterm", "longterm.prj", "INIT_SWE_DEPTH 0.03\n",
                                          "INIT_SWE_DEPTH 0.03\nHMET_OROG_GAGES orog.txt\n");
  const std::string place = "Error: orographic temperature file orog.txt (card HMET_OROG_GAGES)";
  // The first two files have a third line, so they are not cut short as the last one is. That one
  // ends after "gages", its first line, and there is no token to quote.
  refused::expect_refusals(
      "longterm", "longterm.prj",
      {
          bad_run{"a word for an elevation",
                  {{"longterm.prj", prj}, {"orog.txt", "gages\nSTATION 100.0 UPPER high\nthird line\n"}},
                  {place + ", line 2: the upper gage elevation is \"high\", not a number."}},
          bad_run{"inf for an elevation",
                  {{"longterm.prj", prj}, {"orog.txt", "gages\nSTATION inf UPPER 900\nthird line\n"}},
                  {place + ", line 2: the station elevation is \"inf\", not a number."}},
          bad_run{"a header cut short",
                  {{"longterm.prj", prj}, {"orog.txt", "gages\n"}},
                  {place + " ends before its second header line."}},
      });
}

}  // namespace
