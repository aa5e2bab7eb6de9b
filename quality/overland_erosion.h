// Erosion and deposition of overland sediment by the face flows.
#pragma once

struct model;

// Fills the eroded and deposited volumes of the interval (dt seconds).
void overland_erosion(model& m, double dt);
