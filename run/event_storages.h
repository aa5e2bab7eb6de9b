// Storages measured at the start and at the end of an event.
#pragma once

struct model;

// The nodes of a cell's Richards soil column that hold its soil water, as
// the run's balance counts them: with a water table the column's own nodes,
// without one every node but the bottom boundary node.
int column_nodes(const model& m, int cell);
// Water of a cell's Richards soil column, m (contents x node thicknesses).
double column_water(const model& m, int cell);
// The basin-averaged relative moisture of the soil-moisture accounting's
// columns (content over porosity, each cell's content its stored water over
// the depth the moisture is spread on), a fraction.
double soil_relative_moisture(const model& m);
// Water of all Richards soil columns, m3, in *water; returns the count of
// cells that have a column.
int soil_column_storage(const model& m, double* water);
// Water of the Sacramento model's five stores, m3.
double sacramento_storage_volume(const model& m);
// Water on the surface of cell c (ov_depth in range), m3: its flow depth
// over its open part;
// 0 in a cell of a channel lake, whose water the lake's volume holds. On an
// overland lake's cell it is water the lake has not taken in yet (a depth
// given at the start, melt water), which its next update takes.
double cell_surface_water(const model& m, int c, double area);
// The water the overland lakes hold, m3 (0 without them).
double overland_lakes_water(const model& m);
// Water of the channel lakes, m3 (0 without lakes).
double channel_lake_storage(const model& m);
// Snow on the cells, m3: the water of all melt packets plus the snow water
// equivalent of every cell that is not a lake cell.
double event_snow_storage(model& m);
