// The soil constituent step (time-loop step soil_constituent_step, declared
// in quality/quality_steps.h) and its parts: each constituent carried in one
// to three soil layers below every cell, split between pore water and soil,
// taken up, moved with the water that drains between the layers and
// exchanged with the groundwater at the bottom.
//
// soil_mass[i][cell][k] and soil_conc[i][cell][k] hold layer k (1 the top);
// after every run of the step soil_mass[i][cell][0] holds the cell's total
// over its layers. Masses in g, concentrations in mg/kg of soil.
#pragma once

struct model;
struct soil_type_record;

// Depths (cm) that set a cell's layers: the mixing layer M, the bottom of
// the top soil layer T and the bottom of the soil-moisture layer D.
struct soil_layer_depths {
  double mixing = 0.0;
  double top = 0.0;
  double moist = 0.0;
};

// Start-up: sizes the step's tables (the hand-over tables of the overland
// steps, the layer table, the drainage records, the step amounts) for the
// run's constituents and cells. Called at the end of
// init_soil_constituent_mass; does nothing without soil constituent
// transport.
void size_soil_con_work(model& m);

// Water content of one layer (1 to `layers`) of a cell under the
// redistribution scheme, from the water held in the cell's two soil-moisture
// buckets, the layer thicknesses and, with WATER_TABLE, the depth to the
// water table.
double layer_moisture(const model& m, int cell, int layer, int layers);
// The same for the layered-soil scheme: the layers are set by `d` (T the
// first soil layer's depth, D the depth of both), the porosities are the
// soil type's; without WATER_TABLE the water table stands 1 cm below both
// layers. A layer whose bucket holds no soil takes the soil type's initial
// water content.
double layered_moisture(const model& m, int cell, const soil_layer_depths& d, const soil_type_record& r, int layer,
                        int layers);

// Refreshes the water contents of the layer table (soil_layer_theta) of
// every cell from the soil water as it stands now, the same way the step
// computes them; the layer count, thicknesses and fluxes are left as the
// step last set them. Does nothing without soil constituent transport.
void layer_moisture_all(model& m);

// Thickness (m) of a cell's top constituent layer, the layer the surface
// water and the eroded soil deal with: under the layered-soil scheme the
// mixing depth when it lies inside the soil type's first layer, else that
// whole first layer (0 for a cell without a soil type); under the other
// schemes the run's first layer (MIXING_LAYER_DEPTH until the layers are
// set up).
double soil_top_layer_thickness(const model& m, int cell);

// Dissolved share of a contaminant in soil water of content theta, with
// porosity phi and partition coefficient kd (L/kg); 1 when the soil holds
// neither water nor sorbing soil.
double soil_dissolved_fraction(double theta, double phi, double kd);

// Steps 1 and 2 of the step for constituent i on every cell: the dissolved
// fraction of each layer (the top one also into top_dissolved_frac) and the
// uptake over dt seconds, booked into soil_uptake_dmt.
void soil_layer_uptake(model& m, int i, double dt);
// Steps 3 to 7 for constituent i on every cell outside a lake: sediment
// exchange, water and mass fluxes between the layers and with the
// groundwater, the exchange and infiltration the overland steps handed
// over, the new layer concentrations and the cell totals; the step amounts
// are booked into the event and run totals.
void soil_layer_balance(model& m, int i);
