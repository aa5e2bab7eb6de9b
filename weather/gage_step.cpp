#include "weather/gage_step.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/block_loop.h"
#include "core/errors.h"
#include "core/julian.h"
#include "run/messages.h"
#include "run/model.h"
#include "core/text_format.h"
#include "core/threads.h"
#include "output/output_steps.h"
#include "run/clock.h"
#include "weather/precip_file.h"
#include "weather/radar.h"
#include "weather/weather_messages.h"
#include "weather/weather_steps.h"

namespace {

constexpr double negative_tolerance = -1e-16;

double date_julian(const precip_date& d) { return julian_date(d.year, d.month, d.day, d.hour, d.minute, 0.0); }

// The mask entry (cell number or 0) at row r and column c.
inline int mask_cell(const std::vector<int>& mask, std::size_t stride, int r, int c) {
  return mask[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c)];
}

bool mask_fits(const std::vector<int>& mask, int rows, int cols) {
  return rows >= 0 && cols >= 0 &&
         mask.size() >= (static_cast<std::size_t>(rows) + 2) * (static_cast<std::size_t>(cols) + 2);
}

// A period's rate holds from its line's time on. The rain step of a pass
// puts on the cells the rain of the overland interval that ends at the
// current time, so a boundary is taken once that interval begins at or
// after it: the interval that ends at the boundary still gets the rate of
// the period before, and no period loses its last interval. A boundary that
// falls inside an interval (or a period of no length) is taken at the next
// pass instead of being missed for the rest of the run.
bool boundary_reached(const model& m, double boundary) {
  return m.current_time - m.ov_timestep_days - boundary > -m.step_days;
}

// The last cell (at most num_cells) that v holds.
int cells_held(const model& m, const std::vector<double>& v) {
  return std::min(m.num_cells, static_cast<int>(v.size()) - 1);
}

// Sets cells 1 .. cells_held(m, v) of v to value.
void fill_rates(const model& m, std::vector<double>& v, double value) {
  const int n = cells_held(m, v);
  double* const p = v.data();
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
  for (int i = 1; i <= n; ++i) p[i] = value;
}

void zero_rates(model& m) {
  fill_rates(m, m.rain_rate, 0.0);
  if (m.interception_on == 1) fill_rates(m, m.ri_eff, 0.0);
}

// The check of every cell's rate: a flag over the blocks, then, only when
// it is raised, the lowest bad cell named by a scan in order. False after
// its message and code 4000.
bool rates_sound(const model& m) {
  const int cells = cells_held(m, m.rain_rate);
  const double* const rates = m.rain_rate.data();
  // A rate is sound when it is finite and not negative (a nan fails both).
  const int bad = block_loop(cells, nullptr, 0, nullptr, [rates](int lo, int hi, double*) {
    for (int i = lo; i <= hi; ++i) {
      if (!(rates[i] >= negative_tolerance && rates[i] <= DBL_MAX)) return 1;
    }
    return 0;
  });
  if (bad == 0) return true;
  for (int i = 1; i <= cells; ++i) {
    const double rate = rates[i];
    if (!std::isfinite(rate)) {
      weather_error_text(format_text("A rainfall rate too large to be held as a number has been detected for "
                                     "overland cell %d, check your rainfall input for huge values\n",
                                     i));
      raise_4000();
      return false;
    }
    if (rate < negative_tolerance) {
      weather_error_text(format_text("A negative rainfall has been detected for overland cell %d, check your rainfall "
                                     "input for negative values\n",
                                     i));
      raise_4000();
      return false;
    }
  }
  return true;
}

// What the per-row work of the gage loops shares: the numbered mask with
// its border ring, the grid frame and the gage positions.
struct gage_grid {
  const std::vector<int>& mask;
  std::size_t stride;
  double grid_north;
  double grid_west;
  double grid_size;
  int grid_cols;
  int num_gages;
  const std::vector<double>& gage_x;
  const std::vector<double>& gage_y;

  double centre_x(int c) const { return grid_west + (c - 0.5) * grid_size; }
  double centre_y(int r) const { return grid_north - (r - 0.5) * grid_size; }
  double distance(double x, double y, int g) const {
    const double dx = x - gage_x[static_cast<std::size_t>(g)];
    const double dy = y - gage_y[static_cast<std::size_t>(g)];
    return std::sqrt(dx * dx + dy * dy);
  }
};

// Nearest gages of the cells of row r. Returns 1 when a cell has no gage
// within 900,000 units, 2 when a cell number lies outside nearest_gage.
int find_neighbor_loop(int r, const gage_grid& g, std::vector<int>& nearest_gage) {
  const int last_cell = static_cast<int>(nearest_gage.size()) - 1;
  const double y = g.centre_y(r);
  int result = 0;
  for (int c = 1; c <= g.grid_cols; ++c) {
    const int cell = mask_cell(g.mask, g.stride, r, c);
    if (cell == 0) continue;
    if (cell < 1 || cell > last_cell) {
      result = 2;
      continue;
    }
    const double x = g.centre_x(c);
    double best = 1000000.0;
    int nearest = 0;
    for (int k = 1; k <= g.num_gages; ++k) {
      const double d = g.distance(x, y, k);
      if (d < best) {
        best = d;
        nearest = k;
      }
    }
    if (best > 900000.0 || nearest == 0) {
      if (result == 0) result = 1;
      continue;
    }
    nearest_gage[static_cast<std::size_t>(cell)] = nearest;
  }
  return result;
}

// Inverse-distance-squared rates of period for the cells of row r.
void gage_idw_loop(int r, const gage_grid& g, int period, const array_2d<double>& gage_data,
                   std::vector<double>& rain_rate) {
  const int last_cell = static_cast<int>(rain_rate.size()) - 1;
  const double y = g.centre_y(r);
  for (int c = 1; c <= g.grid_cols; ++c) {
    const int cell = mask_cell(g.mask, g.stride, r, c);
    if (cell < 1 || cell > last_cell) continue;
    double rate = 0.0;
    if (g.num_gages == 1) {
      rate = gage_data[1][period];
    } else {
      const double x = g.centre_x(c);
      double numerator = 0.0;
      double denominator = 0.0;
      bool near = false;
      int nearest = 1;
      double nearest_d = -1.0;
      for (int k = 1; k <= g.num_gages; ++k) {
        const double d = g.distance(x, y, k);
        if (nearest_d < 0.0 || d < nearest_d) {
          nearest_d = d;
          nearest = k;
        }
        // A gage within one cell of the centre (or at it) gives its value.
        if (d < g.grid_size || !(d > 0.0)) {
          rate = gage_data[k][period];
          near = true;
          break;
        }
        const double w = 1.0 / (d * d);
        numerator += gage_data[k][period] * w;
        denominator += w;
      }
      if (!near) {
        rate = numerator / denominator;
        // Gages so far away that the weights vanish: the nearest one.
        if (!(denominator > 0.0) || !std::isfinite(rate)) rate = gage_data[nearest][period];
      }
    }
    rain_rate[static_cast<std::size_t>(cell)] = rate;
  }
}

// The rate of cell i's nearest gage for period; false when the gage number
// is out of range.
bool nearest_gage_loop(int i, int period, int num_gages, const std::vector<int>& nearest_gage,
                       const array_2d<double>& gage_data, std::vector<double>& rain_rate) {
  const int k = num_gages == 1 ? 1 : nearest_gage[static_cast<std::size_t>(i)];
  if (k < 1 || k > num_gages) return false;
  rain_rate[static_cast<std::size_t>(i)] = gage_data[k][period];
  return true;
}

}  // namespace

bool find_neighbor(int num_gages, const std::vector<int>& mask, const std::vector<double>& gage_x,
                   const std::vector<double>& gage_y, double grid_north, double grid_west,
                   std::vector<int>& nearest_gage, double grid_size, int grid_rows, int grid_cols) {
  if (!mask_fits(mask, grid_rows, grid_cols) || static_cast<int>(gage_x.size()) <= num_gages ||
      static_cast<int>(gage_y.size()) <= num_gages) {
    weather_error_text("Error: the watershed mask or the gage table does not match the grid in find_neighbor\n");
    raise_4000();
    return false;
  }
  const gage_grid g{mask,     static_cast<std::size_t>(grid_cols) + 2, grid_north, grid_west, grid_size, grid_cols,
                    num_gages, gage_x, gage_y};
  int failed = 0;
  int bad_cell = 0;
  // Errors met inside the loop are collected and raised after it.
#pragma omp parallel for schedule(static) reduction(max : failed, bad_cell) \
    num_threads(loop_threads(static_cast<long long>(grid_rows) * grid_cols))
  for (int r = 1; r <= grid_rows; ++r) {
    const int result = find_neighbor_loop(r, g, nearest_gage);
    if (result == 1) failed = 1;
    if (result == 2) bad_cell = 1;
  }
  if (failed != 0) {
    weather_error_text(std::string("Failure to identify closest raingauge in find_neighbor\n") +
                       "check rain gage data file, particularly gage coordinates\n");
    raise_4000();
    return false;
  }
  if (bad_cell != 0) {
    weather_error_text("Error: a watershed mask cell number is out of range in find_neighbor\n");
    raise_4000();
    return false;
  }
  return true;
}

bool fork_gage_idw(double grid_size, int period, const std::vector<int>& mask, int num_gages,
                   const std::vector<double>& gage_y, const std::vector<double>& gage_x, double grid_north,
                   double grid_west, const array_2d<double>& gage_data, std::vector<double>& rain_rate,
                   int grid_rows, int grid_cols) {
  if (!mask_fits(mask, grid_rows, grid_cols) || num_gages < 1 || static_cast<int>(gage_x.size()) <= num_gages ||
      static_cast<int>(gage_y.size()) <= num_gages || gage_data.count() < num_gages || period < 1 ||
      period > gage_data.row_len()) {
    weather_error_text("Error: the gage tables do not match the grid in the inverse-distance rain rates\n");
    raise_4000();
    return false;
  }
  const gage_grid g{mask,     static_cast<std::size_t>(grid_cols) + 2, grid_north, grid_west, grid_size, grid_cols,
                    num_gages, gage_x, gage_y};
#pragma omp parallel for schedule(static) num_threads(loop_threads(static_cast<long long>(grid_rows) * grid_cols))
  for (int r = 1; r <= grid_rows; ++r) gage_idw_loop(r, g, period, gage_data, rain_rate);
  return true;
}

bool fork_gage_nearest(int period, int num_gages, const std::vector<int>& nearest_gage,
                       const array_2d<double>& gage_data, std::vector<double>& rain_rate, int num_cells) {
  if (num_gages < 1 || gage_data.count() < num_gages || period < 1 || period > gage_data.row_len() ||
      static_cast<int>(rain_rate.size()) <= num_cells ||
      (num_gages > 1 && static_cast<int>(nearest_gage.size()) <= num_cells)) {
    weather_error_text("Error: the gage tables do not match the cells in the nearest-gage rain rates\n");
    raise_4000();
    return false;
  }
  int bad = 0;
#pragma omp parallel for schedule(static) reduction(max : bad) num_threads(loop_threads(num_cells))
  for (int i = 1; i <= num_cells; ++i) {
    if (!nearest_gage_loop(i, period, num_gages, nearest_gage, gage_data, rain_rate)) bad = 1;
  }
  if (bad != 0) {
    weather_error_text("Error: a cell has no nearest rain gage; check the rain gage data file\n");
    raise_4000();
    return false;
  }
  return true;
}

namespace {

// The rates of the event just read, by the conversion's arithmetic. With
// `write` they replace the values (and a long period is warned about);
// without, they are only checked, each message after a line naming the
// file and event. False after the message and code 4000.
bool gage_rates(model& m, int event, bool write) {
  const bool depths = m.precip_gages == 1 || m.precip_accum == 1;
  if (!depths && m.precip_data_type != 1) return true;  // RATES are used as read
  const int periods = m.num_periods;
  const int gages = m.num_gages;
  if (gages > m.gage_data.count() || periods > m.gage_data.row_len() ||
      periods >= static_cast<int>(m.period_dates.size())) {
    weather_error_text("Error: the precipitation event tables do not match its gage and period counts\n");
    raise_4000();
    return false;
  }
  const auto refuse = [&](const std::string& text) {
    if (!write)
      weather_error_text(format_text("\nError: precipitation file %s (card PRECIP_FILE), event %d:\n",
                                     m.precip_file_path.c_str(), event));
    weather_error_text(text + format_text("Check your rainfall inputs for event %d \n", event));
    raise_4000();
    return false;
  };
  for (int i = 1; i <= periods - 1; ++i) {
    double hours = 0.0;
    if (depths) {
      const precip_date& a = m.period_dates[static_cast<std::size_t>(i)];
      const precip_date& b = m.period_dates[static_cast<std::size_t>(i) + 1];
      const double seconds = std::round((date_julian(b) - date_julian(a)) * 86400.0);
      if (write && seconds > 86400.0) weather_error_text("WARNING: you have a long delta t in your precip file\n");
      hours = seconds / 3600.0;
    }
    for (int g = 1; g <= gages; ++g) {
      double* v = m.gage_data[g];
      double rate = m.precip_data_type == 1 ? v[i + 1] : v[i];
      if (depths) {
        const double depth = m.precip_accum == 1 ? v[i + 1] - v[i] : v[i + 1];
        if (hours > 0.0) {
          rate = depth / hours;
        } else if (std::fabs(depth) <= 1e-16) {
          rate = 0.0;
        } else {
          return refuse(format_text("Rain of %lf mm is given for gage %d in rain period %d, which has no length.\n",
                                    depth, g, i));
        }
      }
      if (write) v[i] = rate;
      if (!std::isfinite(rate))  // a depth over a short period, or a difference, beyond any number
        return refuse(
            format_text("The rain of gage %d in rain period %d gives a rate too large to be held as a number.\n", g,
                        i));
      if (rate < negative_tolerance)
        return refuse(format_text("You have a negative precip value for gage %d, rain period %d\n", g, i));
    }
  }
  return true;
}

}  // namespace

bool convert_gage_rates(model& m) { return gage_rates(m, m.events_done, true); }

bool check_gage_rates(model& m, int event) { return gage_rates(m, event, false); }

void gage_precip_step(model& m) {
  if (m.precip_state != 0 || m.events_done >= m.num_events) return;
  const int next = m.events_done + 1;
  if (next < 1 || next > clock_grid_group::max_events) return;
  const bool due = m.zel_event_num_on != 0 ||
                   m.step_days > std::fabs(m.current_time - m.event_start_times[static_cast<std::size_t>(next)]);
  if (!due) return;

  step_analyzers(m, 2);
  if (m.long_term && m.events_finished < m.events_done && m.start_date_given == 0) {
    m.event_over = 1;
    finish_event(m);
  }
  m.raining = 1;
  m.rain_event_active = 1;
  if (m.precip_from_file != 1) return;

  const std::string& path = m.precip_file_path;
  if (m.zel_event_num_on != 0) {
    if (!m.super_quiet_on && m.toolbox_run != 1) {
      write_console(m, quiet_rule::driver,
                    format_text("Searching through precip input file for ZEL event %d\n", m.zel_event_num_mode));
    }
    m.events_done = m.zel_event_num_mode;
  } else if (m.long_term) {
    if (m.toolbox_run != 1) {
      write_console(m, quiet_rule::reader,
                    format_text("reading precip. data for event %3d from file: %s\n", m.events_done + 1, path.c_str()));
    }
    write_summary(m, format_text("---reading precip. data for event %3d from file: %s\n", m.events_done + 1,
                                 path.c_str()));
  } else {
    announce(m, quiet_rule::reader, format_text("reading precip data from file: %s\n", path.c_str()));
  }
  write_summary(m, "\n\n");
  if (m.summary_file.file != nullptr) std::fflush(m.summary_file.file);

  int reads = 1;
  if (m.zel_event_num_on != 0) {
    reads = m.zel_event_num_mode;
  } else if (m.precip_events_read == 0 && m.start_date_given == 1) {
    reads = m.events_done + 1;  // pass over the events before the start date
  }
  if (reads < 1) reads = 1;
  int result = 0;
  for (int k = 0; k < reads; ++k) {
    result = read_precip_event(m.precip_data_file, m, &m.radar_filenames, m.radar);
    if (result != 1) break;
    ++m.precip_events_read;
  }
  m.uniform_rain_steps = 1;
  if (result == 0 && global_error.fatal) return;  // a format error, already reported

  if (result == 1) {
    // A value the run cannot use refuses the event it simulates.
    if (!report_event_values(m)) return;
    const precip_date& first = m.period_dates[1];
    m.event_start_date[0] = first.year;
    m.event_start_date[1] = first.month;
    m.event_start_date[2] = first.day;
    m.event_start_date[3] = first.hour;
    m.event_start_date[4] = first.minute;
    m.event_start_clock = m.current_time;
    m.event_start_time = date_julian(first);
    m.next_precip_time = m.event_start_time;
    ++m.events_done;
    if (m.zel_event_num_on != 0) m.events_done = m.zel_event_num_mode;
    m.precip_state = 1;
    if (m.precip_data_type == 2) {
      if (m.radar.num_cells != m.num_cells || static_cast<int>(m.radar.cell_map.size()) < m.num_cells + 1) {
        attach_radar_to_model(m.radar, m);
      }
      map_radar_cells(m.radar_filenames.empty() ? std::string() : m.radar_filenames[0], m.radar, m.mask);
      if (global_error.fatal) return;
    }
    m.precip_convert_pending = 1;
  } else if (result == -1) {
    weather_error_text(std::string("Unexpected end of file in rain gauge data file.\n") +
                       "Check the format of the data file.\nProgram terminated.");
    raise_4000();
    return;
  } else {
    m.precip_state = 2;
    m.event_start_date[0] = 1000;
    if (m.events_done == 0) {
      weather_error_text(std::string("\n**********************************\n") +
                         "Data was not correctly read from the rainfall input file.\n" + "Verify the file format.\n" +
                         "***********************************\n");
    }
    if (m.long_term && m.quiet_on == 0) {
      announce(m, quiet_rule::reader,
               format_text("Precip data for event %d was not found in file: %s\n", m.events_done + 1, path.c_str()) +
                   "WADRO assumes this means all events have been simulated.\n" + "Program terminating normally.\n");
    }
    m.precip_convert_pending = 0;
    return;
  }

  if (m.long_term) {
    if (check_gage_hmet_dates(m.hmet_start_date[0], m.hmet_start_date[1], m.hmet_start_date[2], m.hmet_start_date[3],
                              m.hmet_end_date[0], m.hmet_end_date[1], m.hmet_end_date[2], m.hmet_end_date[3],
                              m.event_start_date[0],
                              m.event_start_date[1], m.event_start_date[2], m.event_start_date[3]) == 0) {
      weather_error_text(format_text("Error: WADRO failed on date check for precip event %d\n", m.events_done));
      raise_4000();
      return;
    }
  }
  if (m.precip_convert_pending == 1) {
    if (!convert_gage_rates(m)) return;
    if (m.num_gages > 1 && m.rain_thiessen == 1) {
      if (static_cast<int>(m.nearest_gage.size()) < m.num_cells + 1) {
        if (!alloc_1d_int(m.nearest_gage, m.num_cells, "nearest")) return;
      }
      if (!find_neighbor(m.num_gages, m.mask, m.gage_x, m.gage_y, m.grid_north, m.grid_west, m.nearest_gage,
                         m.grid_size, m.grid_rows, m.grid_cols)) {
        return;
      }
    }
    m.precip_convert_pending = 0;
  }
}

// A line of the event file closes the period before it: the rates of
// period k hold from the time of line k to that of line k + 1, and the
// rain stops at the last line's time, after the last period has fallen.
void update_rain_rates(model& m) {
  if (m.precip_from_file == 1 && m.precip_period >= 1 && m.precip_period <= m.num_periods &&
      boundary_reached(m, m.next_precip_time)) {
    const int period = m.precip_period;
    if (period == m.num_periods) {
      // The last line's time: no rate follows it.
    } else if (m.precip_data_type == 2) {
      if (period >= static_cast<int>(m.radar_filenames.size())) {
        weather_error_text(format_text("Error: no radar precip file is named for rain period %d\n", period));
        raise_4000();
        return;
      }
      const std::string& name = m.radar_filenames[static_cast<std::size_t>(period)];
      write_console(m, quiet_rule::reader, format_text("Reading radar precip file %s.\n", name.c_str()));
      // A grid that cannot be read, or of another size than the one the
      // cells were mapped on, would leave the last period's rates in place.
      if (read_radar_grid(name, m.radar, m.radar_in_mm) != 0) {
        raise_4000();
        return;
      }
      m.radar.apply_radar_rates(m.rain_rate);
      if (global_error.fatal) return;
    } else {
      if (m.rain_inv_distance == 1) {
        if (!fork_gage_idw(m.grid_size, period, m.mask, m.num_gages, m.gage_y, m.gage_x, m.grid_north, m.grid_west,
                           m.gage_data, m.rain_rate, m.grid_rows, m.grid_cols)) {
          return;
        }
      }
      if (m.rain_thiessen == 1) {
        if (!fork_gage_nearest(period, m.num_gages, m.nearest_gage, m.gage_data, m.rain_rate, m.num_cells)) return;
      }
    }
    ++m.precip_period;
    m.precip_period_start = m.current_time;
    if (m.precip_period < static_cast<int>(m.period_dates.size())) {
      m.next_precip_time = date_julian(m.period_dates[static_cast<std::size_t>(m.precip_period)]);
    }
    if (m.precip_period > m.num_periods) {
      m.raining = 0;
      if (m.precip_state == 1) {
        m.precip_state = 0;
      } else if (m.precip_state == 2) {
        m.precip_state = 3;
      }
      zero_rates(m);
    }
  }

  if (m.uniform_rain_on && m.precip_state == 1) {
    if (m.step_count == 0) {
      m.rain_event_active = 1;
      m.raining = 1;
      fill_rates(m, m.rain_rate, m.rain_intensity);
    }
    if (m.uniform_rain_steps == m.num_periods + 1) {
      zero_rates(m);
      m.rain_event_active = 0;
      m.raining = 0;
      m.precip_state = 3;
    }
  }

  rates_sound(m);
}
