// Parsers of the lumped soil-moisture and groundwater schemes: the
// Sacramento parameter file and the conceptual groundwater file. Each reads
// the open file into its record of the model (with the topographic index
// where its switch asks for one) and raises code 4000 after its own message
// on a format error.
#pragma once

struct model;
struct file_object;

void read_sacramento_input(file_object& f, model& m);
void read_conceptual_gw(file_object& f, model& m);
