// Long-term runs end to end: two days of hourly weather over snow, with a
// rain shower on the second afternoon (examples/longterm).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>
#include <string>

#include "core/errors.h"
#include "run/driver.h"
#include "output/water_balance.h"
#include "run/model.h"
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
  EXPECT_NEAR(validation::value_after(summary, "Initial volume of snow="), 0.03 * 120 * 900.0, 0.005);
  const double snow_end = validation::value_after(summary, "Final volume of snow=");
  EXPECT_LT(snow_end, 0.03 * 120 * 900.0);
  EXPECT_GT(snow_end, 0.0);

  const double overall = validation::value_after(summary, "Overall mass balance error =");
  const double surface = validation::value_after(summary, "Mass balance error of surface components =");
  ASSERT_FALSE(std::isnan(overall) || std::isnan(surface)) << summary;
  EXPECT_NEAR(overall, 0.0, 1e-4);
  EXPECT_NEAR(surface, 0.0, 1e-4);
  // The melt soaks in within the hour after it reaches the ground, and so
  // does the shower's 15 mm: the soil takes the rain and the melt (within
  // the water of the last minutes still on the ground), nothing runs off.
  const double rain = 0.015 * 120 * 900.0;
  const double melt = 0.03 * 120 * 900.0 - snow_end;
  EXPECT_NEAR(validation::value_after(summary, "Total amount of infiltration="), rain + melt, 1.0);
  EXPECT_LT(validation::value_after(summary, "Total amount of discharge="), 0.01);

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

// One line of evap_out: its date and hour, then its numbers (columns 3 to 11).
struct lt_hour_line {
  std::string day;
  std::string hour;
  std::vector<double> v;  // v[0] is column 3, avg_theta
};

std::vector<lt_hour_line> lt_hour_lines(const std::string& text) {
  std::vector<lt_hour_line> rows;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    lt_hour_line row;
    fields >> row.day >> row.hour;
    for (double x = 0.0; fields >> x;) row.v.push_back(x);
    rows.push_back(row);
  }
  return rows;
}

// The example with a morning rain of 20 mm (20 March, 10:00 to 11:00) put
// before its shower of the 21st: a day-long dry spell lies between the two
// events, the overland step asleep through it. The soil goes on hour by
// hour: the wetting profile of the morning is let go and the soil bucket
// carries the soil water, so the surface water content reported is the
// upper bucket's; snowmelt that reaches the ground in the afternoon soaks in
// within the hour after; each hourly line reports the water that entered
// the soil in its hour (none in an hour when nothing entered, whatever rate
// the last infiltration call had); the shower starts from the buckets as
// the dry spell left them; and the run's balance closes.
TEST(LongTermRun, SoilFollowsTheDrySpellBetweenTwoEventsHourByHour) {
  temp_dir dir(true);
  bundled::copy_example_inputs("longterm", dir.path());
  write_file("storm.gag",
             "EVENT \"Morning rain of 20 March 2005\"\nNRGAG 1\nNRPDS 5\nCOORD 180.0 150.0 \"Hillslope gage\"\n"
             "GAGES 2005 03 20 10 00   0.0\nGAGES 2005 03 20 10 15   5.0\nGAGES 2005 03 20 10 30   8.0\n"
             "GAGES 2005 03 20 10 45   5.0\nGAGES 2005 03 20 11 00   2.0\n" +
                 read_file("storm.gag"));

  // Right after the second event's start (time-loop step 3): its initial
  // contents against the buckets as the dry spell left them.
  bool second_started = false;
  double worst_start_gap = 0.0;
  driver_hooks hooks;
  hooks.loop = [&](model& at, int step) {
    if (step != 4 || second_started || at.events_done != 2 || !at.event_begun) return false;
    second_started = true;
    for (int c = 1; c <= at.num_cells; ++c) {
      const double depth = std::max(at.unsat_depth[c], at.top_layer_depth);
      worst_start_gap = std::max(worst_start_gap, std::fabs(at.init_moisture[c] - at.sm_storage_total[c] / depth));
    }
    return false;
  };
  global_error = error_record{};
  run_request request;
  request.project_path = "longterm.prj";
  request.hooks = &hooks;
  simulation_run run(std::move(request));
  testing::internal::CaptureStdout();
  ASSERT_TRUE(run.open() && run.start()) << testing::internal::GetCapturedStdout();
  const model& m = *run.state();
  const double cell_area = m.grid_size * m.grid_size;
  const int cells = m.num_cells;
  // Per hourly line: the infiltration booked since the line before (cm over
  // the watershed) and the water left standing on the ground after the pass.
  std::vector<double> infiltrated_cm;
  std::vector<double> standing_m3;
  double booked = m.inf_vol_total;
  while (run.step()) {
    if (m.hmet_last_time != m.current_time) continue;  // no hourly line in this pass
    infiltrated_cm.push_back((m.inf_vol_total - booked) / (cells * cell_area) * 100.0);
    booked = m.inf_vol_total;
    double standing = 0.0;
    for (int c = 1; c <= cells; ++c) standing += m.ov_depth[c] * cell_area;
    standing_m3.push_back(standing);
  }
  const bool ended = run.end();
  ASSERT_NE(run.balance(), nullptr);
  const water_balance balance = *run.balance();
  run.report();
  const run_outcome outcome = run.close();
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ended) << console;
  ASSERT_FALSE(outcome.failed) << console;
  EXPECT_TRUE(second_started);
  EXPECT_LT(worst_start_gap, 1e-12);

  const std::vector<lt_hour_line> rows = lt_hour_lines(read_file("evap_out"));
  ASSERT_EQ(rows.size(), infiltrated_cm.size());
  // The dry spell: from the line after the morning rain (20 March 12:00) to
  // the line before the shower (21 March 13:00).
  std::size_t first = rows.size();
  std::size_t last = rows.size();
  for (std::size_t h = 0; h < rows.size(); ++h) {
    if (rows[h].day == "2005/3/20" && rows[h].hour == "12:00") first = h;
    if (rows[h].day == "2005/3/21" && rows[h].hour == "13:00") last = h;
  }
  ASSERT_LT(first, last);
  ASSERT_EQ(last - first, 25u);
  int dry_hours = 0;
  for (std::size_t h = 0; h < rows.size(); ++h) {
    const lt_hour_line& r = rows[h];
    ASSERT_EQ(r.v.size(), 9u) << r.day << " " << r.hour;
    const std::string when = r.day + " " + r.hour;
    // Every line: the infiltration of its own hour (cm/h, the watershed's mean).
    EXPECT_NEAR(r.v[3], infiltrated_cm[h], 2e-6) << when;
    if (h <= first || h > last) continue;
    // The profile let go, the surface content is the upper bucket's.
    EXPECT_NEAR(r.v[0], r.v[7], 1e-6) << when;
    if (infiltrated_cm[h] == 0.0) {
      ++dry_hours;
      EXPECT_EQ(r.v[3], 0.0) << when;
    }
    // A line's bucket is as the soil step of the hour before left it: with
    // nothing infiltrated in that hour, the bucket only drained.
    if (infiltrated_cm[h - 1] == 0.0) {
      EXPECT_LE(r.v[7], rows[h - 1].v[7]) << when;
    }
    // Water that stood on the ground at the line before went into the soil.
    if (standing_m3[h - 1] > 1e-9) {
      EXPECT_GT(infiltrated_cm[h], 0.0) << when;
    }
  }
  // The night hours of the spell, when nothing melts, take in nothing.
  EXPECT_GE(dry_hours, 10);
  const std::string night = "2005/3/21  3:00 PET cm/h 0.0000 AET cm/h 0.0000 Infil cm/h 0.0000 Theta ";
  EXPECT_NE(console.find(night), std::string::npos) << console;

  // The soil took in the morning rain and the shower and what melted between;
  // the balances close.
  EXPECT_NEAR(balance.overall_error, 0.0, 1e-6);
  EXPECT_NEAR(balance.surface_error, 0.0, 1e-6);
  EXPECT_NEAR(balance.simple_soil_error, 0.0, 1e-6);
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

// The example with energy-balance snow, whose melt goes straight onto the
// ground (the first melt of the run restarts the soil's steps), and two
// initial water contents that the project reads as given: 0.60, above the
// porosity 0.486, in cell 1 and 0.005, below the residual content 0.015, in
// cell 2. The first melt, a day before the shower, brings them 0.01 inside
// the range with the messages; the other cells keep their 0.30, and the
// run goes on to its normal end.
TEST(LongTermRun, FirstMeltRepairsInitialContentsOutsideTheSoilsRange) {
  temp_dir dir(true);
  bundled::copy_example_inputs("longterm", dir.path());
  std::string project = read_file("longterm.prj");
  ASSERT_TRUE(validation::replace_first(project, "NWSRFS_SNOW\nNWSRFS_MF_MAX 1.2\nNWSRFS_MF_MIN 0.3\n", "EB_SNOW\n"));
  write_file("longterm.prj", project);
  std::string soils = read_file("soils.idx");
  ASSERT_TRUE(validation::replace_first(soils, "cols: 12\n1 1 ", "cols: 12\n2 3 "));
  write_file("soils.idx", soils);
  // Soil classes 2 and 3: the silt loam's rows again (the values keep their
  // columns), with their own initial contents.
  std::string table = read_file("longterm.cmt");
  for (const char* block : {"GREEN_AMPT_INFILTRATION Soils\n", "GREEN_AMPT_INITIAL_SOIL_MOISTURE Soils\n"}) {
    const std::size_t at = table.find(std::string(block) + "NUM_IDS 1\n");
    ASSERT_NE(at, std::string::npos) << block;
    table.replace(at + std::string(block).size(), 10, "NUM_IDS 3\n");
    const std::size_t row = table.find("1     Silt loam", at);
    ASSERT_NE(row, std::string::npos) << block;
    const std::string line = table.substr(row, table.find('\n', row) + 1 - row);
    std::string wet = "2     Wet loam" + line.substr(14);
    std::string dry = "3     Dry loam" + line.substr(14);
    if (line.find(" 0.30\n") != std::string::npos) {
      ASSERT_TRUE(validation::replace_first(wet, " 0.30\n", " 0.60\n"));
      ASSERT_TRUE(validation::replace_first(dry, " 0.30\n", " 0.005\n"));
    }
    table.insert(row + line.size(), wet + dry);
  }
  write_file("longterm.cmt", table);

  global_error = error_record{};
  run_request request;
  request.project_path = "longterm.prj";
  simulation_run run(std::move(request));
  testing::internal::CaptureStdout();
  const bool started = run.open() && run.start();
  std::vector<double> as_read;
  std::vector<double> at_melt;
  bool melted = false;
  bool event_on = true;
  if (started) {
    const model& m = *run.state();
    as_read = {m.init_moisture[1], m.init_moisture[2], m.init_moisture[3]};
    while (!m.snow_first_melt_seen && run.step()) {
    }
    melted = m.snow_first_melt_seen == 1;
    event_on = m.rain_event_active != 0;
    at_melt = {m.init_moisture[1], m.init_moisture[2], m.init_moisture[3]};
  }
  const std::string to_melt = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(started) << to_melt;
  ASSERT_TRUE(melted) << to_melt;
  EXPECT_FALSE(event_on);
  EXPECT_EQ(as_read, (std::vector<double>{0.60, 0.005, 0.30}));
  EXPECT_NEAR(at_melt[0], 0.491, 1e-12);
  EXPECT_NEAR(at_melt[1], 0.025, 1e-12);
  EXPECT_EQ(at_melt[2], 0.30);
  const std::string repair =
      "cell: 1  thi: 0.600000  thr: 0.015000   phi: 0.501000\n"
      "Problem initializing inf_redist in main loop, thi>phi at grid cell 1, decreasing it to 0.491000\n"
      "cell: 2  thi: 0.005000  thr: 0.015000   phi: 0.501000\n"
      "Problem initializing inf_redist in main loop, thi<thr at grid cell 2, increasing it to 0.025000\n";
  EXPECT_NE(to_melt.find(repair), std::string::npos) << to_melt;
  EXPECT_EQ(lt_count_of(to_melt, "Problem initializing inf_redist"), 2);

  testing::internal::CaptureStdout();
  while (run.step()) {
  }
  const bool ended = run.end();
  const run_outcome outcome = run.close();
  const std::string rest = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ended) << rest;
  EXPECT_FALSE(outcome.failed) << rest;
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
