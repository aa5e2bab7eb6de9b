// Lake extent over the cells.
#pragma once

struct model;

// Gives overland cells to a lake or takes them back by the lake levels.
void update_lake_cells(model& m);
