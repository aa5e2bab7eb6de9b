// The melt-water packets of the snow cells: per cell a queue of
// melt_packet_max packets, oldest first, each {released so far, total, rate
// per hour} in metres (melt_packets[cell][packet][0..2], packets from 1).
// The snow model fills them at each complete snow hour and the overland step
// releases them over the following hour.
#pragma once
#include <string>

struct model;

// Pushes the melt of a complete hour (m) into the queue of `cell`: the water
// the oldest packet still holds goes to the cell's ov_depth, the others move
// one place toward the front and the newest place becomes {0, melt, melt}.
void set_melt_packets(model& m, int cell, double melt);
// The water still held in the melt packets: "ALL" over every packet of every
// cell, "ONE" over the packets of `cell`; any other word gives 0. A packet
// holding less than 1e-6 m is emptied on the way, its water handed to the
// cell's ov_depth.
double sum_melt_packets(model& m, int cell, const std::string& which);
// Releases the water of one packet of `cell` over `hours` (rate x hours, at
// most what it holds); returns it. A packet left with less than 1e-6 m gives
// that rest too and is emptied.
double release_melt_packet(model& m, int cell, int packet, double hours);
// Empties the packets of `cell`; returns the water they held.
double take_melt_packets(model& m, int cell);
// Empties every packet of every cell (no water is handed on).
void clear_melt_packets(model& m);
