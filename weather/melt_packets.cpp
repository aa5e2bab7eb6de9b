#include "weather/melt_packets.h"
// Not built yet: no packet holds water.

#include "run/model.h"

double sum_melt_packets(model& /*m*/, int /*cell*/, const std::string& /*which*/) { return 0.0; }
double release_melt_packet(model& /*m*/, int /*cell*/, int /*packet*/, double /*hours*/) { return 0.0; }
