// The overland transport of one constituent: the process masses the other
// steps accumulated, applied to each cell, then the dissolved mass carried
// between cells by the face discharges.
#pragma once

struct model;

// The part of accumulator `amount` (gathered over the process's own
// interval of `process_seconds`) that falls in a transport interval of
// `transport_seconds`: all of it unless the transport interval is shorter
// by more than half a second.
double proportional_share(double amount, double transport_seconds, double process_seconds);

// Step amounts (g) of one constituent that the cell pass booked and that
// have no step total of their own in the model.
struct ov_process_amounts {
  double exfil = 0.0;     // exfiltrated into the surface water
  double neg_mass = 0.0;  // cut by the advection's corrector (round-off)
};

// Applies the accumulated process masses of constituent `con` to the mass
// of every cell outside a lake, for a transport interval of `a` seconds:
// each process takes its proportional share, gains are added and losses
// taken one process after another, an amount that would leave the mass
// negative is cut to what the cell holds, and the applied amounts go to
// the step totals (ov_*_dmt) and to the soil's hand-over tables. The
// outlet loss (ov_exit_mass) applies only at the outlet cell.
void apply_ov_processes(model& m, int con, double a, ov_process_amounts& amounts);

// Moves the dissolved mass of constituent `con` between cells over `a`
// seconds with the face discharges of the overland step: a sweep across
// the y faces and one across the x faces (y first under con_sweep_flag 1,
// x first under 2), each a predictor and a corrector. The processes'
// masses are already in the cells (apply_ov_processes), and each
// concentration is the mass over the water the cell holds at that point of
// the interval. Nothing crosses the grid edge, and no cell gives more mass
// over the interval than it has at its start and receives in it. Returns
// the negative mass round-off still left for the corrector to cut (g).
double ov_advection(model& m, int con, double a);
