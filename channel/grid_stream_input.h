// The grid-stream file: which link/node pairs each stream cell feeds, and
// with what fraction of the cell.
#pragma once

struct model;

// Reads the open grid-stream file (the model's stream_cell_file, named by
// the STREAM_CELL card) into the stream-cell tables, once the channel
// network is read. The whole file is checked before anything is kept: a
// file that is not a grid-stream file, a count the records do not meet, a
// value that is not a number or lies outside its range is refused naming
// the file, the line and the value (code 4000) and the result is false.
bool read_grid_stream(model& m);
