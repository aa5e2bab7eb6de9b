// The hourly weather of long-term runs. One reader serves four file forms:
//
//  - the hourly text form: one record per line, year, month, day, hour,
//    pressure (inches of mercury), humidity (%), sky cover (tenths), wind
//    (knots), temperature (F), direct and global radiation;
//  - hourly ASCII grids: one date token yyyymmddhh per line, naming eight
//    grids (<token>_Clod.asc ... <token>_WndS.asc) whose values are mapped
//    onto the model cells;
//  - the daily-element station form: one line per element and day, the
//    identification part in fixed columns (element code in columns 12-15,
//    year 18-21, month 22-23, day 26-27, number of value groups 28-30) and
//    12-character hour groups from column 31 (HHMM, sign, five-digit value,
//    two flag characters);
//  - the SAMSON station form: a station header beginning with '~', a label
//    line listing the element positions the file holds, then one line per
//    hour of blank-separated values.
//
// Each call in reading mode delivers one hour; missing values take earlier
// ones and are counted. The temperature is then spread over the cells by
// elevation when the orographic options are on.
#include "weather/hmet_reader.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/julian.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/grid_map.h"
#include "input/watershed_mask.h"
#include "run/messages.h"
#include "run/model.h"
#include "weather/weather_messages.h"

namespace {

// Turns a weather file into one hour of model weather per call, in two passes that share the same
// line parsers. With hmet_mode 1, read_hmet_record counts and checks the records, notes the first
// and last dates, then rewinds; in other modes each call reads the next hour. The form readers
// fill the model's weather fields, keeping in m.hmet_reader the values that stand in for missing
// ones. A successful hour then passes through apply_elevation_temperatures, which needs the fresh
// air temperature. Most errors print a message, raise code 4000 and come back as -1 or false.
constexpr double inches_hg_to_mbar = 1013.25 / 29.92;
constexpr double knots_to_m_per_s = 0.514444;
// Fahrenheit needs 32 taken off before this factor: 68 F gives (68 - 32) x 0.5556 = 20 C.
constexpr double f_to_c = 0.5555555555555556;
constexpr double thousandths_hg_to_mbar = 33.86530748663101 / 1000.0;
constexpr double no_wind_grid_speed = 3.0;  // m/s when the wind grid of an hour is missing

enum class hmet_form { none, text, ascii, daily, samson };

// The flags are tested in a fixed order and the first one set decides, so a model with several set
// is read as the earliest form here. Both ASCII cards lead to the same grid reader.
hmet_form form_of(const model& m) {
  if (m.hmet_tul) return hmet_form::text;
  if (m.hmet_ascii || m.hmet_ascii_pet) return hmet_form::ascii;
  if (m.hmet_surfaways) return hmet_form::daily;
  if (m.hmet_samson) return hmet_form::samson;
  return hmet_form::none;
}

// The next line that holds more than separators; number counts every line
// read. False at the end of the file.
bool next_data_line(file_object& f, std::string& line, int& number) {
  // The counter goes up before the blank test, so messages quote the line's true position in the
  // file, skipped lines included. A line such as " , ," holds only separators and is passed over.
  while (read_whole_input_line(line, f) == 1) {
    ++number;
    if (line.find_first_not_of(" \t,") != std::string::npos) return true;
  }
  line.clear();
  return false;
}

// Hour 24 is accepted beside hour 0, because station files number the day either 0 to 23 or 1 to
// 24. The month is tested before days_in_month is called, so that call sees a real month only.
bool valid_date(int year, int month, int day, int hour) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month) &&
         hour >= 0 && hour <= 24;
}

void set_date(int target[4], int year, int month, int day, int hour) {
  target[0] = year;
  target[1] = month;
  target[2] = day;
  target[3] = hour;
}

// Keeps the last 24 hourly temperatures of a row with the newest in slot 1; row 1 is the station
// and row 2 the upper gage. update_frozen_ground averages these rows for its daily means. A table
// without the row or without 24 slots is left alone, with no message.
void shift_history(array_2d<double>& history, int row, double value) {
  if (history.count() < row || history.row_len() < 24) return;
  double* r = history[row];
  // Runs from the old end down, so each value is copied before its slot is overwritten. Counting
  // upwards would spread slot 1 over the whole row.
  for (int k = 24; k >= 2; --k) r[k] = r[k - 1];
  r[1] = value;
}

// Makes room for cells 1 to cells and leaves a grid that is already large enough as it is. Growing
// releases the old storage first, so earlier values are lost; the callers write every cell
// afterwards.
bool ensure_grid(checked_array<double>& grid, int cells) {
  if (grid.count() >= cells) return true;
  return guarded_allocation("hmet_grids", [&] {
    grid.release();
    grid.grow(cells);
  });
}

void no_records(const model& m) {
  weather_error_text(format_text("\nThe hydrometeorology file %s holds no weather record: a long-term run needs at "
                                 "least one.\nWADRO terminating.\n\n",
                                 m.hmet_path.c_str()));
  raise_4000();
}

// The card that names the weather file, for messages.
const char* card_of(const model& m) {
  // Goes through form_of, so the card named is the one whose reader is really in use. When both
  // ASCII flags are set the name is HMET_ASCII.
  switch (form_of(m)) {
    case hmet_form::text: return "HMET_TUL";
    case hmet_form::ascii: return m.hmet_ascii ? "HMET_ASCII" : "HMET_ASCII_PET";
    case hmet_form::daily: return "HMET_SURFAWAYS";
    case hmet_form::samson: return "HMET_SAMSON";
    case hmet_form::none: break;
  }
  return "HMET";
}

// "weather file <name> (card <card>)", for messages.
std::string weather_file_label(const model& m) {
  return format_text("weather file %s (card %s)", m.hmet_path.c_str(), card_of(m));
}

std::string date_text(const int d[4]) { return format_text("%04d-%02d-%02d %02d:00", d[0], d[1], d[2], d[3]); }

// Hours since the start of the Julian calendar (hour 24 is hour 0 of the
// next day).
double record_hours(const int d[4]) { return julian_date(d[0], d[1], d[2], d[3], 0, 0.0) * 24.0; }

// Declared ahead because the counting pass below reads this file too, while the definition stands
// with the elevation step that uses it every hour.
int read_orographic_line(model& m, int date[4], double& temp);

// The counting pass's check of the orographic temperature file beside the
// weather record of `date`: its next line must give the same hour. False
// after the message (code 4000).
bool orographic_hour_matches(model& m, const int date[4]) {
  // The flag is raised only while count_records runs with an open orographic file; at other times
  // the check passes without reading anything.
  if (!m.hmet_reader.check_orographic) return true;
  int orog_date[4] = {0, 0, 0, 0};
  double orog_temp = 0.0;
  // Takes one line off the orographic file per weather hour, so this must be called exactly once
  // for each hour and in file order. count_records moves the file back afterwards.
  if (read_orographic_line(m, orog_date, orog_temp) != 0) return false;
  // The four fields are compared as written, not as instants: hour 24 of one day does not match
  // hour 0 of the next, so both files must number their hours alike.
  for (int k = 0; k < 4; ++k) {
    if (orog_date[k] == date[k]) continue;
    weather_error_text(format_text("\nError: orographic temperature file %s (card HMET_OROG_GAGES), line %d: the hour "
                                   "%s does not match the hour %s of the weather record beside it in the %s; the "
                                   "file needs one line for each hour of weather, in the same order.\n",
                                   m.hmet_orog_gages_file.c_str(), m.hmet_reader.orog_line,
                                   date_text(orog_date).c_str(), date_text(date).c_str(),
                                   weather_file_label(m).c_str()));
    raise_4000();
    return false;
  }
  return true;
}

// How to fill the hours missing between the records of `before` and
// `after`: one record for each, its values written as the form's
// missing-value marks, which the reader repairs from the hour before and
// counts among the repaired values of the summary.
std::string missing_hours_advice(const model& m, const int before[4], const int after[4]) {
  // The hours between the two records, less one: from 03:00 to 07:00 is 4 hours, so 3 records are
  // missing. lround removes the small error of the Julian day arithmetic.
  const int gap = static_cast<int>(std::lround(record_hours(after) - record_hours(before))) - 1;
  std::string marks;
  switch (form_of(m)) {
    case hmet_form::text:
      marks = "999 for the pressure, relative humidity, sky cover, wind speed and temperature and 99999 for the two "
              "radiations";
      break;
    case hmet_form::samson: marks = "the element's missing-value nines (9999 for radiation and pressure, 99 for sky "
                                    "cover, 999 for the others)";
      break;
    default: marks = "the form's missing-value mark in every field"; break;
  }
  return format_text("To fill the gap, add a record for each of the %d missing hour%s after %s, with its date and "
                     "hour and its values given as %s. The run fills a missing value from the hour before and "
                     "counts it in the summary (\"hydromet. data points were repaired\").\n",
                     gap, gap == 1 ? "" : "s", date_text(before).c_str(), marks.c_str());
}

// Takes the date of one more record of the counting pass, read on `line`:
// it must come one hour after the record before (the weather step takes
// one record an hour), and the orographic file must have the same hour.
// False after the message (code 4000).
bool count_record(model& m, const int date[4], int line, int& records) {
  hmet_reader_state& st = m.hmet_reader;
  // The first record has nothing to follow, so only its orographic hour is checked.
  if (records > 0) {
    // Whole minutes, so that the rounding of the Julian dates cannot matter.
    const double minutes = std::round((record_hours(date) - record_hours(st.previous_date)) * 60.0);
    // An exact comparison is sound here because the difference was rounded to whole minutes, which
    // a double holds exactly. Hour 23, hour 24, then hour 1 of the next day passes; hour 24
    // followed by hour 0 of the next day is the same instant and fails as a repeat.
    if (minutes != 60.0) {
      const std::string how = minutes == 0.0  ? std::string("repeats the hour of")
                              : minutes < 0.0 ? std::string("comes before")
                                              : format_text("comes %g hours after", minutes / 60.0);
      weather_error_text(format_text("\nError: %s, line %d: the record of %s %s the record of line %d (%s); the "
                                     "records must follow each other hour by hour, with no hour missing.\n",
                                     weather_file_label(m).c_str(), line, date_text(date).c_str(), how.c_str(),
                                     st.previous_line, date_text(st.previous_date).c_str()));
      // A gap is not filled here: how to fill it is the user's choice,
      // and the reader says how to write it.
      if (minutes > 60.0) weather_error_text(missing_hours_advice(m, st.previous_date, date));
      raise_4000();
      return false;
    }
  }
  // Done after the hour test, so a gap in the weather file is reported as such and not as a
  // mismatch with the orographic file.
  if (!orographic_hour_matches(m, date)) return false;
  for (int k = 0; k < 4; ++k) st.previous_date[k] = date[k];
  st.previous_line = line;
  // The start date is fixed by the first record, while hmet_date moves on with each one and so
  // holds the last record's date when the pass ends.
  if (records == 0) set_date(m.hmet_start_date, date[0], date[1], date[2], date[3]);
  set_date(m.hmet_date, date[0], date[1], date[2], date[3]);
  ++records;
  return true;
}

// The end of a counting pass over `records` records of the file form
// `form` (no end line when null): -1 after the message when there was none.
int finish_count(model& m, int records, const char* form) {
  if (records == 0) {
    no_records(m);
    return -1;
  }
  if (form != nullptr)
    announce(m, quiet_rule::driver, format_text("End of hmet_%s file encountered after %d lines\n", form, records));
  // Only a notice: these values are added to the repaired count later, when the reading pass turns
  // each into 0.
  if (m.hmet_reader.negative_radiation > 0)
    announce(m, quiet_rule::reader,
             format_text("Note: %s holds %d radiation values below 0 (a sensor's night-time offset): each is taken "
                         "as 0 and counted among the repaired hydromet. data points.\n",
                         weather_file_label(m).c_str(), m.hmet_reader.negative_radiation));
  // This is the number of hourly records, not of lines; blank lines are not in it.
  m.hmet_line_count = records;
  return 0;
}

// --- Hourly text form ------------------------------------------------------

constexpr int text_fields = 11;
const char* const text_field_names[text_fields] = {
    "year",       "month",       "day",         "hour",        "pressure",         "relative humidity",
    "sky cover",  "wind speed",  "temperature", "direct radiation", "global radiation"};

// One line of the text form in the file's own units. The tokens are kept beside the numbers so
// that messages can quote what the file says.
struct text_record {
  int date[4] = {0, 0, 0, 0};
  double pressure = 0.0;
  int rh = 0;
  int cover = 0;
  int wind = 0;
  int temp = 0;
  double direct = 0.0;
  double global = 0.0;
  std::string tokens[text_fields];  // the fields as read
  std::string extra;                // a number after the last field ("" when none)
};

// Missing-value markers of the text form.
bool text_missing(int v) { return v == 999; }
// Compared with a tolerance because the pressure is read as a real number, unlike the whole-number
// fields. The mark lies far above the 40 inches that text_value_rule allows, so it cannot hide a
// real pressure.
bool text_pressure_missing(double p) { return std::fabs(p - 999.0) < 0.001; }
// Anything above 9999.9 counts as missing, which is why text_value_rule sets no upper limit for
// radiation.
bool text_radiation_missing(double v) { return v > 9999.9; }

// Radiation sensors record small negative values at night (the thermal
// offset of a pyranometer): down to this value, W/m2 (tenths of it in the
// daily form), a negative radiation is taken as 0 and counted; below it the
// value is refused as no radiation at all.
constexpr double radiation_offset_floor = -100.0;
// The lower limit is included, and the value rules refuse only what lies below it, so a negative
// number falls on one side or the other: -100 is taken as 0, -100.5 is refused.
bool radiation_offset(double v) { return v < 0.0 && v >= radiation_offset_floor; }
const char* const radiation_rule =
    "radiation is not below -100 (a small negative value, a sensor's night-time offset, is taken as 0)";

// A radiation value as the run takes it: a night-time offset below 0 is 0,
// counted as a repaired value.
double radiation_taken(model& m, double v) {
  // Zero, positive values and the missing marks pass through unchanged, so a caller can still test
  // the result for a mark. A reading of -3 returns 0 and adds one to the repaired count.
  if (!radiation_offset(v)) return v;
  ++m.hmet_missing_count;
  return 0.0;
}

// The rule that field (5 to 11) of r breaks, or null when every value is
// one that weather can have (or a missing-value marker). field is set to
// the field at fault.
const char* text_value_rule(const text_record& r, int& field) {
  // Sets field only when the test fails and hands the test on, so that the field number and the
  // rule text returned beside it stay together.
  const auto bad = [&](int f, bool broken) {
    if (broken) field = f;
    return broken;
  };
  // Missing marks are let through before each range test, since 999 would otherwise break the
  // range. The pressure test is written as the negation of the valid range, so a value that is not
  // a number is refused too.
  if (bad(5, !text_pressure_missing(r.pressure) && !(r.pressure > 0.0 && r.pressure <= 40.0)))
    return "a pressure lies above 0 and at most 40 inches of mercury (999 marks a missing value)";
  if (bad(6, !text_missing(r.rh) && (r.rh < 0 || r.rh > 100)))
    return "a relative humidity lies between 0 and 100 per cent (999 marks a missing value)";
  if (bad(7, !text_missing(r.cover) && (r.cover < 0 || r.cover > 10)))
    return "a sky cover lies between 0 and 10 tenths (999 marks a missing value)";
  if (bad(8, !text_missing(r.wind) && (r.wind < 0 || r.wind > 250)))
    return "a wind speed lies between 0 and 250 knots (999 marks a missing value)";
  if (bad(9, !text_missing(r.temp) && !(r.temp > -459.67 && r.temp < 212.0)))
    return "an air temperature lies above absolute zero (-459.67 F) and below 212 F (999 marks a missing value)";
  if (bad(10, r.direct < radiation_offset_floor))
    return "radiation is not below -100 (a small negative value, a sensor's night-time offset, is taken as 0; a "
           "value above 9999.9 marks a missing one)";
  if (bad(11, r.global < radiation_offset_floor))
    return "radiation is not below -100 (a small negative value, a sensor's night-time offset, is taken as 0; a "
           "value above 9999.9 marks a missing one)";
  // field keeps the caller's value here; it means something only when a rule is returned.
  return nullptr;
}

// 0 when line holds a record, else the number (1 to 11) of the first field
// that is missing or unreadable, or of a date field that is no date; 12
// when a number follows the last field (a decimal comma, "29,80", splits a
// value in two and shifts the fields after it), with the number in r.extra.
int parse_text_record(std::string line, text_record& r) {
  // Targets for the eight whole-number fields in file order, with the three real ones left out;
  // the last entry is padding and is not reached. Field 6, the humidity, is the fifth whole number
  // and lands in ints[4].
  int* const ints[9] = {&r.date[0], &r.date[1], &r.date[2], &r.date[3], &r.rh, &r.cover, &r.wind, &r.temp, nullptr};
  double* const reals[3] = {&r.pressure, &r.direct, &r.global};
  // Marks fields 5, 10 and 11 as real. It decides which of the two target lists and slot counters
  // a field uses, so a change in the field order must be made here and in both lists.
  static const bool real_field[text_fields] = {false, false, false, false, true, false,
                                               false, false, false, true,  true};
  int next_int_slot = 0;
  int next_real_slot = 0;
  for (int field = 1; field <= text_fields; ++field) {
    std::string& token = r.tokens[field - 1];
    if (next_token(line, token) != 1) {
      // An empty token tells text_format_error that the line ended early, as opposed to holding
      // something unreadable.
      token.clear();
      return field;
    }
    const bool ok = real_field[field - 1] ? whole_token_double(token, *reals[next_real_slot++])
                                          : whole_token_int(token, *ints[next_int_slot++]);
    if (!ok) return field;
  }
  r.extra.clear();
  double ignored = 0.0;
  // Only a number after the last field is an error; trailing words are ignored and cleared from
  // r.extra.
  if (next_token(line, r.extra) == 1 && whole_double(r.extra, ignored)) return text_fields + 1;
  r.extra.clear();
  // The month is tested first because the next line tries the year through valid_date with day 1
  // and hour 0, which isolates the year only when the month is known to be good. The day test then
  // has a valid year and month: 2023 2 30 returns 3, the day field.
  if (r.date[1] < 1 || r.date[1] > 12) return 2;
  if (!valid_date(r.date[0], r.date[1], 1, 0)) return 1;
  if (r.date[2] < 1 || r.date[2] > days_in_month(r.date[0], r.date[1])) return 3;
  if (r.date[3] < 0 || r.date[3] > 24) return 4;
  return 0;
}

// True when the four date fields of r were read as whole numbers.
bool text_date_read(const text_record& r) {
  // Lets the error message tell a date that does not exist, such as 30 February, from a date field
  // that is no whole number.
  int value = 0;
  for (int k = 0; k < 4; ++k)
    if (!whole_token_int(r.tokens[k], value)) return false;
  return true;
}

void text_format_error(const model& m, int line, int field, const text_record& r) {
  // Must come before the lookups below: the token and name tables have 11 entries, and field 12
  // would index past their ends.
  if (field == text_fields + 1) {
    weather_error_text(format_text("\nError: %s, line %d: the number \"%s\" follows the %d fields of a record (a "
                                   "decimal comma, as in 29,80, is no decimal point: write 29.80).\n",
                                   weather_file_label(m).c_str(), line, r.extra.c_str(), text_fields));
    raise_4000();
    return;
  }
  const std::string& token = r.tokens[field - 1];
  const char* name = text_field_names[field - 1];
  const bool real = field == 5 || field == 10 || field == 11;
  std::string what;
  // Three cases in order: an empty token means the line was too short, readable date fields mean
  // an impossible date, and what remains is a token of the wrong kind.
  if (token.empty()) {
    what = format_text("the %s (field %d) is missing: the line ends before it", name, field);
  } else if (field <= 4 && text_date_read(r)) {
    what = format_text("the date %s-%s-%s hour %s is not a date: its %s (field %d) is \"%s\"", r.tokens[0].c_str(),
                       r.tokens[1].c_str(), r.tokens[2].c_str(), r.tokens[3].c_str(), name, field, token.c_str());
  } else {
    what = format_text("the %s (field %d) is \"%s\", not %s", name, field, token.c_str(),
                       real ? "a number" : "a whole number");
  }
  weather_error_text(format_text("\nError: %s, line %d: %s.\n", weather_file_label(m).c_str(), line, what.c_str()));
  weather_error_text(
      format_text("Error: Problem encountered in hmet_TUL file, line %d, near parameter %d\n\n", line, field));
  weather_error_text(
      "Make sure your file is in the correct format, including making sure\n"
      "all input data are listed as floats or ints as specified in the following\nformat table:\n");
  weather_error_text(
      " Format:\n1   2   3   4    5     6           7        8         9    10        11  \n"
      "Yr  Mo  Day Hr  Press. RelHumidity SkyCover WindSpeed Temp DirectRad GlobalRad\n"
      "int int int int float  int         int      int       int  float     float\n\n");
  raise_4000();
}

// The next record of the text form: 1 with it, 0 at the end of the file,
// -1 after the message of a line that is no record or holds a value no
// weather can have.
int next_text_record(model& m, text_record& r) {
  hmet_reader_state& st = m.hmet_reader;
  std::string line;
  if (!next_data_line(m.hmet_file, line, st.line)) return 0;
  // The fields are parsed completely before the value rules run, so the rules work on this line's
  // numbers only. Both passes come through here and therefore accept the same lines.
  const int bad = parse_text_record(line, r);
  if (bad != 0) {
    text_format_error(m, st.line, bad, r);
    return -1;
  }
  int field = 0;
  if (const char* rule = text_value_rule(r, field)) {
    weather_error_text(format_text("\nError: %s, line %d: the %s (field %d) is %s; %s.\n",
                                   weather_file_label(m).c_str(), st.line, text_field_names[field - 1], field,
                                   r.tokens[field - 1].c_str(), rule));
    raise_4000();
    return -1;
  }
  return 1;
}

int count_text(model& m) {
  text_record r;
  int records = 0;
  for (;;) {
    const int got = next_text_record(m, r);
    if (got < 0) return -1;
    if (got == 0) break;
    if (!count_record(m, r.date, m.hmet_reader.line, records)) return -1;
    // Each test adds 0 or 1. Missing marks are large positive numbers, so they are not counted as
    // offsets.
    m.hmet_reader.negative_radiation += radiation_offset(r.direct) + radiation_offset(r.global);
  }
  return finish_count(m, records, "TUL");
}

int read_text(model& m) {
  hmet_reader_state& st = m.hmet_reader;
  text_record r;
  // The end of the file and a bad line both become -1; a bad line has already printed its message.
  if (next_text_record(m, r) != 1) return -1;
  // Hour 24 shares slot 0 with hour 0, which keeps the index inside the 24-hour tables.
  const std::size_t hour = static_cast<std::size_t>(r.date[3] % 24);
  double direct = radiation_taken(m, r.direct);
  // A missing radiation takes the value kept for the same hour of the day, normally that of the
  // day before. Offsets have been set to 0 already, so the table holds repaired values, and the
  // result is stored back for the next day.
  if (text_radiation_missing(direct)) {
    direct = st.day_direct[hour];
    ++m.hmet_missing_count;
  }
  st.day_direct[hour] = direct;
  double global = radiation_taken(m, r.global);
  if (text_radiation_missing(global)) {
    global = st.day_global[hour];
    ++m.hmet_missing_count;
  }
  st.day_global[hour] = global;
  // Pressure, sky cover and wind keep the last valid value of any earlier hour: after 29.92 and
  // then 999, the second hour is given 29.92 again.
  if (text_pressure_missing(r.pressure)) {
    ++m.hmet_missing_count;
  } else {
    st.last_pressure = r.pressure;
  }
  if (text_missing(r.cover)) {
    ++m.hmet_missing_count;
  } else {
    st.last_cloud = r.cover;
  }
  // Humidity and temperature go by the hour of the day, as radiation does: a missing 14:00
  // temperature takes the one last read for 14:00, not the 13:00 value.
  if (text_missing(r.rh)) {
    ++m.hmet_missing_count;
  } else {
    st.day_rh[hour] = r.rh;
  }
  if (text_missing(r.temp)) {
    ++m.hmet_missing_count;
  } else {
    st.day_temp[hour] = r.temp;
  }
  if (text_missing(r.wind)) {
    ++m.hmet_missing_count;
  } else {
    st.last_wind = r.wind;
  }
  m.hmet_direct_rad = direct;
  // Diffuse radiation is what the global value has left after the direct one: 500 global and 350
  // direct give 150.
  m.hmet_diffuse_rad = global - direct;
  m.hmet_cloud = st.last_cloud / 10.0;
  // The tables and last values stay in the file's units and are converted only on the way out, so
  // a carried value is not converted twice.
  m.air_temp = (st.day_temp[hour] - 32.0) * f_to_c;
  m.hmet_rh = st.day_rh[hour];
  m.hmet_pressure = st.last_pressure * inches_hg_to_mbar;
  m.hmet_wind = st.last_wind * knots_to_m_per_s;
  set_date(m.hmet_date, r.date[0], r.date[1], r.date[2], r.date[3]);
  // The count of fields on a record; read_hmet_record tests only for -1, so any other number means
  // success.
  return 11;
}

// --- Hourly ASCII grids ----------------------------------------------------

// The date of a token yyyymmddhh, read as a 64-bit integer.
bool parse_date_token(const std::string& token, int date[4]) {
  // At most 18 digits are let in, which a 64-bit integer holds, so the conversion below cannot
  // overflow.
  if (token.empty() || token.size() > 18) return false;
  for (char c : token)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  const long long value = std::strtoll(token.c_str(), nullptr, 10);
  // The date is cut from the right: for 2008050123, dividing by 1000000 leaves year 2008, the
  // remainder 50123 over 10000 gives month 5, 123 over 100 gives day 1, and the last two digits
  // are hour 23.
  const long long year = value / 1000000;
  const int month = static_cast<int>((value % 1000000) / 10000);
  const int day = static_cast<int>((value % 10000) / 100);
  const int hour = static_cast<int>(value % 100);
  // The year is limited while it is still 64 bits wide, so the cast to int cannot change it.
  if (year > 9999 || !valid_date(static_cast<int>(year), month, day, hour)) return false;
  set_date(date, static_cast<int>(year), month, day, hour);
  return true;
}

void ascii_format_error(const model& m, int line, const std::string& token) {
  weather_error_text(format_text("\nError: %s, line %d: the date \"%s\" is not a date written yyyymmddhh.\n",
                                 weather_file_label(m).c_str(), line, token.c_str()));
  weather_error_text(format_text("Error: Problem encountered in hmet_ASCII file, line %d \n\n", line));
  weather_error_text(
      "Make sure your file is in the correct format, including making sure\n"
      "the dates are in integers and in the following format:\n");
  weather_error_text(" Format:\nyyyymmddhh\n2008050100int\n\n");
  raise_4000();
}

// The next date line: 1 with its token and date, 0 at the end, -1 after
// the format error.
int next_date_token(model& m, std::string& token, int date[4]) {
  hmet_reader_state& st = m.hmet_reader;
  std::string line;
  if (!next_data_line(m.hmet_file, line, st.line)) return 0;
  // next_data_line has made sure the line holds something, so a token is there; text after it is
  // ignored. The token is returned as written because the grid file names are built from it.
  next_token(line, token);
  if (!parse_date_token(token, date)) {
    ascii_format_error(m, st.line, token);
    return -1;
  }
  return 1;
}

int count_ascii(model& m) {
  std::string token;
  int date[4] = {0, 0, 0, 0};
  int records = 0;
  for (;;) {
    const int got = next_date_token(m, token, date);
    if (got < 0) return -1;
    if (got == 0) break;
    // Only the dates are checked in this pass. The grids themselves are first opened by
    // read_ascii, so a damaged grid stops the run at its own hour and not at start-up.
    if (!count_record(m, date, m.hmet_reader.line, records)) return -1;
  }
  return finish_count(m, records, "ASCII");
}

struct grid_slot_names {
  const char* suffix;
  const char* label;
};
// Indexed by grid slot, like grid_ranges and the model's hmet_grids; the three must keep the same
// order or a file's values would be checked and stored as another quantity.
const grid_slot_names grid_names[8] = {
    {"_Clod.asc", "Cloud"},       {"_Prcp.asc", "Precip"},           {"_Pres.asc", "Pressure"},
    {"_RlHm.asc", "Relative Humidity"}, {"_Temp.asc", "Temperature"}, {"_Drad.asc", "Direct Radiation"},
    {"_Grad.asc", "Global Radiation"},  {"_WndS.asc", "Wind Speed"},
};

// The values a weather grid of each slot may hold, in the file's units
// (tenths, mm/h, inches of mercury, per cent, F, as given for radiation
// and wind): a value outside them that is not the grid's nodata value is
// refused.
struct grid_value_range {
  double lo;
  double hi;
  bool lo_open;
  bool hi_open;
  const char* rule;
};
// An upper limit of 1.0e300 means no practical limit while still refusing infinity. The limits
// apply to raw file values, before converted_grid_value changes the units.
const grid_value_range grid_ranges[8] = {
    {0.0, 10.0, false, false, "a sky cover lies between 0 and 10 tenths"},
    {0.0, 1.0e300, false, false, "precipitation is not negative"},
    {0.0, 40.0, true, false, "a pressure lies above 0 and at most 40 inches of mercury"},
    {0.0, 100.0, false, false, "a relative humidity lies between 0 and 100 per cent"},
    {-459.67, 212.0, true, true, "an air temperature lies above absolute zero (-459.67 F) and below 212 F"},
    {radiation_offset_floor, 1.0e300, false, false, radiation_rule},
    {radiation_offset_floor, 1.0e300, false, false, radiation_rule},
    {0.0, 250.0, false, false, "a wind speed lies between 0 and 250"},
};

// An open end leaves out the limit itself: a pressure of exactly 0 is out of range, while a sky
// cover of 0 is in.
bool in_grid_range(const grid_value_range& r, double v) {
  if (r.lo_open ? !(v > r.lo) : !(v >= r.lo)) return false;
  return r.hi_open ? v < r.hi : v <= r.hi;
}

bool header_number(file_object& f, double& value) {
  std::string line;
  std::string word;
  std::string number;
  // The label in front of the number is read and dropped, so the header is taken by position: its
  // six lines must come in the order of the labels table below.
  return read_whole_input_line(line, f) == 1 && next_token(line, word) == 1 && next_token(line, number) == 1 &&
         whole_token_double(number, value);
}

// Reads one weather grid of `slot`: its header into h and its values
// (row-major from the northern row) into values. 0, or -1 after its message
// (code 4000).
int negative_radiation_in_grids = 0;  // values taken as 0 by read_weather_grid, added to the repaired count

int read_weather_grid(const std::string& path, int slot, ascii_grid_header& h, std::vector<double>& values) {
  file_object f;
  if (!file_open(f, path, "r")) {
    weather_error_text(format_text("\nError: the weather grid %s cannot be opened.\n", path.c_str()));
    raise_4000();
    return -1;
  }
  static const char* const labels[6] = {"ncols", "nrows", "xllcorner", "yllcorner", "cellsize", "NODATA_value"};
  double v[6] = {0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 6; ++k) {
    if (!header_number(f, v[k])) {
      weather_error_text(format_text("\nError: the weather grid %s has no readable %s value in header line %d.\n",
                                     path.c_str(), labels[k], k + 1));
      raise_4000();
      return -1;
    }
  }
  // The bytes after the header set a limit on how many values the file can hold, checked before
  // memory is asked for.
  const long long left = bytes_left(f.file);
  // The counts arrive as real numbers; they must be whole before they are cast to int.
  const bool whole = v[0] == std::floor(v[0]) && v[1] == std::floor(v[1]);
  if (!whole || v[0] < 1.0 || v[1] < 1.0 || v[0] * v[1] > 1.0e9 || !(v[4] > 0.0) ||
      (left >= 0 && 2.0 * v[0] * v[1] - 1.0 > static_cast<double>(left))) {
    // The smallest text for n values is n single digits and n - 1 separators, or 2n - 1 bytes: a
    // 100 x 100 grid needs at least 19999. A negative bytes_left skips that test. The limit of
    // 1.0e9 cells also keeps both counts within an int.
    weather_error_text(format_text("\nError: the weather grid %s gives ncols %g, nrows %g and cellsize %g: the "
                                   "counts must be whole numbers above 0 that the file can hold, the cell size "
                                   "above 0.\n",
                                   path.c_str(), v[0], v[1], v[4]));
    raise_4000();
    return -1;
  }
  h.ncols = static_cast<int>(v[0]);
  h.nrows = static_cast<int>(v[1]);
  h.xllcorner = v[2];
  h.yllcorner = v[3];
  h.cellsize = v[4];
  h.nodata = v[5];
  const std::size_t count = static_cast<std::size_t>(h.ncols) * static_cast<std::size_t>(h.nrows);
  try {
    values.resize(count);
  } catch (const std::exception&) {
    weather_error_text("\nERROR!!  Memory NOT Allocated!\n");
    raise_4000();
    return -1;
  }
  std::size_t k = 0;
  std::string line;
  std::string token;
  // Values are taken in sequence whatever the line breaks, so a grid row may run over several
  // lines. Reading stops at count, and anything after that is ignored.
  while (k < count && read_whole_input_line(line, f) == 1) {
    while (k < count && next_token(line, token) == 1) {
      if (!whole_token_double(token, values[k])) {
        weather_error_text(format_text("\nError: the weather grid %s holds \"%s\" at row %zu, column %zu: not a "
                                       "number.\n",
                                       path.c_str(), token.c_str(), k / static_cast<std::size_t>(h.ncols) + 1,
                                       k % static_cast<std::size_t>(h.ncols) + 1));
        raise_4000();
        return -1;
      }
      const grid_value_range& range = grid_ranges[slot];
      // A value within 0.01 of the header's nodata value is exempt from the range. read_ascii uses
      // the same tolerance to recognise missing cells, so the two must be changed together.
      if (std::fabs(values[k] - h.nodata) > 0.01 && !in_grid_range(range, values[k])) {
        weather_error_text(format_text("\nError: the weather grid %s holds %s at row %zu, column %zu; %s (or the "
                                       "grid's NODATA_value).\n",
                                       path.c_str(), token.c_str(), k / static_cast<std::size_t>(h.ncols) + 1,
                                       k % static_cast<std::size_t>(h.ncols) + 1, range.rule));
        raise_4000();
        return -1;
      }
      // A night-time offset of a radiation sensor below 0 is 0.
      if ((slot == 5 || slot == 6) && radiation_offset(values[k])) {
        values[k] = 0.0;
        // Counts over the whole grid file and keeps growing from one grid to the next; read_ascii
        // takes the difference around each call.
        ++negative_radiation_in_grids;
      }
      ++k;
    }
  }
  // A grid cut short is refused, because the rest of values could still hold numbers from the grid
  // read before it into the same buffer.
  if (k < count) {
    weather_error_text(format_text("\nError: the weather grid %s ends after %zu of its %d rows x %d columns of "
                                   "values.\n",
                                   path.c_str(), k, h.nrows, h.ncols));
    raise_4000();
    return -1;
  }
  return 0;
}

// The nodata value is left out because it has no bearing on which grid cell lies under a model
// cell. Exact comparison is enough: the same header text gives the same numbers, and a difference
// only costs a new map.
bool same_geometry(const ascii_grid_header& a, const ascii_grid_header& b) {
  return a.ncols == b.ncols && a.nrows == b.nrows && a.xllcorner == b.xllcorner && a.yllcorner == b.yllcorner &&
         a.cellsize == b.cellsize;
}

// The grid cell under each active cell for grids of header h; made again
// only when the geometry changes, so its coordinate warnings are printed
// once per geometry. False after an error.
bool map_grid_cells(model& m, int slot, const ascii_grid_header& h) {
  hmet_reader_state& st = m.hmet_reader;
  std::vector<long long>& map = st.cell_map[static_cast<std::size_t>(slot)];
  const int n = m.num_cells;
  // The map has one entry per cell with slot 0 unused, so the size test also catches a changed
  // cell count. Each slot has its own map, since its grids may have another geometry.
  if (static_cast<int>(map.size()) == n + 1 && same_geometry(st.map_header[static_cast<std::size_t>(slot)], h))
    return true;
  if (m.rows < 0 || m.cols < 0 || m.mask.size() < mask_elements(m.rows, m.cols)) {
    weather_error_text("\nError: the watershed mask does not match the model grid: the weather grids cannot be "
                       "mapped.\n");
    raise_4000();
    return false;
  }
  // Starts every entry at -1, so a cell that does not occur in the mask reads as missing instead
  // of taking grid value 0.
  if (!guarded_allocation("hmet_cell_map", [&] { map.assign(static_cast<std::size_t>(n) + 1, -1); })) return false;
  const double size = m.grid_size;
  for (int r = 1; r <= m.rows; ++r) {
    for (int c = 1; c <= m.cols; ++c) {
      const int cell = m.mask[mask_index(r, c, m.cols)];
      if (cell < 1 || cell > n) continue;
      // The centre of the model cell: with a cell size of 10, row 1 and column 1 give x = west + 5
      // and y = north - 5. Rows count southwards, so y falls as r grows.
      const double x = m.grid_west + (c - 1) * size + size / 2.0;
      const double y = m.grid_north - size / 2.0 - (r - 1) * size;
      double row = 0.0;
      double col = 0.0;
      ascii_grid_cell(h, x, y, row, col);
      // A cell beyond the southern or eastern edge takes the last row or column.
      if (!(row <= h.nrows - 1)) row = h.nrows - 1;
      if (!(col <= h.ncols - 1)) col = h.ncols - 1;
      const long long gr = static_cast<long long>(row);
      const long long gc = static_cast<long long>(col);
      // The result is not used: a poor match prints its warning and the mapping goes on.
      check_hmet_ascii_coords(r, c, m.grid_west, m.grid_north, size, h, gr, gc);
      // Row-major position from the northern row, counted from 0 to suit the order of the values
      // read: row 2, column 3 of a grid 10 wide is 23.
      map[static_cast<std::size_t>(cell)] = gr * h.ncols + gc;
    }
  }
  // Stored only once the map is complete, since a matching header is what lets later hours reuse
  // it.
  st.map_header[static_cast<std::size_t>(slot)] = h;
  return true;
}

// Brings only temperature, pressure and cloud to model units; the other slots, wind among them,
// are used as the file gives them. Missing cells must not come through here, or their mark would
// be changed.
double converted_grid_value(int slot, double raw) {
  switch (slot) {
    case hmet_temperature_grid: return (raw - 32.0) * f_to_c;
    case hmet_pressure_grid: return raw * inches_hg_to_mbar;
    case hmet_cloud_grid: return raw / 10.0;
    default: return raw;
  }
}

int read_ascii(model& m) {
  hmet_reader_state& st = m.hmet_reader;
  std::string token;
  int date[4] = {0, 0, 0, 0};
  const int got = next_date_token(m, token, date);
  // No further date line is a failure for the caller, just as a bad date is.
  if (got <= 0) return -1;
  set_date(m.hmet_date, date[0], date[1], date[2], date[3]);
  const int n = m.num_cells;
  // The notes on missing and loaded grids are printed only while hmet_mode is 2, so they do not
  // come back every hour.
  const bool first = m.hmet_mode == 2;
  int counts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int slot = 0; slot < 8; ++slot) {
    checked_array<double>& grid = m.hmet_grids[static_cast<std::size_t>(slot)];
    if (!ensure_grid(grid, n)) return -1;
    const grid_slot_names& name = grid_names[slot];
    const std::string found = found_file_name(token + name.suffix);
    if (found.empty()) {
      if (first) weather_error_text(format_text("ERROR!!! CANNOT OPEN %s FILE\n", name.label));
      // A grid that is not there does not stop the run: its cells are marked missing, except for
      // wind, which gets a fixed 3 m/s. The cells are counted as filled so that the comparison of
      // counts below stays quiet about it.
      double fill = hmet_missing_value;
      if (slot == hmet_wind_grid) {
        fill = no_wind_grid_speed;
        if (first) weather_error_text(format_text("NO WIND VALUE READ, using %lf \n", fill));
      }
      for (int i = 1; i <= n; ++i) grid[i] = fill;
      counts[slot] = n;
      continue;
    }
    if (first) announce(m, quiet_rule::reader, format_text("Filling %s Array\n", name.label));
    ascii_grid_header h;
    const int zeroed_before = negative_radiation_in_grids;
    if (read_weather_grid(found, slot, h, st.grid_values) != 0) return -1;
    // Adds only the offsets zeroed in this grid. The count is per grid value, so it includes
    // values that lie under no model cell.
    m.hmet_missing_count += negative_radiation_in_grids - zeroed_before;
    if (!map_grid_cells(m, slot, h)) return -1;
    const std::vector<long long>& map = st.cell_map[static_cast<std::size_t>(slot)];
    for (int i = 1; i <= n; ++i) {
      const long long at = map[static_cast<std::size_t>(i)];
      // An unmapped cell must not index the values with -1; it takes the missing mark.
      const double raw = at >= 0 ? st.grid_values[static_cast<std::size_t>(at)] : hmet_missing_value;
      if (raw > -998000.0) ++counts[slot];
      const bool missing = at < 0 || std::fabs(raw - h.nodata) <= 0.01;
      // The mark is stored without unit conversion, so that later code can still recognise it as
      // no value.
      grid[i] = missing ? hmet_missing_value : converted_grid_value(slot, raw);
    }
  }
  // Compares pressure, humidity, temperature and precipitation with the cloud slot. A difference
  // is only reported, once, and the hour is still used.
  for (int slot = 1; slot < 5; ++slot) {
    if (counts[slot] != counts[0]) {
      weather_error_text("\n\nERROR!!! Counts DO NOT MATCH\n\n");
      break;
    }
  }
  // The air temperature is the mean of the cells that have one; an hour
  // without any keeps the one before.
  const checked_array<double>& temps = m.hmet_grids[hmet_temperature_grid];
  double sum = 0.0;
  int valid = 0;
  for (int i = 1; i <= n; ++i) {
    // Keeps cells marked missing out of the mean: with 10, 14 and one missing cell the air
    // temperature is 12.
    if (temps[i] > -9990.0) {
      sum += temps[i];
      ++valid;
    }
  }
  if (valid > 0) m.air_temp = sum / valid;
  return 1;
}

// --- Daily-element station form ---------------------------------------------

enum daily_element { el_direct, el_global, el_pressure, el_rh, el_temp, el_cover, el_wind };
// In the order of daily_element, since parse_daily_line uses the matching index as the element
// number.
const char* const daily_codes[7] = {"DR", "GR", "PR", "RH", "TM", "TS", "WI"};
constexpr std::size_t daily_max_line = 790;

// One line of the daily-element form: values by hour slot 0..24 in model
// units; state 0 absent, 1 valid, 2 missing.
struct daily_line {
  // One element's values for one day. There are 25 slots because a file may number hours 0 to 23
  // or 1 to 24; the two flags let callers find out which and refuse a day that mixes them.
  int element = -1;
  int date[3] = {0, 0, 0};
  std::array<double, 25> value{};
  std::array<char, 25> state{};
  bool has_hour_0 = false;
  bool has_hour_24 = false;
};

constexpr int daily_ok = 1;
constexpr int daily_other = 0;     // an element the reader does not use
constexpr int daily_bad = -1;      // refused, message printed, 4000 raised
// Has no message of its own because the two passes treat it differently: count_daily returns 1,
// while load_daily_day raises code 4000.
constexpr int daily_too_long = -2;  // longer than the form allows (no message yet)

void daily_field_error(const model& m, int line, const std::string& field) {
  weather_error_text(format_text("Error: Problem encountered in hmet_NCDC file %s (card HMET_SURFAWAYS), line %d, "
                                 "%s\n",
                                 m.hmet_path.c_str(), line, field.c_str()));
  weather_error_text(
      "Each line holds the element code in columns 12-15 (DR, GR, PR, RH, TM, TS or WI), the year in\n"
      "columns 18-21, the month in 22-23, the day in 26-27, the number of hour groups in 28-30, then\n"
      "from column 31 one 12-character group per hour: HHMM, sign, five-digit value, two flags.\n\n");
  raise_4000();
}

// The digits of columns first..last (1-based, inclusive) after leading
// blanks; false when the line is shorter or anything else is there.
bool column_number(const std::string& line, int first, int last, int& value) {
  // Reads a right-aligned number in fixed columns: "  7" gives 7, while all blanks, or a blank
  // after a digit, fail. The widest field the callers ask for has five columns, so the sum fits an
  // int.
  if (static_cast<int>(line.size()) < last) return false;
  int k = first - 1;
  while (k < last && line[static_cast<std::size_t>(k)] == ' ') ++k;
  if (k == last) return false;
  value = 0;
  for (; k < last; ++k) {
    const char c = line[static_cast<std::size_t>(k)];
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// The value of one group in model units; missing when it carries a marker.
double daily_value(int element, int v, bool& missing) {
  const int magnitude = v < 0 ? -v : v;
  // 99999 marks a missing value for every element; the cases below add or replace marks of their
  // own. Marks are compared without the sign.
  missing = magnitude == 99999;
  switch (element) {
    case el_direct:
    case el_global: return v / 10.0;
    // Thousandths of an inch of mercury: 29920 becomes 1013.25 mbar.
    case el_pressure: return v * thousandths_hg_to_mbar;
    case el_rh:
      missing = missing || magnitude == 999 || magnitude == 9999;
      return v;
    case el_temp:
      missing = missing || magnitude == 999 || magnitude == 9999;
      return (v - 32.0) * f_to_c;
    case el_cover:
      // Sky cover sits in the first three of the five digits: 00800 is 8 tenths, stored as 0.8.
      // Replacing the general mark loses nothing, because 99999 / 100 is 999 as well.
      missing = magnitude / 100 == 999;
      return (magnitude / 100) / 10.0;
    default:
      // Wind speed is in the last three digits and the two before them are dropped: 23015 is 15
      // knots, or about 7.7 m/s. 99999 still counts as missing because its last three digits are
      // 999.
      missing = magnitude % 1000 == 999;
      return (magnitude % 1000) * knots_to_m_per_s;
  }
}

// The rule a value of element (in model units) breaks, or null.
const char* daily_value_rule(int element, double v) {
  // Runs after daily_value, so the limits are in model units: 40 inches of mercury is about 1354.6
  // mbar. Cover and wind need only an upper limit, since they are built from the magnitude and
  // cannot be negative.
  switch (element) {
    case el_direct:
    case el_global:
      return v < radiation_offset_floor ? radiation_rule : nullptr;
    case el_pressure:
      return v > 0.0 && v <= 40.0 * inches_hg_to_mbar ? nullptr
                                                      : "a pressure lies above 0 and at most 40 inches of mercury";
    case el_rh:
      return v >= 0.0 && v <= 100.0 ? nullptr : "a relative humidity lies between 0 and 100 per cent";
    case el_temp:
      return v > -273.15 && v < 100.0 ? nullptr
                                      : "an air temperature lies above absolute zero (-459.67 F) and below 212 F";
    case el_cover:
      return v <= 1.0 ? nullptr : "a sky cover lies between 0 and 10 tenths";
    default:
      return v <= 250.0 * knots_to_m_per_s ? nullptr : "a wind speed lies between 0 and 250 knots";
  }
}

int parse_daily_line(const model& m, const std::string& line, int number, daily_line& d) {
  if (line.size() > daily_max_line) return daily_too_long;
  // Clears what the last line left, so that hours not given on this one stay absent.
  d = daily_line{};
  if (line.size() < 15) {
    daily_field_error(m, number, "the element code (columns 12-15)");
    return daily_bad;
  }
  // Columns 12 to 15 are characters 11 to 14 counted from 0. The blanks are trimmed from both
  // ends, so a two-letter code may stand anywhere in the field; an all-blank field becomes empty
  // and matches no element.
  std::string code = line.substr(11, 4);
  code.erase(0, code.find_first_not_of(' '));
  code.erase(code.find_last_not_of(' ') + 1);
  for (int e = 0; e < 7; ++e)
    if (code == daily_codes[e]) d.element = e;
  // Left before the date and values are looked at, so lines of unused elements need only be long
  // enough to hold a code.
  if (d.element < 0) return daily_other;
  int groups = 0;
  if (!column_number(line, 18, 21, d.date[0])) {
    daily_field_error(m, number, "the year (columns 18-21)");
    return daily_bad;
  }
  if (!column_number(line, 22, 23, d.date[1]) || d.date[1] < 1 || d.date[1] > 12) {
    daily_field_error(m, number, "the month (columns 22-23)");
    return daily_bad;
  }
  if (!column_number(line, 26, 27, d.date[2]) || d.date[2] < 1 || d.date[0] < 1 ||
      d.date[2] > days_in_month(d.date[0], d.date[1])) {
    daily_field_error(m, number, "the day (columns 26-27)");
    return daily_bad;
  }
  if (!column_number(line, 28, 30, groups)) {
    daily_field_error(m, number, "the number of hour groups (columns 28-30)");
    return daily_bad;
  }
  for (int k = 0; k < groups; ++k) {
    // Groups are 12 columns wide from column 31, so the second starts at 43 and the third at 55.
    const int base = 31 + 12 * k;
    // The line must reach the last digit of the value; the two flag characters after it are not
    // read and may be cut off.
    if (static_cast<int>(line.size()) < base + 9) {
      daily_field_error(m, number, format_text("group %d (columns %d-%d): the line ends before its value", k + 1, base,
                                            base + 9));
      return daily_bad;
    }
    int hhmm = 0;
    if (!column_number(line, base, base + 3, hhmm) || hhmm % 100 > 59 || hhmm > 2400) {
      daily_field_error(m, number, format_text("the hour of group %d (columns %d-%d)", k + 1, base, base + 3));
      return daily_bad;
    }
    // base counts columns from 1 and the string from 0, so index base + 3 is column base + 4, just
    // after the four digits of HHMM.
    const char sign = line[static_cast<std::size_t>(base + 3)];
    if (sign != ' ' && sign != '-') {
      daily_field_error(m, number, format_text("the sign of group %d (column %d)", k + 1, base + 4));
      return daily_bad;
    }
    int v = 0;
    if (!column_number(line, base + 5, base + 9, v)) {
      daily_field_error(m, number, format_text("the value of group %d (columns %d-%d)", k + 1, base + 5, base + 9));
      return daily_bad;
    }
    if (sign == '-') v = -v;
    // Minutes are dropped, so 1330 goes to slot 13, and a second group in the same hour replaces
    // the first. With HHMM at most 2400 the slot is at most 24.
    const std::size_t hour = static_cast<std::size_t>(hhmm / 100);
    bool missing = false;
    d.value[hour] = daily_value(d.element, v, missing);
    // Missing values are not held to the range, because their nines would break it.
    if (!missing) {
      const char* rule = daily_value_rule(d.element, d.value[hour]);
      if (rule != nullptr) {
        daily_field_error(m, number, format_text("the value of group %d (columns %d-%d) is %s%s; %s", k + 1, base + 4,
                                                 base + 9, sign == '-' ? "-" : "",
                                                 line.substr(static_cast<std::size_t>(base + 4), 5).c_str(), rule));
        return daily_bad;
      }
    }
    d.state[hour] = missing ? 2 : 1;
    if (hour == 0) d.has_hour_0 = true;
    if (hour == 24) d.has_hour_24 = true;
  }
  return daily_ok;
}

void daily_too_long_message() { weather_error_text("Line too long in hmet_NCDC input file.  Program exiting\n"); }

void daily_mixed_hours(const model& m, int line) {
  daily_field_error(m, line, "hours: a day holds both hour 0000 and hour 2400");
}

// Year, month and day as one number, so that comparing keys compares dates: 5 March 2024 is
// 20240305.
int date_key(const int date[3]) { return date[0] * 10000 + date[1] * 100 + date[2]; }

int count_daily(model& m) {
  hmet_reader_state& st = m.hmet_reader;
  std::string line;
  daily_line d;
  int days[7] = {0, 0, 0, 0, 0, 0, 0};
  int day_count = 0;
  int current[3] = {0, 0, 0};
  bool has_0 = false;
  bool has_24 = false;
  // The day's hours are the records; the orographic file has a line for
  // each.
  auto close_day = [&] {
    // An hour 2400 anywhere in the day means hours 1 to 24; otherwise they run 0 to 23.
    // load_daily_day decides the same way, so both passes give the same hours.
    const int first_hour = has_24 ? 1 : 0;
    if (day_count == 1) set_date(m.hmet_start_date, current[0], current[1], current[2], first_hour);
    set_date(m.hmet_date, current[0], current[1], current[2], first_hour + 23);
    for (int hour = first_hour; hour <= first_hour + 23; ++hour) {
      // All 24 hours are checked against the orographic file even if the weather lines lack some,
      // since the reading pass delivers 24 hours for every day.
      const int date[4] = {current[0], current[1], current[2], hour};
      if (!orographic_hour_matches(m, date)) return false;
    }
    return true;
  };
  while (next_data_line(m.hmet_file, line, st.line)) {
    const int got = parse_daily_line(m, line, st.line, d);
    if (got == daily_too_long) {
      daily_too_long_message();
      return 1;
    }
    if (got == daily_bad) return -1;
    if (got == daily_other) continue;
    // The lines of one day stand together, one per element; a new date is what closes the day
    // before.
    if (day_count == 0 || date_key(d.date) != date_key(current)) {
      if (day_count > 0) {
        if (date_key(d.date) < date_key(current)) {
          daily_field_error(m, st.line, format_text("the date: %d/%d/%d comes after %d/%d/%d; the lines must follow "
                                                 "the days in order",
                                                 d.date[1], d.date[2], d.date[0], current[1], current[2],
                                                 current[0]));
          return -1;
        }
        // The weather step takes one hour after the other: a day without
        // lines would shift every later hour.
        const double days_on = julian_date(d.date[0], d.date[1], d.date[2], 12, 0, 0.0) -
                               julian_date(current[0], current[1], current[2], 12, 0, 0.0);
        // Noon to noon, consecutive days differ by 1 and a skipped day gives 2 or more; 1.5
        // separates them whatever the rounding.
        if (days_on > 1.5) {
          daily_field_error(m, st.line, format_text("the date: %d/%d/%d comes %g days after %d/%d/%d; the days must "
                                                    "follow each other with none missing",
                                                    d.date[1], d.date[2], d.date[0], std::round(days_on), current[1],
                                                    current[2], current[0]));
          return -1;
        }
        // Must run before current and the hour flags are changed below, because it still works on
        // the finished day.
        if (!close_day()) return -1;
      }
      ++day_count;
      for (int k = 0; k < 3; ++k) current[k] = d.date[k];
      has_0 = false;
      has_24 = false;
    }
    ++days[d.element];
    has_0 = has_0 || d.has_hour_0;
    has_24 = has_24 || d.has_hour_24;
    // Both hours in one day would make 25 of them, and the numbering could not be told.
    if (has_0 && has_24) {
      daily_mixed_hours(m, st.line);
      return -1;
    }
  }
  // The last day has no following date to close it, so it is closed here.
  if (day_count > 0 && !close_day()) return -1;
  announce(m, quiet_rule::driver, format_text("End of hmet_NCDC file encountered after %ld lines\n",
                                              static_cast<long>(st.line)));
  announce(m, quiet_rule::driver, "DRAD GRAD PRES RHUM TMPD TSKC WIND\n");
  announce(m, quiet_rule::driver,
           format_text(" %d  %d  %d  %d  %d  %d  %d\n", days[el_direct], days[el_global], days[el_pressure],
                       days[el_rh], days[el_temp], days[el_cover], days[el_wind]));
  const char* const unequal[3][4] = {
      {"data file.  There appears to be a different number of \n",
       "days of rel. humidity data than temperature data.  Rel. hum.\n",
       "data is required for each day.  Examine the file and supply\n", "the missing data.  Program terminating\n\n"},
      {"data file.  There appear to be a different number of days\n",
       "of cloud cover data than temperature data.  Clouds data is\n",
       "required for each day.  Examine the file and supply the \n", "missing data.  Program terminating\n\n"},
      {"data file.  There appear to be different number of days of ",
       "wind data than temperature data.  Wind speed data is\n",
       "required for each day.  Examine the file and supply the \n", "missing data.  Program terminating\n\n"},
  };
  // Humidity, cover and wind must have as many lines as temperature. Only the totals are compared,
  // and radiation and pressure are not held to this.
  const int checked[3] = {el_rh, el_cover, el_wind};
  for (int k = 0; k < 3; ++k) {
    if (days[checked[k]] == days[el_temp]) continue;
    weather_error_text("There is an error in the Surface Airways hydrometeorology\n");
    for (const char* text : unequal[k]) weather_error_text(text);
    return 1;
  }
  if (day_count == 0 || days[el_temp] == 0) {
    no_records(m);
    return -1;
  }
  // A day always counts as 24 hours, however many its lines give, because load_daily_day fills the
  // rest.
  m.hmet_line_count = day_count * 24;
  return 0;
}

// Reads the lines of the next day into the day tables. 1 when a day was
// read, 0 at the end of the file, -1 after an error.
int load_daily_day(model& m) {
  hmet_reader_state& st = m.hmet_reader;
  std::array<std::array<double, 25>, 7> values{};
  std::array<std::array<char, 25>, 7> state{};
  std::array<bool, 7> present{};
  bool have = false;
  bool has_0 = false;
  bool has_24 = false;
  std::string line;
  daily_line d;
  for (;;) {
    int number = 0;
    // The line that ended the previous day comes first; it was read from the file then and would
    // otherwise be lost. A pending number above 0 shows that one is waiting.
    if (st.pending_number > 0) {
      line.swap(st.pending_line);
      number = st.pending_number;
      st.pending_number = 0;
    } else if (next_data_line(m.hmet_file, line, st.line)) {
      number = st.line;
    } else {
      break;
    }
    const int got = parse_daily_line(m, line, number, d);
    if (got == daily_too_long) {
      daily_too_long_message();
      raise_4000();
      return -1;
    }
    if (got == daily_bad) return -1;
    if (got == daily_other) continue;
    if (have && date_key(d.date) != date_key(st.day_date)) {
      // The end of a day shows only when a line of another day turns up. That line is kept with
      // its number and parsed again at the next call, so messages still name the right line.
      st.pending_line = line;
      st.pending_number = number;
      break;
    }
    if (!have) {
      for (int k = 0; k < 3; ++k) st.day_date[k] = d.date[k];
      have = true;
    }
    const std::size_t e = static_cast<std::size_t>(d.element);
    // A second line of the same element and day replaces the first as a whole; their hours are not
    // merged.
    values[e] = d.value;
    state[e] = d.state;
    present[e] = true;
    has_0 = has_0 || d.has_hour_0;
    has_24 = has_24 || d.has_hour_24;
    if (has_0 && has_24) {
      daily_mixed_hours(m, number);
      return -1;
    }
  }
  if (!have) return 0;
  st.day_first_hour = has_24 ? 1 : 0;
  st.day_last_hour = st.day_first_hour + 23;
  // Sets read_daily back to the first hour of the new day.
  st.day_next_hour = st.day_first_hour;
  // An hour without a valid value takes the hour before (counted when the
  // element's line is there but the hour is missing from it).
  for (std::size_t e = 0; e < 7; ++e) {
    for (int hour = st.day_first_hour; hour <= st.day_last_hour; ++hour) {
      const std::size_t h = static_cast<std::size_t>(hour);
      // day_last lives on between days, so a gap at the start of a day takes the last value of the
      // day before. Temperatures of 10, missing and 12 give 10, 10 and 12 with one repair counted;
      // an element with no line that day is carried without counting.
      if (present[e] && state[e][h] == 1) {
        st.day_last[e] = values[e][h];
      } else if (present[e]) {
        ++m.hmet_missing_count;
      }
      st.day_values[e][h] = st.day_last[e];
    }
  }
  return 1;
}

int read_daily(model& m) {
  hmet_reader_state& st = m.hmet_reader;
  // A new day is loaded only when the last hour of the present one has been given out, so one load
  // serves 24 calls. The end of the file becomes -1 here.
  if (st.day_next_hour > st.day_last_hour && load_daily_day(m) != 1) return -1;
  const std::size_t h = static_cast<std::size_t>(st.day_next_hour);
  const double direct = radiation_taken(m, st.day_values[el_direct][h]);
  const double global = radiation_taken(m, st.day_values[el_global][h]);
  m.hmet_direct_rad = direct;
  m.hmet_diffuse_rad = global - direct;
  m.hmet_cloud = st.day_values[el_cover][h];
  m.air_temp = st.day_values[el_temp][h];
  m.hmet_rh = st.day_values[el_rh][h];
  m.hmet_pressure = st.day_values[el_pressure][h];
  m.hmet_wind = st.day_values[el_wind][h];
  set_date(m.hmet_date, st.day_date[0], st.day_date[1], st.day_date[2], st.day_next_hour);
  ++st.day_next_hour;
  return 0;
}

// --- SAMSON station form ----------------------------------------------------

void samson_error(const model& m, int line, const std::string& field) {
  weather_error_text(
      format_text("Error: Problem encountered in hmet_SAMSON file %s (card HMET_SAMSON), line %d, %s\n",
                  m.hmet_path.c_str(), line, field.c_str()));
  weather_error_text(
      "The file begins with the station header (~, station number, city, state, time zone, latitude\n"
      "N/S dd mm in columns 39-44, longitude W/E ddd mm in columns 47-53), then the label line of\n"
      "element positions; each further line holds year, month, day, hour, observation indicator and\n"
      "the listed elements, radiation values with their two flag characters.\n\n");
  raise_4000();
}

bool is_samson_header(const std::string& line) {
  // The digit after ~ separates a station header from a label line, which may also begin with ~.
  // is_samson_label accepts any line with ~, so this test has to be made first.
  return line.size() >= 2 && line[0] == '~' && std::isdigit(static_cast<unsigned char>(line[1]));
}

bool is_samson_label(const std::string& line) {
  if (!line.empty() && line[0] == '~') return true;
  std::string rest = line;
  std::string token;
  int value = 0;
  // A data line begins with a whole-number year, so a first token that is none marks a label line.
  // It works on a copy because next_token uses up the text.
  return next_token(rest, token) == 1 && !whole_token_int(token, value);
}

int read_samson_header(model& m, const std::string& line, int number) {
  const auto hemisphere = [&](int column, char plus, char minus) {
    return static_cast<int>(line.size()) >= column &&
           (line[static_cast<std::size_t>(column - 1)] == plus || line[static_cast<std::size_t>(column - 1)] == minus);
  };
  int lat_deg = 0, lat_min = 0, lon_deg = 0, lon_min = 0;
  // Columns count from 1, with column 42 between degrees and minutes not looked at. Each check
  // fails on a line that is too short, so a header that passes them all has at least 53
  // characters.
  if (!hemisphere(39, 'N', 'S') || !column_number(line, 40, 41, lat_deg) || !column_number(line, 43, 44, lat_min) ||
      lat_min > 59) {
    samson_error(m, number, "the latitude of the station header (N or S in column 39, degrees 40-41, minutes 43-44)");
    return -1;
  }
  if (!hemisphere(47, 'W', 'E') || !column_number(line, 48, 50, lon_deg) || !column_number(line, 52, 53, lon_min) ||
      lon_min > 59) {
    samson_error(m, number, "the longitude of the station header (W or E in column 47, degrees 48-50, minutes 52-53)");
    return -1;
  }
  // Columns 8 to 29, cut off before the trailing blanks are removed. The column checks above
  // guarantee a line long enough for this.
  std::string city = line.substr(7, 22);
  city.erase(city.find_last_not_of(' ') + 1);
  m.hmet_station = city;
  // Minutes become a fraction of a degree: 40 degrees 30 minutes is 40.5.
  m.hmet_station_latitude = lat_deg + lat_min / 60.0;
  m.hmet_station_longitude = lon_deg + lon_min / 60.0;
  return 0;
}

// The positions of the elements the reader needs.
constexpr int samson_global = 3;
constexpr int samson_direct = 4;
constexpr int samson_cover = 6;
constexpr int samson_temp = 8;
constexpr int samson_rh = 10;
constexpr int samson_pressure = 11;
constexpr int samson_wind = 13;

int read_samson_labels(model& m, const std::string& line, int number) {
  std::vector<int>& elements = m.hmet_reader.samson_elements;
  // A label line replaces the list, so a file may change its columns part way through.
  elements.clear();
  std::string rest = line;
  if (!rest.empty() && rest[0] == '~') rest[0] = ' ';
  std::string token;
  while (next_token(rest, token) == 1) {
    int position = 0;
    // Words on the label line are skipped; only the whole numbers name elements.
    if (!whole_token_int(token, position)) continue;
    // The strict rising order rules out duplicates, and lets parse_samson_data stop at the first
    // position beyond the wind. The limit of 21 fits the 22-entry tables of samson_record.
    if (position < 1 || position > 21 || (!elements.empty() && position <= elements.back())) {
      samson_error(m, number, format_text("the label line: element position %s is not one of 1 to 21 in rising order",
                                       token.c_str()));
      return -1;
    }
    elements.push_back(position);
  }
  static const int needed[7] = {samson_global, samson_direct, samson_cover, samson_temp,
                                samson_rh,     samson_pressure, samson_wind};
  static const char* const needed_names[7] = {"global horizontal radiation", "direct normal radiation",
                                              "total sky cover", "dry-bulb temperature", "relative humidity",
                                              "station pressure", "wind speed"};
  // An element not listed would never be set in samson_record, and read_samson would take its
  // starting 0 as a real value.
  for (int k = 0; k < 7; ++k) {
    bool listed = false;
    for (int e : elements) listed = listed || e == needed[k];
    if (!listed) {
      samson_error(m, number, format_text("the label line: element %d (%s) is not listed", needed[k], needed_names[k]));
      return -1;
    }
  }
  return 0;
}

// One hour of the SAMSON form. The tables are indexed directly by element position, so slot 0 is
// unused, and positions after the wind speed are not filled.
struct samson_record {
  int date[4] = {0, 0, 0, 0};
  double value[22] = {};    // by element position
  bool missing[22] = {};
};

// A value made only of nines (sign and decimal point aside), at least
// `digits` of them: the fill of a missing value.
bool all_nines(const std::string& text, std::size_t digits) {
  std::size_t nines = 0;
  for (char c : text) {
    if (c == '9') {
      ++nines;
    } else if (c != '-' && c != '+' && c != '.') {
      return false;
    }
  }
  // The least number of nines keeps real values apart from fills: a humidity of 99 with digits 3
  // is a value, while 999 is missing.
  return nines >= digits;
}

bool is_flag_pair(const std::string& text, std::size_t at) {
  // The pair must be the end of the text: for "0123A7" with at = 4, the letter is A and the digit
  // 7.
  if (text.size() != at + 2) return false;
  const char source = text[at];
  return ((source >= 'A' && source <= 'H') || source == '?') && std::isdigit(static_cast<unsigned char>(text[at + 1]));
}

// The rule a value of element e (as stored) breaks, or null; elements the
// reader does not use have none.
const char* samson_value_rule(int e, double v) {
  // The limits are in the file's own units, degrees C, mbar and m/s, which read_samson passes on
  // without conversion.
  switch (e) {
    case samson_global:
    case samson_direct: return v < radiation_offset_floor ? radiation_rule : nullptr;
    case samson_cover: return v >= 0.0 && v <= 10.0 ? nullptr : "a sky cover lies between 0 and 10 tenths";
    case samson_temp:
      return v > -273.15 && v < 100.0 ? nullptr
                                      : "an air temperature lies above absolute zero (-273.15 C) and below 100 C";
    case samson_rh: return v >= 0.0 && v <= 100.0 ? nullptr : "a relative humidity lies between 0 and 100 per cent";
    case samson_pressure:
      return v > 0.0 && v <= 1355.0 ? nullptr : "a pressure lies above 0 and at most 1355 mbar";
    case samson_wind: return v >= 0.0 && v <= 130.0 ? nullptr : "a wind speed lies between 0 and 130 m/s";
    default: return nullptr;
  }
}

int parse_samson_data(const model& m, std::string line, int number, samson_record& r) {
  std::string token;
  int field = 0;
  static const char* const date_names[4] = {"year", "month", "day", "hour"};
  for (int k = 0; k < 4; ++k) {
    ++field;
    if (next_token(line, token) != 1 || !whole_token_int(token, r.date[k])) {
      samson_error(m, number, format_text("field %d (the %s)", field, date_names[k]));
      return -1;
    }
  }
  // Two-digit years belong to the 1900s: 61 becomes 1961. This must come before the date check,
  // which would take 61 as a year of its own.
  if (r.date[0] >= 0 && r.date[0] < 100) r.date[0] += 1900;
  if (!valid_date(r.date[0], r.date[1], 1, 0) || r.date[2] < 1 || r.date[2] > days_in_month(r.date[0], r.date[1]) ||
      r.date[3] < 0 || r.date[3] > 24) {
    samson_error(m, number, format_text("fields 1-4: %d/%d/%d hour %d is not a date", r.date[1], r.date[2], r.date[0],
                                     r.date[3]));
    return -1;
  }
  // Read only to step over its column; the value is not used.
  int indicator = 0;
  ++field;
  if (next_token(line, token) != 1 || !whole_token_int(token, indicator)) {
    samson_error(m, number, format_text("field %d (the observation indicator)", field));
    return -1;
  }
  for (int e : m.hmet_reader.samson_elements) {
    // The list rises, so nothing after the wind is needed and the rest of the line is left unread.
    if (e > samson_wind) break;
    ++field;
    if (next_token(line, token) != 1) {
      samson_error(m, number, format_text("field %d (element %d) is missing", field, e));
      return -1;
    }
    if (e <= 5) {
      // Radiation carries its source and uncertainty flags, glued to the
      // value or as the next token.
      if (token.size() > 2 && is_flag_pair(token, token.size() - 2)) {
        // Cuts the glued flags off, so that "0123A7" leaves "0123" for the number check. The size
        // test before it makes sure that a value remains.
        token.resize(token.size() - 2);
      } else {
        std::string flags;
        // Separate flags must be taken off the line here, or the next element would be read from
        // them.
        if (next_token(line, flags) != 1 || !is_flag_pair(flags, 0)) {
          samson_error(m, number, format_text("field %d (element %d): the radiation value has no flag pair such as "
                                           "\"A7\" or \"?0\"",
                                           field, e));
          return -1;
        }
      }
    }
    double value = 0.0;
    if (!whole_token_double(token, value)) {
      samson_error(m, number, format_text("field %d (element %d): \"%s\" is not a number", field, e, token.c_str()));
      return -1;
    }
    // The number of nines that means missing depends on the element: a pressure of 999 mbar is
    // real, so pressure and radiation need four, while sky cover is at most 10 and two are enough.
    std::size_t fill_digits = 3;
    if (e == samson_global || e == samson_direct || e == samson_pressure) fill_digits = 4;
    if (e == samson_cover) fill_digits = 2;
    r.value[e] = value;
    // Judged on the text and not on the number, so the count of written digits matters. A missing
    // value then skips the range rule, which its nines would break.
    r.missing[e] = all_nines(token, fill_digits);
    const char* rule = r.missing[e] ? nullptr : samson_value_rule(e, value);
    if (rule != nullptr) {
      samson_error(m, number, format_text("field %d (element %d) is %s; %s", field, e, token.c_str(), rule));
      return -1;
    }
  }
  return 0;
}

// The next data line: 1 with its record, 0 at the end, -1 after an error.
// Header and label lines on the way are read.
int next_samson_record(model& m, samson_record& r) {
  hmet_reader_state& st = m.hmet_reader;
  std::string line;
  while (next_data_line(m.hmet_file, line, st.line)) {
    // An empty element list means that no labels have been read yet, so the file must still be at
    // its station header.
    const bool first_line = st.samson_elements.empty();
    if (is_samson_header(line)) {
      if (read_samson_header(m, line, st.line) != 0) return -1;
      if (!next_data_line(m.hmet_file, line, st.line)) break;
      // After a header the first label line is required; at a later header it may be left out, and
      // the line is then parsed as data with the list already known.
      if (first_line || is_samson_label(line)) {
        if (read_samson_labels(m, line, st.line) != 0) return -1;
        continue;
      }
    } else if (first_line) {
      samson_error(m, st.line, "the station header: the file must begin with a line of ~ and the station number");
      return -1;
    } else if (is_samson_label(line)) {
      if (read_samson_labels(m, line, st.line) != 0) return -1;
      continue;
    }
    // Cleared for each line, so that no value or missing flag of the last hour remains.
    r = samson_record{};
    return parse_samson_data(m, line, st.line, r) == 0 ? 1 : -1;
  }
  return 0;
}

int count_samson(model& m) {
  samson_record r;
  int records = 0;
  // Set again from the header that this pass reads.
  m.hmet_station.clear();
  for (;;) {
    const int got = next_samson_record(m, r);
    if (got < 0) return -1;
    if (got == 0) break;
    if (!count_record(m, r.date, m.hmet_reader.line, records)) return -1;
    for (const int e : {samson_global, samson_direct})
      if (!r.missing[e] && radiation_offset(r.value[e])) ++m.hmet_reader.negative_radiation;
  }
  return finish_count(m, records, nullptr);
}

int read_samson(model& m) {
  hmet_reader_state& st = m.hmet_reader;
  samson_record r;
  if (next_samson_record(m, r) != 1) return -1;
  const std::size_t hour = static_cast<std::size_t>(r.date[3] % 24);
  // For radiation and temperature: a missing value takes the one kept for the same hour of the
  // day, and a valid one replaces it for the days to come.
  const auto same_hour = [&](int e, std::array<double, 24>& table) {
    if (r.missing[e]) {
      ++m.hmet_missing_count;
    } else {
      table[hour] = r.value[e];
    }
    return table[hour];
  };
  // For cover, humidity, pressure and wind: a missing value takes the last valid one of any hour.
  // Humidity is treated differently in the text form, which goes by the hour of the day.
  const auto last_valid = [&](int e, double& last) {
    if (r.missing[e]) {
      ++m.hmet_missing_count;
    } else {
      last = r.value[e];
    }
    return last;
  };
  const double global = radiation_taken(m, same_hour(samson_global, st.day_global));
  const double direct = radiation_taken(m, same_hour(samson_direct, st.day_direct));
  m.air_temp = same_hour(samson_temp, st.day_temp);
  // The cover is kept in tenths and divided only here, so a carried value is not scaled twice.
  m.hmet_cloud = last_valid(samson_cover, st.last_cloud) / 10.0;
  m.hmet_rh = last_valid(samson_rh, st.last_rh);
  m.hmet_pressure = last_valid(samson_pressure, st.last_pressure);
  m.hmet_wind = last_valid(samson_wind, st.last_wind);
  m.hmet_direct_rad = direct;
  // The direct value is the beam at normal incidence, which can exceed the
  // global value on the horizontal when the sun is low: no negative diffuse.
  m.hmet_diffuse_rad = global > direct ? global - direct : 0.0;
  set_date(m.hmet_date, r.date[0], r.date[1], r.date[2], r.date[3]);
  return 1;
}

// --- Temperatures by elevation ----------------------------------------------

// One line of the orographic temperature file: 0 with its date and
// temperature, -1 after an error.
int read_orographic_line(model& m, int date[4], double& temp) {
  hmet_reader_state& st = m.hmet_reader;
  file_object& f = m.orog_temp_file;
  std::string line;
  // A file that is not open is treated like one that has ended: either way there is no temperature
  // for this hour of weather.
  if (f.file == nullptr || !next_data_line(f, line, st.orog_line)) {
    weather_error_text(format_text("\nThe orographic temperature file %s ends at line %d, before the weather data.\n"
                                   "It needs one line for each hour of weather.  WADRO terminating.\n\n",
                                   m.hmet_orog_gages_file.c_str(), st.orog_line));
    raise_4000();
    return -1;
  }
  std::string token;
  static const char* const names[5] = {"year", "month", "day", "hour", "temperature"};
  for (int k = 0; k < 5; ++k) {
    const bool found = next_token(line, token) == 1;
    // The first four fields must be whole numbers and the fifth any number; the test on found
    // keeps an old token from being read again when the line is short.
    const bool ok = found && (k < 4 ? whole_token_int(token, date[k]) : whole_token_double(token, temp));
    if (!ok) {
      const std::string what = found ? format_text("\"%s\" is not %s", token.c_str(),
                                                   k < 4 ? "a whole number" : "a number")
                                     : std::string("the line ends before it");
      weather_error_text(format_text("\nError: Problem encountered in the orographic temperature file %s, line %d, "
                                     "field %d (the %s): %s.\nEach line holds year, month, day, hour (integers) and "
                                     "the temperature in degrees C.\n\n",
                                     m.hmet_orog_gages_file.c_str(), st.orog_line, k + 1, names[k], what.c_str()));
      raise_4000();
      return -1;
    }
  }
  // A further number, as a decimal comma would leave behind, is refused, because the temperature
  // before it would then have lost its decimals.
  if (std::string extra; number_after_values(line, extra)) {
    weather_error_text(format_text("\nError: orographic temperature file %s (card HMET_OROG_GAGES), line %d: the "
                                   "number \"%s\" follows the temperature %s.\n",
                                   m.hmet_orog_gages_file.c_str(), st.orog_line, extra.c_str(),
                                   decimal_comma_hint().c_str()));
    raise_4000();
    return -1;
  }
  // Below -998 marks a missing temperature.
  if (temp >= -998.0 && !(temp > -273.15 && temp < 100.0)) {
    // token still holds the last field read, so the message shows the temperature as it is written
    // in the file.
    weather_error_text(format_text("\nError: orographic temperature file %s (card HMET_OROG_GAGES), line %d: the "
                                   "temperature is %s; an air temperature lies above absolute zero (-273.15 C) and "
                                   "below 100 C (a value below -998 marks a missing one).\n",
                                   m.hmet_orog_gages_file.c_str(), st.orog_line, token.c_str()));
    raise_4000();
    return -1;
  }
  return 0;
}

// Shifts the temperature history and, with the orographic options, gives
// every cell its temperature by elevation. False after an error.
bool apply_elevation_temperatures(model& m) {
  int orog_date[4] = {0, 0, 0, 0};
  double orog_temp = 0.0;
  if (m.hmet_orog_gages == 1) {
    // One line is taken every hour, even when the temperatures are not spread over the cells, so
    // that the file stays in step with the weather.
    if (read_orographic_line(m, orog_date, orog_temp) != 0) return false;
    if (orog_temp < -998.0) weather_error_text("\nHave an Issue with the Orographic Temperature!!!");
  }
  // The station's history is kept up whether or not the elevation option is on, so this stands
  // before the early return.
  shift_history(m.hmet_temp_history, 1, m.air_temp);
  if (!m.orogvar_hmet) return true;
  const int n = m.num_cells;
  checked_array<double>& temps = m.hmet_grids[hmet_temperature_grid];
  if (!ensure_grid(temps, n)) return false;
  // The height the lapse rate is measured from: the given gage elevation, or the mean cell
  // elevation from prepare_orographic when none above 0 is set. With two gages it is replaced
  // below by the station's own elevation.
  double base_elev = m.orog_gage_elev > 1e-16 ? m.orog_gage_elev : m.default_gage_elev;
  if (m.hmet_orog_gages == 1) {
    bool same_time = true;
    for (int k = 0; k < 4; ++k) same_time = same_time && orog_date[k] == m.hmet_date[k];
    // Only a warning at this point; the counting pass has compared every hour of the two files and
    // refused a mismatch.
    if (!same_time) weather_error_text("\nHave an Issue with the correct time using the Orographic Temperature File");
    // In kilometres, as the lapse rate is in degrees per kilometre. prepare_orographic has refused
    // equal elevations, so the division below has a divisor other than 0.
    const double rise_km = (m.orog_upper_gage_elev - m.orog_station_elev) / 1000.0;
    // A missing upper-gage temperature keeps the lapse rate of the hour
    // before; the history takes the temperature that rate gives there.
    if (orog_temp < -998.0) {
      // With 10 C at the station, a kept rate of -6 and a rise of 0.5 km, the upper gage is given
      // 7 C.
      orog_temp = m.air_temp + m.orog_lapse_rate * rise_km;
    } else {
      // The same figures the other way round: (7 - 10) / 0.5 = -6 degrees per kilometre. The rate
      // stays in the model for a later hour whose upper temperature is missing.
      m.orog_lapse_rate = (orog_temp - m.air_temp) / rise_km;
    }
    shift_history(m.hmet_temp_history, 2, orog_temp);
    base_elev = m.orog_station_elev;
  }
  const std::size_t elevations = m.elev.size();
  for (int i = 1; i <= n; ++i) {
    // A cell beyond the end of the elevation table is put at the base height, so it gets the
    // station temperature unchanged.
    const double elev = static_cast<std::size_t>(i) < elevations ? m.elev[static_cast<std::size_t>(i)] : base_elev;
    // A cell 800 m above the base at -6.5 degrees per kilometre is 5.2 degrees colder: 10 C
    // becomes 4.8 C.
    temps[i] = (elev - base_elev) / 1000.0 * m.orog_lapse_rate + m.air_temp;
  }
  return true;
}

// Start-up checks of the orographic settings. False after an error.
bool prepare_orographic(model& m) {
  if (m.hmet_orog_gages == 1) m.hmet_reader.orog_line = 3;  // the three header lines are read
  if (!m.orogvar_hmet) return true;
  const int n = m.num_cells;
  // The table is numbered from 1, so it must be longer than n for cell n to exist.
  if (n > 0 && m.elev.size() > static_cast<std::size_t>(n)) {
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) sum += m.elev[static_cast<std::size_t>(i)];
    m.default_gage_elev = sum / n;
  }
  if (m.hmet_orog_gages == 1) {
    static const char* const names[2] = {"weather station", "upper gage"};
    const double elevations[2] = {m.orog_station_elev, m.orog_upper_gage_elev};
    for (int k = 0; k < 2; ++k) {
      // Passes only what lies inside the range, so an elevation that is not a number is refused as
      // well.
      if (elevations[k] >= -1000.0 && elevations[k] <= 10000.0) continue;
      weather_error_text(format_text("\nError: orographic temperature file %s (card HMET_OROG_GAGES), line 2: the "
                                     "elevation of the %s is %g m; an elevation lies between -1000 and 10000 m.\n",
                                     m.hmet_orog_gages_file.c_str(), names[k], elevations[k]));
      raise_4000();
      return false;
    }
  }
  // The two elevations are a divisor in apply_elevation_temperatures, so equal ones are stopped
  // here before any hour is read.
  if (m.hmet_orog_gages == 1 && !(std::fabs(m.orog_upper_gage_elev - m.orog_station_elev) > 1e-9)) {
    weather_error_text(format_text("\nThe orographic temperature file %s gives both gages the elevation %lf m: "
                                   "the lapse rate between them cannot be found.\nWADRO terminating.\n\n",
                                   m.hmet_orog_gages_file.c_str(), m.orog_station_elev));
    raise_4000();
    return false;
  }
  return true;
}

int count_records(model& m) {
  // Starts from a clean state, so carried values, maps and line numbers of an earlier file cannot
  // reach this one.
  m.hmet_reader = hmet_reader_state{};
  // Counts as success here, while read_hmet_record returns -1 without a file in the reading modes.
  if (m.hmet_file.file == nullptr) return 0;  // no weather file: nothing to count
  if (const std::string why = not_a_regular_file(m.hmet_file.name); !why.empty()) {
    weather_error_text(format_text("\nError: %s is %s, not a file of weather records.\n",
                                   weather_file_label(m).c_str(), why.c_str()));
    raise_4000();
    return -1;
  }
  if (!prepare_orographic(m)) return -1;
  // The orographic file is read beside the weather records, one line per
  // hour, and then put back where its data begin.
  hmet_reader_state& st = m.hmet_reader;
  // Remembers where the orographic data begin. -1 stands for no such file, or a position that
  // cannot be told, and turns the side-by-side check off.
  const long orog_start = m.hmet_orog_gages == 1 && m.orog_temp_file.file != nullptr
                              ? std::ftell(m.orog_temp_file.file)
                              : -1L;
  const int orog_start_line = st.orog_line;
  st.check_orographic = orog_start >= 0;
  int result = 0;
  switch (form_of(m)) {
    case hmet_form::text: result = count_text(m); break;
    case hmet_form::ascii: result = count_ascii(m); break;
    case hmet_form::daily: result = count_daily(m); break;
    case hmet_form::samson: result = count_samson(m); break;
    case hmet_form::none:
      weather_error_text(format_text("\nThe hydrometeorology file %s has no format: give it with one of the cards "
                                     "HMET_TUL, HMET_ASCII, HMET_ASCII_PET, HMET_SURFAWAYS or HMET_SAMSON.\n\n",
                                     m.hmet_path.c_str()));
      raise_4000();
      return -1;
  }
  // Puts the weather file back to its start for the reading pass, with the line count to match.
  rewind_input(m.hmet_file);
  st.line = 0;
  // The file will be read from its header again, and an empty list is what makes
  // next_samson_record expect that header.
  st.samson_elements.clear();
  st.check_orographic = false;
  if (orog_start >= 0) {
    // Without this the first hour of the reading pass would find the orographic file already at
    // its end. The line number goes back with it, so later messages stay right.
    std::fseek(m.orog_temp_file.file, orog_start, SEEK_SET);
    st.orog_line = orog_start_line;
  }
  return result;
}

}  // namespace

// Compares the centre of a model cell with that of the grid cell chosen for it, as a check on the
// mapping. It only prints and returns false; it raises no code.
bool check_hmet_ascii_coords(int row, int col, double grid_west, double grid_north, double grid_size,
                             const ascii_grid_header& header, long long grid_row, long long grid_col) {
  double cell_x = 0.0;
  double cell_y = 0.0;
  cell_centre(grid_north, grid_west, grid_size, grid_size, row, col, cell_x, cell_y);
  const double size = header.cellsize;
  const double grid_x = header.xllcorner + (static_cast<double>(grid_col) + 0.5) * size;
  // Grid rows count from the north while the header gives the southern edge: with 10 rows of 100
  // from y = 0, row 0 has its centre at 1000 - 50 = 950.
  const double grid_y = header.yllcorner + header.nrows * size - (static_cast<double>(grid_row) + 0.5) * size;
  bool agree = true;
  // A point inside its grid cell is at most half a cell from the centre. The limit of 1.3 also
  // lets a model cell centre lie up to 0.8 of a grid cell beyond the edge when it is given the
  // edge column.
  if (std::fabs(cell_x - grid_x) > 1.3 * size) {
    weather_error_text("\nERROR!! in the conversion of X coordinates in the ASCII HMET");
    agree = false;
  }
  if (std::fabs(cell_y - grid_y) > 1.3 * size) {
    weather_error_text("\nERROR!! in the conversion of Y coordinates in the ASCII HMET");
    agree = false;
  }
  return agree;
}

// The counting mode goes its own way and leaves the elevation step out; all other modes deliver
// one hour.
int read_hmet_record(model& m) {
  if (m.hmet_mode == 1) return count_records(m);
  if (m.hmet_file.file == nullptr) return -1;
  int result = -1;
  switch (form_of(m)) {
    case hmet_form::text: result = read_text(m); break;
    case hmet_form::ascii: result = read_ascii(m); break;
    case hmet_form::daily: result = read_daily(m); break;
    case hmet_form::samson: result = read_samson(m); break;
    case hmet_form::none: return -1;
  }
  // The readers return 11, 1 or 0 on success, so only -1 may be taken as the end of the weather or
  // an error.
  if (result == -1) return -1;
  // Runs once per delivered hour and after the form reader, because it needs that hour's air
  // temperature and date. Its failure turns the hour into -1.
  if (!apply_elevation_temperatures(m)) return -1;
  return result;
}
