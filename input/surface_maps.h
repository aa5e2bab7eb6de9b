// The per-cell surface parameters of overland flow: canopy interception,
// retention storage, Manning roughness with its depth exponent, overland-flow
// blockage and the roughness used under snow. Each comes from its own grid
// map, from a mapping-table block or from a uniform card value.
#pragma once
#include <span>

struct model;

void read_interception(model& m);
void read_retention(model& m);
void read_roughness(model& m);
void setup_snow_roughness(model& m);
void read_overland_blockage(model& m);

// True when the mapping table is on and its check pass found the block of
// that code.
bool mapping_block_present(const model& m, int code);
// Reads a generic mapping-table block of code into the targets (column k
// into targets[k-1]; fewer targets skip the later columns) with the model's
// grid header, mask and summary file. False after the reader's error.
bool read_block(model& m, int code, std::span<std::span<double>> targets);
