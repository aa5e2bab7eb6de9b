// Lines of the overland and infiltration steps: they go to the console and,
// once it is open, to the run's summary file.
#pragma once
#include <string>

// Writes text as data to the console and to the summary file.
void overland_text(const std::string& text);
// The warning of an iteration that did not settle within `limit` passes in
// `cell` ("the <what> did not converge ..."), written once per run: `reported`
// is the run's flag for it.
void report_unsettled_once(int& reported, const char* what, int limit, int cell);
// After its lines a stopping step reports code 4000 (raise_4000,
// core/errors.h).
