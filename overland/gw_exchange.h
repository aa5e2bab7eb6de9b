// Seepage between the aquifer (or, without a simulated water table, the
// ground) and the water above it: channel nodes and lake beds, and the tile
// drains of the storm-drain network.
#pragma once

struct model;

// Fills qriv ([node][link], m2/s, + aquifer to channel), the pairs' gst_qriv
// and the lake cells' lake_gw_rate. Returns 0 (no exchange anywhere), 1 (some
// node gains water from the aquifer) or 2 (exchange, all of it losses).
int stream_aquifer_exchange(model& m);

// Adds this call's groundwater inflow into the tile drains to Q_tile_grid
// (per cell) and superlink_tile_flow (per pipe node), m3/s. Returns 1 when
// some pipe node lies below its cell's water table (or after a fatal error),
// else 0.
int tile_drain_exchange(model& m);

// Hooghoudt's equivalent depth (m) of a drain of radius r (m) at height d (m)
// above the impermeable layer, drains L (m) apart.
double hooghoudt_equivalent_depth(double d, double spacing, double radius);
