// The split of an overland cell's constituent between the water and the
// suspended sediment, and what the overland steps read of the top soil
// layer.
#pragma once

#include "core/arrays.h"

struct model;

// Splits constituent `con` of every cell outside a lake that holds water
// between the dissolved phase and the fine suspended classes, from the
// suspended volumes `susp` ([cell][class], m3) and the cell's sorbed pool
// ov_sed_contam_mass: fills ov_sed_conc, sed_contam_frac, sed_contam_conc
// and ov_dissolved_frac. A dry cell keeps its previous split. A
// concentration that is not a number is taken as 0 and the call returns
// true (its caller prints "bad number" once per step).
bool overland_partition(model& m, int con, const block_2d<double>& susp);

// The same split for the channel nodes and the lakes, with every class
// counted (sand too) in sed_class order. channel_partition: each node of a
// routed link whose water (area x dx) exceeds 1e-16, from its suspended
// volumes ch_wash_vol and its total chan_tot_node_mass, into
// chan_node_fraction_dissolved and chan_sed_contam_node_conc (by class
// number). lake_partition: each lake holding water, from its suspended
// volumes SS_vol_lake and lake_tot_mass, into lake_fraction_dissolved and
// lake_sed_contam_conc. Other nodes and lakes keep their split. True when a
// concentration was not a number (taken as 0).
bool channel_partition(model& m, int con);
bool lake_partition(model& m, int con);

// The constituent in the mixing (top) soil layer of a cell: its mass (g),
// dissolved fraction and the water depth the layer holds (m).
struct top_soil {
  double mass = 0.0;
  double fd = 1.0;
  double water_depth = 0.0;
};
// With soil constituent transport, the top layer of the soil step (its
// mass and dissolved fraction); without it, the undissolved soil mass
// soil_init_conc, partitioned against the mixing layer's water with the
// constituent's Kd (wholly dissolved when Kd is 0 or the soil has neither
// water nor solids).
top_soil top_soil_of(const model& m, int con, int cell);

// True for a cell inside a channel lake (the overland constituent steps
// leave those to the lake's own books).
bool ov_lake_cell(const model& m, int cell);

// Porosity of a cell's top soil: the soil table's first layer with the
// layered soil, and under Richards infiltration, whose soil columns take no
// POROSITY map, the saturated water content (THETAS) of the first layer of
// the cell's soil type; else the cell's porosity. 0 when none is given.
double top_porosity(const model& m, int cell);
