// The end-of-event section of the summary file.
#pragma once
#include <array>

struct model;

// Dates, data sources, peak and volume balance of the event just finished.
void write_event_summary(model& m);

// The overland boundary cells' run totals so far, m3, in the order of the
// event report: lost to and gained from specified heads, lost to specified
// slopes, gained from and lost to specified discharges, and the withdrawals
// that found no water.
std::array<double, 6> boundary_volumes(const model& m);
