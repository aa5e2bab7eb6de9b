// Work state of the soil constituent step and what the overland steps hand
// to it. Sized at start-up by size_soil_con_work (quality/soil_con_step.h);
// a fresh model starts empty and the step does nothing until it is sized.
#pragma once
#include <vector>

#include "core/arrays.h"

struct soil_con_work {
  // [constituent][cell], filled by the soil step: the dissolved fraction of
  // the top layer, which the overland exchange reads.
  block_2d<double> top_dissolved_frac;
  // [constituent][cell], g, written by the overland steps and taken (then
  // cleared) by the soil step: the mass infiltrated into the top layer, and
  // the mass the top layer gave to the surface water (negative: received).
  block_2d<double> infil_mass;
  block_2d<double> exch_mass;

  // The layer table of the step, rebuilt at every run of the step (the water
  // contents and saturated contents go to soil_layer_theta and
  // soil_layer_thetas): per cell its number of layers, per cell and layer
  // the thickness (m) and the dissolved fraction of the constituent being
  // stepped, and per cell and interface 0 (the surface) to 3 the water that
  // crossed it since the step last ran (m, downward positive).
  std::vector<int> layer_count;
  block_2d<double> layer_thick;
  block_2d<double> layer_dissolved;
  block_2d<double> water_flux;

  // Per cell, cm: the drainage records of the soil-moisture buckets
  // (top_perc_cum, deep_perc_cum) when the step last took them; the water
  // that passed below the top soil layer (P1) and below the soil-moisture
  // layer (P2) since then is the record less these.
  std::vector<double> top_perc_taken;
  std::vector<double> deep_perc_taken;

  // Per constituent, g in the step: exchange with the surface water out of
  // the soil (exch_out) and into it (exch_in), and the mass carried up to
  // the surface with exfiltrating water (signed; negative when leaking
  // surface water brings mass down). The other step amounts are the
  // soil_*_dmt members of the constituent group.
  std::vector<double> exch_out_dmt;
  std::vector<double> exch_in_dmt;
  std::vector<double> exfil_dmt;

  // Partial sums of the step amounts per block of cells (fixed-order sums).
  std::vector<double> block_sums;
};
