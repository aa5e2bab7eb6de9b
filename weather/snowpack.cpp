#include "weather/snowpack.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "run/messages.h"

namespace {

constexpr double fusion_per_cm = 3330464.0;  // J/m2 to melt or freeze 1 cm of water
constexpr double fresh_grain = 5e-5;         // grain diameter of new snow
constexpr double flow_constant = 54700.0;    // g / kinematic viscosity of water near 0 C, 1/(cm s)
constexpr double dense_limit = 0.55;         // densest pack, g/cm3
constexpr double new_snow_density = 0.08;
constexpr double min_fraction = 0.005;       // bounds of the liquid fraction
constexpr double max_fraction = 0.1;
constexpr double default_pore = 0.67;
constexpr double thin_pack = 0.1;            // a thinner pack is gone, cm
constexpr double front_threshold = 1e-4;     // least input that opens a front, cm
constexpr int newton_limit = 1000;

void report_failure() { print_console("error_code = 1\n"); }

double density_of(const double* r) { return r[sp_density] == 0.0 ? 0.3 : r[sp_density]; }

double pore_of(const double* r) {
  const double p = r[sp_pore_fraction];
  return (p > 0.0 && p <= 1.0) ? p : default_pore;
}

// Rate of compaction cut to a whole multiple of 1e-10 toward zero, never
// positive.
double cut_rate(double rate) { return std::min(std::trunc(rate / 1e-10) * 1e-10, 0.0); }

// Everything one call works with.
struct pack_run {
  double* r;
  std::vector<snow_front>& fronts;
  const snowpack_hour& hour;
  double n = 3.0;       // kinematic-wave exponent
  double c = 0.0;       // front celerity coefficient: speed = c x flux^((n-1)/n)
  double t = 0.0;       // start of the hour on the pack's clock
  double input = 0.0;   // water input W of the hour, cm
  int count() const { return static_cast<int>(fronts.size()) - 1; }
};

// --- The kinematic-wave law of a front --------------------------------------
// A pulse of water V entering at time s0 spreads behind its front; the front
// reaches depth z = ((V / (n - 1))^((n-1)/n)) c tau^(1/n) after tau seconds,
// and once it has crossed a pack of depth D the water still above the bottom
// at time s0 + tau is (n - 1) Z tau^(1/(1-n)), Z = (D / c)^(n/(n-1)).

double front_position(const pack_run& p, double volume, double tau) {
  if (!(volume > 0.0) || !(tau > 0.0)) return 0.0;
  return std::pow(volume / (p.n - 1.0), (p.n - 1.0) / p.n) * p.c * std::pow(tau, 1.0 / p.n);
}

// Water the law leaves above the bottom at `when` (times since the start that
// are not positive count as 1 s).
double held_by_law(const pack_run& p, const snow_front& f, double when) {
  if (!(f.flux > 0.0) || !(p.c > 0.0)) return 0.0;
  double tau = when + f.start;  // start is stored negated
  if (!(tau > 0.0)) tau = 1.0;
  const double z = std::pow(f.flux / p.c, p.n / (p.n - 1.0));
  return (p.n - 1.0) * z * std::pow(tau, 1.0 / (1.0 - p.n));
}

// Arrival at the bottom of a front crossing `depth` with `volume`, started at
// s0: Newton's method on the front's position, to within 0.5 % of the depth.
double find_arrival(const pack_run& p, double depth, double volume, double s0) {
  if (!(depth > 0.0) || !(volume > 0.0) || !(p.c > 0.0)) return 0.0;
  double tau = p.hour.seconds;
  for (int it = 0; it < newton_limit; ++it) {
    const double z = front_position(p, volume, tau);
    if (std::fabs(z - depth) <= 0.005 * depth) return s0 + tau;
    const double slope = z / (p.n * tau);
    double next = slope > 0.0 ? tau - (z - depth) / slope : 4.0 * tau;
    if (!(next > 0.0)) next = tau / 4.0;  // a negative trial restarts from a quarter
    tau = next;
  }
  report_failure();
  return s0 + tau;
}

double travel_span(const snow_front& f) { return f.arrival + f.start; }

// Merges front i+1 into front i: the later front's start, length and closing,
// its water and what the earlier one still holds; the arrival is found anew.
void merge_fronts(pack_run& p, int i) {
  snow_front& early = p.fronts[static_cast<std::size_t>(i)];
  const snow_front late = p.fronts[static_cast<std::size_t>(i) + 1];
  const double still = std::max(early.volume, 0.0);
  early.start = late.start;
  early.flux = late.flux;
  early.closing = late.closing;
  early.volume = late.volume + still;
  early.arrival = find_arrival(p, early.flux, early.volume, -early.start);
  p.fronts.erase(p.fronts.begin() + i + 1);
}

void remove_front(pack_run& p, int i) { p.fronts.erase(p.fronts.begin() + i); }

void clear_fronts(pack_run& p) { p.fronts.resize(1); }

// The cold period ends: no cold front, and the fronts drain again.
void end_cold_period(pack_run& p) {
  p.r[sp_cold_front] = 0.0;
  p.r[sp_cold_hours] = 0.0;
  p.r[sp_cold_mean] = 0.0;
  for (int i = 1; i <= p.count(); ++i) p.fronts[static_cast<std::size_t>(i)].closing = -1.0;
}

// --- Grains and permeability -------------------------------------------------

// Dry grain after the pack grew from d1 to d above a wet part g.
double grown_dry_grain(double dry, double d, double d1, double g) {
  return (d1 - g) / (d - g) * dry + (d - d1) / (d - g) * fresh_grain;
}

void snow_pack_defaults(pack_run& p) {
  double* r = p.r;
  const double d = r[sp_depth];
  const double d1 = r[sp_previous_depth];
  const double g = r[sp_wet_depth];
  const double g1 = r[sp_previous_wet_depth];
  double& dry = r[sp_dry_grain];
  double& wet = r[sp_wet_grain];
  if (g > g1) {
    wet = (g - g1) / g * dry + g1 / g * wet;
    if (d1 < d && g < d) dry = grown_dry_grain(dry, d, d1, g);
  } else if (g == g1) {
    if (d1 < d && g < d) dry = grown_dry_grain(dry, d, d1, g);
  } else if (g < d) {
    if (d <= d1) {
      dry = (g1 - g) / (d - g) * wet + (d - g1) / (d - g) * dry;
    } else {
      dry = (d1 - g1) / (d - g) * dry + (d - d1) / (d - g) * fresh_grain + (g1 - g) / (d - g) * wet;
    }
  }
  if (d <= g) dry = fresh_grain;
  r[sp_previous_depth] = d;
  r[sp_previous_wet_depth] = g;
  const double rho = density_of(r);
  const double s = p.hour.seconds;
  dry += s * 1.25e-11;
  const double wetness = 100.0 * r[sp_liquid_fraction] / rho;
  wet += s * (1.25e-11 + (wetness > 0.0 ? 4.22e-13 * wetness * wetness * wetness : 0.0));

  const double mean_grain = d > 0.0 ? (d - g) / d * dry + g / d * wet : 1.0;
  const double grain = (d > 0.0 && mean_grain == 0.0) ? 0.0 : 0.2;
  const double k = (7.8 * rho > 50.0 || !(grain > 0.0)) ? 0.077 : 0.077 * grain * grain * std::exp(-7.8 * rho);
  r[sp_permeability] = k;
  r[sp_front_coefficient] = std::pow(k, 1.0 / p.n) / pore_of(r);
  p.c = std::pow(flow_constant, 1.0 / p.n) * p.n * r[sp_front_coefficient];
}

// A negative depth empties the pack's depth and water equivalent.
void no_negative_depth(double* r) {
  if (r[sp_depth] < 0.0) {
    r[sp_depth] = 0.0;
    r[sp_water_equivalent] = 0.0;
  }
}

// --- Cold front ----------------------------------------------------------------

// Time at which a cold front now at `depth` after `hours` cold hours, deepening
// as the square root of time, reaches the bottom of a pack of depth d.
double cold_front_closing(const pack_run& p, double depth, double hours, double d) {
  if (!(depth > 0.0)) return -1.0;
  const double ratio = d / depth;
  return p.t + hours * (ratio * ratio - 1.0) * p.hour.seconds;
}

void snow_pack_melt_layers(pack_run& p) {
  double* r = p.r;
  const double d = r[sp_depth];
  const double rho = r[sp_density];
  const double t_air = p.hour.air_temp;
  const double rho_kg = 1000.0 * rho;
  const double k_t = rho > 0.0 ? ((1.105e-6 * rho_kg * rho_kg + 7.775e-5 * rho_kg) * 2.267 + 0.023) * 0.01 : 0.0045;

  if (!(p.input > 0.0) && t_air < 0.0) {
    const double m = std::floor(r[sp_cold_hours]) + 1.0;
    r[sp_cold_hours] = m;
    r[sp_cold_mean] = (r[sp_cold_mean] * (m - 1.0) - t_air) / m;
    const double fraction = std::max(r[sp_liquid_fraction], min_fraction);
    const double old_front = r[sp_cold_front];
    const double front = std::sqrt(std::max(2.0 * k_t * r[sp_cold_mean] * p.hour.seconds * m / (fraction * 333.05), 0.0));
    r[sp_cold_front] = front;
    if (front > old_front) snow_pack_heat_content(3, front - old_front, p.hour, p.input, p.t, r);
    if (front >= d) {
      clear_fronts(p);
    } else {
      // Fronts the cold front has reached freeze, newest first; the first one
      // beyond it drains until the cold front reaches the bottom.
      for (int i = p.count(); i >= 1; --i) {
        snow_front& f = p.fronts[static_cast<std::size_t>(i)];
        const bool arrived = f.arrival <= p.t;
        if (!arrived && front_position(p, f.volume, p.t + f.start) <= front) {
          remove_front(p, i);
          continue;
        }
        f.closing = cold_front_closing(p, front, m, d);
        break;
      }
    }
    return;
  }

  if (p.input > 0.0 && d > 0.0) {
    if (r[sp_cold_hours] > 0.0) {
      const double front = r[sp_cold_front];
      const double cold = rho * 1.0405 * front * r[sp_cold_mean];
      const double heat = p.input * fusion_per_cm;
      if (heat <= cold) {
        r[sp_cold_mean] = (cold - heat) * 0.9611 / (rho * front);
        p.input = 0.0;
      } else {
        end_cold_period(p);
        p.input *= 1.0 - cold / heat;
      }
    }
    if (p.input > 0.0 && r[sp_wet_depth] < d) {
      const double room = (d - r[sp_wet_depth]) * r[sp_liquid_fraction];
      const double held = std::min(p.input, room);
      if (held > 0.0) snow_pack_heat_content(2, held, p.hour, p.input, p.t, r);
      p.input = p.input < room ? 0.0 : p.input - room;
    }
    if (r[sp_wet_depth] > d) {
      r[sp_wet_depth] = d;
      if (r[sp_cold_hours] > 0.0) end_cold_period(p);
    }
  }
}

// --- Surface, cold front and new front ---------------------------------------

void snow_pack_step(pack_run& p) {
  double* r = p.r;
  const snowpack_hour& h = p.hour;
  const double t_air = h.air_temp;
  const double turbulent = h.wind == 10000.0 ? 10.0 * t_air : (h.wind * 6.0 + 1.8) * t_air;
  if (h.fixed_depth > 0.0) {
    r[sp_depth] = h.fixed_depth;
    r[sp_water_equivalent] = h.fixed_depth * density_of(r);
  } else {
    snow_pack_densify(0, 0.0, t_air, h.seconds, r);
  }
  p.input = r[sp_depth] > 0.0 ? h.seconds * (h.shortwave + h.longwave + turbulent) / fusion_per_cm : 0.0;
  snow_pack_densify(2, 0.0, t_air, h.seconds, r);
  if (t_air >= 0.0) {
    p.input += (t_air / 80.0 + 1.0) * h.rain;
    snow_pack_densify(2, h.rain, t_air, h.seconds, r);
  } else {
    snow_pack_densify(1, h.rain, t_air, h.seconds, r);
  }
  no_negative_depth(r);

  snow_pack_melt_layers(p);
  snow_pack_heat_content(1, 0.0, h, p.input, p.t, r);

  if (p.input > front_threshold) {
    snow_front f;
    f.start = -p.t;
    f.flux = r[sp_depth];
    f.volume = p.input;
    f.arrival = r[sp_depth] > 0.0 ? find_arrival(p, f.flux, f.volume, p.t) : 0.0;
    f.closing = -1.0;
    p.fronts.push_back(f);
  } else if (p.input > 0.0 && p.count() >= 2) {
    p.fronts[static_cast<std::size_t>(p.count()) - 1].volume += p.input;
  }

  // A later front that crosses the pack faster than the one before merges with it.
  for (int guard = p.count(); guard > 0 && p.count() >= 2; --guard) {
    const int last = p.count();
    if (!(travel_span(p.fronts[static_cast<std::size_t>(last) - 1]) > travel_span(p.fronts[static_cast<std::size_t>(last)])))
      break;
    merge_fronts(p, last - 1);
  }
}

// --- Outflow -----------------------------------------------------------------

// Water the first front gives by time b (at most what it holds; water it
// holds beyond its law, as after a merge, leaves at once).
double drain_first(pack_run& p, double b) {
  snow_front& f = p.fronts[1];
  const double out = std::max(f.volume - held_by_law(p, f, b), 0.0);
  f.volume -= out;
  return out;
}

double snow_pack_layer_update(pack_run& p) {
  double released = 0.0;
  if (!(p.r[sp_depth] > 0.0)) {
    for (int i = 1; i <= p.count(); ++i) released += std::max(p.fronts[static_cast<std::size_t>(i)].volume, 0.0);
    clear_fronts(p);
    return released;
  }
  const double end = p.t + p.hour.seconds;
  double cursor = p.t;
  // Every pass removes or merges a front, or ends the hour.
  for (int guard = 2 * p.count() + 2; guard > 0 && p.count() >= 1; --guard) {
    snow_front& f = p.fronts[1];
    if (f.arrival >= end) break;
    const double from = std::max(cursor, f.arrival);
    double until = end;
    enum { hour_end, next_arrives, closes } reason = hour_end;
    if (p.count() >= 2 && p.fronts[2].arrival < until) {
      until = std::max(from, p.fronts[2].arrival);
      reason = next_arrives;
    }
    if (f.closing >= 0.0 && f.closing <= until) {
      until = std::max(from, f.closing);
      reason = closes;
    }
    released += drain_first(p, until);
    cursor = until;
    if (reason == closes) {
      remove_front(p, 1);
    } else if (reason == next_arrives) {
      merge_fronts(p, 1);
    } else {
      if (!(p.fronts[1].volume > 1e-12)) remove_front(p, 1);
      break;
    }
  }
  return released;
}

}  // namespace

void snow_pack_densify(int mode, double water, double air_temp, double seconds, double* r) {
  switch (mode) {
    case 0: {
      double d = r[sp_depth];
      if (!(d > 0.0)) return;
      double rho = density_of(r);
      const double rho_d = std::min(0.1, 1.15 * rho);
      const double cx = rho > rho_d ? std::exp(-46.0 * (rho - rho_d)) : 1.0;
      const double f = std::min(2.0, 1.0 + r[sp_wet_depth] / d);
      const double e1 = 0.04 * air_temp;
      const double r1 = std::fabs(e1) >= 50.0 ? 0.0 : -2.778e-6 * cx * f * std::exp(-e1);
      const double e2 = 0.08 * air_temp + 23.0 * rho;
      const double r2 = std::fabs(e2) >= 50.0 ? 0.0 : -(rho * d * 0.5 * 981.0) / (9e6 * std::exp(e2));
      d *= 1.0 + seconds * (cut_rate(r1) + cut_rate(r2));
      r[sp_depth] = d;
      if (d < 0.0) return;  // the caller empties the pack
      rho = d > 0.0 ? r[sp_water_equivalent] * (1.0 - r[sp_liquid_fraction]) / d : 0.0;
      if (rho > dense_limit) {
        rho = dense_limit;
        r[sp_liquid_fraction] = 0.07;
        r[sp_water_equivalent] = dense_limit * d / 0.93;
      }
      r[sp_density] = rho;
      r[sp_pore_fraction] = (1.0 - rho) * (1.0 - r[sp_liquid_fraction]);
      return;
    }
    case 1: {
      if (!(water > 0.0)) return;
      const double d = r[sp_depth];
      const double rho = (d * density_of(r) + water) / (water / new_snow_density + d);
      r[sp_density] = rho;
      r[sp_pore_fraction] = (1.0 - r[sp_liquid_fraction]) * (1.0 - rho);
      r[sp_depth] = d + 12.5 * water;
      r[sp_water_equivalent] += water;
      return;
    }
    case 2:
      r[sp_rain_water] = water;
      return;
    case 3: {
      const double from_rain = std::clamp(water, 0.0, std::max(r[sp_rain_water], 0.0));
      r[sp_rain_water] -= from_rain;
      r[sp_water_equivalent] -= water - from_rain;
      if (r[sp_water_equivalent] < 0.0) {
        r[sp_depth] = 0.0;
        r[sp_density] = 0.0;
        r[sp_water_equivalent] = 0.0;
      }
      return;
    }
    default:
      report_failure();
  }
}

void snow_pack_heat_content(int mode, double amount, const snowpack_hour& hour, double input, double clock,
                            double* r) {
  const double d = r[sp_depth];
  double& fraction = r[sp_liquid_fraction];
  switch (mode) {
    case 1: {
      if (!(d > 0.0)) {
        fraction = 0.07;
        r[sp_liquid] = 0.0;
        r[sp_wet_depth] = 0.0;
        return;
      }
      const double t_air = hour.air_temp;
      const double rain = t_air >= 0.0 ? hour.rain : 0.0;
      const double cold_share = std::min(1.0, r[sp_cold_front] / d);
      fraction -= hour.seconds * (1.388888888888889e-9 * t_air + 1.1111111111111112e-5 * rain +
                                  4.166666666666666e-8 * cold_share + 4.1666666666666667e-7 * input);
      fraction = std::clamp(fraction, min_fraction, max_fraction);
      const double d1 = r[sp_previous_depth];
      if (d > d1 && clock > 1.5 * hour.seconds) {
        fraction = std::clamp(((d - d1) * 0.07 + d1 * fraction) / d, min_fraction, max_fraction);
      }
      const double wet = r[sp_liquid] / fraction;
      if (wet > d) {
        r[sp_wet_depth] = d;
        r[sp_liquid] = fraction * d;
      } else {
        r[sp_wet_depth] = std::max(wet, 0.0);
      }
      return;
    }
    case 2:
      r[sp_liquid] += amount;
      if (fraction > 0.0) r[sp_wet_depth] = std::min(d, r[sp_liquid] / fraction);
      return;
    case 3: {
      const double before = r[sp_wet_depth];
      double wet = std::max(before - amount, 0.0);
      wet = std::min(wet, std::max(d - r[sp_cold_front], 0.0));
      r[sp_wet_depth] = wet;
      r[sp_liquid] = std::max(r[sp_liquid] - std::max(before - wet, 0.0) * fraction, 0.0);
      return;
    }
    default:
      report_failure();
  }
}

void snow_pack_model(const snowpack_hour& hour, double* r, std::vector<snow_front>& fronts) {
  if (fronts.empty()) fronts.resize(1);
  pack_run p{r, fronts, hour};
  p.n = r[sp_exponent] > 1.0 && std::isfinite(r[sp_exponent]) ? r[sp_exponent] : 3.0;

  // 1. Restore: a fresh record starts empty but for the values the set-up
  // and the caller placed; an empty pack has no fronts and a stopped clock.
  if (r[sp_holds_state] == 0.0) {
    for (int k = 1; k < snowpack_values; ++k) {
      if (k != sp_pore_fraction && k != sp_exponent && k != sp_water_equivalent) r[k] = 0.0;
    }
    r[sp_cold_mean] = hour.air_temp;
    clear_fronts(p);
  }
  const double saved_pore = r[sp_pore_fraction];
  if (r[sp_depth] == 0.0) {
    clear_fronts(p);
    r[sp_clock] = 0.0;
  }
  p.t = r[sp_clock] + hour.seconds;
  r[sp_clock] = p.t;

  snow_pack_defaults(p);
  snow_pack_step(p);

  const double released = snow_pack_layer_update(p);
  r[sp_released] = released;
  snow_pack_densify(3, released, hour.air_temp, hour.seconds, r);

  no_negative_depth(r);
  if (r[sp_depth] < thin_pack) {
    r[sp_depth] = 0.0;
    r[sp_density] = 0.0;
  }

  // 13. Save.
  const double pore = r[sp_pore_fraction];
  if (!(pore > 0.0 && pore <= 1.0)) r[sp_pore_fraction] = (saved_pore > 0.0 && saved_pore <= 1.0) ? saved_pore : default_pore;
  r[sp_front_count] = p.count();
  r[sp_holds_state] = 1.0;
}
