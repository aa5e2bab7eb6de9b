// Time-loop steps of the overland flow, infiltration and groundwater subsystem.
#pragma once

struct model;

void ov_source_step(model& m);
void infiltration_step(model& m);
void soil_moisture_step(model& m);
void sacramento_step(model& m);
void congw_step(model& m);
void overland_flow_step(model& m);
void groundwater_step(model& m);  // overland/groundwater_step.cpp
