// Gage precipitation: conversion of gage values to rates, inverse-distance
// and nearest-gage rates, and the event and period steps over a run.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/julian.h"
#include "tests/support/stdout_capture.h"
#include "tests/weather/weather_test_support.h"
#include "weather/gage_step.h"
#include "weather/precip_file.h"
#include "weather/weather_steps.h"

namespace {

class GageStepTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_errors(); }
  void TearDown() override { clear_errors(); }

  // Reads the first event of text into m's event block.
  void load(model& m, const std::string& text) {
    file_object f;
    open_text(f, dir, "event.gag", text);
    ASSERT_EQ(read_precip_event(f, m, nullptr, m.radar), 1);
  }

  temp_dir dir;
};

TEST_F(GageStepTest, GageDepthsBecomeRatesOfThePeriodThatFollowsEachLine) {
  auto m = tiny_model(1, 1, 30.0);
  load(*m, "EVENT e\nNRGAG 1\nNRPDS 3\nCOORD 0 0\n"
           "GAGES 2003 6 1 10 00 0\nGAGES 2003 6 1 10 30 2\nGAGES 2003 6 1 11 00 4\n");
  ASSERT_TRUE(convert_gage_rates(*m));
  EXPECT_DOUBLE_EQ(m->gage_data[1][1], 4.0);  // 2 mm in half an hour
  EXPECT_DOUBLE_EQ(m->gage_data[1][2], 8.0);  // 4 mm in half an hour
  EXPECT_DOUBLE_EQ(m->gage_data[1][3], 4.0);  // the last line keeps its raw value

  // Periods over a month end and across days; cumulative values.
  load(*m, "EVENT e\nNRGAG 2\nNRPDS 3\nCOORD 0 0\nCOORD 1 1\n"
           "ACCUM 2003 6 30 23 0 1 0\nACCUM 2003 7 1 1 0 5 2\nACCUM 2003 7 3 1 0 5 50\n");
  testing::internal::CaptureStdout();
  ASSERT_TRUE(convert_gage_rates(*m));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(m->gage_data[1][1], 2.0);  // 4 mm in 2 hours
  EXPECT_DOUBLE_EQ(m->gage_data[2][1], 1.0);
  EXPECT_DOUBLE_EQ(m->gage_data[1][2], 0.0);
  EXPECT_DOUBLE_EQ(m->gage_data[2][2], 1.0);  // 48 mm in 48 hours
  EXPECT_EQ(out, "WARNING: you have a long delta t in your precip file\n");

  // RADAR gage values are the rates of the period ending at their line.
  load(*m, "EVENT e\nNRGAG 1\nNRPDS 3\nCOORD 0 0\n"
           "RADAR 2003 6 1 10 00 9\nRADAR 2003 6 1 10 30 2\nRADAR 2003 6 1 11 00 3\n");
  ASSERT_TRUE(convert_gage_rates(*m));
  EXPECT_DOUBLE_EQ(m->gage_data[1][1], 2.0);
  EXPECT_DOUBLE_EQ(m->gage_data[1][2], 3.0);

  // RATES are used as read.
  load(*m, "EVENT e\nNRGAG 1\nNRPDS 2\nCOORD 0 0\nRATES 2003 6 1 10 00 7\nRATES 2003 6 1 10 30 2\n");
  ASSERT_TRUE(convert_gage_rates(*m));
  EXPECT_DOUBLE_EQ(m->gage_data[1][1], 7.0);
}

TEST_F(GageStepTest, NegativeRatesAndRainInPeriodsWithoutLengthStopTheRun) {
  auto m = tiny_model(1, 1, 30.0);
  m->events_done = 1;
  load(*m, "EVENT e\nNRGAG 1\nNRPDS 3\nCOORD 0 0\n"
           "ACCUM 2003 6 1 10 0 5\nACCUM 2003 6 1 11 0 4\nACCUM 2003 6 1 12 0 6\n");
  std::string out = stdout_of([&] { EXPECT_FALSE(convert_gage_rates(*m)); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("You have a negative precip value for gage 1, rain period 1\n"
                     "Check your rainfall inputs for event 1 \n"),
            std::string::npos)
      << out;

  // Two lines at one time: no rain gives rate 0, rain cannot fall in no time.
  clear_errors();
  load(*m, "EVENT e\nNRGAG 1\nNRPDS 3\nCOORD 0 0\nGAGES 2003 6 1 10 0 0\nGAGES 2003 6 1 10 0 0\nGAGES 2003 6 1 11 0 3\n");
  ASSERT_TRUE(convert_gage_rates(*m));
  EXPECT_DOUBLE_EQ(m->gage_data[1][1], 0.0);
  EXPECT_DOUBLE_EQ(m->gage_data[1][2], 3.0);
  load(*m, "EVENT e\nNRGAG 1\nNRPDS 2\nCOORD 0 0\nGAGES 2003 6 1 10 0 0\nGAGES 2003 6 1 10 0 2\n");
  out = stdout_of([&] { EXPECT_FALSE(convert_gage_rates(*m)); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("which has no length"), std::string::npos);

  // Depths whose rate or difference no number can hold.
  for (const char* text : {"EVENT e\nNRGAG 1\nNRPDS 2\nCOORD 0 0\nGAGES 2003 6 1 10 0 0\nGAGES 2003 6 1 10 1 1e308\n",
                           "EVENT e\nNRGAG 1\nNRPDS 2\nCOORD 0 0\nACCUM 2003 6 1 10 0 -1e308\nACCUM 2003 6 1 11 0 1e308\n"}) {
    SCOPED_TRACE(text);
    clear_errors();
    load(*m, text);
    out = stdout_of([&] { EXPECT_FALSE(convert_gage_rates(*m)); });
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_NE(out.find("The rain of gage 1 in rain period 1 gives a rate too large to be held as a number.\n"),
              std::string::npos)
        << out;
  }
}

// Inverse distance squared with known distances, the first gage within one
// cell size, and a gage exactly at a cell centre.
TEST_F(GageStepTest, InverseDistanceWeightsFollowTheSquaredDistances) {
  auto m = tiny_model(1, 2, 10.0, 0.0, 10.0);  // centres (5, 5) and (15, 5)
  const std::vector<int>& mask = m->mask;
  array_2d<double> data;
  ASSERT_TRUE(resize_checked_array_2d(data, 3, 1, 0.0));
  data[1][1] = 10.0;
  data[2][1] = 40.0;
  data[3][1] = 70.0;
  {
    // Cell 1: gage 1 at distance 30, gage 2 at 60.
    const std::vector<double> x = {0, 35, 5};
    const std::vector<double> y = {0, 5, 65};
    ASSERT_TRUE(fork_gage_idw(10.0, 1, mask, 2, y, x, 10.0, 0.0, data, m->rain_rate, 1, 2));
    const double w1 = 1.0 / 900.0;
    const double w2 = 1.0 / 3600.0;
    EXPECT_NEAR(m->rain_rate[1], (10.0 * w1 + 40.0 * w2) / (w1 + w2), 1e-12);  // 16 mm/h
    EXPECT_NEAR(m->rain_rate[1], 16.0, 1e-12);
  }
  {
    // Gage 2 sits on cell 2's centre, gage 3 is nearer to cell 1 than gage 1
    // but both are within one cell size of it: the first listed wins.
    const std::vector<double> x = {0, 12, 15, 6};
    const std::vector<double> y = {0, 5, 5, 5};
    ASSERT_TRUE(fork_gage_idw(10.0, 1, mask, 3, y, x, 10.0, 0.0, data, m->rain_rate, 1, 2));
    EXPECT_DOUBLE_EQ(m->rain_rate[1], 10.0);
    EXPECT_DOUBLE_EQ(m->rain_rate[2], 10.0);  // gage 1 at 3 m comes first
    const std::vector<double> x2 = {0, 15, 100};
    const std::vector<double> y2 = {0, 5, 5};
    ASSERT_TRUE(fork_gage_idw(10.0, 1, mask, 2, y2, x2, 10.0, 0.0, data, m->rain_rate, 1, 2));
    EXPECT_DOUBLE_EQ(m->rain_rate[2], 10.0);
    EXPECT_TRUE(std::isfinite(m->rain_rate[1]));
    // Even with a cell size of 0 a gage on the centre gives no division by 0.
    ASSERT_TRUE(fork_gage_idw(0.0, 1, mask, 2, y2, x2, 10.0, 0.0, data, m->rain_rate, 1, 2));
    EXPECT_TRUE(std::isfinite(m->rain_rate[1]));
  }
  // One gage: every cell takes its value.
  const std::vector<double> one = {0, 1e6};
  ASSERT_TRUE(fork_gage_idw(10.0, 1, mask, 1, one, one, 10.0, 0.0, data, m->rain_rate, 1, 2));
  EXPECT_DOUBLE_EQ(m->rain_rate[1], 10.0);
  EXPECT_DOUBLE_EQ(m->rain_rate[2], 10.0);
}

TEST_F(GageStepTest, EachCellTakesItsNearestGage) {
  auto m = tiny_model(2, 2, 10.0, 0.0, 20.0);  // centres (5,15) (15,15) (5,5) (15,5)
  std::vector<int> nearest(5, 0);
  // Gages 1 and 2 are equally near cell 1; the lower number wins.
  const std::vector<double> x = {0, 0, 20, 20};
  const std::vector<double> y = {0, 0, 20, 0};
  ASSERT_TRUE(find_neighbor(3, m->mask, x, y, 20.0, 0.0, nearest, 10.0, 2, 2));
  EXPECT_EQ(nearest[1], 1);
  EXPECT_EQ(nearest[2], 2);
  EXPECT_EQ(nearest[3], 1);
  EXPECT_EQ(nearest[4], 3);
  array_2d<double> data;
  ASSERT_TRUE(resize_checked_array_2d(data, 3, 2, 0.0));
  data[1][2] = 1.0;
  data[2][2] = 2.0;
  data[3][2] = 3.0;
  ASSERT_TRUE(fork_gage_nearest(2, 3, nearest, data, m->rain_rate, 4));
  EXPECT_DOUBLE_EQ(m->rain_rate[1], 1.0);
  EXPECT_DOUBLE_EQ(m->rain_rate[2], 2.0);
  EXPECT_DOUBLE_EQ(m->rain_rate[4], 3.0);

  // No gage within 900,000 units of a cell.
  const std::vector<double> far = {0, 950000, 2e6};
  const std::string out =
      stdout_of([&] { EXPECT_FALSE(find_neighbor(2, m->mask, far, far, 20.0, 0.0, nearest, 10.0, 2, 2)); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Failure to identify closest raingauge in find_neighbor\n"
                     "check rain gage data file, particularly gage coordinates\n"),
            std::string::npos);
}

// The per-cell loops run in parallel; every thread count gives the same
// rates bit for bit, and an error met by any thread is raised once.
TEST_F(GageStepTest, RatesDoNotDependOnTheThreadCount) {
  auto m = tiny_model(29, 17, 100.0, 1000.0, 5000.0);
  // Every third cell outside the watershed, the rest renumbered.
  int cell = 0;
  for (int r = 1; r <= 29; ++r)
    for (int c = 1; c <= 17; ++c) {
      int& v = m->mask[static_cast<std::size_t>(r * 19 + c)];
      v = (r + c) % 3 == 0 ? 0 : ++cell;
    }
  m->num_cells = cell;
  const int gages = 5;
  const std::vector<double> x = {0, 1000, 2100, 1550, 2700, 1234.5};
  const std::vector<double> y = {0, 5000, 2000, 3520, 4400, 2345.6};
  array_2d<double> data;
  ASSERT_TRUE(resize_checked_array_2d(data, gages, 2, 0.0));
  for (int g = 1; g <= gages; ++g) data[g][2] = 1.7 * g + 0.3;

  thread_count_guard guard;
  std::vector<double> idw_first;
  std::vector<double> nearest_first;
  for (int threads : {1, 2, 3, 7}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    std::vector<double> idw(static_cast<std::size_t>(cell) + 1, 0.0);
    std::vector<double> near(static_cast<std::size_t>(cell) + 1, 0.0);
    std::vector<int> nearest(static_cast<std::size_t>(cell) + 1, 0);
    ASSERT_TRUE(fork_gage_idw(100.0, 2, m->mask, gages, y, x, 5000.0, 1000.0, data, idw, 29, 17));
    ASSERT_TRUE(find_neighbor(gages, m->mask, x, y, 5000.0, 1000.0, nearest, 100.0, 29, 17));
    ASSERT_TRUE(fork_gage_nearest(2, gages, nearest, data, near, cell));
    if (idw_first.empty()) {
      idw_first = idw;
      nearest_first = near;
    }
    for (int i = 1; i <= cell; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      ASSERT_EQ(idw[k], idw_first[k]) << i;  // bit for bit
      ASSERT_EQ(near[k], nearest_first[k]) << i;
      ASSERT_GT(idw[k], 0.0) << i;
    }

    // A gage table far from every cell: one message, one fatal error.
    clear_errors();
    const std::vector<double> far = {0, 5e6, 6e6};
    const std::string out = stdout_of(
        [&] { EXPECT_FALSE(find_neighbor(2, m->mask, far, far, 5000.0, 1000.0, nearest, 100.0, 29, 17)); });
    EXPECT_EQ(global_error.fatal, 1);
    const std::string message = "Failure to identify closest raingauge in find_neighbor\n"
                                "check rain gage data file, particularly gage coordinates\n";
    EXPECT_EQ(out.find(message), 0u) << out;
    EXPECT_EQ(out.find(message, 1), std::string::npos) << out;
    clear_errors();
  }
  // Gage 1 on the grid's north-west corner lies within one cell of cell 1.
  EXPECT_DOUBLE_EQ(idw_first[1], data[1][2]);
  EXPECT_DOUBLE_EQ(nearest_first[1], data[1][2]);
}

// The check of every cell's rate names the lowest bad cell (the first in
// order), wherever the bad cells lie among the blocks the threads share.
TEST_F(GageStepTest, TheRateCheckNamesTheLowestBadCell) {
  auto m = tiny_model(50, 60, 10.0);  // 3,000 cells, three blocks
  thread_count_guard guard;
  omp_set_num_threads(4);
  const std::string huge = "A rainfall rate too large to be held as a number has been detected for overland cell ";
  const std::string huge_end = ", check your rainfall input for huge values\n";
  const std::string negative = "A negative rainfall has been detected for overland cell ";
  const std::string negative_end = ", check your rainfall input for negative values\n";
  struct bad_case {
    int low;
    double low_rate;
    int high;
    double high_rate;
    std::string message;
  };
  const bad_case cases[] = {
      {1500, NAN, 2900, -1.0, huge + "1500" + huge_end},
      {1025, -0.5, 1030, HUGE_VAL, negative + "1025" + negative_end},
      {7, -HUGE_VAL, 3000, NAN, huge + "7" + huge_end},
      {2048, -1e-3, 2049, -2.0, negative + "2048" + negative_end},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.low);
    clear_errors();
    m->rain_rate.assign(3001, 2.5);
    m->rain_rate[static_cast<std::size_t>(c.low)] = c.low_rate;
    m->rain_rate[static_cast<std::size_t>(c.high)] = c.high_rate;
    const std::string out = stdout_of([&] { update_rain_rates(*m); });
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_EQ(out.find(c.message), 0u) << out;
    EXPECT_EQ(out.find("overland cell", c.message.size()), std::string::npos) << out;  // one message
  }
  // Rates of zero, and a negative one within the tolerance, pass.
  clear_errors();
  m->rain_rate.assign(3001, 0.0);
  m->rain_rate[1777] = -1e-17;
  update_rain_rates(*m);
  EXPECT_EQ(global_error.fatal, 0);
}

// A run of one event of two gages: the event starts when the clock reaches
// its first line, each period's rates hold until the next line, and the
// event's rain ends at its next-to-last line.
class GageRunTest : public GageStepTest {
 protected:
  void start(const std::string& text, int thiessen) {
    m = tiny_model(1, 2, 10.0, 0.0, 10.0);  // centres (5, 5) and (15, 5)
    m->precip_from_file = 1;
    m->rain_thiessen = thiessen;
    m->rain_inv_distance = 1 - thiessen;
    m->num_events = 1;
    m->event_start_times[1] = julian_date(2003, 6, 1, 10, 0, 0.0);
    m->dt = 600.0;
    m->dt_days = 600.0 / 86400.0;
    m->ov_timestep_days = m->dt_days;  // the rain of a pass is that of the step ending at it
    m->start_time = m->event_start_times[1];
    write_file(dir.file("run.gag"), text);
    ASSERT_TRUE(file_open(m->precip_data_file, dir.file("run.gag"), "r"));
  }
  // One pass of the three precipitation steps at step k; the rates are
  // those of the step from k - 1 to k.
  void pass(int k) {
    m->step_count = k;
    m->current_time = m->start_time + k * m->dt_days;
    gage_precip_step(*m);
    if (m->step_days > std::fabs(m->current_time - m->event_start_time)) m->precip_period = 1;  // event start
    update_rain_rates(*m);
  }
  std::unique_ptr<model> m;
};

TEST_F(GageRunTest, RatesFollowThePeriodsOfTheEvent) {
  start("EVENT e\nNRGAG 2\nNRPDS 4\nCOORD 5 5 a\nCOORD 15 5 b\n"
        "GAGES 2003 6 1 10 00 0 0\nGAGES 2003 6 1 10 20 1 2\nGAGES 2003 6 1 10 40 3 4\nGAGES 2003 6 1 11 00 9 9\n",
        1);
  testing::internal::CaptureStdout();
  pass(0);
  EXPECT_EQ(m->precip_state, 1);
  EXPECT_EQ(m->events_done, 1);
  EXPECT_EQ(m->raining, 1);
  EXPECT_EQ(m->event_start_date[3], 10);
  EXPECT_DOUBLE_EQ(m->rain_rate[1], 0.0);  // no rain has fallen by the first line's time
  // Steps ending at 10:10 .. 11:10: 1 mm in 20 minutes and 2 mm at gage b,
  // then 3 and 4 mm, then the last line's 9 mm at both; the rain stops at
  // the last line's time.
  const double cell1[] = {3.0, 3.0, 9.0, 9.0, 27.0, 27.0, 0.0};
  const double cell2[] = {6.0, 6.0, 12.0, 12.0, 27.0, 27.0, 0.0};
  for (int k = 1; k <= 7; ++k) {
    pass(k);
    EXPECT_DOUBLE_EQ(m->rain_rate[1], cell1[k - 1]) << k;
    EXPECT_DOUBLE_EQ(m->rain_rate[2], cell2[k - 1]) << k;
    EXPECT_EQ(m->precip_state, k <= 6 ? 1 : 0) << k;
    EXPECT_EQ(m->raining, k <= 6 ? 1 : 0) << k;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(m->events_done, 1);
  EXPECT_EQ(global_error.fatal, 0);
}

// The two-gage GAGES event of three lines: 2 and 4 mm at gage a, 1 and 3 mm
// at gage b, half an hour apart. Period 1 rains 4 and 2 mm/h over the three
// steps to 10:30, period 2 8 and 6 mm/h over the three to 11:00: the last
// line's rain falls too, and the rain ends at its time.
TEST_F(GageRunTest, AThreeLineGageEventRainsBothPeriods) {
  for (int thiessen = 0; thiessen <= 1; ++thiessen) {
    SCOPED_TRACE(thiessen ? "nearest gage" : "inverse distance");
    clear_errors();
    start("EVENT three lines\nNRGAG 2\nNRPDS 3\nCOORD 5 5 a\nCOORD 15 5 b\n"
          "GAGES 2003 6 1 10 00 0 0\nGAGES 2003 6 1 10 30 2 1\nGAGES 2003 6 1 11 00 4 3\n",
          thiessen);
    testing::internal::CaptureStdout();
    double fallen = 0.0;  // mm on cell 1
    for (int k = 0; k <= 8; ++k) {
      pass(k);
      if (k >= 1 && k <= 3) {
        EXPECT_DOUBLE_EQ(m->rain_rate[1], 4.0) << k;
        EXPECT_DOUBLE_EQ(m->rain_rate[2], 2.0) << k;
      }
      if (k >= 4 && k <= 6) {
        EXPECT_DOUBLE_EQ(m->rain_rate[1], 8.0) << k;
        EXPECT_DOUBLE_EQ(m->rain_rate[2], 6.0) << k;
      }
      fallen += m->rain_rate[1] * m->dt / 3600.0;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m->precip_state, 0);
    EXPECT_EQ(m->raining, 0);
    EXPECT_DOUBLE_EQ(fallen, 6.0);
    EXPECT_EQ(global_error.fatal, 0);
  }
}

// A line time that falls inside a step is taken at the next pass, and a
// period of no length does not hold the event up.
TEST_F(GageRunTest, BoundariesBetweenStepsAreTakenAtTheNextStep) {
  start("EVENT e\nNRGAG 1\nNRPDS 4\nCOORD 5 5 a\n"
        "RATES 2003 6 1 10 00 6\nRATES 2003 6 1 10 05 12\nRATES 2003 6 1 10 05 24\nRATES 2003 6 1 10 30 0\n",
        0);
  testing::internal::CaptureStdout();
  pass(0);
  EXPECT_EQ(m->num_periods, 4);  // a period a line; the last line's rate is never applied
  const double rates[] = {6.0, 12.0, 24.0, 0.0};
  for (int k = 1; k <= 4; ++k) {
    pass(k);
    EXPECT_DOUBLE_EQ(m->rain_rate[1], rates[k - 1]) << k;
  }
  EXPECT_EQ(m->precip_state, 0);
  testing::internal::GetCapturedStdout();
}

TEST_F(GageRunTest, EventsThatCannotBeReadStopTheRun) {
  start("EVENT e\nNRGAG 1\nNRPDS 3\nCOORD 5 5 a\nGAGES 2003 6 1 10 00 0\n", 1);
  std::string out = stdout_of([&] { pass(0); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Unexpected end of file in rain gauge data file.\nCheck the format of the data file.\n"
                     "Program terminated."),
            std::string::npos);

  clear_errors();
  start("no storms here\n", 1);
  out = stdout_of([&] { pass(0); });
  EXPECT_EQ(m->precip_state, 2);
  EXPECT_EQ(m->event_start_date[0], 1000);
  EXPECT_NE(out.find("Data was not correctly read from the rainfall input file.\n"), std::string::npos);

  // A gage value missing at the end of the file.
  clear_errors();
  start("EVENT e\nNRGAG 2\nNRPDS 2\nCOORD 5 5 a\nCOORD 15 5 b\nGAGES 2003 6 1 10 00 0 0\nGAGES 2003 6 1 10 30 1\n", 1);
  out = stdout_of([&] { pass(0); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("\n check out gage input for precip record 2\n look at gage 2 \n"
                     "Unexpected end of file in rain gauge data file.\n"),
            std::string::npos)
      << out;

  // Nearest gages more than 900 km from the cells.
  clear_errors();
  start("EVENT e\nNRGAG 2\nNRPDS 2\nCOORD 950000 5 a\nCOORD 5 -990000 b\n"
        "GAGES 2003 6 1 10 00 0 0\nGAGES 2003 6 1 10 30 1 1\n",
        1);
  out = stdout_of([&] { pass(0); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Failure to identify closest raingauge in find_neighbor\n"), std::string::npos) << out;

  // Negative rates are refused as the event is read, naming the line and
  // the value, before any rate is set.
  clear_errors();
  start("EVENT e\nNRGAG 1\nNRPDS 2\nCOORD 5 5 a\nRATES 2003 6 1 10 00 -1\nRATES 2003 6 1 10 30 0\n", 1);
  out = stdout_of([&] { pass(0); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("line 5: the value of gage 1 on data line 1 of event 1 is -1; rain is never negative.\n"),
            std::string::npos)
      << out;

  // A rate that is no finite number is named as such.
  clear_errors();
  start("EVENT e\nNRGAG 1\nNRPDS 2\nCOORD 5 5 a\nRATES 2003 6 1 10 00 1\nRATES 2003 6 1 12 00 0\n", 1);
  testing::internal::CaptureStdout();
  pass(0);
  ASSERT_EQ(global_error.fatal, 0);
  m->rain_rate[2] = HUGE_VAL;
  update_rain_rates(*m);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("A rainfall rate too large to be held as a number has been detected for overland cell 2"),
            std::string::npos)
      << out;
}

// A radar-file event: the cells are mapped once, and each period takes the
// grid named on the line that ends it (the first grid is never applied); no
// data, negative and very large values are cleaned, and the rain stops at
// the last line's time.
TEST_F(GageRunTest, RadarEventsTakeEachPeriodsGrid) {
  const std::string header = "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
  write_file(dir.file("g1.asc"), header + "9 9\n");
  write_file(dir.file("g2.asc"), header + "-9999 1\n");
  write_file(dir.file("g3.asc"), header + "-2 4.5\n");
  write_file(dir.file("g4.asc"), header + "7 7\n");
  const std::string event = "EVENT radar\nNRGAG FILES\nNRPDS 4\n"
                            "RADAR 2003 6 1 10 00 " + dir.file("g1.asc") + "\nRADAR 2003 6 1 10 10 " +
                            dir.file("g2.asc") + "\nRADAR 2003 6 1 10 20 " + dir.file("g3.asc") +
                            "\nRADAR 2003 6 1 10 30 " + dir.file("g4.asc") + "\n";
  start(event, 1);
  testing::internal::CaptureStdout();
  pass(0);
  EXPECT_EQ(m->precip_data_type, 2);
  EXPECT_EQ(m->radar.cell_map[2], 1);
  pass(1);  // the step to 10:10
  EXPECT_DOUBLE_EQ(m->rain_rate[1], 0.0);   // no data
  EXPECT_DOUBLE_EQ(m->rain_rate[2], 25.4);  // inches per hour
  pass(2);  // to 10:20
  EXPECT_DOUBLE_EQ(m->rain_rate[1], 0.0);    // negative
  EXPECT_DOUBLE_EQ(m->rain_rate[2], 100.0);  // 114.3 mm/h is cut to 100
  pass(3);  // to 10:30: the last grid's 7 in/h, cut to 100 mm/h
  EXPECT_DOUBLE_EQ(m->rain_rate[1], 100.0);
  EXPECT_EQ(m->precip_state, 1);
  pass(4);  // to 10:40: the last line's time has passed
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(m->rain_rate[2], 0.0);
  EXPECT_EQ(m->precip_state, 0);
  EXPECT_NE(out.find("Reading radar precip file " + dir.file("g2.asc") + ".\n"), std::string::npos);
  EXPECT_NE(out.find("Warning: really big precip value (114.300000) in cell (0,1) from radar rainfall.\n"),
            std::string::npos);
  EXPECT_EQ(global_error.fatal, 0);

  // With RADAR_MM the grids hold millimetres per hour.
  start(event, 1);
  m->radar_in_mm = 1;
  testing::internal::CaptureStdout();
  for (int k = 0; k <= 2; ++k) pass(k);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(m->rain_rate[2], 4.5);

  // A grid of another size than the first stops the run; the previous
  // period's rates are not used again.
  write_file(dir.file("g3.asc"), "ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9\n1 2 3\n");
  start(event, 1);
  testing::internal::CaptureStdout();
  pass(0);
  pass(1);
  EXPECT_EQ(global_error.fatal, 0);
  pass(2);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("has 3 columns and 1 rows,\n but the first radar grid of the event has 2 columns and 1 rows.\n"),
            std::string::npos)
      << out;

  // So does a grid file that is missing.
  clear_errors();
  std::filesystem::remove(dir.file("g3.asc"));
  start(event, 1);
  out = stdout_of([&] { for (int k = 0; k <= 2; ++k) pass(k); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Error: unable to open radar precip file " + dir.file("g3.asc")), std::string::npos) << out;
}

// In a long-term run the event must lie within the weather data.
TEST_F(GageRunTest, LongTermEventsAreCheckedAgainstTheWeatherDates) {
  start("EVENT e\nNRGAG 1\nNRPDS 2\nCOORD 5 5 a\nGAGES 2003 6 1 10 00 0\nGAGES 2003 6 1 10 30 1\n", 1);
  m->long_term = 1;
  m->events_finished = 0;
  const int start_date[4] = {2003, 6, 2, 0};
  const int end_date[4] = {2003, 12, 31, 23};
  for (int i = 0; i < 4; ++i) {
    m->hmet_start_date[i] = start_date[i];
    m->hmet_end_date[i] = end_date[i];
  }
  const std::string out = stdout_of([&] { pass(0); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("while the hmet data begins on day 2 of month 6 in year 2003\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Error: WADRO failed on date check for precip event 1\n"), std::string::npos);
}

// The event is checked against the weather file's last record, not against
// the record the weather step read last (an hour before the event).
TEST_F(GageRunTest, LongTermEventWithinTheWeatherDataPasses) {
  start("EVENT e\nNRGAG 1\nNRPDS 2\nCOORD 5 5 a\nGAGES 2003 6 1 10 00 0\nGAGES 2003 6 1 10 30 1\n", 1);
  m->long_term = 1;
  m->events_finished = 0;
  const int start_date[4] = {2003, 5, 1, 0};
  const int end_date[4] = {2003, 12, 31, 23};
  const int read_last[4] = {2003, 6, 1, 9};
  for (int i = 0; i < 4; ++i) {
    m->hmet_start_date[i] = start_date[i];
    m->hmet_end_date[i] = end_date[i];
    m->hmet_date[i] = read_last[i];
  }
  const std::string out = stdout_of([&] { pass(0); });
  EXPECT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(out.find("failed on date check"), std::string::npos) << out;
}

TEST_F(GageRunTest, UniformRainLastsItsNumberOfApplications) {
  m = tiny_model(1, 2, 10.0);
  m->uniform_rain_on = 1;
  m->rain_intensity = 12.0;
  m->precip_state = 1;
  m->num_periods = 3;
  m->uniform_rain_steps = 1;
  int rainy = 0;
  for (int k = 0; k < 6; ++k) {
    m->step_count = k;
    update_rain_rates(*m);
    if (m->rain_rate[2] > 0.0) ++rainy;
    ++m->uniform_rain_steps;  // one application per step (the rain step counts them)
  }
  EXPECT_EQ(rainy, 3);
  EXPECT_EQ(m->precip_state, 3);
  EXPECT_EQ(m->raining, 0);
}

}  // namespace
