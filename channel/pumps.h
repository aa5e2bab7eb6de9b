// Pumps that move water between cells and channels.
#pragma once

struct model;

// Applies the overland pumps over an interval of dt seconds.
void apply_pumps(model& m, double dt);
