#include "overland/overland_steps.h"
// Steps whose work is not built yet are empty: a run passes through them
// unchanged.

#include "core/model.h"

void ov_source_step(model& /*m*/) {}
void infiltration_step(model& /*m*/) {}
void soil_moisture_step(model& /*m*/) {}
void sacramento_step(model& /*m*/) {}
void congw_step(model& /*m*/) {}
void overland_flow_step(model& /*m*/) {}
void groundwater_step(model& /*m*/) {}
