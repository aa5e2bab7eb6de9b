#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "channel/chan_point_step.h"
#include "channel/channel_steps.h"
#include "channel/routing_state.h"
#include "core/errors.h"
#include "core/julian.h"
#include "run/model.h"
#include "run/setup_steps.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double minutes = 1.0 / 1440.0;

// Two links of 3 and 4 nodes; positions are link * 5 + node. The point
// file is loaded as the start-up does; the clock starts at 31 December
// 1999, 00:00 with 10-minute steps.
class ChanPointStep : public testing::Test {
 protected:
  ~ChanPointStep() override { global_error = error_record{}; }

  std::string load(const std::string& text) {
    write_file(dir_.file("points.txt"), text);
    m_->num_links = 2;
    m_->max_nodes = 4;
    m_->nodes_dim = 5;
    m_->linknode_size = 15;
    m_->nx = {0, 3, 4, 0};
    m_->chan_point_input = dir_.file("points.txt");
    m_->start_time = julian_date(1999, 12, 31, 0, 0, 0.0);
    m_->current_time = m_->start_time;
    m_->step_days = 10.0 * minutes;
    global_error = error_record{};
    return stdout_of([&] { load_chan_point_sources(*m_); });
  }

  // Steps the clock to minute t of the run and runs the point-source step.
  std::string step_to(int t) {
    m_->current_time = m_->start_time + t * minutes;
    return stdout_of([&] { chan_point_source_step(*m_); });
  }

  double flow(int link, int node) const { return m_->chan_pt_flow[static_cast<std::size_t>(link * 5 + node)]; }

  temp_dir dir_;
  std::unique_ptr<model> m_ = std::make_unique<model>();
};

// Two points, three timed changes (the first dated with year 99): each
// block comes in at the step within one step of its date, and after the
// last period the last values stay, whatever follows in the file.
TEST_F(ChanPointStep, FlowsSwitchAtTheirDatesAndKeepTheLastBlock) {
  const std::string out = load(
      "NUMPT 2\nPOINT 2 1 1.0\nPOINT 4 2 10.0\nNRPDS 3\n"
      "INPUT 99 12 31 1 3\n2.0\n20.0\n"
      "input 1999 12 31 2 3\n3.0 30.0\n"
      "Input 1999 12 31 3 3\n4.0 40.0\n"
      "INPUT 1999 12 31 4 3\n5.0 50.0\n");
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(m_->chan_pt_on, 1);
  EXPECT_EQ(m_->chan_pt_num_points, 2);
  EXPECT_EQ(m_->chan_pt_num_periods, 3);
  EXPECT_DOUBLE_EQ(m_->chan_pt_next_time, julian_date(1999, 12, 31, 1, 3, 0.0));

  struct expected {
    int minute;
    double link1, link2;
  };
  const expected table[] = {{0, 1.0, 10.0},   {50, 1.0, 10.0},  {60, 2.0, 20.0},  {110, 2.0, 20.0},
                            {120, 3.0, 30.0}, {170, 3.0, 30.0}, {180, 4.0, 40.0}, {240, 4.0, 40.0},
                            {300, 4.0, 40.0}, {360, 4.0, 40.0}};
  int t = 0;
  for (const expected& e : table) {
    for (; t <= e.minute; t += 10) {
      const std::string printed = step_to(t);
      ASSERT_EQ(global_error.fatal, 0) << printed;
    }
    EXPECT_DOUBLE_EQ(flow(1, 2), e.link1) << e.minute;
    EXPECT_DOUBLE_EQ(flow(2, 4), e.link2) << e.minute;
  }
  EXPECT_EQ(m_->chan_pt_blocks_read, 3);
  EXPECT_EQ(m_->chan_pt_next_time, 0.0);
}

TEST_F(ChanPointStep, NoTimedChangesKeepTheFirstValues) {
  const std::string out = load("NUMPT 1\nPOINT 3 1 0.25\nNRPDS 0\nINPUT 1999 12 31 0 10\n7.0\n");
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(m_->chan_pt_next_time, 0.0);
  for (int t = 0; t <= 60; t += 10) step_to(t);
  EXPECT_DOUBLE_EQ(flow(1, 3), 0.25);
  EXPECT_EQ(m_->chan_pt_blocks_read, 0);
}

// Blocks dated before the step that reads them are overdue, not missed: a
// first date before the run start comes in at the first step, and blocks
// that fell due together are all read in that step, the latest in force.
struct overdue_case {
  const char* what;
  std::string dates;  // the three input lines' dates, year to minute
  int first_step;     // minute of the first step
  double link1, link2;
  int blocks_read;
  double next_time;   // after the first step
};

void PrintTo(const overdue_case& c, std::ostream* os) { *os << c.what; }

class OverdueChanPointBlocks : public ChanPointStep, public testing::WithParamInterface<overdue_case> {};

TEST_P(OverdueChanPointBlocks, AreReadInOrderAtTheFirstStep) {
  const overdue_case& c = GetParam();
  std::string text = "NUMPT 2\nPOINT 2 1 1.0\nPOINT 4 2 10.0\nNRPDS 3\n";
  std::string dates = c.dates;
  const double values[3][2] = {{2.0, 20.0}, {3.0, 30.0}, {4.0, 40.0}};
  for (int b = 0; b < 3; ++b) {
    const std::size_t cut = dates.find(';');
    text += "INPUT " + dates.substr(0, cut) + "\n" + std::to_string(values[b][0]) + " " +
            std::to_string(values[b][1]) + "\n";
    dates = cut == std::string::npos ? "" : dates.substr(cut + 1);
  }
  const std::string out = load(text);
  ASSERT_EQ(global_error.fatal, 0) << out;
  const std::string printed = step_to(c.first_step);
  ASSERT_EQ(global_error.fatal, 0) << printed;
  EXPECT_DOUBLE_EQ(flow(1, 2), c.link1);
  EXPECT_DOUBLE_EQ(flow(2, 4), c.link2);
  EXPECT_EQ(m_->chan_pt_blocks_read, c.blocks_read);
  EXPECT_DOUBLE_EQ(m_->chan_pt_next_time, c.next_time);
  // Later steps neither read again nor change what is in force.
  for (int t = c.first_step + 10; t <= 600; t += 10) step_to(t);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_EQ(m_->chan_pt_blocks_read, 3);
  EXPECT_DOUBLE_EQ(flow(1, 2), 4.0);
  EXPECT_DOUBLE_EQ(flow(2, 4), 40.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverdueChanPointBlocks,
    testing::Values(
        overdue_case{"first date before the start", "1999 12 30 12 0;1999 12 31 1 3;1999 12 31 2 3", 0, 2.0, 20.0, 1,
                     julian_date(1999, 12, 31, 1, 3, 0.0)},
        overdue_case{"two dates before the start", "1999 12 30 12 0;1999 12 30 18 0;1999 12 31 2 3", 0, 3.0, 30.0, 2,
                     julian_date(1999, 12, 31, 2, 3, 0.0)},
        overdue_case{"all dates passed by a late first step", "1999 12 31 1 3;1999 12 31 2 3;1999 12 31 3 3", 200,
                     4.0, 40.0, 3, 0.0}),
    [](const testing::TestParamInfo<overdue_case>& info) { return "case" + std::to_string(info.index); });

// A point on a link whose routing adds no point inflow is refused at
// start-up, naming the point, the link and its kind; a channel link is not.
TEST_F(ChanPointStep, PointsOnlyOnRoutedChannelLinks) {
  struct link_case {
    int type;
    const char* kind;  // null: accepted
  };
  const link_case cases[] = {{link_trapezoid, nullptr},
                             {link_breakpoint | link_overbank, nullptr},
                             {link_lake, "a lake link"},
                             {link_structure, "a structure link"},
                             {link_trapezoid | link_captured, "a link captured by a lake"}};
  for (const link_case& c : cases) {
    m_ = std::make_unique<model>();
    m_->ltype = {0, link_trapezoid, c.type, 0};
    const std::string out = load("NUMPT 2\nPOINT 2 1 1.0\nPOINT 4 2 10.0\nNRPDS 0\n");
    if (c.kind == nullptr) {
      EXPECT_EQ(global_error.fatal, 0) << out;
      continue;
    }
    EXPECT_EQ(global_error.fatal, 1) << c.kind;
    EXPECT_NE(out.find("point 2 of the channel point source file " + dir_.file("points.txt") +
                       " is on node 4 of link 2, " + c.kind),
              std::string::npos)
        << out;
  }
}

struct bad_block {
  const char* what;
  std::string blocks;  // what follows the first input line
};

void PrintTo(const bad_block& c, std::ostream* os) { *os << c.what; }

class BadChanPointBlocks : public ChanPointStep, public testing::WithParamInterface<bad_block> {};

// A later block that ends early or whose input word is wrong stops the run
// when it comes due (the sources would otherwise freeze silently).
TEST_P(BadChanPointBlocks, StopTheRunWhenDue) {
  const std::string out = load("NUMPT 1\nPOINT 1 1 1.0\nNRPDS 2\nINPUT 1999 12 31 0 30\n" + GetParam().blocks);
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(step_to(10), "");
  EXPECT_EQ(global_error.fatal, 0);
  const std::string printed = step_to(30);
  EXPECT_NE(printed.find("Unexpected end of file in chan point input data file.\nCheck the format of the data file.\n"
                         "Program terminated."),
            std::string::npos)
      << printed;
  EXPECT_EQ(global_error.fatal, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadChanPointBlocks,
                         testing::Values(bad_block{"input word misspelt", "2.0\ninptu 1999 12 31 1 0\n3.0\n"},
                                         bad_block{"no next input line", "2.0\n"},
                                         bad_block{"no values", ""}),
                         [](const testing::TestParamInfo<bad_block>& info) {
                           return "case" + std::to_string(info.index);
                         });

}  // namespace
