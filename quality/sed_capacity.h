// What the flow over one overland cell can carry: the sediment transport
// capacity of the six formula types, and the median diameter of the cell's
// sediment that types 3 to 6 read.
#pragma once

struct ov_sediment_record;

// Volume of sediment (m3) the flow over cell `cell` can carry in dt seconds
// by formula `type` (the SOIL_EROSION value): S the slope (m/m), h the depth
// (m), q the discharge per unit width (m2/s), dx the cell size (m), sed_K the
// cell's transport factor, vol_factor = dt dx / 2645.23 and block_factor the
// flow-blockage factor (1 without blockage).
//   q or h below 1e-16: 0, before any fraction is touched;
//   a type outside 1 to 6: q itself;
//   1: total load by class, weighted by the suspended, else the deposited,
//      else the soil's class fractions; it rewrites the fractions of the
//      pool it weights by and the class-0 suspended (and, when nothing is
//      suspended, deposited) totals;
//   2: discharge and slope, without the block factor;
//   3 to 6: unit stream power, stream power, discharge and slope, shear
//      velocity, by the cell's median diameter (median_diameter).
// Only types 1 and 2 use sed_K.
double sed_transport_capacity(int type, ov_sediment_record& s, int cell, double S, double h, double q, double dt,
                              double dx, double sed_K, int classes, double vol_factor, double block_factor);

// Median diameter (micrometres) of the sediment of cell `cell`: of its
// suspended sediment, else of its deposited sediment, else of its soil. The
// fractions of a suspended or deposited pool are rewritten from its volumes.
// Classes are walked from the coarsest (class `classes`) down, and the
// diameter is interpolated log-linearly between the class at which the
// running fraction reaches 0.5 and the class above it, weighted by the
// fraction of that class above alone.
double median_diameter(ov_sediment_record& s, int cell, int classes);

// Sum of slot `slot` of vol_sed over the classes 1..classes of a cell.
double class_slot_sum(const ov_sediment_record& s, int cell, int classes, int slot);
