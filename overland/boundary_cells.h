// Overland boundary cells.
#pragma once

struct model;

// Takes the boundary value in force for the current time of every cell.
void refresh_boundary_values(model& m);
// Applies the boundary conditions to the depths over dt seconds.
void apply_overland_boundaries(model& m, double dt);
