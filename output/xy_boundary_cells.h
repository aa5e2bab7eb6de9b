// XY boundary inputs on the grid and the channels: the cells the points
// set, the interpolation weights of the XY-interpolated boundary cells, the
// per-step setters of depths and heads, and the channel nodes of the stream
// points. Also the reservoir-model segment map.
#pragma once
#include <span>
#include <vector>

#include "output/xy_io.h"

struct model;

// Cell numbers of the overland XY boundary-input points (empty when none).
std::vector<int> xy_ov_boundary_cells(const model& m);
// Checks the overland point cells and turns every overland boundary cell of
// type 8 into an XY-fed cell (type 9) with the weights of its nearest
// positioned points. Bad cell ids are reported (code 4000).
void xy_ov_bdy_weights(model& m);
// The same for the groundwater: cells whose gwbound is 8 become fixed-head
// cells (type 2) interpolated from the positioned groundwater points.
void xy_gw_weights(model& m);
// Refuses XY inputs that no part of the project would use: groundwater
// points without GW_SIMULATION, stream points without CHAN_EXPLIC channels.
void check_xy_inputs(model& m);

// Orders `order` (point indices) by rising distance; ties keep index order.
void sort_by_distance(std::vector<int>& order, const std::vector<double>& distance);
// Interpolation records of every cell of `types` equal to `from` (set to
// `to`), with the inverse-distance-squared weights of its at most five
// nearest points.
std::vector<xy_interp_cell> xy_interp_cells(std::vector<int>& types, int from, int to, std::span<const double> cell_x,
                                            std::span<const double> cell_y, const std::vector<xy_point>& points);
// Sum of weight x series value at t over the cell's points, over the weight
// sum.
double xy_interp_value(const xy_interp_cell& cell, double t);

// Sets the head of every groundwater point's cell, then of every
// interpolated cell, to its value at t; inflow and outflow (reset to 0)
// receive the rises and falls times grid_size^2 times the cell's storage.
void xy_gw_bdy_value(const xy_input_record& input, std::vector<double>& heads, const std::vector<double>& storage,
                     double grid_size, double& inflow, double& outflow, double t);
// Sets the depth of every overland point's cell (a negative value as 0),
// then of every interpolated cell; inflow and outflow (reset to 0) receive
// the rises and falls times grid_size^2 (times the open share of a cell
// whose area is partly blocked: `blocked`, the cells' blocked fractions, or
// null). Prints the largest interpolated value of the call.
void xy_ov_bdy_value(const xy_input_record& input, std::vector<double>& depths, double grid_size, double& inflow,
                     double& outflow, double t, const double* blocked = nullptr);
// The interpolated-cell part of the groundwater setter.
void xy_set_cell_values(const std::vector<xy_interp_cell>& cells, std::vector<double>& heads,
                        const std::vector<double>& storage, double grid_size, double& inflow, double& outflow,
                        double t);
// The interpolated-cell part of the overland setter; returns the largest
// value set (0 for none).
double xy_max_head(const std::vector<xy_interp_cell>& cells, std::vector<double>& depths, double grid_size,
                   double& inflow, double& outflow, double t, const double* blocked = nullptr);

// Gives every stream point its channel link and node (a LINKNODE line is
// checked; a point without one takes the nearest channel node) and makes
// its series the point inflow of that node. Faults are reported (code 4000).
void xy_stream_assign_nodes(model& m);

// Reads the Q3 segment map and the node-to-segment list into m.q3 and opens
// the segment-flow output (q3_start); failures set codes 95 to 98.
void q3_read_seg_map(model& m);
