#include "channel/pumps.h"
// Pump cards are read and kept; no pump is tied to a cell, so none is
// applied.

#include <cstdio>

#include "channel/elevation_series.h"
#include "core/errors.h"
#include "core/text_reader.h"
#include "core/time_series.h"
#include "run/model.h"

const pump_record* read_pump(std::vector<std::unique_ptr<pump_record>>& list, std::string& line, int link,
                             int link_type, const time_series_store& series,
                             const elevation_series_store& elevations) {
  int value1 = 0;
  int value2 = 0;
  std::string flow_type;
  std::string name;
  next_int(line, value1);
  next_int(line, value2);
  next_token(line, flow_type);
  next_token(line, name);

  const bool by_elevation = flow_type.compare(0, 4, "ELEV") == 0;
  const bool by_time = flow_type.compare(0, 2, "TS") == 0;
  if (!by_elevation && !by_time) {
    std::printf(
        "\n\nError in the channel input file: Flow type for pump is incorrectly\ndefined for link %d. Must be ELEV or "
        "TS.\n",
        link);
    raise_4000();
    return nullptr;
  }

  auto pump = std::make_unique<pump_record>();
  pump->pump_value1 = value1;
  pump->pump_value2 = link_type == link_trapezoid ? 1 : value2;
  if (by_elevation) {
    pump->pump_by_ts = 0;
    pump->elev_series = find_elevation_series(elevations, name);
  } else {
    pump->pump_by_ts = 1;
    pump->release_series = find_time_series(series, name);
  }
  list.push_back(std::move(pump));
  return list.back().get();
}

// No pump record names the cell it draws from: nothing is moved (the
// channel set-up warns once when PUMPTO cards exist).
void apply_pumps(model& /*m*/, double /*dt*/) {}
