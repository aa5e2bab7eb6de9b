// Green-Ampt infiltration (GREEN_AMPT card).
#pragma once

struct model;

// True when the project gives what the scheme needs: the CONDUCTIVITY and
// CAPILLARY maps and per-cell porosity and initial moisture. Otherwise
// prints why, sets code 4000, reports it and returns false.
bool green_ampt_inputs_ok(model& m);

// Infiltrates the ponded water of every cell over dt seconds: the capacity
// comes from the Green-Ampt depth at the end of the interval (Newton), the
// water taken is limited by the supply; inf_depth grows by it and inf_rate
// reports it in cm/h.
void green_ampt_step(model& m, double dt);
