/*
 * Runs the link-node writers on a network of a channel link, a lake and a structure, and compares
 * the text they produce. Some tests open series files on the model, set step_count and call
 * write_time_series, which decides whether a block is due; others call the block, header and
 * constituent writers directly. Each link gives one line in a block: a node count with flag and
 * value pairs, -1 with a lake value, -2 with a structure value, or 0 with -999.999 where the
 * series has none.
 */
#include <gtest/gtest.h>

#include "output/link_node_out.h"
#include "output/map_writers.h"
#include "output/time_series_out.h"
#include "tests/output/output_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Two steps of 30 s make a TIME_STEP of 1 minute, and a run of 10 minutes gives NUM_TS 10. The
// date prints day first, though current_date holds the year first.
const char* const depth_header =
    "WADRO_LINKNODE_STREAM_DEPTH\n"
    "NUM_LINKS     3\n"
    "TIME_STEP     1\n"
    "NUM_TS        10\n"
    "START_TIME     5  6 2024  7  8  0\n";

struct LinkNodeOut : ::testing::Test {
  temp_dir dir;
  std::unique_ptr<model> m = std::make_unique<model>();
  void SetUp() override {
    // global_error outlives a single test, so it is cleared before and after each one to keep an
    // error from reaching the next.
    global_error = error_record{};
    three_link_network(*m);
    m->chan_explicit_on = 1;
    // A block is due on every second step; the step_count values in the tests rely on this.
    m->hyd_freq = 2;
    m->dt = 30.0;
    m->tot_time = 10;
    m->current_date[0] = 2024;
    m->current_date[1] = 6;
    m->current_date[2] = 5;
    m->current_date[3] = 7;
    m->current_date[4] = 8;
  }
  void TearDown() override { global_error = error_record{}; }
};

TEST_F(LinkNodeOut, HeaderAndBlocksOfTrapezoidLakeAndStructureLinks) {
  ASSERT_TRUE(file_open(m->chan_depth_file, dir.file("depth.lnd"), "w"));
  ASSERT_TRUE(file_open(m->chan_discharge_file, dir.file("flow.lnd"), "w"));
  ASSERT_TRUE(file_open(m->chan_velocity_file, dir.file("vel.lnd"), "w"));
  write_linknode_headers(*m);
  m->step_count = 2;
  write_time_series(*m);
  m->step_count = 3;  // not an output step
  write_time_series(*m);
  file_close(m->chan_depth_file);
  file_close(m->chan_discharge_file);
  file_close(m->chan_velocity_file);

  EXPECT_EQ(read_file(dir.file("depth.lnd")),
            std::string(depth_header) +
                "TS    0\n"
                "3   1  0.50000   1  1.25000   0  -999.999   \n"
                "-1 101.50000   \n"
                "0  -999.999   \n"
                "\n");
  // Flow has a value for the structure (0.75) and none for the lake; depth and velocity are the
  // other way round. All three files start at TS 0 in the same step, since a block in one series
  // does not advance the others.
  EXPECT_EQ(read_file(dir.file("flow.lnd")),
            "WADRO_LINKNODE_STREAM_FLOW\nNUM_LINKS     3\nTIME_STEP     1\nNUM_TS        10\n"
            "START_TIME     5  6 2024  7  8  0\n"
            "TS    0\n"
            "3   1  1.50000   1  2.00000   0  -999.999   \n"
            "0  -999.999   \n"
            "-2  0.75000   \n"
            "\n");
  // The second node's area is exactly 1e-7: its velocity is 0.
  EXPECT_EQ(read_file(dir.file("vel.lnd")),
            "WADRO_LINKNODE_STREAM_VELOCITY\nNUM_LINKS     3\nTIME_STEP     1\nNUM_TS        10\n"
            "START_TIME     5  6 2024  7  8  0\n"
            "TS    0\n"
            "3   1  0.50000   1  0.00000   0  -999.999   \n"
            "-1 101.50000   \n"
            "0  -999.999   \n"
            "\n");
  EXPECT_EQ(m->linknode_counts[0], 1);
}

TEST_F(LinkNodeOut, BlockNumbersCountPerSeries) {
  ASSERT_TRUE(file_open(m->chan_stage_file, dir.file("stage.lnd"), "w"));
  // Steps 2 and 4 are due and give blocks 0 and 1; a block 2 would mean that numbering followed
  // the step or that an extra step was written.
  for (int step = 1; step <= 4; ++step) {
    m->step_count = step;
    write_time_series(*m);
  }
  file_close(m->chan_stage_file);
  const std::string text = read_file(dir.file("stage.lnd"));
  EXPECT_NE(text.find("TS    0\n"), std::string::npos);
  EXPECT_NE(text.find("TS    1\n"), std::string::npos);
  EXPECT_EQ(text.find("TS    2\n"), std::string::npos);
}

TEST_F(LinkNodeOut, WithoutInitialNodeCountsTheLinkListsItsPresentNodes) {
  // With og_nx1 empty the link's line starts with 2 instead of 3 and has no -999.999 entry for the
  // node the lake covers.
  m->og_nx1.clear();
  file_object f;
  ASSERT_TRUE(file_open(f, dir.file("raw.lnd"), "w"));
  linknode_network net = channel_network_of(*m);
  // The block number 7 is printed as given. The lake keeps its 101.5 in ratio mode, undivided.
  ASSERT_TRUE(write_linknode_block(f, net, 7, m->yp, &m->bel, linknode_mode::ratio));
  file_close(f);
  // The ratio is a ratio (10.5 / 10, 11.25 / 10), not a difference.
  EXPECT_EQ(read_file(dir.file("raw.lnd")),
            "TS    7\n2   1  1.05000   1  1.12500   \n-1 101.50000   \n0  -999.999   \n\n");
}

TEST_F(LinkNodeOut, DifferenceOrRatioWithoutSecondArrayIsRefused) {
  file_object f;
  ASSERT_TRUE(file_open(f, dir.file("bad.lnd"), "w"));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(write_linknode_block(f, channel_network_of(*m), 0, m->yp, nullptr, linknode_mode::ratio));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("no second array"), std::string::npos);
  file_close(f);
  // The refusal comes before any output, so no partial block is left in the file.
  EXPECT_EQ(read_file(dir.file("bad.lnd")), "");
}

TEST(LinkNodeHeader, CountsAndKeywords) {
  // Interval of 2 x 30 s: one minute.
  EXPECT_EQ(linknode_time_step(2, 30.0), 1);
  EXPECT_EQ(linknode_num_ts(10, 2, 30.0), 10);
  // Interval under one minute: TIME_STEP 0, NUM_TS counted in seconds.
  EXPECT_EQ(linknode_time_step(1, 20.0), 0);
  EXPECT_EQ(linknode_num_ts(10, 1, 20.0), 30);
  // A frequency of 0 makes the interval 0, and the count is then 0 rather than a division by it.
  // The 30 above is 600 s over 20 s.
  EXPECT_EQ(linknode_num_ts(10, 0, 20.0), 0);
  EXPECT_STREQ(linknode_keyword(31), "WADRO_LINKNODE_STREAM_SED_FLUX");
  EXPECT_STREQ(linknode_keyword(29), "WADRO_LINKNODE_TOTAL_KJELDAHL_NITROGEN");
  EXPECT_EQ(linknode_keyword(32), nullptr);
  EXPECT_EQ(linknode_keyword(-1), nullptr);

  temp_dir dir;
  file_object f;
  ASSERT_TRUE(file_open(f, dir.file("h.lnd"), "w"));
  // 40 has no keyword, so the file begins directly at NUM_LINKS.
  write_linknode_header(f, 40, 2, 15, 15, 0, 0, 0, 0, 0);
  file_close(f);
  EXPECT_EQ(read_file(dir.file("h.lnd")),
            "NUM_LINKS     2\nTIME_STEP     15\nNUM_TS        15\nSTART_TIME     0  0    0  0  0  0\n");
}

TEST_F(LinkNodeOut, ConstituentSeriesFromTableAndFlatArray) {
  block_2d<double> mass;
  mass.reset(4, 4);
  mass[1][1] = 0.002;
  mass[2][1] = 0.004;
  mass[3][1] = 9.0;  // node 3 is taken over by the lake
  // The network holds pointers into the model, so m must outlive it.
  mass_conc_network net;
  net.num_links = 3;
  net.stride = 4;
  net.bound = &m->nx;
  net.og_nx1 = &m->og_nx1;
  net.ltype = &m->ltype;
  net.lake2link = &m->lake2link;
  net.lake_values = &m->lake_elev;
  net.num_lakes = 1;
  {
    mass_conc_output o;
    mass_conc_output_setup_int(o, linknode_mass, &mass, net);
    // For mass the factor multiplies: 0.002 prints as 2.00000. Node 3 would show as 9000 if it
    // were written.
    ASSERT_TRUE(mass_conc_output_open(o, dir.file("con"), ".chan", ".mass", 1000.0));
    write_linknode_values(o);
    EXPECT_EQ(o.counter, 1);
  }
  // Node 2 is the link's last present node (nx = 2) and keeps its value;
  // node 3, taken by the lake, is not written.
  EXPECT_EQ(read_file(dir.file("con.chan.mass")),
            "WADRO_LINKNODE_MASS\nNUM_LINKS     3\nTIME_STEP     15\nNUM_TS        15\n"
            "START_TIME     0  0    0  0  0  0\n"
            "TS    0\n"
            "3   1  2.00000   1  4.00000   0  -999.999   \n"
            "0  -999.999   \n"
            "-2  0.00000   \n"
            "\n");

  std::vector<double> flat(5 * 4, 0.0);
  flat[1 + 1 * 4] = 3000.0;  // node 1 of link 1
  mass_conc_output o;
  mass_conc_output_setup(o, linknode_concentration, &flat, net);
  // For concentration the same 1000 divides: 3000 prints as 3.00000.
  ASSERT_TRUE(mass_conc_output_open(o, dir.file("con"), ".chan", ".conc", 1000.0));
  write_linknode_values(o);
  file_close(o.file);
  EXPECT_NE(read_file(dir.file("con.chan.conc")).find("3   1  3.00000   1  0.00000   0  -999.999   \n"),
            std::string::npos);
}

TEST_F(LinkNodeOut, UnopenableConstituentFileReportsEveryStep) {
  mass_conc_output o;
  mass_conc_network net;
  net.num_links = 3;
  net.stride = 4;
  block_2d<double> t;
  t.reset(4, 4);
  mass_conc_output_setup_int(o, linknode_mass, &t, net);
  // plain is an ordinary file, so a path beneath it cannot be opened.
  write_file(dir.file("plain"), "x");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(mass_conc_output_open(o, dir.file("plain/x"), "", "", 1.0));
  write_linknode_values(o);
  write_linknode_values(o);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: unable to open file"), std::string::npos);
  // The block counter advances on each call even though no file is open.
  EXPECT_EQ(o.counter, 2);
}

}  // namespace
