#include "weather/snow_melt.h"

#include "run/model.h"

// The snow model is not built yet: the snow water equivalent stays as the
// rain step left it and snow stays present.
int snow_melt(model& m, double /*seconds*/) { return m.snowfall_flag; }
