/*
 * Checks the text that write_time_series appends to each kind of series file. Each test fills a
 * model by hand, opens only the files it is about, calls the writer for one or more steps, closes
 * the files and compares them whole, so column widths and blanks count as much as values. Rows
 * appear on steps that are multiples of hyd_freq, while interval sums build up on the steps
 * between and are averaged when the row is written. The run's switches choose the time column and
 * the unit, with 1 m3/s taken as 35.314667 cfs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "output/link_node_out.h"
#include "output/segment_exchange.h"
#include "output/time_series_out.h"
#include "tests/output/output_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// One outlet run and the exact line it must give. long_term selects the decimal year,
// strict_julian the Julian day, and with both at 0 the time is in event minutes.
struct outlet_case {
  const char* label;
  int long_term;
  int strict_julian;
  int cfs;
  const char* line;
};

TEST(OutletHydrograph, LinesForEveryTimeColumnAndUnit) {
  // 1.23456 m3/s is 43.598 cfs. Decimal-year lines carry four decimals for the discharge where the
  // others carry three, hence 1.2346 against 1.235. The year fraction 0.16535747 is 87150 of
  // 527040 minutes, that is 60 * 1440 + 750.
  const outlet_case cases[] = {
      {"event minutes, m3/s", 0, 0, 0, "   12.50     1.235\n"},
      {"event minutes, cfs", 0, 0, 1, "   12.50     43.598\n"},
      {"Julian day, m3/s", 0, 1, 0, "2451545.25000000     1.235\n"},
      {"Julian day, cfs", 0, 1, 1, "2451545.25000000     43.598\n"},
      {"decimal year, m3/s", 1, 0, 0, "   2000.16535747      1.2346\n"},
      {"decimal year, cfs", 1, 0, 1, "   2000.16535747     43.5981\n"},
  };
  for (const outlet_case& c : cases) {
    SCOPED_TRACE(c.label);
    temp_dir dir;
    auto m = outlet_step_model(c.long_term, c.strict_julian, c.cfs);
    m->ov_outflow = 1.23456;
    ASSERT_TRUE(file_open(m->outlet_hydro_file, dir.file("outlet.otl"), "w"));
    write_time_series(*m);
    file_close(m->outlet_hydro_file);
    EXPECT_EQ(read_file(dir.file("outlet.otl")), c.line);
    EXPECT_EQ(m->hydro_line_count, 1);
  }
}

// The outlet sediment series without channel sediment: the outlet line's
// time and the step's outlet sediment volume over the time step (0.3 m3 in
// 30 s), in cubic feet with QOUT_CFS.
TEST(OutletSediment, LineOfTheOutletTimeAndTheStepsOutflow) {
  struct sediment_case {
    const char* label;
    int long_term;
    int strict_julian;
    int cfs;
    double volume;
    const char* line;
  };
  // 0.3 m3 over 30 s is 0.01 m3/s, and 0.01 * 35.314667 gives 0.35314667 cfs. A volume that is not
  // a number is written as zero, so the row keeps its columns.
  const sediment_case cases[] = {
      {"event minutes, m3/s", 0, 0, 0, 0.3, "     12.50000000     0.0100000000\n"},
      {"Julian day, cfs", 0, 1, 1, 0.3, "2451545.25000000     0.3531466700\n"},
      {"decimal year", 1, 0, 0, 0.3, "   2000.16535747     0.0100000000\n"},
      {"not a number", 0, 0, 0, std::nan(""), "     12.50000000     0.0000000000\n"},
  };
  for (const sediment_case& c : cases) {
    SCOPED_TRACE(c.label);
    temp_dir dir;
    auto m = outlet_step_model(c.long_term, c.strict_julian, c.cfs);
    m->dt = 30.0;
    m->sed.soil_erosion = 1;
    m->sed_params = std::make_unique<ov_sediment_record>();
    m->sed_params->outlet_step_volume = c.volume;
    ASSERT_TRUE(file_open(m->sed.outlet_sed_flux_file, dir.file("sed.otl"), "w"));
    write_time_series(*m);
    file_close(m->sed.outlet_sed_flux_file);
    EXPECT_EQ(read_file(dir.file("sed.otl")), c.line);
  }
}

TEST(OutletHydrograph, DecimalYearLeapRule) {
  // (year - 1900) divisible by 4: 1900 and 2000 both count 527040 minutes.
  EXPECT_DOUBLE_EQ(decimal_year(1900, 1, 0, 0), 1900.0 + 1440.0 / 527040.0);
  // Day 1 at 00:00 already counts 1440 minutes, because the day number is used without taking one
  // off. 527040 minutes make 366 days and 525600 make 365.
  EXPECT_DOUBLE_EQ(decimal_year(2000, 1, 0, 0), 2000.0 + 1440.0 / 527040.0);
  EXPECT_DOUBLE_EQ(decimal_year(2001, 1, 0, 0), 2001.0 + 1440.0 / 525600.0);
}

TEST(OutletHydrograph, OnlyOutputStepsWriteAndTheSixDigitCopyFollows) {
  temp_dir dir;
  auto m = std::make_unique<model>();
  m->hyd_freq = 2;
  m->sig_outlet_hydro_on = 1;
  ASSERT_TRUE(file_open(m->outlet_hydro_file, dir.file("o.otl"), "w"));
  ASSERT_TRUE(file_open(m->sig_outlet_hydro_file, dir.file("s.otl"), "w"));
  // With hyd_freq at 2 only steps 2 and 4 write, showing 0.5 * 2 = 1.0 and 0.5 * 4 = 2.0; steps 1
  // and 3 must leave no line.
  for (int step = 1; step <= 4; ++step) {
    m->step_count = step;
    m->elapsed_minutes = step;
    m->ov_outflow = 0.5 * step;
    write_time_series(*m);
  }
  file_close(m->outlet_hydro_file);
  file_close(m->sig_outlet_hydro_file);
  EXPECT_EQ(read_file(dir.file("o.otl")), "    2.00     1.000\n    4.00     2.000\n");
  EXPECT_EQ(read_file(dir.file("s.otl")), "    2.00     1.000000\n    4.00     2.000000\n");
  // The count goes up once per output step, not once per file: two here, though four lines were
  // written in all.
  EXPECT_EQ(m->hydro_line_count, 2);
}

TEST(LocationSeries, HydrographPointsLakesAndGroundwaterFlux) {
  temp_dir dir;
  auto m = std::make_unique<model>();
  three_link_network(*m);
  m->hyd_freq = 2;
  m->step_count = 2;
  m->elapsed_minutes = 30.0;
  m->in_hyd_location_on = 1;
  m->num_hydro_points = 2;
  // hnode and hlink are read as pairs from slot 1, here node 1 of link 1 and node 1 of link 3, and
  // the columns follow that order.
  m->hnode = {0, 1, 1};
  m->hlink = {0, 1, 3};
  m->lake_output_on = 1;
  m->lake_volume = {0.0, 2500.0};
  m->in_gwflux_location_on = 1;
  m->num_gwflux_points = 1;
  m->gwflink = {0, 1};
  m->gwfnode = {0, 2};
  // Node spacing is held per link, while av_qriv below is indexed by node and then link. The row
  // shows 0.3 / 2 * 10 = 1.5.
  m->dx = {0.0, 10.0, 0.0, 0.0};
  m->av_qriv.reset(4, 4);
  m->av_qriv[2][1] = 0.3;  // two steps accumulated
  ASSERT_TRUE(file_open(m->hyd_location_file, dir.file("h.txt"), "w"));
  ASSERT_TRUE(file_open(m->lake_output_file, dir.file("l.txt"), "w"));
  ASSERT_TRUE(file_open(m->gwflux_out_file, dir.file("g.txt"), "w"));
  write_time_series(*m);
  file_close(m->hyd_location_file);
  file_close(m->lake_output_file);
  file_close(m->gwflux_out_file);
  EXPECT_EQ(read_file(dir.file("h.txt")), "   30.00000000     1.500000     0.750000 \n");
  EXPECT_EQ(read_file(dir.file("l.txt")), "   30.00000000   101.500   2500.000 \n");
  // Average over the interval (0.3 / 2) times the node spacing; then cleared.
  EXPECT_EQ(read_file(dir.file("g.txt")), "   30.00000000     1.500000 \n");
  // The sum must be back at zero after the row, or this interval's flow would be counted again in
  // the next mean.
  EXPECT_EQ(m->av_qriv[2][1], 0.0);
}

}  // namespace

namespace {

TEST(PipeSeries, HeaderAndBlockPerSuperlink) {
  temp_dir dir;
  auto m = std::make_unique<model>();
  m->storm_sewer_on = 1;
  m->num_superlinks = 2;
  // A superlink's line covers one node more than its entry here: two for superlink 1 and three for
  // superlink 2. The line starts with that number, then gives each node's flow from
  // Q_node[node][superlink].
  m->superlink_cnodes = {0, 1, 2};
  m->Q_node.reset(4, 2);
  m->Q_node[1][1] = 0.25;
  m->Q_node[2][1] = 0.5;
  m->Q_node[3][2] = 1.0;
  m->hyd_freq = 1;
  m->dt = 60.0;
  m->tot_time = 30;
  m->step_count = 1;
  ASSERT_TRUE(file_open(m->pipe_flow_file, dir.file("p.lnd"), "w"));
  // Both calls write to the same open file, so the heading has to go first. The block that follows
  // is numbered from 0, although step_count is 1.
  write_linknode_headers(*m);
  write_time_series(*m);
  file_close(m->pipe_flow_file);
  EXPECT_EQ(read_file(dir.file("p.lnd")),
            "WADRO_LINKNODE_SUPERLINK_FLOW\nNUM_LINKS     2\nTIME_STEP     1\nNUM_TS        30\n"
            "START_TIME     0  0    0  0  0  0\n"
            "TS    0\n"
            "2   1  0.25000   1  0.50000   \n"
            "3   1  0.00000   1  0.00000   1  1.00000   \n"
            "\n");
}

// The storm-drain location series: one "%12.6lf " per listed superjunction
// and per listed superlink node (taken to its computational node when the
// pipes were refined), in cubic feet with QOUT_CFS.
TEST(PipeSeries, SuperjunctionAndSuperlinkNodeRows) {
  // One pipe run: cfs sets the unit, refined turns on the lookup from input nodes to computational
  // nodes, and the two strings are the rows expected in the junction and node files.
  struct superlink_case {
    const char* label;
    int cfs;
    int refined;
    const char* junctions;
    const char* nodes;
  };
  const superlink_case cases[] = {
      {"m3/s", 0, 0, "   12.50000000     0.125000     2.500000 \n", "   12.50000000     0.250000     1.000000 \n"},
      {"cfs", 1, 0, "   12.50000000     4.414333    88.286667 \n", "   12.50000000     8.828667    35.314667 \n"},
      {"refined pipes", 0, 1, "   12.50000000     0.125000     2.500000 \n",
       "   12.50000000     0.500000     1.000000 \n"},
  };
  for (const superlink_case& c : cases) {
    SCOPED_TRACE(c.label);
    temp_dir dir;
    auto m = outlet_step_model(0, 0, c.cfs);
    m->storm_sewer_on = 1;
    m->superlink_c_opt_on = c.refined;
    m->superlink_junc_flow_on = 1;
    m->num_sjunc_outputs = 2;
    // Columns follow this list, not the junction numbers: junction 3 gives 0.125, then junction 1
    // gives 2.5. Junction 2 is not listed, so its 9.0 must not appear.
    m->sjunc = {0, 3, 1};
    m->sjunc_inflow = {0.0, 2.5, 9.0, 0.125};
    m->superlink_node_flow_on = 1;
    m->num_sl_outputs = 2;
    m->sl_link = {0, 1, 2};
    // Paired with sl_link: node 1 of superlink 1, then node 3 of superlink 2, which read 0.25 and
    // 1.0 from Q_node when the pipes are not refined.
    m->sl_node = {0, 1, 3};
    m->Q_node.reset(4, 2);
    m->Q_node[1][1] = 0.25;
    m->Q_node[2][1] = 0.5;
    m->Q_node[3][2] = 1.0;
    // Filled in every case but used only in the refined one, where the first column becomes
    // Q_node[2][1] = 0.5 instead of 0.25. Node 3 of superlink 2 maps to itself, so its column
    // stays at 1.0.
    m->otc_node.reset(4, 2);
    m->otc_node[1][1] = 2;  // input node 1 of superlink 1 is computational node 2
    m->otc_node[3][2] = 3;
    ASSERT_TRUE(file_open(m->superlink_junc_flow_file, dir.file("j.txt"), "w"));
    ASSERT_TRUE(file_open(m->superlink_node_flow_file, dir.file("n.txt"), "w"));
    write_time_series(*m);
    file_close(m->superlink_junc_flow_file);
    file_close(m->superlink_node_flow_file);
    EXPECT_EQ(read_file(dir.file("j.txt")), c.junctions);
    EXPECT_EQ(read_file(dir.file("n.txt")), c.nodes);
  }
}

}  // namespace

namespace {

// Shared start for the cell series tests. GoogleTest builds a new object and calls SetUp for each
// test, so every test gets its own folder and model; hyd_freq and step_count of 1 make the first
// write an output step.
struct LocationFixture : ::testing::Test {
  temp_dir dir;
  std::unique_ptr<model> m = std::make_unique<model>();
  void SetUp() override {
    masked_grid(*m);
    m->hyd_freq = 1;
    m->step_count = 1;
    m->elapsed_minutes = 5.0;
  }
};

TEST_F(LocationFixture, SoilMoistureLayerPairsOfALongTermRun) {
  m->long_term = 1;
  m->strict_julian_date_on = 1;
  m->current_time = 2451545.5;
  m->soil_moist_acct = 1;
  m->in_theta_location_on = 1;
  m->num_theta_cells = 2;
  m->cell_loc = {0, 1, 2};
  m->top_layer_depth = 10.0;
  // Cell 1: 40 cm accounted, 2.5 cm of water on top, 6 cm below.
  // Cell 2: only 8 cm accounted, less than the top layer.
  m->unsat_depth = {0.0, 40.0, 8.0, 0.0, 0.0};
  // Cell 1 gives 2.5 / 10 = 0.25 for the top layer and 6 / (40 - 10) = 0.2 below. Cell 2 divides
  // by its 8 cm, not the full 10: 2.0 / 8 = 0.25, and with no lower layer its second value is the
  // filler 999.99.
  m->sm_storage_1 = {0.0, 2.5, 2.0, 0.0, 0.0};
  m->sm_storage_2 = {0.0, 6.0, 0.0, 0.0, 0.0};
  ASSERT_TRUE(file_open(m->theta_out_file, dir.file("t.txt"), "w"));
  write_time_series(*m);
  file_close(m->theta_out_file);
  EXPECT_EQ(read_file(dir.file("t.txt")),
            "2451545.50000000     0.250000     0.200000     0.250000   999.990000 \n");
}

TEST_F(LocationFixture, CellDepthAndDischargeColumns) {
  m->in_celldepdis_location_on = 1;
  m->num_cell_locations = 1;
  m->gnumlocater = {0, 3};
  m->ov_depth = {0.0, 0.0, 0.0, 0.125, 0.0};  // the depths of the step, a depth map due or not
  // The discharge column is the length of the two flow components: the square root of 0.3 squared
  // plus 0.4 squared is 0.5, or 17.657334 in cfs.
  m->ov_flow_x = {0.0, 0.0, 0.0, 0.3, 0.0};
  m->ov_flow_y = {0.0, 0.0, 0.0, 0.4, 0.0};
  ASSERT_TRUE(file_open(m->celldepdis_out_file, dir.file("c.txt"), "w"));
  write_time_series(*m);
  m->qout_cfs_on = 1;  // discharge in cfs, and no depth columns
  write_time_series(*m);
  file_close(m->celldepdis_out_file);
  EXPECT_EQ(read_file(dir.file("c.txt")),
            std::string("    5.00000000") + "     " + "    0.125000  " + "        " + "    0.500000  \n" +
                "    5.00000000" + "     " + "        " + "   17.657334  \n");
}

}  // namespace

namespace {

// The reservoir-model rows ride on the time-series step: segment flows are
// summed every step, and each output step writes the inflow line and one
// row of interval means. Face flows are discharges already (m3/s): the
// grid size (100 m here) does not enter.
TEST(ReservoirRows, InflowLineAndSegmentMeansOfEachInterval) {
  temp_dir dir;
  auto m = std::make_unique<model>();
  m->num_cells = 2;
  m->grid_size = 100.0;
  // 0 means no neighbour, so the face from cell 1 to cell 2 is the only one in this grid.
  m->rightcon = {0, 2, 0};
  m->belowcon = {0, 0, 0};
  m->ov_flow_x = {0.0, -3.0, 0.0};
  m->ov_flow_y = {0.0, 0.0, 0.0};
  // Points into the model's own run_params, so the pointer is valid just as long as the model is.
  m->q3_params = &m->run_params;
  ASSERT_TRUE(file_open(m->run_params.q3_input_file, dir.file("q3in.txt"), "w"));
  m->q3.segment_flow_on = 1;
  m->q3.seg_map = {0, 0, 4};  // cell 2 lies in segment 4
  m->q3.segment_flow_path = dir.file("q3seg.txt");
  // Setup has to come before the first step, as write_time_series adds to the segment sums even on
  // steps that write no row. No links and no node list are given, so only the face flow counts.
  ASSERT_EQ(q3_setup_segments(m->q3, 2, 0, {}), 0);
  m->hyd_freq = 2;
  m->day_of_year = 100;
  m->current_date[3] = 7;
  m->current_date[4] = 0;
  // Steps 2 and 4 write. The segment rows hold the means (1 + 2) / 2 = 1.5 and (3 + 4) / 2 = 3.5,
  // while the inflow lines hold the outflow of the output step itself, 2.5 and 5.0.
  for (int step = 1; step <= 4; ++step) {
    m->step_count = step;
    m->ov_outflow = 1.25 * step;
    m->ov_flow_x[1] = -1.0 * step;  // 1, 2 then 3, 4 across the segment edge
    // Moves the clock from 7:00 to 19:00. The inflow file rounds the day fraction to one decimal,
    // 7 / 24 to 100.3 and 19 / 24 to 100.8; the segment file shows the twelve hours as 1.000 to
    // 1.500.
    if (step == 4) m->current_date[3] = 19;
    write_time_series(*m);
  }
  file_close(m->run_params.q3_input_file);
  q3_free(m->q3);
  EXPECT_EQ(read_file(dir.file("q3in.txt")), "100.3    2.5    \n100.8    5.0    \n");
  EXPECT_EQ(read_file(dir.file("q3seg.txt")),
            "   jday   4         \n"
            "1.000     1.50      \n"
            "1.500     3.50      \n");
}

// A long-term lake line carries the calendar date of the step, taken a
// hundredth of a second on so that a time on the minute keeps its minute.
TEST(LocationSeries, LongTermLakeLinesCarryTheCalendarDate) {
  temp_dir dir;
  auto m = std::make_unique<model>();
  three_link_network(*m);
  m->long_term = 1;
  m->hyd_freq = 1;
  m->step_count = 1;
  m->lake_output_on = 1;
  m->lake_volume = {0.0, 2500.0};
  // Julian days begin at noon, so 2451545.0 is 12:00 and the added two hours and thirty minutes
  // give 14:30.
  m->current_time = 2451545.0 + 2.0 / 24.0 + 30.0 / 1440.0;  // 1 January 2000, 14:30
  ASSERT_TRUE(file_open(m->lake_output_file, dir.file("l.txt"), "w"));
  write_time_series(*m);
  file_close(m->lake_output_file);
  EXPECT_EQ(read_file(dir.file("l.txt")), "2000  1  1 14 30   101.500   2500.000 \n");
}

}  // namespace
