/*
 * These tests run the reports written when a simulation ends and compare the resulting files with
 * literal text or bytes. A test builds a small model, sets the switches and values one report
 * depends on, then calls write_end_files directly or write_run_summary, mostly through summary_of,
 * and reads the results back from its folder dir_. Fixed names such as hotstart_file are looked up
 * in that folder too. Failure is provoked by putting a folder where a file should be written, and
 * the presence or absence of a later file then shows whether the sequence went on or stopped.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "output/end_files.h"
#include "output/map_writers.h"
#include "output/output_steps.h"
#include "tests/output/output_fixture.h"
#include "tests/output/output_test_support.h"
#include "tests/support/stdout_capture.h"

namespace {

// Two links: link 1 a channel of two nodes (link 2 a lake), bed lowered by
// sediment transport.
void channel_sediment_network(model& m) {
  m.chan_sed_on = 1;
  m.num_links = 2;
  // Index 0 is padding in these arrays, because links and nodes count from 1.
  m.nx = {0, 2, 3};
  m.og_nx1 = {0, 2, 3};
  m.ltype = {0, 64, 32};
  m.bel.reset(3, 3);
  m.new_bel.reset(3, 3);
  m.org_bel.reset(3, 3);
  for (int node = 1; node <= 2; ++node) {
    // The three beds lie 10 apart so that a printed figure reveals its source: node 1 is 9 in bel,
    // 19 in new_bel and 29 in org_bel.
    m.bel[node][1] = 10.0 - node;
    m.new_bel[node][1] = 20.0 - node;
    m.org_bel[node][1] = 30.0 - node;
  }
}

// GoogleTest constructs a new fixture object for each test, so every test works with its own dir_.
class EndFiles : public testing::Test {
 protected:
  output_test_folder dir_;
};

// The scheme decides which bed counts as new: scheme 1 prints bel (9.000) and scheme 2 prints
// new_bel (19.000), while the old elevation is org_bel (29.000) in both. Scheme 2 also puts one
// more space before the structure flag.
TEST_F(EndFiles, BedElevationsForBothSchemesAndALakeLink) {
  const std::string head =
      "Link Node  New Elev(m) Old ELev (m) struct_flag: 0 no structure, 1 - structure, 2 - lake \n";
  // A lake link gets this single line in place of node rows, so the elevations of link 2 are never
  // needed.
  const std::string lake = "Link     2 is a lake     2  \n";
  auto m = small_grid_model();
  channel_sediment_network(*m);
  m->chan_sed_scheme = 1;
  summary_of(*m, dir_, write_run_summary);
  EXPECT_EQ(read_file(dir_.file("new_bed_elevations.txt")),
            head + "1 1      9.000     29.000 1 \n1 2      8.000     28.000 1 \n" + lake);
  // The same file is written a second time. Since its whole content is compared, the second report
  // has to replace the first and not append to it.
  m->chan_sed_scheme = 2;
  summary_of(*m, dir_, write_run_summary);
  EXPECT_EQ(read_file(dir_.file("new_bed_elevations.txt")),
            head + "1 1     19.000     29.000  1 \n1 2     18.000     28.000  1 \n" + lake);
}

// The line holds the number of finished events and the run's outlet volume. With the cfs switch
// the 100 m3 are multiplied by 35.32, giving 3532 cubic feet.
TEST_F(EndFiles, ObjectiveLineInCubicMetresAndFeet) {
  for (int cfs : {0, 1}) {
    auto m = small_grid_model();
    m->optimize_on = 1;
    m->qout_cfs_on = cfs;
    m->outlet_vol_run = 100.0;
    m->events_done = 2;
    // The summary writes to a handle that is already open, so the test has to open it beforehand.
    ASSERT_TRUE(file_open(m->optimize_file, dir_.file("optim.out"), "w"));
    summary_of(*m, dir_, write_run_summary);
    // The summary closes this file itself and clears the handle, which also means its text is on
    // disk before it is read back.
    EXPECT_EQ(m->optimize_file.file, nullptr);
    EXPECT_EQ(read_file(dir_.file("optim.out")), cfs ? "2   3532.000000\n" : "2    100.000000\n");
  }
}

// A sediment optimisation closes with the run's wash load through the
// channel outlet, not its water (nor the last event's wash load).
TEST_F(EndFiles, SedimentObjectiveIsTheRunsWashLoad) {
  for (int cfs : {0, 1}) {
    auto m = small_grid_model();
    m->optimize_on = 1;
    m->optimize_sed_on = 1;
    m->chan_sed_on = 1;
    m->qout_cfs_on = cfs;
    // This volume and the two 0.5 values below are decoys. Only the run's wash load of 2.5 may
    // reach the file, as 2.5 or as 2.5 * 35.32 = 88.3.
    m->outlet_vol_run = 100.0;
    m->chan_sed_run.wash_outlet = 2.5;
    m->chan_sed_event.wash_outlet = 0.5;
    m->event_sed_result_b = 0.5;
    m->events_done = 2;
    ASSERT_TRUE(file_open(m->optimize_file, dir_.file("optim.out"), "w"));
    summary_of(*m, dir_, write_run_summary);
    EXPECT_EQ(read_file(dir_.file("optim.out")), cfs ? "2     88.300000\n" : "2      2.500000\n");
  }
}

// The interface file is built from the second column of the outlet hydrograph, which is still open
// for writing when the summary starts. Its 25 values are laid out ten to a line, giving rows of
// 10, 10 and 5.
TEST_F(EndFiles, InterfaceFileFromTheOutletHydrographStillOpen) {
  auto m = small_grid_model();
  m->vyn_hydro_on = 1;
  m->run_params.vyn_hydro = dir_.file("vyn.hyd");
  m->start_yyyymmdd = 20240704;
  m->start_hhmm = 605;
  m->hyd_freq = 2;
  m->hydro_line_count = 25;
  ASSERT_TRUE(file_open(m->outlet_hydro_file, dir_.file("outlet.otl"), "w"));
  for (int k = 1; k <= 25; ++k) std::fprintf(m->outlet_hydro_file.file, "%d %d.5\n", k, k);  // left unflushed
  summary_of(*m, dir_, write_run_summary);
  const std::string text = read_file(dir_.file("vyn.hyd"));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // header carries the start date and time, the output frequency and the line count.
  ASSERT_EQ(text.rfind("WADRO_VYN_HYDROGRAPH_FILE\n0\n20240704\n605\n2\n25\n", 0), 0u);
  std::string values = text.substr(std::strlen("WADRO_VYN_HYDROGRAPH_FILE\n0\n20240704\n605\n2\n25\n"));
  std::size_t first = values.find('\n');
  std::size_t second = values.find('\n', first + 1);
  // Ten fields of 12 characters would fill 120 columns, but the newline stands at index 119: it
  // takes the place of the tenth field's trailing blank.
  EXPECT_EQ(first, 10u * 12u - 1u);
  EXPECT_EQ(second - first - 1, 10u * 12u - 1u);
  const std::string last = values.substr(second + 1);
  EXPECT_EQ(last.size(), 5u * 12u);
  // The short last row keeps its trailing blank and gets no newline, hence exactly 60 characters
  // for five values.
  EXPECT_EQ(last.back(), ' ');
  EXPECT_EQ(values.substr(0, 12), "     1.5000 ");
  EXPECT_NE(last.find("    25.5000 "), std::string::npos);
}

TEST_F(EndFiles, DatasetEndMarks) {
  auto m = small_grid_model();
  m->settings.map_type = 3;
  m->dataset_binary = 1;
  ASSERT_TRUE(file_open(m->dataset_files[0], dir_.file("depth.dat"), "wb"));
  summary_of(*m, dir_, write_run_summary);
  // The summary leaves dataset files open after writing the end mark, so the test closes this one
  // to flush it before reading.
  file_close(m->dataset_files[0]);
  // The integer 210, little-endian whatever the machine, and no text.
  EXPECT_EQ(read_file(dir_.file("depth.dat")), std::string("\xd2\0\0\0", 4));

  m->dataset_binary = 0;
  ASSERT_TRUE(file_open(m->dataset_files[0], dir_.file("depth.txt"), "w"));
  summary_of(*m, dir_, write_run_summary);
  file_close(m->dataset_files[0]);
  EXPECT_EQ(read_file(dir_.file("depth.txt")), "ENDDS\n");
}

// When the requested flood grid cannot be opened, the maximum depths go to maxdep_failsafe.asc and
// are not lost.
TEST_F(EndFiles, MaxDepthGridFallsBackToFailsafeName) {
  auto m = small_grid_model();
  m->flood_grid_on = 1;
  m->settings.map_type = 1;  // numbered grids: the flood grid is an ASCII grid
  std::filesystem::create_directory(dir_.file("blocked"));
  m->flood_grid = dir_.file("blocked");  // a folder: cannot be opened for writing
  m->ov_depth_max = {0.0, 1.25};
  summary_of(*m, dir_, write_run_summary);
  const std::string grid = read_file(dir_.file("maxdep_failsafe.asc"));
  EXPECT_EQ(grid.rfind("ncols \t1\nnrows \t1\n", 0), 0u);
  EXPECT_NE(grid.find("1.2500 \n"), std::string::npos);
}

// The groundwater switch is on so that hotstart_file would be due later in the report; its absence
// shows that the failed bed file ended the sequence.
TEST_F(EndFiles, UnopenableBedFileStopsTheRestOfTheReport) {
  auto m = small_grid_model();
  channel_sediment_network(*m);
  m->gw_on = 1;
  m->elevgw = {0.0, 1.0};
  std::filesystem::create_directory(dir_.file("new_bed_elevations.txt"));
  const std::string out = stdout_of([&] { write_run_summary(*m); });
  EXPECT_NE(out.find("new_bed_elevations.txt"), std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("hotstart_file")));
}

// The groundwater hot start comes before the overland one, and failing to open it is fatal: the
// call returns -1 and ov.hot is never created.
TEST_F(EndFiles, UnopenableHotStartFileStopsTheRest) {
  auto m = small_grid_model();
  m->gw_on = 1;
  m->elevgw = {0.0, 1.0};
  m->run_params.write_ov_hotstart_on = 1;
  m->run_params.write_ov_hotstart = dir_.file("ov.hot");
  std::filesystem::create_directory(dir_.file("hotstart_file"));
  const std::string out = stdout_of([&] { EXPECT_EQ(write_end_files(*m), -1); });
  EXPECT_NE(out.find("Can't open gw hot start map for writing out hotstart info: hotstart_file\n"),
            std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("ov.hot")));
}

// Unlike the groundwater file, an overland hot start that cannot be opened is only reported. The
// call still returns 0 and the soil moisture file after it is written.
TEST_F(EndFiles, OverlandHotStartFailureGoesOn) {
  auto m = small_grid_model();
  m->run_params.write_ov_hotstart_on = 1;
  m->run_params.write_ov_hotstart = dir_.file("nowhere");
  std::filesystem::create_directory(dir_.file("nowhere"));
  m->run_params.write_sm_hotstart_on = 1;
  m->run_params.write_sm_hotstart = dir_.file("sm.hot");
  m->surf_moisture = {0.0, 0.25};
  const std::string out = stdout_of([&] { EXPECT_EQ(write_end_files(*m), 0); });
  EXPECT_NE(out.find("Can't open overland hotstart file for writing: "), std::string::npos);
  EXPECT_NE(read_file(dir_.file("sm.hot")).find("0.250000 \n"), std::string::npos);
}

// ADJUST_ELEV leaves the adjusted ground elevations as a GRASS grid under
// the card's name; a name that cannot be written ends the report there.
TEST_F(EndFiles, AdjustedElevationMap) {
  auto m = small_grid_model(1, 2);
  m->elev = {0.0, 101.5, 99.25};
  m->run_params.adjust_elev_on = 1;
  m->run_params.adjust_elev = dir_.file("elev_new.grd");
  EXPECT_EQ(write_end_files(*m), 0);
  EXPECT_EQ(read_file(dir_.file("elev_new.grd")),
            "north:     10.00\nsouth:      0.00\neast:     20.00\nwest:      0.00\nrows:     1\ncols:     2\n"
            "101.500000 99.250000 \n");

  // The second half repeats the call with an unwritable name. The overland hot start is requested
  // only as a witness that nothing after the elevation map was written.
  std::filesystem::create_directory(dir_.file("blocked"));
  m->run_params.adjust_elev = dir_.file("blocked");
  m->run_params.write_ov_hotstart_on = 1;
  m->run_params.write_ov_hotstart = dir_.file("ov.hot");
  const std::string out = stdout_of([&] { EXPECT_EQ(write_end_files(*m), -1); });
  EXPECT_NE(out.find("Can't open adjusted elevation map for writing: "), std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("ov.hot")));
}

// The saturated-source map "satsource_file": the GRASS header, "0 " outside
// the watershed and each active cell's exfiltration flag; an unopenable name
// ends the report there.
TEST_F(EndFiles, SaturatedSourceMap) {
  auto m = small_grid_model(2, 2);
  // Cell (1,2) is taken out of the watershed and the remaining cells are renumbered 1 to 3. The
  // two zeros in the expected map therefore differ: the one in row 1 is the outside cell, the one
  // in row 2 is active cell 2 with its flag at 0.
  m->mask[mask_index(1, 2, 2)] = 0;
  m->mask[mask_index(2, 1, 2)] = 2;
  m->mask[mask_index(2, 2, 2)] = 3;
  m->num_cells = 3;
  m->yes_exfil = {0, 1, 0, 1};
  m->sat_source_on = 1;
  // The switch alone is not enough: with mode 2 no map appears, and with mode 1 it does.
  m->exfil_mode = 2;
  EXPECT_EQ(write_end_files(*m), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("satsource_file")));
  m->exfil_mode = 1;
  EXPECT_EQ(write_end_files(*m), 0);
  EXPECT_EQ(read_file(dir_.file("satsource_file")),
            "north:     20.00\nsouth:      0.00\neast:     20.00\nwest:      0.00\nrows:     2\ncols:     2\n"
            "1 0 \n0 1 \n");

  // The map from the previous call has to go first, since a folder cannot be created under a name
  // that a regular file holds.
  std::filesystem::remove(dir_.file("satsource_file"));
  std::filesystem::create_directory(dir_.file("satsource_file"));
  m->run_params.write_ov_hotstart_on = 1;
  m->run_params.write_ov_hotstart = dir_.file("ov.hot");
  const std::string out = stdout_of([&] { EXPECT_EQ(write_end_files(*m), -1); });
  EXPECT_NE(out.find("Can't open map for writing out sat. source info: satsource_file\n"), std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("ov.hot")));
}

// Without floating-point grids the maximum depths are the last step of the
// flood-grid dataset; a binary dataset is then closed with the integer 210,
// never with the text "ENDDS".
TEST_F(EndFiles, MaxDepthDatasetStepAndBinaryEndMark) {
  auto m = small_grid_model();
  m->flood_grid_on = 1;
  m->dataset_binary = 1;
  m->elapsed_minutes = 60.0;
  m->ov_depth_max = {0.0, 0.5};
  // Writing the header also opens the dataset, so the depth step and the end mark follow it in the
  // same file.
  ASSERT_TRUE(write_dataset_header_binary(dir_.file("flood.bin"), m->dataset_files[dataset_flood_grid], 1021,
                                          "flood_grid", 1));
  EXPECT_EQ(write_end_files(*m), 0);
  file_close(m->dataset_files[dataset_flood_grid]);
  const std::string bytes = read_file(dir_.file("flood.bin"));
  // The expected sizes add up to 100 bytes of header, 24 for the step and 4 for the end mark, 128
  // in all. The step begins with the integer 200 and ends with the cell's depth as an 8-byte
  // double.
  const std::size_t header = 15 * 4 + 40;
  const std::size_t step = 4 + 2 + 8 + 2 + 8;
  ASSERT_EQ(bytes.size(), header + step + 4);
  EXPECT_EQ(bytes.substr(header, 4), std::string("\xc8\0\0\0", 4));  // 200
  double depth = 0.0;
  // The depth starts at byte 116, which is not a multiple of 8, so it is copied out and not read
  // through a double pointer.
  std::memcpy(&depth, bytes.data() + header + step - 8, 8);
  EXPECT_EQ(depth, 0.5);
  EXPECT_EQ(bytes.substr(header + step), std::string("\xd2\0\0\0", 4));
  EXPECT_EQ(bytes.find("ENDDS"), std::string::npos);
}

}  // namespace

namespace {

// FLOOD_STREAM leaves the highest water surface of every node as one block
// of its link/node file, numbered 0 beside a sediment-flux series that has
// written 13 blocks; the channel depth listing gives node, link, depth and
// discharge of every node.
TEST_F(EndFiles, MaximumStreamStagesAndDepthListing) {
  auto m = small_grid_model();
  three_link_network(*m);
  m->chan_explicit_on = 1;
  m->linknode_counts[4] = 13;  // the sediment-flux series' blocks
  // The first index is the node and the second the link, so these are the peak stages of nodes 1
  // and 2 of link 1.
  m->yp_max_flood.reset(4, 4);
  m->yp_max_flood[1][1] = 10.75;
  m->yp_max_flood[2][1] = 11.5;
  m->flood_stream_on = 1;
  ASSERT_TRUE(file_open(m->flood_stream_file, dir_.file("flood.str"), "w"));
  m->chan_depth_listing_on = 1;
  ASSERT_TRUE(file_open(m->chan_hotstart_out_file, dir_.file("depths.txt"), "w"));
  EXPECT_EQ(write_end_files(*m), 0);
  // Both files are still open after the call and must be closed before their text can be read
  // reliably.
  file_close(m->flood_stream_file);
  file_close(m->chan_hotstart_out_file);
  // Link 1 has only two nodes, so its third slot is written as flag 0 with the filler -999.999,
  // while real nodes carry flag 1.
  EXPECT_EQ(read_file(dir_.file("flood.str")).rfind("TS    0\n3   1  10.75000   1  11.50000   0  -999.999   \n", 0), 0u);
  // The flood block must not advance the counter that belongs to the sediment-flux series.
  EXPECT_EQ(m->linknode_counts[4], 13);
  EXPECT_EQ(read_file(dir_.file("depths.txt")),
            "   1    1    0.500    1.500\n   2    1    1.250    2.000\n   1    2    0.000    0.000\n"
            "   1    3    0.000    0.750\n");
}

}  // namespace
