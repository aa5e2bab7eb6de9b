// Evaporation from the channel lakes of a long-term run.
#pragma once

struct model;

// Volume (m3) a lake of `area` m2 loses in one hour at air temperature
// `air_temp` (C), relative humidity `rh` (per cent) and wind `wind` (m/s);
// never negative.
double lake_evap_volume(double area, double air_temp, double rh, double wind);

// Takes one hour's evaporation from every channel lake (all it holds when
// that is less), adds the volumes, in lake order, to the run's total
// cumulative_lake_evap, and then updates the lake cells for the new volumes.
void lake_evap_step(model& m);
