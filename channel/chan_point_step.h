// The timed blocks of the channel point-source file, read in the time loop
// (chan_point_source_step, declared with the other channel steps).
#pragma once

struct model;

// Reads the next block of the open point-source file: each point's inflow
// into chan_pt_flow and its concentrations into chan_point_conc, then, while
// blocks remain, the input line that dates the next one into
// chan_pt_next_date. 1: block and next date read; 0: the block was the last
// (chan_pt_blocks_read has reached the number of periods); -1: the file
// ended early or does not have the expected form.
int read_chan_point_block(model& m);
