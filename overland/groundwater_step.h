// The saturated groundwater model in the time loop: its start-up sizing and
// the groundwater step.
#pragma once

struct model;

// Sizes the groundwater model's run-owned arrays (after the grid, soil,
// channel and drain inputs are read). Does nothing without GW_SIMULATION.
// An allocation failure is fatal (error record).
void prepare_groundwater(model& m);
