/*
 * Checks the reader of channel point source files by giving it small texts and looking at its
 * return value, printed output and stored arrays. The helper `read` writes a text to a temporary
 * file, runs the reader with two constituents on a two-link network and hands back a
 * `read_result`. One plain test follows a good file down to the array slots, and two parameterised
 * suites take tables of header variants and of faulty files. The global error record is shared by
 * the tests, so it is reset before a read and again after a test.
 */
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "quality/chan_point_sources.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// Link 1 has 3 nodes, link 2 has 4; positions are link * 5 + node.
constexpr int nodes_dim = 5;
// Entry 0 is a filler because links count from 1. The highest position in use is that of link 2,
// node 4: 2 * 5 + 4 = 14.
const std::vector<int> link_nodes = {0, 3, 4};

// n items that are no card.
std::string stray_items(int n) {
  // Ten items go on a line. When n is not a multiple of ten the text ends in a space, so a card
  // appended to 9999 items becomes item 10,000 on the same line and stays a word of its own.
  std::string text;
  for (int i = 0; i < n; ++i) text += (i % 10 == 9) ? "x\n" : "x ";
  return text;
}

struct read_result {
  int result = 0;
  std::string out;
  chan_point_header header;
  // Indexed by point number from 1; the value is the position of the point's node.
  std::vector<int> address;
  // Indexed by position, not by point number.
  std::vector<double> flow;
  // Indexed by constituent first, then by position.
  block_2d<double> conc;
};

// Reads the file text with two constituents, as the start-up does.
read_result read(const std::string& text) {
  // Declared before the file object, so the directory outlives it when both are destroyed on
  // return.
  temp_dir dir;
  write_file(dir.file("points.txt"), text);
  file_object f;
  EXPECT_TRUE(file_open(f, dir.file("points.txt"), "r"));
  read_result r;
  // Sized past position 14, the last node of link 2, and filled with zeros so that a slot the
  // reader leaves alone can be told from one it sets.
  r.address.assign(17, 0);
  r.flow.assign(17, 0.0);
  r.conc.reset(2, 15);
  // Clears what an earlier read in the same test left, so the error state checked afterwards
  // belongs to this read alone.
  global_error = error_record{};
  r.out = stdout_of([&] {
    r.result = read_chan_point_sources(f, 2, nodes_dim, link_nodes, r.address, r.flow, r.conc, r.header);
  });
  return r;
}

class ChanPointSources : public testing::Test {
 protected:
  void TearDown() override { global_error = error_record{}; }
};

// Two points with two constituents each: card words in any case, a year
// below 100, an extra number after the first point's concentrations and
// stray words between the cards.
TEST_F(ChanPointSources, ReadsPointsValuesAndTheFirstDate) {
  // A card gives the node first, then the link, the flow and the two concentrations. The title's
  // "points" starts with the letters of a POINT card but is passed over, since NUMPT is what is
  // looked for at that stage.
  const read_result r = read(
      "points of the east branch\nnumpt 2\n"
      "POINT 3 1 1.5 0.1 0.2 99\n"
      "Point 2 2 0.5 0.3 0.4\n"
      "changes: NrPds 3\nInput 98 7 15 13 30\n");
  EXPECT_EQ(r.result, 1) << r.out;
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(r.header.num_points, 2);
  EXPECT_EQ(r.header.num_periods, 3);
  // Year 98 is stored as 1900 + 98 = 1998.
  EXPECT_EQ((std::array<int, 5>{r.header.first_date[0], r.header.first_date[1], r.header.first_date[2],
                                r.header.first_date[3], r.header.first_date[4]}),
            (std::array<int, 5>{1998, 7, 15, 13, 30}));
  EXPECT_EQ(r.address[1], 8);   // link 1, node 3
  EXPECT_EQ(r.address[2], 12);  // link 2, node 2
  EXPECT_DOUBLE_EQ(r.flow[8], 1.5);
  EXPECT_DOUBLE_EQ(r.flow[12], 0.5);
  EXPECT_DOUBLE_EQ(r.conc[1][8], 0.1);
  EXPECT_DOUBLE_EQ(r.conc[2][8], 0.2);
  EXPECT_DOUBLE_EQ(r.conc[1][12], 0.3);
  EXPECT_DOUBLE_EQ(r.conc[2][12], 0.4);
  double others = 0.0;
  for (std::size_t p = 0; p < r.flow.size(); ++p)
    if (p != 8 && p != 12) others += r.flow[p];
  EXPECT_EQ(others, 0.0);
}

struct header_case {
  const char* what;
  std::string text;
  int result;
  // 0 both when NRPDS says 0 and when the file ends before that card.
  int periods;
  int year;  // first date's year (0: none read)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; without it a failure would show the parameter as raw bytes.
void PrintTo(const header_case& c, std::ostream* os) { *os << c.what; }

class ChanPointHeaders : public ChanPointSources, public testing::WithParamInterface<header_case> {};

TEST_P(ChanPointHeaders, GiveTheirResultAndFirstDate) {
  const header_case& c = GetParam();
  const read_result r = read(c.text);
  EXPECT_EQ(r.result, c.result) << r.out;
  EXPECT_EQ(global_error.fatal, 0) << r.out;
  EXPECT_EQ(r.header.num_periods, c.periods);
  EXPECT_EQ(r.header.first_date[0], c.year);
}

// Letters after the first five of a card word do no harm. In the last case NUMPT uses up the
// 10,000 items, yet NRPDS is still found, so its search has a count of its own. Year 5 becomes
// 1905. Tests are named by index because GoogleTest names can't hold the spaces and punctuation of
// the descriptions.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChanPointHeaders,
    testing::Values(header_case{"NUMPT 0 goes on to NRPDS", "NUMPT 0\nNRPDS 2\nINPUT 2004 7 15 14 0\n", 1, 2, 2004},
                    header_case{"NRPDS 0: no change date", "NUMPT 1\nPOINT 1 1 2 0 0\nNRPDS 0\nINPUT 2004 7 15 14 0\n",
                                0, 0, 0},
                    header_case{"no NRPDS before the end", "NUMPT 1\nPOINT 1 1 2 0 0\n", 0, 0, 0},
                    header_case{"card words longer than five letters", "NUMPTS 0\nNRPDS_OF_CHANGES 1\nINPUTS 2004 7 15 14 0\n",
                                1, 1, 2004},
                    header_case{"NUMPT the 10,000th item", stray_items(9999) + "NUMPT 0\nNRPDS 1\nINPUT 5 1 1 0 0\n", 1,
                                1, 1905}),
    [](const testing::TestParamInfo<header_case>& info) { return "case" + std::to_string(info.index); });

struct point_bad_case {
  const char* what;
  std::string text;
  // A result of 0 also occurs when the run was stopped, as for node 0, so it means "no timed
  // changes" only while `fatal` is 0.
  int result;
  int fatal;            // the reader has stopped the run itself
  std::string message;  // a part of what is printed
};

void PrintTo(const point_bad_case& c, std::ostream* os) { *os << c.what; }

class BadChanPointFiles : public ChanPointSources, public testing::WithParamInterface<point_bad_case> {};

TEST_P(BadChanPointFiles, StopWithTheirMessage) {
  const point_bad_case& c = GetParam();
  const read_result r = read(c.text);
  EXPECT_EQ(r.result, c.result) << r.out;
  EXPECT_EQ(global_error.fatal, c.fatal) << r.out;
  EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
}

// Opening shared by the three messages for a card not found in time. The cases wrap it in
// std::string because a pointer and a literal can't be joined with +.
const char* const cannot = "There is a problem with your channel source input file.  WADRO cannot\n";

// In the shared count, each POINT lies only 5000 stray items after the card before it, but the
// second comes after 10,000 in all and is refused. The input word is not searched for: it must
// follow the NRPDS count directly, so "inptu" fails at once. Date parts missing at the end of the
// file are printed as 0. Node 4 is refused on link 1, which has 3 nodes, though link 2 has a node
// 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadChanPointFiles,
    testing::Values(
        point_bad_case{"NUMPT after 10,000 stray items", stray_items(10000) + "NUMPT 0\nNRPDS 0\n", 0, 1,
                 std::string(cannot) + "find the first card.  Check the format of your channel source file\n\n"},
        point_bad_case{"POINT searches share the 10,000 items",
                 "NUMPT 2\n" + stray_items(5000) + "POINT 1 1 1 0 0\n" + stray_items(5000) + "POINT 2 1 1 0 0\n", 0, 1,
                 std::string(cannot) +
                     "find the point source location card.  Check the format of your channel source file\n\n"},
        point_bad_case{"NRPDS after 10,000 stray items", "NUMPT 0\n" + stray_items(10000) + "NRPDS 0\n", -1, 1,
                 std::string(cannot) +
                     "find the number of timed changes to your point inputs.  Check the format of your channel "
                     "source file\n\n"},
        point_bad_case{"input word misspelt", "NUMPT 0\nNRPDS 1\ninptu 2004 7 15 14 0\n", -1, 0,
                 "has \"inptu\" where the word \"input\""},
        point_bad_case{"end of the file in the input line", "NUMPT 0\nNRPDS 1\nINPUT 2004 7\n", -1, 0,
                 "\n last year 2004 last month 7 last day 0 last hour 0 last minute 0 \n"},
        point_bad_case{"end of the file before the input line", "NUMPT 0\nNRPDS 2\n", -1, 0,
                 "\n last year 0 last month 0 last day 0 last hour 0 last minute 0 \n"},
        point_bad_case{"end of the file right after NRPDS", "NUMPT 0\nNRPDS", -1, 0, ""},
        point_bad_case{"end of the file before NUMPT", "points of the east branch\n", -1, 0, ""},
        point_bad_case{"end of the file in a point's values", "NUMPT 1\nPOINT 1 1 2.0 0.5\n", -1, 0, ""},
        point_bad_case{"a word for a discharge", "NUMPT 1\nPOINT 1 1 lots 0 0\n", -1, 0, "has \"lots\" where a point's"},
        point_bad_case{"node 0", "NUMPT 1\nPOINT 0 1 1 0 0\nNRPDS 0\n", 0, 1,
                 "point 1 of the channel point source file"},
        point_bad_case{"node past its link", "NUMPT 2\nPOINT 1 1 1 0 0\nPOINT 4 1 1 0 0\nNRPDS 0\n", 0, 1,
                 "point 2 of the channel point source file"},
        point_bad_case{"link 0", "NUMPT 1\nPOINT 1 0 1 0 0\nNRPDS 0\n", 0, 1, "names node 1 of link 0"},
        point_bad_case{"link past the network", "NUMPT 1\nPOINT 1 3 1 0 0\nNRPDS 0\n", 0, 1,
                 "names node 1 of link 3, which is not a node of the channel network (2 links)"}),
    [](const testing::TestParamInfo<point_bad_case>& info) { return "case" + std::to_string(info.index); });

}  // namespace
