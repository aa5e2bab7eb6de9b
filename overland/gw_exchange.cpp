#include "overland/gw_exchange.h"

#include "run/model.h"

int stream_aquifer_exchange(model& /*m*/) { return 0; }

int tile_drain_exchange(model& /*m*/) { return 0; }
