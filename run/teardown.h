// The end of a run: closing the run's files and releasing the model.
#pragma once
#include <memory>

struct model;

// Closes every file the run opened, in the fixed order of the run's files.
// Safe to call twice: a closed file is skipped.
void close_all_files(model& m);

// Releases the model and everything it owns; the pointer is null afterwards.
void destroy_model(std::unique_ptr<model>& m);
