// The end-of-event section of the summary file.
#pragma once

struct model;

// Dates, data sources, peak and volume balance of the event just finished.
void write_event_summary(model& m);

// The storm drains' net delivery to the surface and the channels over the
// run so far, m3: what they gave back to cells and channel nodes less what
// they took from the cells.
double drain_net_delivery(const model& m);

// The overland boundary cells' net gain over the run so far, m3: what they
// added to the surface less what they took from it.
double boundary_net_gain(const model& m);
