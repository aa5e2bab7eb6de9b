// Bad channel input files (and the series files their pumps and point
// sources name), run through the real program after a good run of
// examples/basin and examples/drains: a file that is not a channel file,
// records that never came, words, nan and inf for numbers, values outside
// their ranges and series named by the beginning of their names. Each must
// stop at start-up with exit status 1 and a message naming the file, the
// line and the value as read, and leave the previous run's outputs and every
// input as they were.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/refused_runs.h"

namespace {

// basin.chn with the first `from` replaced by `to`.
std::string channel_basin_edit(const std::string& from, const std::string& to) {
  return refused::edited("basin", "basin.chn", from, to);
}

// basin.chn with ELEV 342.500 (node 3, line 22) given as `value`.
std::string channel_node3_elev(const std::string& value) {
  // The value is put in as given and may itself contain a line break. The row for a repeated card
  // uses this: "342.500\nELEV 342.500" yields two ELEV lines, 22 and 23, and the message must name
  // both.
  return channel_basin_edit("ELEV 342.500\n", "ELEV " + value + "\n");
}

// "channel file NAME (card CHANNEL_INPUT), line N: ".
std::string channel_place(int line, const std::string& name = "basin.chn") {
  // Used where the fault is on a line that can be pointed to. The default name suits the basin
  // rows; tests of another channel file must pass its name, or they would expect basin.chn in the
  // message.
  return "Error: channel file " + name + " (card CHANNEL_INPUT), line " + std::to_string(line) + ": ";
}
std::string channel_whole_file(const std::string& name = "basin.chn") {
  // Serves for something absent, such as an ELEV, DX or type card, where there is no line to name.
  // The message then gives the link or node instead, after a colon in place of the line number.
  return "Error: channel file " + name + " (card CHANNEL_INPUT): ";
}

// Ends before the limits, so the elevation rows check that the rule is cited but do not pin its
// bounds. A change of those bounds leaves these expected texts valid as long as the values tried
// stay outside them.
const std::string channel_elevation_rule = "an elevation must lie from ";

// Files that are not channel files, and records that never came.
std::vector<refused::bad_run> channel_file_and_record_rows() {
  using refused::bad_run;
  // The unedited text is needed for two rows that a replacement does not suit: one cuts the file
  // off and one adds a block at its end.
  const std::string basin = read_file((bundled::examples_dir / "basin" / "basin.chn").string());
  // "NODE 40\n" is 8 characters long, so the text ends just after that line and node 40 is left
  // without its ELEV card. Without the + 8 the cut would fall before the NODE line and the file
  // would end with node 39. The line must exist in basin.chn for the position to mean anything.
  const std::string cut_short = basin.substr(0, basin.find("NODE 40\n") + 8);
  return {
      bad_run{"an empty file", {{"basin.chn", ""}}, {"Error: channel file basin.chn (card CHANNEL_INPUT) is empty"}},
      bad_run{"random bytes",
              {{"basin.chn", std::string("\x93\x1f\xd2qz\x07\xbb\x00\x01\xfe\n\x8c\x02", 13)}},
              {channel_place(1) + "the file begins with \""}},
      bad_run{
          "the grid-stream file named in its place",
          {{"basin.prj", refused::edited("basin", "basin.prj", "CHANNEL_INPUT basin.chn", "CHANNEL_INPUT basin.gst")}},
          {channel_place(1, "basin.gst") + "the file begins with \"GRIDSTREAMFILE\", not with the header word "
                                           "WADRO_CHAN of a channel input file."}},
      bad_run{"a directory",
              {{"basin.chn", refused::a_directory}},
              {"Error: channel file basin.chn (card CHANNEL_INPUT) is a directory, not a channel input file."}},
      bad_run{"a line of 100 KB",
              {{"basin.chn", channel_basin_edit("XSEC\n", "XSEC " + std::string(100000, 'x') + "\n")}},
              {channel_place(15) + "the line is 24999 characters or longer"}},
      bad_run{"an ELEV line deleted",
              {{"basin.chn", channel_basin_edit("NODE 3\nELEV 342.500\n", "NODE 3\n")}},
              {channel_whole_file() + "node 3 of link 1 has no ELEV card."}},
      bad_run{"the file cut short",
              {{"basin.chn", cut_short}},
              {channel_whole_file() + "node 40 of link 1 has no ELEV card."}},
      bad_run{"a node card mistyped",
              {{"basin.chn", channel_basin_edit("ELEV 342.500\n", "ELVE 342.500\n")}},
              {channel_place(22) + "\"ELVE\" is not a card of a channel input file."}},
      bad_run{"a section type word mistyped",
              {{"basin.chn", channel_basin_edit("TRAPEZOID\n", "TRAPEZIOD\n")}},
              {channel_place(9) + "\"TRAPEZIOD\" is not a card of a channel input file."}},
      bad_run{"no type card",
              {{"basin.chn", channel_basin_edit("TRAPEZOID\n", "")}},
              {channel_whole_file() + "link 1 (LINK block at line 8) has no type card"}},
      bad_run{"a node card before the first NODE",
              {{"basin.chn", channel_basin_edit("NODE 1\nELEV 343.700\n", "ELEV 343.700\nNODE 1\n")}},
              {channel_place(13) + "ELEV of link 1 comes before the first NODE card of its block."}},
      bad_run{"no DX card",
              {{"basin.chn", channel_basin_edit("DX 30.00\n", "")}},
              {channel_whole_file() + "channel link 1 has no DX card."}},
      bad_run{"a link block given twice",
              {{"basin.chn", basin + "LINK 1\nTRAPEZOID\n"}},
              {channel_place(169) + "LINK 1 comes a second time; its block begins at line 8"}},
      bad_run{"an ELEV card given twice",
              {{"basin.chn", channel_node3_elev("342.500\nELEV 342.500")}},
              {channel_place(23) + "node 3 of link 1 has a second ELEV card; its first is at line 22."}},
  };
}

// Words, nan and inf for numbers.
std::vector<refused::bad_run> channel_number_rows() {
  using refused::bad_run;
  return {
      bad_run{"a word for ELEV",
              {{"basin.chn", channel_node3_elev("abc")}},
              {channel_place(22) + "ELEV of node 3 of link 1 is \"abc\", not a number."}},
      bad_run{"ELEV without its value",
              {{"basin.chn", channel_basin_edit("ELEV 342.500\n", "ELEV\n")}},
              {channel_place(22) + "ELEV of node 3 of link 1 has no value."}},
      bad_run{"nan for DX",
              {{"basin.chn", channel_basin_edit("DX 30.00", "DX nan")}},
              {channel_place(11) + "DX of link 1 is \"nan\", not a number."}},
      bad_run{"inf for a bottom width",
              {{"basin.chn", channel_basin_edit("BOTTOM_WIDTH 4.0", "BOTTOM_WIDTH inf")}},
              {channel_place(16) + "BOTTOM_WIDTH of node 1 of link 1 is \"inf\", not a number."}},
      bad_run{"1e999 for a side slope",
              {{"basin.chn", channel_basin_edit("SIDE_SLOPE 1.5", "SIDE_SLOPE 1e999")}},
              {channel_place(17) + "SIDE_SLOPE of node 1 of link 1 is \"1e999\", not a number."}},
      bad_run{"a number glued to a word for Manning's n",
              {{"basin.chn", channel_basin_edit("MANNINGS_N 0.035", "MANNINGS_N 0.035x")}},
              {channel_place(12) + "MANNINGS_N of link 1 is \"0.035x\", not a number."}},
      bad_run{"1.5 for NODES",
              {{"basin.chn", channel_basin_edit("\nNODES 76", "\nNODES 76.5")}},
              {channel_place(10) + "NODES of link 1 is \"76.5\", not a whole number."}},
      bad_run{"2^31 for LINKS",
              {{"basin.chn", channel_basin_edit("LINKS 1", "LINKS 2147483648")}},
              {channel_place(5) + "LINKS is \"2147483648\", not a whole number."}},
      bad_run{"a word for ALPHA",
              {{"basin.chn", channel_basin_edit("ALPHA 1.0", "ALPHA one")}},
              {channel_place(2) + "ALPHA is \"one\", not a number."}},
      bad_run{"a word in a CONNECT card",
              {{"basin.chn", channel_basin_edit("CONNECT 1 0 0", "CONNECT 1 0 none")}},
              {channel_place(7) + "the number of upstream links of CONNECT 1 is \"none\", not a whole number."}},
      bad_run{"a NODE number that is not whole",
              {{"basin.chn", channel_basin_edit("NODE 3\n", "NODE 3.0\n")}},
              {channel_place(21) + "NODE of link 1 is \"3.0\", not a whole number."}},
  };
}

// Values outside their ranges, numbers of links and nodes outside the
// network.
std::vector<refused::bad_run> channel_range_rows() {
  using refused::bad_run;
  // These tokens are readable numbers, so they pass the checks tried in channel_number_rows and
  // are stopped by a limit. 1e308 still fits in a double, where 1e999 does not. Most messages
  // repeat the value as typed, such as -4.0 or 1e11; the one for a Manning's n of 0 prints 0.000
  // and has a form of its own, without channel_place. Other rows concern the network: NODE 77
  // exceeds the 76 of NODES, LINK 2 exceeds LINKS 1, and the second value of CONNECT names the
  // link that receives the flow, so "1 1 0" makes link 1 feed itself.
  return {
      bad_run{"ELEV 1e308",
              {{"basin.chn", channel_node3_elev("1e308")}},
              {channel_place(22) + "ELEV of node 3 of link 1 is 1e308; " + channel_elevation_rule}},
      bad_run{
          "ELEV 2^31", {{"basin.chn", channel_node3_elev("2147483648")}}, {"is 2147483648; " + channel_elevation_rule}},
      bad_run{"ELEV -2^31",
              {{"basin.chn", channel_node3_elev("-2147483648")}},
              {"is -2147483648; " + channel_elevation_rule}},
      bad_run{"ELEV 1e11 m", {{"basin.chn", channel_node3_elev("1e11")}}, {"is 1e11; " + channel_elevation_rule}},
      bad_run{"DX 0",
              {{"basin.chn", channel_basin_edit("DX 30.00", "DX 0")}},
              {channel_place(11) + "DX of link 1 is 0; a node spacing must be above 0 and at most 100000 m."}},
      bad_run{"DX -30", {{"basin.chn", channel_basin_edit("DX 30.00", "DX -30")}}, {"DX of link 1 is -30; "}},
      bad_run{"DX 1e308", {{"basin.chn", channel_basin_edit("DX 30.00", "DX 1e308")}}, {"DX of link 1 is 1e308; "}},
      bad_run{"a negative bottom width",
              {{"basin.chn", channel_basin_edit("BOTTOM_WIDTH 4.0", "BOTTOM_WIDTH -4.0")}},
              {channel_place(16) + "BOTTOM_WIDTH of node 1 of link 1 is -4.0; a bottom width must not be negative."}},
      bad_run{"a negative side slope",
              {{"basin.chn", channel_basin_edit("SIDE_SLOPE 1.5", "SIDE_SLOPE -1.5")}},
              {channel_place(17) + "SIDE_SLOPE of node 1 of link 1 is -1.5; a side slope must not be negative."}},
      // A bankfull depth of 0 is what leaving the card out gives, and is
      // taken; a negative one is refused.
      bad_run{"a negative bankfull depth",
              {{"basin.chn", channel_basin_edit("BANKFULL_DEPTH 1.5", "BANKFULL_DEPTH -1.5")}},
              {channel_place(18) + "BANKFULL_DEPTH of node 1 of link 1 is -1.5; a bankfull depth must not be "
                                   "negative."}},
      bad_run{"Manning's n of 0",
              {{"basin.chn", channel_basin_edit("MANNINGS_N 0.035", "MANNINGS_N 0")}},
              {"Error encountered when reading the channel input file, link 1:\n    Manning's Roughness is 0.000\n"}},
      bad_run{"a node beyond the link's node ends",
              {{"basin.chn", channel_basin_edit("NODE 76\n", "NODE 77\n")}},
              {channel_place(167) + "NODE 77 of link 1 is beyond the 76 node ends of its NODES card."}},
      bad_run{"a link beyond LINKS",
              {{"basin.chn", channel_basin_edit("LINK 1\n", "LINK 2\n")}},
              {channel_place(8) + "LINK 2 is not a link of the network (1 to 1)."}},
      bad_run{"a link flowing into itself",
              {{"basin.chn", channel_basin_edit("CONNECT 1 0 0", "CONNECT 1 1 0")}},
              {channel_place(7) + "CONNECT 1: link 1 flows into itself."}},
  };
}

// Gathers the rows of the three functions above into one table, since they share the example and
// project file.
TEST(RefusedChannel, TheBasinChannel) {
  // This vector is the one handed over in the end, and it starts with the rows on the file and its
  // records. The other groups are added behind them.
  std::vector<refused::bad_run> runs = channel_file_and_record_rows();
  // A new group of rows has to be named in this list, or it would compile and not be run. The loop
  // takes a copy of each group, and its rows are copied once more into the table.
  for (auto rows : {channel_number_rows(), channel_range_rows()}) runs.insert(runs.end(), rows.begin(), rows.end());
  // Goes through basin.prj, whose CHANNEL_INPUT card names basin.chn. Most rows replace that
  // channel file; the grid-stream row leaves it alone and edits the project card to name
  // basin.gst.
  refused::expect_refusals("basin", "basin.prj", runs);
}

// The pump and point-source records and the series they name.
TEST(RefusedChannel, PumpsAndPointSourcesNameTheirSeriesWhole) {
  using refused::bad_run;
  // The pump variant lives in the same example folder but has its own project and channel file, so
  // channel_basin_edit cannot serve here.
  const auto pump_edit = [](const std::string& from, const std::string& to) {
    return refused::edited("basin", "basin_pump.chn", from, to);
  };
  // Passes the pump file's name, since the default of channel_place would expect basin.chn.
  const auto pump_place = [](int line) { return channel_place(line, "basin_pump.chn"); };
  refused::expect_refusals(
      "basin", "basin_pump.prj",
      {
          bad_run{"a time series matched by the beginning of its name",
                  {{"basin_pump.chn", pump_edit("TS schedule", "TS sched")}},
                  {pump_place(58) + "PUMPTO of node 20 of link 1 takes its rate from the time series \"sched\", which "
                                    "TIME_SERIES_FILE does not give (a series is named by its whole name)."}},
          bad_run{"an elevation series matched by the beginning of its name",
                  {{"basin_pump.chn", pump_edit("ELEV sump", "ELEV sum")}},
                  {pump_place(140) + "PUMPTO of node 60 of link 1 takes its rate from the elevation series \"sum\""}},
          bad_run{
              "a word for a pump's number",
              {{"basin_pump.chn", pump_edit("PUMPTO 0 0 ELEV", "PUMPTO zero 0 ELEV")}},
              {pump_place(140) + "the first value of PUMPTO of node 60 of link 1 is \"zero\", not a whole number."}},
          bad_run{"a point source naming a series that does not exist",
                  {{"basin_pump.chn",
                    pump_edit("PUMPTO 0 0 TS schedule\n", "PUMPTO 0 0 TS schedule\nPOINTSOURCE inflow\n")}},
                  {pump_place(59) + "POINTSOURCE of node 20 of link 1 names the time series \"inflow\", which "
                                    "TIME_SERIES_FILE does not give"}},
          bad_run{"nan in the elevation series",
                  {{"basin_pump.es", refused::edited("basin", "basin_pump.es", "0.02 0.05", "0.02 nan")}},
                  {"Error: elevation series file basin_pump.es (card ELEV_SERIES_FILE), line 5: line 2 of elevation "
                   "series [sump] is not \"level value\": \"0.02 nan\""}},
          bad_run{"an elevation series file without a series",
                  {{"basin_pump.es", "Pump rates, m3/s.\n0.005 0.0\n"}},
                  {"Error: elevation series file basin_pump.es (card ELEV_SERIES_FILE) holds no elevation series"}},
          bad_run{"a directory as the elevation series file",
                  {{"basin_pump.es", refused::a_directory}},
                  {"Error: elevation series file basin_pump.es (card ELEV_SERIES_FILE) is a directory"}},
      });
}

// The storm-drain example's channel: the same reader behind another
// project.
TEST(RefusedChannel, TheDrainsChannel) {
  using refused::bad_run;
  // Same pattern as the pump edits, for a project in another example folder. The rows edit the
  // elevations of nodes 3 and 6 of link 1.
  const auto drains_edit = [](const std::string& from, const std::string& to) {
    return refused::edited("drains", "drains.chn", from, to);
  };
  // Three faults already tried on the basin are repeated here, one of each sort. "49.5oo" ends in
  // two letters o, so it starts like a number but is not one. -2147483648 is readable and must
  // reach the range check. Node 6 is the last node, so no later NODE card follows to show that its
  // ELEV is absent; the reader has to find that out at the end of the file.
  refused::expect_refusals(
      "drains", "drains.prj",
      {
          bad_run{"a word for a bed elevation",
                  {{"drains.chn", drains_edit("ELEV 49.500", "ELEV 49.5oo")}},
                  {channel_place(22, "drains.chn") + "ELEV of node 3 of link 1 is \"49.5oo\", not a number."}},
          bad_run{
              "a bed 2^31 m below the ground",
              {{"drains.chn", drains_edit("ELEV 49.500", "ELEV -2147483648")}},
              {channel_place(22, "drains.chn") + "ELEV of node 3 of link 1 is -2147483648; " + channel_elevation_rule}},
          bad_run{"the last node's ELEV cut off",
                  {{"drains.chn", drains_edit("NODE 6\nELEV 48.900\n", "NODE 6\n")}},
                  {channel_whole_file("drains.chn") + "node 6 of link 1 has no ELEV card."}},
      });
}

}  // namespace
