#include "output/output_steps.h"
// The start-up step of the map outputs; the time-loop steps of the outputs
// are in their own files (map_out.cpp, time_series_out.cpp and the others).

#include "run/model.h"
#include "output/map_out.h"

// Start-up: the dataset files of the map outputs.
void write_final_maps(model& m) { open_dataset_outputs(m); }
