#include "channel/ex_section.h"
// Not built yet: the section properties stay as they are.

#include "run/model.h"

void ex_section(model& /*m*/, int /*mode*/) {}

void read_bp_xsecs(model& /*m*/, const bp_link_sections& /*link*/, int& /*tables_filled*/) {}

void xsec_table(model& /*m*/, int /*link*/, int /*node*/) {}
