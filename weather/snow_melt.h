// Snow accumulation and melt on the cells.
#pragma once

struct model;

// Runs the snow model over the cells for a step of `seconds`; returns the
// new snowfall flag (1 while snow is present).
int snow_melt(model& m, double seconds);
