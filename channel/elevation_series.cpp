// Elevation-series file reader and lookups.
#include "channel/elevation_series.h"

elevation_series* new_elevation_series(elevation_series_store& store) {
  store.nodes.push_back(std::make_unique<elevation_series>());
  elevation_series* s = store.nodes.back().get();
  if (store.nodes.size() == 1) store.head = s;
  else store.nodes[store.nodes.size() - 2]->next = s;
  return s;
}

int read_elevation_series(elevation_series_store& store, file_object& f) {
  (void)store;
  (void)f;
  return 0;
}

void read_elevation_series_file(elevation_series_store& store, const std::string& file_name) {
  (void)store;
  (void)file_name;
}

const elevation_series* find_elevation_series(const elevation_series_store& store, const std::string& name) {
  if (name.empty()) return nullptr;
  for (const elevation_series* s = store.head; s != nullptr; s = s->next)
    if (s->name == name) return s;
  for (const elevation_series* s = store.head; s != nullptr; s = s->next)
    if (s->name.compare(0, name.size(), name) == 0) return s;
  return nullptr;
}

double elevation_series_value(double level, const elevation_series* series) {
  (void)level;
  (void)series;
  return 0.0;
}

double elevation_series_step(double level, const elevation_series* series) {
  (void)level;
  (void)series;
  return 0.0;
}
