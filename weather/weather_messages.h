// Error lines of the precipitation readers and steps: they go to the console
// and, once it is open, to the run's summary file, like the error reporter's
// own lines.
#pragma once
#include <string>

// Writes text as data to the console and to the summary file.
void weather_error_text(const std::string& text);
// Sets code 4000 (the lines are already printed) and reports it.
void raise_weather_error();
