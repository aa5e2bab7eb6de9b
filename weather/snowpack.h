// The layered snowpack of a snow cell: depth, density, grains, a liquid
// store, a cold front from the surface and a list of wetting fronts that
// carry liquid water down the pack by a kinematic-wave law. The snow model
// runs it once per complete snow hour for each snow cell (weather/snow_melt.cpp);
// the snow routing of the overland scheme reads the pore fraction and the
// permeability it leaves in the cell's record.
//
// Lengths in cm, densities in g/cm3, times in s, energies in W/m2.
#pragma once
#include <vector>

#include "weather/snowpack_state.h"

// Slots of a cell's record (sn_stat[cell][1..22]).
enum snowpack_slot {
  sp_previous_depth = 1,     // depth at the previous call
  sp_depth = 2,
  sp_density = 3,            // 0.3 is used while it is 0
  sp_wet_depth = 4,          // depth of the wet part
  sp_previous_wet_depth = 5,
  sp_dry_grain = 6,          // grain diameter of the dry part
  sp_wet_grain = 7,          // ... of the wet part
  sp_clock = 8,              // the pack's clock, one hour further each call
  sp_cold_mean = 9,          // running mean of -T over the cold hours
  sp_pore_fraction = 10,     // effective pore fraction, in (0, 1]
  sp_liquid_fraction = 11,   // liquid fraction of the water equivalent
  sp_water_equivalent = 12,  // the snow model writes swe x 100 here before the call
  sp_rain_water = 13,        // rain of the hour, the first water to leave
  sp_cold_hours = 14,        // cold hours counted
  sp_front_count = 15,       // open wetting fronts
  sp_exponent = 16,          // kinematic-wave exponent n
  sp_cold_front = 17,        // depth of the cold front below the surface
  sp_liquid = 18,            // liquid water held in the wet part
  sp_released = 19,          // water released at the bottom in this call
  sp_permeability = 20,      // intrinsic permeability k, cm2
  sp_holds_state = 21,       // 1 once the record holds a state
  sp_front_coefficient = 22, // k^(1/n) / pore fraction
};
constexpr int snowpack_values = 23;  // slots 0 .. 22 (0 unused)

// The hour's weather and forcing of one call.
struct snowpack_hour {
  double rain = 0.0;        // water of the hour, cm
  double air_temp = 0.0;    // degrees C
  double wind = 0.0;        // m/s; 10000 marks a fixed exchange of 10 W/m2 per degree
  double shortwave = 0.0;   // net short-wave radiation, W/m2
  double longwave = 0.0;    // net long-wave radiation, W/m2
  double fixed_depth = 0.0; // a positive value sets the pack's depth, cm
  double seconds = 3600.0;  // the hour
};

// Runs one hour of the pack in `record` (slots above; a record whose slot 21
// is 0 starts fresh, keeping its exponent, pore fraction and water
// equivalent) with its wetting fronts (`fronts`, numbered from 1, entry 0
// unused). The water released at the bottom is left in slot 19.
void snow_pack_model(const snowpack_hour& hour, double* record, std::vector<snow_front>& fronts);

// Sub-steps. Densification: mode 0 compaction over the hour, 1 new snow of
// `water`, 2 sets the hour's rain water, 3 takes released water.
void snow_pack_densify(int mode, double water, double air_temp, double seconds, double* record);
// Liquid retention: mode 1 update of the liquid fraction and the wet depth,
// 2 holds `amount` more liquid, 3 freezes `amount` of wet depth. `input` is
// the water input of the hour, `clock` the pack's clock.
void snow_pack_heat_content(int mode, double amount, const snowpack_hour& hour, double input, double clock,
                            double* record);
