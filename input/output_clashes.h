// The check that no output of a run overwrites one of its inputs or another
// of its outputs, made before the run opens any file.
#pragma once

struct model;

// Compares the file every output card names, and the run-time file (output
// folder and run-number prefix applied), with the project file, every other
// file card that names an existing file, and every other output; the first
// clash stops the run naming both cards. A run-time file that is an input
// clears the model's time_file_on.
void check_output_clashes(model& m);
