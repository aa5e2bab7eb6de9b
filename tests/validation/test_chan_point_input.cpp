#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/validation/validation_support.h"

namespace {

struct basin_totals {
  double rain, infiltrated, surface, channels, point_sources, discharge;
  double event_error;  // the event section's mass-conservation error, percent
};

// Runs the bundled basin (one thread) in a folder of its own, with the
// project lines `extra` appended and the files given, and reads the run's
// balance from its summary.
basin_totals run_basin(const std::string& extra, const std::string& points) {
  temp_dir dir;
  bundled::copy_example_inputs("basin", dir.path());
  write_file(dir.file("basin.prj"), read_file(dir.file("basin.prj")) + "NUM_THREADS 1\n" + extra);
  if (!points.empty()) write_file(dir.file("points.txt"), points);
  EXPECT_EQ(validation::run_model(dir.path(), "basin.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("basin.sum"));
  auto value = [&](const char* label) {
    const double v = validation::value_after(summary, label);
    EXPECT_FALSE(std::isnan(v)) << label << "\n" << summary;
    return v;
  };
  return {value("Total amount of precip="),        value("Total amount of infiltration="),
          value("Final volume on surface="),       value("Final volume in channels="),
          value("Total channel point sources="),   value("Total amount of discharge="),
          value("mass conservation error:")};
}

// A constant 2 m3/s into node 40 of the basin's channel for the whole six
// hours adds 43,200 m3: the run's balance closes with it, and the outlet
// passes all of it but what the fuller channel holds at the end.
TEST(ChanPointInput, ConstantInflowReachesTheOutlet) {
  const double injected = 2.0 * 6.0 * 3600.0;
  const basin_totals base = run_basin("", "");
  const basin_totals fed = run_basin("CHAN_POINT_INPUT points.txt\n", "NUMPT 1\nPOINT 40 1 2.0\nNRPDS 0\n");

  EXPECT_NEAR(fed.point_sources, injected, 0.01);
  EXPECT_NEAR(fed.infiltrated + fed.surface + fed.channels + fed.discharge, fed.rain + fed.point_sources,
              0.05 + 1e-6 * fed.rain);
  // The event's own balance counts the point inflow as the run's does.
  EXPECT_NEAR(base.event_error, 0.0, 0.05);
  EXPECT_NEAR(fed.event_error, 0.0, 0.05);
  // The rain side of the run does not change.
  EXPECT_NEAR(fed.rain, base.rain, 0.01);
  EXPECT_NEAR(fed.infiltrated, base.infiltrated, 0.01);

  const double more_out = fed.discharge - base.discharge;
  const double more_held = fed.channels - base.channels;
  EXPECT_NEAR(more_out + more_held, injected, 0.05);
  EXPECT_GT(more_held, 0.0);
  EXPECT_GT(more_out, 0.95 * injected);
}

}  // namespace
