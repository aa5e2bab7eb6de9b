// The run's named time series: every input that varies in time by a user's
// table (pump rates, structure flows, point sources, boundary heads, the
// mapping tables' series index) takes its value here. Values between entries
// are interpolated linearly; outside the table the first or last value holds.
//
// The list belongs to the run: every run holds its own time_series_store,
// released with it, so the next run of the process starts clean. Reading,
// shifting and freeing happen on the main thread; lookups change nothing
// and may run from many threads at once.
#pragma once
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/file_object.h"
#include "core/owned_list.h"

struct time_series {
  std::vector<double> times;   // count entries from 0, Julian days (relative: elapsed days until shifted)
  std::vector<double> values;  // count entries from 0
  int relative = 0;            // 1 when the block's mode line says "RELATIVE"
  time_series* next = nullptr; // next series of the list
  std::string name;
  int count = 0;
};

// Maps the integer series numbers of the mapping tables to series.
struct ts_index_entry {
  int index = 0;
  time_series* series = nullptr;  // may be null
};

// The named series of one run, in reading order, and the series index of
// its mapping tables.
struct time_series_store : owned_list<time_series> {
  std::vector<ts_index_entry> index;  // the series index list, in order
  int index_read = 0;                 // 1 once the mapping table's series index was read
};

// --- Series files --------------------------------------------------------
// A series file holds blocks, each opened by a header line and closed by an
// end line, with anything between blocks skipped. The helpers below serve
// every reader of such a file.

// Reads lines until one begins with header: true when one did, false at the
// end of the file.
bool skip_to_series_block(file_object& f, const char* header);
// The same, counting the lines it reads into line_number.
bool skip_to_series_block(file_object& f, const char* header, int& line_number);
// Cuts a finite number ("%lf", a whole token) from text at pos; false when
// none is there.
bool scan_series_number(const std::string& text, std::size_t& pos, double& value);

// Kind of a line by its prefix: "END_TS" 3, "ABSOLUTE" 2, "RELATIVE" 1,
// "WADRO_TS" 0, anything else 4.
int ts_line_kind(const std::string& line);

// An empty series appended at the end of the list.
time_series* new_time_series(time_series_store& store);
// Appends an entry to the index list.
void add_ts_index_entry(time_series_store& store, int index, time_series* series);

// Reads every block of the file into the list. A file that cannot be read
// ("Error: Time series file not found [%s]\n"), one without any block, and
// a bad block (short or blank entry line, a value that is not a finite
// number, times going back, missing "END_TS") print their message, naming
// the file (and the line), and raise code 4000.
void read_time_series_file(time_series_store& store, const std::string& path);
// Reads the next block of an open file: 1 when a series was read, 0 when no
// further header was found (or the block was bad: see global_error.fatal).
// line_number counts the lines read so far, for the messages.
int read_next_time_series(time_series_store& store, file_object& f);
int read_next_time_series(time_series_store& store, file_object& f, int& line_number);
// Reads a block of n columns (rows "year month day hour minute v1 .. vn",
// one a line, while a line starts with a digit) from the current position
// into n absolute series named "%s_%04d" from base_name. Returns the first (the others follow through next), or null
// when n <= 0 or on an error (raised, code 4000). The file is left at the
// first line after the rows.
time_series* read_ts_block(time_series_store& store, file_object& f, int n, const std::string& base_name);

// The first series whose name begins with name (null for an empty name or
// when none does).
time_series* find_time_series(const time_series_store& store, const std::string& name);

// Adds start to every entry time of every relative series (once per run).
// A start on a whole minute and an entry of whole minutes give the Julian
// date of their sum in minutes: the same number as the instant's calendar
// form, so a series reads alike written relative or absolute.
void shift_relative_time_series(time_series_store& store, double start);

// Frees every series and the index list (index_read back to 0).
void free_time_series_list(time_series_store& store);

// --- Lookups -----------------------------------------------------------

// Result of a lookup that prints nothing (safe in parallel loops).
enum ts_status { ts_ok = 0, ts_missing = 1, ts_no_entries = 2, ts_unknown_index = 3 };
struct ts_lookup {
  double value = 0.0;
  int status = ts_ok;
  const time_series* series = nullptr;  // the series asked for (null when missing)
  int index = 0;                        // the index asked for (index lookups)
};
ts_lookup time_series_lookup(double t, const time_series* ts);
ts_lookup ts_index_lookup(const time_series_store& store, int index, double t);
// Prints the message of a failed lookup, sets code 4000 and reports it;
// nothing for ts_ok.
void report_ts_lookup(const ts_lookup& r);

// Serial lookups: the value, or 0 after report_ts_lookup. Not for parallel
// loops: use the two above with ts_error_list there.
double time_series_value(double t, const time_series* ts);
double get_ts_value_by_index(const time_series_store& store, int index, double t);

// Failed lookups of a parallel loop, kept under the loop's iteration number;
// report() raises the one of the lowest iteration (the serial loop's first)
// after the loop.
class ts_error_list {
 public:
  // Thread-safe; ignores successful lookups.
  void add(long iteration, const ts_lookup& r);
  bool empty() const;
  // Reports the kept failure (if any) and clears the list.
  void report();

 private:
  mutable std::mutex lock_;
  bool have_ = false;
  long iteration_ = 0;
  ts_lookup first_;
};
