#include "core/julian.h"

#include <algorithm>
#include <cmath>

namespace {

// The Julian day number of the calendar day (the day whose noon the integer
// Julian date marks), in 64 bits with C truncating division, so no input
// year can overflow it.
long long julian_day_number(int year, int month, int day) {
  long long y = year;
  long long m = 0;
  if (month < 3) {
    y = y - 1;
    m = month + 9LL;
  } else {
    m = month - 3LL;
  }
  const long long c = y / 100;
  const long long ya = y - 100 * c;
  return day + (153 * m + 2) / 5 + (146097 * c) / 4 + (1461 * ya) / 4 + 1721119;
}

}  // namespace

double julian_date(int year, int month, int day, int hour, int minute, double seconds) {
  const double s = minute * 60.0 + hour * 3600.0 + seconds;
  const long long j = julian_day_number(year, month, day);
  if (s < 43200.0) return static_cast<double>(j - 1) + (s + 43200.0) / 3600.0 / 24.0;
  return static_cast<double>(j) + (s - 43200.0) / 3600.0 / 24.0;
}

long long julian_minute(int year, int month, int day, int hour, int minute) {
  // The day number marks noon; the day began 720 minutes before it.
  return julian_day_number(year, month, day) * 1440 - 720 + static_cast<long long>(hour) * 60 + minute;
}

double julian_date_of_minute(long long minutes) {
  // The whole day at or before the instant and the minutes since its noon,
  // added as julian_date adds them: the day number, then the seconds since
  // noon over 3600 over 24.
  long long day = minutes / 1440;
  long long since_noon = minutes - day * 1440;
  if (since_noon < 0) {
    day -= 1;
    since_noon += 1440;
  }
  return static_cast<double>(day) + static_cast<double>(since_noon) * 60.0 / 3600.0 / 24.0;
}

void calendar_date(double julian, int& year, int& month, int& day, int& hour, int& minute, double& seconds) {
  // Beyond about a hundred million years the conversion has no meaning;
  // keep the integer casts defined for any input.
  if (!std::isfinite(julian)) julian = 0.0;
  if (julian > 4.0e10) julian = 4.0e10;
  if (julian < -4.0e10) julian = -4.0e10;

  const double x = julian + 1.0 / 8640000.0;
  long long jn = static_cast<long long>(x);
  double f = x - static_cast<double>(jn);
  if (f >= 0.5) {
    jn = jn + 1;
    f = f - 0.5;
  } else {
    f = f + 0.5;
  }
  const long long j = 4 * (jn - 1721119);
  const long long c = (j - 1) / 146097;
  long long d = (j - 1 - 146097 * c) / 4;
  const long long ya = (4 * d + 3) / 1461;
  d = (4 * d + 3 - 1461 * ya + 4) / 4;
  const long long m = (5 * d - 3) / 153;
  day = static_cast<int>((5 * d - 3 - 153 * m + 5) / 5);
  long long y = 100 * c + ya;
  if (m < 10) {
    month = static_cast<int>(m + 3);
  } else {
    month = static_cast<int>(m - 9);
    y = y + 1;
  }
  year = static_cast<int>(y);

  double t = f * 24.0 * 3600.0;
  hour = static_cast<int>(std::trunc(t / 3600.0));
  t = t - 3600.0 * hour;
  minute = static_cast<int>(std::trunc(t / 60.0));
  seconds = t - 60.0 * minute;
}

int days_in_month(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

int day_of_year(int year, int month, int day) {
  return static_cast<int>(julian_date(year, month, day, 12, 0, 0.0) - julian_date(year, 1, 1, 12, 0, 0.0)) + 1;
}

double on_step_grid(double days, double step_seconds) {
  if (!(step_seconds > 0.0)) return days;
  const double step = step_seconds / 86400.0;
  // Halves go up, whatever the rounding of the conversion to days.
  return std::max(1.0, std::floor(days / step + 0.5 + 1e-9)) * step;
}
