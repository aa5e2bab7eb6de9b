// The basin example with analyzers: a logic test of the channel depth at the
// start and end of the storm written to a report file, and a listing of the
// passing nodes at the start and end of the run on the console.
#include <gtest/gtest.h>

#include <string>

#include "tests/validation/validation_support.h"

namespace {

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(AnalyzersRun, BasinStormReportsItsChannelDepths) {
  temp_dir dir;
  bundled::copy_example_inputs("basin", dir.path());
  std::string project = read_file(dir.file("basin.prj"));
  ASSERT_TRUE(validation::replace_first(project, "TOT_TIME 360", "TOT_TIME 60"));
  write_file(dir.file("basin.prj"), project + "NUM_THREADS 1\nANALYZERS checks.txt\n");
  write_file(dir.file("checks.txt"),
             "# channel depth at the start and end of the storm\n"
             "2DS depth Ee > 0.01 cf depth_checks.txt\n"
             "2DS flow Ss >= 1000 cts\n");
  ASSERT_EQ(validation::run_model(dir.path(), "basin.prj"), 0) << read_file(dir.file("console.txt"));

  const std::string console = read_file(dir.file("console.txt"));
  EXPECT_EQ(count_of(console, "Set up 2 analyzers...\n"), 1) << console;
  // The file analyzer says nothing on the console; the console one lists no
  // node (no flow of 1000 m3/s) and counts all 75 nodes of the channel.
  EXPECT_EQ(console.find("Results for logic test of the 2D stream array depth"), std::string::npos);
  EXPECT_EQ(count_of(console, "Results for logic test of the 2D stream array flow Ss >= 1000 cts at the "), 2);
  EXPECT_NE(console.find("at the beginning of the simulation at 07-15-2004, 13:30: 0.  Nodes with values >= "
                         "1000.000000:\n====> 0 out of 75 nodes passed the logic test.\n"),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("at the end of simulation at 07-15-2004, 14:30: 0.  Nodes with values >= "
                         "1000.000000:\n====> 0 out of 75 nodes passed the logic test.\n"),
            std::string::npos)
      << console;

  const std::string report = read_file(dir.file("depth_checks.txt"));
  const std::string start_heading =
      "\n\nResults for logic test of the 2D stream array depth Ee > 0.01 cf depth_checks.txt at the beginning of an "
      "event at 07-15-2004, 13:30: 0.  Nodes with values > 0.010000:\n";
  const std::string end_heading =
      "\n\nResults for logic test of the 2D stream array depth Ee > 0.01 cf depth_checks.txt at the end of an event "
      "at 07-15-2004, 14:30: 0.  Nodes with values > 0.010000:\n";
  ASSERT_EQ(report.find(start_heading), 0u) << report;
  const std::size_t end_at = report.find(end_heading);
  ASSERT_NE(end_at, std::string::npos) << report;
  EXPECT_EQ(count_of(report, "Results for logic test"), 2);
  // The channel starts dry and carries the storm an hour later; the count
  // line counts the passing nodes.
  const std::string start_part = report.substr(0, end_at);
  const std::string end_part = report.substr(end_at);
  EXPECT_EQ(count_of(start_part, "[F, 0.0000]"), 75) << start_part;
  EXPECT_NE(start_part.find("====> 0 out of 75 nodes passed the logic test.\n"), std::string::npos);
  const int wet = count_of(end_part, "[T, ");
  EXPECT_GT(wet, 0) << end_part;
  EXPECT_EQ(wet + count_of(end_part, "[F, "), 75);
  EXPECT_NE(end_part.find("====> " + std::to_string(wet) + " out of 75 nodes passed the logic test.\n"),
            std::string::npos)
      << end_part;
}

}  // namespace
