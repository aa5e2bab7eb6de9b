// Time-loop steps of the precipitation, weather and snow subsystem.
#pragma once

struct model;

void gage_precip_step(model& m);
void update_rain_rates(model& m);
void apply_rainfall(model& m);
void hydromet_step(model& m);
