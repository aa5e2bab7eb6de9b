// Whole runs of a small project whose rain comes from a precipitation file:
// gage events and radar-file events, read, turned into cell rates and put
// on the cells by the run driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "run/driver.h"
#include "tests/output/output_test_support.h"

namespace {

// The value printed after `label` in `text`, or NaN when it is missing.
double value_after(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// The 4 x 4 grid of 30 m cells of the minimal example, run for an hour from
// 13:30 in 30 s steps with the rain cards given.
class PrecipRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path source = std::filesystem::path(WADRO_SOURCE_DIR) / "examples" / "minimal";
    for (const char* name : {"mask.asc", "elevation.asc"}) {
      std::filesystem::copy_file(source / name, dir.file(name));
    }
  }

  // Runs the project with `rain_cards`; returns the run's code and keeps the
  // console output and the summary file.
  int run(const std::string& rain_cards) {
    write_file(dir.file("rain.prj"),
               "WADROPROJECT\n"
               "WATERSHED_MASK mask.asc\nELEVATION elevation.asc\nSUMMARY rain.sum\nOUTLET_HYDRO rain.otl\n"
               "GRIDSIZE 30.0\nROWS 4\nCOLS 4\nTOT_TIME 60\nTIMESTEP 30.0\nHYD_FREQ 15\nMAP_FREQ 60\n"
               "OUTROW 4\nOUTCOL 4\nOUTSLOPE 0.01\nMANNING_N 0.05\n"
               "START_DATE 2004 7 15\nSTART_TIME 13 30\n" +
                   rain_cards);
    testing::internal::CaptureStdout();
    const run_outcome outcome = run_simulation(dir.file("rain.prj"), nullptr, "");
    failed = outcome.failed;
    console = testing::internal::GetCapturedStdout();
    summary = read_file(dir.file("rain.sum"));
    return outcome.code;
  }

  output_test_folder dir;
  std::string console;
  std::string summary;
  bool failed = false;  // the last run stopped on an error
};

// 5 mm in the half hour to 14:00 and 9 mm in the next at a gage in the
// middle of the grid: 16 cells of 900 m2 take 14.4 m3 a millimetre, 201.6
// m3 (the last line's rain falls too).
TEST_F(PrecipRunTest, AGageEventRainsItsPeriodOnEveryCell) {
  write_file(dir.file("rain.gag"),
             "EVENT \"one gage\"\nNRGAG 1\nNRPDS 3\nCOORD 60 60 middle\n"
             "GAGES 2004 7 15 13 30 0\nGAGES 2004 7 15 14 00 5\nGAGES 2004 7 15 14 30 9\n");
  for (const char* mode : {"RAIN_INV_DISTANCE\n", "RAIN_THIESSEN\n"}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(run(std::string("PRECIP_FILE rain.gag\n") + mode), 0) << console;
    ASSERT_FALSE(failed) << console;
    EXPECT_NE(console.find("reading precip data from file: rain.gag\n"), std::string::npos) << console;
    const double rain = value_after(summary, "Total amount of precip=");
    ASSERT_FALSE(std::isnan(rain)) << summary;
    EXPECT_NEAR(rain, 201.6, 1e-6);
  }
}

// A radar-file event whose second grid covers the watershed with 10 and its
// third with 3 over the half hours to 14:00 and 14:30: mm/h with RADAR_MM
// (6.5 mm), else inches per hour (254 mm/h, cut to 100, and 76.2: 88.1 mm).
TEST_F(PrecipRunTest, ARadarEventTakesItsGridsInTheUnitsOfTheProject) {
  const std::string header = "ncols 1\nnrows 1\nxllcorner -100\nyllcorner -100\ncellsize 1000\nNODATA_value -9999\n";
  write_file(dir.file("r0.asc"), header + "0\n");
  write_file(dir.file("r1.asc"), header + "10\n");
  write_file(dir.file("r2.asc"), header + "3\n");
  write_file(dir.file("rain.gag"),
             "EVENT radar\nNRGAG FILES\nNRPDS 3\n"
             "RADAR 2004 7 15 13 30 r0.asc\nRADAR 2004 7 15 14 00 r1.asc\nRADAR 2004 7 15 14 30 r2.asc\n");
  ASSERT_EQ(run("PRECIP_FILE rain.gag\nRADAR_MM\n"), 0) << console;
  EXPECT_NEAR(value_after(summary, "Total amount of precip="), 6.5 * 14.4, 1e-6) << summary;
  ASSERT_EQ(run("PRECIP_FILE rain.gag\n"), 0) << console;
  EXPECT_NEAR(value_after(summary, "Total amount of precip="), 88.1 * 14.4, 1e-6) << summary;

  // A later grid of another size stops the run.
  write_file(dir.file("r1.asc"), "ncols 2\nnrows 1\nxllcorner -100\nyllcorner -100\ncellsize 1000\n"
                                 "NODATA_value -9999\n10 10\n");
  run("PRECIP_FILE rain.gag\nRADAR_MM\n");
  EXPECT_TRUE(failed) << console;
  EXPECT_NE(console.find("but the first radar grid of the event has 1 columns and 1 rows.\n"), std::string::npos)
      << console;
}

}  // namespace
