// The toolbox's local search (secant Levenberg-Marquardt) and its driver.
#pragma once
#include <vector>

#include "calibration/toolbox_control.h"
#include "calibration/toolbox_io.h"
#include "core/file_object.h"

// The case's four open files.
struct toolbox_case_files {
  file_object record;
  file_object sensitivity;
  file_object matrix;
  file_object parameters;
};

// Fits the adjustable parameters of c. argv[3] "/r" asks for a restart.
// Returns 0 after a finished search, else the first nonzero status of a
// step, unchanged.
int slm_optimise(int argc, const char* const argv[], toolbox_control& c, const toolbox_file_names& names,
                 toolbox_case_files& files, template_file_set& templates, instruction_file_set& instructions);
