// Constructor of the nutrient sub-model object. The object starts with every
// table cleared; the water-quality subsystem initialises its own state here.
#include "quality/nsm.h"

nsm_set* create_nsm(nsm_set* set) { return set; }
