// Explicit overland routing (OVERTYPE "explicit").
#pragma once

struct model;

// Routes the overland water over dt seconds; returns the outlet volume (m3),
// or -1 after a stop.
double explicit_overland_route(model& m, double dt);
