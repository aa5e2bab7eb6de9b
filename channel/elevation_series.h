// Elevation series: named tables of values against a level (a structure's
// discharge against its upstream stage, a pump's rate against a depth),
// read from the ELEV_SERIES_FILE file into the run's list.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/file_object.h"
#include "core/owned_list.h"

// One named series of the list.
struct elevation_series {
  std::string name;
  elevation_series* next = nullptr;  // next series of the list
  std::vector<double> levels;        // ascending
  std::vector<double> values;
  int count = 0;                     // pairs
};

// The elevation series of one run in reading order, released with it.
struct elevation_series_store : owned_list<elevation_series> {};

// Appends an empty series at the end of the list and returns it.
elevation_series* new_elevation_series(elevation_series_store& store);
// Reads the next "WADRO_ES" block of the open file into the list: 1 when a
// block was read, 0 at the end of the file or after a bad block (its message
// printed, code 4000 reported, the list unchanged). A block is bad when a
// line before its "END_ES" is blank or not "level value", when it has no
// "END_ES", or when its levels do not rise strictly.
int read_elevation_series(elevation_series_store& store, file_object& f);
// Reads every series of the file (ELEV_SERIES_FILE card, read when the card
// is met) and prints how many; the reading stops at a bad block, without the
// count. The messages name the file and the line. A file that does not open
// prints its message and adds nothing (no error code); a directory or other
// input that is not a regular file, and a file without any "WADRO_ES" block,
// are refused (message, code 4000 reported).
void read_elevation_series_file(elevation_series_store& store, const std::string& file_name);

// The series named name: the one whose name is exactly name, else the first
// in list order whose name begins with it; null for an empty name or none.
const elevation_series* find_elevation_series(const elevation_series_store& store, const std::string& name);

// Linear lookup of the value at level, clamped to the end values. A missing
// series or one without entries prints its message, reports code 4000 and
// gives 0.
double elevation_series_value(double level, const elevation_series* series);
// Step lookup: the value at the lower end of the level's interval.
double elevation_series_step(double level, const elevation_series* series);
