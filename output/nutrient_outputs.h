// Outputs of the nutrient sub-model written during the run.
#pragma once

struct model;

// One line "%16.8lf %11.4lf\n" (the time: ts_output_time in long-term runs,
// else elapsed minutes) to each open outlet file of every nutrient species:
// the ".conc" file gets the species' concentration at the outlet (g/m3),
// the ".mass" file its mass there (g). The outlet is the last node of the
// last link when the channels carry constituents, else the outlet cell.
void write_nutrient_outlet_series(model& m);

// The species' outlet concentration and mass (k = 0 .. 8), 0 where the
// outlet holds no value.
struct nutrient_outlet_value {
  double conc = 0.0;
  double mass = 0.0;
};
nutrient_outlet_value nutrient_outlet(const model& m, int k);

// Start-up set-up of the nutrient map and link/node outputs that are
// switched on: the overland total-N / total-P maps (TOTAL_OV_N, TOTAL_OV_P),
// the channel TN / TKN / TP series (TOTAL_CHAN_N, _KN, _P, whose files the
// run's file table opened) and, per species, the overland mass and
// concentration maps (OUT_OV_*) and the channel mass and concentration
// series (OUT_ST_*).
void write_nsm_total_maps(model& m);
// One step of every nutrient output set up above, at elapsed minutes; the
// totals are filled from the species first.
void write_constituent_maps(model& m);
// The end marks of the nutrient map datasets (the integer 210 in binary
// datasets, else "ENDDS"); each dataset is closed after its mark.
void end_nsm_datasets(model& m);
