// Overland constituents and sediments: the sediment classes with their fall
// velocities and outputs, the contaminant table or uniform values, the
// contaminant load map and the growth of every per-constituent array.
//
// read_sediment_tables, read_contaminant_inputs and add_constituents are
// declared in input/grid_readers.h.
#pragma once

struct model;

// Opens the sediment outputs in their fixed order; the first failure fills
// the error record (role, path, code 4, fatal) and stops.
void open_sediment_files(model& m);

// Kinematic viscosity of water (m2/s) at temp degrees C.
double water_kinematic_viscosity(double temp);
// Settling velocity (m/s) of a particle of specific gravity g and diameter
// d (m) in water of kinematic viscosity nu: Stokes' law up to 0.1 mm, the
// drag form above.
double particle_fall_velocity(double g, double d, double nu);
