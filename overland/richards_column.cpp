#include "overland/richards_column.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/text_format.h"
#include "output/output_access.h"
#include "overland/cell_sums.h"
#include "overland/soil_water.h"
#include "overland/tridiag.h"
#include "run/messages.h"
#include "overland/open_share.h"
#include "run/model.h"

namespace {

constexpr double tiny = 1e-16;
constexpr double five_seconds = 0.001388888888888889;  // h
constexpr double capped_step = 0.02;                   // h, longest sub-step while the pond runs out
constexpr double frozen_index_limit = 83.0;
constexpr int head_boundary_iterations = 5;

bool column_covers(const block_2d<double>& a, int cells, int nodes) {
  return !a.empty() && a.rows() >= cells && a.cols() >= nodes;
}

// The run's column and work arrays can hold `nodes` nodes of every cell;
// the work vectors and the step's own accumulators are made on the first
// call when the set-up did not make them.
bool arrays_ready(model& m, int nodes) {
  const int n = m.num_cells;
  for (const block_2d<double>* a : {&m.PHEAD, &m.KHEAD, &m.THETA, &m.WATCAP, &m.WATFLUX, &m.SOURCE, &m.DZ, &m.KS,
                                    &m.THETAS, &m.THETAR, &m.THETAWP, &m.THETAFC})
    if (!column_covers(*a, n, nodes)) return false;
  if (m.richards_c_option_mode == 1) {
    for (const block_2d<double>* a : {&m.LAM, &m.BP, &m.thehac, &m.BChc})
      if (!column_covers(*a, n, nodes)) return false;
  } else if (m.richards_c_option_mode == 2) {
    for (const block_2d<double>* a : {&m.ALPHA, &m.BETA, &m.AHAV, &m.BHAV})
      if (!column_covers(*a, n, nodes)) return false;
  }
  if (!covers_cells(m.numcells, n) || !covers_cells(m.ov_depth, n) || !covers_cells(m.bound_type, n) ||
      !covers_cells(m.dtr, n))
    return false;
  struct named {
    std::vector<double>* v;
    int size;
    const char* name;
  };
  const named work[] = {{&m.ABCD, nodes, "A"},
                        {&m.B, nodes, "B"},
                        {&m.C, nodes, "C"},
                        {&m.D, nodes, "D"},
                        {&m.richards_work_cond, nodes, "richards_work_cond"},
                        {&m.richards_prev_head, nodes, "richards_prev_head"},
                        {&m.PHEADOLD, nodes, "PHEADOLD"},
                        {&m.richards_theta_save, nodes, "richards_theta_save"},
                        {&m.inf_rate, n, "inf_rate"},
                        {&m.inf_depth, n, "inf_depth"},
                        {&m.inf_rich, n, "inf_rich"},
                        {&m.gw_recharge_cum, n, "gw_recharge_cum"},
                        {&m.gw_exchange_cum, n, "gw_exchange_cum"},
                        {&m.ponded_evap_cum, n, "ponded_evap_cum"}};
  for (const named& w : work)
    if (!covers_cells(*w.v, w.size) && !alloc_1d_double(*w.v, w.size, w.name)) return false;
  return true;
}

// One call of the column step: the interval, the options and the run's
// arrays; `cell` advances one column over the interval.
class column_stepper {
 public:
  column_stepper(model& m, double seconds, const richards_step_options& o)
      : m_(m), interval_(seconds / 3600.0), long_term_(o.long_term == 1), no_rain_(o.no_rain), stats_(o.stats),
        area_(m.grid_size * m.grid_size) {}

  // The evaporated depth of the cell over the interval, m.
  double cell(int c);

 private:
  bool held(int c) const {
    if (!m_.ov_boundary_on) return false;
    const int b = value_at(m_.boundary_type, c);
    return b == 2 || b == 3 || b == 9;
  }
  // Sets the ponded depth of the cell, m; a held cell keeps its depth and
  // the water it would lose (or gain) is booked at the boundary instead.
  void set_depth(int c, double depth, bool holding) {
    double& d = m_.ov_depth[static_cast<std::size_t>(c)];
    if (!holding) {
      d = depth;
      return;
    }
    const double change = (d - depth) * area_ * open_share(m_, c);
    if (change > 0.0) m_.bdy_removed_vol += change;
    else m_.bdy_added_vol -= change;
  }
  // Books `cm` evaporated from the pond of the cell: the surface water's
  // direct evaporation. The pond stands on the cell's open part, so it
  // loses cm over that part: returned in m over the whole cell, as the
  // column counts its water.
  double book_pond_evaporation(int c, double cm) {
    const double whole = cm * open_share(m_, c);
    m_.ponded_evap_cum[static_cast<std::size_t>(c)] += whole;
    m_.vol_direct_evap += whole / 100.0 * area_;
    return whole / 100.0;
  }
  // Evaporates `cm` of ponded water; `empties` leaves the cell dry.
  double evaporate_pond(int c, double cm, bool empties, bool holding) {
    set_depth(c, empties ? 0.0 : m_.ov_depth[static_cast<std::size_t>(c)] - cm / 100.0, holding);
    return book_pond_evaporation(c, cm);
  }
  // Fills the system of nodes 1 .. n-1 from the face conductivities K and
  // solves it; returns true when a solved head was not a number (that node
  // keeps its head).
  bool solve(int c, int n, double dt);
  void relations(int c) {
    if (m_.richards_c_option_mode == 1)
      brooks_corey_relations(c, m_.PHEAD, m_.KHEAD, m_.THETA, m_.WATCAP, m_.thehac, m_.BChc, m_.LAM, m_.BP,
                             m_.THETAR, m_.THETAS, m_.numcells);
    else if (m_.richards_c_option_mode == 2)
      havercamp_relations(c, m_.PHEAD, m_.KHEAD, m_.THETA, m_.WATCAP, m_.ALPHA, m_.BETA, m_.AHAV, m_.BHAV,
                          m_.THETAR, m_.THETAS, m_.numcells);
  }
  void head_from_theta(int c, int l) {
    soil_head_from_theta(m_.PHEAD, m_.THETA, m_.THETAS, m_.THETAR, m_.thehac, m_.ALPHA, m_.BETA, m_.LAM, m_.BP, c,
                         l, m_.richards_c_option_mode);
  }
  void theta_from_head(int c, int l) {
    soil_theta_from_head(m_.PHEAD, m_.THETA, m_.THETAS, m_.THETAR, m_.thehac, m_.ALPHA, m_.BETA, m_.LAM, m_.BP,
                         m_.BChc, c, l, m_.richards_c_option_mode);
  }

  model& m_;
  double interval_;  // h
  bool long_term_;
  bool no_rain_;
  richards_call_stats* stats_;
  double area_;
};

bool column_stepper::solve(int c, int n, double dt) {
  const double* dz = m_.DZ[c];
  const double* K = m_.richards_work_cond.data();
  double* h = m_.PHEAD[c];
  double* upper = m_.ABCD.data();
  double* diag = m_.B.data();
  double* lower = m_.C.data();
  double* rhs = m_.D.data();
  for (int l = 1; l <= n - 1; ++l) {
    const double dz_up = (dz[l - 1] + dz[l]) / 2.0;
    const double dz_down = (dz[l] + dz[l + 1]) / 2.0;
    const double k_up = K[l];
    const double k_down = K[l + 1];
    const double cap = m_.WATCAP[c][l];
    upper[l] = -k_down / (dz[l] * dz_down);
    lower[l] = -k_up / (dz_up * dz[l]);
    diag[l] = k_down / (dz[l] * dz_down) + cap / dt + k_up / (dz[l] * dz_up);
    rhs[l] = cap / dt * h[l] - k_down / dz[l] + k_up / dz[l] + m_.SOURCE[c][l];
  }
  rhs[1] -= lower[1] * h[0];
  if (m_.water_table_on) {
    rhs[n - 1] -= upper[n - 1] * h[n];
  } else {
    diag[n - 1] += upper[n - 1];
    upper[n - 1] = 0.0;
  }
  const std::size_t size = static_cast<std::size_t>(n);
  tridiag_solve(1, n - 1, std::span<const double>(upper, size), std::span<double>(diag, size),
                std::span<const double>(lower, size), std::span<double>(rhs, size));
  bool nan = false;
  for (int l = 1; l <= n - 1; ++l) {
    if (std::isnan(rhs[l])) nan = true;
    else h[l] = rhs[l];
  }
  if (!m_.water_table_on) h[n] = h[n - 1];
  return nan;
}

double column_stepper::cell(int c) {
  model& m = m_;
  const std::size_t k = static_cast<std::size_t>(c);
  if (long_term_ && value_at(m.frozen_ground_index, c) > frozen_index_limit) return 0.0;
  if (m.lakes_on && value_at(m.lake_mask, c) > 0) return 0.0;
  const bool holding = held(c);
  // The column spans the whole cell; the pond stands on its open part, so
  // a depth of the pond is `open` times that depth over the column.
  const double open = open_share(m, c);
  const double T = interval_;
  const double root = long_term_ ? value_at(m.root_depth, c) * 100.0 : 0.0;  // cm
  const double rain = no_rain_ ? 0.0 : value_at(m.rain_rate, c);
  double E = long_term_ && !(rain > 0.0) ? value_at(m.pet_rate, c) * 3600.0 : 0.0;  // cm/h
  if (!(E > 0.0)) E = 0.0;

  double dt = std::min(m.dtr[k], T);
  if (dt > 0.001 && m.PHEAD[c][1] >= tiny) dt = five_seconds;
  if (!(dt > 0.0)) dt = T;

  // Exfiltrating cells: no column; the demand is taken from the pond.
  if (value_at(m.yes_exfil, c) == 1) {
    if (!long_term_) return 0.0;
    const double pond = m.ov_depth[k] * 100.0;
    if (!(pond > 0.0)) return 0.0;
    const double demand = E * T;
    return pond < demand ? evaporate_pond(c, pond, true, holding) : evaporate_pond(c, demand, false, holding);
  }

  const int n = m.numcells[k];
  if (n < 2) return 0.0;  // no unknown node
  double evaporated = 0.0;
  double R = T;
  double N = m.dtr[k];
  const int stored_bound = m.bound_type[k];
  double* save_h = m.PHEADOLD.data();
  double* save_theta = m.richards_theta_save.data();
  double* prev = m.richards_prev_head.data();
  double* K = m.richards_work_cond.data();
  double* h = m.PHEAD[c];
  double* theta = m.THETA[c];
  double* q = m.WATFLUX[c];
  double* source = m.SOURCE[c];
  const double* dz = m.DZ[c];
  const double* ts = m.THETAS[c];
  const double weight = m.richards_weight;
  bool first = true;

  while (R > tiny) {
    // 1. The sub-step's start.
    for (int l = 0; l <= n; ++l) {
      save_h[l] = h[l];
      save_theta[l] = theta[l];
      prev[l] = h[l];
      source[l] = 0.0;
    }
    h[0] = 0.0;
    theta[0] = theta[1];

    // 2. Water on the surface and, when the pond cannot meet the demand,
    // the root zone's share for the time left once the pond is gone.
    double pond = m.ov_depth[k] * 100.0;  // cm
    const bool pond_known = std::isfinite(pond);
    if (!pond_known) pond = 0.0;
    double P = pond - E * dt;
    if (long_term_) {
      if (P < 0.0) {
        if (pond > 0.0) evaporated += evaporate_pond(c, pond, true, holding);
        const double left = E > 0.0 ? std::max(0.0, dt - pond / E) : 0.0;
        P = left * (-value_at(m.et_cell_b, c) * 3600.0);
      } else if (E > 0.0) {
        evaporated += book_pond_evaporation(c, E * dt);  // the pond's depth follows in 6
      }
    }

    // 3. The upper boundary.
    int& bound = m.bound_type[k];
    bool head_bc = false;
    double applied = 0.0;  // cm/h into node 1 under a flux boundary
    double uptake = 0.0;   // cm/h taken by the roots
    const double dz0 = dz[0];
    if (!pond_known) {
      // A depth that is not a number gives no water: a ponded head at zero
      // depth.
      h[0] = -dz0 / 2.0;
      bound = 2;
      head_bc = true;
    } else if (bound == 2 && P > tiny) {
      h[0] = P - dz0 / 2.0;
      head_bc = true;
    } else if (bound == 2 && h[1] >= 0.0) {
      h[0] = -dz0 / 2.0;
      head_bc = true;
    } else if (bound == 3) {
      h[0] = -dz0 / 2.0;
      source[0] = 0.0;
      bound = 2;
      head_bc = true;
    } else if (P < 0.0 && root > tiny) {
      double depth = 0.0;
      const double sink = P / (dt * root);
      for (int l = 1; l <= n - 1 && depth < root; ++l) {
        const double fc = m.THETAFC[c][l];
        const double wp = m.THETAWP[c][l];
        const double stress = theta[l] >= fc ? 1.0 : (theta[l] <= wp ? 0.0 : (theta[l] - wp) / (fc - wp));
        source[l] = sink * stress;
        uptake -= source[l] * dz[l];
        depth += dz[l];
      }
      applied = source[1] * dz[1];
    } else if (P >= 0.0) {
      applied = P * open / R;
      bound = 1;
    }

    // 4. Iteration limit.
    const int limit = bound == 2 || bound == 3 ? head_boundary_iterations : std::max(1, m.richards_iter_max);

    // 5. Picard iterations.
    double largest_change = 1e-4;
    bool capped = false;
    double measure = 1.0;
    int solves = 0;
    for (int j = 1; j <= limit && measure > 0.1; ++j) {
      // 5.1 Face conductivities.
      for (int l = 1; l <= n; ++l) {
        if (l == 1 && bound == 2) {
          if (m.richards_upper_option_mode == 2) {
            K[1] = 1.0;
            continue;
          }
          m.KHEAD[c][0] = m.richards_upper_option_mode == 3 ? 1.0 : m.KHEAD[c][1];
        }
        const double above = m.KHEAD[c][l - 1];
        const double here = m.KHEAD[c][l];
        const double kr = m.richards_k_option_mode == 1 ? (1.0 - weight) * here + weight * above
                                                        : std::sqrt(above * here);
        K[l] = kr * m.KS[c][l];
      }
      // The applied rate enters node 1 as a source in every iteration.
      if (!head_bc) source[1] = applied / dz[1];

      // 5.2 - 5.6 Solve; a flux boundary the top node cannot take becomes a
      // ponded head and the same iteration is solved again.
      for (;;) {
        const double top = K[1];
        if (!head_bc) K[1] = 0.0;
        const bool nan = solve(c, n, dt);
        ++solves;
        K[1] = top;
        for (int l = 1; l <= n; ++l) {
          q[l] = K[l] * (1.0 - (h[l] - h[l - 1]) / ((dz[l - 1] + dz[l]) / 2.0));
          if (std::isnan(q[l])) print_console("three");
        }
        if (head_bc) break;
        bool ponded = nan || applied > q[1];
        for (int l = 1; l <= n && !ponded; ++l)
          if (h[l] < -10000000.0 && theta[l] > 0.95 * ts[l]) ponded = true;
        if (!ponded) {
          q[1] = applied;
          source[1] = 0.0;
          break;
        }
        h[0] = P - dz0 / 2.0;
        source[1] = 0.0;
        for (int l = 1; l <= n; ++l) h[l] = save_h[l];
        bound = 2;
        head_bc = true;
      }

      // 5.7 No more than the pond holds.
      if (q[1] > 0.0 && P < q[1] * dt) {
        q[1] = std::max(P / dt, 0.0);
        capped = true;
      }

      // 5.8 Moisture from the fluxes, kept between the residual and the
      // saturated moisture without making or losing water: what the faces
      // bring beyond saturation runs on down the column, and what they take
      // below the residual the node below gives instead (its face passed
      // too little, or too much); what is left past the last unknown node
      // goes with the drainage through the bottom face, whose flux the
      // books take, so every centimetre is kept or booked.
      double carried = 0.0;  // cm of water handed to the node below
      for (int l = 1; l <= n - 1; ++l) {
        const double change = ((q[l] - q[l + 1]) / dz[l] + source[l]) * dt;
        if (!std::isfinite(change)) {
          print_console("two");
          continue;
        }
        if (std::fabs(change) > largest_change) largest_change = std::fabs(change);
        theta[l] += change + carried / dz[l];
        carried = 0.0;
        if (theta[l] > ts[l]) {
          carried = (theta[l] - ts[l]) * dz[l];
          theta[l] = ts[l];
        } else if (theta[l] < m.THETAR[c][l]) {
          carried = (theta[l] - m.THETAR[c][l]) * dz[l];
          theta[l] = m.THETAR[c][l];
        }
      }
      q[n] += carried / dt;
      theta[0] = theta[1];
      if (!m.water_table_on) theta[n] = theta[n - 1];

      // 5.9 Proposed next sub-step.
      N = dt * m.richards_dtheta_max / largest_change;
      if (capped) N = std::min(N, capped_step);

      // 5.10 Heads follow the moistures. The moisture the faces' fluxes
      // left is the water the node holds, so it is never replaced by the
      // moisture of the solved head: the head form's capacity is only the
      // slope of the retention curve, and near saturation that slope and the
      // curve part enough that taking the moisture from the head there
      // created or destroyed several percent of what infiltrated (a column
      // on a water table lost 7 % of its infiltration that way). An
      // unsaturated node takes its head from its moisture; a saturated one
      // keeps its solved head, positive under pressure, and a negative one
      // where the zone drains, which gives the next step the capacity to
      // let the node's water go.
      for (int l = 1; l <= n - 1; ++l)
        if (theta[l] < ts[l]) head_from_theta(c, l);
      if (!m.water_table_on) {
        h[n] = h[n - 1];
        theta[n] = theta[n - 1];
      }

      // 5.11 Coefficients.
      relations(c);

      // 5.12 Convergence: the largest relative move of a head away from 0.
      measure = 0.0;
      for (int l = 1; l <= n - 1; ++l) {
        if (h[l] != 0.0) {
          const double move = (h[l] - prev[l]) / h[l] * 100.0;
          if (move > measure) measure = move;
        }
        prev[l] = h[l];
      }

      // 5.13 Another iteration starts from the sub-step's heads.
      if (j < limit && measure > 0.1) {
        for (int l = 1; l <= n - 1; ++l) {
          h[l] = save_h[l];
          theta[l] = save_theta[l];
        }
      }
    }

    // 6. The pond.
    double& rate = m.inf_rate[k];
    rate = q[1];
    if (P <= 0.0) {
      if (!holding) {
        if (pond_known) m.ov_depth[k] = 0.0;
        bound = 1;
      }
      // The roots' uptake leaves as evaporation, also when a dry top node
      // gives none of it.
      if (rate < 0.0 || uptake > 0.0) rate = -uptake;
    } else {
      const double depth = m.ov_depth[k] - (q[1] / open + E) * dt / 100.0;
      if (depth > tiny) {
        set_depth(c, depth, holding);
        if (E + rate / open > 0.0) N = std::min(N, depth * 100.0 / (E + rate / open));
      } else {
        set_depth(c, 0.0, holding);
        if (theta[1] == ts[1] && bound == 2) {
          bound = 3;
          N = std::min(N, capped_step);
        } else {
          bound = 1;
        }
      }
    }
    if (holding) bound = stored_bound;

    // 7. Books.
    // Infiltration is booked as the depth the pond lost over the open part.
    if (rate >= 0.0) m.inf_depth[k] += rate * dt / 100.0 / open;
    else evaporated += -rate * dt / 100.0;
    m.inf_rich[k] += dt * rate / 100.0;
    m.gw_exchange_cum[k] += dt * q[n];
    m.gw_recharge_cum[k] += dt * q[n];
    // The water through the column's bottom: it leaves the watershed, or
    // feeds the aquifer.
    m.vol_downward_flux += dt * q[n] / 100.0 * area_;
    if (m.conceptual_gw_on) m.congw_inf_input += dt * q[n] / 100.0;  // the reservoirs' intake

    if (stats_ != nullptr) {
      ++stats_->sub_steps;
      stats_->solves += solves;
      stats_->most_solves_in_sub_step = std::max(stats_->most_solves_in_sub_step, solves);
      if (first) stats_->first_sub_step = dt;
    }
    first = false;

    // 8. The next sub-step.
    R -= dt;
    if (!(R > tiny)) break;
    const double next = std::min(T, N);
    dt = R < next || R - next < 1e-8 ? R : next;
    // A step that would not advance the time left finishes the interval.
    if (!(dt > 0.0) || !(R - dt < R)) dt = R;
  }
  m.dtr[k] = N;
  return evaporated;
}

}  // namespace

double richards_column_step(model& m, double seconds, const richards_step_options& options) {
  const int nodes = m.PHEAD.cols();
  if (m.num_cells <= 0 || nodes < 1 || !arrays_ready(m, nodes)) return 0.0;
  column_stepper stepper(m, seconds, options);
  double evaporated = 0.0;
  for (int c = 1; c <= m.num_cells; ++c) {
    const int count = m.numcells[static_cast<std::size_t>(c)];
    if (count > nodes) {
      raise_own_message(format_text("Error: the soil column of cell %d has %d nodes; the column arrays hold 1 to %d.\n",
                                    c, count, nodes));
      return evaporated;
    }
    evaporated += stepper.cell(c);
  }
  return evaporated;
}

double richards_column_step(model& m, double seconds, int force_long_term) {
  richards_step_options options;
  options.long_term = force_long_term;
  return richards_column_step(m, seconds, options);
}

void check_richards_inputs(model& m) {
  if (m.richards_on != 1) return;
  if (m.richards_iter_max < 1) {
    stop_with_message(m, format_text("Error: RICHARDS_ITER_MAX is %d; the Richards soil columns need at least 1 "
                                     "iteration per time step.  Program terminated.\n",
                                     m.richards_iter_max));
    return;
  }
  if (m.richards_k_option_mode != 1 && m.richards_k_option_mode != 2) {
    stop_with_message(m, format_text("Error: RICHARDS_K_OPTION is %d; it must be 1 (arithmetic) or 2 (geometric).  "
                                     "Program terminated.\n",
                                     m.richards_k_option_mode));
    return;
  }
  if (!(m.richards_dtheta_max > 0.0) || !std::isfinite(m.richards_dtheta_max)) {
    const std::string value =
        std::isfinite(m.richards_dtheta_max) ? format_text("%g", m.richards_dtheta_max) : std::string("not a number");
    stop_with_message(m, "Error: RICHARDS_DTHETA_MAX is " + value +
                             "; it must be above 0 (it sets the length of the soil columns' time steps).  Program "
                             "terminated.\n");
  }
}
