#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "tests/validation/validation_support.h"

namespace {

struct example_case {
  const char* name;     // folder under examples/
  const char* project;  // project file, summary file
  const char* summary;
  double rain;          // the rain volume, m3, when it follows from the inputs alone (else 0)
};

void PrintTo(const example_case& c, std::ostream* os) { *os << c.name << "/" << c.project; }

class ExampleBalance : public testing::TestWithParam<example_case> {};

// Every bundled example, run as shipped (one thread, to stay quick on a busy
// machine), closes its water balance: the rain equals the infiltration, the
// water left on the surface and in the channels and the outlet volume to
// 1e-6 of the rain.
TEST_P(ExampleBalance, ClosesTheWaterBalance) {
  const example_case& c = GetParam();
  temp_dir dir;
  bundled::copy_example_inputs(c.name, dir.path());
  write_file(dir.file(c.project), read_file(dir.file(c.project)) + "NUM_THREADS 1\n");
  ASSERT_EQ(validation::run_model(dir.path(), c.project), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file(c.summary));

  const double rain = validation::value_after(summary, "Total amount of precip=");
  const double mass_in = validation::value_after(summary, "Mass input + original mass:");
  const double mass_out = validation::value_after(summary, "Mass output + final mass:");
  ASSERT_FALSE(std::isnan(rain) || std::isnan(mass_in) || std::isnan(mass_out)) << summary;
  ASSERT_GT(rain, 0.0);
  if (c.rain > 0.0) {
    EXPECT_NEAR(rain, c.rain, 1e-6 * c.rain);
  }
  EXPECT_NEAR(mass_in, rain, 1e-6 * rain);  // no water at the start
  EXPECT_NEAR(mass_out, mass_in, 1e-6 * rain);

  // The same balance from the run totals, each printed to 0.01 m3.
  const double infiltrated = validation::value_after(summary, "Total amount of infiltration=");
  const double left = validation::value_after(summary, "Final volume on surface=");
  const double channels = validation::value_after(summary, "Final volume in channels=");
  const double out = validation::value_after(summary, "Total amount of discharge=");
  EXPECT_NEAR(infiltrated + left + channels + out, rain, 0.02 + 1e-6 * rain);
  EXPECT_GT(out, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Bundled, ExampleBalance,
    testing::Values(example_case{"minimal", "minimal.prj", "minimal.sum", 72.0},  // 10 mm/h, 30 min, 16 x 900 m2
                    example_case{"plane", "plane.prj", "plane.sum", 129.6},      // 3e-6 m/s, 90 min, 8000 m2
                    example_case{"basin", "basin.prj", "basin.sum", 0.0},
                    example_case{"basin", "basin_pump.prj", "basin_pump.sum", 0.0}),  // pumps lift floor cells' water
    [](const testing::TestParamInfo<example_case>& info) {
      const std::string project = info.param.project;
      return project.substr(0, project.find('.'));
    });

// The bundled plane and basin are exactly what the generator writes with its
// defaults, so the generator stays the one source of their inputs.
TEST(BundledExamples, AreWhatTheGeneratorWrites) {
  for (const std::string kind : {"plane", "basin"}) {
    temp_dir dir;
    ASSERT_EQ(validation::generate(dir.path(), kind), 0);
    const std::filesystem::path bundled = std::filesystem::path(WADRO_SOURCE_DIR) / "examples" / kind;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name == "console.txt") continue;
      ++files;
      ASSERT_TRUE(std::filesystem::exists(bundled / name)) << kind << "/" << name;
      EXPECT_EQ(read_file(entry.path().string()), read_file((bundled / name).string())) << kind << "/" << name;
    }
    EXPECT_GE(files, 3) << kind;
  }
}

}  // namespace

// The basin with erosion, an erodible sand bed and a tracer in the rain:
// the summary's sediment and tracer balances close, and the tracer leaves
// the outlet at the rain's concentration (the tracer neither decays nor
// sorbs, and everything that reaches the channel runs off with the rain).
TEST(ExampleQuality, BasinSedimentAndTracerBalancesClose) {
  temp_dir dir;
  bundled::copy_example_inputs("basin", dir.path());
  const std::string project = "basin_quality.prj";
  write_file(dir.file(project), read_file(dir.file(project)) + "NUM_THREADS 1\n");
  ASSERT_EQ(validation::run_model(dir.path(), project), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("basin_quality.sum"));
  // A dotted summary line: the label, its dots, then the value.
  auto dotted = [&](const std::string& label) {
    const std::size_t at = summary.find(label);
    if (at == std::string::npos) return std::nan("");
    std::size_t p = at + label.size();
    while (p < summary.size() && (summary[p] == ' ' || summary[p] == '.')) ++p;
    return std::strtod(summary.c_str() + p, nullptr);
  };
  for (const char* label : {"Mass conservation error for wash load:", "Mass conservation error for sand load:",
                            "Overall channel sediment mass cons. error:", "Mass balance error for sediment 1"})
    EXPECT_NEAR(validation::value_after(summary, label), 0.0, 1e-4) << label;
  EXPECT_NEAR(dotted("Dissolved mass balance error"), 0.0, 1e-4);
  EXPECT_NEAR(dotted("Contam mass balance error"), 0.0, 1e-4);
  const double into_channel = dotted("Mass gain from overland");
  const double out = dotted("Outlet mass flux");
  ASSERT_GT(into_channel, 0.0);
  EXPECT_NEAR(out, into_channel, 0.01 * into_channel);
  const double discharge = validation::value_after(summary, "Total amount of discharge=");
  ASSERT_GT(discharge, 0.0);
  EXPECT_NEAR(out * 1000.0 / discharge, 10.0, 0.2);  // kg and m3 to g/m3
  EXPECT_GT(validation::value_after(summary, "Event sand outlet discharge:"), 0.0);
  // The end-of-run balances over land and over the whole watershed: mass a
  // drying cell hands to the soil is kept there, never also counted as gone.
  const std::size_t overland = summary.find("Overland Constituent Transport Summary");
  const std::size_t global = summary.find("Contaminant Transport Global Summary");
  ASSERT_NE(overland, std::string::npos);
  ASSERT_NE(global, std::string::npos);
  for (const std::size_t at : {overland, global}) {
    const std::size_t line = summary.find("Contam mass balance error", at);
    ASSERT_NE(line, std::string::npos);
    EXPECT_NEAR(std::strtod(summary.c_str() + line + 25, nullptr), 0.0, 1e-3) << summary.substr(at, 1200);
  }
}

// The same basin with its outlet held at a depth that rises from 0.3 to
// 0.75 m and falls to 0.45 m: the held outlet's stage is the boundary's,
// and the beds' update at the event's end keeps the water the outlet node
// holds (it once took the area of the held depth, 23 m3 from nowhere).
TEST(ExampleQuality, HeldOutletDepthSeriesKeepsTheBooks) {
  temp_dir dir;
  bundled::copy_example_inputs("basin", dir.path());
  const std::string project = "basin_quality.prj";
  std::string text = read_file(dir.file(project));
  ASSERT_TRUE(validation::replace_first(text, "TOT_TIME 360", "TOT_TIME 180"));
  write_file(dir.file(project), text + "NUM_THREADS 1\nTIME_SERIES_FILE outlet.ts\nHEAD_BOUND\nBOUND_DEPTH 0.3\n"
                                       "BOUND_TS outlet_depth\n");
  write_file(dir.file("outlet.ts"),
             "Depth held at the channel outlet, m.\nWADRO_TS\noutlet_depth\nABSOLUTE\n2004 7 15 13 30 0.30\n"
             "2004 7 15 14 15 0.30\n2004 7 15 14 42 0.75\n2004 7 15 15 36 0.75\n2004 7 15 16 3 0.45\n"
             "2004 7 15 16 30 0.45\nEND_TS\n");
  ASSERT_EQ(validation::run_model(dir.path(), project), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("basin_quality.sum"));
  for (const char* label : {"mass conservation error:", "Mass balance error of surface components =",
                            "Overall mass balance error ="})
    EXPECT_NEAR(validation::value_after(summary, label), 0.0, 1e-4) << label;
}

// The toolbox example, run as its README says (on one thread): the local
// search fits the strip's Manning n to flows observed at n = 0.035 and
// rounded to three figures, and the closing run is made at the best n.
TEST(ExampleToolbox, LocalSearchFitsTheStripsManningN) {
  temp_dir dir;
  bundled::copy_example_inputs("toolbox", dir.path());
  write_file(dir.file("strip.prj"), read_file(dir.file("strip.prj")) + "NUM_THREADS 1\n");
  ASSERT_EQ(validation::run_in(dir.path(), WADRO_BINARY, "-slm strip.pst"), 0) << read_file(dir.file("console.txt"));
  double n = 0.0;
  ASSERT_EQ(std::sscanf(read_file(dir.file("values.in")).c_str(), "%lf", &n), 1);
  EXPECT_NEAR(n, 0.035, 0.0005);
  EXPECT_NEAR(std::strtod(read_file(dir.file("strip.par")).c_str(), nullptr), n, 1e-6);
  const std::string record = read_file(dir.file("strip.rec"));
  EXPECT_NE(record.find("The model has been run one final time using best parameters."), std::string::npos);
  const double phi = validation::value_after(record, "Sum of squared weighted residuals (ie phi)\t\t: ");
  const double start = validation::value_after(record, "   Sum of squared weighted residuals = ");
  EXPECT_LT(phi, 1e-4 * start) << record;
  EXPECT_FALSE(std::filesystem::exists(dir.file("strip.rst")));  // removed at the end
  EXPECT_EQ(record.find("no iteration improved"), std::string::npos);
}

// The example's n is a "log" parameter: from 2.5 times the value behind the
// observations the search recovers it to 1 %, and the record and the console
// show a search that improved on its start.
TEST(ExampleToolbox, LogTransformRecoversTheNFromTwoAndAHalfTimesIt) {
  temp_dir dir;
  bundled::copy_example_inputs("toolbox", dir.path());
  write_file(dir.file("strip.prj"), read_file(dir.file("strip.prj")) + "NUM_THREADS 1\n");
  std::string control = read_file(dir.file("strip.pst"));
  ASSERT_TRUE(validation::replace_first(control, "manning log factor 0.1 0.01 0.3", "manning log factor 0.0875 0.01 0.3"));
  write_file(dir.file("strip.pst"), control);
  ASSERT_EQ(validation::run_in(dir.path(), WADRO_BINARY, "-slm strip.pst"), 0) << read_file(dir.file("console.txt"));
  double n = 0.0;
  ASSERT_EQ(std::sscanf(read_file(dir.file("values.in")).c_str(), "%lf", &n), 1);
  EXPECT_NEAR(n, 0.035, 0.01 * 0.035);
  const std::string record = read_file(dir.file("strip.rec"));
  EXPECT_EQ(record.find("no iteration improved"), std::string::npos) << record;
  EXPECT_EQ(read_file(dir.file("console.txt")).find("no iteration improved"), std::string::npos);
}
