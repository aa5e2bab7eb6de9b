// Lines of the overland and infiltration steps: they go to the console and,
// once it is open, to the run's summary file.
#pragma once
#include <string>

// Writes text as data to the console and to the summary file.
void overland_text(const std::string& text);
// After its lines a stopping step reports code 4000 (raise_4000,
// core/errors.h).
