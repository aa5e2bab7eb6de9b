// Long-term runs end to end: two days of hourly weather over snow, with a
// rain shower on the second afternoon (examples/longterm).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>
#include <string>

#include "tests/validation/validation_support.h"

namespace {

int lt_count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The example runs to the end of its shower: an hourly line for every
// weather hour up to then, the snow melting in the afternoons, and a water
// balance (snow at the start + rain = snow, soil and surface water at the
// end + outflow + evaporation) that closes.
TEST(LongTermRun, ExampleMeltsItsSnowAndClosesItsBalance) {
  temp_dir dir;
  bundled::copy_example_inputs("longterm", dir.path());
  ASSERT_EQ(validation::run_model(dir.path(), "longterm.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string console = read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("longterm.sum"));
  // 20 March 00:00 to the end of the shower on 21 March.
  EXPECT_NE(console.find("2005/3/20  0:00 PET cm/h"), std::string::npos) << console;
  EXPECT_NE(console.find("2005/3/21 14:00 PET cm/h"), std::string::npos) << console;
  EXPECT_GE(lt_count_of(console, " PET cm/h "), 39);

  // 3 cm of snow water over 120 cells of 900 m2 at the start: the
  // afternoons melt some of it.
  const double snow_end = validation::value_after(summary, "Final volume of snow=");
  EXPECT_LT(snow_end, 0.03 * 120 * 900.0);
  EXPECT_GT(snow_end, 0.0);

  const double overall = validation::value_after(summary, "Overall mass balance error =");
  const double surface = validation::value_after(summary, "Mass balance error of surface components =");
  ASSERT_FALSE(std::isnan(overall) || std::isnan(surface)) << summary;
  EXPECT_NEAR(overall, 0.0, 1e-4);
  EXPECT_NEAR(surface, 0.0, 1e-4);
  EXPECT_GT(validation::value_after(summary, "Total amount of discharge="), 0.0);

  // The hourly means file: a header, then one line per weather hour; from
  // the second hour on the upper bucket's water content (next to last
  // column) is the soil's, near its initial 0.30, and the lower bucket,
  // which this soil does not have, shows 999.99.
  std::istringstream lines(read_file(dir.file("evap_out")));
  std::string line;
  std::getline(lines, line);
  EXPECT_NE(line.find("avg_theta_L1  avg_theta_L2"), std::string::npos) << line;
  int hours = 0;
  while (std::getline(lines, line)) {
    ++hours;
    if (hours != 2) continue;
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    ASSERT_EQ(f.size(), 11u) << line;
    EXPECT_NEAR(std::stod(f[9]), 0.30, 0.01) << line;
    EXPECT_EQ(f[10], "999.990000") << line;
  }
  EXPECT_EQ(hours, lt_count_of(console, " PET cm/h "));
}

// The snow temperature map of a long-term run: a dataset of object id 1060
// with a step at every map interval, as many as the snow water equivalent
// dataset has, and one end mark.
TEST(LongTermRun, SnowTemperatureDatasetBesideTheSnowWaterEquivalent) {
  temp_dir dir;
  bundled::copy_example_inputs("longterm", dir.path());
  write_file(dir.file("longterm.prj"), read_file(dir.file("longterm.prj")) + "SNOW_TEMP st_\n");
  ASSERT_EQ(validation::run_model(dir.path(), "longterm.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string snow_temp = read_file(dir.file("st_Snow_Temperature"));
  EXPECT_EQ(snow_temp.rfind("DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 1060\nND 120\nNC 120\n", 0), 0u) << snow_temp;
  const int steps = lt_count_of(snow_temp, "TS 1 ");
  EXPECT_GE(steps, 2);
  EXPECT_EQ(steps, lt_count_of(read_file(dir.file("longterm.swe")), "TS 1 "));
  EXPECT_EQ(lt_count_of(snow_temp, "ENDDS"), 1);
  EXPECT_EQ(snow_temp.substr(snow_temp.size() - 6), "ENDDS\n");
}

// A 70 x 70 hillslope (enough cells for the cell loops to run in parallel)
// under the example's weather, snow and shower, with 1 and 4 threads: every
// output file is the same, byte for byte.
TEST(LongTermRun, SameOutputFilesWithOneAndFourThreads) {
  temp_dir dir;
  for (const int threads : {1, 4}) {
    const std::filesystem::path run = dir.path() / ("threads" + std::to_string(threads));
    ASSERT_TRUE(validation::longterm_on_square(run, 70));
    write_file((run / "longterm.prj").string(),
               read_file((run / "longterm.prj").string()) + "NUM_THREADS " + std::to_string(threads) + "\n");
    ASSERT_EQ(validation::run_model(run, "longterm.prj"), 0) << read_file((run / "console.txt").string());
  }
  const std::set<std::string> skip = {"console.txt", "out_time.out", "longterm.prj", "square.prj"};
  EXPECT_GE(validation::compare_output_files(dir.path() / "threads1", dir.path() / "threads4", skip), 5);
}

}  // namespace
