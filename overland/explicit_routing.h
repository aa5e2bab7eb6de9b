// Explicit overland routing (OVERTYPE "explicit").
//
// Every cell exchanges water with its right and lower neighbours by a
// diffusive-wave Manning flux on the ground slope plus the difference of
// the depths, in explicit sub-steps: an x sweep and a y sweep from the
// depths at the sub-step's start, then the depths take the changes. A face
// that moves too much water in one sub-step divides the sub-step by 3 and
// starts the interval again; the reduced sub-step serves the next 4 calls.
// Grids with channel lakes exchange water between the lake cells and the
// land around them; grids with overland lakes take one pass over the whole
// interval per direction. After the weirs, the outlet drains by Manning's
// law over the whole interval.
#pragma once
#include <span>

#include "input/lakes_lowspots.h"
#include "overland/ade_views.h"
#include "overland/explicit_state.h"

struct model;

// The surface: that of the alternating-direction routing (grid, ground,
// roughness, dikes, face blockage, wetlands, lakes, held cells) and the
// ground slopes toward the right and the lower neighbour.
struct explicit_surface {
  ade_surface base;
  const double* slope_x = nullptr;
  const double* slope_y = nullptr;
};

// The call.
struct explicit_options {
  double dt = 0.0;              // interval, s
  int outlet = 0;               // outlet cell, 0 none
  double outlet_slope = 0.0;    // slope beyond the outlet
  bool outlet_drains = false;   // no channel routing: the outlet drains by Manning's law
  bool quiet = false;           // no sub-step messages
};

// What the routing writes.
struct explicit_state {
  std::span<double> depth;   // m
  std::span<double> work;    // change of depth over a sub-step, m
  std::span<double> flow_x;  // flux across the right face (m2/s); discharge (m3/s) on return
  std::span<double> flow_y;  // across the lower face
  ade_lake_books lakes;      // where the water crossing a lake's edge is booked
  explicit_run_state* run = nullptr;
};

// What the sub-steps give back.
struct explicit_result {
  double outlet = 0.0;     // water a held outlet passed on, m3
  double held_in = 0.0;    // water that reached held boundary cells, m3
  double held_out = 0.0;   // water that left them, m3
};

// Routes the water of `state` over the surface for opt.dt seconds; the
// outlet does not drain yet.
explicit_result explicit_route(const explicit_surface& surface, const explicit_options& opt, explicit_state& state);

// The end of the interval: drains the outlet over opt.dt (never below an
// empty cell) and turns the face fluxes into discharges. Returns the volume
// that left through the outlet, m3.
double explicit_finish(const explicit_surface& surface, const explicit_options& opt, explicit_state& state);

// The same over the model's arrays (defined with the overland flow step,
// which builds the views): routes the overland water of m over dt seconds,
// runs the low-spot weirs, books the water of held boundary cells and
// returns the outlet volume (m3; 0 with channel routing), or -1 after a
// stop.
double explicit_overland_route(model& m, double dt);
