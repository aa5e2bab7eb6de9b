#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/calibration_modes.h"
#include "calibration/global_search.h"
#include "tests/calibration/toolbox_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

// Three steps from 12345 worked by hand: 12345 x 1664525 + 1013904223 =
// 21562465348, less 5 x 2^32 = 87628868; and so on.
TEST(GlobalSearchSeeds, RecurrenceAndGeneratorSeed) {
  unsigned s = 12345;
  const unsigned expected[] = {87628868u, 71072467u, 2332836374u};
  const int generator[] = {-43814434, -35536233, -1166418187};
  for (int i = 0; i < 3; ++i) {
    s = advance_seed(s);
    EXPECT_EQ(s, expected[i]);
    EXPECT_EQ(sample_generator_seed(s), generator[i]);
  }
  // Truncation toward zero, in 64 bits: the largest running seed still fits.
  EXPECT_EQ(sample_generator_seed(4294967295u), -2147483647);
  EXPECT_EQ(sample_generator_seed(3u), -1);
  EXPECT_EQ(sample_generator_seed(1u), 0);
  EXPECT_EQ(advance_seed(4294967295u), 1012239698u);  // -1 x 1664525 + 1013904223 modulo 2^32
}

// Mode Y writes the seeds, mode N reads them back while the running seed
// still advances; a short or malformed file is refused.
TEST(GlobalSearchSeeds, SeedsFileWrittenAndReadBack) {
  temp_dir dir(true);
  std::vector<int> written;
  {
    seed_source out;
    ASSERT_EQ(open_seed_source(out, "Y"), 0);
    unsigned running = 12345;
    for (int i = 0; i < 3; ++i) {
      int seed = 0;
      ASSERT_EQ(next_sample_seed(out, running, seed), 0);
      written.push_back(seed);
    }
    EXPECT_EQ(running, 2332836374u);
    ASSERT_EQ(close_seed_source(out), 0);
  }
  EXPECT_EQ(read_file(dir.file(seeds_file_name)), "-43814434\n-35536233\n-1166418187\n");

  write_file(dir.file(seeds_file_name), "7\r\n-8\n");
  seed_source in;
  ASSERT_EQ(open_seed_source(in, "N"), 0);
  unsigned running = 12345;
  int seed = 0;
  ASSERT_EQ(next_sample_seed(in, running, seed), 0);
  EXPECT_EQ(seed, 7);
  ASSERT_EQ(next_sample_seed(in, running, seed), 0);
  EXPECT_EQ(seed, -8);
  EXPECT_EQ(running, 71072467u);
  EXPECT_EQ(next_sample_seed(in, running, seed), 1);  // the file ends early
  ASSERT_EQ(close_seed_source(in), 0);

  write_file(dir.file(seeds_file_name), "12x\n");
  seed_source bad;
  ASSERT_EQ(open_seed_source(bad, "N"), 0);
  EXPECT_EQ(next_sample_seed(bad, running, seed), 1);

  seed_source word;
  EXPECT_EQ(open_seed_source(word, "y"), 1);
  EXPECT_EQ(open_seed_source(word, "Yes"), 1);
}

// a [0, 10] and c [1, 3] adjustable, b fixed, d adjustable with a zero
// range: only a and c count, each scaled by its range.
toolbox_control four_parameters() {
  toolbox_control c = empty_control();
  add_param(c, "a", "none", 0.0);
  add_param(c, "b", "fixed", 5.0);
  add_param(c, "c", "log", 1.0);
  add_param(c, "d", "none", 2.0);
  c.params[1].PARLBND = 0.0;
  c.params[1].PARUBND = 10.0;
  c.params[2].PARLBND = c.params[2].PARUBND = 5.0;
  c.params[3].PARLBND = 1.0;
  c.params[3].PARUBND = 3.0;
  c.params[4].PARLBND = c.params[4].PARUBND = 2.0;
  return c;
}

TEST(GlobalSearchDistances, AdjustableParametersOnlyZeroRangeSkipped) {
  const toolbox_control c = four_parameters();
  const std::vector<double> x{0.0, 1.0, 5.0, 1.0, 2.0};
  const std::vector<double> y{0.0, 7.0, 9.0, 2.6, 8.0};
  // (6 / 10)^2 + (1.6 / 2)^2 = 0.36 + 0.64.
  EXPECT_NEAR(scaled_distance(c, x, y), 1.0, 1e-12);
  // 6^2 + 1.6^2, the fixed b left out (d's difference counts unscaled).
  EXPECT_NEAR(plain_distance(c, x, y), std::sqrt(36.0 + 2.56 + 36.0), 1e-12);
  EXPECT_TRUE(std::isfinite(scaled_distance(c, x, y)));
}

TEST(GlobalSearchDistances, NearKnownMinimumSkipsThePointItself) {
  toolbox_control c = four_parameters();
  c.known_min_distance = 0.1;
  c.params[1].PARVAL1 = 5.0;
  c.params[3].PARVAL1 = 2.0;
  known_point_store store;
  store.points.push_back({0.0, 5.0, 5.0, 2.0, 2.0});   // the point itself
  store.points.push_back({0.0, 9.0, 5.0, 2.0, 2.0});   // 0.4 away
  store.points.push_back({0.0, 5.5, 5.0, 2.0, 2.0});   // 0.05 away
  int flag = -1;
  struct row {
    int count;
    int flag;
  };
  for (const row r : {row{0, 0}, row{1, 0}, row{2, 0}, row{3, 1}, row{9, 1}}) {
    EXPECT_EQ(near_known_minimum(r.count, store, c, flag), 0);
    EXPECT_EQ(flag, r.flag) << "count " << r.count;
  }
  c.known_min_distance = 0.05;  // strictly within
  near_known_minimum(3, store, c, flag);
  EXPECT_EQ(flag, 0);
}

// The start farthest (max over stored points) from the visited points;
// ties keep the candidate with the lower total; used and failed samples
// are never chosen.
TEST(GlobalSearchTrajectory, StartRuleMaxMaxWithTies) {
  toolbox_control c = empty_control();
  add_param(c, "x", "none", 0.0);
  c.params[1].PARLBND = 0.0;
  c.params[1].PARUBND = 10.0;
  sample_store samples;
  for (const double x : {5.0, 1.0, 9.0, 2.0, 10.0}) {
    samples.start.push_back({0.0, x});
    samples.total.push_back(0.0);
    samples.group_phi.push_back({0.0});
    samples.failed.push_back(0);
  }
  samples.failed[4] = 1;  // x 10 failed: never a start
  const std::vector<int> order{0, 1, 2, 3, 4};  // ascending totals
  std::vector<char> used(5, 0);
  known_point_store store;
  EXPECT_EQ(tr_next_start(c, samples, order, used, store), 0);  // no point stored: the best
  used[0] = 1;
  store.points.push_back({0.0, 5.0});
  store.points.push_back({0.0, 3.0});
  // Largest distances: x 1 -> 4 (from 5), x 9 -> 6 (from 3), x 2 -> 3.
  EXPECT_EQ(tr_next_start(c, samples, order, used, store), 2);
  // x 1 and x 9 tie at 4 from a point at 5 alone: the lower total wins.
  store.points.pop_back();
  EXPECT_EQ(tr_next_start(c, samples, order, used, store), 1);
  EXPECT_EQ(tr_next_start(c, samples, {2, 1, 3, 0, 4}, used, store), 2);
  used[1] = used[2] = used[3] = 1;
  EXPECT_EQ(tr_next_start(c, samples, order, used, store), -1);  // all used
}

// Refusals of the input files, before the control file is read: status 1
// and no record file.
TEST(GlobalSearchInput, RefusedInputFiles) {
  struct refusal {
    const char* mode;
    const char* input;  // nullptr: no input file
  };
  const refusal cases[] = {
      {"-ms", nullptr},
      {"-ms", "12345\n"},
      {"-ms", "12345 0\n"},
      {"-ms", "-5 8\n"},
      {"-ms", "12345 8x\n"},
      {"-ms", "99999999999 8\n"},
      {"-tr", nullptr},
      {"-tr", "y 12345 8 4 1 0.01\n"},
      {"-tr", "Yes 12345 8 4 1 0.01\n"},
      {"-tr", "Y 12345 0 4 1 0.01\n"},
      {"-tr", "Y 12345 8 0 1 0.01\n"},
      {"-tr", "Y 12345 8 4 0 0.01\n"},
      {"-tr", "Y 12345 8 4 1\n"},
      {"-tr", "Y 12345 8 4 1 nan\n"},
  };
  for (const refusal& r : cases) {
    temp_dir dir(true);
    const bool ms = std::string(r.mode) == "-ms";
    if (r.input != nullptr) write_file(dir.file(ms ? "ms.in" : "tr.in"), r.input);
    const char* argv[] = {"wadro", r.mode, "case.pst"};
    const int status = ms ? multistart_calibrate(3, argv) : trajectory_repulsion_calibrate(3, argv);
    EXPECT_EQ(status, 1) << r.mode << " " << (r.input ? r.input : "(no file)");
    EXPECT_FALSE(std::filesystem::exists(dir.file(ms ? "slm_tov_ms1.rec" : "slm_tov_ms2.rec")));
  }
}

TEST(GlobalSearchReport, RowsAndBlock) {
  toolbox_control c = four_parameters();
  add_obs_group(c, "flow", 2.0);
  add_obs_group(c, "sed", 0.5);
  EXPECT_EQ(column_line(c, true), "a\tc\td\tTotal\tflow\tsed\t\n");
  EXPECT_EQ(column_line(c, false), "a\tc\td\tTotal\t\n");
  sample_store s;
  s.start.push_back({0.0, 1.5, 5.0, 2.0, 2.0});
  s.total.push_back(3.0);
  s.group_phi.push_back({0.0, 1.0, 2.0});
  s.failed.push_back(0);
  s.start.push_back(s.start[0]);
  s.total.push_back(0.0);
  s.group_phi.push_back({0.0, 0.0, 0.0});
  s.failed.push_back(1);
  // c is "log": its value is shown as 10^2.
  EXPECT_EQ(sample_row(c, s, 0, "%lf\t", true), "1.500000\t100.000000\t2.000000\t3.000000\t1.000000\t2.000000\t\n");
  EXPECT_EQ(sample_row(c, s, 1, "%.10E\t", true),
            "1.5000000000E+00\t1.0000000000E+02\t2.0000000000E+00\tfailed\tfailed\tfailed\t\n");
  EXPECT_EQ(current_total(c), 2.5);
  c.params[1].PARVAL1 = 4.0;
  const std::string block = inversion_report(c, s.start[0], 3.0, s.group_phi[0], report_style::exponent);
  EXPECT_NE(block.find("\ta\t1.5000000000E+00\t4.0000000000E+00\n"), std::string::npos) << block;
  EXPECT_NE(block.find("\ttotal\t3.000000E+00\t2.500000E+00\n"), std::string::npos) << block;
  EXPECT_NE(block.find("\tsed\t2.000000E+00\t5.000000E-01\n"), std::string::npos) << block;
  EXPECT_EQ(block.find("\tb\t"), std::string::npos);  // fixed: not shown
  const std::string plain = inversion_report(c, s.start[0], 3.0, s.group_phi[0], report_style::fixed);
  EXPECT_NE(plain.find("\tflow\t1.000000\t2.000000\n"), std::string::npos) << plain;
}

}  // namespace
