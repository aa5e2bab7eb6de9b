// Nutrient sub-model set-up steps run while the grid inputs are read.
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
