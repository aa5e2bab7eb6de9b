// Work state of the overland constituent steps (sediment-bound sources,
// soil/overland exchange and overland transport): their clocks, per-cell
// process accumulators and work tables. Sized once at start-up
// (size_ov_con_work); a fresh model starts empty.
#pragma once
#include <vector>

#include "core/arrays.h"

struct model;

// The next and last run times (Julian days) of one sub-step.
struct ov_con_clock {
  double next = 0.0;
  double last = 0.0;
};

struct ov_con_work {
  bool sized = false;
  // Whether ov_sed_contam_mass holds each cell's whole mass (dissolved plus
  // sorbed, as the transport step leaves it and as it starts) rather than
  // the sorbed mass alone (as the sediment-bound source step leaves it).
  bool sorbed_pool_holds_total = true;
  // Clocks of the exchange step's sub-steps; the soil-water exchange keeps
  // con_next_times[2] and con_last_times[2]. The rain and infiltration
  // sub-steps follow the rain and infiltration steps' own clocks.
  ov_con_clock precip;
  ov_con_clock infil;
  ov_con_clock decay;
  ov_con_clock outlet;
  ov_con_clock lateral;
  // The last interval of each process, s: how much of its accumulator a
  // transport interval takes (proportional_share).
  double infil_seconds = 0.0;
  double exch_seconds = 0.0;
  double decay_seconds = 0.0;
  double outlet_seconds = 0.0;
  double lateral_seconds = 0.0;
  double sed_seconds = 0.0;
  double uptake_seconds = 0.0;  // the nutrient pools' release
  // Per-process accumulators [constituent][cell], g, applied and cleared by
  // the transport step: the rain load (already in the cell's mass: booked
  // only), infiltration loss, soil-water exchange (into the water +),
  // decay and the sediment-bound source
  // (signed). The outlet's accumulator is ov_exit_mass.
  block_2d<double> precip_acc;
  block_2d<double> infil_acc;
  block_2d<double> exch_acc;
  block_2d<double> decay_acc;
  block_2d<double> sed_acc;
  // Partition of each constituent between water and suspended sediment:
  // [constituent][cell][class] (class 0 the sum) sorbed mass per m3 of
  // suspended sediment and share of the cell's mass; [constituent][cell]
  // the dissolved share; [constituent] sorbed mass that left through the
  // outlet since the last sediment-bound source step, g.
  block_3d<double> sed_contam_conc;
  block_3d<double> sed_contam_frac;
  block_2d<double> ov_dissolved_frac;
  std::vector<double> ov_sed_contam_out;
  // Per cell: the top soil layer's mass and dissolved fraction of the
  // constituent at hand, and the suspended volumes at the start of the
  // sediment-bound source step ([cell][class]).
  std::vector<double> sed_give_scale;  // per cell: the share of its sorbed outflow a cell can give
  std::vector<double> lake_sorbed_left;  // per lake: the sorbed mass a channel lake can still give the cells, g
  std::vector<double> soil_top_mass;
  std::vector<double> soil_top_fd;
  block_2d<double> susp_start;
  // Transport work per cell: mass and concentration at the start of a
  // sweep, predicted mass and concentration, flux across the cell's
  // forward face (g/s), water volume at the end of the sweep (m3),
  // negative mass cut by the corrector (g).
  std::vector<double> mass_old;
  std::vector<double> conc_old;
  std::vector<double> mass_new;
  std::vector<double> conc_new;
  std::vector<double> face_flux;
  std::vector<double> sweep_volume;
  std::vector<double> neg_mass;
  std::vector<double> block_sums;  // partial sums of the ordered cell sums
  // The interval's mean face discharges (m3/s) the sweeps carry mass with,
  // and per channel lake the concentration its water gives the land at
  // (g/m3, cut where the lake would give more mass than it holds).
  std::vector<double> face_q_x;
  std::vector<double> face_q_y;
  std::vector<double> lake_give_conc;
};

// Sizes the work state for the model's cells, constituents and particle
// classes, sizes the infiltrated volumes and exfiltration masses the
// infiltration step fills, and starts the previous-step depth and the
// sorbed pools from the first masses (call once at start-up, after the
// initial masses are set; a second call does nothing). The start time
// gives the clocks their first times.
void size_ov_con_work(model& m);

// The run restarted its process clocks (con_next_times, the overland and
// infiltration clocks): every clock of the overland constituent steps
// follows. within_pass: the restart comes after the rain and infiltration
// steps of this pass and before the exchange step, so a sub-step whose step
// already acted in this pass keeps its clock (it acts later in the pass and
// then takes over its step's next time).
void restart_ov_con_clocks(model& m, bool within_pass);
// Only the rain and infiltration sub-steps follow their steps' clocks.
void follow_surface_clocks(model& m, bool within_pass);
