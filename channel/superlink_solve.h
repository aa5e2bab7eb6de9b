// The storm-drain network solved by the superlink method: along every
// superlink the element flows and node depths are written, by a forward and
// a backward recurrence, as linear functions of the heads of its two
// superjunctions; the heads follow from one dense linear system (LU
// decomposition with partial pivoting and implicit row scaling), then the
// flows and depths of every superlink. Grate inlets take overland water into
// superjunctions and pipe nodes, outfalls deliver to channel nodes (type
// 999) and cells (type 888).
//
// Cost: the junction matrix is dense, so each sub-step costs about N^3 / 3
// multiply-adds for N superjunctions, besides the recurrences, which are
// linear in the number of computational elements.
#pragma once

#include <vector>

#include "core/arrays.h"

struct model;

// Volumes of one drain step, m3.
struct superlink_volumes {
  double inflow = 0.0;      // taken from cells (and tile drains) into the network
  double tile = 0.0;        // of which the tile drains brought in
  double to_cells = 0.0;    // given back to cells (surcharge and type-888 outfalls)
  double to_channel = 0.0;  // delivered to channel nodes by type-999 outfalls
};

// Inflow of one grate (m3/s) under the overland depth h (m), side length
// `side` and grate diameter `dia` (m): weir flow up to 0.4 ft of head,
// orifice flow from 1 ft, the smaller of the two between.
double grate_flow(double h, double side, double dia);

// The inflow rate (m3/s) of an inlet with `grates` grates under depth h,
// limited to the cell's water (h times cell_area) over dt seconds.
double grate_inlet_rate(double h, double side, double dia, int grates, double cell_area, double dt);

// One drain step of dt seconds: inlets, the sub-steps of the superlink
// solution, outfalls, and a row of "superlink_flows.out". `call` is the
// step's number, 1 for the first of the run (which creates the file and
// sizes the work arrays). Returns 0, -1 after a fatal error (reported), -9
// when "superlink_flows.out" cannot be created (reported with code 4000).
int superlink_step(model& m, int call, double dt, superlink_volumes& v);

// Volume held by superlink s at its present depths, m3: the control volumes
// of its interior nodes above the depth floor the solver starts them at.
// This is the storage the run totals count.
double superlink_storage(const model& m, int s);

// Crout LU decomposition with partial pivoting and implicit row scaling of
// a[1..n][1..n] in place; indx receives the row permutation, vv is work
// (both at least n + 1 long), d is +1 or -1 by the parity of the row
// interchanges. A zero pivot is replaced by 1e-20. Returns 0; the first
// row whose largest element is 0 (its messages printed; a is then partly
// scaled); or minus the first row holding a value that is not a finite
// number (nothing printed: the caller names it), which is not taken for a
// zero row.
int ludcmp_kfo(block_2d<double>& a, int n, std::vector<int>& indx, std::vector<double>& vv, double& d);

// Solves with the factors of ludcmp_kfo: b[1..n] holds the right-hand side
// on entry and the solution on return. A solution that is not a number is
// reported on the console, row by row, and left in b.
void lubksb(const block_2d<double>& a, int n, const std::vector<int>& indx, std::vector<double>& b);
