// Alternating-direction overland routing (OVERTYPE "ade" and "ade-pc").
//
// Each interval is split into sweeps over the x faces (a cell and its right
// neighbour) and the y faces (a cell and its lower neighbour), always in the
// symmetric order half an x sweep, a y sweep, half an x sweep, so that the
// outlet's discharge does not depend on which direction went last. Face
// discharges follow Manning's law on the water-surface slope, or a cell's
// wetland law; "ade" takes adaptive sub-steps under a stability control (the
// closing x half of one sub-step and the opening x half of the next run as
// one sweep), "ade-pc" one predictor-corrector pass per sweep.
#pragma once
#include <cstddef>

#include "overland/ade_views.h"

struct model;

// The most sub-steps "ade" takes in one interval, over all its attempts. An
// interval that would need more (a grid size far too small for the time
// step) stops with a message naming the interval, the grid size and the
// time step.
inline constexpr long long max_ade_substeps = 1000000;

// Routes the water of `state` over the surface for opt.dt seconds with the
// scheme of opt.scheme. Reads and writes nothing but its views. After a stop
// (message printed, code 4000 reported) the result says so and books
// nothing.
ade_result ade_route(const ade_surface& surface, const ade_options& opt, ade_state& state);

// The same over the model's arrays (defined with the overland flow step,
// which builds the views): routes the overland water of m over dt seconds
// with the scheme of m.overland_scheme (3 = ade-pc, otherwise ade), books
// the water of held boundary cells and returns the volume (m3) that left
// through the outlet, or -1 after a stop.
double ade_overland_route(model& m, double dt);

// Discharge (m3/s) across the right (x) or lower (y) face of cell i at the
// depths h, positive toward the neighbour: Manning's law on the water-surface
// slope, or the upwind cell's wetland law, with dikes, blockage, lakes and
// flow through snow; 0 without a neighbour. With `seconds` above 0 the face
// passes over a sweep of that length at most half the water that would
// level its two cells (the routing's sweeps); 0 gives the law as it is.
// Kept apart for the tests.
double ade_face_flux(const ade_surface& surface, int i, bool x, const double* h, double seconds = 0.0);

// The same for the faces of one direction of cells 1 .. n, into flux, as the
// routing computes them: several faces at a time on a plain grid, face by
// face elsewhere, the same numbers bit for bit. Kept apart for the tests.
void ade_face_fluxes(const ade_surface& surface, bool x, const double* h, double* flux, double seconds = 0.0);

// out[i] = n[i] x exp(-exponent[i] x depth[i]) for i = first .. first+count-1.
void depth_roughness(std::size_t first, std::size_t count, const double* n, const double* exponent,
                     const double* depth, double* out);
