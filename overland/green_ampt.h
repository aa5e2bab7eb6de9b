// Green-Ampt infiltration (GREEN_AMPT card).
#pragma once

struct model;

// True when the project gives what the scheme needs: the CONDUCTIVITY and
// CAPILLARY maps and per-cell porosity and initial moisture, with a
// conductivity and a suction head that are numbers not below 0 and a
// moisture not above the porosity in every cell. Otherwise prints why (the
// first fault found), sets code 4000, reports it and returns false.
bool green_ampt_inputs_ok(model& m);

// Infiltrates the ponded water of every cell over dt seconds: the capacity
// comes from the Green-Ampt depth at the end of the interval (Newton), the
// water taken is limited by the supply; inf_depth grows by it and inf_rate
// reports it in cm/h.
void green_ampt_step(model& m, double dt);
