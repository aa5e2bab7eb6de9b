#include "weather/weather_steps.h"
// The precipitation steps live with their work: gage_precip_step and
// update_rain_rates in gage_step.cpp, apply_rainfall in rain_cells.cpp.
// Steps whose work is not built yet are empty: a run passes through them
// unchanged.

#include "run/model.h"

void hydromet_step(model& /*m*/) {}
