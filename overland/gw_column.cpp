#include "overland/gw_column.h"

#include "run/model.h"

bool gw_soil_column_relayout(model& /*m*/, int /*cell*/) { return true; }

void gw_layer_storage(model& /*m*/, int /*cell*/, std::span<const double> /*start_heads*/) {}
