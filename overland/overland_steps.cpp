#include "overland/overland_steps.h"
// Steps whose work is not built yet are empty: a run passes through them
// unchanged. The overland flow and infiltration steps live in
// overland_flow.cpp and infiltration.cpp, the lumped models in
// lumped_models.cpp, the soil buckets in soil_moisture.cpp and the overland
// point sources in ov_source.cpp.

#include "run/model.h"

void groundwater_step(model& /*m*/) {}
