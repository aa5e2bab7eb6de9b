// The readers of the grid inputs that read_grid_inputs calls, other than
// those of the mask, the per-cell arrays, the special cells, the surface
// maps, the lumped schemes, the lakes and the snow bands (each declared in
// its own header). Every reader takes the model and reports failures
// through the error record.
#pragma once

struct model;

// Soil hydraulic parameters and initial soil water, with the area
// reduction, the evapotranspiration surface maps, the water-table maps and
// the layered soil columns of the Richards scheme.
void read_infiltration_params(model& m);
// Groundwater boundary, wells and aquifer parameters.
void read_groundwater_inputs(model& m);
// Initial snow and the overland hotstart; the soil-moisture hotstart.
void read_snow_and_hotstart(model& m);
void read_soil_moisture_hotstart(model& m);
// Sediment classes and outputs; contaminant tables or uniform values.
void read_sediment_tables(model& m);
void read_contaminant_inputs(model& m);
// Grows every per-constituent array: kind 9 adds the nutrient species.
void add_constituents(model& m, int kind, int cell_count, int nsm_form);
