#include "weather/weather_steps.h"
// Steps whose work is not built yet are empty: a run passes through them
// unchanged.

#include "core/model.h"

void gage_precip_step(model& /*m*/) {}
void update_rain_rates(model& /*m*/) {}
void apply_rainfall(model& /*m*/) {}
void hydromet_step(model& /*m*/) {}
