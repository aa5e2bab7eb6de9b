// Members of the run's model object owned by the project-input subsystem:
// the run's file table (group 1), the working copies of input paths with the
// layered-soil switches (group 19) and the soil-type table (group 22).
#pragma once
#include <string>
#include <vector>

#include "core/file_object.h"

// Group 1: the input and output files opened by the run's file table.
struct run_files_group {
  file_object hmet_file;
  file_object orog_temp_file;
  file_object summary_file;
  file_object hyd_location_file;
  file_object sig_outlet_hydro_file;
};

// Group 19: working copies of the input paths and the layered-soil switches.
struct input_paths_group {
  std::string elevation_file;
  std::string optimize;
  int multi_layer_on = 0;
};

// One soil type of the layered-soil table, indexed by its soil-type id.
struct soil_type_record {
  int id = 0;
};

// Group 22: the soil-type table. It holds every id the layered-soil table
// accepts (1 to 100,000) and grows on demand instead of being allocated whole.
struct soil_types_group {
  static constexpr int max_soil_types = 100000;
  std::vector<soil_type_record> soil_type_params;
};
