/*
 * Checks the set-up scan that reads the rain file, stores the start time of its events and decides
 * how many of them the run simulates. A test writes a small rain file, sets flags on the model,
 * runs the scan through a fixture and looks at the event count, the printed text and the fatal
 * flag. The flags choose between a run of the first event, a long-term run over all events and a
 * run called by a host, and the same file can be accepted in one and refused in another. Other
 * tests cover the host's summary request, damaged or oversized files, uniform rain and quiet
 * output.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/julian.h"
#include "run/model.h"
#include "run/setup_steps.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"
#include "weather/precip_file.h"

namespace {

// One gage event of two GAGES lines starting at the given day and hour.
std::string gage_event(int number, int year, int month, int day, int hour, int minute) {
  // The second line comes one hour after the first, so the event lasts an hour. The hour is not
  // carried into the next day, so callers have to pass 22 or less.
  return "EVENT \"storm " + std::to_string(number) + "\"\nNRGAG 1\nNRPDS 2\nCOORD 100.0 200.0 gage_a\n" +
         "GAGES " + std::to_string(year) + " " + std::to_string(month) + " " + std::to_string(day) + " " +
         std::to_string(hour) + " " + std::to_string(minute) + " 0.0\n" + "GAGES " + std::to_string(year) + " " +
         std::to_string(month) + " " + std::to_string(day) + " " + std::to_string(hour + 1) + " " +
         std::to_string(minute) + " 5.0\n";
}

// Five events on 1, 3, 5, 7 and 9 June 2004 at 10:15.
std::string five_events() {
  std::string text;
  for (int k = 1; k <= 5; ++k) text += gage_event(k, 2004, 6, 2 * k - 1, 10, 15);
  return text;
}

// The directory is declared first, so it is set up before the rain file is written and goes away
// after the model that holds the open file.
struct scan_fixture {
  temp_dir dir{true};
  std::unique_ptr<model> m = std::make_unique<model>();
  std::string out;

  explicit scan_fixture(const std::string& precip) {
    write_file("rain.dat", precip);
    m->precip_from_file = 1;
    m->precip_file_path = "rain.dat";
    // An ASSERT macro returns from its function and cannot be used in a constructor, so a failed
    // open is recorded and the test goes on.
    EXPECT_TRUE(file_open(m->precip_data_file, "rain.dat", "r"));
    // Cleared after the open, so that whatever the record holds later comes from the scan.
    global_error = error_record{};
  }
  void scan() {
    out = stdout_of([&] { scan_precip_events(*m); });
  }
  // Tests that expect a refusal leave the fatal flag set, and it must not reach the next test.
  ~scan_fixture() { global_error = error_record{}; }
};

TEST(EventScan, SingleEventRunStoresEveryStartAndSimulatesTheFirst) {
  scan_fixture f(five_events());
  f.scan();
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_NE(f.out.find("End of precipitation input file reached.\n"
                       "Precip. file contains 5 events, simulating first event only\n"
                       "because LONG_TERM project file card not set in project file.\n"),
            std::string::npos)
      << f.out;
  EXPECT_EQ(f.m->num_events, 1);
  // The start times fill entries 1 to 5, although the run simulates one event. Entry 6 still being
  // 0 shows that nothing was written past the last event.
  for (int k = 1; k <= 5; ++k) EXPECT_DOUBLE_EQ(f.m->event_start_times[k], julian_date(2004, 6, 2 * k - 1, 10, 15, 0));
  EXPECT_EQ(f.m->event_start_times[6], 0.0);
  EXPECT_EQ(f.m->hmet_line_count, 1);
  EXPECT_EQ(f.m->hmet_mode, 1);
  // The last event read is the current one, and the file is rewound.
  EXPECT_EQ(f.m->event_start_date[2], 9);
  // The scan has used up the file, so it must go back to the start for the simulation to read the
  // events again.
  EXPECT_EQ(std::ftell(f.m->precip_data_file.file), 0);
}

TEST(EventScan, HostRunsKeepEveryEventAndClearLongTerm) {
  scan_fixture f(five_events());
  f.m->zel_on = 1;
  f.m->zel_event_num_on = 1;
  // The host names the last of the five events, so the count stays at 5.
  f.m->zel_event_num_mode = 5;
  // Set on purpose: under a host the scan has to clear it.
  f.m->long_term = 1;
  f.scan();
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_NE(f.out.find("Precip. file contains 5 events.\n"), std::string::npos) << f.out;
  EXPECT_EQ(f.m->num_events, 5);
  EXPECT_EQ(f.m->long_term, 0);
}

TEST(EventScan, HostEventCallEndsWithTheEventItNames) {
  scan_fixture f(five_events());
  f.m->zel_on = 1;
  f.m->zel_event_num_on = 1;
  f.m->zel_event_num_mode = 3;
  f.scan();
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_NE(f.out.find("Precip. file contains 5 events.\n"), std::string::npos) << f.out;
  // The count stops at the named event, but the start times of all five events are stored, as the
  // next check shows.
  EXPECT_EQ(f.m->num_events, 3);  // event 3 is the run's last
  EXPECT_DOUBLE_EQ(f.m->event_start_times[5], julian_date(2004, 6, 9, 10, 15, 0));
}

TEST(EventScan, FileWithoutEventsIsRefused) {
  // The refusal must be the same with and without a host.
  for (int host : {0, 1}) {
    SCOPED_TRACE(host);
    scan_fixture f("");
    f.m->zel_on = host;
    f.scan();
    EXPECT_NE(f.out.find("\nThe precipitation file rain.dat contains no rain events: there is nothing to simulate.\n"),
              std::string::npos)
        << f.out;
    EXPECT_EQ(global_error.fatal, 1);
  }
}

TEST(EventScan, LongTermWeatherStartAtHour24RollsIntoTheNextYear) {
  scan_fixture f(five_events());
  f.m->long_term = 1;
  // The dates the counting pass of the weather reader leaves.
  const int first[4] = {2004, 12, 31, 24};
  // Hour 24 of 28 February is hour 0 of 1 March, as 2005 is not a leap year.
  const int last[4] = {2005, 2, 28, 24};
  for (int k = 0; k < 4; ++k) {
    f.m->hmet_start_date[k] = first[k];
    f.m->hmet_date[k] = last[k];
  }
  f.m->single_year = 1;
  f.scan();
  EXPECT_EQ(global_error.fatal, 0);
  // These two keep the date as it was read: 24 * 100 = 2400 and 2004 * 10000 + 12 * 100 + 31 =
  // 20041231. The hour 24 is rolled over in the date arrays checked below.
  EXPECT_EQ(f.m->start_hhmm, 2400);
  EXPECT_EQ(f.m->start_yyyymmdd, 20041231);
  EXPECT_EQ((std::vector<int>(f.m->hmet_start_date, f.m->hmet_start_date + 4)), (std::vector<int>{2005, 1, 1, 0}));
  EXPECT_EQ((std::vector<int>(f.m->hmet_date, f.m->hmet_date + 4)), (std::vector<int>{2005, 3, 1, 0}));
  EXPECT_EQ((std::vector<int>(f.m->hmet_end_date, f.m->hmet_end_date + 4)), (std::vector<int>{2005, 3, 1, 0}));
  EXPECT_EQ(f.m->single_year, 1);  // both dates lie in 2005 once normalised
  EXPECT_EQ(f.m->num_events, 5);
  // A long-term run sets mode 2, where the run of a single event gets 1.
  EXPECT_EQ(f.m->hmet_mode, 2);
}

// The events of a long-term run must follow each other: one that starts
// before the one before it has ended would never come due. An event may
// start at the moment the one before ends.
TEST(EventScan, LongTermEventsMustFollowEachOtherInTime) {
  struct order_case {
    const char* what;
    int day;
    int hour;
    int minute;
    bool refused;
  };
  // Event 1 lasts from 10:15 to 11:15 on 3 June. A start at 11:00 falls inside it, and a start at
  // 11:15 just touches its end.
  const order_case cases[] = {{"two days earlier", 1, 10, 15, true},
                              {"inside the event before", 3, 11, 0, true},
                              {"at the end of the event before", 3, 11, 15, false}};
  for (const order_case& c : cases) {
    SCOPED_TRACE(c.what);
    // The third event is in order in each case, so a refusal can be caused by event 2 alone.
    scan_fixture f(gage_event(1, 2004, 6, 3, 10, 15) + gage_event(2, 2004, 6, c.day, c.hour, c.minute) +
                   gage_event(3, 2004, 6, 9, 10, 15));
    f.m->long_term = 1;
    f.scan();
    EXPECT_EQ(global_error.fatal, c.refused ? 1 : 0) << f.out;
    // The message must appear exactly when the case is refused. The text stops before the day
    // because that differs between cases.
    EXPECT_EQ(f.out.find("Event 2 of the precipitation file rain.dat starts on 2004/6/") != std::string::npos, c.refused)
        << f.out;
  }
  // Without LONG_TERM only the first event is simulated: the order does not matter.
  scan_fixture f(gage_event(1, 2004, 6, 3, 10, 15) + gage_event(2, 2004, 6, 1, 10, 15));
  f.scan();
  EXPECT_EQ(global_error.fatal, 0) << f.out;
}

// Only the events the run simulates are checked: a value the
// run cannot use in an event it never reaches refuses nothing.
TEST(EventScan, OnlyTheEventsTheRunSimulatesAreChecked) {
  const std::string falling_accum =
      "EVENT \"cumulative\"\nNRGAG 1\nNRPDS 3\nCOORD 100.0 200.0 g\n"
      "ACCUM 2004 6 5 10 0 0.0\nACCUM 2004 6 5 10 15 2.0\nACCUM 2004 6 5 10 30 1.0\n";
  {
    SCOPED_TRACE("the second event of an event run");
    // With LONG_TERM off the run stops at event 1, so the falling total in event 2 is never used.
    scan_fixture f(gage_event(1, 2004, 6, 3, 10, 15) + falling_accum);
    f.scan();
    EXPECT_EQ(global_error.fatal, 0) << f.out;
    EXPECT_EQ(f.m->num_events, 1);
  }
  {
    SCOPED_TRACE("the same event simulated by a long-term run");
    scan_fixture f(gage_event(1, 2004, 6, 3, 10, 15) + falling_accum);
    f.m->long_term = 1;
    f.scan();
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_NE(f.out.find("the accumulated value of gage 1 on data line 3 of event 2 falls"), std::string::npos)
        << f.out;
  }
  {
    SCOPED_TRACE("the event a host's call names, and an earlier one");
    // The order is reversed: the falling total is now in event 1, and the host asks for event 2.
    scan_fixture f(falling_accum + gage_event(2, 2004, 6, 7, 10, 15));
    f.m->zel_on = 1;
    f.m->zel_event_num_on = 1;
    f.m->zel_event_num_mode = 2;
    f.scan();
    EXPECT_EQ(global_error.fatal, 0) << f.out;
  }
}

// A negative value on a line whose value the run never uses is taken: the
// first line of a GAGES event (its depth ends no period) and the last line
// of a RATES event (its rate is never applied). On a line that is used it
// is refused.
TEST(EventScan, NegativeValueOnALineNeverUsedIsTaken) {
  struct line_case {
    const char* what;
    const char* card;
    const char* values[3];
    bool refused;
  };
  // Each card has one accepted and one refused case, so the result depends on which line holds the
  // negative value and not on the value alone.
  const line_case cases[] = {
      {"GAGES, first line", "GAGES", {"-1.0", "2.0", "0.0"}, false},
      {"GAGES, second line", "GAGES", {"0.0", "-2.0", "0.0"}, true},
      {"RATES, last line", "RATES", {"2.0", "1.0", "-9999"}, false},
      {"RATES, first line", "RATES", {"-2.0", "1.0", "0.0"}, true},
  };
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "EVENT \"storm\"\nNRGAG 1\nNRPDS 3\nCOORD 100.0 200.0 g\n";
    // The three lines are stamped 10:00, 10:15 and 10:30.
    for (int k = 0; k < 3; ++k)
      text += std::string(c.card) + " 2004 6 1 10 " + std::to_string(15 * k) + " " + c.values[k] + "\n";
    // The event is the first in the file, so even a run without LONG_TERM simulates it and checks
    // its values.
    scan_fixture f(text);
    f.scan();
    EXPECT_EQ(global_error.fatal, c.refused ? 1 : 0) << f.out;
    EXPECT_EQ(f.out.find("rain is never negative") != std::string::npos, c.refused) << f.out;
  }
}

TEST(EventScan, HostSummaryRequestWritesTheSummaryAndEndsTheRun) {
  scan_fixture f(five_events());
  // The summary is written into this folder, which the test has to provide.
  std::filesystem::create_directory("exchange");
  f.m->zel_on = 1;
  f.m->zel_event_num_on = 1;
  // Event number 0 names no event: it asks for the summary instead of a simulation.
  f.m->zel_event_num_mode = 0;
  f.scan();
  // The first line is the number of events. Each following line is one start time as year, month,
  // day, hour and minute, in columns of fixed width.
  EXPECT_EQ(read_file("exchange/ZEL_PRECIP.SUM"),
            "5\n2004  6  1 10 15\n2004  6  3 10 15\n2004  6  5 10 15\n2004  6  7 10 15\n2004  6  9 10 15\n");
  EXPECT_NE(f.out.find("WADRO wrote precipitation data event summary to file: exchange/ZEL_PRECIP.SUM\n"
                       "No simulations performed.  WADRO terminated.\n\n"),
            std::string::npos)
      << f.out;
  // The request succeeded: the run ends by design, not with an error.
  EXPECT_EQ(global_error.fatal, 0);
  // The fatal flag stays 0, so this flag is what marks the planned end of the run.
  EXPECT_EQ(f.m->zel_summary_written, 1);
}

TEST(EventScan, HostAskingForAnEventBeyondTheFileStops) {
  scan_fixture f(five_events());
  f.m->zel_on = 1;
  f.m->zel_event_num_on = 1;
  // One more than the file holds, the smallest number that has to be refused.
  f.m->zel_event_num_mode = 6;
  f.scan();
  EXPECT_NE(f.out.find("\n\nZEL has requested that WADRO run event 6.\n"
                       "The precip file specified in the project file: rain.dat\n"
                       "contains only 5 events.  PROGRAM TERMINATED.\n\n"),
            std::string::npos)
      << f.out;
  EXPECT_EQ(global_error.fatal, 1);
}

TEST(EventScan, FileEndingInsideAnEventStops) {
  // The second event announces three lines and has two.
  std::string text = gage_event(1, 2004, 6, 1, 10, 15);
  text += "EVENT \"cut\"\nNRGAG 1\nNRPDS 3\nCOORD 1 2 g\nGAGES 2004 6 3 10 0 0.0\nGAGES 2004 6 3 11 0 1.0\n";
  scan_fixture f(text);
  f.scan();
  // The message names the event that was cut short by its number, and by the start date of the
  // last complete event before it.
  EXPECT_NE(f.out.find("Unexpected end of file in rain gage data file.\n"
                       "Check the format of the data file.\nProgram terminated."
                       "Check rain event 2, event after 2004 6 1 \n"),
            std::string::npos)
      << f.out;
  EXPECT_EQ(global_error.fatal, 1);
}

TEST(EventScan, MoreEventsThanTheTableHoldsAreRefused) {
  std::string text;
  // Spreads the events over valid dates, with 200 to a month and 10 to a day. Event 215 gets month
  // 1 + 214 / 200 = 2, day 1 + 14 / 10 = 2 and hour 5, and event 2001 lands on 1 November.
  for (int k = 1; k <= 2001; ++k) text += gage_event(k, 2004, 1 + (k - 1) / 200, 1 + (k - 1) % 200 / 10, k % 10, 0);
  scan_fixture f(text);
  // The hours run 1 to 9 and then 0 within a day, so the events are not in time order. A long-term
  // run would refuse them for that before the table is full.
  f.m->long_term = 0;
  f.scan();
  EXPECT_NE(f.out.find("holds more than 2000 events"), std::string::npos) << f.out;
  EXPECT_EQ(global_error.fatal, 1);
}

TEST(EventScan, UniformRainReadsNothing) {
  scan_fixture f(five_events());
  f.m->precip_from_file = 0;
  f.m->uniform_rain_on = 1;
  // A value the scan would not produce from five events, so finding it unchanged shows that the
  // count was left alone.
  f.m->num_events = 7;
  f.scan();
  EXPECT_EQ(f.m->num_events, 7);
  EXPECT_EQ(f.m->event_start_times[1], 0.0);
  EXPECT_EQ(global_error.fatal, 0);
}

TEST(EventScan, OptimisationOutputGetsItsDefaultName) {
  scan_fixture f(five_events());
  f.m->optimize_on = 1;
  // The notice goes to standard error, which the fixture's capture of standard output does not
  // cover.
  testing::internal::CaptureStderr();
  f.scan();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "writing output for optimization to file wadro_optim.out\n");
  EXPECT_EQ(f.m->optimize, "wadro_optim.out");
  // The scan leaves the file open for the output that follows.
  EXPECT_NE(f.m->optimize_file.file, nullptr);
  EXPECT_EQ(f.m->optim_peak.size(), 101u);
  EXPECT_TRUE(std::filesystem::exists("wadro_optim.out"));
}

TEST(EventScan, QuietRunNamesTheFileInsteadOfCounting) {
  scan_fixture f(five_events());
  f.m->quiet_on = 1;
  f.scan();
  // The whole output is compared, so a quiet run must print this line and no event count.
  EXPECT_EQ(f.out, "using precipitation data from file: rain.dat\n");
}

// Uniform rain reads no file: a quiet run names none.
TEST(EventScan, QuietUniformRainNamesNoFile) {
  scan_fixture f(five_events());
  f.m->quiet_on = 1;
  // Unlike in UniformRainReadsNothing, precip_from_file stays 1, so the uniform-rain flag alone
  // has to suppress the line.
  f.m->uniform_rain_on = 1;
  f.scan();
  EXPECT_EQ(f.out.find("using precipitation data from file"), std::string::npos) << f.out;
}

}  // namespace
