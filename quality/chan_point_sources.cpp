#include "quality/chan_point_sources.h"
// Not built yet: nothing is read and no input time is set.

int read_chan_point_sources(file_object& /*f*/, int /*num_contam*/, int /*nodes_dim*/,
                            std::vector<int>& /*chan_point_address*/, std::vector<double>& /*chan_pt_flow*/,
                            block_2d<double>& /*chan_point_conc*/, int /*first_date*/[5]) {
  return 0;
}
