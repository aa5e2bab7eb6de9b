#include "quality/quality_steps.h"
// The overland constituent steps (not built yet).

#include "run/model.h"

void sed_contam_source_step(model& /*m*/) {}
void soil_contam_exchange_step(model& /*m*/) {}
void overland_contam_step(model& /*m*/) {}
