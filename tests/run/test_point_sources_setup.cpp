/*
 * Runs the channel setup in load_chan_point_sources on small networks built by hand: the outlet's
 * fixed head, the point source file, the starting channel volume and the marking of channel cells.
 * Tests of the head and the point file start from network(), change a few fields and go through
 * load(), which resets global_error and returns the printed text. Two helpers of the setup,
 * set_outlet_head and finish_point_source_read, are also called directly. Links and nodes count
 * from 1, so element 0 of the arrays is a filler, and the node tables are indexed by node first
 * and link second.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/errors.h"
#include "core/julian.h"
#include "run/model.h"
#include "run/point_sources_setup.h"
#include "run/setup_steps.h"
#include "core/time_series.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// Two links: link 1 with 3 nodes, link 2 (the outlet link) with 4; the
// outlet is node 4 of link 2, its bed at 100 m.
std::unique_ptr<model> network() {
  auto m = std::make_unique<model>();
  m->num_links = 2;
  m->max_nodes = 4;
  m->nx = {0, 3, 4};
  m->yp.reset(6, 3);
  m->bel.reset(6, 3);
  m->bel[4][2] = 100.0;
  // Differs from the 101.5 that the boundary gives (bed 100 plus depth 1.5), so a test can tell
  // whether the head was applied or the old stage was left alone.
  m->yp[4][2] = 100.2;
  m->head_bound_on = 1;
  m->bound_depth = 1.5;
  return m;
}

// Resets the error record first, so the code and the fatal flag seen afterwards come from this
// call, even when a test loads twice.
std::string load(model& m) {
  global_error = error_record{};
  testing::internal::CaptureStdout();
  load_chan_point_sources(m);
  return testing::internal::GetCapturedStdout();
}

class PointSourceSetup : public testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a fatal record from one test does not reach the next.
  void TearDown() override { global_error = error_record{}; }
};

TEST_F(PointSourceSetup, HeadBoundWithoutSeriesHoldsTheOutletAtBedPlusDepth) {
  auto m = network();
  load(*m);
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_DOUBLE_EQ(m->yp[4][2], 101.5);
  EXPECT_DOUBLE_EQ(m->chan_depth[4][2], 1.5);
  EXPECT_EQ(m->yp[3][1], 0.0);  // nothing else moves
  // The head boundary alone brings this count to 1, with no point file given.
  EXPECT_EQ(m->gw_chan_count, 1);
}

TEST_F(PointSourceSetup, BoundarySeriesGivesTheDepthAtTheCurrentTime) {
  auto m = network();
  const double t0 = julian_date(2004, 7, 15, 0, 0, 0.0);
  time_series* ts = new_time_series(m->series);
  ts->name = "OutletStage";
  ts->times = {t0, t0 + 1.0};
  ts->values = {1.0, 3.0};
  ts->count = 2;
  m->bound_ts_on = 1;
  m->bound_ts = "OutletStage";
  // A quarter of the way between the depths 1.0 and 3.0, which gives 1.0 + 0.25 x 2.0 = 1.5. At
  // 0.75 below, the same line gives 2.5 and so a stage of 102.5.
  m->current_time = t0 + 0.25;
  load(*m);
  EXPECT_EQ(m->bound_series, ts);
  EXPECT_DOUBLE_EQ(m->bound_depth, 1.5);
  EXPECT_DOUBLE_EQ(m->yp[4][2], 101.5);
  // Later in the run the channel code refreshes the boundary.
  m->current_time = t0 + 0.75;
  // load() has to come first, as it finds the series by name and leaves it in bound_series.
  EXPECT_EQ(set_outlet_head(*m), 0);
  EXPECT_DOUBLE_EQ(m->yp[4][2], 102.5);
  EXPECT_DOUBLE_EQ(m->chan_depth[4][2], 2.5);
}

TEST_F(PointSourceSetup, UnknownBoundarySeriesIsCode127NamingIt) {
  auto m = network();
  m->bound_ts_on = 1;
  m->bound_ts = "NoSuchStage";
  load(*m);
  EXPECT_EQ(global_error.code, 127);
  EXPECT_EQ(global_error.file_kind, "NoSuchStage");
  EXPECT_EQ(error_message_text(global_error),
            "Error: Stream head boundary time series (NoSuchStage) can not be found. Check project file.\n");
  // The stage is still the starting one, so the failed lookup ends the boundary setup before any
  // head is applied.
  EXPECT_DOUBLE_EQ(m->yp[4][2], 100.2);
  EXPECT_EQ(m->gw_chan_count, 0);
}

TEST_F(PointSourceSetup, HeadBoundWithoutChannelNetworkIsAClearError) {
  for (int links : {0, 3}) {  // no links; a link count beyond the node table
    auto m = network();
    // nx has three elements, for indices 0 to 2, so with 3 links the outlet link would be read
    // past its end; this has to be caught before the lookup.
    m->num_links = links;
    const std::string out = load(*m);
    EXPECT_EQ(global_error.fatal, 1) << links;
    EXPECT_NE(out.find("HEAD_BOUND needs the channel network's outlet node"), std::string::npos) << out;
  }
}

TEST_F(PointSourceSetup, EmptyPointInputAllocatesNothing) {
  auto m = network();
  // The boundary would raise gw_chan_count by itself, so it is switched off to let the count show
  // the effect of the point input.
  m->head_bound_on = 0;
  m->linknode_size = 15;
  const std::string out = load(*m);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(m->chan_pt_flow.empty());
  EXPECT_TRUE(m->chan_point_address.empty());
  EXPECT_TRUE(m->chan_point_conc.empty());
  EXPECT_EQ(m->chan_pt_on, 0);
  EXPECT_EQ(m->gw_chan_count, 0);
}

TEST_F(PointSourceSetup, MissingPointFileGivesTwoLinesAndTheRunGoesOn) {
  temp_dir dir;
  auto m = network();
  m->head_bound_on = 0;
  m->linknode_size = 15;
  m->chan_point_input = dir.file("points.txt");
  const std::string out = load(*m);
  const std::string lines = "Can't open " + dir.file("points.txt") +
                            " to read channel point source input file \n"
                            "There will be no point inputs to the channel file \n";
  // Stops the test before the subtraction below could wrap around to a huge unsigned position,
  // where substr would throw.
  ASSERT_GE(out.size(), lines.size());
  EXPECT_EQ(out.substr(out.size() - lines.size()), lines);
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_TRUE(m->chan_pt_flow.empty());
  EXPECT_EQ(m->chan_pt_on, 0);
  EXPECT_EQ(m->gw_chan_count, 0);
}

TEST_F(PointSourceSetup, PointFileSizesThePointArrays) {
  temp_dir dir;
  write_file(dir.file("points.txt"), "NUMPT 0\nNRPDS 0\n");
  auto m = network();
  m->head_bound_on = 0;
  m->linknode_size = 15;
  m->chan_con_trans = 1;
  m->num_contam = 2;
  m->chan_point_input = dir.file("points.txt");
  load(*m);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_EQ(m->chan_pt_on, 1);
  EXPECT_EQ(m->gw_chan_count, 1);
  // The two flow and address arrays get linknode_size + 2 elements, 15 + 2 = 17, while the
  // concentrations get one row per constituent and exactly 15 columns.
  EXPECT_EQ(m->chan_pt_flow.size(), 17u);
  EXPECT_EQ(m->chan_point_address.size(), 17u);
  EXPECT_EQ(m->chan_point_conc.rows(), 2);
  EXPECT_EQ(m->chan_point_conc.cols(), 15);
  EXPECT_NE(m->chan_point_file.file, nullptr);
}

// Without channel constituent transport there is no table for the
// concentrations: they are read past and dropped, and the points after them
// are still found.
TEST_F(PointSourceSetup, ConcentrationsWithoutAChannelTableAreReadAndDropped) {
  temp_dir dir;
  // Each point gives two position numbers, a flow and two concentrations. With nodes_dim 5 the
  // address is the second number times 5 plus the first: 1 x 5 + 2 = 7 and 2 x 5 + 3 = 13. If 7
  // and 8 were not read past, the second POINT would not be found.
  write_file(dir.file("points.txt"), "NUMPT 2\nPOINT 2 1 1.5 7 8\nPOINT 3 2 0.5 9 10\nNRPDS 1\nINPUT 2004 7 15 13 30\n");
  auto m = network();
  m->head_bound_on = 0;
  m->linknode_size = 15;
  m->nodes_dim = 5;
  m->num_contam = 2;
  m->chan_point_input = dir.file("points.txt");
  const std::string out = load(*m);
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_TRUE(m->chan_point_conc.empty());
  EXPECT_EQ(m->chan_pt_num_points, 2);
  EXPECT_EQ(m->chan_point_address[1], 7);
  EXPECT_EQ(m->chan_point_address[2], 13);
  EXPECT_DOUBLE_EQ(m->chan_pt_flow[7], 1.5);
  EXPECT_DOUBLE_EQ(m->chan_pt_flow[13], 0.5);
  EXPECT_DOUBLE_EQ(m->chan_pt_next_time, julian_date(2004, 7, 15, 13, 30, 0.0));
}

TEST_F(PointSourceSetup, ReaderResultSetsTheNextTimeOrEndsTheRun) {
  auto m = network();
  const int date[5] = {2004, 7, 15, 13, 30};
  global_error = error_record{};
  finish_point_source_read(*m, 1, date);
  EXPECT_DOUBLE_EQ(m->chan_pt_next_time, julian_date(2004, 7, 15, 13, 30, 0.0));
  EXPECT_EQ(global_error.fatal, 0);

  const std::string out = stdout_of([&] { finish_point_source_read(*m, -1, date); });
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the output and leaves any later text open.
  EXPECT_EQ(out.rfind("Unexpected end of file in chan point data file.\nCheck the format of the data file.\n"
                      "Program terminated.",
                      0),
            0u)
      << out;
  EXPECT_EQ(global_error.fatal, 1);
}

TEST_F(PointSourceSetup, InitialChannelVolumeLeavesOutLakesStructuresAndOverbankLinks) {
  auto m = std::make_unique<model>();
  m->num_links = 5;
  m->chan_explicit_on = 1;
  m->nx = {0, 2, 1, 1, 1, 1};
  m->dx = {0.0, 10.0, 20.0, 30.0, 40.0, 50.0};
  // Links 4 and 5 share the value 128 and differ in the 8, so it is the 8 that keeps a link out of
  // the volume. Counting link 4 would add 2 x 40 = 80.
  m->ltype = {0, 4, 32, 64, 128 | 8, 128};  // channel, lake, structure, overbank, plain 128
  m->area.reset(3, 6);
  // Fills a second node on the one-node links too, so a sum that ignored nx would come out too
  // large.
  for (int link = 1; link <= 5; ++link)
    for (int node = 1; node <= 2; ++node) m->area[node][link] = 2.0;
  load(*m);
  // Link 1: 2 nodes x 2 m2 x 10 m; link 5: 2 m2 x 50 m.
  EXPECT_DOUBLE_EQ(m->vol_channel_init, 140.0);
}

TEST_F(PointSourceSetup, NonOrthogonalChannelsMarkTheirCells) {
  auto m = std::make_unique<model>();
  m->num_cells = 6;
  m->non_ortho_on = 1;
  m->sed.soil_erosion = 1;
  // Link 1 has two cells, 2 and 6, and link 2 has one, 5. The expected vector has num_cells + 1 =
  // 7 elements with 1 at those three places.
  m->gst_ncellsingrid = {0, 2, 1};
  m->gst_gnum.reset(2, 2);
  m->gst_gnum[1][1] = 2;
  m->gst_gnum[1][2] = 5;
  m->gst_gnum[2][1] = 6;
  load(*m);
  EXPECT_EQ(m->channel_cells, (std::vector<int>{0, 0, 1, 0, 0, 1, 1}));

  // A grid cell number outside the watershed is refused.
  m->gst_gnum[2][1] = 7;
  const std::string out = load(*m);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("names grid cell 7"), std::string::npos) << out;
}

}  // namespace
