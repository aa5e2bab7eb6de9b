// The end-of-run water balance, apart from the report that prints it.
//
// The process steps accumulate run totals in the model (rain, infiltration,
// outlet volume, boundary and exchange volumes, ...); the report prints those
// as they stand. This record holds what the balance works out from them: the
// storages at the end, the storage totals, the inputs and outputs of the
// global and the surface balance, every error, the lake and drain notes and
// the Sacramento check. Volumes are m3, depths mm, errors percent unless said
// otherwise.
//
// A Sacramento run keeps its soil water and groundwater in the Sacramento
// stores: the balance then takes its soil and groundwater storages, its
// evaporation, its channel loss and the water leaving the soil downward from
// the Sacramento model. Every other quantity has one formula for all runs.
#pragma once
#include <array>

struct model;

// The Sacramento model's own check, in its depths and as volumes over the
// grid's cells.
struct sacramento_check {
  // Each of the five stores (uztwc, uzfwc, lztwc, lzfpc, lzfsc) at the start
  // and at the end as a percentage of its capacity; 0 for a zero capacity.
  std::array<double, 5> init_percent{};
  std::array<double, 5> final_percent{};
  double final_total = 0.0;  // mm, the five stores at the end
  // mm: initial + rain - evapotranspiration - runoff - deep recharge - final;
  // positive when water is missing, negative when it was created.
  double residual = 0.0;
  double volume_factor = 0.0;  // m3 per mm over the grid's cells
  double init_volume = 0.0;    // m3 of the depths above over the grid's cells
  double et_volume = 0.0;
  double rain_volume = 0.0;
  double runoff_volume = 0.0;
  double final_volume = 0.0;
  double residual_volume = 0.0;
  double deep_recharge_volume = 0.0;  // m3 over the Sacramento model's area
};

struct water_balance {
  // Storages at the start that the balance forms (the surface, channel and
  // lake storages at the start are the model's).
  double soil_init = 0.0;
  double gw_init = 0.0;
  double storage_init = 0.0;  // surface + channels + soil + groundwater + perennial and overland lakes

  // Storages at the end.
  double surface_final = 0.0;  // overland water, cells of perennial lakes left out
  double channel_final = 0.0;
  double soil_final = 0.0;
  double soil_simple_final = 0.0;  // the soil-moisture columns alone
  double aquifer_final = 0.0;      // the groundwater model's aquifer
  double gw_final = 0.0;           // groundwater of the global balance
  double snow_final = 0.0;
  double lakes_final = 0.0;        // perennial lakes
  double storage_final = 0.0;      // channels + surface + soil + groundwater + snow + lakes + drains

  // Fluxes the balance forms.
  double evaporation = 0.0;    // from the soil (Sacramento: its actual evapotranspiration)
  double river_to_gw = 0.0;    // channel losses (Sacramento: its channel loss)
  double bdy_gain = 0.0;       // overland boundaries: gained from discharge and head boundaries
  double bdy_loss = 0.0;       // lost to slope and head boundaries, lost from discharge boundaries
  double inputs = 0.0;         // everything that entered the watershed
  double outputs = 0.0;        // everything that left it
  double surface_inputs = 0.0;   // what entered the surface, channels and lakes
  double surface_outputs = 0.0;  // what left them

  // Errors. The watershed, surface and soil errors are positive when water
  // is missing and negative when water was created; the groundwater error
  // (and its gap) is positive when the aquifer holds more than it was given.
  double gw_error = 0.0;           // of the water that passed through the aquifer
  double gw_gap = 0.0;             // m3: what the aquifer holds beyond its start and what it was given
  double overall_error = 0.0;      // of storage at the start + inputs
  double surface_error = 0.0;      // of surface storage at the end + surface inputs
  double simple_soil_error = 0.0;  // of soil water at the start + infiltration
  // The same three as volumes, m3: a percentage of a store as large as an
  // aquifer hides a gap that matters to the water that moved.
  double overall_gap = 0.0;
  double surface_gap = 0.0;
  double simple_soil_gap = 0.0;

  // Notes, m3; 0 in a run without that water body.
  double olake_init = 0.0;     // water in overland lakes at the start
  double olake_final = 0.0;    // and at the end (the lakes' volumes)
  double olake_inflow = 0.0;   // flow into overland lakes
  double olake_outflow = 0.0;  // flow out of overland lakes
  double olake_error = 0.0;
  // Between the lumped models' stores and the channels at the end.
  double lumped_in_transit = 0.0;
  // Perennial (channel) lakes: everything that flowed in (rain on them,
  // water from cells, channels and the aquifer) and out (to cells, channels
  // and the aquifer); the error is in - out - final + initial - evaporation.
  double lake_inflow = 0.0;
  double lake_outflow = 0.0;
  double lake_error = 0.0;
  double drain_error = 0.0;    // subsurface drains

  sacramento_check sacramento;
};

// The end-of-run water balance of the model's totals and final state. The
// model is not changed.
water_balance compute_water_balance(const model& m);

// The evaporation the soil schemes have booked over the run so far, m3.
double soil_evaporation(const model& m);

// What the overland boundary cells have given the surface over the run so
// far (discharge and head boundaries), and what they have taken from it
// (slope, head and discharge boundaries), m3.
double boundary_gain(const model& m);
double boundary_loss(const model& m);
