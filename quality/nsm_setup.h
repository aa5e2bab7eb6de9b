// Nutrient sub-model set-up steps run while the grid inputs and the channel
// network are read, and its teardown.
#pragma once
#include "core/arrays.h"

struct model;

// Allocates the per-cell overland nutrient state.
void alloc_nsm_overland(model& m);
// Assigns the per-constituent soil, overland and groundwater parameters;
// failures set the fatal flag.
void assign_constituent_params(model& m);
void assign_nsm_gw_params(model& m);
// Initialises the overland nutrient state from the first nutrient
// constituent, the constituent masses, the cell size and the channel pH.
void init_nsm_overland(model& m);
// Assigns the soil nutrient parameters and hands the soil state to the set.
void assign_nsm_soil_params(model& m);
// The channel set-up's nutrient steps: the stream state (before the
// channel constituent tables are made, so that their nutrient rows can be
// the stream species' arrays) and the lake state (after the lake tables,
// whose rows the lake species read).
void alloc_nsm_stream_state(model& m);
void setup_nsm_lakes(model& m);
bool nsm_stream_ready(const model& m);

// Rows lent to the constituent list (non-owning; false, nothing appended,
// when the nutrient state does not fit): the nine overland species' conc or
// mass arrays appended to a per-cell table, the 13 soil pools' mass or conc
// tables appended to a soil-layer table, the nine stream species' conc or
// mass arrays (or the stream dispersion array) to a channel table.
bool lend_overland_rows(model& m, array_2d<double>& table, int row_len, bool mass);
bool lend_pool_planes(model& m, array_3d<double>& table, int rows, int cols, bool mass);
enum class stream_row { conc, mass, dispersion };
bool lend_stream_rows(model& m, array_2d<double>& table, int row_len, stream_row which);
// True when list position `con` is a water-column nutrient species of a
// nutrient run (its soil side is the nutrient set's pools).
bool nsm_species_position(const model& m, int con);
// What the soil pool at list position `position` holds over all cells (g);
// 0 for a position that is not a pool's.
double nsm_pool_content(const model& m, int position);
// Books what the pool at list position `position` released to the overland
// water and received from it (g) into its totals of the exchange with the
// surface water out of the soil and of the infiltration (event and run, kg).
void book_pool_exchange(model& m, int position, double released, double received);
// Releases the nutrient set after the list tables that borrow its arrays.
void release_nsm(model& m);
