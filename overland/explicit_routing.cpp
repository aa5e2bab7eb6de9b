#include "overland/explicit_routing.h"
// The explicit scheme is not built yet: the water stays where it is.

#include "run/model.h"

double explicit_overland_route(model& /*m*/, double /*dt*/) { return 0.0; }
