#include "quality/aq_env.h"
// Placeholder until the aquatic environment reader is built.

#include "run/model.h"

void read_aquatic_env_file(aq_env_record& /*env*/, model& /*m*/) {}
