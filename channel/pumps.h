// Pumps that move water between cells and channels.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct model;
struct elevation_series;
struct elevation_series_store;
struct time_series;
struct time_series_store;

// One PUMPTO card of the channel input file.
struct pump_record {
  int pump_flag = 0;
  int pump_cell = 0;    // cell whose depth the pump draws from
  int pump_value1 = 0;  // first integer of the card
  int pump_value2 = 0;  // second integer; 1 on a plain trapezoid link
  int pump_by_ts = 0;   // 1: rate from a time series, 0: from an elevation series
  const time_series* release_series = nullptr;
  const elevation_series* elev_series = nullptr;
};

// Reads a pump from the rest of a PUMPTO line ("v1 v2 ELEV|TS name") for
// the link and its type word, appends it to list and returns it; null after
// a bad flow type (message, code 4000 reported). A series that is not found
// leaves its reference empty.
const pump_record* read_pump(std::vector<std::unique_ptr<pump_record>>& list, std::string& line, int link,
                             int link_type, const time_series_store& series,
                             const elevation_series_store& elevations);

// Applies the overland pumps over an interval of dt seconds. No pump is
// tied to a cell yet, so it moves nothing.
void apply_pumps(model& m, double dt);
