// Elevation-series file reader. Filled in with the channel network.
#include "channel/elevation_series.h"

void read_elevation_series_file(elevation_series_store& store, const std::string& file_name) {
  (void)store;
  (void)file_name;
}
