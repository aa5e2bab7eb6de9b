#include "core/time_series.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/errors.h"
#include "core/julian.h"
#include "core/text_format.h"
#include "core/text_reader.h"

namespace {

// Minutes per day: entry times are whole minutes.
constexpr double minutes_per_day = 1440.0;

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The white-space separated token of text at pos: its start and end.
// A number must be the whole token: "1.0" is no int and "1.0x" no value.
// A comma separates nothing here, so a decimal comma ("0,5") stays in its
// token and is refused as no number.
bool cut_series_token(const std::string& text, std::size_t pos, std::size_t& start, std::size_t& end) {
  start = pos;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  end = start;
  while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
  return end > start;
}

// Cuts an int ("%d") from text at pos; false when none is there.
bool scan_int(const std::string& text, std::size_t& pos, int& value) {
  std::size_t start = 0, end = 0;
  if (!cut_series_token(text, pos, start, end)) return false;
  if (!whole_int(std::string_view(text).substr(start, end - start), value)) return false;
  pos = end;
  return true;
}

// A calendar date and time of day that julian_date takes as written.
bool valid_calendar_time(const int f[5]) {
  const int year = f[0];
  const int month = f[1];
  if (year < 0 || year > 9999 || month < 1 || month > 12) return false;
  return f[2] >= 1 && f[2] <= days_in_month(year, month) && f[3] >= 0 && f[3] <= 24 && f[4] >= 0 && f[4] <= 59;
}

// "year month day hour minute" at the front of line, as the entry's time:
// an absolute (calendar) time must be a valid date and time of day and
// gives the Julian date of the instant (0 seconds); a relative one is an
// elapsed time, taken as read, and gives its days since the start (the
// Julian date of its fields minus that of five zeros). Both are counted in
// whole minutes first, in integers, so that the relative form shifted to a
// start on a whole minute is the very number its calendar form reads as
// (see shift_relative_time_series).
enum entry_time_result { time_ok, time_unreadable, time_invalid };
entry_time_result scan_entry_time(const std::string& line, std::size_t& pos, double& time, bool calendar) {
  int f[5];
  for (int& v : f) {
    if (!scan_int(line, pos, v)) return time_unreadable;
  }
  if (calendar && !valid_calendar_time(f)) return time_invalid;
  const long long minute = julian_minute(f[0], f[1], f[2], f[3], f[4]);
  if (calendar) {
    time = julian_date_of_minute(minute);
  } else {
    time = static_cast<double>(minute - julian_minute(0, 0, 0, 0, 0)) / minutes_per_day;
  }
  return time_ok;
}

// The whole minutes that days stands for, when it is a whole number of
// minutes as the readers write one (minutes / 1440).
bool whole_minutes(double days, long long& minutes) {
  const double m = days * minutes_per_day;
  if (!(std::fabs(m) < 1.0e15)) return false;
  minutes = std::llround(m);
  return static_cast<double>(minutes) / minutes_per_day == days;
}

void print_invalid_time(const std::string& place, const char* what, std::size_t number, const std::string& name,
                        const std::string& line) {
  std::printf("Error: %s%s %zu of time series [%s] gives no valid date and time: \"%s\"\n", place.c_str(), what, number,
              name.c_str(), line.c_str());
}

// "time series file a.ts, line 7: " for the messages of an entry line.
std::string series_line_place(const file_object& f, int line) {
  if (f.name.empty()) return "";
  return format_text("time series file %s, line %d: ", f.name.c_str(), line);
}

// Entry times must not go back; else the series' message and code 4000.
bool check_order(const time_series& ts) {
  for (int i = 1; i < ts.count; ++i) {
    if (ts.times[static_cast<std::size_t>(i)] < ts.times[static_cast<std::size_t>(i) - 1]) {
      std::printf("Error: something is really messed up with your time series [%s].\n", ts.name.c_str());
      std::printf("Entry %d lies before entry %d: the times of a series must not decrease.\n", i + 1, i);
      raise_4000();
      return false;
    }
  }
  return true;
}

void trim_blanks(std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, first);
}

}  // namespace

bool scan_series_number(const std::string& text, std::size_t& pos, double& value) {
  std::size_t start = 0, end = 0;
  if (!cut_series_token(text, pos, start, end)) return false;
  if (!whole_double(std::string_view(text).substr(start, end - start), value)) return false;
  pos = end;
  return true;
}

bool skip_to_series_block(file_object& f, const char* header) {
  int lines = 0;
  return skip_to_series_block(f, header, lines);
}

bool skip_to_series_block(file_object& f, const char* header, int& line_number) {
  std::string line;
  while (read_input_line(line, f)) {
    ++line_number;
    if (starts_with(line, header)) return true;
  }
  return false;
}

int ts_line_kind(const std::string& line) {
  if (starts_with(line, "END_TS")) return 3;
  if (starts_with(line, "ABSOLUTE")) return 2;
  if (starts_with(line, "RELATIVE")) return 1;
  if (starts_with(line, "WADRO_TS")) return 0;
  return 4;
}

time_series* new_time_series(time_series_store& store) { return store.append(); }

void add_ts_index_entry(time_series_store& store, int index, time_series* series) {
  store.index.push_back({index, series});
}

int read_next_time_series(time_series_store& store, file_object& f) {
  int lines = 0;
  return read_next_time_series(store, f, lines);
}

int read_next_time_series(time_series_store& store, file_object& f, int& line_number) {
  if (!skip_to_series_block(f, "WADRO_TS", line_number)) return 0;

  time_series* ts = new_time_series(store);
  std::string name_line;
  std::string mode_line;
  const bool have_name = read_input_line(name_line, f) != 0;
  const bool have_mode = have_name && read_input_line(mode_line, f) != 0;
  line_number += (have_name ? 1 : 0) + (have_mode ? 1 : 0);
  trim_blanks(name_line);
  trim_quotes(name_line);
  ts->name = name_line;
  ts->relative = (have_mode && ts_line_kind(mode_line) == 1) ? 1 : 0;

  std::string line;
  bool ended = false;
  if (have_mode) {
    while (read_input_line(line, f)) {
      ++line_number;
      if (ts_line_kind(line) == 3) {
        ended = true;
        break;
      }
      std::size_t pos = 0;
      double time = 0.0;
      double value = 0.0;
      const entry_time_result when = scan_entry_time(line, pos, time, ts->relative == 0);
      if (when == time_invalid) {
        print_invalid_time(series_line_place(f, line_number), "entry", static_cast<std::size_t>(ts->count) + 1, ts->name,
                           line);
        raise_4000();
        return 0;
      }
      if (when != time_ok || !scan_series_number(line, pos, value)) {
        std::printf("Error: %sentry %d of time series [%s] is not \"year month day hour minute value\": \"%s\"\n",
                    series_line_place(f, line_number).c_str(), ts->count + 1, ts->name.c_str(), line.c_str());
        raise_4000();
        return 0;
      }
      if (std::string extra; number_after_values(std::string_view(line).substr(pos), extra)) {
        std::printf("Error: %sentry %d of time series [%s] holds the number \"%s\" after its value %s\n",
                    series_line_place(f, line_number).c_str(), ts->count + 1, ts->name.c_str(), extra.c_str(),
                    decimal_comma_hint().c_str());
        raise_4000();
        return 0;
      }
      ts->times.push_back(time);
      ts->values.push_back(value);
      ts->count = static_cast<int>(ts->times.size());
    }
  }
  if (!ended) {
    std::printf("Error: %stime series [%s] ends without its END_TS line\n",
                f.name.empty() ? "" : ("time series file " + f.name + ": ").c_str(), ts->name.c_str());
    raise_4000();
    return 0;
  }
  if (!check_order(*ts)) return 0;
  std::printf("Read time series %s\n", ts->name.c_str());
  return 1;
}

void read_time_series_file(time_series_store& store, const std::string& path) {
  file_object f;
  // A file that cannot be read (missing, a directory) would leave every
  // series it should hold to be missed later, in the words of whichever
  // input looks for it: refused here, naming it.
  if (!file_open(f, path, "r") || !not_a_regular_file(f.name).empty()) {
    file_close(f);
    std::printf("Error: Time series file not found [%s]\n", path.c_str());
    std::printf("The TIME_SERIES_FILE card names a file that cannot be read as a time series file.\n");
    raise_4000();
    return;
  }
  int read = 0;
  int lines = 0;
  while (read_next_time_series(store, f, lines)) ++read;
  if (read == 0 && !global_error.fatal) {
    std::printf("Error: the time series file %s (card TIME_SERIES_FILE) holds no time series (no WADRO_TS line).\n",
                path.c_str());
    raise_4000();
  }
  if (!global_error.fatal) std::printf("%d time series read from file %s\n", read, path.c_str());
  file_close_checked(f);
}

time_series* read_ts_block(time_series_store& store, file_object& f, int n, const std::string& base_name) {
  if (n <= 0 || f.file == nullptr) return nullptr;
  std::vector<double> times;
  std::vector<std::vector<double>> columns(static_cast<std::size_t>(n));
  std::string line;
  for (;;) {
    const long position = std::ftell(f.file);
    if (!read_whole_input_line(line, f)) break;
    if (ts_line_kind(line) == 3 || line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) {
      if (position >= 0) std::fseek(f.file, position, SEEK_SET);
      break;
    }
    std::size_t pos = 0;
    double time = 0.0;
    const entry_time_result when = scan_entry_time(line, pos, time, true);
    const std::string place = f.name.empty() ? std::string() : "file " + f.name + ": ";
    if (when == time_invalid) {
      print_invalid_time(place, "row", times.size() + 1, base_name, line);
      raise_4000();
      return nullptr;
    }
    bool complete = when == time_ok;
    for (int j = 0; complete && j < n; ++j) {
      double value = 0.0;
      complete = scan_series_number(line, pos, value);
      columns[static_cast<std::size_t>(j)].push_back(value);
    }
    // A comma separates nothing here: "0,02" (a decimal comma) is no value.
    std::string extra;
    if (!complete || number_after_values(std::string_view(line).substr(pos), extra)) {
      std::printf("Error: %srow %zu of the time series block %s does not hold a date and %d values: \"%s\" %s\n",
                  place.c_str(), times.size() + 1, base_name.c_str(), n, line.c_str(), decimal_comma_hint().c_str());
      raise_4000();
      return nullptr;
    }
    times.push_back(time);
  }

  time_series* first = nullptr;
  for (int j = 0; j < n; ++j) {
    time_series* ts = new_time_series(store);
    if (first == nullptr) first = ts;
    ts->name = base_name + format_text("_%04d", j);
    ts->times = times;
    ts->values = std::move(columns[static_cast<std::size_t>(j)]);
    ts->count = static_cast<int>(times.size());
  }
  if (!check_order(*first)) return nullptr;
  return first;
}

time_series* find_time_series(const time_series_store& store, const std::string& name) {
  if (name.empty()) return nullptr;
  for (time_series* ts = store.head; ts != nullptr; ts = ts->next) {
    if (ts->name.size() >= name.size() && ts->name.compare(0, name.size(), name) == 0) return ts;
  }
  return nullptr;
}

void shift_relative_time_series(time_series_store& store, double start) {
  // On a start at a whole minute, an entry of whole minutes becomes the
  // Julian date of the start's minute plus its own, counted in integers:
  // the same double as the calendar form of that instant, so a series gives
  // the same values written relative or absolute. A plain sum of the two
  // doubles can miss it by a rounding. Anything between whole minutes is
  // simply added.
  const bool in_range = std::fabs(start) < 1.0e11;
  const long long start_minute = in_range ? std::llround(start * minutes_per_day) : 0;
  const bool start_whole = in_range && julian_date_of_minute(start_minute) == start;
  for (time_series* ts = store.head; ts != nullptr; ts = ts->next) {
    if (ts->relative != 1) continue;
    for (double& t : ts->times) {
      long long minutes = 0;
      if (start_whole && whole_minutes(t, minutes)) {
        t = julian_date_of_minute(start_minute + minutes);
      } else {
        t += start;
      }
    }
  }
}

void free_time_series_list(time_series_store& store) { store = time_series_store{}; }

ts_lookup time_series_lookup(double t, const time_series* ts) {
  ts_lookup r;
  r.series = ts;
  if (ts == nullptr) {
    r.status = ts_missing;
    return r;
  }
  const int n = std::min<int>(ts->count, static_cast<int>(std::min(ts->times.size(), ts->values.size())));
  if (n <= 0) {
    r.status = ts_no_entries;
    return r;
  }
  const double* times = ts->times.data();
  const double* values = ts->values.data();
  // Outside the table the end values hold (a NaN time takes the first).
  if (n == 1 || !(t > times[0])) {
    r.value = values[0];
    return r;
  }
  if (t >= times[n - 1]) {
    r.value = values[n - 1];
    return r;
  }
  // times[i] <= t < times[i + 1]; the interval has a positive length.
  const int i = static_cast<int>(std::upper_bound(times, times + n, t) - times) - 1;
  const double f = (t - times[i]) / (times[i + 1] - times[i]);
  r.value = (1.0 - f) * values[i] + f * values[i + 1];
  return r;
}

ts_lookup ts_index_lookup(const time_series_store& store, int index, double t) {
  for (const ts_index_entry& e : store.index) {
    if (e.index == index) {
      ts_lookup r = time_series_lookup(t, e.series);
      r.index = index;
      return r;
    }
  }
  ts_lookup r;
  r.status = ts_unknown_index;
  r.index = index;
  return r;
}

void report_ts_lookup(const ts_lookup& r) {
  switch (r.status) {
    case ts_missing:
      std::printf("Error: attempting to extract a value from a time series that does not exist.\n");
      break;
    case ts_no_entries:
      std::printf("Error: attempting to extract a value from a time series [%s] with no entries.\n",
                  r.series != nullptr ? r.series->name.c_str() : "");
      break;
    case ts_unknown_index:
      std::printf(
          "Error: attempting to extract a value from an unknown time series in the time series table.    Check the "
          "mapping table file (.cmt). The specified time series index is %d, but the \nindex is not found in the "
          "time series index table.\n",
          r.index);
      break;
    default:
      return;
  }
  raise_4000();
}

double time_series_value(double t, const time_series* ts) {
  const ts_lookup r = time_series_lookup(t, ts);
  if (r.status != ts_ok) {
    report_ts_lookup(r);
    return 0.0;
  }
  return r.value;
}

double get_ts_value_by_index(const time_series_store& store, int index, double t) {
  const ts_lookup r = ts_index_lookup(store, index, t);
  if (r.status != ts_ok) {
    report_ts_lookup(r);
    return 0.0;
  }
  return r.value;
}

void ts_error_list::add(long iteration, const ts_lookup& r) {
  if (r.status == ts_ok) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (!have_ || iteration < iteration_) {
    have_ = true;
    iteration_ = iteration;
    first_ = r;
  }
}

bool ts_error_list::empty() const {
  std::lock_guard<std::mutex> guard(lock_);
  return !have_;
}

void ts_error_list::report() {
  ts_lookup r;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!have_) return;
    r = first_;
    have_ = false;
  }
  report_ts_lookup(r);
}
