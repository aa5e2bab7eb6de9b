/*
 * Writes series text to scratch files, reads it into one shared store and checks the resulting
 * list, the looked-up values, the printed messages and the error flag. The store and global_error
 * outlive a single test, so the fixture class clears both before and after each one, and tests
 * with several failing cases also reset the error record between them. Messages are checked by
 * capturing standard output around the call that prints them. The last test covers lookups in
 * parallel loops, where failures are collected first and raised afterwards.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/julian.h"
#include "core/text_reader.h"
#include "core/time_series.h"

namespace fs = std::filesystem;

namespace {

// The series the tests read, as one run holds them.
time_series_store series;

// Gives each test an empty store, a fresh error record and a directory of its own, so no test
// depends on which ones ran before it.
class TimeSeriesTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id together with the test's name keeps test processes that run at the same time
    // out of each other's files.
    dir_ = fs::temp_directory_path() /
           ("wadro_ts_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    free_time_series_list(series);
    global_error = error_record{};
  }
  void TearDown() override {
    free_time_series_list(series);
    global_error = error_record{};
    // With an error_code, remove_all reports a failure there instead of throwing, so a leftover
    // directory does not fail the test.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    // Binary mode puts "\n" and "\r\n" on disk exactly as the test wrote them. The temporary
    // stream closes at the end of this statement, so the file is complete before its path is
    // returned.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  // Reads the file, returning what it printed.
  std::string read(const std::string& path) {
    // GoogleTest allows one capture of standard output at a time, so read() must not be called
    // between another CaptureStdout and its GetCapturedStdout.
    testing::internal::CaptureStdout();
    read_time_series_file(series, path);
    return testing::internal::GetCapturedStdout();
  }
  fs::path dir_;
};

// Follows the next pointers from the head, so it counts what is really linked into the store
// rather than what the reader says it read.
int list_length() {
  int n = 0;
  for (time_series* ts = series.head; ts != nullptr; ts = ts->next) ++n;
  return n;
}

// Midnight at the start of 1 March 2001, the time of the first entry of "Inflow main". Times are
// in days, so day0 + 0.25 is six in the morning.
const double day0 = julian_date(2001, 3, 1, 0, 0, 0.0);

// Four blocks, each with its own peculiarity: a quoted name between blanks and a two-day gap
// between entries, a third line that is no known mode, "\r\n" line ends with relative times, and a
// block without entries. Q_second and Q_third share a prefix for the lookup tests. Changing an
// entry changes the numbers expected in many tests below.
const char* fixture =
    "a comment before any block\n"
    "WADRO_TS whatever follows is ignored\n"
    "  \"Inflow main\"  \n"
    "ABSOLUTE\n"
    "2001 3 1 0 0 10.0\n"
    "2001 3 2 0 0 20.0\n"
    "2001 3 4 0 0 40.0\n"
    "END_TS\n"
    "lines between blocks are ignored\n"
    "WADRO_TS\n"
    "Q_second\n"
    "anything\n"
    "2001 3 1 12 0 5.0\n"
    "END_TS\n"
    "WADRO_TS\n"
    "Q_third\r\n"
    "RELATIVE\r\n"
    "0 0 0 0 0 1.0\r\n"
    "0 0 1 0 0 3.0\r\n"
    "0 0 1 6 0 4.0\r\n"
    "END_TS\r\n"
    "WADRO_TS\n"
    "Empty\n"
    "ABSOLUTE\n"
    "END_TS\n";

}  // namespace

TEST_F(TimeSeriesTest, ReadsBlocksInFileOrder) {
  const std::string path = write("series.ts", fixture);
  const std::string out = read(path);
  // The whole output is compared, so the order of the names, the closing count and the absence of
  // any other message are all checked at once.
  EXPECT_EQ(out,
            "Read time series Inflow main\nRead time series Q_second\nRead time series Q_third\n"
            "Read time series Empty\n4 time series read from file " +
                path + "\n");
  ASSERT_EQ(list_length(), 4);
  const time_series* inflow = series.head;
  EXPECT_EQ(inflow->name, "Inflow main");
  EXPECT_EQ(inflow->relative, 0);
  ASSERT_EQ(inflow->count, 3);
  // An exact comparison: the stored time must be the very number julian_date gives for that date,
  // with no rounding in between.
  EXPECT_EQ(inflow->times[2], julian_date(2001, 3, 4, 0, 0, 0.0));
  const time_series* rel = find_time_series(series, "Q_third");
  ASSERT_NE(rel, nullptr);
  EXPECT_EQ(rel->relative, 1);
  EXPECT_EQ(rel->times[2], 1.25);  // 0 0 1 6 0 is one and a quarter days
  EXPECT_EQ(find_time_series(series, "Empty")->count, 0);
  EXPECT_EQ(global_error.fatal, 0);
}

TEST_F(TimeSeriesTest, ValuesClampAndInterpolate) {
  read(write("series.ts", fixture));
  // A prefix is enough to find a series; this one returns "Inflow main".
  const time_series* inflow = find_time_series(series, "Inflow");
  ASSERT_NE(inflow, nullptr);
  struct row {
    double t, value;
  };
  // Between entries the value is linear in time. day0 + 2.0 lies halfway through the gap from 20
  // on day 1 to 40 on day 3, giving 30; day0 + 1.5 is a quarter of the way, giving 25. Outside the
  // entries the nearest end value holds, however far away the time is.
  const std::vector<row> table = {
      {day0, 10.0},        {day0 + 1.0, 20.0},   {day0 + 3.0, 40.0},  // entry times
      {day0 - 0.5, 10.0},  {day0 - 1e6, 10.0},                        // before: first value
      {day0 + 3.5, 40.0},  {day0 + 1e6, 40.0},                        // after: last value
      {day0 + 0.25, 12.5}, {day0 + 2.0, 30.0},  {day0 + 1.5, 25.0},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.t - day0);
    EXPECT_DOUBLE_EQ(time_series_value(r.t, inflow), r.value);
  }
  // Backwards and forwards in any order give the same answers.
  EXPECT_DOUBLE_EQ(time_series_value(day0 + 2.5, inflow), 35.0);
  // An earlier time after a later one: a lookup that only searched forward from its last position
  // would fail here.
  EXPECT_DOUBLE_EQ(time_series_value(day0 + 0.5, inflow), 15.0);
  // One entry: that value at every time.
  const time_series* single = find_time_series(series, "Q_second");
  // Exact equality is asked for because a single entry leaves nothing to interpolate.
  for (double t : {day0 - 1e6, day0, day0 + 0.5, day0 + 1e6}) EXPECT_EQ(time_series_value(t, single), 5.0);
  EXPECT_EQ(global_error.fatal, 0);
}

TEST_F(TimeSeriesTest, LinearSeriesIsExactBetweenEntries) {
  // value = 2 * (days since day0) + 1 at irregular entry times.
  std::string text = "WADRO_TS\nLine\nABSOLUTE\n";
  // Gaps from 1 to 399 hours, so finding the right interval cannot rely on even spacing.
  const int hours[] = {0, 6, 7, 30, 100, 101, 500};
  for (int h : hours) {
    const double days = h / 24.0;
    // Splits the hours into a day of March and an hour: h = 30 becomes "2001 3 2 6 0" with the
    // value 2 * 1.25 + 1 = 3.5. The largest, 500, falls on 21 March at 20:00, so the month never
    // overflows.
    text += "2001 3 " + std::to_string(1 + h / 24) + " " + std::to_string(h % 24) + " 0 " +
            std::to_string(2.0 * days + 1.0) + "\n";
  }
  text += "END_TS\n";
  read(write("line.ts", text));
  const time_series* line = find_time_series(series, "Line");
  ASSERT_NE(line, nullptr);
  // Steps of 17 minutes drift through the hour, so the samples fall at varying places inside the
  // intervals. The minute count goes far beyond 59, and julian_date has to carry it into hours and
  // days.
  for (int minute = 0; minute <= 500 * 60; minute += 17) {
    const double t = julian_date(2001, 3, 1, 0, minute, 0.0);
    // Starts from the stored first entry and adds the slope of 2 per day, so the expected value
    // does not use the interpolation under test.
    const double expected = line->values[0] + 2.0 * (t - line->times[0]);
    // ASSERT stops at the first bad minute; EXPECT could report well over a thousand.
    ASSERT_NEAR(time_series_value(t, line), expected, 1e-6) << minute;  // entry values have 6 decimals
  }
}

// The text asked for must match the beginning of a name, letter case included, and may not be
// longer than the name.
TEST_F(TimeSeriesTest, PrefixLookup) {
  read(write("series.ts", fixture));
  EXPECT_EQ(find_time_series(series, "Q"), find_time_series(series, "Q_second"));  // first in file order
  EXPECT_EQ(find_time_series(series, "Q_t")->name, "Q_third");
  EXPECT_EQ(find_time_series(series, "Inflow main and more"), nullptr);  // longer than every name
  EXPECT_EQ(find_time_series(series, "inflow"), nullptr);
  EXPECT_EQ(find_time_series(series, ""), nullptr);
}

TEST_F(TimeSeriesTest, RelativeSeriesShiftedToTheStart) {
  read(write("series.ts", fixture));
  const double start = julian_date(2010, 6, 1, 6, 0, 0.0);
  // Until this call the entry times of Q_third count days from zero, so the shift has to come
  // before any lookup with a calendar time.
  shift_relative_time_series(series, start);
  const time_series* rel = find_time_series(series, "Q_third");
  // Half a day after the start lies midway between 1.0 at the start and 3.0 a day later, giving
  // 2.0. The next two check the clamp before the start and the last entry, 1.25 days in.
  EXPECT_DOUBLE_EQ(time_series_value(start + 0.5, rel), 2.0);
  EXPECT_DOUBLE_EQ(time_series_value(start - 3.0, rel), 1.0);
  EXPECT_DOUBLE_EQ(time_series_value(start + 1.25, rel), 4.0);
  // Absolute series are not moved.
  EXPECT_EQ(find_time_series(series, "Inflow")->times[0], day0);
}

// One series written with calendar times and again with times since the
// run's start: once shifted, the two hold the same instants to the bit and
// give the same value at every time, whatever the start's minute.
TEST_F(TimeSeriesTest, RelativeAndAbsoluteFormsGiveTheSameInstants) {
  // Midnight, a quarter of a day, the last minute of a year and an odd minute. Many such fractions
  // of a day have no exact binary form, which is where the two ways of computing an instant could
  // differ in the last bit.
  const int starts[][5] = {{2001, 3, 1, 0, 0}, {2010, 6, 1, 6, 0}, {1999, 12, 31, 23, 59}, {2004, 7, 15, 12, 7}};
  for (const auto& s : starts) {
    SCOPED_TRACE(std::to_string(s[0]) + "-" + std::to_string(s[1]) + "-" + std::to_string(s[2]) + " " +
                 std::to_string(s[3]) + ":" + std::to_string(s[4]));
    // Both names come back for every start, so the series of the previous start must go first, or
    // the lookups by name would find those.
    free_time_series_list(series);
    const double start = julian_date(s[0], s[1], s[2], s[3], s[4], 0.0);
    std::string absolute = "WADRO_TS\nCalendar\nABSOLUTE\n";
    std::string relative = "WADRO_TS\nElapsed\nRELATIVE\n";
    // The gaps grow from one minute and then vary up to 997: k runs 0, 1, 2, 3, 5, 7, 10 and on to
    // at most 400000 minutes, about 277 days. This gives many different times without writing
    // every minute.
    for (long k = 0; k <= 400000; k += 1 + k / 3 % 997) {
      int y, mo, d, h, mi;
      double seconds;
      // The seconds are left out of the text, so calendar_date must name the whole minute itself.
      // A result of one minute less and almost 60 seconds would put the two forms a minute apart.
      calendar_date(start + static_cast<double>(k) / 1440.0, y, mo, d, h, mi, seconds);
      // The same text is appended to both forms, so any difference in the values looked up comes
      // from the times.
      const std::string value = " " + std::to_string(0.001 * static_cast<double>(k % 7919)) + "\n";
      absolute += std::to_string(y) + " " + std::to_string(mo) + " " + std::to_string(d) + " " + std::to_string(h) +
                  " " + std::to_string(mi) + value;
      // Splits the elapsed minutes into days, hours and minutes: k = 1500 becomes "0 0 1 1 0", one
      // day and one hour.
      relative += "0 0 " + std::to_string(k / 1440) + " " + std::to_string(k % 1440 / 60) + " " +
                  std::to_string(k % 60) + value;
    }
    read(write("forms.ts", absolute + "END_TS\n" + relative + "END_TS\n"));
    ASSERT_EQ(global_error.fatal, 0);
    shift_relative_time_series(series, start);
    const time_series* calendar = find_time_series(series, "Calendar");
    const time_series* elapsed = find_time_series(series, "Elapsed");
    ASSERT_EQ(calendar->count, elapsed->count);
    int differing = 0;
    for (int i = 0; i < calendar->count; ++i) {
      // The counter goes up only when the times differ, as && skips it otherwise. The first three
      // differences are printed; the rest are only counted for the check after the loop.
      if (calendar->times[static_cast<std::size_t>(i)] != elapsed->times[static_cast<std::size_t>(i)] &&
          ++differing < 4)
        ADD_FAILURE() << "entry " << i << ": " << calendar->times[static_cast<std::size_t>(i)] - start << " against "
                      << elapsed->times[static_cast<std::size_t>(i)] - start << " days";
    }
    EXPECT_EQ(differing, 0);
    // A run's clock in steps of 7 s: the same value from both forms.
    for (int step = 0; step < 200000; step += 37) {
      // Every 37th step of the clock, or 259 s, which covers about the first 16 days of the
      // series. The values are compared exactly, not within a tolerance.
      const double t = start + step * (7.0 / 86400.0);
      ASSERT_EQ(time_series_value(t, calendar), time_series_value(t, elapsed)) << step;
    }
  }
}

TEST_F(TimeSeriesTest, LongAndOddNames) {
  const std::string long_name(200, 'n');
  read(write("names.ts", "WADRO_TS\n" + long_name + "\nABSOLUTE\n2001 3 1 0 0 1.0\nEND_TS\n"
                         "WADRO_TS\n \t\"tabbed\"\t \nABSOLUTE\n2001 3 1 0 0 2.0\nEND_TS\n"));
  ASSERT_EQ(list_length(), 2);
  EXPECT_EQ(series.head->name, long_name);  // kept whole
  EXPECT_EQ(find_time_series(series, long_name), series.head);
  // In the fixture the quotes around a name are dropped; here tabs stand outside them, and both
  // tabs and quotes stay part of the name.
  EXPECT_EQ(series.head->next->name, "\t\"tabbed\"\t");  // only blanks are trimmed
}

TEST_F(TimeSeriesTest, BadBlocksGiveTheirMessages) {
  struct row {
    const char* label;
    std::string text;
    std::string message;
  };
  const std::vector<row> table = {
      {"descending", "WADRO_TS\nDown\nABSOLUTE\n2001 3 2 0 0 1.0\n2001 3 1 0 0 2.0\nEND_TS\n",
       "Error: something is really messed up with your time series [Down].\n"},
      {"blank line", "WADRO_TS\nBlank\nABSOLUTE\n2001 3 1 0 0 1.0\n\n2001 3 2 0 0 2.0\nEND_TS\n",
       "bad.ts, line 5: entry 2 of time series [Blank] is not \"year month day hour minute value\": \"\"\n"},
      {"short line", "WADRO_TS\nShort\nABSOLUTE\n2001 3 1 0 1.0\nEND_TS\n",
       "bad.ts, line 4: entry 1 of time series [Short] is not \"year month day hour minute value\": \"2001 3 1 0 1.0\"\n"},
      {"value glued to text", "WADRO_TS\nGlued\nABSOLUTE\n2001 3 1 0 0 1.0x\nEND_TS\n",
       "entry 1 of time series [Glued]"},
      {"nan value", "WADRO_TS\nNan\nABSOLUTE\n2001 3 1 0 0 nan\nEND_TS\n", "entry 1 of time series [Nan]"},
      {"no end", "WADRO_TS\nOpen\nABSOLUTE\n2001 3 1 0 0 1.0\n",
       "bad.ts: time series [Open] ends without its END_TS line\n"},
      {"no mode", "WADRO_TS\nCut\n", "bad.ts: time series [Cut] ends without its END_TS line\n"},
      // A calendar entry must name a real date and time of day.
      {"29 February 2001", "WADRO_TS\nFeb\nABSOLUTE\n2001 2 28 0 0 1.0\n2001 2 29 0 0 1.0\nEND_TS\n",
       "bad.ts, line 5: entry 2 of time series [Feb] gives no valid date and time: \"2001 2 29 0 0 1.0\"\n"},
      {"month 13", "WADRO_TS\nM\nABSOLUTE\n2001 13 1 0 0 1.0\nEND_TS\n", "entry 1 of time series [M] gives no valid"},
      {"minute 60", "WADRO_TS\nMin\nABSOLUTE\n2001 3 1 0 60 1.0\nEND_TS\n", "entry 1 of time series [Min] gives no"},
      {"year 2147483647", "WADRO_TS\nY\nABSOLUTE\n2147483647 3 1 0 0 1.0\nEND_TS\n", "series [Y] gives no valid"},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.label);
    // Each row needs an empty store and a cleared flag, or an earlier row's error would satisfy
    // the check on fatal.
    free_time_series_list(series);
    global_error = error_record{};
    const std::string out = read(write("bad.ts", r.text));
    EXPECT_NE(out.find(r.message), std::string::npos) << out;
    // The closing count must be absent: a file with a bad block is not reported as read.
    EXPECT_EQ(out.find("time series read from file"), std::string::npos);
    EXPECT_EQ(global_error.fatal, 1);
  }
}

// A file the card names that holds no series cannot be what the card says:
// missing, a directory or without any block, it is refused naming it.
TEST_F(TimeSeriesTest, MissingDirectoryAndHeaderlessFilesAreRefused) {
  const std::string missing = (dir_ / "nothing.ts").string();
  EXPECT_NE(read(missing).find("Error: Time series file not found [" + missing + "]\n"), std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  global_error = error_record{};
  // A directory exists under its name, so checking for existence alone would let it through; it
  // must give the same message as a missing file.
  std::filesystem::create_directories(dir_ / "folder.ts");
  EXPECT_NE(read((dir_ / "folder.ts").string()).find("Error: Time series file not found ["), std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  global_error = error_record{};
  // An END_TS line without a WADRO_TS before it does not make a block.
  const std::string plain = write("plain.ts", "no header here\nEND_TS\n");
  EXPECT_NE(read(plain).find("Error: the time series file " + plain +
                             " (card TIME_SERIES_FILE) holds no time series (no WADRO_TS line).\n"),
            std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(series.head, nullptr);
}

TEST_F(TimeSeriesTest, FailedLookupsRaiseErrors) {
  read(write("series.ts", fixture));
  struct row {
    const char* label;
    std::string message;
  };
  const time_series* empty = find_time_series(series, "Empty");
  // Index 7 leads to a series, 8 is registered with a null series and 9 is left out, so a missing
  // entry and an entry without a series can be told apart by their messages.
  add_ts_index_entry(series, 7, find_time_series(series, "Q_second"));
  add_ts_index_entry(series, 8, nullptr);
  add_ts_index_entry(series, 7, find_time_series(series, "Inflow"));  // the first entry of an index wins

  testing::internal::CaptureStdout();
  // A failed lookup still returns, with 0.0, after printing its message and setting fatal; it does
  // not end the process.
  EXPECT_EQ(time_series_value(day0, nullptr), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: attempting to extract a value from a time series that does not exist.\n\n");
  EXPECT_EQ(global_error.fatal, 1);

  global_error = error_record{};
  testing::internal::CaptureStdout();
  EXPECT_EQ(time_series_value(day0, empty), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: attempting to extract a value from a time series [Empty] with no entries.\n\n");
  EXPECT_EQ(global_error.fatal, 1);

  global_error = error_record{};
  // Q_second holds 5.0 at every time. Had the later entry for index 7 replaced the first, Inflow
  // main would give its last value, 40.
  EXPECT_EQ(get_ts_value_by_index(series, 7, day0 + 5.0), 5.0);
  EXPECT_EQ(global_error.fatal, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(get_ts_value_by_index(series, 9, day0), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: attempting to extract a value from an unknown time series in the time series table.    "
            "Check the mapping table file (.cmt). The specified time series index is 9, but the \nindex is not "
            "found in the time series index table.\n\n");
  EXPECT_EQ(global_error.fatal, 1);

  global_error = error_record{};
  testing::internal::CaptureStdout();
  // Index 8 is found, so the message is that of a null series, not that of an unknown index.
  EXPECT_EQ(get_ts_value_by_index(series, 8, day0), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: attempting to extract a value from a time series that does not exist.\n\n");
}

TEST_F(TimeSeriesTest, BlockOfColumns) {
  const std::string path = write("xy.txt",
                                 "2001 3 1 0 0 1.0 10.0\n"
                                 "2001 3 1 12 0 2.0 20.0\n"
                                 "2001 3 2 0 0 3.0 30.0\n"
                                 "NEXT_SECTION\n"
                                 "WADRO_TS\nEmpty\nABSOLUTE\nEND_TS\n");
  file_object f;
  ASSERT_TRUE(file_open(f, path, "r"));
  // Each row holds a date and then one value for each series; the block becomes two linked series,
  // named from the given prefix and the column number in four digits, from 0.
  time_series* first = read_ts_block(series, f, 2, "inflow");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->name, "inflow_0000");
  EXPECT_EQ(first->next->name, "inflow_0001");
  EXPECT_EQ(first->relative, 0);
  EXPECT_EQ(first->count, 3);
  // The rows are half a day apart. A quarter of a day is midway between 1.0 and 2.0 in the first
  // column, and three quarters is midway between 20 and 30 in the second.
  EXPECT_DOUBLE_EQ(time_series_value(day0 + 0.25, first), 1.5);
  EXPECT_DOUBLE_EQ(time_series_value(day0 + 0.75, first->next), 25.0);
  std::string line;
  ASSERT_EQ(read_input_line(line, f), 1);
  EXPECT_EQ(line, "NEXT_SECTION");  // the file stays at the first line after the rows

  // No rows: n series without entries.
  time_series* none = read_ts_block(series, f, 3, "gw");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->next->next->name, "gw_0002");
  EXPECT_EQ(none->next->next->count, 0);
  EXPECT_EQ(read_ts_block(series, f, 0, "zero"), nullptr);
  // Two series from the first block and three without entries; asking for none adds none.
  EXPECT_EQ(list_length(), 5);
  testing::internal::CaptureStdout();
  time_series_value(day0, none);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: attempting to extract a value from a time series [gw_0000] with no entries.\n\n");
  file_close_checked(f);

  global_error = error_record{};
  const std::string bad = write("bad.txt", "2001 3 1 0 0 1.0\n");
  ASSERT_TRUE(file_open(f, bad, "r"));
  testing::internal::CaptureStdout();
  // One value where two are needed. The block is refused as a whole, and the length of 5 checked
  // below shows that no partly filled series was left in the store.
  EXPECT_EQ(read_ts_block(series, f, 2, "short"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("row 1 of the time series block short"), std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(list_length(), 5);
  file_close_checked(f);

  // A number after a row's values (a decimal comma, "1,5", makes two of
  // one) stops the block, naming the file.
  global_error = error_record{};
  const std::string comma = write("comma.txt", "2001 3 1 0 0 1.0 2,5\n");
  ASSERT_TRUE(file_open(f, comma, "r"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_ts_block(series, f, 1, "comma"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: file " + comma +
                                                        ": row 1 of the time series block comma does not hold a date "
                                                        "and 1 values: \"2001 3 1 0 0 1.0 2,5\" (a decimal comma"),
            std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  file_close_checked(f);

  // A row whose date is no calendar date stops the block.
  global_error = error_record{};
  // The first row is good and the second is not; the null result and the unchanged length show
  // that the good row is not kept either.
  const std::string day32 = write("day32.txt", "2001 3 1 0 0 1.0\n2001 3 32 0 0 2.0\n");
  ASSERT_TRUE(file_open(f, day32, "r"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_ts_block(series, f, 1, "late"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: file " + day32 +
                                                        ": row 2 of time series [late] gives no valid date"),
            std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(list_length(), 5);
  file_close_checked(f);
}

TEST_F(TimeSeriesTest, FreeingStartsTheNextRunClean) {
  const std::string path = write("series.ts", fixture);
  read(path);
  add_ts_index_entry(series, 1, series.head);
  free_time_series_list(series);
  EXPECT_EQ(series.head, nullptr);
  // The index refers to series of the list, so it has to be emptied with them; an entry left
  // behind would point to freed memory.
  EXPECT_TRUE(series.index.empty());
  EXPECT_EQ(find_time_series(series, "Q"), nullptr);
  read(path);  // a second run of the process
  EXPECT_EQ(list_length(), 4);
  EXPECT_EQ(series.head->name, "Inflow main");
  // Exactly four series after the second read, so nothing was appended to the list of the first.
  EXPECT_EQ(series.head->next->next->next->next, nullptr);
}

TEST_F(TimeSeriesTest, ParallelLookupsAgreeWithSerial) {
  read(write("series.ts", fixture));
  const time_series* inflow = find_time_series(series, "Inflow");
  const int n = 20000;
  std::vector<double> times(n), serial(n), parallel(n);
  // A fixed seed gives the same times on every run, so a failure can be repeated.
  std::mt19937 gen(42);
  // Reaches a day beyond each end of the series, which spans day0 to day0 + 3, so the clamped ends
  // are compared as well as the interpolation.
  std::uniform_real_distribution<double> dist(day0 - 1.0, day0 + 4.0);
  for (double& t : times) t = dist(gen);
  for (int i = 0; i < n; ++i) serial[i] = time_series_value(times[i], inflow);

  ts_error_list errors;
#pragma omp parallel for num_threads(8) schedule(dynamic, 64)
  for (int i = 0; i < n; ++i) {
    // The lookup hands back its value and its outcome together and leaves global_error alone,
    // which is why threads can call it where time_series_value would print and set shared state.
    const ts_lookup r = time_series_lookup(times[i], inflow);
    // Called for successful lookups too; those must leave the list empty. The list is shared by
    // all threads, so add has to cope with simultaneous calls.
    errors.add(i, r);
    parallel[i] = r.value;
  }
  EXPECT_TRUE(errors.empty());
  // Compared exactly: each iteration writes its own element, so neither the number of threads nor
  // their order may change a single bit.
  EXPECT_EQ(parallel, serial);

  // Failures inside the loop are raised once, after it, for the first iteration.
  const time_series* empty = find_time_series(series, "Empty");
#pragma omp parallel for num_threads(8)
  for (int i = 0; i < 1000; ++i) {
    // Every iteration fails, the first 500 through an unknown index and the others through the
    // empty series. Iteration 0 asks for index 100, so the report must name 100 whichever thread
    // added its failure first.
    errors.add(i, i >= 500 ? time_series_lookup(day0, empty) : ts_index_lookup(series, 100 + i, day0));
  }
  // Collecting failures must not raise them; the flag is set only by report().
  EXPECT_EQ(global_error.fatal, 0);
  testing::internal::CaptureStdout();
  errors.report();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("The specified time series index is 100, but"), std::string::npos) << out;
  EXPECT_EQ(out.find("with no entries"), std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  // Reporting also empties the list, so it can serve the next loop.
  EXPECT_TRUE(errors.empty());
}
