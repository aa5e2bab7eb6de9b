// Elevation-series file reader. Filled in with the channel network.
#include "channel/elevation_series.h"

elevation_series* elevation_series_list = nullptr;

void read_elevation_series_file(const std::string& file_name) { (void)file_name; }

void free_elevation_series_list() {
  while (elevation_series_list != nullptr) {
    elevation_series* next = elevation_series_list->next;
    delete elevation_series_list;
    elevation_series_list = next;
  }
}
