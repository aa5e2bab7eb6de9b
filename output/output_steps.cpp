#include "output/output_steps.h"
// Steps whose work is not built yet are empty: a run passes through them
// unchanged.

#include "run/model.h"
#include "output/map_out.h"

// Start-up: the dataset files of the map outputs.
void write_final_maps(model& m) { open_dataset_outputs(m); }
