// The frozen-ground index of long-term runs.
#pragma once

struct model;

// Advances every cell's frozen-ground index (frozen_ground_index) by one
// hourly weather record: it grows while the day's mean air temperature is
// below 0 C, less under an insulating snow cover, and decays slowly; it is
// never negative. Lake cells keep theirs; under SNOW_NO_INFILTRATE a cell
// with snow is held frozen at 86. Serial.
void update_frozen_ground(model& m);
