#include "overland/well_list.h"
// The groundwater wells are not built yet: the entries are only released.

void build_well_list(std::vector<well_entry>& entries, const block_2d<int>& /*id_grid*/,
                     const std::vector<int>& /*mask*/, int /*rows*/, int /*cols*/) {
  entries.clear();
}
