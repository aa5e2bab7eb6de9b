// The open part of a cell whose area is partly blocked (OVR_FLOW_BLOCK:
// buildings, walls, rocks). Water stands on the open part only, so a
// blocked cell's depth is the depth over that part and the cell holds
// depth x cell area x open share. A cell blocked whole (a fraction of 1 or
// more) counts its depth over the whole cell. Every step that turns a
// cell's depth into a volume, or a volume into a depth, asks these.
#pragma once

struct model;

// The open share of a cell whose blocked fraction is `blocked`.
inline double open_share(double blocked) { return blocked < 1.0 ? 1.0 - blocked : 1.0; }

// Cell c's open share in the run: 1 without area blockage.
double open_share(const model& m, int c);

// The cells' blocked fractions (1-based) when the run blocks cell areas,
// else null: for the loops over cells.
const double* blocked_fractions(const model& m);

// The water a held boundary cell books over the whole cell for a change of
// `booked` m3 per cell area of its depth: the change stands on its open
// part.
inline double held_share(const double* blocked, int i, double booked) {
  return blocked != nullptr ? booked * open_share(blocked[i]) : booked;
}
