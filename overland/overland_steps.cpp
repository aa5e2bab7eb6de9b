#include "overland/overland_steps.h"
// Steps whose work is not built yet are empty: a run passes through them
// unchanged. The overland flow and infiltration steps live in
// overland_flow.cpp and infiltration.cpp, the lumped models in
// lumped_models.cpp.

#include "run/model.h"

void ov_source_step(model& /*m*/) {}
void soil_moisture_step(model& /*m*/) {}
void groundwater_step(model& /*m*/) {}
