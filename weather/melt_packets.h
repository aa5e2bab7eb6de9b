// Water held in the snow's melt packets.
#pragma once
#include <string>

struct model;

// The water still held in the melt packets: "ALL" over every packet of every
// cell, "ONE" over the packets of `cell`; any other word gives 0.
double sum_melt_packets(model& m, int cell, const std::string& which);
// Releases the water of one packet of `cell` over `hours`; returns it.
double release_melt_packet(model& m, int cell, int packet, double hours);
