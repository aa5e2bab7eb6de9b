// Erosion and deposition of overland sediment by particle class: rain splash
// and flow detach soil, the face flows carry suspended sediment up to their
// transport capacity, and suspended sediment settles.
#pragma once

struct model;

// One erosion step of dt seconds (the overland step's interval), after the
// overland flow step has set the depths and face discharges. Fills the
// record's class volumes, ov_sed_vol_eroded / ov_sed_vol_deposited, the
// outlet volumes, and the map values the sediment outputs write. A NaN left
// in a suspended, eroded or deposited slot prints one line per quantity on
// the error stream; the run goes on.
void overland_erosion(model& m, double dt);

// Detachment by rain of rate i (mm/h) on cell k of depth h (m), with the
// rain coefficients a and b and the splash coefficient K, over dt seconds:
// deposited sediment is lifted first; when it is not enough the soil gives
// the rest (not on a channel cell).
void splash_detachment(model& m, int k, double i, double h, double a, double b, double K, double dt);

// Detachment by the flow on cell k of slope S and depth h (m) whose
// capacity C (m3) exceeds the suspended volume: coefficient alpha, exponent
// e and critical shear tau_c (Pa), over dt seconds. Deposited sediment is
// lifted first; otherwise the soil gives the excess shear's share (not on a
// channel cell).
void flow_detachment(model& m, int k, double S, double h, double C, double alpha, double e, double tau_c, double dt);
