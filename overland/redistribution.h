// Green-Ampt infiltration with redistribution, and through layered soils.
#pragma once

struct model;

// Redistribution scheme over dt seconds.
void redist_step(model& m, double dt);
// Layered-soil scheme over dt_hours.
void layered_step(model& m, double dt_hours);
