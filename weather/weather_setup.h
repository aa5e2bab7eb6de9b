// Start-up checks of the weather and snow values that the project's cards
// give: a value no weather or snowpack can have is refused naming its card
// before any input file is read.
#pragma once
#include <string>

struct model;

// The most snow water (m) that an initial snow map or INIT_SWE_DEPTH may
// give a cell: more than the deepest seasonal snowpacks measured hold.
inline constexpr double max_initial_swe = 10.0;

// Air temperatures (degrees C) of the weather inputs and cards lie above
// absolute zero and below this bound, hotter than any air on earth.
inline constexpr double absolute_zero_c = -273.15;
inline constexpr double max_air_temp_c = 100.0;

// Refuses a value of the snow and weather cards outside its range (one line
// naming the card, code 4000): INIT_SWE_DEPTH, the temperature-index snow
// parameters (NWSRFS_MF_MAX ... NWSRFS_PLWHC), SNOW_TEMP_BASE,
// SNOW_ROUGHNESS, SNOW_DARCY, HMET_ELEV_GAGE and HMET_LAPSE_RATE.
void check_weather_cards(model& m);

// The rule a temperature-index snow parameter breaks, or "" when value is
// in range. name is the column of the snow band file: MF_Min, MF_Max, SCF,
// FR_USE, TIPM, NMF, FUA or PLWHC (any other name has no rule).
std::string snow_parameter_rule(const std::string& name, double value);
