// The end-of-run constituent summaries: for every constituent of the list a
// mass balance of the soil column, the overland water, the channels, the
// lakes and the watershed as a whole, each with its error percentage, then
// the nutrient sub-model's rates of change. Amounts are kilograms, read from
// the run totals the constituent steps keep and from the final masses that
// store_run_final_masses (output/mass_totals.h) took before.
#pragma once
#include <string>

struct model;

// The text of the summaries. Stores each constituent's soil, overland and
// watershed errors (SOIL_MASS_ERROR, OV_MASS_ERROR, GLOBAL_MASS_CON_ERROR,
// percent) and adds to GLOBAL_MASS_OUT what the watershed balance counts as
// leaving (groundwater losses of the streams, the overland infiltration or
// the soil's seepage and uptake). Empty when no constituent is carried.
std::string constituent_summaries(model& m);
