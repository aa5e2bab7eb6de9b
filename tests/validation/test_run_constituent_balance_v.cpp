// The end-of-run constituent balance of a whole run: a conservative tracer
// in the rain on the kinematic-wave plane (no infiltration, no decay) is
// found again in the water left on the plane and at the outlet.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"

namespace {

// Checks the tracer's books in two places of the same summary file, the global block and the
// overland block, since each prints a balance error of its own.
TEST(RunConstituentBalance, TracerInTheRainClosesTheWatershedBalance) {
  temp_dir dir;
  validation::copy_example("plane", dir.path());
  std::ostringstream table;
  // All eight parameters of the single ID are 0, so the rain at 10.0 is the only source of tracer.
  table << "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"all.idx\" \"All\"\n\n"
        << "CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n\"Tracer\" \"All\" \"tracer.out\"\n"
        << "PRECIP_CONC 10.0\nPARTITION 0.0\nNUM_IDS 1\n"
        << "ID    DESCRIPTION                                                                     "
           "DISP DECAY UPTAKE LOAD CONC SOIL EXCH UNUSED\n"
        << "1     Plane                                                                           "
           "0 0 0 0 0 0 0 0\n";
  write_file(dir.file("plane.cmt"), table.str());
  // One row of 80 cells over 800 m by 10 m, each cell 10 m square, all with index 1, the one ID in
  // the table.
  std::string grid = "north: 10.00\nsouth: 0.00\neast: 800.00\nwest: 0.00\nrows: 1\ncols: 80\n";
  for (int c = 1; c <= 80; ++c) grid += c < 80 ? "1 " : "1\n";
  write_file(dir.file("all.idx"), grid);
  write_file(dir.file("plane.prj"), read_file(dir.file("plane.prj")) + "MAPPING_TABLE plane.cmt\nOV_CON_TRANS\n");
  ASSERT_EQ(validation::run_model(dir.path(), "plane.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("plane.sum"));
  const std::size_t global = summary.find("Contaminant Transport Global Summary for Contaminant     1 \n");
  ASSERT_NE(global, std::string::npos) << summary;
  // Cut at the heading, because the overland block uses the label "Contam mass balance error" too.
  // The rain brings 129.6 x 10 = 1296 g, or 1.296 kg, expected below as 1.30.
  const std::string block = summary.substr(global);
  // 129.6 m3 of rain at 10 g/m3.
  EXPECT_NEAR(validation::value_after(block, "Precipitation inputs"), 1.30, 1e-9);
  const double error = validation::value_after(block, "Contam mass balance error");
  // Stops at a NaN, which could not be compared with the limit below.
  ASSERT_FALSE(std::isnan(error)) << block;
  EXPECT_LT(std::fabs(error), 1e-4) << block;
  // More than 1.0 of the 1.30 has to leave, so a balance that closes with the tracer still on the
  // plane does not pass.
  EXPECT_GT(validation::value_after(block, "Total mass out of system"), 1.0);
  const std::size_t overland = summary.find("Overland Constituent Transport Summary for Constituent     1 (Tracer)\n");
  ASSERT_NE(overland, std::string::npos);
  EXPECT_LT(std::fabs(validation::value_after(summary.substr(overland), "Contam mass balance error")), 1e-4);
}

}  // namespace
