// The run's start: the project file is read into the three card records and
// its cards become the model's working members (flags, values and file
// names), with the values derived from them; and the start-up header of the
// summary file.
#pragma once
#include <string>

struct model;

// Reads the project file at project_path and copies its cards into the
// working members of m. Failures go through the global error record: 3 when
// the project file does not open, 5 for MAP_TYPE 4, 4 when the Q3_INPUT
// file cannot be written; the card reader's own errors stay in the record
// for the driver's check.
void read_run_parameters(const std::string& project_path, model& m);

// Writes the start-up block to the summary file: the title, the project
// file's name and, while replacement is on, the replacement values.
void print_startup_info(model& m, const std::string& project_path);
