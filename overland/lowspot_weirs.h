// Low spots in dikes that spill like broad-crested weirs.
#pragma once

struct model;

// Moves water over every listed low spot for dt seconds, from the higher
// side to the lower once a level stands above the crest; each spot's flow
// (m3/s) is kept in its record and both cells are marked in
// low_spot_flow_cell. Water moved into and out of held boundary cells is
// added to held_in and held_out (m3).
void lowspot_weir_flow(model& m, double dt, double& held_in, double& held_out);
