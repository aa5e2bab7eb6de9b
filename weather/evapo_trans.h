// Potential and actual evapotranspiration of a long-term run, per cell and
// hourly weather record: the sun's position, the short and long wave on
// each cell, a ground-temperature energy balance, and the Deardorff or the
// Penman-Monteith form.
#pragma once

struct model;

// Day of the year (1 January is 1); February has 29 days in years divisible
// by 4. The month is taken into 1..12.
int et_day_of_year(int year, int month, int day);

// Solar declination (radians) on day of year `day`.
double solar_declination(int day);

// The sun at a clock hour.
struct solar_geometry {
  double sin_altitude = 0.0;
  double altitude = 0.0;         // radians
  double azimuth = 0.0;          // radians from south, positive toward the west
  double air_mass = 0.0;         // optical air mass (sun up only)
  double extinction = 0.0;       // extinction coefficient (sun up only)
  double distance_factor = 1.0;  // Earth-Sun distance factor of the day
  bool sun_up = false;           // altitude above 0
};

// The sun at latitude (degrees), day of year and clock hour 0..23; the hour
// angle is taken from the clock hour as it is, 0 at noon.
solar_geometry solar_position(double latitude_deg, int day, int hour);

// A cell's ground: slope (radians) and aspect, the direction it faces
// (radians from south, positive toward the west, as the solar azimuth).
struct cell_ground {
  double slope = 0.0;
  double aspect = 0.0;
};

// The ground of a cell from its two slopes: slope_x the fall toward the
// right (east) neighbour, slope_y the fall toward the neighbour below
// (south), each (own elevation - neighbour's) / grid size.
cell_ground ground_of(double slope_x, double slope_y);

// Direct short wave (W/m2) reaching ground g under sky cover `cloud`
// (fraction); never negative, 0 with the sun at or below the horizon.
double direct_short_wave(const solar_geometry& sun, const cell_ground& g, double cloud);

// Saturation vapour pressure (kPa) at t_c degrees C.
double sat_vapour_pressure(double t_c);

// Specific humidity of air with vapour pressure e at pressure p (both kPa).
double specific_humidity(double e, double p);

// The fixed terms of a cell's surface energy balance (W/m2, K, kPa).
struct ground_balance_terms {
  double short_wave_net = 0.0;  // absorbed short wave
  double long_wave_in = 0.0;    // from the air
  double sensible_coeff = 0.0;  // rho cp Cb U, W/m2 per K
  double latent_coeff = 0.0;    // rho lambda Cb U, W/m2 per unit specific humidity
  double air_temp_k = 273.15;
  double air_humidity = 0.0;    // specific humidity of the air
  double pressure_kpa = 101.325;
};

// The surface energy balance at ground temperature tg (K): absorbed short
// wave + long wave from the air - sigma tg^4 - sensible - latent - ground
// flux (one third of the sensible), W/m2; the latent term only while the
// ground's saturated humidity exceeds the air's. With derivative non-null,
// also its exact derivative in tg.
double ground_energy_balance(double tg, const ground_balance_terms& b, double* derivative = nullptr);

// Newton iteration of the balance from `start` (K) to a step below 0.001 K,
// at most 1000 iterations.
struct ground_solution {
  double temp = 0.0;  // K; the last iterate when it did not converge
  int iterations = 0;
  bool converged = false;
};
ground_solution solve_ground_temp(double start, const ground_balance_terms& b);

// One hourly ET step over the cells: fills pet_rate and et_cell_b (cm/s,
// never negative) and keeps each cell's ground temperature; returns the
// step's air temperature (the mean over the cells' valid temperatures when
// there are per-cell temperatures, else air_temp). Warnings are printed
// after the cells are done, in cell order.
double evapo_trans(model& m);
