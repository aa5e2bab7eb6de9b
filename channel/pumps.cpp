#include "channel/pumps.h"
// Pumps are not applied yet: nothing is moved.

#include "run/model.h"

const pump_record* read_pump(std::vector<std::unique_ptr<pump_record>>& list, std::string& line, int link,
                             int link_type, const time_series_store& series,
                             const elevation_series_store& elevations) {
  (void)list;
  (void)line;
  (void)link;
  (void)link_type;
  (void)series;
  (void)elevations;
  return nullptr;
}

void apply_pumps(model& /*m*/, double /*dt*/) {}
