#include "overland/groundwater_step.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "overland/overland_steps.h"
#include "run/model.h"

void prepare_groundwater(model& m) {
  if (m.gw_on != 1) return;
  const int n = m.num_cells;
  struct named {
    std::vector<double>* v;
    int size;
    const char* name;
  };
  const int line = std::max(m.rows, m.cols) + 1;
  const named arrays[] = {
      {&m.gw_trans_x, n, "gw_trans_x"},
      {&m.gw_trans_y, n, "gw_trans_y"},
      {&m.gw_well_rate, n, "gw_well_rate"},
      {&m.gw_unsat_exchange, n, "gw_unsat_exchange"},
      {&m.gw_chan_exchange, n, "gw_chan_exchange"},
      {&m.lake_gw_rate, n, "lake_gw_rate"},
      {&m.gw_coef_above, n, "gw_coef_above"},
      {&m.gw_coef_below, n, "gw_coef_below"},
      {&m.gw_coef_left, n, "gw_coef_left"},
      {&m.gw_coef_right, n, "gw_coef_right"},
      {&m.gw_coef_diag, n, "gw_coef_diag"},
      {&m.gw_rhs, n, "gw_rhs"},
      {&m.gw_head_start, n, "gw_head_start"},
      {&m.gw_head_source, n, "gw_head_source"},
      {&m.gw_head_prev1, n, "gw_head_prev1"},
      {&m.gw_head_prev2, n, "gw_head_prev2"},
      {&m.gw_line_upper, line, "gw_line_upper"},
      {&m.gw_line_diag, line, "gw_line_diag"},
      {&m.gw_line_lower, line, "gw_line_lower"},
      {&m.gw_line_rhs, line, "gw_line_rhs"},
      {&m.gw_recharge_inc, n, "gw_recharge_inc"},
      {&m.gw_exchange_cum, n, "gw_exchange_cum"},
      {&m.gw_recharge_cum, n, "gw_recharge_cum"},
      {&m.exfil_cum, n, "exfil_cum"},
      {&m.gw_flux, n, "gw_flux"},
      {&m.gw_storage_coeff, n, "gw_storage_coeff"},
      {&m.lake_gw_gain, m.num_lakes, "lake_gw_gain"},
      {&m.lake_gw_loss, m.num_lakes, "lake_gw_loss"},
  };
  for (const named& a : arrays) {
    if (static_cast<int>(a.v->size()) > a.size) continue;
    if (a.size <= 0) {
      a.v->assign(1, 0.0);  // nothing to hold (no lakes): entry 0 only
      continue;
    }
    if (!alloc_1d_double(*a.v, a.size, a.name)) return;
  }
  if (m.richards_on && static_cast<int>(m.gw_theta_old.size()) <= m.richards_node_count &&
      !alloc_1d_double(m.gw_theta_old, m.richards_node_count, "gw_theta_old"))
    return;
  if (static_cast<int>(m.yes_exfil.size()) <= n && !alloc_1d_int(m.yes_exfil, n, "yes_exfil")) return;
}

// The time-loop step: built with the rest of the groundwater model.
void groundwater_step(model& /*m*/) {}
