// Overland constituents and sediments: the sediment classes with their fall
// velocities and outputs, the contaminant table or uniform values, the
// contaminant load map and the growth of every per-constituent array.
//
// read_sediment_tables, read_contaminant_inputs and add_constituents are
// declared in input/grid_readers.h.
#pragma once

struct model;

// The quality cards the run uses, checked before any quality input is read:
// WATER_TEMP above absolute zero (with sediments or nutrients; a value
// between absolute zero and 0 still counts as 0 for the sediments), grain
// sizes and MIXING_LAYER_DEPTH not negative, SED_POROSITY in [0, 1), the
// channel constituent coefficients not negative, the initial channel
// concentration from 0 to 1000000 mg/L, CHAN_PH between 0 and 14 (with nutrients). The first value outside its
// range is refused naming the card (code 4000).
void check_quality_cards(model& m);
// Opens the sediment outputs in their fixed order; the first failure fills
// the error record (role, path, code 4, fatal) and stops.
void open_sediment_files(model& m);

// Kinematic viscosity of water (m2/s) at temp degrees C.
double water_kinematic_viscosity(double temp);
// Settling velocity (m/s) of a particle of specific gravity g and diameter
// d (m) in water of kinematic viscosity nu: Stokes' law up to 0.1 mm, the
// drag form above.
double particle_fall_velocity(double g, double d, double nu);
