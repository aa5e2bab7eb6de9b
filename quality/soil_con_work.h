// Work state of the soil constituent step and what the overland steps hand
// to it. Sized on the first call of a run (or at start-up); a fresh model
// starts empty.
#pragma once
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
};
