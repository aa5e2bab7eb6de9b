#include "quality/quality_steps.h"
// The soil constituent step (not built yet).

#include "run/model.h"

void soil_constituent_step(model& /*m*/) {}
