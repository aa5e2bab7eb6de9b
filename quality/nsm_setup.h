// Nutrient sub-model set-up steps run while the grid inputs and the channel
// network are read, and its teardown.
#pragma once

struct model;

// Allocates the per-cell overland nutrient state.
void alloc_nsm_overland(model& m);
// Assigns the per-constituent soil, overland and groundwater parameters;
// failures set the fatal flag.
void assign_constituent_params(model& m);
void assign_nsm_gw_params(model& m);
// Initialises the overland nutrient state from the first nutrient
// constituent, the constituent masses, the cell size and the channel pH.
void init_nsm_overland(model& m);
// Assigns the soil nutrient parameters and hands the soil state to the set.
void assign_nsm_soil_params(model& m);
// Allocates and initialises the stream and lake nutrient states (channel
// set-up, after the channel constituent tables exist) and lends their
// species arrays to the channel tables.
void setup_nsm_channels(model& m);
// Lends the nutrient set's arrays to the constituent list: the overland
// species to contam_conc / contam_mass, the soil pools to soil_mass /
// soil_conc (called by add_constituents once the rows exist).
void link_nsm_constituent_rows(model& m, int first_position);
// Releases the nutrient set after the list tables that borrow its arrays.
void release_nsm(model& m);
