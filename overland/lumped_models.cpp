#include "overland/lumped_models.h"

#include <algorithm>
#include <cmath>

#include "core/text_format.h"
#include "overland/overland_steps.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

// No increment of an interval moves more than about 5 mm of upper zone
// free water and input.
constexpr double increment_depth = 5.0;
// Past this many increments an interval's input is beyond any rainfall.
constexpr int increment_limit = 100000;
// Below this input plus upper free water an increment neither percolates
// nor drains to interflow.
constexpr double percolation_floor = 0.01;

// The share of a rate per interval for one of n increments.
double increment_rate(double rate, int n) { return n > 1 ? 1.0 - std::pow(1.0 - rate, 1.0 / n) : rate; }

// The infiltration of the cells since the last interval, mm over the
// watershed.
double interval_input(const model& m, double accumulated, double marker) {
  return m.num_cells > 0 ? (accumulated - marker) / m.num_cells * 1000.0 : 0.0;
}

double sac_contents(const sacramento_params& s) { return s.uztwc + s.uzfwc + s.lztwc + s.lzfsc + s.lzfpc; }

// Percolated water beyond the lower tension water: shared between primary
// and supplementary free water by their relative deficits. With both full
// nothing goes to free water: the tension store takes what it can hold, the
// rest stays in the upper zone.
void fill_lower_free_water(sacramento_params& s, double water) {
  const double primary_room = 1.0 - s.lzfpc / s.lzfpm;
  const double supplementary_room = 1.0 - s.lzfsc / s.lzfsm;
  if (!(primary_room + supplementary_room > 0.0)) {
    const double taken = std::clamp(s.lztwm - s.lztwc, 0.0, water);
    s.lztwc += taken;
    s.uzfwc += water - taken;
    return;
  }
  const double fracp = std::min(
      1.0, s.lzfpm / (s.lzfpm + s.lzfsm) * 2.0 * primary_room / (primary_room + supplementary_room));
  double primary = water * fracp;
  s.lzfsc += water - primary;
  if (s.lzfsc > s.lzfsm) {
    primary += s.lzfsc - s.lzfsm;
    s.lzfsc = s.lzfsm;
  }
  s.lzfpc += primary;
  if (s.lzfpc > s.lzfpm) {
    // What primary cannot hold goes to supplementary, then to tension water.
    double over = s.lzfpc - s.lzfpm;
    s.lzfpc = s.lzfpm;
    const double supplementary = std::clamp(s.lzfsm - s.lzfsc, 0.0, over);
    s.lzfsc += supplementary;
    over -= supplementary;
    s.lztwc += over;
  }
}

}  // namespace

void sac_sma_step(sacramento_params& s, double& et, double input) {
  const double start = sac_contents(s);
  const double demand = et;

  // Evapotranspiration from upper tension water, then from upper free water.
  double e1 = demand * s.uztwc / s.uztwm;
  double e2 = 0.0;
  s.uztwc -= e1;
  if (s.uztwc < 0.0) {
    e1 += s.uztwc;  // the tension water there was
    s.uztwc = 0.0;
    e2 = std::min(demand - e1, s.uzfwc);
    s.uzfwc -= e2;
  }
  if (s.uzfwc / s.uzfwm > s.uztwc / s.uztwm) {
    const double ratio = (s.uztwc + s.uzfwc) / (s.uztwm + s.uzfwm);
    s.uztwc = s.uztwm * ratio;
    s.uzfwc = s.uzfwm * ratio;
  }

  // Lower tension water resupplied from free water above the saved part.
  const double lower_ratio = (s.lzfpc + s.lzfsc + s.lztwc - s.saved) / (s.lzfpm + s.lzfsm + s.lztwm - s.saved);
  const double tension_ratio = s.lztwc / s.lztwm;
  if (lower_ratio > tension_ratio) {
    const double moved = (lower_ratio - tension_ratio) * s.lztwm;
    s.lztwc += moved;
    s.lzfsc -= moved;
    if (s.lzfsc < 0.0) {
      s.lzfpc += s.lzfsc;
      s.lzfsc = 0.0;
    }
  }

  // Input beyond the upper tension water's room.
  double excess = input - (s.uztwm - s.uztwc);
  if (excess < 0.0) {
    excess = 0.0;
    s.uztwc += input;
  } else {
    s.uztwc = s.uztwm;
  }

  const double increments = std::clamp((excess + s.uzfwc) / increment_depth + 1.00001, 1.0,
                                       static_cast<double>(increment_limit));
  const int n = static_cast<int>(increments);
  const double uzk = increment_rate(s.uzk, n);
  const double lzpk = increment_rate(s.lzpk, n);
  const double lzsk = increment_rate(s.lzsk, n);
  const double share = excess / n;
  const double lower_capacity = s.lzfpm + s.lzfsm + s.lztwm;
  double surface = 0.0;
  double baseflow = 0.0;
  double interflow = 0.0;
  for (int i = 0; i < n; ++i) {
    const double primary_flow = lzpk * s.lzfpc;
    const double supplementary_flow = lzsk * s.lzfsc;
    baseflow += primary_flow + supplementary_flow;
    s.lzfpc -= primary_flow;
    s.lzfsc -= supplementary_flow;

    if (share + s.uzfwc > percolation_floor) {
      const double deficit = std::max(lower_capacity - (s.lztwc + s.lzfpc + s.lzfsc), 0.0) / lower_capacity;
      double percolation = s.pbase / n * (s.uzfwc / s.uzfwm) * (1.0 + s.zperc * std::pow(deficit, s.rexp));
      const bool all = !(percolation < s.uzfwc);
      if (all) percolation = s.uzfwc;
      s.uzfwc -= percolation;
      // The lower zone takes no more than its room; the rest stays above.
      const double over =
          std::clamp(s.lztwc + s.lzfpc + s.lzfsc + percolation - lower_capacity, 0.0, percolation);
      percolation -= over;
      s.uzfwc += over;
      if (!all) {
        const double drained = uzk * s.uzfwc;
        interflow += drained;
        s.uzfwc -= drained;
      }
      double free_water = 0.0;
      const double tension = percolation * (1.0 - s.pfree);
      if (tension + s.lztwc > s.lztwm) {
        free_water = tension + s.lztwc - s.lztwm;
        s.lztwc = s.lztwm;
      } else {
        s.lztwc += tension;
      }
      free_water += percolation * s.pfree;
      if (free_water > 0.0) fill_lower_free_water(s, free_water);
    }

    if (share + s.uzfwc > s.uzfwm) {
      surface += share + s.uzfwc - s.uzfwm;
      s.uzfwc = s.uzfwm;
    } else {
      s.uzfwc += share;
    }
  }

  s.chan_inflow = surface + baseflow + interflow;
  et = e1 + e2;
  s.balance += start - sac_contents(s) + input - et - s.chan_inflow;
}

namespace {

// The stores give at their own interval, whatever the surface's clock
// does. Without channels, what the last interval gave off and the
// overland steps did not take to the outlet (they sleep through a dry
// spell) leaves at the outlet now; the next interval's rate then carries
// all that is pending, so none of it waits in transit beyond an interval.
void deliver_left_over(model& m, double& pending) {
  if (m.chan_explicit_on || m.chan_mesh_on || !(pending > 0.0)) return;
  m.vol_lumped_to_chan += pending;
  m.outlet_vol_event += pending;
  m.outlet_vol_run += pending;
  pending = 0.0;
}

// The rate (m3/s) that gives what is pending over the next interval.
double pending_rate(double pending, double interval_days) {
  return interval_days > 0.0 && pending > 0.0 ? pending / (interval_days * 86400.0) : 0.0;
}

}  // namespace

void sacramento_step(model& m) {
  if (!m.sacramento_on || !(m.step_days > std::fabs(m.sac_next_time - m.current_time))) return;
  sacramento_params& s = m.sac;
  if (++s.calls == 1) {
    s.input_marker = 0.0;
    s.initial_total = sac_contents(s);
    s.chan_inflow = s.lzfpc * s.lzpk + s.lzfsc * s.lzsk;
    s.mean_chan_inflow = s.chan_inflow;
  }
  deliver_left_over(m, s.pending);
  s.pet = 10.0 * m.sac_et_demand;
  s.last_time = m.current_time;
  m.sac_next_time = m.current_time + m.sac_timestep_days;
  const double input = interval_input(m, m.sac_inf_input, s.input_marker);
  s.input_total += input;
  s.input_volume += input * s.area / 1000.0;
  s.pet_total += s.pet;

  const double previous = s.chan_inflow;
  double et = s.pet;
  sac_sma_step(s, et, input);
  s.et_total += et;
  s.et_volume += et * s.area / 1000.0;
  s.chan_inflow_total += s.chan_inflow;
  s.chan_inflow_volume += s.chan_inflow * s.area / 1000.0;
  s.pending += s.chan_inflow * s.area / 1000.0;
  s.input_marker = m.sac_inf_input;
  s.mean_chan_inflow = (s.chan_inflow + previous) / 2.0;
  s.sac_chan_rate = pending_rate(s.pending, m.sac_timestep_days);
}

double congw_reservoirs(double x, congw_params& g, double& slow, double& fast) {
  fast = g.fast_content * g.fast_rate;
  slow = g.slow_content * g.slow_rate;
  g.fast_content -= fast;
  g.slow_content -= slow;
  if (x > 0.0) {
    // The slow reservoir's share follows the two reservoirs' room; with
    // neither having room it takes nothing.
    const double slow_room = 1.0 - g.slow_content / g.slow_max;
    const double fast_room = 1.0 - g.fast_content / g.fast_max;
    double share = 0.0;
    if (slow_room + fast_room > 0.0)
      share = (1.0 - g.fast_max / (g.slow_max + g.fast_max) * 2.0 * fast_room / (slow_room + fast_room)) * x;
    const double taken = std::clamp(share, 0.0, std::max(g.slow_max - g.slow_content, 0.0));
    g.slow_content += taken;
    g.fast_content += x - taken;
  }
  g.outflow = slow + fast;
  return g.outflow;
}

void congw_step(model& m) {
  if (!m.conceptual_gw_on || !(m.step_days > std::fabs(m.congw_next_time - m.current_time))) return;
  congw_params& g = m.congw;
  if (++g.calls == 1) {
    g.input_marker = 0.0;
    g.initial_content = g.slow_content + g.fast_content;
    g.started = true;
  }
  deliver_left_over(m, g.pending);
  g.input = interval_input(m, m.congw_inf_input, g.input_marker);
  print_console(format_text("congw_input %lf \n", m.congw_inf_input));
  g.last_time = m.current_time;
  m.congw_next_time = m.current_time + m.congw_timestep_days;
  g.start_storage = g.slow_content + g.fast_content;
  const double out = congw_reservoirs(g.input, g, g.slow_outflow, g.fast_outflow);
  g.end_storage = g.slow_content + g.fast_content;
  if (g.input > 0.0) g.balance_error = (g.start_storage - g.end_storage - out + g.input) / g.input * 100.0;
  g.input_volume += g.input * m.sac.area / 1000.0;
  g.outflow_volume += out * m.sac.area / 1000.0;
  g.pending += out * m.sac.area / 1000.0;
  g.congw_chan_rate = pending_rate(g.pending, m.congw_timestep_days);
  print_console(format_text("congw_qlat  %lf \n", g.congw_chan_rate));
  g.input_marker = m.congw_inf_input;
}

double lumped_share(double pending, double asked) {
  if (!(asked > 0.0)) return 1.0;
  if (!(pending > 0.0)) return 0.0;
  return std::min(1.0, pending / asked);
}

double deliver_lumped_base_flow(model& m, double seconds) {
  if (!(seconds > 0.0)) return 0.0;
  double given = 0.0;
  auto take = [&](double& pending, double rate) {
    const double v = rate * seconds * lumped_share(pending, rate * seconds);
    if (v > 0.0) {
      pending -= v;
      given += v;
    }
  };
  if (m.sacramento_on) take(m.sac.pending, m.sac.sac_chan_rate);
  if (m.conceptual_gw_on) take(m.congw.pending, m.congw.congw_chan_rate);
  return given;
}

double lumped_in_transit(const model& m) {
  double v = 0.0;
  const double per_cell = m.num_cells > 0 ? m.sac.area / m.num_cells : 0.0;
  if (m.sacramento_on) v += m.sac.pending + (m.sac_inf_input - m.sac.input_marker) * per_cell;
  if (m.conceptual_gw_on) v += m.congw.pending + (m.congw_inf_input - m.congw.input_marker) * per_cell;
  return v;
}
