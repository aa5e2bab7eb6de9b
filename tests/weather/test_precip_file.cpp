// The precipitation file reader: events, cards, gage values, radar-file
// events, the date check against the weather data and the gage table's
// growth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/stdout_capture.h"
#include "tests/weather/weather_test_support.h"
#include "weather/precip_file.h"

namespace {

class PrecipFileTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_errors(); }
  void TearDown() override { clear_errors(); }

  // Reads the first event of text; the console output goes to `output`.
  int read(const std::string& text, std::vector<std::string>* names = nullptr) {
    file_object f;
    open_text(f, dir, "rain.gag", text);
    testing::internal::CaptureStdout();
    const int result = read_precip_event(f, ev, names, radar);
    output = testing::internal::GetCapturedStdout();
    return result;
  }

  temp_dir dir;
  precip_event_block ev;
  radar_grid radar;
  std::string output;
};

const char* const two_gage_event =
    "EVENT \"storm of june\"\n"
    "NRGAG 2\n"
    "NRPDS 3\n"
    "COORD 100.0 200.0 \"north gage\"\n"
    "COORD 300.5 -50 south\n"
    "GAGES 2003 6 1 10 00 0.0 1.0\n"
    "GAGES 2003 6 1 10 30 2.0 3.0\n"
    "GAGES 2003 6 1 11 00 4.0 5.5\n";

TEST_F(PrecipFileTest, ReadsOneGageEventAndThenReportsTheEndOfTheFile) {
  file_object f;
  open_text(f, dir, "rain.gag", two_gage_event);
  testing::internal::CaptureStdout();
  ASSERT_EQ(read_precip_event(f, ev, nullptr, radar), 1);
  EXPECT_EQ(ev.event_title, "\"storm of june\"");
  EXPECT_EQ(ev.num_gages, 2);
  EXPECT_EQ(ev.num_periods, 3);
  EXPECT_EQ(ev.precip_gages, 1);
  EXPECT_EQ(ev.precip_rates + ev.precip_accum + ev.precip_data_type, 0);
  EXPECT_DOUBLE_EQ(ev.gage_x[1], 100.0);
  EXPECT_DOUBLE_EQ(ev.gage_y[1], 200.0);
  EXPECT_DOUBLE_EQ(ev.gage_x[2], 300.5);
  EXPECT_DOUBLE_EQ(ev.gage_y[2], -50.0);
  EXPECT_DOUBLE_EQ(ev.gage_data[1][2], 2.0);
  EXPECT_DOUBLE_EQ(ev.gage_data[2][3], 5.5);
  EXPECT_EQ(ev.period_dates[3].year, 2003);
  EXPECT_EQ(ev.period_dates[3].hour, 11);
  EXPECT_EQ(ev.period_dates[2].minute, 30);
  EXPECT_EQ(ev.event_count, 1);
  // No further EVENT word: 0 without an error code.
  EXPECT_EQ(read_precip_event(f, ev, nullptr, radar), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(global_error.fatal, 0);
}

TEST_F(PrecipFileTest, CardWordsMatchOnTheirFirstFourLettersInAnyCase) {
  const char* const variants[] = {
      "Event a\nNrGaG 3\nNRPDS 1\n",
      "EVENTS a\nNRGAGES 3\nnrpds 1\n",
      "junk before\nevent a\nNRPDS 1 other tokens NRGAG 3\n",
  };
  for (const char* head : variants) {
    SCOPED_TRACE(head);
    const std::string text = std::string(head) +
                             "COORD 0 0 a\nCOORD 1 1 b\nCOORD 2 2 c\n"
                             "Gages 2001 1 1 0 0 1 2 3\n";
    ASSERT_EQ(read(text), 1) << output;
    EXPECT_EQ(ev.num_gages, 3);
    EXPECT_EQ(ev.num_periods, 1);
    EXPECT_DOUBLE_EQ(ev.gage_data[3][1], 3.0);
  }
}

TEST_F(PrecipFileTest, ValuesMayRunOverSeveralLinesAndCrLfEndsAreLineEnds) {
  const std::string spread =
      "EVENT s\r\nNRGAG 3\r\nNRPDS 2\r\nCOORD 0 0 a\r\nCOORD 1 1 b\r\nCOORD 2 2 c\r\n"
      "RATES 98 12 31 23 00\r\n1.5\r\n2.5\r\n3.5\r\n"
      "RATES 99 1 1 0 0 4 5\r\n 6\r\n";
  ASSERT_EQ(read(spread), 1) << output;
  EXPECT_EQ(ev.event_title, "s");
  EXPECT_EQ(ev.precip_rates, 1);
  EXPECT_DOUBLE_EQ(ev.gage_data[1][1], 1.5);
  EXPECT_DOUBLE_EQ(ev.gage_data[3][1], 3.5);
  EXPECT_DOUBLE_EQ(ev.gage_data[3][2], 6.0);
  // Two-digit years are years of the 1900s; four-digit years stay.
  EXPECT_EQ(ev.period_dates[1].year, 1998);
  EXPECT_EQ(ev.period_dates[2].year, 1999);
  ASSERT_EQ(read("EVENT x\nNRGAG 1\nNRPDS 1\nCOORD 0 0\nGAGES 2003 2 3 4 5 0\n"), 1);
  EXPECT_EQ(ev.period_dates[1].year, 2003);
}

TEST_F(PrecipFileTest, EqualTimesAreAcceptedAndEarlierTimesStopTheRun) {
  ASSERT_EQ(read("EVENT t\nNRGAG 1\nNRPDS 2\nCOORD 0 0\nGAGES 2003 6 1 10 0 1\nGAGES 2003 6 1 10 0 2\n"), 1);
  EXPECT_EQ(read("EVENT t\nNRGAG 1\nNRPDS 2\nCOORD 0 0\nGAGES 2003 6 1 10 5 1\nGAGES 2003 6 1 10 4 2\n"), 0);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(output.find("On line no. 2, the given time of the recorded data is:    2003/6/1 10:04\n"
                        "Which is earlier than the date/time on the previous line:  2003/6/1 10:05\n"),
            std::string::npos)
      << output;
}

TEST_F(PrecipFileTest, AccumulatedValuesMayNotFallFromTheThirdLineOn) {
  const std::string head = "EVENT acc\nNRGAG 1\nNRPDS 3\nCOORD 0 0\n";
  // A drop between the first two lines is left to the rate conversion.
  ASSERT_EQ(read(head + "ACCUM 2003 6 1 10 0 5\nACCUM 2003 6 1 11 0 4\nACCUM 2003 6 1 12 0 6\n"), 1) << output;
  EXPECT_EQ(ev.precip_accum, 1);
  // The fall is kept with the event and refused only for an event the run
  // simulates: the scan and the gage step report it.
  EXPECT_EQ(read(head + "ACCUM 2003 6 1 10 0 1\nACCUM 2003 6 1 11 0 4\nACCUM 2003 6 1 12 0 3\n"), 1);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_NE(ev.value_problem.find("On line no. 3, the accumulated precip. for gage number 1 is:  3.00000 mm\n"
                                  "Which is less than the accumulated precip. on the previous line:  4.00000 mm\n"),
            std::string::npos)
      << ev.value_problem;
  output = stdout_of([&] { EXPECT_FALSE(report_event_values(ev)); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(output.find("Which is less than the accumulated precip. on the previous line"), std::string::npos)
      << output;
}

// Format errors: the message, code 4000 reported (fatal) and 0.
TEST_F(PrecipFileTest, FormatErrorsAreReportedWithTheirMessages) {
  struct bad_case {
    const char* text;
    const char* message;
  };
  const bad_case cases[] = {
      {"EVENT e\nNRGAG 1\nNRPDS 2\nCOORD 0 0\nGAGES 2003 1 1 0 0 1\nRATES 2003 1 1 1 0 1\n",
       "More than one precipitation data card type has been specified.\n"},
      {"EVENT e\nNRGAG 1\nNRPDS 1\nCOORD 0 0\nRAIN 2003 1 1 0 0 1\n",
       "At least one precipitation data card type must be specified.\n"},
      // An unknown card after a valid one is refused as well.
      {"EVENT e\nNRGAG 1\nNRPDS 2\nCOORD 0 0\nGAGES 2003 1 1 0 0 1\nGAUGE 2003 1 1 1 0 1\n",
       "At least one precipitation data card type must be specified.\n"},
      {"EVENT e\nNRGAG 2\nNRPDS 1\nCOORD 0 0\nGAGES 2003 1 1 0 0 1 1\n",
       "\nCannot find gage coordinate card in rainfall input file for event entitled:\n       e\n\n"},
      {"EVENT e\nNRGAG 1\nNRPDS 1\nCOORD east 0\nGAGES 2003 1 1 0 0 1\n", "The coordinates of gage 1 are not numbers"},
      {"EVENT e\nNRGAG some\nNRPDS 1\n", "must give a positive number of gages or FILES, not: some"},
      {"EVENT e\nNRGAG 0\nNRPDS 1\n", "must give a positive number of gages or FILES, not: 0"},
      {"EVENT e\nNRGAG 1\nNRPDS -2\n", "must give a positive number of data lines, not: -2"},
      {"EVENT e\nNRGAG 1\nNRPDS 1\nCOORD 0 0\nGAGES 2003 13 1 0 0 1\n", "is not a valid date and time"},
      {"EVENT e\nNRGAG 1\nNRPDS 1\nCOORD 0 0\nGAGES 2003 2 29 0 0 1\n", "2003/2/29 0:00 is not a valid date"},
      {"EVENT e\nNRGAG 1\nNRPDS 1\nCOORD 0 0\nGAGES 2004 4 31 0 0 1\n", "2004/4/31 0:00 is not a valid date"},
      {"EVENT e\nNRGAG 1\nNRPDS 1\nCOORD 0 0\nGAGES -5 6 1 0 0 1\n", "is not a valid date and time"},
      {"EVENT e\nNRGAG 1\nNRPDS 1\nCOORD 0 0\nGAGES 2147483647 6 1 0 0 1\n", "is not a valid date and time"},
      {"EVENT e\nNRGAG 1\nNRPDS 1\nCOORD 0 0\nGAGES 2003 6 1 ten 0 1\n", "must be whole numbers, found: ten"},
      {"EVENT e\nNRGAG files\nNRPDS 1\nGAGES 2003 6 1 0 0 grid.asc\n",
       "names radar grid files (NRGAG FILES) but its data lines do not use the RADAR card."},
      // A value more than NRGAG gives is named on its own line, whether it
      // ends a data line, stands alone or follows the last line.
      {"EVENT e\nNRGAG 2\nNRPDS 2\nCOORD 0 0\nCOORD 1 1\nGAGES 2003 1 1 0 0 1 2 5\nGAGES 2003 1 1 1 0 1 2\n",
       "rain.gag (card PRECIP_FILE), line 6: data line 1 of event 1 holds the number \"5\" after its 2 gage values; "
       "the NRGAG card gives 2 gages"},
      {"EVENT e\nNRGAG 1\nNRPDS 2\nCOORD 0 0\nGAGES 2003 1 1 0 0 1\n2\nGAGES 2003 1 1 1 0 1\n",
       "rain.gag (card PRECIP_FILE), line 6: data line 1 of event 1 holds the number \"2\" after its 1 gage value;"},
      {"EVENT e\nNRGAG 1\nNRPDS 2\nCOORD 0 0\nGAGES 2003 1 1 0 0 1\nGAGES 2003 1 1 1 0 1 3\nEVENT f\n",
       "rain.gag (card PRECIP_FILE), line 6: data line 2 of event 1 holds the number \"3\" after its 1 gage value;"},
      // Data lines beyond the NRPDS count would be passed over unread on
      // the way to the next EVENT word (NRPDS 1 of GAGES is no rain at all).
      {"EVENT e\nNRGAG 1\nNRPDS 1\nCOORD 0 0\nGAGES 2003 1 1 0 0 0\nGAGES 2003 1 1 0 15 4\nGAGES 2003 1 1 0 30 2\n",
       "rain.gag (card PRECIP_FILE), line 6: event 1 holds a data line after the 1 its NRPDS card announces "
       "(\"GAGES 2003 ...\"); NRPDS counts every data line of the event.\n"},
      {"EVENT e\nNRGAG files\nNRPDS 1\nRADAR 2003 1 1 0 0 a.asc\n\nradar 2003 1 1 0 15 b.asc\n",
       "rain.gag (card PRECIP_FILE), line 6: event 1 holds a data line after the 1 its NRPDS card announces"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.text);
    clear_errors();
    EXPECT_EQ(read(c.text), 0);
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
  }
}

// A gage value that gives a rate beyond max_rain_rate (3000 mm/h, 50 mm a
// minute) is kept as a problem of its event, naming the line: GAGES and
// ACCUM depths by their period, RATES as rates. Values of lines that carry
// no rain (a GAGES event's first, a RATES event's last) are not checked,
// and the heaviest real minute passes.
TEST_F(PrecipFileTest, ValuesBeyondAnyRainRateAreRefusedNamingTheLine) {
  const std::string head = "EVENT e\nNRGAG 1\nNRPDS 3\nCOORD 0 0\n";
  struct rate_case {
    const char* what;
    std::string lines;
    std::string problem;  // "" for none
  };
  const rate_case cases[] = {
      {"a fill value of 1e306", "RATES 2003 1 1 0 0 1e306\nRATES 2003 1 1 1 0 0\nRATES 2003 1 1 2 0 0\n",
       "rain.gag (card PRECIP_FILE), line 5: the value of gage 1 on data line 1 of event 1 is 1e306, rain of 1e+306 "
       "mm/h; no rain reaches 3000 mm/h (50 mm a minute).\n"},
      {"51 mm in a minute", "GAGES 2003 1 1 0 0 0\nGAGES 2003 1 1 0 1 51\nGAGES 2003 1 1 0 2 0\n",
       "line 6: the value of gage 1 on data line 2 of event 1 is 51, rain of 3060 mm/h;"},
      {"an accumulated total that jumps", "ACCUM 2003 1 1 0 0 0\nACCUM 2003 1 1 0 10 5\nACCUM 2003 1 1 0 20 600\n",
       "line 7: the value of gage 1 on data line 3 of event 1 is 600, rain of 3570 mm/h;"},
      {"the heaviest real minute", "GAGES 2003 1 1 0 0 0\nGAGES 2003 1 1 0 1 40\nGAGES 2003 1 1 0 2 0\n", ""},
      {"a first GAGES line, never rain", "GAGES 2003 1 1 0 0 1e306\nGAGES 2003 1 1 0 1 1\nGAGES 2003 1 1 0 2 0\n",
       ""},
      {"a last RATES line, never applied", "RATES 2003 1 1 0 0 10\nRATES 2003 1 1 1 0 10\nRATES 2003 1 1 2 0 1e306\n",
       ""},
  };
  for (const rate_case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_errors();
    ASSERT_EQ(read(head + c.lines), 1) << output;
    EXPECT_EQ(global_error.fatal, 0);
    if (c.problem.empty()) {
      EXPECT_EQ(ev.value_problem, "");
      continue;
    }
    EXPECT_NE(ev.value_problem.find(c.problem), std::string::npos) << ev.value_problem;
    const std::string out = stdout_of([&] { EXPECT_FALSE(report_event_values(ev)); });
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_NE(out.find(c.problem), std::string::npos) << out;
  }
}

TEST_F(PrecipFileTest, SearchesStopAfterTenThousandTokens) {
  std::string many;
  for (int i = 0; i < 10001; ++i) many += "x ";
  EXPECT_EQ(read(many + "EVENT late\n"), 0);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(output.find("find the first event card.  Check the format of the rainfall input for event 0\nfile.\n\n"),
            std::string::npos);
  clear_errors();
  EXPECT_EQ(read("EVENT lost\n" + many + "NRGAG 1 NRPDS 1\n"), 0);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(output.find("find the NRPDS or NRGAG card for the event entitled:\n   lost\n\n"), std::string::npos);
}

// A file that ends inside an event gives -1 (no error code: the caller
// reports it) and never hangs.
TEST_F(PrecipFileTest, AFileEndingInsideAnEventGivesMinusOne) {
  const char* const cut[] = {
      "EVENT e\nNRGAG 1\n",
      "EVENT e\nNRGAG 2\nNRPDS 1\nCOORD 0 0\n",
      "EVENT e\nNRGAG 1\nNRPDS 2\nCOORD 0 0\nGAGES 2003 6 1 10 0 1\n",
      "EVENT e\nNRGAG 1\nNRPDS 2\nCOORD 0 0\nGAGES 2003 6 1 10 0 1\nGAGES 2003 6 1",
  };
  for (const char* text : cut) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read(text), -1);
    EXPECT_EQ(global_error.fatal, 0);
  }
  EXPECT_NE(output.find("\n last year 2003 last month 6 last day 1 last hour 10 last minute 0 \n"), std::string::npos)
      << output;
  // Counts the rest of the file cannot hold end the event before any table
  // is made for them.
  const char* const announced[] = {
      "EVENT e\nNRGAG 1\nNRPDS 1000000000\nCOORD 0 0\nGAGES 2003 6 1 10 0 1\n",
      "EVENT e\nNRGAG 1000000000\nNRPDS 1\nCOORD 0 0\nGAGES 2003 6 1 10 0 1\n",
      "EVENT e\nNRGAG 100000\nNRPDS 100000\nCOORD 0 0\nGAGES 2003 6 1 10 0 1\n",
      "EVENT e\nNRGAG files\nNRPDS 1000000000\nRADAR 2003 6 1 10 0 r.asc\n",
  };
  for (const char* text : announced) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read(text), -1);
    EXPECT_EQ(global_error.fatal, 0);
    EXPECT_NE(output.find("more than the rest of the file holds.\n"), std::string::npos) << output;
    EXPECT_LT(ev.gage_data.count(), 10);
    EXPECT_LT(ev.period_dates.size(), 10u);
  }
  // The shortest lines that hold the announced counts are read.
  EXPECT_EQ(read("EVENT e\nNRGAG 2\nNRPDS 2\nCOOR 0 0\nCOOR 1 1\nGAGE 3 6 1 1 0 1 2\nGAGE 3 6 1 2 0 3 4"), 1);
  EXPECT_DOUBLE_EQ(ev.gage_data[2][2], 4.0);
  // A missing value names the line and the gage.
  EXPECT_EQ(read("EVENT e\nNRGAG 2\nNRPDS 2\nCOORD 0 0\nCOORD 1 1\nGAGES 2003 6 1 10 0 1\nGAGES 2003 6 1 11 0 1 2\n"),
            -1);
  EXPECT_NE(output.find("rain.gag (card PRECIP_FILE), line 7: the value of gage 2 on data line 1 of event 1 is "
                        "\"GAGES\", not a number.\n\n ERROR: \n\n check out gage input for precip record 1\n look at "
                        "gage 2 \n"),
            std::string::npos)
      << output;
}

TEST_F(PrecipFileTest, RadarFileEventsListTheirGridsAndReadTheFirstHeader) {
  write_file(dir.file("r1.asc"),
             "ncols 4\nnrows 3\nxllcorner 10\nyllcorner 20\ncellsize 1000\nNODATA_value -9999\n0 0 0 0\n0 0 0 0\n0 0 0 0\n");
  const std::string text = "EVENT radar\nNRGAG radar_files\nNRPDS 3\n"
                           "RADAR 2003 6 1 10 0 " + dir.file("r1.asc") + " extra\n"
                           "RADAR 2003 6 1 10 30 \"" + dir.file("r2.asc") + "\"\n"
                           "radar 2003 6 1 11 0 " + dir.file("r3.asc") + "\n";
  std::vector<std::string> names;
  ASSERT_EQ(read(text, &names), 1) << output;
  EXPECT_EQ(ev.num_gages, 1);
  EXPECT_EQ(ev.precip_data_type, 2);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], dir.file("r1.asc"));
  EXPECT_EQ(names[1], dir.file("r2.asc"));
  EXPECT_EQ(names[2], dir.file("r3.asc"));
  EXPECT_EQ(names[3], names[2]);
  EXPECT_EQ(radar.ncols, 4);
  EXPECT_EQ(radar.nrows, 3);
  EXPECT_DOUBLE_EQ(radar.radar_west, 10.0);
  EXPECT_DOUBLE_EQ(radar.radar_north, 3020.0);
  // Without a name list the event is read the same way; a CR before the
  // line end is not part of the name.
  radar = radar_grid{};
  ASSERT_EQ(read("EVENT r\r\nNRGAG FILES\r\nNRPDS 1\r\nRADAR 2003 6 1 10 0 " + dir.file("r1.asc") + "\r\n"), 1);
  EXPECT_EQ(radar.ncols, 4);
}

TEST_F(PrecipFileTest, GageTableGrowsKeepingItsValuesAndNeverShrinks) {
  array_2d<double> t;
  ASSERT_TRUE(resize_checked_array_2d(t, 2, 3, 0.0));
  EXPECT_EQ(t.count(), 2);
  EXPECT_EQ(t.row_len(), 3);
  t[1][3] = 7.0;
  t[2][1] = 8.0;
  ASSERT_TRUE(resize_checked_array_2d(t, 3, 5, -1.0));
  EXPECT_EQ(t.count(), 3);
  EXPECT_EQ(t.row_len(), 5);
  EXPECT_DOUBLE_EQ(t[1][3], 7.0);
  EXPECT_DOUBLE_EQ(t[2][1], 8.0);
  EXPECT_DOUBLE_EQ(t[1][5], -1.0);
  EXPECT_DOUBLE_EQ(t[3][2], -1.0);
  ASSERT_TRUE(resize_checked_array_2d(t, 1, 1, 9.0));
  EXPECT_EQ(t.count(), 3);
  EXPECT_EQ(t.row_len(), 5);
  EXPECT_DOUBLE_EQ(t[1][3], 7.0);
  ASSERT_TRUE(resize_checked_array_2d(t, 5, 5, 2.0));
  EXPECT_DOUBLE_EQ(t[5][5], 2.0);
  EXPECT_DOUBLE_EQ(t[2][1], 8.0);
}

TEST(GageHmetDatesTest, AnEventMustStartWithinTheWeatherRecords) {
  struct date_case {
    int event[4];
    int pass;
    const char* message;
  };
  // Weather data from 2000-03-10 06h to 2002-06-20 18h.
  const date_case cases[] = {
      {{1999, 5, 1, 0}, 0, "\nRaingage Data starts in 1999, hydromet data doesn't start until 2000.\n"
                           "Program terminating.  Check your dates.\n"},
      {{2003, 1, 1, 0}, 0, "\nRaingage Data starts in 2003, hydromet data ends in 2002.\n"
                           "Program terminating.  Check your dates.\n"},
      {{2001, 1, 1, 0}, 1, ""},  // a year between the first and the last always passes
      {{2000, 2, 28, 0}, 0, "\nRaingage Data starts in month 2 of 2000 while hmet data starts in\nmonth 3 of 2000\n"},
      {{2000, 3, 9, 12}, 0, "\nRaingage data starts on day 9 of month 3 in year 2000\n"
                            "while the hmet data begins on day 10 of month 3 in year 2000\n"},
      {{2000, 3, 10, 5}, 0, "\nRaingage data starts on hour 5 day 10 month 3 in year 2000\n"
                            "while the hmet data begins on hour 6 day 10 of month 3 in year 2000\n"
                            "Program terminating.  Check your times and dates.\n"},
      {{2000, 3, 10, 6}, 1, ""},
      {{2002, 2, 1, 0}, 1, ""},  // before the last month of a later year
      {{2002, 7, 1, 0}, 0, "\nRaingage Data starts in month 7 of 2002 while hmet data ends in\nmonth 6 of 2002\n"},
      {{2002, 6, 21, 0}, 0, "while the hmet data ends on day 20 of month 6 in year 2002\n"},
      {{2002, 6, 20, 19}, 0, "while the hmet data ends on hour 18 day 20 of month 6 in year 2002\n"},
      {{2002, 6, 20, 18}, 1, ""},
  };
  for (const date_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.event[0] << "-" << c.event[1] << "-" << c.event[2] << " " << c.event[3]);
    testing::internal::CaptureStdout();
    const int result = check_gage_hmet_dates(2000, 3, 10, 6, 2002, 6, 20, 18, c.event[0], c.event[1], c.event[2],
                                             c.event[3]);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.pass);
    if (c.pass) {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
  }
  // Single-year data: an event one day before the first record in its month.
  stdout_of([&] { EXPECT_EQ(check_gage_hmet_dates(2005, 4, 10, 0, 2005, 9, 1, 0, 2005, 4, 9, 12), 0); });
}

}  // namespace
