#include "channel/structures.h"

#include <cstring>

#include "run/model.h"

int struct_type_of(const char* name) {
  static const char* const names[] = {"weir",        "sag_weir",     "round_culvert",     "oval_culvert",
                                      "rect_culvert", "rating_curve", "scheduled_release", "rule_curve"};
  // No type name begins with another, so a name matches one type at most.
  for (int t = 0; t < 8; ++t)
    if (std::strncmp(name, names[t], std::strlen(names[t])) == 0) return t + 1;
  return 0;
}

void structure_link_flow(model& /*m*/, int /*link*/, double /*dt_s*/) {}
