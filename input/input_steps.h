// Start-up steps of the project-input subsystem: reading the project, opening the run's files and reading the grid inputs.
#pragma once
#include <string>

struct model;

void read_run_parameters(const std::string& project_path, model& m);
void print_startup_info(model& m, const std::string& project_path);
void open_run_files(model& m);
void read_grid_inputs(model& m);
void name_constituent_maps(model& m);
void name_constituent_series(model& m);
void init_soil_constituent_mass(model& m);
