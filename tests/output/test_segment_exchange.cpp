/*
 * Checks how water crossing segment edges is gathered and written as one row per interval. A map
 * gives each cell a segment number, with 0 for none, and an optional list ties link nodes to
 * segments. Setup validates both before any flow is taken; accumulation then adds face and node
 * flows step by step, and a write turns the sums into means and starts them again. The fixture
 * supplies a four-cell row and a captured setup call, while the last test starts from a map file
 * through q3_start.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "output/segment_exchange.h"
#include "tests/output/output_test_support.h"
#include "tests/support/stdout_capture.h"

namespace {

class SegmentExchange : public testing::Test {
 protected:
  // Four cells in a row; cells 3 and 4 lie in segments 2 and 3.
  q3_data data(const std::string& node_list = "") {
    q3_data q;
    q.segment_flow_on = 1;
    // Cell arrays count from 1, so slot 0 is a filler; cells 1 and 2 carry 0 and belong to no
    // segment.
    q.seg_map = {0, 0, 0, 2, 3};
    q.segment_flow_path = dir_.file("segflows.txt");
    // An empty list leaves the node path unset, so setup runs on the map alone.
    if (!node_list.empty()) {
      write_file(dir_.file("nodes.txt"), node_list);
      q.nodes_to_segs_path = dir_.file("nodes.txt");
    }
    return q;
  }
  int setup(q3_data& q, std::string* out = nullptr) {
    testing::internal::CaptureStdout();
    const int result = q3_setup_segments(q, 4, 2, nodes_);
    const std::string text = testing::internal::GetCapturedStdout();
    if (out != nullptr) *out = text;
    return result;
  }
  output_test_folder dir_;
  std::vector<int> nodes_ = {0, 3, 2};  // link 1 has 3 nodes, link 2 has 2
};

TEST_F(SegmentExchange, FlowsAcrossTheSegmentEdgeAreMeanedPerInterval) {
  q3_data q = data("2\n1 3 2\n2 2 3\n");
  ASSERT_EQ(setup(q), 0);
  EXPECT_EQ(q.num_nodes, 2);
  // Right faces: 1->2 (outside both), 2->3 (into segment 2), 3->4 (both inside).
  const std::vector<int> right = {0, 2, 3, 4, 0};
  const std::vector<int> below = {0, 0, 0, 0, 0};
  // Only the 2->3 face counts: 7.0 joins two cells outside, 9.0 two cells inside, and -1.5 adds
  // its magnitude, 1.5, to segment 2.
  const std::vector<double> fx = {0.0, 7.0, -1.5, 9.0, 0.0};  // m3/s
  const std::vector<double> fy = {0.0, 0.0, 0.0, 0.0, 0.0};
  block_2d<double> qp;
  qp.reset(3, 2);
  // Indexed by node and then link, the reverse of the list's link, node, segment order. The
  // magnitude counts here too, so segment 2 gets 1.5 + 0.5 = 2.0 per step.
  qp[3][1] = -0.5;
  qp[2][2] = 2.0;
  q3_accumulate_flows(q, fx, fy, 4, right, below, 1, qp);
  // A second equal step brings segment 2 to 4.0, and the row must show the mean, 2.00.
  q3_accumulate_flows(q, fx, fy, 4, right, below, 1, qp);
  q3_write_flows(q, 187.25);
  // With the flag at 0 the node flows are left out: segment 2 keeps the face's 1.50 and segment 3
  // falls to 0.00.
  q3_accumulate_flows(q, fx, fy, 4, right, below, 0, qp);
  // Row times count from the first row, which is 1.000, so 187.5 comes out as 1.250.
  q3_write_flows(q, 187.5);
  q3_free(q);
  EXPECT_EQ(read_file(dir_.file("segflows.txt")),
            "   jday   2         3         \n"
            "1.000     2.00      2.00      \n"
            "1.250     1.50      0.00      \n");
}

// Segment numbers are names, not sizes: a number near the int limit costs
// no more than a small one, and the columns keep their rising order.
TEST_F(SegmentExchange, LargeSegmentNumbersSizeNothing) {
  q3_data q = data("1\n1 3 2000000000\n");
  q.seg_map = {0, 0, 2000000000, 7, 2000000000};
  ASSERT_EQ(setup(q), 0);
  // Two distinct segments, 7 and 2000000000, need three entries, whatever their numbers are.
  EXPECT_EQ(q.accum.size(), 3u);
  const std::vector<int> right = {0, 2, 3, 4, 0};
  const std::vector<int> below = {0, 0, 0, 0, 0};
  const std::vector<double> fx = {0.0, 4.0, 1.0, 0.0, 0.0};  // 1->2 enters the big one, 2->3 both inside
  const std::vector<double> fy = {0.0, 0.0, 0.0, 0.0, 0.0};
  block_2d<double> qp;
  qp.reset(3, 2);
  // The face's 4.0 and this 0.5 make 4.50; the flow between the two segments enters neither
  // column, so segment 7 stays at 0.00.
  qp[3][1] = 0.5;
  q3_accumulate_flows(q, fx, fy, 4, right, below, 1, qp);
  q3_write_flows(q, 10.0);
  q3_free(q);
  EXPECT_EQ(read_file(dir_.file("segflows.txt")),
            "   jday   7         2000000000  \n"
            "1.000     0.00      4.50      \n");
}

TEST_F(SegmentExchange, NoSegmentsWarns95) {
  q3_data q = data("1\n1 1 2\n");
  q.seg_map = {0, 0, 0, 0, 0};
  std::string out;
  // The error record is global and keeps its value between tests, so it is cleared before its code
  // is checked.
  global_error = error_record{};
  EXPECT_EQ(setup(q, &out), -1);  // the listed segment is not in the map
  EXPECT_NE(out.find("Warning: There are no segments in the Q3 segment map.\n"), std::string::npos);
  EXPECT_EQ(global_error.code, 97);
}

TEST_F(SegmentExchange, NothingAnywhereWarns96) {
  q3_data q = data();
  q.seg_map = {0, 0, 0, 0, 0};
  std::string out;
  // With no segments and no listed nodes, setup warns but still succeeds, and creates no flow
  // file.
  EXPECT_EQ(setup(q, &out), 0);
  EXPECT_NE(out.find("Warning: The WADRO to Q3 internal segment flux option is turned on\n"), std::string::npos);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("segflows.txt")));
}

TEST_F(SegmentExchange, BadListEntriesAre97) {
  // In turn: link 5 of 2, node 4 of a 3-node link, segment 0, and segments 1 and 9, which no cell
  // carries.
  for (const char* list : {"1\n5 1 2\n", "1\n1 4 2\n", "1\n1 1 0\n", "1\n1 1 1\n", "1\n1 1 9\n"}) {
    SCOPED_TRACE(list);
    global_error = error_record{};
    q3_data q = data(list);
    EXPECT_EQ(setup(q), -1);
    EXPECT_EQ(global_error.code, 97);
  }
}

TEST_F(SegmentExchange, CountOutOfRangeIsRefused) {
  // The first line is the entry count: -1 is refused, and so is 3 with only two entries behind it.
  for (const char* list : {"-1\n1 1 2\n", "3\n1 1 2\n2 1 3\n"}) {
    SCOPED_TRACE(list);
    global_error = error_record{};
    q3_data q = data(list);
    std::string out;
    EXPECT_EQ(setup(q, &out), -1);
    EXPECT_EQ(global_error.code, 4000);
    EXPECT_NE(out.find("link-node to segment file"), std::string::npos);
  }
}

TEST_F(SegmentExchange, NegativeSegmentNumberInTheMapIsRefused) {
  q3_data q = data();
  q.seg_map = {0, 0, -2, 2, 3};
  std::string out;
  EXPECT_EQ(setup(q, &out), -1);
  EXPECT_EQ(global_error.code, 4000);
  EXPECT_NE(out.find("gives cell 2 the segment number -2"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("segflows.txt")));
}

TEST_F(SegmentExchange, UnopenableFlowFileIs98) {
  // A directory already holding the file's name makes opening it for writing fail.
  std::filesystem::create_directory(dir_.file("segflows.txt"));
  q3_data q = data();
  EXPECT_EQ(setup(q), -1);
  EXPECT_EQ(global_error.code, 98);
  EXPECT_EQ(global_error.file_path, dir_.file("segflows.txt"));
}

}  // namespace

namespace {

TEST(SegmentExchangeStart, ReadsTheSegmentMapFromTheCards) {
  output_test_folder dir;
  auto m = small_grid_model(1, 4);
  write_file(dir.file("segs.map"), "north: 10\nsouth: 0\neast: 40\nwest: 0\nrows: 1\ncols: 4\n0 0 2 3\n");
  m->run_params.q3_fluxes_on = 1;
  m->run_params.q3_segment_map = dir.file("segs.map");
  m->run_params.q3_segment_fluxes = dir.file("flows.txt");
  stdout_of([&] { EXPECT_EQ(q3_start(*m), 0); });
  EXPECT_EQ(m->q3.max_segment, 3);
  EXPECT_EQ(m->q3.seg_map, (std::vector<int>{0, 0, 0, 2, 3}));
  q3_free(m->q3);
  // No step was accumulated, so the file holds the column heading alone.
  EXPECT_EQ(read_file(dir.file("flows.txt")), "   jday   2         3         \n");
}

}  // namespace
