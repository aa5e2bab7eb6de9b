/*
 * Writes small boundary point files to a scratch folder, reads them back and checks the points,
 * their time series and what is printed. A reader puts points into the input record and their
 * values into the series store, to which the points hold pointers. The tests then follow the
 * points onward: onto grid cells directly or by inverse squared distance, into the setters that
 * change depths or heads and book volumes, and onto channel nodes. Unusable input is reported and
 * listed in left_off while the error code stays 0, whereas bad channel nodes and unused points
 * raise global_error, which is shared between tests and must be cleared after use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/text_format.h"
#include "output/xy_boundary_cells.h"
#include "output/xy_io.h"
#include "run/model.h"
#include "tests/output/output_test_support.h"
#include "tests/support/stdout_capture.h"

namespace {

// 2000-01-01 00:00 and 01:00 as Julian days.
constexpr double jd0 = 2451544.5;
// Julian days turn over at noon, so midnight ends in .5, and one hour is 1/24 of a day.
constexpr double jd1 = 2451544.5 + 1.0 / 24.0;

// GoogleTest builds a new fixture object for each test, so the record and the store start empty,
// but within one test they carry over from read to read. The points hold pointers to series, so
// the store they were read with has to stay alive as long as they are evaluated; it is declared
// before the record and is therefore destroyed after it.
class XyInputs : public testing::Test {
 protected:
  // Reads `text` as an overland or groundwater point file; returns what it
  // printed.
  std::string read(const std::string& text, const std::string& kind, const std::string& header, int id_layout) {
    write_file(dir_.file("xy.txt"), text);
    return stdout_of([&] { read_xy_bdy_file(input_, series_, dir_.file("xy.txt"), kind, header, id_layout); });
  }
  output_test_folder dir_;
  time_series_store series_;
  xy_input_record input_;
};

// With id_layout 1 the third line names the cells, and the columns below it belong to them in that
// order: column 1 feeds cell 3, column 2 feeds cell 7.
TEST_F(XyInputs, IdLayoutGivesEachPointItsCellAndColumn) {
  const std::string out = read(
      "XY_OV_DEPTH\n2\nDATE       TIME \t         3         7\n"
      "2000 01 01 00 00\t     0.100     0.200\n"
      "2000 01 01 01 00\t     0.300    -0.400\n"
      "END_TS\n",
      "overland", "XY_OV_DEPTH", 1);
  EXPECT_EQ(out, "");
  ASSERT_EQ(input_.ovpts.size(), 2u);
  EXPECT_EQ(input_.ovpts[0].id, 3);
  EXPECT_EQ(input_.ovpts[1].id, 7);
  // The suffix counts points from 0 and is not the cell id: the second point, on cell 7, gets
  // 0001.
  EXPECT_EQ(input_.ovpts[1].series->name, "XY_OV_DEPTH_0001");
  EXPECT_DOUBLE_EQ(time_series_value(jd1, input_.ovpts[0].series), 0.3);
  EXPECT_TRUE(input_.left_off.empty());
  EXPECT_EQ(global_error.code, 0);

  // The setter: cell 3 rises to 0.3 (gained), cell 7's negative value sets
  // it dry (lost).
  std::vector<double> depth(9, 0.0);
  depth[3] = 0.1;
  depth[7] = 0.25;
  // Starting both totals at -1 shows that the setter overwrites them: adding to them would give 19
  // and 24 instead of the 20 and 25 expected below.
  double in = -1.0;
  double outflow = -1.0;
  xy_ov_bdy_value(input_, depth, 10.0, in, outflow, jd1);
  EXPECT_DOUBLE_EQ(depth[3], 0.3);
  EXPECT_DOUBLE_EQ(depth[7], 0.0);
  // Volumes are the change in depth times the cell area: 0.3 - 0.1 = 0.2 over 10 x 10 gives 20
  // gained, and 0.25 down to 0 gives 25 lost.
  EXPECT_NEAR(in, 0.2 * 100.0, 1e-9);
  EXPECT_NEAR(outflow, 0.25 * 100.0, 1e-9);
}

// A file is refused as a whole: no points remain in either list, one entry goes into left_off, and
// the run may go on because the error code stays 0.
TEST_F(XyInputs, UnusableFilesAreLeftOffWithTheirMessage) {
  struct bad_case {
    const char* name;
    const char* text;  // null: no file
    const char* header;
    int id_layout;
    const char* message;
  };
  // An id_layout of 1 expects a row of cell ids after the count, 0 expects an X row and a Y row. A
  // message here may be just a fragment of the printed text, since it is searched for and not
  // compared whole.
  const bad_case cases[] = {
      {"missing file", nullptr, "XY_GW_HEAD", 1, "Error: unable to open groundwater xy boundary input file.\n"},
      {"wrong header", "XY_OV_DEPTH\n1\n", "XY_GW_HEAD", 1,
       "Error: file used for groundwater xy boundary input file is not of appropriate type. File header does not "
       "match XY_GW_HEAD.\n"},
      {"the longer word", "XY_GW_HEAD_INTERP\n1\n", "XY_GW_HEAD", 1, "File header does not match XY_GW_HEAD.\n"},
      {"no points", "XY_GW_HEAD\n0\n", "XY_GW_HEAD", 1, "Warning: No points in groundwater xy boundary input file.\n"},
      {"negative count", "XY_GW_HEAD\n-3\n", "XY_GW_HEAD", 1,
       "Warning: No points in groundwater xy boundary input file.\n"},
      {"count not a number", "XY_GW_HEAD\nmany\n", "XY_GW_HEAD", 1, "does not hold the number of points"},
      {"short id row", "XY_GW_HEAD\n3\nDATE TIME 1 2\n", "XY_GW_HEAD", 1, "does not give ids for its 3 points"},
      // A count far beyond what the file holds must not size any storage.
      {"huge count", "XY_GW_HEAD\n2000000000\nDATE TIME 1 2\n", "XY_GW_HEAD", 1,
       "does not give ids for its 2000000000 points"},
      {"huge count by position", "XY_GW_HEAD_INTERP\n2000000000\nX X 1\nY Y 1\n", "XY_GW_HEAD_INTERP", 0,
       "does not give x and y for its 2000000000 points"},
      {"id not a cell", "XY_GW_HEAD\n1\nDATE TIME 0\n2000 1 1 0 0 5\n", "XY_GW_HEAD", 1, "which is no cell number"},
      {"short y row", "XY_GW_HEAD_INTERP\n2\nX X 1 2\nY Y 1\n", "XY_GW_HEAD_INTERP", 0,
       "does not give x and y for its 2 points"},
      {"no rows", "XY_GW_HEAD\n1\nDATE TIME 4\nEND_TS\n", "XY_GW_HEAD", 1, "holds no time series rows"},
      // Numbers are read as written: "0x2" would be 2, "0x5" 5.
      {"count in base 16", "XY_GW_HEAD\n0x2\nDATE TIME 1 2\n", "XY_GW_HEAD", 1, "does not hold the number of points"},
      {"value in base 16", "XY_GW_HEAD\n1\nDATE TIME 4\n2000 1 1 0 0 0x5\nEND_TS\n", "XY_GW_HEAD", 1,
       "\"2000 1 1 0 0 0x5\""},
      {"value with a decimal comma", "XY_GW_HEAD\n1\nDATE TIME 4\n2000 1 1 0 0 0,5\nEND_TS\n", "XY_GW_HEAD", 1,
       "\"2000 1 1 0 0 0,5\""},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record for each case; otherwise left_off would grow from case to case and its size
    // would not stay 1.
    input_ = xy_input_record{};
    std::string out;
    if (c.text == nullptr)
      out = stdout_of([&] { read_xy_bdy_file(input_, series_, dir_.file("none.txt"), "groundwater", c.header, c.id_layout); });
    else
      out = read(c.text, "groundwater", c.header, c.id_layout);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_TRUE(input_.gwpts.empty() && input_.gw_coord_pts.empty());
    ASSERT_EQ(input_.left_off.size(), 1u);
    EXPECT_EQ(global_error.code, 0);
  }
}

// A byte-order mark before the header is no part of the file: the points
// and their series are those of the plain file.
TEST_F(XyInputs, AByteOrderMarkReadsAsThePlainFile) {
  const std::string text =
      "XY_OV_DEPTH\n2\nDATE TIME 3 7\n2000 01 01 00 00 0.100 0.200\n2000 01 01 01 00 0.300 -0.400\nEND_TS\n";
  EXPECT_EQ(read("\xEF\xBB\xBF" + text, "overland", "XY_OV_DEPTH", 1), "");
  ASSERT_EQ(input_.ovpts.size(), 2u);
  EXPECT_EQ(input_.ovpts[1].id, 7);
  // The reader keeps the sign of a negative depth; turning it into a dry cell is left to the
  // setter.
  EXPECT_DOUBLE_EQ(time_series_value(jd1, input_.ovpts[1].series), -0.4);
  EXPECT_TRUE(input_.left_off.empty());
}

TEST_F(XyInputs, LinesOfAnyLengthAreReadWhole) {
  const int n = 4000;  // an id row of 40,000 and value rows of 36,000 characters
  std::string text = "XY_GW_HEAD\n" + std::to_string(n) + "\nDATE       TIME \t";
  for (int k = 1; k <= n; ++k) text += format_text("  %8d", k);
  text += "\n";
  for (int hour = 0; hour < 2; ++hour) {
    text += format_text("2000 01 01 %02d 00\t", hour);
    // Values are printed to three decimals, so neighbouring columns can round to the same number;
    // column 4000 is exact, 0.400 in the first row and 1.400 in the second.
    for (int k = 1; k <= n; ++k) text += format_text("  %7.3f", hour + k / 10000.0);
    text += "\n";
  }
  text += "END_TS\n";
  // Guards the test itself: if the id row came out short, the checks below would pass without
  // having tried a long line.
  ASSERT_GT(text.find('\n', text.find("DATE")) - text.find("DATE"), 30000u);
  EXPECT_EQ(read(text, "groundwater", "XY_GW_HEAD", 1), "");
  ASSERT_EQ(input_.gwpts.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(input_.gwpts.back().id, n);
  // The last column of the last row, 1 + 4000 / 10000 = 1.4, is reached only if both long rows
  // were read to their end.
  EXPECT_NEAR(time_series_value(jd1, input_.gwpts.back().series), 1.4, 1e-12);
}

TEST_F(XyInputs, InterpolatedCellsTakeTheFiveNearestPoints) {
  // Six points at growing distances east of cell 1's centre (0, 0); cell 2
  // lies on point 1.
  EXPECT_EQ(read("XY_GW_HEAD_INTERP\n6\nX X 3 1 2 5 4 100\nY Y 0 0 0 0 0 0\n"
                 "2000 01 01 00 00 3 1 2 5 4 100\nEND_TS\n",
                 "groundwater", "XY_GW_HEAD_INTERP", 0),
            "");
  ASSERT_EQ(input_.gw_coord_pts.size(), 6u);
  // Element 0 is unused because cells count from 1. The two cells of type 8 are to be interpolated
  // and are retyped to 2 in place; cell 3, of type 1, keeps its type and gets no entry.
  std::vector<int> types = {0, 8, 8, 1};
  const std::vector<double> cx = {0.0, 0.0, 3.0, 7.0};
  const std::vector<double> cy = {0.0, 0.0, 0.0, 0.0};
  const auto cells = xy_interp_cells(types, 8, 2, cx, cy, input_.gw_coord_pts);
  EXPECT_EQ(types, (std::vector<int>{0, 2, 2, 1}));
  ASSERT_EQ(cells.size(), 2u);
  // Cell 1: points at 1, 2, 3, 4, 5 (the one at 100 is dropped), value = distance.
  EXPECT_EQ(cells[0].used, 5);
  double num = 0.0;
  double den = 0.0;
  // Each point's value equals its x, so for cell 1 the sums are 1 + 1/2 + 1/3 + 1/4 + 1/5 = 2.2833
  // and 1 + 1/4 + 1/9 + 1/16 + 1/25 = 1.4636, which gives about 1.5601.
  for (double d : {1.0, 2.0, 3.0, 4.0, 5.0}) {
    num += d / (d * d);
    den += 1.0 / (d * d);
  }
  EXPECT_NEAR(xy_interp_value(cells[0], jd0), num / den, 1e-12);
  EXPECT_DOUBLE_EQ(cells[0].weights[0], 1.0);  // the nearest first
  // Cell 2 on the point at 3: distance 1e-4, weight 1e8, its value dominates.
  EXPECT_DOUBLE_EQ(cells[1].weights[0], 1e8);
  EXPECT_NEAR(xy_interp_value(cells[1], jd0), 3.0, 1e-6);

  // The groundwater setter books rises and falls times the storage.
  input_.gw_interp_cells = cells;
  std::vector<double> heads = {0.0, 2.0, 3.5, 9.0};
  const std::vector<double> storage = {0.0, 0.3, 0.3, 0.3};
  double in = 0.0;
  double out = 0.0;
  xy_gw_bdy_value(input_, heads, storage, 10.0, in, out, jd0);
  EXPECT_NEAR(heads[1], num / den, 1e-12);
  EXPECT_DOUBLE_EQ(in, 0.0);  // both cells fall
  // Cell 1 falls from 2.0 to about 1.56 and cell 2 from 3.5 to about 3.0; 0.94 x 100 x 0.3 is
  // about 28.2. Leaving out the storage coefficient would book the volume of the emptied aquifer,
  // not of its water.
  EXPECT_NEAR(out, (2.0 - heads[1] + 3.5 - heads[2]) * 100.0 * 0.3, 1e-9);
  EXPECT_DOUBLE_EQ(heads[3], 9.0);
}

TEST_F(XyInputs, FewPointsAreAllKept) {
  EXPECT_EQ(read("XY_OV_DEPTH_INTERP\n2\nX X 0 30\nY Y 0 -40\n2000 01 01 00 00 1.0 2.0\nEND_TS\n", "overland",
                 "XY_OV_DEPTH_INTERP", 0),
            "");
  std::vector<int> types = {0, 8};
  const std::vector<double> c = {0.0, 0.0};
  const auto cells = xy_interp_cells(types, 8, 9, c, c, input_.ov_coord_pts);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].used, 2);
  // The second point lies at (30, -40), 50 from the cell at the origin, so its weight is 1 / 50^2.
  EXPECT_DOUBLE_EQ(cells[0].weights[1], 1.0 / 2500.0);
  // The distances are looked up by the indices being sorted. Indices 0 and 2 tie at 5.0 and keep
  // their order, so the choice among equally near points does not vary.
  std::vector<double> order_d = {5.0, 1.0, 5.0, 0.5};
  std::vector<int> order = {0, 1, 2, 3};
  sort_by_distance(order, order_d);
  EXPECT_EQ(order, (std::vector<int>{3, 1, 0, 2}));
}

TEST_F(XyInputs, StreamFilesGivePointsWithSeries) {
  write_file(dir_.file("st.txt"),
             "XY_STREAM_HYDROGRAPHS\n2\nX                 \t         5.000        15.000\n"
             "Y                 \t        -5.000       -25.000\n"
             "2000 01 01 00 00\t         1.0000         2.5000\nEND_TS\n");
  EXPECT_EQ(stdout_of([&] { read_xy_stream_bdy_file(input_, series_, dir_.file("st.txt")); }), "");
  ASSERT_EQ(input_.stpts.size(), 2u);
  EXPECT_DOUBLE_EQ(input_.stpts[1].y, -25.0);
  EXPECT_DOUBLE_EQ(time_series_value(jd0, input_.stpts[1].series), 2.5);

  EXPECT_EQ(read_xy_stream_ts_header("WADRO_XY_ST_BDY_TS"), 1);
  EXPECT_EQ(read_xy_stream_ts_header("WADRO_TS"), 2);
  EXPECT_EQ(read_xy_stream_ts_header("XY 1 2"), 3);
  EXPECT_EQ(read_xy_stream_ts_header("LINKNODE 1 2"), 4);
  EXPECT_EQ(read_xy_stream_ts_header("END_TS"), 5);
  EXPECT_EQ(read_xy_stream_ts_header("TIMESERIES q"), 6);
  // The whole word has to match: XYZ is not taken for an XY line.
  EXPECT_EQ(read_xy_stream_ts_header("XYZ"), 0);

  // The series file refers to series by name, so this one must be in the store before the file is
  // read; "lower" is not, and its point is dropped.
  time_series* q = new_time_series(series_);
  q->name = "upper_inflow";
  q->times = {jd0};
  q->values = {4.0};
  q->count = 1;
  write_file(dir_.file("sts.txt"),
             "WADRO_XY_ST_BDY_TS\n"
             "WADRO_TS\nLINKNODE 2 3\nTIMESERIES upper_inflow\nEND_TS\n"
             "WADRO_TS\nXY 1 2\nTIMESERIES lower\nEND_TS\n");
  const std::string out = stdout_of([&] { read_xy_stream_ts_file(input_, series_, dir_.file("sts.txt")); });
  EXPECT_EQ(out,
            "Error!!! unable to find time series [lower] for the xy boundary stream time series file.\n"
            "         Perhaps the related TIME_SERIES_FILE card in the project file is below the "
            "XYBDYINPUT_STTIMESERIES card?\n");
  // Readers append to the record: two points from the hydrograph file above plus the LINKNODE
  // point whose series was found.
  ASSERT_EQ(input_.stpts.size(), 3u);
  EXPECT_EQ(input_.stpts[2].link, 2);
  EXPECT_EQ(input_.stpts[2].node, 3);
  EXPECT_EQ(input_.stpts[2].series, q);
  ASSERT_EQ(input_.left_off.size(), 1u);

  // A word or nan in an XY or LINKNODE line leaves its point out, naming the
  // file, the line and the token (it would place the point at 0).
  write_file(dir_.file("words.txt"),
             "WADRO_XY_ST_BDY_TS\n"
             "WADRO_TS\nXY 1 north\nTIMESERIES upper_inflow\nEND_TS\n"
             "WADRO_TS\nLINKNODE nan 3\nTIMESERIES upper_inflow\nEND_TS\n");
  const std::string words = stdout_of([&] { read_xy_stream_ts_file(input_, series_, dir_.file("words.txt")); });
  EXPECT_NE(words.find("words.txt, line 3: the XY line of point 1 holds \"north\", not a number; the point is left "
                       "out."),
            std::string::npos)
      << words;
  EXPECT_NE(words.find("words.txt, line 7: the LINKNODE line of point 2 holds \"nan\""), std::string::npos) << words;
  EXPECT_EQ(input_.stpts.size(), 3u);
  ASSERT_EQ(input_.left_off.size(), 2u);
  // A file adds one entry however many of its points it loses, here the second entry after the one
  // for sts.txt. A result of 0 from rfind with start 0 means the text begins with these words.
  EXPECT_EQ(input_.left_off[1].rfind("2 of 2 points of ", 0), 0u) << input_.left_off[1];

  write_file(dir_.file("huge.txt"), "XY_STREAM_HYDROGRAPHS\n2000000000\nX 1\nY 1\n");
  EXPECT_EQ(stdout_of([&] { read_xy_stream_bdy_file(input_, series_, dir_.file("huge.txt")); }),
            "Error: the stream xy boundary input file " + dir_.file("huge.txt") +
                " does not give x and y for its 2000000000 points (a decimal comma, as in 0,30, is no decimal "
                "point).\n");
  EXPECT_EQ(input_.stpts.size(), 3u);

  // WADRO_TS is a known word but opens a single point's block; the first line must be
  // WADRO_XY_ST_BDY_TS.
  write_file(dir_.file("bad.txt"), "WADRO_TS\n");
  EXPECT_EQ(stdout_of([&] { read_xy_stream_ts_file(input_, series_, dir_.file("bad.txt")); }),
            "Error: incorrectly formatted header for stream xy time series boundary input file.\n");
}

TEST_F(XyInputs, StreamPointsFeedTheirChannelNode) {
  auto owner = std::make_unique<model>();
  model& m = *owner;
  m.num_links = 2;
  m.nodes_dim = 3;
  m.links_dim = 2;
  m.nx = {0, 3, 2};
  m.ltype = {0, link_trapezoid, link_trapezoid};
  m.lnx.reset(3, 2);
  m.lny.reset(3, 2);
  for (int l = 1; l <= 2; ++l)
    for (int j = 1; j <= 3; ++j) {
      // Arrays are indexed node first, then link: node 2 of link 1 lies at (20, 100), the node
      // nearest to the point at (19, 101).
      m.lnx[j][l] = 10.0 * j;
      m.lny[j][l] = 100.0 * l;
    }
  time_series a;
  time_series b;
  xy_point by_position;
  by_position.x = 19.0;
  by_position.y = 101.0;  // link 1 node 2
  by_position.series = &a;
  xy_point by_node;
  by_node.link = 2;
  by_node.node = 2;
  by_node.series = &b;
  m.run_params.xy_input.stpts = {by_position, by_node};
  xy_stream_assign_nodes(m);
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(m.stream_pointsource[2][1], &a);
  EXPECT_EQ(m.stream_pointsource[2][2], &b);

  // A node out of range, or one already fed, is refused.
  for (const auto& [link, node] : {std::pair{2, 3}, std::pair{2, 2}}) {
    global_error = error_record{};
    // Emptied and then filled at node 2 of link 2 alone, so each pair fails for its own reason:
    // link 2 has two nodes, so node 3 is out of range even though the array has room for it, and
    // node 2 is already fed.
    m.stream_pointsource.reset(3, 2);
    m.stream_pointsource[2][2] = &a;
    by_node.link = link;
    by_node.node = node;
    m.run_params.xy_input.stpts = {by_node};
    stdout_of([&] { xy_stream_assign_nodes(m); });
    EXPECT_EQ(global_error.fatal, 1);
  }
  // The refusals above were deliberate; left standing, they would fail later tests that expect an
  // error code of 0.
  global_error = error_record{};
}

}  // namespace

namespace {

// Points that nothing in the model would use raise an error instead of being ignored. The same
// stream point is accepted once the explicit channel network is switched on.
TEST_F(XyInputs, PointsNoPartOfTheProjectUsesStopTheRun) {
  auto owner = std::make_unique<model>();
  model& m = *owner;
  m.run_params.xy_input.gwpts.resize(1);
  std::string out = stdout_of([&] { check_xy_inputs(m); });
  EXPECT_NE(out.find("XY groundwater boundary heads"), std::string::npos) << out;
  EXPECT_NE(global_error.code, 0);
  global_error = error_record{};
  // Drops the groundwater point, so that the next message can come only from the stream point.
  m.run_params.xy_input = xy_input_record{};
  m.run_params.xy_input.stpts.resize(1);
  out = stdout_of([&] { check_xy_inputs(m); });
  EXPECT_NE(out.find("no CHAN_EXPLIC channel network"), std::string::npos) << out;
  global_error = error_record{};
  m.chan_explicit_on = 1;
  check_xy_inputs(m);
  EXPECT_EQ(global_error.code, 0);
}

}  // namespace
