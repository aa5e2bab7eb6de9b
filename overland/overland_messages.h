// Lines of the overland and infiltration steps: they go to the console and,
// once it is open, to the run's summary file.
#pragma once
#include <string>

// Writes text as data to the console and to the summary file.
void overland_text(const std::string& text);
// Sets code 4000 (the lines are already printed) and reports it.
void raise_overland_error();
