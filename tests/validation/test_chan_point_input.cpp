#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/validation/validation_support.h"

namespace {

struct basin_totals {
  double rain, infiltrated, surface, channels, point_sources, discharge;
  double event_error;  // the event section's mass-conservation error, percent
  double run_error;    // the run's overall error, percent
  double sinks;        // the event's stream point sinks, m3
  double unmet_run;    // the withdrawals their nodes did not hold, m3 (NaN: no line)
  double unmet_event;
};

// Runs the bundled basin (one thread) in a folder of its own, with the
// project lines `extra` appended and the files given, and reads the run's
// balance from its summary.
basin_totals run_basin(const std::string& extra, const std::string& points,
                       const std::string& node_10_cards = "", const std::string& series = "") {
  temp_dir dir;
  bundled::copy_example_inputs("basin", dir.path());
  if (!node_10_cards.empty()) {
    std::string channel = read_file(dir.file("basin.chn"));
    EXPECT_TRUE(validation::replace_first(channel, "NODE 10\nELEV 338.300\n", "NODE 10\nELEV 338.300\n" + node_10_cards));
    write_file(dir.file("basin.chn"), channel);
  }
  if (!series.empty()) write_file(dir.file("series.ts"), series);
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
          value("mass conservation error:"),       value("Overall mass balance error ="),
          value("volume of stream point sinks:"),
          validation::value_after(summary, "Channel point withdrawals unmet="),
          validation::value_after(summary, "volume of channel point withdrawals unmet:")};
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
  // No withdrawal, so no line of unmet withdrawals.
  EXPECT_TRUE(std::isnan(fed.unmet_run));
  EXPECT_TRUE(std::isnan(fed.unmet_event));
}

// A withdrawal of 0.3 m3/s from node 10 of the basin's channel for the
// whole six hours, as a POINTSOURCE series and as a CHAN_POINT_INPUT point:
// the node is dry at the start and never carries 0.3 m3/s, so the
// withdrawal takes what reaches it. The run goes to its end, books as
// withdrawn what was taken (less than asked, more than nothing), prints
// the rest as unmet and every balance closes.
TEST(ChanPointInput, WithdrawalTakesOnlyWhatTheNodeHolds) {
  struct withdrawal {
    const char* what;
    std::string extra, points, node_10_cards, series;
    bool series_sink;  // booked as the event's stream point sinks
  };
  const withdrawal withdrawals[] = {
      {"POINTSOURCE series", "TIME_SERIES_FILE series.ts\n", "", "POINTSOURCE take\n",
       "WADRO_TS\ntake\nABSOLUTE\n2004 7 15 13 30 -0.3\n2004 7 15 19 30 -0.3\nEND_TS\n", true},
      {"CHAN_POINT_INPUT point", "CHAN_POINT_INPUT points.txt\n", "NUMPT 1\nPOINT 10 1 -0.3\nNRPDS 0\n", "", "",
       false},
  };
  const double asked = 0.3 * 6.0 * 3600.0;
  const basin_totals base = run_basin("", "");
  for (const withdrawal& w : withdrawals) {
    SCOPED_TRACE(w.what);
    const basin_totals taken = run_basin(w.extra, w.points, w.node_10_cards, w.series);
    EXPECT_LT(taken.point_sources, -1.0);
    EXPECT_GT(taken.point_sources, -asked);
    if (w.series_sink) {
      EXPECT_NEAR(taken.sinks, -taken.point_sources, 0.05);
    }
    // What was taken and what was not make what was asked.
    EXPECT_NEAR(-taken.point_sources + taken.unmet_run, asked, 0.05);
    EXPECT_NEAR(taken.unmet_event, taken.unmet_run, 0.05);
    EXPECT_NEAR(taken.run_error, 0.0, 0.01);
    EXPECT_NEAR(taken.event_error, 0.0, 0.01);
    EXPECT_NEAR(taken.infiltrated + taken.surface + taken.channels + taken.discharge,
                taken.rain + taken.point_sources, 0.05 + 1e-6 * taken.rain);
    // What was withdrawn neither leaves through the outlet nor stays in the
    // channel.
    EXPECT_NEAR(base.discharge + base.channels - (taken.discharge + taken.channels), -taken.point_sources,
                0.01 * asked);
  }
}

}  // namespace
