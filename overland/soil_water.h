// Soil-water relations of a cell's soil column: pressure head, volumetric
// moisture, relative hydraulic conductivity and specific moisture capacity,
// node by node.
//
// Two retention models are offered, chosen by the RICHARDS_C_OPTION working
// value: 1 is Brooks-Corey with a parabolic branch near saturation, 2 is the
// Havercamp form. Heads are in centimetres of water (negative under
// suction). Every column array is indexed [cell][node]; node 0 of KHEAD and
// WATCAP is a copy of node 1. The relations keep no state and never look at
// the model object.
#pragma once
#include <vector>

#include "core/arrays.h"

using column_array = block_2d<double>;

// Brooks-Corey: recomputes KHEAD (relative conductivity) and WATCAP
// (dtheta/dh) for nodes 1..numcells[cell] of the cell, then copies node 1
// into node 0 of both.
void brooks_corey_relations(int cell, const column_array& PHEAD, column_array& KHEAD, const column_array& THETA,
                            column_array& WATCAP, const column_array& thehac, const column_array& BChc,
                            const column_array& LAM, const column_array& BP, const column_array& THETAR,
                            const column_array& THETAS, const std::vector<int>& numcells);

// Havercamp: the same from ALPHA, BETA, AHAV and BHAV; a node at or above
// zero head also gets THETA = THETAS.
void havercamp_relations(int cell, const column_array& PHEAD, column_array& KHEAD, column_array& THETA,
                         column_array& WATCAP, const column_array& ALPHA, const column_array& BETA,
                         const column_array& AHAV, const column_array& BHAV, const column_array& THETAR,
                         const column_array& THETAS, const std::vector<int>& numcells);

// Sets PHEAD[cell][node] from THETA[cell][node]: Brooks-Corey for option 1,
// Havercamp otherwise. A moisture at or below the residual leaves the head
// unchanged; a moisture above saturation counts as saturated.
void soil_head_from_theta(column_array& PHEAD, const column_array& THETA, const column_array& THETAS,
                          const column_array& THETAR, const column_array& thehac, const column_array& ALPHA,
                          const column_array& BETA, const column_array& LAM, const column_array& BP, int cell,
                          int node, int option);

// Sets THETA[cell][node] from PHEAD[cell][node]; a head of 0 or above gives
// the saturated moisture. Returns 0.
double soil_theta_from_head(const column_array& PHEAD, column_array& THETA, const column_array& THETAS,
                            const column_array& THETAR, const column_array& thehac, const column_array& ALPHA,
                            const column_array& BETA, const column_array& LAM, const column_array& BP,
                            const column_array& BChc, int cell, int node, int option);
