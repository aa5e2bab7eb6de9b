/*
 * Checks the analyzers, which compare an array over the channel nodes with a threshold and report
 * which nodes pass. Most tests write definition lines to a file, have read_analyzer_file build the
 * list kept in the model, then call step_analyzers with an event bit and compare the captured
 * console text or the report file. The list outlives a single read, so a test that reads a second
 * set of definitions after some were kept releases the list first. Smaller tests call the word
 * parsers, the time label and the comparison class directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/julian.h"
#include "core/text_reader.h"
#include "input/replacement.h"
#include "output/analyzers.h"
#include "output/output_steps.h"
#include "run/model.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// A channel of 2 links with 3 nodes each; bed at 0, so the water surface is
// the depth: 0.5, 1.5, 2.0 on link 1 and 1.2, 0.8, 3.0 on link 2.
struct channel_fixture {
  model m;
  // The default start, Julian day 2451545.0, is noon on 1 January 2000, which is why the expected
  // reports read 12:0: 0. Start and current time are equal, so a timed analyzer is due at once.
  explicit channel_fixture(double start = 2451545.0) {
    m.num_links = 2;
    m.max_nodes = 3;
    // Links and nodes count from 1, so each dimension is one larger than its count and slot 0
    // stays unused: 4 x 3 = 12 link-node positions.
    m.nodes_dim = 4;
    m.links_dim = 3;
    m.linknode_size = m.nodes_dim * m.links_dim;
    m.nx = {0, 3, 3};
    for (block_2d<double>* b : {&m.yp, &m.bel, &m.qp, &m.area}) b->reset(m.nodes_dim, m.links_dim);
    const double depth[2][3] = {{0.5, 1.5, 2.0}, {1.2, 0.8, 3.0}};
    for (int link = 1; link <= 2; ++link)
      for (int node = 1; node <= 3; ++node) {
        // Arrays are indexed node first, then link. Reported depth is yp minus bel, so 10.5 over a
        // bed of 10.0 gives 0.5; a test that changes a depth must write yp with the bed included.
        m.bel[node][link] = 10.0;
        m.yp[node][link] = 10.0 + depth[link - 1][node - 1];
        // The flow equals the depth at every node, so flow and depth tests with the same threshold
        // expect the same flags.
        m.qp[node][link] = depth[link - 1][node - 1];
      }
    m.start_time = start;
    m.current_time = start;
  }
  // Reads a definition file written with text.
  std::string read(const std::string& text) {
    // The relative name lands in the working folder, so a caller needs a live temp_dir made with
    // true. The return value is what reading printed: errors first, then the set-up count.
    write_file("checks.txt", text);
    return stdout_of([&] { read_analyzer_file(m, "checks.txt"); });
  }
};

// The pointers are borrowed from the model's list, which owns the analyzers through head and next;
// they must not be used after the list is released.
std::vector<analyzer*> list_of(model& m) {
  std::vector<analyzer*> all;
  for (analyzer* a = m.analyzers.head.get(); a != nullptr; a = a->next.get()) all.push_back(a);
  return all;
}

TEST(Analyzers, DefinitionFileBuildsTheListInFileOrder) {
  temp_dir dir(true);
  channel_fixture f;
  const std::string out = f.read(
      "# depth checks\n"
      "2DG depth E > 1.0 s\n"
      "NSM_OV x E > 1 s\n"
      "2DS depth E > 1.0 cf out.txt\r\n"
      "2DS flow t > 0.5 s 10800\n"
      "2DS area S + 1 s\n");
  // Of the five definitions only the three 2DS lines are set up; the comment, the 2DG line and the
  // NSM_OV line add nothing to the list or the count.
  EXPECT_EQ(out, "Set up 3 analyzers...\n");
  const std::vector<analyzer*> all = list_of(f.m);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(f.m.analyzers.count, 3);
  EXPECT_EQ(all[0]->event_mask, 2);
  EXPECT_EQ(all[0]->op_code, 1);
  EXPECT_DOUBLE_EQ(all[0]->threshold, 1.0);
  EXPECT_EQ(all[0]->report_modes, analyzer_mode_count | analyzer_mode_file);
  // The definition line ends in \r\n, and the carriage return must not become part of the file
  // name.
  EXPECT_EQ(all[0]->report_name, "out.txt");
  EXPECT_NE(all[0]->report_file.file, nullptr);
  EXPECT_EQ(all[1]->event_mask, 1);
  // 10800 s are 10800 / 86400 = 0.125 day. The last test is set one interval before the start, so
  // the first step counts as a full interval and is tested at once.
  EXPECT_DOUBLE_EQ(all[1]->interval_days, 0.125);
  EXPECT_DOUBLE_EQ(all[1]->next_test_time, 2451545.0);
  EXPECT_DOUBLE_EQ(all[1]->last_test_time, 2451545.0 - 0.125);
  EXPECT_EQ(all[2]->op_code, 5);
  EXPECT_EQ(all[2]->event_mask, 8);
}

TEST(Analyzers, EventStartWritesTheLogicTestToItsFileOnly) {
  temp_dir dir(true);
  channel_fixture f;
  f.read("2DS depth E > 1.0 cf out.txt\n2DS flow t > 0.5 s 10800\n2DS area S + 1 s\n");
  // Bits the file analyzer does not watch leave its file empty; the "+"
  // analyzer never reports.
  const std::string out = stdout_of([&] {
    // Bit 8 reaches the "+" analyzer, bit 2 the one with the file and bit 4 none of them. The
    // timed analyzer stays silent because bit 1 is not passed.
    step_analyzers(f.m, 8);
    step_analyzers(f.m, 2);
    step_analyzers(f.m, 4);
  });
  EXPECT_EQ(out, "");
  // The report file is still held open by its analyzer, so the list is released before reading;
  // otherwise buffered text could be missing.
  f.m.analyzers.release();
  EXPECT_EQ(read_file("out.txt"),
            "\n\nResults for logic test of the 2D stream array depth E > 1.0 cf out.txt at the beginning of an event "
            "at 01-01-2000, 12:0: 0.  Nodes with values > 1.000000:\n"
            "[F, 0.5000][T, 1.5000][T, 2.0000][T, 1.2000][F, 0.8000][T, 3.0000]"
            "====> 4 out of 6 nodes passed the logic test.\n");
}

TEST(Analyzers, TimedAnalyzerTestsAtTheFirstStepOfEachInterval) {
  temp_dir dir(true);
  channel_fixture f;
  f.read("2DS flow t > 0.5 s 10800\n");
  // Steps of 5400 s against an interval of 10800 s make every second step due: 0, 2 and 4. Step 2
  // is three hours after noon, hence 15:0 in its heading.
  const double dt_days = 5400.0 / 86400.0;
  std::vector<int> tested;
  for (int step = 0; step <= 5; ++step) {
    f.m.current_time = f.m.start_time + step * dt_days;
    const std::string out = stdout_of([&] { step_analyzers(f.m, 1); });
    if (!out.empty()) tested.push_back(step);
    if (step == 2) {
      EXPECT_EQ(out,
                "\n\nValues in the 2D stream array flow t > 0.5 s 10800 at 01-01-2000, 15:0: 0: \n"
                "FTTTTT");
    }
  }
  EXPECT_EQ(tested, (std::vector<int>{0, 2, 4}));
  // The other bits are not in its mask.
  EXPECT_EQ(stdout_of([&] { step_analyzers(f.m, 2 | 4 | 8 | 16 | 32); }), "");
}

TEST(Analyzers, ReportListingModes) {
  struct listing {
    const char* modes;
    const char* body;
  };
  // Depths above 1.0 give F T T on link 1 and T F T on link 2. Mode c adds the count line, t lists
  // only passing nodes, v puts each link on its own line, d adds values, and s sends the report to
  // the console. Without t or v, c prints the values even when d is absent.
  const listing cases[] = {
      {"cs", "[F, 0.5000][T, 1.5000][T, 2.0000][T, 1.2000][F, 0.8000][T, 3.0000]"
             "====> 4 out of 6 nodes passed the logic test.\n"},
      {"cts",
       "Link   1, Node   2\nLink   1, Node   3\nLink   2, Node   1\nLink   2, Node   3\n"
       "====> 4 out of 6 nodes passed the logic test.\n"},
      {"ctds",
       "Link   1, Node   2:        1.500000\nLink   1, Node   3:        2.000000\n"
       "Link   2, Node   1:        1.200000\nLink   2, Node   3:        3.000000\n"
       "====> 4 out of 6 nodes passed the logic test.\n"},
      {"vds", "   1:[F, 0.5000][T, 1.5000][T, 2.0000]\n   2:[T, 1.2000][F, 0.8000][T, 3.0000]\n"},
      {"tvs", "   1:FTT\n   2:TFT\n"},   // the later of t and v wins
      {"vts", "Link   1, Node   2\nLink   1, Node   3\nLink   2, Node   1\nLink   2, Node   3\n"},
      {"s", "FTTTFT"},
      {"c", ""},  // neither file nor console
  };
  for (const listing& c : cases) {
    temp_dir dir(true);
    channel_fixture f;
    f.read(std::string("2DS depth S > 1.0 ") + c.modes + "\n");
    const std::string out = stdout_of([&] { step_analyzers(f.m, 8); });
    if (*c.body == '\0') {
      EXPECT_EQ(out, "") << c.modes;
      continue;
    }
    // Mode c also selects the heading: with it the report names the comparison and threshold,
    // without it only the array and the moment.
    const std::string heading =
        std::string(c.modes).find('c') != std::string::npos
            ? std::string("\n\nResults for logic test of the 2D stream array depth S > 1.0 ") + c.modes +
                  " at the beginning of the simulation at 01-01-2000, 12:0: 0.  Nodes with values > 1.000000:\n"
            : std::string("\n\nValues in the 2D stream array depth S > 1.0 ") + c.modes +
                  " at the beginning of the simulation at 01-01-2000, 12:0: 0: \n";
    EXPECT_EQ(out, heading + c.body) << c.modes;
  }
}

TEST(Analyzers, MomentTextFollowsTheEventBit) {
  temp_dir dir(true);
  channel_fixture f;
  f.read("2DS depth tEeSsc < 0.5 s 0\n");
  const struct {
    int bit;
    const char* moment;
  } cases[] = {{1, "< 0.5 s 0 at 01-01-2000, 12:0: 0: "},
               {2, "at the beginning of an event at 01-01-2000, 12:0: 0: "},
               {4, "at the end of an event at 01-01-2000, 12:0: 0: "},
               {8, "at the beginning of the simulation at 01-01-2000, 12:0: 0: "},
               {16, "at the end of simulation at 01-01-2000, 12:0: 0: "},
               {32, "at the program crash point at 01-01-2000, 12:0: 0: "}};
  // One definition watches six moments, and each pass raises a single bit. Bit 1 has no phrase of
  // its own: the date follows the definition text directly.
  for (const auto& c : cases) {
    // The first depth is exactly 0.5, so the strict "<" leaves it F and the six flags at the end
    // of the output are F for every bit.
    const std::string out = stdout_of([&] { step_analyzers(f.m, c.bit); });
    EXPECT_NE(out.find(c.moment), std::string::npos) << c.bit << ": " << out;
    // Depth below 0.5 flags nothing here, but the last node of the last link
    // is tested like every other one.
    EXPECT_EQ(out.substr(out.size() - 6), "FFFFFF") << c.bit;
  }
  f.m.yp[3][2] = 10.25;  // depth 0.25 on the last node of the last link
  f.m.yp[1][1] = 10.0;   // and 0 on the first
  const std::string again = stdout_of([&] { step_analyzers(f.m, 2); });
  EXPECT_EQ(again.substr(again.size() - 6), "TFFFFT");
}

// Julian days begin at noon, so a fraction of .5 is midnight and .25 is 18:00. Month and day are
// padded with zeros, hour and minute are not, and seconds take two places padded with a blank.
// Near this date a double resolves about 40 microseconds, so 23:59:59 also checks that rounding
// does not drop a second.
TEST(Analyzers, TimeLabels) {
  const struct {
    double julian;
    const char* label;
  } cases[] = {
      {2451545.0, "01-01-2000, 12:0: 0"},
      {2451544.5, "01-01-2000, 0:0: 0"},
      {2451545.25, "01-01-2000, 18:0: 0"},
      {julian_date(2004, 7, 15, 13, 30, 0.0), "07-15-2004, 13:30: 0"},
      {julian_date(1999, 12, 31, 23, 59, 59.0), "12-31-1999, 23:59:59"},
      {julian_date(2000, 2, 29, 6, 5, 0.0), "02-29-2000, 6:5: 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(analyzer_time_label(c.julian), c.label) << c.julian;
}

// Both parsers look at the start of the word, so trailing characters are ignored and the longer
// operator must be tried first: "<=>" is 3, not 0. Unknown words, a single "=" included, give 9;
// an unknown kind gives -1, and case matters.
TEST(Analyzers, OperatorAndKindWords) {
  const struct {
    const char* word;
    int code;
  } ops[] = {{"<=", 3}, {">=", 4}, {"==", 2}, {"<", 0}, {">", 1}, {"+", 5}, {"-", 6}, {"*", 7}, {"\\", 8},
             {"=", 9},  {"gt", 9}, {"", 9},   {"<x", 0}, {"<=>", 3}, {">1", 1}};
  for (const auto& c : ops) EXPECT_EQ(parse_logical_operator(c.word), c.code) << c.word;
  const struct {
    const char* word;
    int kind;
  } kinds[] = {{"2DG", 0}, {"1DS", 1}, {"2DS", 2}, {"2DSX", 2}, {"NSM_OV", 3}, {"NSM_ST", 4},
               {"NSM_SL", 5}, {"NSM_S", -1}, {"2ds", -1}, {"", -1}};
  for (const auto& c : kinds) EXPECT_EQ(parse_analyzer_kind(c.word), c.kind) << c.word;
}

TEST(Analyzers, OperandsCombineTheSecondArray) {
  channel_fixture f;
  block_2d<double> zero;
  zero.reset(f.m.nodes_dim, f.m.links_dim);
  // The frame holds pointers to the node counts and the time, so later changes in the model are
  // seen without another setup.
  analyzer_frame frame{f.m.num_links, &f.m.nx, f.m.nodes_dim, &f.m.current_time, "x"};
  st2d_logical_OP op;
  op.setup(&f.m.qp, frame);
  // Operand codes are those of the operator words: 5 adds, 7 multiplies, 8 divides. Division by 0
  // yields the marker 9999.99 instead of infinity, so the exact comparison passes at every node.
  op.set_operand(8, &zero);  // a divisor of exactly 0
  op.equal(9999.99);
  for (int link = 1; link <= 2; ++link)
    for (int node = 1; node <= 3; ++node) EXPECT_EQ(op.pass_flag(link, node), 1);
  EXPECT_EQ(op.test_text(), "== 9999.990000");
  op.set_operand(7, &f.m.qp);  // depth squared
  op.greater(2.0);
  // 1.5 squared is 2.25 and passes 2.0; 1.2 squared is 1.44 and fails.
  EXPECT_EQ(op.pass_flag(1, 2), 1);
  EXPECT_EQ(op.pass_flag(2, 1), 0);
  op.set_operand(5, &f.m.qp);
  op.less(1.1);
  // The sums are 0.5 + 0.5 = 1.0, below 1.1, and 0.8 + 0.8 = 1.6, above it.
  EXPECT_EQ(op.pass_flag(1, 1), 1);
  EXPECT_EQ(op.pass_flag(2, 2), 0);
  // A network that reaches beyond the watched array: those nodes go untested.
  f.m.nx[2] = 5;
  // The sum operand is still set, so node 3 compares 6.0 with 100. The array has node slots 0 to
  // 3; nodes 4 and 5 get -1, which keeps "not tested" apart from a failed test's 0.
  op.less(100.0);
  EXPECT_EQ(op.pass_flag(2, 3), 1);
  EXPECT_EQ(op.pass_flag(2, 4), -1);
  EXPECT_EQ(op.pass_flag(2, 5), -1);
}

TEST(Analyzers, OneDimensionalSetUpErrors) {
  temp_dir dir(true);
  channel_fixture f;
  EXPECT_EQ(f.read("1DS conc_1 S > 0 s\n"),
            "Error: Setting up 1DS analyzer when no constituents are being modeled.\nSet up 1 analyzers...\n");
  // The analyzer stays in the list and does nothing.
  EXPECT_EQ(stdout_of([&] { step_analyzers(f.m, 8); }), "");

  f.m.analyzers.release();
  f.m.num_contam = 2;
  // Each line fails for its own reason: index 3 exceeds the two constituents, a word without a
  // suffix counts as index 0, and "volume" is no known array. Failed analyzers still count in the
  // set-up message.
  EXPECT_EQ(f.read("1DS conc_3 S > 0 s\n1DS mass S > 0 s\n1DS volume_1 S > 0 s\n"),
            "Error: 1DS Analyzer for conc with index 3 is out of range. Range for index is 1 to 2.\n"
            "Error: 1DS Analyzer for mass with index 0 is out of range. Range for index is 1 to 2.\n"
            "Error: unable to find 1DS array [volume]\n"
            "Set up 3 analyzers...\n");
  EXPECT_EQ(stdout_of([&] { step_analyzers(f.m, 8); }), "");

  // Words whose arrays the run does not keep (no channel constituents).
  f.m.analyzers.release();
  const std::string out = f.read("1DS gwmass_2 S > 0 s\n");
  EXPECT_NE(out.find("gwmass_2 is not kept in this run"), std::string::npos) << out;
  EXPECT_EQ(stdout_of([&] { step_analyzers(f.m, 8); }), "");
}

TEST(Analyzers, OneDimensionalWordsWatchTheChannelRows) {
  temp_dir dir(true);
  channel_fixture f;
  f.m.num_contam = 2;
  const int positions = f.m.linknode_size;
  add_array_rows(f.m.chan_conc_table, 2, positions);
  for (block_2d<double>* b : {&f.m.chan_mass, &f.m.chan_point_conc, &f.m.conc_qlat, &f.m.chan_qlat_mass,
                              &f.m.chan_gw_mass, &f.m.chan_nsm_source})
    b->reset(2, positions);
  // Constituent 2 at node j of link i holds 10 i + j in every row.
  for (int link = 1; link <= 2; ++link)
    for (int node = 1; node <= 3; ++node) {
      // One row per constituent holds the whole network, link after link: node 3 of link 2 is at 3
      // + 2 x 4 = 11, the last of the 12 positions.
      const int p = node + link * f.m.nodes_dim;
      const double v = 10.0 * link + node;
      f.m.chan_conc_table[2][p] = v;
      for (block_2d<double>* b : {&f.m.chan_mass, &f.m.chan_point_conc, &f.m.conc_qlat, &f.m.chan_qlat_mass,
                                  &f.m.chan_gw_mass, &f.m.chan_nsm_source})
        (*b)[2][p] = v + (b == &f.m.chan_gw_mass ? 100.0 : 0.0);
    }
  // Groundwater mass is offset by 100, so a word bound to the wrong row would show in its values.
  // In the other rows node 3 of link 1 is exactly 13 and passes only because ">=" includes
  // equality.
  for (const char* word : {"conc", "mass", "pointconc", "qlatconc", "qlatmass", "gwmass", "nsmsource"}) {
    f.m.analyzers.release();
    EXPECT_EQ(f.read(std::string("1DS ") + word + "_2 S >= 13 vds\n"), "Set up 1 analyzers...\n") << word;
    const std::string out = stdout_of([&] { step_analyzers(f.m, 8); });
    const std::string expected = std::string(word) == "gwmass"
                                     ? "   1:[T, 111.0000][T, 112.0000][T, 113.0000]\n"
                                       "   2:[T, 121.0000][T, 122.0000][T, 123.0000]\n"
                                     : "   1:[F, 11.0000][F, 12.0000][T, 13.0000]\n"
                                       "   2:[T, 21.0000][T, 22.0000][T, 23.0000]\n";
    ASSERT_GE(out.size(), expected.size()) << word;
    EXPECT_EQ(out.substr(out.size() - expected.size()), expected) << word;
    EXPECT_NE(out.find("Values in the 2D stream array " + std::string(word) + "_2 S >= 13 vds at"),
              std::string::npos);
  }
}

TEST(Analyzers, FilesWithoutAnalyzers) {
  temp_dir dir(true);
  channel_fixture f;
  EXPECT_EQ(f.read("# only\n#comments\n\n"), "Set up 0 analyzers...\n");
  EXPECT_EQ(f.m.analyzers.head, nullptr);
  const std::string out = stdout_of([&] { read_analyzer_file(f.m, "missing.txt"); });
  EXPECT_NE(out.find("unable to open the analyzer file missing.txt"), std::string::npos);
  EXPECT_EQ(f.m.analyzers.head, nullptr);
  // A missing definition file is reported but leaves the error record clear, so a run can go on
  // without analyzers.
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(global_error.fatal, 0);
  // A report file that cannot be opened: the message, and the console part
  // of the analyzer still reports.
  const std::string bad = f.read("2DS depth S > 1.0 cfs no_such_folder/out.txt\n");
  EXPECT_NE(bad.find("Error: Can't open output file: no_such_folder/out.txt\n"), std::string::npos) << bad;
  EXPECT_NE(stdout_of([&] { step_analyzers(f.m, 8); }).find("====> 4 out of 6"), std::string::npos);
}

TEST(Analyzers, ReplacementKeysAndLongLinesAreRead) {
  temp_dir dir(true);
  channel_fixture f;
  // The heading repeats the definition text, so finding the whole label in the report shows that
  // the long line was neither cut nor split.
  const std::string long_label(30000, 'x');
  const std::string out = f.read("2DS depth S > 1.0 s " + long_label + "\n");
  EXPECT_EQ(out, "Set up 1 analyzers...\n");
  const std::string report = stdout_of([&] { step_analyzers(f.m, 8); });
  EXPECT_NE(report.find(long_label + " at the beginning"), std::string::npos);

  // Keys in the definition lines take the run's values before they are read.
  f.m.analyzers.release();
  replacement_state replacement;
  ASSERT_EQ(add_replace_param(replacement, "[LIMIT] %.1lf"), 0);
  ASSERT_EQ(add_replace_param(replacement, "[MODES] %s"), 0);
  replacement.list[0].double_value = 1.5;
  replacement.list[1].string_value = "cs";
  replacement.on = 1;
  {
    // The filter is installed only while the definitions are read. The analyzer keeps the replaced
    // text and threshold, so the later report shows 1.5 and cs with the filter gone.
    scoped_line_filter installed(&replacement);
    EXPECT_EQ(f.read("2DS depth S >= [LIMIT] [MODES]\n"), "Set up 1 analyzers...\n");
  }
  ASSERT_NE(f.m.analyzers.head, nullptr);
  EXPECT_DOUBLE_EQ(f.m.analyzers.head->threshold, 1.5);
  // With ">=" and 1.5 the second node passes at equality and 1.2 now fails, leaving three passes.
  EXPECT_EQ(stdout_of([&] { step_analyzers(f.m, 8); }),
            "\n\nResults for logic test of the 2D stream array depth S >= 1.5 cs at the beginning of the simulation "
            "at 01-01-2000, 12:0: 0.  Nodes with values >= 1.500000:\n"
            "[F, 0.5000][T, 1.5000][T, 2.0000][F, 1.2000][F, 0.8000][T, 3.0000]"
            "====> 3 out of 6 nodes passed the logic test.\n");
}

}  // namespace
