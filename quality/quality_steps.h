// Time-loop steps of the sediment and water-quality subsystem.
#pragma once

struct model;

void soil_constituent_step(model& m);
void sed_contam_source_step(model& m);
void soil_contam_exchange_step(model& m);
void overland_contam_step(model& m);
// The stream cells' dissolved mass going with the water the channel routing
// just took from them (called by the channel constituent step, before the
// channel's own constituent routing).
void ov_lateral_mass_step(model& m);
void channel_constituent_step(model& m);
void channel_decay_step(model& m);
void channel_wq_routing_step(model& m);
