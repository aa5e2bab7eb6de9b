#include "channel/ex_section.h"
// Not built yet: the section properties stay as they are.

#include "run/model.h"

void ex_section(model& /*m*/, int /*mode*/) {}
