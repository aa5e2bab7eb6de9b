/*
 * Turns the flow over a cell and the make-up of its sediment into a transport capacity.
 * sed_transport_capacity screens the flow, derives the velocity and picks a formula: type 1 sums
 * over the size classes, type 2 needs the flow alone, and types 3 to 6 first reduce the classes to
 * a median diameter. The class-based routes share one choice of pool, which refreshes that pool's
 * fractions from vol_sed, so the class volumes must be up to date before a call and the sediment
 * record is changed by it.
 */
#include "quality/sed_capacity.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "quality/quality_state.h"

namespace {

constexpr double tiny = 1e-16;
constexpr double gravity = 9.81;
constexpr double water_density = 998.2;     // kg/m3
constexpr double water_weight = 9792.342;   // N/m3

// The pool whose class fractions weight the cell's sediment: suspended when
// its volume is at least 1e-16, else deposited when that is, else the soil.
// The fractions of a suspended or deposited pool are rewritten from its
// volumes; with `totals` the class-0 totals read are written too.
int weighting_pool(ov_sediment_record& s, int cell, int classes, bool totals) {
  for (const int slot : {sed_slot::suspended, sed_slot::deposited}) {
    const double sum = class_slot_sum(s, cell, classes, slot);
    // Stored before the threshold test, so a nearly empty pool still gets its total. When the
    // suspended pool qualifies, the loop returns before the deposited total is touched.
    if (totals) s.vol_sed[cell][0][slot] = sum;
    if (sum >= tiny) {
      for (int c = 1; c <= classes; ++c) s.sed_fract[cell][c][slot] = s.vol_sed[cell][c][slot] / sum;
      return slot;
    }
  }
  // The soil fractions are used as they stand, not rebuilt from volumes.
  return sed_slot::soil;
}

double total_load(ov_sediment_record& s, int cell, double S, double h, double V, double dx, int classes) {
  const int pool = weighting_pool(s, cell, classes, true);
  const double flow = 0.05 * dx * V * V * std::pow(S * h, 1.5);
  double sum = 0.0;
  for (int c = 1; c <= classes; ++c) {
    const std::size_t i = static_cast<std::size_t>(c);
    const double g = s.spec_grav[i] - 1.0;
    // The diameter goes from mm to m. It stands in the denominator, so at equal fraction and
    // specific gravity a class half as coarse adds twice as much.
    sum += s.sed_fract[cell][c][pool] * flow / (g * g * (s.part_diam[i] / 1000.0) * std::sqrt(gravity));
  }
  return sum;
}

// Sediment discharge G of types 3 to 6 for the median diameter d (um).
double median_formula(int type, double d, double S, double h, double q, double V) {
  switch (type) {
    case 3: {  // unit stream power, cm/s
      const double w = 100.0 * V * S;
      return d < 122.0 ? 0.006025596 * std::pow(w, 1.52) * std::pow(d, 0.59)
                       : 0.316227766 * std::pow(w, 2.59) * std::pow(d, -0.39);
    }
    case 4: {  // stream power
      const double p = std::pow(1000.0 * water_weight * h * S * V, 1.5);
      return d < 122.0 ? 1.977e-6 * std::pow(p, 1.044) * std::pow(d, 0.478)
                       : 4.6e-7 * std::pow(p, 1.75) * std::pow(d, -0.56);
    }
    case 5: {  // discharge (cm2/s) and slope
      const double qc = q * 1.0e4;
      if (d < 33.0) return 6.16595 * std::pow(S, 1.9) * std::pow(qc, 1.1);
      if (d < 61.0) return 10.96478 * std::pow(S, 1.94) * std::pow(qc, 1.19);
      if (d < 122.0) return 9.332543 * std::pow(S, 1.77) * std::pow(qc, 1.79);
      if (d < 190.0) return 64.56542 * std::pow(S, 2.96) * std::pow(qc, 2.18);
      return 20.41738 * std::pow(S, 2.81) * std::pow(qc, 3.1);
    }
    default: {  // 6: shear velocity, cm/s, above the threshold of the size
      // With h = 0.1 m and S = 0.01 this gives about 9.9 cm/s.
      const double u = 100.0 * std::sqrt(water_weight * h * S / water_density);
      struct row {
        double below, coef, threshold, power;
      };
      static constexpr row rows[] = {{33.0, 0.035, 1.4, 2.88},
                                     {61.0, 0.052, 1.4, 2.95},
                                     {122.0, 0.029, 1.45, 3.74},
                                     {190.0, 0.024, 1.55, 4.14},
                                     {std::numeric_limits<double>::infinity(), 0.0092, 1.8, 5.06}};
      for (const row& r : rows) {
        // Limits are exclusive and ascending, so the first row above d applies: d = 61 takes the
        // 122 row.
        if (d >= r.below) continue;
        // Below the threshold the base would be negative, and a fractional power of it is NaN.
        return u > r.threshold ? r.coef * std::pow(u - r.threshold, r.power) : 0.0;
      }
      return 0.0;
    }
  }
}

}  // namespace

double sed_transport_capacity(int type, ov_sediment_record& s, int cell, double S, double h, double q, double dt,
                              double dx, double sed_K, int classes, double vol_factor, double block_factor) {
  // Must precede the division by h.
  if (q < tiny || h < tiny) return 0.0;
  const double V = q / h;
  if (type < 1 || type > 6) return q;
  // The load already contains dx, so it takes dt alone, where the other types get both through
  // vol_factor.
  if (type == 1) return total_load(s, cell, S, h, V, dx, classes) * dt * sed_K * block_factor;
  if (type == 2) return 1.7e8 * std::pow(S, 1.6667) * std::pow(q, 2.035) * sed_K * vol_factor;
  const double d = median_diameter(s, cell, classes);
  return median_formula(type, d, S, h, q, V) / 10.0 * vol_factor * block_factor;
}

double median_diameter(ov_sediment_record& s, int cell, int classes) {
  const int pool = weighting_pool(s, cell, classes, false);
  const auto diam = [&](int c) { return s.part_diam[static_cast<std::size_t>(c)]; };
  double total = 0.0;
  for (int i = classes; i >= 1; --i) {
    total += s.sed_fract[cell][i][pool];
    if (total < 0.5) continue;
    // The coarsest class alone reaches half, so there is no class above to interpolate with.
    if (i == classes) break;
    const double above = s.sed_fract[cell][i + 1][pool];
    if (!(total - above > 0.0)) return diam(i) * 1000.0;  // only with negative fractions
    // With three classes of fractions 0.3, 0.4 and 0.3, the middle one 0.05 mm and the coarsest
    // 0.2 mm, total is 0.7 and above 0.3: the weight is 0.5 and the result 100 um.
    return std::exp(std::log(diam(i) / diam(i + 1)) * (0.5 - above) / (total - above) + std::log(diam(i + 1))) *
           1000.0;
  }
  // Also the result when the fractions never add up to 0.5, as when all are zero.
  return diam(classes) * 1000.0;
}

double class_slot_sum(const ov_sediment_record& s, int cell, int classes, int slot) {
  double sum = 0.0;
  // Starts at 1 because class 0 holds the total and would be counted twice.
  for (int c = 1; c <= classes; ++c) sum += s.vol_sed[cell][c][slot];
  return sum;
}
