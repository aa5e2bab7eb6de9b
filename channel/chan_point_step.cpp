#include "channel/chan_point_step.h"

#include <algorithm>
#include <cstddef>

#include "channel/channel_steps.h"
#include "core/errors.h"
#include "core/julian.h"
#include "quality/chan_point_sources.h"
#include "run/model.h"

int read_chan_point_block(model& m) {
  const int points = std::min(m.chan_pt_num_points, static_cast<int>(m.chan_point_address.size()) - 1);
  for (int k = 1; k <= points; ++k) {
    const int position = m.chan_point_address[static_cast<std::size_t>(k)];
    if (read_chan_point_values(m.chan_point_file, m.num_contam, position, m.chan_pt_flow, m.chan_point_conc) != 1)
      return -1;
  }
  if (m.chan_pt_blocks_read >= m.chan_pt_num_periods) return 0;
  return read_chan_point_input_line(m.chan_point_file, m.chan_pt_next_date);
}

// A block is read when its date is due or overdue (within one step ahead, or
// already past, as a first date before the run start is); blocks that fell
// due together are read in file order in the same step, so the values left
// in force are those of the latest due block.
void chan_point_source_step(model& m) {
  if (!m.chan_pt_on) return;
  for (int read = 0; read < m.chan_pt_num_periods; ++read) {
    if (m.chan_pt_blocks_read >= m.chan_pt_num_periods || !(m.chan_pt_next_time - m.current_time < m.step_days))
      return;
    ++m.chan_pt_blocks_read;
    switch (read_chan_point_block(m)) {
      case 1: {
        const int* d = m.chan_pt_next_date;
        m.chan_pt_next_time = julian_date(d[0], d[1], d[2], d[3], d[4], 0.0);
        break;
      }
      case 0: m.chan_pt_next_time = 0.0; return;  // the last values stay in force
      default:
        raise_own_message(
            "Unexpected end of file in chan point input data file.\nCheck the format of the data file.\n"
            "Program terminated.");
        return;
    }
  }
}
