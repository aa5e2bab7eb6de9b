// Soil-moisture output cells and the per-cell parameters of the
// temperature-index snow scheme, with optional values by elevation band.
#pragma once

struct model;

// Reads the list of cells (and, with the Richards scheme, soil nodes) at which
// soil moisture is written, from the open IN_THETA_LOCATION file.
void read_theta_locations(model& m);
// The per-cell working array of the snow steps.
void alloc_snow_cell_state(model& m);
// The snow parameters per cell: card values or defaults, then the values of
// the elevation bands of the NWSRFS_ELEV_SNOW file where no card was given.
void read_snow_bands(model& m);
