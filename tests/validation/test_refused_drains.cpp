// Bad grid-stream files and storm-drain inputs (the superlink network, the
// grid-pipe file of leaky pipes and the superjunction output list), run
// through the real program after a good run of examples/drains. Each must
// stop at start-up with exit status 1 and a message naming the file, the
// line and the value as read, and leave the previous run's outputs and
// every input as they were.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/refused_runs.h"

namespace {

// Builds drains inputs that each carry one planned fault and hands them to
// refused::expect_refusals with the message fragments to look for. A bad_run holds a case name, a
// map from file name to the text that replaces that file, and the expected fragments. The edit
// helpers cut the faulty text out of the good example, and the drains_*_at helpers build the start
// of a message for a given line. The expected line numbers and values therefore follow the layout
// of the example files, and a change to those files has to be carried into these cases.
const std::string drains_args = "drains.prj";

// A file of the examples with the first `from` replaced by `to`.
std::string drains_gst_edit(const std::string& from, const std::string& to) {
  // `from` has to match the example text exactly, spaces and line breaks included. Where a short
  // text could occur more than once, the cases pass a longer one, such as "LINKNODE 1 3 1.0", to
  // fix which record changes.
  return refused::edited("drains", "drains.gst", from, to);
}
std::string drains_net_edit(const std::string& from, const std::string& to) {
  return refused::edited("drains", "drains.net", from, to);
}
std::string drains_prj_edit(const std::string& from, const std::string& to) {
  // Project edits serve two ends here: pointing a card at the wrong file, and adding the GRID_PIPE
  // card that the leaky-pipe cases need.
  return refused::edited("drains", "drains.prj", from, to);
}

// Bytes no text file holds, the same in every run.
std::string drains_random_bytes() {
  std::string bytes;
  // A fixed seed keeps a failure repeatable. The type is unsigned because the multiplication below
  // overflows on each pass, which wraps for unsigned numbers but is undefined for signed ones.
  unsigned state = 12345u;
  for (int i = 0; i < 400; ++i) {
    // One step of a linear congruential generator. With a 32-bit unsigned the first step gives
    // 3554416254; shifted right by 16 that is 54236, and its low eight bits are 220, a byte
    // outside ASCII.
    state = state * 1103515245u + 12345u;
    // The byte comes from bits 16 to 23 because the low bits of such a generator repeat quickly:
    // the lowest eight have a period of at most 256, so 400 bytes taken from them would start
    // over.
    bytes += static_cast<char>((state >> 16) & 0xff);
  }
  return bytes;
}

// The messages' place: the file as the card names it, the card, the line.
std::string drains_gst_at(int line) {
  return "Error: grid-stream file drains.gst (card STREAM_CELL), line " + std::to_string(line) + ": ";
}
std::string drains_net_at(int line) {
  // Not all network faults are reported in this form. The pipe count, the missing node and the
  // outfall without a cell carry messages of their own shape, so those cases spell out their text.
  return "Error: superlink network file drains.net (card STORM_SEWER), line " + std::to_string(line) + ": ";
}

TEST(RefusedDrains, GridStreamFile) {
  using refused::bad_run;
  // The same opening as drains_gst_at but without a line, for an empty file or a directory, where
  // no line was read that could be named.
  const std::string gst = "Error: grid-stream file drains.gst (card STREAM_CELL)";
  // The last stream cell cut off (the file ends after line 14).
  std::string cut = refused::edited("drains", "drains.gst", "CELLIJ 16 11\nNUMNODES 1\nLINKNODE 1 5 1.0\n", "");
  // A value in quotes is the text as read, because it could not be taken as a number; a value
  // without quotes was read and then found out of range. So nan is quoted while -1 and 1.5 are
  // not, and 2147483648, one more than a 32-bit int holds, is quoted as no whole number. The
  // missing pair is reported at its cell's CELLIJ line. The doubled pair uses two fractions of 0.5
  // with NUMNODES 2, so that the count and the sum of 1 still hold and only the repetition is
  // wrong.
  refused::expect_refusals(
      "drains", drains_args,
      {
          bad_run{"header in lower case",
                  {{"drains.gst", drains_gst_edit("GRIDSTREAMFILE", "gridstreamfile")}},
                  {drains_gst_at(1) + "the file begins with \"gridstreamfile\", not with the header word "
                                      "GRIDSTREAMFILE of a grid-stream file."}},
          bad_run{"an empty file", {{"drains.gst", ""}}, {gst + " is empty"}},
          bad_run{"random bytes", {{"drains.gst", drains_random_bytes()}}, {drains_gst_at(1) + "the file begins with"}},
          bad_run{"a directory", {{"drains.gst", refused::a_directory}}, {gst + " is a directory"}},
          bad_run{"the network file named in its place",
                  {{"drains.prj", drains_prj_edit("STREAM_CELL drains.gst", "STREAM_CELL drains.net")}},
                  {"grid-stream file drains.net (card STREAM_CELL), line 1: the file begins with \"CONNECT\""}},
          bad_run{"cut short: a stream cell missing",
                  {{"drains.gst", cut}},
                  {drains_gst_at(14) + "the file ends after 4 CELLIJ cards; STREAMCELLS promises 5 stream cells."}},
          bad_run{"cut short: a pair missing",
                  {{"drains.gst", drains_gst_edit("NUMNODES 1\nLINKNODE 1 5", "NUMNODES 2\nLINKNODE 1 5")}},
                  {drains_gst_at(15) + "stream cell 5 (CELLIJ 16 11) has 1 LINKNODE cards where NUMNODES gives 2."}},
          bad_run{"STREAMCELLS a word",
                  {{"drains.gst", drains_gst_edit("STREAMCELLS 5", "STREAMCELLS five")}},
                  {drains_gst_at(2) + "STREAMCELLS is \"five\", not a whole number."}},
          bad_run{"a fraction of -1",
                  {{"drains.gst", drains_gst_edit("LINKNODE 1 3 1.0", "LINKNODE 1 3 -1")}},
                  {drains_gst_at(11) + "the fraction of LINKNODE 1 3 of stream cell 3 is -1; a fraction lies between "
                                       "0 and 1."}},
          bad_run{"a fraction of 1.5",
                  {{"drains.gst", drains_gst_edit("LINKNODE 1 3 1.0", "LINKNODE 1 3 1.5")}},
                  {drains_gst_at(11) + "the fraction of LINKNODE 1 3 of stream cell 3 is 1.5;"}},
          bad_run{"a fraction of nan",
                  {{"drains.gst", drains_gst_edit("LINKNODE 1 3 1.0", "LINKNODE 1 3 nan")}},
                  {drains_gst_at(11) + "the fraction of pair 1 (LINKNODE) of stream cell 3 is \"nan\", not a number."}},
          bad_run{
              "a link as a word",
              {{"drains.gst", drains_gst_edit("LINKNODE 1 3 1.0", "LINKNODE one 3 1.0")}},
              {drains_gst_at(11) + "the link of pair 1 (LINKNODE) of stream cell 3 is \"one\", not a whole number."}},
          bad_run{"a row of 2^31",
                  {{"drains.gst", drains_gst_edit("CELLIJ 13 11", "CELLIJ 2147483648 11")}},
                  {drains_gst_at(6) + "the row of CELLIJ (stream cell 2) is \"2147483648\", not a whole number."}},
          bad_run{"a cell listed twice",
                  {{"drains.gst", drains_gst_edit("CELLIJ 13 11", "CELLIJ 12 11")}},
                  {drains_gst_at(6) + "CELLIJ 12 11 (stream cell 2) lists the cell of stream cell 1 (line 3) again"}},
          bad_run{"a pair listed twice",
                  {{"drains.gst",
                    drains_gst_edit("NUMNODES 1\nLINKNODE 1 3 1.0", "NUMNODES 2\nLINKNODE 1 3 0.5\nLINKNODE 1 3 0.5")}},
                  {drains_gst_at(12) + "LINKNODE 1 3 is listed twice for stream cell 3."}},
          bad_run{"a row outside the grid",
                  {{"drains.gst", drains_gst_edit("CELLIJ 13 11", "CELLIJ 17 11")}},
                  {drains_gst_at(6) + "CELLIJ 17 11 lies outside the grid of 16 rows and 21 columns."}},
          bad_run{"a link outside the network",
                  {{"drains.gst", drains_gst_edit("LINKNODE 1 3 1.0", "LINKNODE 2 3 1.0")}},
                  {drains_gst_at(11) + "LINKNODE 2 3 of stream cell 3 is not a node of the channel network."}},
          bad_run{"a node outside its link",
                  {{"drains.gst", drains_gst_edit("LINKNODE 1 3 1.0", "LINKNODE 1 6 1.0")}},
                  {drains_gst_at(11) + "LINKNODE 1 6 of stream cell 3 is not a node of the channel network."}},
      });
}

TEST(RefusedDrains, SuperlinkNetworkFile) {
  using refused::bad_run;
  // For faults that belong to no single line: an empty file, a directory, no SJUNC record found,
  // or an outfall whose row and column name no cell.
  const std::string net = "Error: superlink network file drains.net (card STORM_SEWER)";
  const std::string net_node2 = "NODE 2 52.90 51.10 0.5 1 6 8";
  refused::expect_refusals(
      "drains", drains_args,
      {
          bad_run{"an empty file", {{"drains.net", ""}}, {net + " is empty"}},
          bad_run{"random bytes", {{"drains.net", drains_random_bytes()}}, {net + " holds no SJUNC record"}},
          bad_run{"a directory", {{"drains.net", refused::a_directory}}, {net + " is a directory"}},
          bad_run{"the grid-stream file named in its place",
                  {{"drains.prj", drains_prj_edit("STORM_SEWER drains.net", "STORM_SEWER drains.gst")}},
                  {"superlink network file drains.gst (card STORM_SEWER) holds no SJUNC record"}},
          bad_run{"cut short: the last pipe missing",
                  {{"drains.net", drains_net_edit("PIPE 2 1 0.60 0 0.0289 0.013 25.00 0 0\n", "")}},
                  {"Error: the SLINK pipe count is 2, outside 1 to 1.\n(file drains.net, line 20)"}},
          bad_run{"a node line deleted",
                  {{"drains.net", drains_net_edit("NODE 3 50.40 49.60 0 0 14 11 0 0\n", "")}},
                  {"Error: the superlink network file drains.net lacks node 3 of superlink 3."}},
          bad_run{"a node area of 2^31",
                  {{"drains.net", drains_net_edit(net_node2, "NODE 2 52.90 51.10 2147483648 1 6 8")}},
                  {drains_net_at(10) + "the plan area of node 2 of superlink 1 is 2147483648 m2, more than the whole "
                                       "watershed (33600 m2)."}},
          bad_run{"a node area of -2^31",
                  {{"drains.net", drains_net_edit(net_node2, "NODE 2 52.90 51.10 -2147483648 1 6 8")}},
                  {drains_net_at(10) + "the plan area of node 2 of superlink 1 is -2147483648 m2; an area is not "
                                       "negative."}},
          bad_run{"a node area of inf",
                  {{"drains.net", drains_net_edit(net_node2, "NODE 2 52.90 51.10 inf 1 6 8")}},
                  {drains_net_at(10) + "the plan area of node 2 of superlink 1 is \"inf\", not a number."}},
          bad_run{"a negative junction area",
                  {{"drains.net", drains_net_edit("SJUNC 3 51.40 50.90 1.5", "SJUNC 3 51.40 50.90 -1.5")}},
                  {drains_net_at(6) + "the plan area of superjunction 3 is -1.5 m2; an area is not negative."}},
          bad_run{"a junction invert above the ground",
                  {{"drains.net", drains_net_edit("SJUNC 3 51.40 50.90", "SJUNC 3 51.40 51.90")}},
                  {drains_net_at(6) + "the invert of superjunction 3 (51.9 m) lies above its ground elevation "
                                      "(51.4 m)"}},
          bad_run{"a node invert above the ground",
                  {{"drains.net", drains_net_edit(net_node2, "NODE 2 52.90 53.10 0.5 1 6 8")}},
                  {drains_net_at(10) + "the invert of node 2 of superlink 1 (53.1 m) lies above its ground elevation "
                                       "(52.9 m)"}},
          bad_run{"a junction invert as a word",
                  {{"drains.net", drains_net_edit("SJUNC 3 51.40 50.90", "SJUNC 3 51.40 low")}},
                  {drains_net_at(6) + "the invert of superjunction 3 is \"low\", not a number."}},
          bad_run{"a junction inlet as a word",
                  {{"drains.net", drains_net_edit("SJUNC 3 51.40 50.90 1.5 10", "SJUNC 3 51.40 50.90 1.5 ten")}},
                  {drains_net_at(6) + "the inlet type of superjunction 3 is \"ten\", not a whole number."}},
          bad_run{"a negative junction inlet",
                  {{"drains.net", drains_net_edit("SJUNC 3 51.40 50.90 1.5 10", "SJUNC 3 51.40 50.90 1.5 -1")}},
                  {drains_net_at(6) + "the inlet type of superjunction 3 is -1;"}},
          bad_run{"a boundary inlet between a superlink's ends",
                  {{"drains.net", drains_net_edit(net_node2, "NODE 2 52.90 51.10 0.5 12 6 8")}},
                  {drains_net_at(10) + "the inlet type of node 2 of superlink 1 is 12;"}},
          bad_run{"a ground elevation of 1e11 m",
                  {{"drains.net", drains_net_edit(net_node2, "NODE 2 1e11 51.10 0.5 1 6 8")}},
                  {drains_net_at(10) + "the ground elevation of node 2 of superlink 1 is 100000000000 m, outside the "
                                       "watershed's ground elevations widened by 1000 m"}},
          bad_run{"an invert of -2^31 m",
                  {{"drains.net", drains_net_edit(net_node2, "NODE 2 52.90 -2147483648 0.5 1 6 8")}},
                  {drains_net_at(10) + "the invert of node 2 of superlink 1 is -2147483648 m, outside"}},
          bad_run{"a superlink from a junction to itself",
                  {{"drains.net", drains_net_edit("CONNECT 3 3 4", "CONNECT 3 3 3")}},
                  {drains_net_at(3) + "superlink 3 runs from superjunction 3 to itself"}},
          bad_run{"a loop",
                  {{"drains.net", drains_net_edit("CONNECT 3 3 4", "CONNECT 3 3 1")}},
                  {drains_net_at(1) + "the superlinks 1, 3 (CONNECT records) form a loop through the superjunctions "
                                      "1 -> 3 -> 1"}},
          bad_run{"a node given twice",
                  {{"drains.net", drains_net_edit(net_node2, std::string(net_node2) + " 0.6 0.6\n" + net_node2)}},
                  {drains_net_at(11) + "node 2 of superlink 1 is given twice."}},
          bad_run{"a pipe slope in percent",
                  {{"drains.net", drains_net_edit("PIPE 1 1 0.60 0 0.0289", "PIPE 1 1 0.60 0 2.89")}},
                  {drains_net_at(24) + "the slope of pipe 1 of superlink 3 is 2.89;"}},
          bad_run{"a pipe diameter in millimetres",
                  {{"drains.net", drains_net_edit("PIPE 1 1 0.60", "PIPE 1 1 600")}},
                  {drains_net_at(24) + "the diameter of pipe 1 of superlink 3 is 600 m;"}},
          bad_run{"a pipe length of 1e308",
                  {{"drains.net", drains_net_edit("0.013 20.00", "0.013 1e308")}},
                  {drains_net_at(24) + "the length of pipe 1 of superlink 3 is 1e+308 m;"}},
          bad_run{
              "an outfall onto no cell",
              {{"drains.net", drains_net_edit("SJUNC 4 50.40 49.60 1.0 999 1 3", "SJUNC 4 50.40 49.60 1.0 888 0 0")}},
              {net + ": superjunction 4 is an outfall onto its cell (inlet type 888), but row 0, column 0 is not "
                     "a cell of the watershed"}},
          bad_run{"a junction that can hold no water",
                  {{"drains.net", drains_net_edit("SLINK 1 2", "SJUNC 5 52.0 51.0 0 1 5 5 0.6 0.6\nSLINK 1 2")}},
                  {"superlink network file drains.net (card STORM_SEWER), line 8: superjunction 5 has no plan area "
                   "and no superlink"}},
      });
}

// Leaky pipes read the grid-pipe file, whose cells lie over pipe nodes.
TEST(RefusedDrains, GridPipeFile) {
  using refused::bad_run;
  // The last two values of this pipe are 0 in the example, so it does not leak. Setting them to
  // 0.2 and 15 makes it leaky, which gives the program a reason to read the grid-pipe file.
  const std::string leaky_net =
      drains_net_edit("PIPE 1 1 0.45 0 0.0047 0.013 42.43 0 0", "PIPE 1 1 0.45 0 0.0047 0.013 42.43 0.2 15");
  // The edit keeps the STORM_SEWER line and puts the new card after it, so the network is still
  // read from drains.net.
  const std::string with_gpi =
      drains_prj_edit("STORM_SEWER drains.net\n", "STORM_SEWER drains.net\nGRID_PIPE grid.gpi\n");
  // Supplies the three files together, since a run needs the card, a leaky pipe and the grid-pipe
  // file before a fault in grid.gpi can show. The project and network are the same in each case;
  // only grid.gpi differs.
  const auto with = [&](const std::string& gpi) {
    return std::map<std::string, std::string>{{"drains.prj", with_gpi}, {"drains.net", leaky_net}, {"grid.gpi", gpi}};
  };
  const std::string head = "GRIDPIPEFILE\nPIPECELLS 1\ncellij 3 5\n";
  const auto at = [](int line) {
    return "Error: grid-pipe file grid.gpi (card GRID_PIPE), line " + std::to_string(line) + ": ";
  };
  refused::expect_refusals(
      "drains", drains_args,
      {
          bad_run{
              "a directory", with(refused::a_directory), {"grid-pipe file grid.gpi (card GRID_PIPE) is a directory"}},
          bad_run{"numpipes a word",
                  with(head + "numpipes one\nspipe 1 1 0.5\n"),
                  {at(4) + "the numpipes value of cell 1 is \"one\", not a whole number."}},
          bad_run{"a fraction of 1.5",
                  with(head + "numpipes 1\nspipe 1 1 1.5\n"),
                  {at(5) + "the fraction of spipe 1 of cell 1 is 1.5; a fraction lies between 0 and 1."}},
          bad_run{"a fraction of nan",
                  with(head + "numpipes 1\nspipe 1 1 nan\n"),
                  {at(5) + "the fraction of spipe 1 of cell 1 is \"nan\", not a number."}},
          bad_run{"cut short",
                  with("GRIDPIPEFILE\nPIPECELLS 2\ncellij 3 5\nnumpipes 1\nspipe 1 1 0.5\n"),
                  {at(5) + "the file ends after 1 cellij cards; PIPECELLS promises 2 cells."}},
          bad_run{"a cell listed twice",
                  with("GRIDPIPEFILE\nPIPECELLS 2\ncellij 3 5\nnumpipes 1\nspipe 1 1 0.5\ncellij 3 5\nnumpipes 1\n"
                       "spipe 1 2 0.5\n"),
                  {at(6) + "cellij row 3, column 5 (cell 2) lists the cell of cell 1 (line 3) again"}},
          bad_run{"a cell without numpipes",
                  with(head + "cellij 4 5\n"),
                  {"cell 1 of the grid-pipe file has no numpipes card."}},
      });
}

// The superjunction output list names superjunctions of the network.
TEST(RefusedDrains, SuperjunctionList) {
  using refused::bad_run;
  // The list is a count followed by that many numbers. A comma separates entries, so "3" followed
  // by "1 2,5 4" reads as 1, 2 and 5 and leaves the 4 over. Superjunction 5 is not in the network
  // either, but the surplus number is what must be reported, because it points to the real
  // mistake. In the list with 9, the message gives the position, entry 3, and the size of the
  // network, 4.
  refused::expect_refusals(
      "drains", drains_args,
      {
          bad_run{"an entry as a word",
                  {{"drains.sjl", "4\n1 2 x 4\n"}},
                  {"Line 2 of file drains.sjl holds \"x\", not a whole number"}},
          bad_run{"a decimal comma",
                  {{"drains.sjl", "3\n1 2,5 4\n"}},
                  {"Line 2 of file drains.sjl holds the number \"4\" after the 3 entries the list gives (a decimal "
                   "comma"}},
          bad_run{"a superjunction the network lacks",
                  {{"drains.sjl", "4\n1 2 9 4\n"}},
                  {"Entry 3 of file drains.sjl names superjunction 9; the superlink network has 4"}},
          bad_run{"cut short", {{"drains.sjl", "4\n1 2 3\n"}}, {"drains.sjl announces 4 entries"}},
          bad_run{"an empty file", {{"drains.sjl", ""}}, {"End of file reached in file drains.sjl"}},
          bad_run{"a directory", {{"drains.sjl", refused::a_directory}}, {"Error: file drains.sjl is a directory"}},
      });
}

}  // namespace
