// The program-wide list of named elevation series.
#pragma once
#include <string>

// One named elevation series of the list. The values and lookups come with
// the channel network; the mapping-table readers need only the names.
struct elevation_series {
  std::string name;
  elevation_series* next = nullptr;  // next series of the list
};

// Head of the list (in reading order), null when empty.
extern elevation_series* elevation_series_list;

// Reads every elevation series of the file into the program-wide list
// (ELEV_SERIES_FILE card, read when the card is met).
void read_elevation_series_file(const std::string& file_name);

// Releases every series of the list and leaves it empty (end of a run).
void free_elevation_series_list();
