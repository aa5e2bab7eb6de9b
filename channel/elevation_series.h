// The run's list of named elevation series.
#pragma once
#include <memory>
#include <string>
#include <vector>

// One named elevation series of the list. The values and lookups come with
// the channel network; the mapping-table readers need only the names.
struct elevation_series {
  std::string name;
  elevation_series* next = nullptr;  // next series of the list
};

// The elevation series of one run, released with it.
struct elevation_series_store {
  elevation_series* head = nullptr;  // the list in reading order, null when empty
  // The nodes of the list; head and the next links run through them in order.
  std::vector<std::unique_ptr<elevation_series>> nodes;
};

// Reads every elevation series of the file into the run's list
// (ELEV_SERIES_FILE card, read when the card is met).
void read_elevation_series_file(elevation_series_store& store, const std::string& file_name);
