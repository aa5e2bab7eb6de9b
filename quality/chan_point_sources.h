// The channel point-source file: its point definitions and first input time.
#pragma once
#include <vector>

#include "core/arrays.h"
#include "core/file_object.h"

// Reads the point definitions of the open file and its first input time
// (year, month, day, hour, minute into first_date). 1 when read, -1 when the
// file ends early.
int read_chan_point_sources(file_object& f, int num_contam, int nodes_dim, std::vector<int>& chan_point_address,
                            std::vector<double>& chan_pt_flow, block_2d<double>& chan_point_conc, int first_date[5]);
