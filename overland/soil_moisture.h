// The two soil-moisture buckets of every cell (redistribution and layered
// soil schemes): evapotranspiration from ponded water, from the buckets and
// from groundwater, drainage downward by the buckets' unsaturated
// conductivity, and the surface water content. Depths in centimetres of
// water; the time-loop step is soil_moisture_step (overland_steps.h).
#pragma once

struct model;

// Depths (cm) of the upper and the lower bucket of a cell: with an
// unsaturated depth D and an upper-bucket depth B (TOP_LAYER_DEPTH, or the
// first layer's depth of the cell's soil type in the layered scheme), B and
// D - B when D > B, else D and 0 (one bucket). Both 0 for a cell saturated
// to the surface or a layered cell without a known soil type.
struct bucket_depths {
  double upper = 0.0;
  double lower = 0.0;
};
bucket_depths cell_bucket_depths(const model& m, int cell);

// One bucket pass of the redistribution scheme over dt seconds, every cell
// but lake cells, in cell order. Returns the evapotranspired depth summed
// over the cells (m) and books the run totals it moves.
double soil_bucket_step(model& m, double dt);
// The same for the layered scheme, with each cell's soil-type layers.
double layered_bucket_step(model& m, double dt);

// Start-up check, after the grid inputs are read: the redistribution
// scheme's buckets need the field capacity and the wilting point of every
// cell, which only the GREEN_AMPT_INFILTRATION table supplies. Without
// them the run is stopped (code 4000) with a message naming what is missing.
void check_bucket_inputs(model& m);
