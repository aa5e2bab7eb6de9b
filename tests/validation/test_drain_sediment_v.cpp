// The drains example with soil erosion: the street's grit, a clay and a
// sand class, runs with the water into the inlets, and the overland
// sediment books of both summaries close with what the drains took.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"

namespace {

// A mapping table of one soil over the whole street: two particle classes
// and the erosion coefficients of a loose grit.
void add_street_grit(const temp_dir& dir) {
  std::string grid = "north: 160.00\nsouth: 0.00\neast: 210.00\nwest: 0.00\nrows: 16\ncols: 21\n";
  for (int r = 1; r <= 16; ++r)
    for (int c = 1; c <= 21; ++c) grid += c < 21 ? "1 " : "1\n";
  write_file(dir.file("grit.idx"), grid);
  write_file(dir.file("grit.cmt"),
             "WADRO_INDEX_MAP_TABLES\n"
             "INDEX_MAP grit.idx Grit\n\n"
             "SEDIMENTS\nNUM_SED 2\n"
             "DESCRIPTION                             SG D(mm) FBIND FILE\n"
             "Clay                                    2.65 0.002 0.0 clay.out\n"
             "Sand                                    2.65 0.300 0.0 sand.out\n\n"
             "SOIL_EROSION_PROPS Grit\nNUM_IDS 1\nNUM_SED 2\n"
             "ID    DESCRIPTION                                                                     "
             "SPLASH_K DETACH_COEF DETACH_EXP DETACH_CRIT SED_K CLAY SAND\n"
             "1     Street grit                                                                     "
             "60 2e-5 1 0 1 0.6 0.4\n");
  write_file(dir.file("drains.prj"), read_file(dir.file("drains.prj")) +
                                         "MAPPING_TABLE grit.cmt\nSOIL_EROSION 1\nSAND_SIZE 0.0625\n"
                                         "WATER_TEMP 20.0\nOUTLET_SED_FLUX drains.sed\n");
}

// The clay stays in suspension long enough to reach the inlets (0.50 of
// its 7.76 m3 when measured; the sand settles where it is lifted); every
// class's balance closes in the event summary and in the run's, and the
// run's line finds the event's sediment again (a single event).
TEST(DrainsErosionRun, InletsTakeSuspendedSedimentAndTheBooksClose) {
  temp_dir dir;
  bundled::copy_example_inputs("drains", dir.path());
  add_street_grit(dir);
  ASSERT_EQ(validation::run_model(dir.path(), "drains.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("drains.sum"));
  const std::size_t run_part = summary.find("Overland Sediment Summary\nTotal sediment 1");
  ASSERT_NE(run_part, std::string::npos) << summary;
  const std::string event = summary.substr(0, run_part);
  const std::string run = summary.substr(run_part);
  EXPECT_GT(validation::value_after(event, "Total water carrying sediments to superlinks (event)"), 0.0);
  for (int k = 1; k <= 2; ++k) {
    const std::string n = std::to_string(k);
    SCOPED_TRACE(k);
    const double eroded = validation::value_after(run, "Total sediment " + n + " eroded from surface:");
    const double into_drains = validation::value_after(event, "Total sediment " + n + " into superlinks (event)");
    EXPECT_GT(eroded, 0.0);
    if (k == 1) {
      EXPECT_GT(into_drains, 0.02 * eroded);
    }
    EXPECT_NEAR(validation::value_after(run, "Total sediment " + n + " into superlinks:"), into_drains, 1e-8);
    EXPECT_NEAR(validation::value_after(event, "Mass balance error for sediment " + n), 0.0, 1e-4);
    EXPECT_NEAR(validation::value_after(run, "Mass balance error for sediment " + n), 0.0, 1e-4);
  }
  for (const char* bad : {"nan", "inf\n", " inf "}) EXPECT_EQ(summary.find(bad), std::string::npos) << bad;
}

}  // namespace
