/*
 * Runs the sediment part of one channel routing step and keeps its volume totals. Suspended
 * sediment passes between stream cells and channel nodes first, positive toward the channel, then
 * bed sand is moved, fine sediment is routed and the step's outflows and lake exchanges are added
 * to the books. Two layers of books, run and event, take the same amounts; the event layer alone
 * is cleared here at an event's start. Step arrays are zeroed once booked, so each amount counts
 * once. A fatal error ends the step before booking.
 */
#include "quality/chan_sediment.h"

#include <algorithm>
#include <cmath>

#include "channel/routing_state.h"
#include "core/arrays.h"
#include "core/errors.h"
#include "quality/chan_fine_sediment.h"
#include "quality/chan_sand.h"
#include "run/messages.h"
#include "run/model.h"
#include "run/point_sources_setup.h"

namespace {

constexpr double tiny = 1e-16;

void zero_all(block_2d<double>& a) { zero_2d_double(a, a.rows(), a.cols(), 0.0); }

// False for a link number outside either table, so callers can index nx right after this test.
bool routed_link(const model& m, int link) {
  return link >= 1 && link < static_cast<int>(m.ltype.size()) && link < static_cast<int>(m.nx.size()) &&
         routed_channel_link(m.ltype[static_cast<std::size_t>(link)]) && m.nx[static_cast<std::size_t>(link)] >= 1;
}

// Slot 0 is refused as a class, and so is a number beyond the sand table; book_inflow relies on
// this when it adds to slot 0.
bool is_fine_class(const model& m, int c) {
  return c >= 1 && c < static_cast<int>(m.sand.size()) && m.sand[static_cast<std::size_t>(c)] == 0;
}

// Books v (m3) of class c into the overland-to-channel inflow of both
// layers; slot 0 gathers the fine classes.
void book_inflow(model& m, int c, double v) {
  for (chan_sediment_books* b : {&m.chan_sed_run, &m.chan_sed_event}) {
    if (c >= static_cast<int>(b->inflow.size())) continue;
    b->inflow[static_cast<std::size_t>(c)] += v;
    // Sand stays out of slot 0, so that slot is the fine subtotal and not the sum of the row. A
    // negative v, sediment going back to a cell, lowers both entries.
    if (is_fine_class(m, c)) b->inflow[0] += v;
  }
}

// The attached constituents that go with suspended volume v of class c from
// cell `cell` into channel position `pos`.
void move_attached(model& m, int cell, int pos, int c, double v) {
  ov_con_work& w = m.ov_con;
  for (int con = 1; con <= m.num_contam; ++con) {
    if (con > w.sed_contam_conc.planes() || cell > w.sed_contam_conc.rows() || c > w.sed_contam_conc.cols() ||
        con > m.ov_sed_contam_mass.count() || cell > m.ov_sed_contam_mass.row_len() ||
        con > m.chan_qlat_sed_mass.planes() || pos > m.chan_qlat_sed_mass.rows() || c > m.chan_qlat_sed_mass.cols())
      continue;
    // Between the overland transport and the next sediment-bound step the
    // pool also holds the cell's dissolved mass, which stays with the water.
    double& sorbed = m.ov_sed_contam_mass[con][cell];
    const bool whole = w.sorbed_pool_holds_total && con <= m.contam_mass.count() && cell <= m.contam_mass.row_len();
    const double held = whole ? sorbed - m.contam_mass[con][cell] : sorbed;
    // The cell gives no more than it holds. With 10 in the pool, 4 of it dissolved, 6 is sorbed; a
    // concentration of 50 on 0.2 m3 asks for 10, and 6 moves.
    const double x = std::min(w.sed_contam_conc[con][cell][c] * v, std::max(held, 0.0));
    if (!(x > 0.0)) continue;
    sorbed -= x;
    // The channel gains exactly what the cell's pool lost, which keeps the constituent balance
    // closed.
    m.chan_qlat_sed_mass[con][pos][c] += x;
    m.OV_SED_CONTAM_OUT[con] += x / 1000.0;
    m.event_ov_sed_contam_out[con] += x / 1000.0;
  }
}

// The sediment the stream cells exchange with their channel nodes in the
// step; false after a value that is not a number (raised).
bool exchange_with_cells(model& m, double seconds) {
  const int classes = m.sed.num_sed_classes;
  for (int l = 1; l <= m.num_links && l <= m.qlat_sed.rows(); ++l) {
    const int nodes = std::min(l < static_cast<int>(m.og_nx1.size()) ? m.og_nx1[static_cast<std::size_t>(l)] : 0,
                               m.qlat_sed.planes());
    // Last step's exchange is cleared ahead of the early returns below, so a step without overland
    // sediment does not hand old values to the routing.
    for (int j = 1; j <= nodes; ++j)
      for (int c = 0; c <= std::min(classes, m.qlat_sed.cols()); ++c) m.qlat_sed[j][l][c] = 0.0;
  }
  // True here means there is nothing to exchange; the caller still moves sand and routes the fine
  // sediment.
  if (m.sed_params == nullptr || classes < 1) return true;
  block_3d<double>& vol = m.sed_params->vol_sed;
  if (vol.rows() < classes || vol.cols() < sed_slot::suspended || m.qlat_sed.cols() < classes ||
      m.qlat_tot_sed.cols() < classes)
    return true;
  const std::vector<int>& order = m.sed_params->sed_class;
  const int fines = m.sed.num_fine_classes;
  const int streams = std::min(m.num_stream_cells, static_cast<int>(m.gst_ncellsingrid.size()) - 1);
  for (int s = 1; s <= streams; ++s) {
    const int pairs = std::min(m.gst_ncellsingrid[static_cast<std::size_t>(s)], m.gst_link.cols());
    for (int k = 1; k <= pairs; ++k) {
      const int l = m.gst_link[s][k];
      const int j = m.gst_node[s][k];
      const int cell = m.gst_gnum[s][k];
      const double p = m.gst_pct[s][k];
      if (l < 1 || l > m.num_links || l > m.qlat_sed.rows() || l > m.qlat_tot_sed.rows()) continue;
      const int type = m.ltype[static_cast<std::size_t>(l)];
      // Lakes, structures and captured links take no sediment through this exchange.
      if ((type & link_lake) || (type & link_structure) || captured_channel_link(type)) continue;
      if (j < 1 || j > m.nx[static_cast<std::size_t>(l)] || j > m.qlat_sed.planes() || j > m.qlat_tot_sed.planes() ||
          !covers(m.qlat, j, l) || cell < 1 || cell > vol.planes() || cell >= static_cast<int>(m.ov_depth.size()))
        continue;
      const bool channel = (type & (link_trapezoid | link_breakpoint | link_compound)) != 0;
      // Overbank and backwater exchange can be switched on for the whole model or, for the three
      // channel shapes, by the link's own type bits.
      const bool overbank = m.overbank_flow_on || (channel && (type & link_overbank));
      const bool backwater = m.overland_backwater_on || (channel && (type & link_backwater));
      const double q = m.qlat[j][l];
      // Nodes of all links share one numbering: with nodes_dim 10, node 3 of link 2 is position
      // 23.
      const int pos = j + l * m.nodes_dim;
      // With neither option on, exchange runs one way and the sign of q is not consulted. With
      // either on, the cell gives sediment only while water runs into the channel.
      if ((!overbank && !backwater) || q >= tiny) {
        if (m.ov_depth[static_cast<std::size_t>(cell)] < tiny) continue;
        for (int c = 1; c <= classes; ++c) {
          // The pair takes its share of what is suspended in the cell now: 0.25 of 2 m3 moves 0.5
          // and leaves 1.5.
          const double b = p * vol[cell][c][sed_slot::suspended];
          double& into = m.qlat_sed[j][l][c];
          into += b;
          // Tested before the running totals and books are touched, so a bad value does not spread
          // into them.
          if (std::isnan(into)) {
            raise_own_message("qlat_sed is not a number, exiting.\n");
            return false;
          }
          m.qlat_tot_sed[j][l][c] += b;
          book_inflow(m, c, b);
          vol[cell][c][sed_slot::suspended] -= b;
          // Slot 0 falls with each class, sand included, unlike slot 0 of the inflow books.
          vol[cell][0][sed_slot::suspended] -= b;
          if (m.sediment_contam && is_fine_class(m, c)) move_attached(m, cell, pos, c, b);
        }
      } else if (q < -tiny && m.overbank_flow_on) {
        if (pos > m.SS_node_conc_vol.rows()) continue;
        for (int f = 1; f <= fines && f < static_cast<int>(order.size()) && f <= m.SS_node_conc_vol.cols(); ++f) {
          // Node concentrations are stored by fine-class order f, the exchange arrays by class
          // number c; this lookup joins the two.
          const int c = order[static_cast<std::size_t>(f)];
          if (c < 1 || c > classes) continue;
          // Negative because q is: 0.5 x 100 m x -0.001 x 0.002 x 60 s gives -0.006 m3.
          // Subtracting it below therefore adds 0.006 m3 to the cell.
          const double v = p * m.dx[static_cast<std::size_t>(l)] * q * m.SS_node_conc_vol[pos][f] * seconds;
          m.qlat_sed[j][l][c] += v;
          m.qlat_tot_sed[j][l][c] += v;
          book_inflow(m, c, v);
          vol[cell][c][sed_slot::suspended] -= v;
          vol[cell][0][sed_slot::suspended] -= v;
        }
      }
    }
  }
  return true;
}

// Adds the step array `from` ([lake][slot]) into both layers' table and
// clears it.
void book_lake_table(model& m, block_2d<double>& from, block_2d<double> chan_sediment_books::*to) {
  for (chan_sediment_books* b : {&m.chan_sed_run, &m.chan_sed_event}) {
    block_2d<double>& t = b->*to;
    const int lakes = std::min({m.num_lakes, from.rows(), t.rows()});
    const int cols = std::min(from.cols(), t.cols());
    for (int l = 1; l <= lakes; ++l)
      for (int c = 0; c <= cols; ++c) t[l][c] += from[l][c];
  }
  // Cleared after the loop, since both layers must read the same step amounts.
  zero_all(from);
}

// The step's sediment totals; the step arrays are cleared once booked.
void book_step(model& m, double seconds) {
  double sand = 0.0;
  // Rates become volumes here: 0.001 and 0.002 m3/s over 60 s add 0.18 m3. Slot 0 is skipped,
  // whereas the wash load below is read from slot 0 alone.
  for (std::size_t s = 1; s < m.sand_outflow.size(); ++s) sand += m.sand_outflow[s] * seconds;
  const double wash_rate = m.fine_outflow.empty() ? 0.0 : m.fine_outflow[0];
  for (chan_sediment_books* b : {&m.chan_sed_run, &m.chan_sed_event}) {
    b->sand_outlet += sand;
    b->wash_outlet += wash_rate * seconds;
  }
  // The peak is kept as a rate, so it does not depend on the step length.
  m.event_wash_peak = std::max(m.event_wash_peak, wash_rate);
  if (!m.lakes_on) return;
  book_lake_table(m, m.SS_vol_lake_to_chan, &chan_sediment_books::lake_to_chan);
  book_lake_table(m, m.SS_vol_chan_to_lake, &chan_sediment_books::chan_to_lake);
  book_lake_table(m, m.SS_vol_lake_settled, &chan_sediment_books::settled);
  // The overland inflow comes by class number; slot 0 gathers the fine ones.
  block_2d<double>& ov = m.sed_vol_overland_to_lake;
  for (int l = 1; l <= std::min(m.num_lakes, ov.rows()); ++l) {
    // Rebuilt from zero, so anything already in the slot is not counted again.
    ov[l][0] = 0.0;
    for (int c = 1; c <= ov.cols(); ++c)
      if (is_fine_class(m, c)) ov[l][0] += ov[l][c];
  }
  book_lake_table(m, ov, &chan_sediment_books::from_overland);
  zero_all(m.SS_vol_lake_to_overland);
}

}  // namespace

// The exchange must come first because it fills the lateral sediment of this step. After a failure
// in any stage the function returns at once, leaving the step arrays unbooked and uncleared.
void channel_sediment_step(model& m, double seconds) {
  if (!exchange_with_cells(m, seconds)) return;
  channel_sediment_transport(m, seconds);
  if (global_error.fatal) return;
  route_chan_fine_sediment(m, seconds);
  if (global_error.fatal) return;
  zero_all(m.qp_vol_sed);
  book_step(m, seconds);
}

double channel_sand_volume(const model& m) {
  // Clamped to the columns present, so an unsized sand table adds nothing.
  const int sand = std::min(m.sed.num_sand_classes, m.ch_sand_vol.cols());
  double sum = 0.0;
  for (int l = 1; l <= std::min(m.num_links, m.ch_sand_vol.rows()); ++l) {
    if (!routed_link(m, l)) continue;
    for (int j = 1; j <= std::min(m.nx[static_cast<std::size_t>(l)], m.ch_sand_vol.planes()); ++j)
      for (int s = 1; s <= sand; ++s) sum += m.ch_sand_vol[j][l][s];
  }
  return sum;
}

// Reads slot 0 of each node and does not sum the class slots.
double channel_wash_volume(const model& m) {
  double sum = 0.0;
  for (int l = 1; l <= std::min(m.num_links, m.ch_wash_vol.rows()); ++l) {
    if (!routed_link(m, l)) continue;
    for (int j = 1; j <= std::min(m.nx[static_cast<std::size_t>(l)], m.ch_wash_vol.planes()); ++j)
      sum += m.ch_wash_vol[j][l][0];
  }
  return sum;
}

// Does nothing unless chan_sed_on is exactly 1. The starting volumes are taken from the current
// channel and lake state, so call it before the event's first sediment step.
void start_chan_sediment_event(model& m) {
  if (m.chan_sed_on != 1) return;
  chan_sediment_books& e = m.chan_sed_event;
  std::fill(e.inflow.begin(), e.inflow.end(), 0.0);
  e.sand_outlet = e.wash_outlet = e.wash_withdrawn = 0.0;
  for (block_2d<double>* a : {&e.lake_to_chan, &e.chan_to_lake, &e.settled, &e.from_overland}) zero_all(*a);
  m.event_wash_peak = 0.0;
  m.event_chan_sand_init = channel_sand_volume(m);
  m.event_wash_init = channel_wash_volume(m);
  for (int l = 1; l < static_cast<int>(m.event_lake_ss_init.size()); ++l) {
    const auto k = static_cast<std::size_t>(l);
    // A lake missing from the table starts at 0, which replaces the previous event's value.
    m.event_lake_ss_init[k] = l <= m.SS_vol_lake.rows() && !m.SS_vol_lake.empty() ? m.SS_vol_lake[l][0] : 0.0;
    if (k < m.event_lake_depo_init.size())
      m.event_lake_depo_init[k] = l <= m.lake_depo_vol.rows() && !m.lake_depo_vol.empty() ? m.lake_depo_vol[l][0] : 0.0;
  }
}
