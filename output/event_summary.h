// The end-of-event section of the summary file.
#pragma once

struct model;

// Dates, data sources, peak and volume balance of the event just finished.
void write_event_summary(model& m);
