// The end-of-run water and sediment summary of the summary file.
#pragma once

struct model;

// Final storages and the water balance at the end of the run (no output).
void compute_final_balance(model& m);
