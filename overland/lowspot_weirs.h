// Low spots in dikes that spill like broad-crested weirs.
#pragma once

struct model;

// Moves water over every listed low spot for dt seconds; water moved into and
// out of held boundary cells is added to held_in and held_out (m3).
void lowspot_weir_flow(model& m, double dt, double& held_in, double& held_out);
