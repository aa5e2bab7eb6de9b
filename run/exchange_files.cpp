// The set-up for the two outside partners of a coupled run: the host
// environment that names the event to simulate (its clocks are aligned on
// the model step) and the ecological model, whose soil moisture, roughness
// and saturated conductivity replace the project's own maps on the first
// coupled run.
#include <cstdio>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "run/model.h"
#include "run/setup_steps.h"
#include "core/text_format.h"
#include "input/grid_map.h"
#include "input/soil_params.h"

namespace {

// Reads one exchange grid into target (active cells in cell order). False
// after an error (reported).
bool read_exchange_grid(model& m, const std::string& path, const char* open_message, const char* role,
                        std::vector<double>& target) {
  file_object f;
  if (!file_open(f, path, "r")) {
    raise_own_message(format_text(open_message, path.c_str()));
    return false;
  }
  if (static_cast<int>(target.size()) < m.num_cells + 1 &&
      !guarded_allocation(role, [&] { target.resize(static_cast<std::size_t>(m.num_cells) + 1, 0.0); })) {
    file_close_checked(f);
    return false;
  }
  const bool ok = read_cell_map(m, f, path, role, grid_map_real, target);
  file_close_checked(f);
  return ok && !global_error.fatal;
}

}  // namespace

void read_exchange_files(model& m) {
  if (m.zel_event_num_on) {
    const double t = m.current_time;
    const double d = m.dt_days;
    m.ov_next_time = t;
    m.ov_last_time = t - d;
    m.inf_last_time = t;
    m.inf_next_time = t + d;
    m.chan_last_time = t;
    m.chan_next_time = t + d;
    // The overland transport follows the overland flow.
    if (m.ov_con_trans) {
      m.con_route_next_time = t;
      follow_surface_clocks(m, false);
    }
  }
  if (!(m.zel_on && m.omba_on && m.omba_first_on)) return;
  if (m.moist_from_omba_on &&
      !read_exchange_grid(m, m.moist_from_omba, "1 Can't open soil moisture exchange file %s for reading\n",
                          "soil moisture exchange", m.init_moisture))
    return;
  if (m.rough_from_omba_on &&
      !read_exchange_grid(m, m.rough_from_omba, "1 Can't open roughness exchange file %s for reading\n",
                          "roughness exchange", m.dist_rough))
    return;
  if (m.ksat_from_omba_on) {
    if (!read_exchange_grid(m, m.ksat_from_omba, "1 Can't open Ksat exchange file %s for reading\n",
                            "Ksat exchange", m.hyd_cond))
      return;
    // cm/h to m/s.
    for (int i = 1; i <= m.num_cells; ++i) m.hyd_cond[static_cast<std::size_t>(i)] /= 360000.0;
  }
}
