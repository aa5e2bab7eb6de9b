// The end of an event (time-loop step 29): in the pass in which the end test
// has declared the event over, the storages at the event's end are taken,
// the final soil moisture is checked, the event summary is written and, in
// an optimising run, the event's results go to the optimisation file and
// into the results record.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "channel/channel_routing.h"
#include "channel/lake_cells.h"
#include "core/errors.h"
#include "run/clock.h"
#include "run/event_storages.h"
#include "run/messages.h"
#include "run/model.h"
#include "run/point_sources_setup.h"
#include "run/run_results.h"
#include "core/text_format.h"
#include "output/output_access.h"
#include "output/event_summary.h"
#include "output/mass_totals.h"
#include "overland/groundwater_step.h"

namespace {

// Cubic feet per cubic metre in the optimisation output.
constexpr double optimize_cfs_factor = 35.32;

void write_optimize(model& m, const std::string& text) {
  if (m.optimize_file.file != nullptr) std::fwrite(text.data(), 1, text.size(), m.optimize_file.file);
}

// The water on the surface at the event's end. Cells of perennial lakes are
// left out; the overland lakes count their water once, lake by lake.
void take_surface_storage(model& m) {
  const double area = m.grid_size * m.grid_size;
  const int n = std::min(m.num_cells, static_cast<int>(m.ov_depth.size()) - 1);
  const bool both = m.overland_lake_map_on && m.lakes_on;
  double sum = 0.0;
  if (both)
    print_console(
        "You are simulating overland lakes and perennial lakes, not recommended presently. Contact your WADRO "
        "developer for further advice\n\n");
  for (int c = 1; c <= n; ++c) sum += cell_surface_water(m, c, area);
  // The overland lakes count by the water their books hold.
  m.event_vol_olake_final = overland_lakes_water(m);
  sum += m.event_vol_olake_final;
  m.surface_volume = sum;
  m.event_vol_surface_final = sum;
}

void take_soil_storage(model& m) {
  const double area = m.grid_size * m.grid_size;
  double soil = 0.0;
  if (m.soil_moist_acct) {
    const int n = std::min(m.num_cells, static_cast<int>(m.sm_storage_total.size()) - 1);
    for (int c = 1; c <= n; ++c) soil += m.sm_storage_total[static_cast<std::size_t>(c)] / 100.0 * area;
  }
  if (m.richards_on) {
    double water = 0.0;
    double capacity = 0.0;
    int unsaturated = 0;
    for (int c = 1; c <= m.num_cells; ++c) {
      const int nodes = std::min(column_nodes(m, c), m.THETAS.cols());
      if (nodes < 1 || c > m.THETAS.rows() || c > m.DZ.rows()) continue;
      ++unsaturated;
      water += column_water(m, c);
      for (int k = 1; k <= nodes; ++k) capacity += m.THETAS[c][k] * m.DZ[c][k] / 100.0;
    }
    soil += water * area;
    m.final_relative_moisture = 0.0;
    if (unsaturated == 0) {
      write_summary(m, "\n No Unsaturated Cells in Grid, No infiltration \n");
    } else if (capacity > 0.0) {
      m.final_relative_moisture = water / capacity;
    }
  }
  m.event_vol_soil_final = soil;
  // The soil-moisture accounting's columns at the event's end, as their
  // start was taken.
  if (m.long_term && m.soil_moist_acct && !m.richards_on) m.final_relative_moisture = soil_relative_moisture(m);
}

void check_final_moisture(model& m) {
  if (m.toolbox_run == 1) return;
  if (m.inf_redist_on) {
    const int n = std::min(m.num_cells, static_cast<int>(m.redist_theta.size()) - 1);
    for (int c = 1; c <= n; ++c)
      if (std::isnan(m.redist_theta[static_cast<std::size_t>(c)]))
        print_console(format_text("problem with final soil moisture in cell: %d\n", c));
  }
  if (m.multi_layer_on) {
    const int n = std::min(m.num_cells, m.THETA_ML.rows());
    for (int c = 1; c <= n; ++c)
      for (int layer = 1; layer <= m.THETA_ML.cols(); ++layer)
        if (std::isnan(m.THETA_ML[c][layer])) {
          print_console(format_text("problem with final soil moisture in cell: %d\n", c));
          break;
        }
  }
}

// The event's two sediment results: the peak and the volume of the wash
// load through the channel outlet or, without channel sediment routing, of
// all the sediment that left the grid at the overland outlet.
void take_event_sediment_results(model& m) {
  if (m.chan_sed_on) {
    m.event_sed_result_a = m.event_wash_peak;
    m.event_sed_result_b = m.chan_sed_event.wash_outlet;
  } else if (m.sed_params != nullptr) {
    m.event_sed_result_a = m.sed_params->event_outlet_peak;
    m.event_sed_result_b = m.sed_params->event_outlet_volume;
  }
}

// The optimisation row of the event and its entries in the results record.
void write_event_results(model& m) {
  run_results* r = m.results_record;
  const int e = m.events_done;
  if (!m.optimize_sed_on) {
    const double factor = m.qout_cfs_on ? optimize_cfs_factor : 1.0;
    if (m.qout_cfs_on)
      write_optimize(m, format_text("%d %8.2lf %13.1lf", e, m.event_result_peak * factor,
                                    m.event_result_volume * factor));
    else
      write_optimize(m, format_text("%d %9.3lf %13.1lf", e, m.event_result_peak, m.event_result_volume));
    if (m.in_hyd_location_on) {
      for (int i = 1; i <= m.num_hydro_points; ++i) {
        // The location's second result: the water it passed in the event.
        if (static_cast<std::size_t>(i) < m.loc_second_q.size() && static_cast<std::size_t>(i) < m.hydro_point_vol.size())
          m.loc_second_q[static_cast<std::size_t>(i)] = value_at(m.hydro_point_vol, i);
        const double peak = value_at(m.loc_peak_q, i);
        const double second = value_at(m.loc_second_q, i);
        const auto k = static_cast<std::size_t>(i);
        if (r != nullptr && k < r->loc_values.size()) r->loc_values[k] = peak;
        if (r != nullptr && k < r->loc_second.size()) r->loc_second[k] = second;
        write_optimize(m, format_text(m.qout_cfs_on ? "%8.2lf %13.1lf" : "%9.3lf %13.1lf", peak * factor,
                                      second * factor));
      }
    }
    write_optimize(m, "\n");
    if (m.optimize_file.file != nullptr) std::fflush(m.optimize_file.file);

    // Only events within the record's event count have entries.
    if (r != nullptr && !r->empty() && e >= 1 && e <= r->count_b) {
      const long long outlet = r->entry(e, 0);
      r->values[static_cast<std::size_t>(outlet)] = m.event_result_peak * factor;
      r->second[static_cast<std::size_t>(outlet)] = m.event_result_volume * factor;
      if (m.in_hyd_location_on) {
        for (int i = 1; i <= m.num_hydro_points; ++i) {
          const long long k = r->entry(e, i);
          if (k < 0 || static_cast<std::size_t>(i) >= r->loc_values.size()) break;
          r->values[static_cast<std::size_t>(k)] = r->loc_values[static_cast<std::size_t>(i)] * factor;
          r->second[static_cast<std::size_t>(k)] = r->loc_second[static_cast<std::size_t>(i)] * factor;
        }
      }
    }
    return;
  }
  write_optimize(m, format_text("%d %9.6lf %16.6lf", e, printable(m.event_sed_result_a),
                                printable(m.event_sed_result_b)));
  for (int i = 1; i <= m.num_stream_outputs; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double a = (r != nullptr && k < r->loc_values.size()) ? r->loc_values[k] : missing_result;
    const double b = (r != nullptr && k < r->loc_second.size()) ? r->loc_second[k] : missing_result;
    // A blank before each pair: a missing figure (-999.990000) is wider
    // than its field and would run into the previous one.
    write_optimize(m, format_text(" %9.6lf %16.6lf", a, b));
  }
  // The record's outlet entry holds the event's two sediment results (the
  // stream output locations, which no step computes, stay missing; the
  // calibration modes refuse them, project option checks).
  if (r != nullptr && !r->empty() && e >= 1 && e <= r->count_b) {
    const auto outlet = static_cast<std::size_t>(r->entry(e, 0));
    if (outlet < r->values.size() && outlet < r->second.size()) {
      r->values[outlet] = printable(m.event_sed_result_a);
      r->second[outlet] = printable(m.event_sed_result_b);
    }
  }
  if (m.optimize_file.file != nullptr) std::fflush(m.optimize_file.file);
  write_optimize(m, "\n");
}

}  // namespace

void finish_event(model& m) {
  // The run ends on this pass: what the aquifer exchanged since its last
  // step is taken in before anything is summed.
  if (!m.keep_running) {
    settle_groundwater(m);
    if (global_error.fatal) return;
  }
  if (!m.event_over) return;
  m.event_over = 0;
  // A long-term run that ends before its next event began has no event to
  // summarise: the last one that ran has had its summary.
  if (m.long_term && !m.event_begun) return;
  m.event_begun = 0;

  // The infiltration the run booked since the event began, whatever the
  // scheme keeps per cell.
  if (m.inf_redist_on || m.green_ampt_on || m.richards_on || m.multi_layer_on)
    m.event_vol_infiltration = m.inf_vol_total - m.event_inf_vol_start;

  if (m.lakes_on) {
    update_lake_cells(m);
    if (global_error.fatal) return;  // a lake ran into another: the run stops here
    book_lake_exchange(m);
  }

  take_surface_storage(m);
  take_soil_storage(m);
  m.event_vol_snow_final = event_snow_storage(m);
  if (m.chan_explicit_on || m.chan_mesh_on) m.event_vol_channel_final = channel_water_volume(m, false);

  m.event_result_volume = m.outlet_vol_event;
  m.event_result_peak = m.event_peak_q;
  // The constituents' masses at the event's end.
  take_event_final_masses(m);
  if (m.sed.soil_erosion) take_event_sediment_results(m);

  check_final_moisture(m);
  // The Sacramento evapotranspiration demand is already the land cells' mean
  // (the weather step stores it so): it is not averaged again here.
  write_event_summary(m);
  if (!m.super_quiet_on && m.toolbox_run != 1) print_console("finished event \n");
  if (m.summary_file.file != nullptr) std::fflush(m.summary_file.file);
  ++m.events_finished;

  if (m.optimize_on) write_event_results(m);
}
