// The two outside partners of a coupled run: the host environment that
// names the events to simulate and the ecological model that shares the
// soil and roughness grids with this model through exchange files.
//
// At start-up the process clocks are aligned on the model step when the
// host names the event, and on the first coupled run the ecological model's
// soil moisture, roughness and saturated conductivity replace the project's
// own maps. At the end of every event the model writes its grids and the
// control file for the partners, reads back what the ecological model left,
// steps on to the host's next event, and gives the erodible channel links
// the cross sections of their new beds.
#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "channel/channel_steps.h"
#include "channel/ex_section.h"
#include "channel/xsec_update.h"
#include "core/arrays.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "core/julian.h"
#include "output/map_writers.h"
#include "output/output_steps.h"
#include "quality/ov_con_work.h"
#include "run/clock.h"
#include "run/messages.h"
#include "run/model.h"
#include "run/point_sources_setup.h"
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

// The overland clock acts next at ov_next (its last run one step before);
// the infiltration and channel clocks count from `since` and act one step
// after it.
void align_process_clocks(model& m, double ov_next, double since) {
  const double d = m.dt_days;
  m.ov_next_time = ov_next;
  m.ov_last_time = ov_next - d;
  m.inf_last_time = since;
  m.inf_next_time = since + d;
  m.chan_last_time = since;
  m.chan_next_time = since + d;
}

}  // namespace

void read_exchange_files(model& m) {
  if (m.zel_event_num_on) {
    const double t = m.current_time;
    align_process_clocks(m, t, t);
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

// ---------------------------------------------------------------------------
// The exchange at the end of an event

namespace {

// Whole days from 31 December of the year before `year`, 01:00, to `time`.
int exchange_day_number(int year, double time) {
  const double base = julian_date(year - 1, 12, 31, 1, 0, 0.0);
  return static_cast<int>(time - base);
}

// Writes one per-cell grid (elements 1 .. num_cells) over the watershed
// mask. False after an error (printed, code 4000).
bool write_exchange_grid(model& m, const std::string& path, const char* open_message,
                         std::span<const double> values) {
  file_object f;
  if (!file_open(f, path, "w")) {
    raise_own_message(format_text(open_message, path.c_str()));
    return false;
  }
  write_grass_header(f, grid_frame_of(m), values);
  file_close(f);
  return !global_error.fatal;
}

// The outgoing grids, in the partner's order. The soil moisture grid carries
// the cumulative infiltrated depth, as the ecological model reads it.
bool write_exchange_grids(model& m) {
  if (m.moist_to_omba_on &&
      !write_exchange_grid(m, m.moist_to_omba, "Can't open soil moisture exchange file %s for writing\n",
                           m.inf_depth_cum))
    return false;
  if (m.rough_to_omba_on &&
      !write_exchange_grid(m, m.rough_to_omba, "Can't open roughness exchange file %s for writing\n", m.dist_rough))
    return false;
  if (m.ksat_to_omba_on) {
    // m/s to cm/h.
    std::vector<double> ksat;
    const std::size_t cells = static_cast<std::size_t>(std::max(m.num_cells, 0)) + 1;
    if (!guarded_allocation("Ksat exchange", [&] { ksat.assign(cells, 0.0); })) return false;
    const int n = std::min(m.num_cells, static_cast<int>(m.hyd_cond.size()) - 1);
    for (int i = 1; i <= n; ++i) ksat[static_cast<std::size_t>(i)] = m.hyd_cond[static_cast<std::size_t>(i)] * 360000.0;
    if (!write_exchange_grid(m, m.ksat_to_omba, "Can't open Ksat exchange file %s for writing\n", ksat)) return false;
  }
  if (m.poros_to_omba_on &&
      !write_exchange_grid(m, m.poros_to_omba, "Can't open porosity exchange file %s for writing\n", m.porosity))
    return false;
  return true;
}

bool events_remain(const model& m) { return m.events_done < m.num_events; }

// The Julian start of the next event; false when there is none.
bool next_event_start(const model& m, double& start) {
  const int next = m.events_done + 1;
  if (!events_remain(m) || next < 1 || next > clock_grid_group::max_events) return false;
  start = m.event_start_times[static_cast<std::size_t>(next)];
  return true;
}

// The one-line control file: the day numbers of now and of the next event's
// start, or 999 999 once the last event has run.
bool write_control_file(model& m) {
  file_object f;
  if (!file_open(f, m.omba_file, "w")) {
    raise_own_message("unable to open omba exchange file for writing\n");
    return false;
  }
  double next = 0.0;
  const int year = m.current_date[0];
  if (!events_remain(m)) {
    std::fputs("999 999\n", f.file);
  } else {
    const int next_day = next_event_start(m, next) ? exchange_day_number(year, next) : -1;
    std::fprintf(f.file, "%3d %3d\n", exchange_day_number(year, m.current_time), next_day);
  }
  file_close(f);
  return !global_error.fatal;
}

// A returned soil moisture kept within what the soil can hold.
void clamp_returned_moisture(model& m) {
  const int n = std::min(m.num_cells, static_cast<int>(m.init_moisture.size()) - 1);
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    double& theta = m.init_moisture[k];
    const bool has_porosity = k < m.porosity.size();
    const double phi = has_porosity ? m.porosity[k] : 0.0;
    if (m.long_term) {
      if (!has_porosity) continue;
      const double residual = k < m.resid_sat.size() ? m.resid_sat[k] : 0.0;
      if (theta > phi) {
        theta = (phi - residual) * 0.99 + residual;
      } else if (theta <= residual) {
        theta = (phi - residual) * 0.01 + residual;
      }
    } else if (has_porosity && theta > phi) {
      theta = phi * 0.99;
    } else if (theta < 0.1) {
      theta = 0.1;
    }
  }
}

// The grids the ecological model left for the next event.
bool read_returned_grids(model& m) {
  std::fputs("reading OMBA exchange maps\n", stdout);
  std::fflush(stdout);
  if (m.moist_from_omba_on) {
    if (!read_exchange_grid(m, m.moist_from_omba, "2 Can't open soil moisture exchange file %s for reading\n",
                            "soil moisture exchange", m.init_moisture))
      return false;
    clamp_returned_moisture(m);
  }
  if (m.rough_from_omba_on) {
    if (!read_exchange_grid(m, m.rough_from_omba, "2 Can't open roughness exchange file %s for reading\n",
                            "roughness exchange", m.dist_rough))
      return false;
    for (int i = 1; i <= m.num_cells; ++i) {
      double& n = m.dist_rough[static_cast<std::size_t>(i)];
      if (n <= 0.0) n = 0.04;
    }
  }
  if (m.ksat_from_omba_on) {
    if (!read_exchange_grid(m, m.ksat_from_omba, "2 Can't open Ksat exchange file %s for reading\n", "Ksat exchange",
                            m.hyd_cond))
      return false;
    // cm/h to m/s.
    for (int i = 1; i <= m.num_cells; ++i) m.hyd_cond[static_cast<std::size_t>(i)] /= 360000.0;
  }
  return true;
}

// Every process waits for the next event's start: each acts next at it and
// counts its interval from one step before. An event run steps its clock
// there at once; a long-term run goes on through the weather in between.
void move_to_next_event(model& m) {
  double start = 0.0;
  if (!next_event_start(m, start)) return;
  const double before = start - m.dt_days;
  if (before < m.current_time) return;  // the clock never goes back
  if (!m.long_term) jump_clock_to(m, before);
  align_process_clocks(m, start, before);
  if (m.ov_con_trans) {
    for (int k = 1; k <= 3; ++k) m.con_next_times[static_cast<std::size_t>(k)] = start;
    m.con_route_next_time = start;
    restart_ov_con_clocks(m, false);
  }
  if (m.chan_con_trans) {
    chan_wq_work& q = m.chan_wq;
    for (auto [next, last] : {std::pair{&q.decay_next_time, &q.decay_last_time},
                              std::pair{&q.outlet_next_time, &q.outlet_last_time},
                              std::pair{&q.gw_next_time, &q.gw_last_time},
                              std::pair{&q.wq_next_time, &q.wq_last_time}}) {
      *next = start;
      *last = before;
    }
    if (m.nutrients) {
      q.nsm_next_time = start;
      q.nsm_last_time = before;
    }
    m.con_route_next_time = start;
  }
}

// The grid exchange with the ecological model and the step to the host's
// next event. False after an error.
bool exchange_with_partners(model& m) {
  if (!write_exchange_grids(m) || !write_control_file(m)) return false;
  if (events_remain(m) && !m.zel_event_num_on && !read_returned_grids(m)) return false;
  if (m.zel_event_num_on) {
    print_console(format_text("End of ZEL event %d\n", m.events_done));
    m.keep_running = 0;
    note_run_end(m, "the ZEL event the host asked for ended");
    return true;
  }
  if (m.richards_on || m.gw_on || m.inf_redist_on || m.chan_busy) return true;
  m.keep_running = events_remain(m) ? 1 : 0;
  if (!m.keep_running) note_run_end(m, "the host's last ZEL event ended");
  move_to_next_event(m);
  return true;
}

// The erodible links take the cross sections of their new beds.
void rebuild_erodible_sections(model& m) {
  xsec_update(m);
  if (global_error.fatal) return;
  // Break-point sections change only when their beds are adjusted; the
  // trapezoid links below take their new beds either way.
  if (m.sed.adjust_channel_bed_on == 1) {
    ex_section(m, 1);
    if (global_error.fatal) return;
    raise_max_stages(m);
  }
  bool changed = false;
  const int links = std::min({m.num_links, static_cast<int>(m.ltype.size()) - 1, static_cast<int>(m.nx.size()) - 1,
                              m.bel.cols(), m.new_bel.cols(), m.yp.cols(), m.chan_depth.cols()});
  for (int l = 1; l <= links; ++l) {
    const int type = m.ltype[static_cast<std::size_t>(l)];
    if (!(type & link_trapezoid) || !(type & link_erodible)) continue;
    const int nodes = std::min({m.nx[static_cast<std::size_t>(l)], m.bel.rows(), m.new_bel.rows(), m.yp.rows(),
                                m.chan_depth.rows()});
    for (int j = 1; j <= nodes; ++j) {
      if (m.bel[j][l] == m.new_bel[j][l]) continue;
      m.bel[j][l] = m.new_bel[j][l];
      m.yp[j][l] = m.chan_depth[j][l] + m.bel[j][l];
      changed = true;
    }
  }
  if (changed) sections_from_stages(m);
}

}  // namespace

void exchange_coupled_files(model& m) {
  if (m.event_finished != 1) return;
  if (m.zel_on && m.omba_on && !exchange_with_partners(m)) return;
  if (m.chan_sed_trans) {
    rebuild_erodible_sections(m);
    if (global_error.fatal) return;
  }
  m.event_finished = 0;
  m.event_over = 1;
}
