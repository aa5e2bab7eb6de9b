#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/julian.h"

namespace {

bool gregorian_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int month_length(int y, int m) {
  static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && gregorian_leap(y) ? 29 : len[m - 1];
}

}  // namespace

TEST(Julian, KnownEpochs) {
  struct row {
    int y, mo, d, h, mi;
    double seconds;
    double jd;
  };
  const std::vector<row> table = {
      {2000, 1, 1, 12, 0, 0.0, 2451545.0},   // J2000.0
      {2000, 1, 1, 0, 0, 0.0, 2451544.5},
      {1858, 11, 17, 0, 0, 0.0, 2400000.5},  // origin of the modified Julian date
      {1899, 12, 31, 12, 0, 0.0, 2415020.0},  // J1900.0
      {2000, 1, 1, 18, 0, 0.0, 2451545.25},
      {2000, 1, 1, 6, 0, 0.0, 2451544.75},
      {2000, 1, 1, 11, 59, 60.0, 2451545.0},  // reaches noon through the seconds
  };
  for (const row& r : table) {
    SCOPED_TRACE(std::to_string(r.y) + "-" + std::to_string(r.mo) + "-" + std::to_string(r.d) + " " +
                 std::to_string(r.h));
    EXPECT_EQ(julian_date(r.y, r.mo, r.d, r.h, r.mi, r.seconds), r.jd);
  }
}

TEST(Julian, LeapDaysFollowTheGregorianRule) {
  struct row {
    int y, m1, d1, m2, d2;
    double days;
  };
  const std::vector<row> table = {
      {2000, 2, 29, 3, 1, 1.0}, {2000, 2, 28, 3, 1, 2.0}, {1900, 2, 28, 3, 1, 1.0},
      {2100, 2, 28, 3, 1, 1.0}, {2004, 2, 28, 3, 1, 2.0}, {1999, 12, 31, 1, 1, -364.0},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.y);
    EXPECT_EQ(julian_date(r.y, r.m2, r.d2, 0, 0, 0.0) - julian_date(r.y, r.m1, r.d1, 0, 0, 0.0), r.days);
  }
  EXPECT_EQ(day_of_year(2000, 1, 17), 17);
  EXPECT_EQ(day_of_year(2000, 3, 1), 61);
  EXPECT_EQ(day_of_year(1900, 3, 1), 60);
  EXPECT_EQ(day_of_year(2100, 3, 1), 60);
  EXPECT_EQ(day_of_year(2000, 12, 31), 366);
  EXPECT_EQ(day_of_year(1900, 12, 31), 365);
}

// Every hour from 1899 to 2101: consecutive days are one day apart, the
// day of the year counts on by the same calendar, and the round trip gives
// the instant back exactly to the minute.
TEST(Julian, RoundTripEveryHour1899To2101) {
  double previous_day = julian_date(1898, 12, 31, 0, 0, 0.0);
  int failures = 0;
  for (int y = 1899; y <= 2101; ++y) {
    int doy = 0;
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= month_length(y, m); ++d) {
        ++doy;
        const double day_start = julian_date(y, m, d, 0, 0, 0.0);
        if (day_start - previous_day != 1.0 || day_of_year(y, m, d) != doy) ++failures;
        previous_day = day_start;
        for (int h = 0; h < 24; ++h) {
          const int minute = (h * 7 + d) % 60;
          int yy, mm, dd, hh, mi;
          double s;
          calendar_date(julian_date(y, m, d, h, minute, 0.0), yy, mm, dd, hh, mi, s);
          if (yy != y || mm != m || dd != d || hh != h || mi != minute || s < 0.0 || s > 0.02) {
            if (++failures < 5)
              ADD_FAILURE() << y << "-" << m << "-" << d << " " << h << ":" << minute << " came back as " << yy
                            << "-" << mm << "-" << dd << " " << hh << ":" << mi << " " << s;
          }
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(Julian, CalendarDateKeepsTheHundredth) {
  int y, m, d, h, mi;
  double s;
  calendar_date(julian_date(2005, 7, 14, 6, 30, 0.0), y, m, d, h, mi, s);
  EXPECT_EQ(y, 2005);
  EXPECT_EQ(m, 7);
  EXPECT_EQ(d, 14);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(mi, 30);
  EXPECT_NEAR(s, 0.01, 1e-4);

  // A value just below a whole minute does not fall back to 59.99 s.
  calendar_date(julian_date(2005, 7, 14, 6, 31, 0.0) - 1e-9, y, m, d, h, mi, s);
  EXPECT_EQ(mi, 31);
  EXPECT_LT(s, 0.02);

  // Noon exactly: fraction 0 of the Julian day, 12:00 of the calendar day.
  calendar_date(2451545.0, y, m, d, h, mi, s);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(mi, 0);

  // Values far outside any run give a date without undefined arithmetic.
  calendar_date(NAN, y, m, d, h, mi, s);
  calendar_date(1e300, y, m, d, h, mi, s);
  SUCCEED();
}

// A count of whole minutes gives the very Julian date of the calendar
// minute, every minute of a leap day and each day's minutes through
// 1899-2101; the fields are counted as written (hour 30 is the next day).
TEST(Julian, WholeMinutesGiveTheCalendarMinutesDate) {
  int failures = 0;
  auto check = [&](int y, int m, int d, int h, int mi) {
    const long long count = julian_minute(y, m, d, h, mi);
    const double jd = julian_date(y, m, d, h, mi, 0.0);
    if (julian_date_of_minute(count) != jd || count != std::llround(jd * 1440.0)) {
      if (++failures < 5) ADD_FAILURE() << y << "-" << m << "-" << d << " " << h << ":" << mi;
    }
  };
  for (int minute = 0; minute < 1440; ++minute) check(2000, 2, 29, minute / 60, minute % 60);
  check(2000, 2, 29, 24, 0);
  for (int y = 1899; y <= 2101; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= month_length(y, m); ++d) check(y, m, d, (d * 5 + m) % 24, (d * 13 + y) % 60);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(julian_minute(2001, 3, 1, 30, 90), julian_minute(2001, 3, 2, 7, 30));
  EXPECT_EQ(julian_minute(0, 0, 1, 6, 0) - julian_minute(0, 0, 0, 0, 0), 1800);  // a day and a quarter
  EXPECT_NEAR(julian_date_of_minute(-1), -1.0 / 1440.0, 1e-12);  // before Julian date 0: the day before, late
}
