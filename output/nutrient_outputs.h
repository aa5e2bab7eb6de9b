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
