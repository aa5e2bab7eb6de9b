// Calendar time as Julian dates: a double counting days whose integer part
// is the Julian day number and whose fraction is the time since noon. The
// calendar is the proleptic Gregorian one (1900 and 2100 are not leap years);
// years are full years (1998).
#pragma once

// The Julian date of the instant.
double julian_date(int year, int month, int day, int hour, int minute, double seconds);

// Whole minutes from Julian date 0 to the instant (0 seconds), by the same
// calendar as julian_date and in integers: the fields are taken as written,
// so an hour of 30 or a minute of 90 counts on into the next day.
long long julian_minute(int year, int month, int day, int hour, int minute);

// The Julian date of the instant a whole number of minutes after Julian
// date 0. For a calendar minute it is the very double julian_date gives, so
// an instant reached by adding whole minutes to a calendar minute is the
// same number as the calendar form of that instant.
double julian_date_of_minute(long long minutes);

// The calendar date and time of day of a Julian date. The conversion adds a
// hundredth of a second, so that a value a little below a whole second never
// turns into 59.99 s of the previous minute: seconds come back about 0.01.
void calendar_date(double julian, int& year, int& month, int& day, int& hour, int& minute, double& seconds);

// An interval of `days` that a factor or a halving made, held to the
// nearest whole number of model steps of `step_seconds`, at least one (days
// as given without a step). A process acts in the pass whose time is within
// a hundredth of a second of its next time, so a next time off the grid of
// the steps never comes round, and the process would stand still for the
// rest of the run.
double on_step_grid(double days, double step_seconds);

// Day of the year (1 for 1 January) by the same calendar as julian_date.
int day_of_year(int year, int month, int day);

// Days of the month (1 to 12) of the year by the same calendar.
int days_in_month(int year, int month);
