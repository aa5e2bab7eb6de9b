// Outflow through the outlet of the grid: Manning's law on the slope S0
// beyond the outlet cell, q = w dx h^p / (n exp(-e h_n)) sqrt(S0), and the
// water it takes from the cell, never more than the cell holds.
#pragma once
#include <cmath>

struct outlet_outflow {
  int cell = 0;                  // 0: no outflow
  double width = 0.0;            // dx, m
  double root_slope = 0.0;       // sqrt(S0)
  double exponent = 5.0 / 3.0;   // p
  double n = 0.0;                // Manning n of the cell
  double e = 0.0;                // its roughness exponent, 1/m

  // Discharge (m3/s) at depth h, the roughness taken at depth h_n, times w.
  double discharge(double h, double h_n, double w = 1.0) const {
    return w * width * std::pow(h, exponent) / (n * std::exp(-e * h_n)) * root_slope;
  }

  // Takes the outflow of `seconds` at discharge q, which lowers the depth h
  // by `drop` m, from the cell; a cell holding less empties. Returns the
  // volume that left, m3: seconds x q, or h x area / f when the cell empties
  // (f: the cell's blocked-area factor).
  static double take(double& h, double drop, double q, double seconds, double area, double f) {
    if (drop > h) {
      const double all = h * area / f;
      h = 0.0;
      return all;
    }
    h -= drop;
    return seconds * q;
  }
};
