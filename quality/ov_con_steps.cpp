#include "quality/quality_steps.h"
// The overland constituent steps: sediment-bound sources, the soil/overland
// exchange sub-steps and the overland transport, with their clocks and the
// work state they keep in the model (ov_con_work).

#include <algorithm>
#include <cmath>
#include <string>

#include "channel/channel_state.h"
#include "channel/routing_state.h"
#include "core/arrays.h"
#include "core/errors.h"
#include "core/julian.h"
#include "core/text_format.h"
#include "overland/cell_sums.h"
#include "quality/ov_con_transport.h"
#include "quality/nsm.h"
#include "quality/nsm_setup.h"
#include "quality/ov_partition.h"
#include "quality/soil_con_step.h"
#include "run/messages.h"
#include "overland/open_share.h"
#include "run/model.h"

namespace {

constexpr double tiny = 1e-16;
constexpr double seconds_per_day = 86400.0;

bool due(const model& m, double next) { return m.step_days > std::fabs(next - m.current_time); }

double seconds_since(const model& m, double last) { return (m.current_time - last) * seconds_per_day; }

// A clock that ran now and is next due at `next` (never now again).
void ran(const model& m, ov_con_clock& c, double next, double fallback_days) {
  c.last = m.current_time;
  c.next = next > m.current_time ? next : m.current_time + fallback_days;
}

double kinetics_days(const model& m) {
  const double f = m.kinetics_timestep_factor > 0.0 ? m.kinetics_timestep_factor : 1.0;
  return on_step_grid(m.con_step_days * f, m.dt);
}

// Prints `line` the first time a step meets a non-real value.
void report_nan_once(bool& printed, const std::string& line) {
  if (printed) return;
  printed = true;
  print_console(line);
}

// ---------------------------------------------------------------------------
// Sediment-bound sources

int classes_of(const model& m) {
  if (!m.sediment_contam || m.sed_params == nullptr) return 0;
  const int k = m.sed.num_sed_classes;
  const int n = m.num_cells;
  if (k < 1 || m.ov_sed_vol_susp.rows() < n || m.ov_vol_sed_susp.rows() < n || m.ov_sed_vol_qsx.rows() < n ||
      m.ov_sed_vol_qsy.rows() < n || m.ov_sed_vol_eroded.rows() < n || m.ov_sed_vol_deposited.rows() < n ||
      m.sed_params->vol_sed.planes() < n || m.ov_con.sed_contam_conc.empty() ||
      static_cast<int>(m.sand.size()) <= k || static_cast<int>(m.ov_sed_vol_outlet.size()) <= k)
    return 0;
  return k;
}

bool fine(const model& m, int c) { return m.sand[static_cast<std::size_t>(c)] == 0; }

// Whether the channel lakes keep sorbed books for constituent `con` over
// `k` classes, for every lake a cell can name.
bool sorbed_lake_books(const model& m, int con, int k) {
  const int lakes = m.num_lakes;
  if (!m.lakes_on || lakes < 1 || !covers(m.ov_lake_sed_source, con, lakes) || !covers_cells(m.lake_mask, m.num_cells))
    return false;
  if (!covers(m.lake_tot_mass, con, lakes) || !covers(m.lake_mass, con, lakes) ||
      static_cast<int>(m.ov_con.lake_sorbed_left.size()) <= lakes)
    return false;
  const block_3d<double>& c = m.lake_sed_contam_conc;
  if (c.planes() < con || c.rows() < lakes || c.cols() < k) return false;
  for (int j = 1; j <= m.num_cells; ++j)
    if (m.lake_mask[static_cast<std::size_t>(j)] > lakes) return false;
  return true;
}

// The lake of a cell inside a channel lake whose constituent books hold
// constituent `con`; 0 for none.
int booked_lake(const model& m, int con, int j) {
  if (!ov_lake_cell(m, j)) return 0;
  const int u = m.lake_mask[static_cast<std::size_t>(j)];
  return u <= m.num_lakes && covers(m.lake_ov_inflow_mass, con, u) ? u : 0;
}

// The sediment-bound transport of constituent `con` with the working
// volumes ov_vol_sed_susp: erosion, partition, face transfer, partition,
// deposition and the outlet.
void sed_contam_transport(model& m, int con, int k, bool& bad) {
  ov_con_work& w = m.ov_con;
  const int n = m.num_cells;
  const double area = m.grid_size * m.grid_size;
  block_2d<double>& vol = m.ov_vol_sed_susp;
  double* sorbed = m.ov_sed_contam_mass[con];
  double* soil_side = m.soil_sed_contam_mass[con];
  const ov_sediment_record& s = *m.sed_params;
  auto conc = w.sed_contam_conc[con];

  // Erosion: the eroded soil brings its sorbed constituent.
  for (int j = 1; j <= n; ++j) {
    if (ov_lake_cell(m, j)) continue;
    const double* eroded = m.ov_sed_vol_eroded[j];
    double* v = vol[j];
    double soil_fine = 0.0;
    for (int c = 1; c <= k; ++c) {
      v[c] += eroded[c];
      if (fine(m, c)) {
        v[0] += eroded[c];
        soil_fine += s.sed_fract[j][c][1];
      }
    }
    for (int c = 0; c <= k; ++c)
      if (v[c] < -tiny) v[c] = 0.0;
    // The fine solids of the top soil layer whose mass the soil step keeps
    // (a layered soil without a mixing depth: its whole first layer).
    const double solids = soil_fine * (soil_top_layer_thickness(m, j) * area * (1.0 - top_porosity(m, j)));
    if (!(solids > tiny)) continue;
    const double mass = w.soil_top_mass[static_cast<std::size_t>(j)];
    const double fd = w.soil_top_fd[static_cast<std::size_t>(j)];
    const double c_soil = std::max(0.0, mass / solids * (1.0 - fd));
    // The soil gives no more than it holds with what it has already been
    // given or has given since its own step last took the hand-over.
    double left = std::max(mass + soil_side[j], 0.0);
    for (int c = 1; c <= k; ++c) {
      if (!fine(m, c)) continue;
      double load = c_soil * eroded[c];
      if (std::isnan(load)) {
        report_nan_once(bad, "bad number\n");
        continue;
      }
      load = std::min(load, left);
      if (!(load > tiny)) continue;
      left -= load;
      soil_side[j] -= load;
      sorbed[j] = std::max(0.0, sorbed[j] + load);
    }
  }
  if (overland_partition(m, con, vol)) report_nan_once(bad, "bad number\n");

  // Transfer across the faces, in cell order: the volume crossing a face
  // carries the sorbed concentration of the cell it leaves. The faces'
  // volumes are what the sediment routing moved over the whole interval,
  // which can be more than a cell holds now: a cell gives no more sorbed
  // mass than it has before the transfer, its faces' shares cut alike.
  std::vector<double>& keep = w.sed_give_scale;
  auto move = [&](int from, int to, int c, double v) {
    const double x = v * conc[from][c] * keep[static_cast<std::size_t>(from)];
    sorbed[from] -= x;
    sorbed[to] += x;
    vol[from][c] -= v;
    vol[from][0] -= v;
    vol[to][c] += v;
    vol[to][0] += v;
  };
  // A face to a lake moves the same volume with the sorbed concentration of
  // the side it leaves; the lake's side is booked in ov_lake_sed_source.
  // A lake gives the cells no more sorbed mass than it holds: its
  // attached mass (its total less its water's mass between the channel
  // steps) and what the cells have brought it since the channel step last
  // took that in.
  const bool lake_books = sorbed_lake_books(m, con, k);
  std::vector<double>& lake_left = w.lake_sorbed_left;
  if (lake_books)
    for (int u = 1; u <= m.num_lakes; ++u)
      lake_left[static_cast<std::size_t>(u)] = m.lake_tot_mass[con][u] - std::max(m.lake_mass[con][u], 0.0) +
                                               m.ov_lake_sed_source[con][u];
  auto lake_move = [&](int cell, int lake, int c, double toward_lake) {
    const double v = std::fabs(toward_lake);
    double& left = lake_left[static_cast<std::size_t>(lake)];
    double x = 0.0;
    if (toward_lake > 0.0) {
      x = v * conc[cell][c] * keep[static_cast<std::size_t>(cell)];
      left += x;
    } else {
      x = -std::clamp(v * m.lake_sed_contam_conc[con][lake][c], 0.0, std::max(left, 0.0));
      left += x;
    }
    const double dv = toward_lake > 0.0 ? -v : v;
    sorbed[cell] -= x;
    vol[cell][c] += dv;
    vol[cell][0] += dv;
    m.ov_lake_sed_source[con][lake] += x;
  };
  // Calls give(from, c, v) for the volume v of fine class c that each face
  // takes out of a cell outside a lake, and moves it when `moving`.
  auto faces = [&](bool moving, auto&& give) {
    auto face = [&](int j, int b, int c, double v) {
      if (b <= 0 || v == 0.0) return;
      const bool lj = ov_lake_cell(m, j);
      const bool lb = ov_lake_cell(m, b);
      if (!lj && !lb) {
        give(v > 0.0 ? j : b, c, std::fabs(v));
        if (moving && v > 0.0) move(j, b, c, v);
        if (moving && v < 0.0) move(b, j, c, -v);
      } else if (lake_books && lj != lb) {
        if (lb && v > 0.0) give(j, c, v);
        if (lj && v < 0.0) give(b, c, -v);
        if (moving && lb) lake_move(j, m.lake_mask[static_cast<std::size_t>(b)], c, v);
        if (moving && lj) lake_move(b, m.lake_mask[static_cast<std::size_t>(j)], c, -v);
      }
    };
    for (int j = 1; j <= n; ++j) {
      const int right = m.rightcon[static_cast<std::size_t>(j)];
      const int below = m.belowcon[static_cast<std::size_t>(j)];
      for (int c = 1; c <= k; ++c) {
        if (!fine(m, c)) continue;
        face(j, right, c, m.ov_sed_vol_qsx[j][c]);
        face(j, below, c, m.ov_sed_vol_qsy[j][c]);
      }
    }
  };
  // What each cell would give (g), then the share of it the cell can.
  std::fill(keep.begin(), keep.end(), 0.0);
  faces(false, [&](int from, int c, double v) { keep[static_cast<std::size_t>(from)] += v * conc[from][c]; });
  for (int j = 1; j <= n; ++j) {
    double& s = keep[static_cast<std::size_t>(j)];
    const double held = std::max(sorbed[j], 0.0);
    s = s > held ? held / s : 1.0;
  }
  faces(true, [](int, int, double) {});
  if (overland_partition(m, con, vol)) report_nan_once(bad, "bad number\n");

  // Deposition: the settled sediment takes its sorbed constituent back to
  // the soil.
  for (int j = 1; j <= n; ++j) {
    if (ov_lake_cell(m, j)) continue;
    const double* deposited = m.ov_sed_vol_deposited[j];
    double* v = vol[j];
    for (int c = 1; c <= k; ++c) {
      if (!fine(m, c)) continue;
      double x = conc[j][c] * deposited[c];
      if (std::isnan(x)) {
        report_nan_once(bad, "bad number\n");
        continue;
      }
      x = std::min(x, std::max(sorbed[j], 0.0));
      sorbed[j] -= x;
      soil_side[j] += x;
      v[c] = std::max(0.0, v[c] - deposited[c]);
      v[0] = std::max(0.0, v[0] - deposited[c]);
    }
  }

  // The outlet.
  const int out = m.outlet_cell;
  if (!m.chan_explicit_on && out >= 1 && out <= n) {
    for (int c = 1; c <= k; ++c) {
      if (!fine(m, c)) continue;
      const double x = std::min(conc[out][c] * m.ov_sed_vol_outlet[static_cast<std::size_t>(c)],
                                std::max(sorbed[out], 0.0));
      if (!(x > 0.0)) continue;
      sorbed[out] -= x;
      w.ov_sed_contam_out[static_cast<std::size_t>(con)] += x;
    }
  }
}

// ---------------------------------------------------------------------------
// Soil/overland exchange sub-steps

// The mass cell j's water still owes its sediment (the pending uptake of
// the sediment-bound step, >= 0).
double sediment_debt(const model& m, int con, int j) {
  const block_2d<double>& acc = m.ov_con.sed_acc;
  if (!m.sediment_contam || acc.empty() || con > acc.rows() || j > acc.cols()) return 0.0;
  return std::max(-acc[con][j], 0.0);
}


double rain_rate_of(const model& m, int j) {
  const std::size_t k = static_cast<std::size_t>(j);
  return m.interception_on ? m.ri_eff[k] : m.rain_rate[k];
}

// From the transport step to the next sediment-bound step the sorbed pool
// holds the cell's whole mass: a change made to the water's mass in between
// is the pool's too, or the next split would hand the water the difference
// again (a cell that dried and gave its mass to the soil got it back).
void keep_pool_whole(model& m, int con, int j, double change) {
  if (!m.sediment_contam || !m.ov_con.sorbed_pool_holds_total || con > m.ov_sed_contam_mass.count() ||
      j > m.ov_sed_contam_mass.row_len())
    return;
  double& pool = m.ov_sed_contam_mass[con][j];
  pool += change < 0.0 ? -std::min(-change, std::max(pool, 0.0)) : change;
}

// 1. The rain's load, on the rain step's clock and interval.
void precip_load(model& m, double dt) {
  const int n = m.num_cells;
  if (m.precip_state != 1 || !covers_cells(m.rain_rate, n) || (m.interception_on && !covers_cells(m.ri_eff, n)))
    return;
  const double area = m.grid_size * m.grid_size;
  for (int con = 1; con <= m.num_contam; ++con) {
    const double pc = m.precip_conc[con];
    double* mass = m.contam_mass[con];
    double* conc = m.contam_conc[con];
    double* acc = m.ov_con.precip_acc[con];
    for (int j = 1; j <= n; ++j) {
      if (ov_lake_cell(m, j)) continue;
      const double r = rain_rate_of(m, j) / 3.6e6;  // m/s
      if (!(r > 0.0)) continue;
      const double add = r * pc * area * dt;
      mass[j] += add;
      acc[j] += add;
      keep_pool_whole(m, con, j, add);
      // The whole cell's rain stands on its open part.
      const double open = open_share(m, j);
      const double depth = m.ov_depth_old[static_cast<std::size_t>(j)] + r * dt / open;
      if (depth > tiny) conc[j] = mass[j] / (depth * area * open);
    }
  }
}

// The whole surface mass of a cell whose water is gone goes into the soil.
// A nutrient species joins its soil pool (or leaves when it has none) and
// with soil layers the mass is the soil step's infiltrated mass: both count
// as infiltration. Without soil layers, mass the infiltration takes leaves
// with the infiltrated water like all infiltrated mass, while mass a cell
// keeps when it dries (by_infiltration false) joins the cell's undissolved
// soil mass: the reverse of the uptake from the soil, booked as a negative
// uptake, so no mass is counted both as gone and as kept.
// The cell loses the mass now, so the water's books take it now, in the
// event and the run totals (kg), as the nutrient pool's books do: the
// infiltration sub-step also runs between two transport steps, and an
// amount left for the next transport step to book would fall into the next
// event when one begins in between, after the cell's mass was counted
// without it.
void into_soil(model& m, int con, int j, double x, bool by_infiltration) {
  auto book_now = [&](checked_array<double>& event, checked_array<double>& run, double grams) {
    event[con] += grams / 1000.0;
    run[con] += grams / 1000.0;
  };
  if (nsm_species_position(m, con)) {
    if (nsm_infiltrate_to_pool(m.nsm->ov, con, j, x)) book_pool_exchange(m, nsm_pool_position(m.nsm->ov, con), 0.0, x);
  } else if (m.soil_con_trans) {
    if (m.soil_con.infil_mass.rows() >= con) m.soil_con.infil_mass[con][j] += x;
  } else if (!by_infiltration && m.soil_init_conc.count() >= con) {
    m.soil_init_conc[con][j] += x;
    book_now(m.event_ov_uptake_mass, m.OV_UPTAKE_MASS, -x);
    return;
  }
  book_now(m.event_ov_infil_mass, m.OV_INFIL_MASS, x);
}

// 2. The infiltration loss, on the infiltration step's clock.
void ov_infiltration_loss(model& m) {
  const int n = m.num_cells;
  if (!covers_cells(m.ov_infil_vol, n)) return;
  for (int con = 1; con <= m.num_contam; ++con) {
    double* mass = m.contam_mass[con];
    double* conc = m.contam_conc[con];
    double* acc = m.ov_con.infil_acc[con];
    for (int j = 1; j <= n; ++j) {
      if (ov_lake_cell(m, j)) {
        acc[j] = 0.0;
        continue;
      }
      const std::size_t k = static_cast<std::size_t>(j);
      const double v = m.ov_infil_vol[k];
      if (mass[j] > tiny && m.ov_depth[k] < tiny && v > tiny) {
        // What the water owes its sediment stays for the transport to pay.
        const double kept = std::min(mass[j], sediment_debt(m, con, j));
        into_soil(m, con, j, mass[j] - kept, true);
        keep_pool_whole(m, con, j, kept - mass[j]);
        mass[j] = kept;
        conc[j] = 0.0;
      } else {
        acc[j] += conc[j] * v;
      }
    }
  }
  std::fill(m.ov_infil_vol.begin(), m.ov_infil_vol.end(), 0.0);
}

// 3. Exchange with the soil water (contaminants).
void ov_soil_exchange(model& m, double dt) {
  const int n = m.num_cells;
  const double area = m.grid_size * m.grid_size;
  const double rate_area = area * dt;
  for (int con = 1; con <= m.num_contam; ++con) {
    if (m.constituent_type[con] != 1) continue;
    const double* mass = m.contam_mass[con];
    const double* conc = m.contam_conc[con];
    const double* coef = m.contam_exchange[con];
    double* acc = m.ov_con.exch_acc[con];
    for (int j = 1; j <= n; ++j) {
      const double h = m.ov_depth[static_cast<std::size_t>(j)];
      if (h < tiny || ov_lake_cell(m, j)) continue;
      const top_soil soil = top_soil_of(m, con, j);
      if (soil.mass < tiny) continue;
      const double water = h * area * open_share(m, j);
      const double c = conc[j];
      const double cp = soil.water_depth * area > tiny ? soil.mass * soil.fd / (soil.water_depth * area) : 0.0;
      double o = (cp - c) * coef[j] * rate_area;
      if (o > 0.0) {
        o = std::min(o, soil.mass);
        const double excess = (c + o / water - cp) * water;
        if (excess > tiny) o -= excess;
      } else if (!m.soil_con_trans) {
        o = 0.0;
      } else {
        o = std::max(o, -std::max(mass[j], 0.0));
      }
      if (std::isfinite(o)) acc[j] += o;
    }
  }
}

// 6. The soil pools' uptake into the overland species (nutrients with soil
// constituent transport): the cells the lakes hold, then the pass over the
// cells.
void nsm_uptake(model& m, double days) {
  nsm_overland& ov = m.nsm->ov;
  const int n = std::min(ov.count, m.num_cells);
  if (static_cast<int>(ov.lake_cell.size()) <= n) return;
  for (int j = 1; j <= n; ++j) ov.lake_cell[static_cast<std::size_t>(j)] = ov_lake_cell(m, j) ? 1 : 0;
  nsm_overland_uptake(ov, days, m.ov_depth);
}

// 4. Decay (contaminants).
void ov_decay(model& m, double dt) {
  const int n = m.num_cells;
  const double area = m.grid_size * m.grid_size;
  for (int con = 1; con <= m.num_contam; ++con) {
    if (m.constituent_type[con] != 1) continue;
    const double* conc = m.contam_conc[con];
    const double* k = m.contam_decay[con];
    double* acc = m.ov_con.decay_acc[con];
    for (int j = 1; j <= n; ++j) {
      const std::size_t i = static_cast<std::size_t>(j);
      const double h = m.ov_depth[i];
      const double hs = m.ov_depth_old[i];
      const double c = conc[j];
      if (h < tiny || hs < tiny || c < tiny || ov_lake_cell(m, j)) continue;
      const double water_area = area * open_share(m, j);  // the area the depth stands on
      acc[j] += k[j] * c * water_area * (h + hs) / 2.0 * dt;
      acc[j] = std::min(acc[j], std::min(h, hs) * water_area * c);
    }
  }
}

// 7. The outlet's mass, with the water the overland step let out.
void outlet_mass(model& m) {
  const int out = m.outlet_cell;
  if (out >= 1 && out <= m.num_cells)
    for (int con = 1; con <= m.num_contam; ++con)
      m.ov_exit_mass[con] += m.contam_conc[con][out] * m.ov_con_outlet_vol;
  m.ov_con_outlet_vol = 0.0;
}

// 8. The lateral mass each stream cell passed to its channel nodes, handed
// over in the step whose channel routing moved its water: the node gets the
// mass with the water, and the cell pays it (water, and the sorbed pool
// while that holds the cell's whole mass) and books it at once, so both
// lateral lines count the same mass at every instant.
void ov_to_channel_mass(model& m) {
  const int streams = std::min({m.num_stream_cells, m.gst_Vlat.rows(), static_cast<int>(m.gst_ncellsingrid.size()) - 1});
  if (streams < 1) return;
  const int n = m.num_cells;
  const bool pool_holds_total = m.sediment_contam && m.ov_con.sorbed_pool_holds_total;
  for (int con = 1; con <= m.num_contam; ++con) {
    double* mass = m.contam_mass[con];
    const double* conc = m.contam_conc[con];
    double* pool = pool_holds_total && m.ov_sed_contam_mass.count() >= con && m.ov_sed_contam_mass.row_len() >= n
                       ? m.ov_sed_contam_mass[con]
                       : nullptr;
    const bool node_known = m.chan_conc_table.count() >= con;
    const bool node_books = m.chan_qlat_mass.rows() >= con;
    double given = 0.0;
    for (int s = 1; s <= streams; ++s) {
      const int pairs = std::min({m.gst_ncellsingrid[static_cast<std::size_t>(s)], m.gst_Vlat.cols(), m.gst_link.cols(),
                                  m.gst_node.cols(), m.gst_gnum.cols()});
      for (int k = 1; k <= pairs; ++k) {
        const int l = m.gst_link[s][k];
        const int node = m.gst_node[s][k];
        const int c = m.gst_gnum[s][k];
        if (l < 1 || l >= static_cast<int>(m.ltype.size()) || c < 1 || c > n) continue;
        const int type = m.ltype[static_cast<std::size_t>(l)];
        if ((type & link_structure) || (type & link_lake) || captured_channel_link(type) || ov_lake_cell(m, c)) continue;
        const double v = m.gst_Vlat[s][k];
        const int p = node + l * m.nodes_dim;
        const bool in_table = p >= 1 && p <= m.linknode_size;
        const double node_conc = node_known && in_table ? m.chan_conc_table[con][p] : 0.0;
        double x = v * (v >= 0.0 ? conc[c] : node_conc);
        // The cell gives the channel no more than it holds: a held boundary
        // cell keeps its water but not its mass, and a stream cell passing
        // much water between two transport steps carries the concentration
        // of its start. The sediment's pending uptake is the water's first
        // debt: the stream takes no mass the water owes its sediment.
        if (x > 0.0) x = std::min(x, std::max(0.0, mass[c] - sediment_debt(m, con, c)));
        if (!(x != 0.0) || !std::isfinite(x)) continue;
        if (node_books && p >= 1 && p <= m.chan_qlat_mass.cols()) m.chan_qlat_mass[con][p] += x;
        mass[c] -= x;
        if (pool != nullptr) pool[c] -= std::min(x, std::max(pool[c], 0.0));
        given += x;
      }
    }
    m.event_ov_qlat_mass[con] += given / 1000.0;
    m.OV_QLAT_MASS[con] += given / 1000.0;
  }
  for (int s = 1; s <= m.gst_Vlat.rows(); ++s)
    for (int k = 0; k <= m.gst_Vlat.cols(); ++k) m.gst_Vlat[s][k] = 0.0;
}

// ---------------------------------------------------------------------------
// Transport: the dry-cell rule, the sorbed pool and the totals

void dry_cells_and_sorbed_pool(model& m, int con, bool& bad) {
  const int n = m.num_cells;
  double* mass = m.contam_mass[con];
  double* conc = m.contam_conc[con];
  // The sorbed pool is kept only where the sediment-bound step runs.
  const bool sorbed = m.sediment_contam && !m.ov_con.sed_contam_conc.empty() && m.ov_sed_contam_mass.count() >= con;
  for (int j = 1; j <= n; ++j) {
    if (ov_lake_cell(m, j)) {
      // Mass left in a cell the lake has taken (dry under the lake) is the
      // lake's.
      const int u = booked_lake(m, con, j);
      if (u > 0 && m.ov_depth[static_cast<std::size_t>(j)] < tiny && mass[j] >= tiny) {
        m.lake_ov_inflow_mass[con][u] += mass[j];
        mass[j] = 0.0;
        conc[j] = 0.0;
      }
      continue;
    }
    if (mass[j] < 0.0) {
      mass[j] = 0.0;
      conc[j] = 0.0;
    }
    if (m.ov_depth[static_cast<std::size_t>(j)] < tiny && mass[j] >= tiny) {
      into_soil(m, con, j, mass[j], false);
      mass[j] = 0.0;
      conc[j] = 0.0;
    }
    if (sorbed) {
      double& total = m.ov_sed_contam_mass[con][j];
      total += mass[j];
      if (std::isnan(total)) {
        report_nan_once(bad, format_text("Total cell mass, contam %d cell %d NAN\n", con, j));
        total = 0.0;
      }
      total = std::max(0.0, total);
    }
  }
}

// Adds the step amounts (g) of constituent `con` to its event and run
// totals (kg) and clears them.
void book_totals(model& m, int con, const ov_process_amounts& a) {
  auto book = [&](checked_array<double>& step, checked_array<double>& event, checked_array<double>& run) {
    const double kg = step[con] / 1000.0;
    event[con] += kg;
    run[con] += kg;
    step[con] = 0.0;
    return kg;
  };
  book(m.ov_precip_dmt, m.event_ov_precip_mass, m.OV_PRECIP_MASS);
  book(m.ov_infil_dmt, m.event_ov_infil_mass, m.OV_INFIL_MASS);
  book(m.ov_uptake_dmt, m.event_ov_uptake_mass, m.OV_UPTAKE_MASS);
  book(m.ov_sed_source_dmt, m.event_ov_sed_source_mass, m.OV_SED_SOURCE_MASS);
  m.GLOBAL_MASS_DECAY[con] += book(m.ov_decay_dmt, m.event_ov_decay_mass, m.OV_MASS_DECAY);
  // The lateral mass to the channels is booked as it is handed over.
  if (!m.chan_explicit_on) m.GLOBAL_MASS_OUT[con] += book(m.ov_out_dmt, m.event_ov_mass_out, m.OV_MASS_OUT);
  m.event_ov_exfil_mass[con] += a.exfil / 1000.0;
  m.OV_EXFIL_MASS[con] += a.exfil / 1000.0;
  m.event_ov_neg_mass[con] += a.neg_mass / 1000.0;
}

// The depths the cells' masses now belong to: where the next step starts.
void keep_depths(model& m) {
  const std::ptrdiff_t cells = static_cast<std::ptrdiff_t>(m.num_cells) + 1;
  std::copy(m.ov_depth.begin(), m.ov_depth.begin() + cells, m.ov_depth_old.begin());
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up and clocks

void size_ov_con_work(model& m) {
  ov_con_work& w = m.ov_con;
  if (w.sized || !m.ov_con_trans) return;
  const int n = m.num_cells;
  const int nc = m.num_contam;
  if (n < 1 || nc < 1) return;
  const int k = (m.sediment_contam && m.sed_params != nullptr) ? m.sed.num_sed_classes : 0;
  const bool ok = guarded_allocation("ov_con_work", [&] {
    for (block_2d<double>* a : {&w.precip_acc, &w.infil_acc, &w.exch_acc, &w.decay_acc, &w.sed_acc,
                                &w.ov_dissolved_frac})
      a->reset(nc, n);
    zero_2d_double(w.ov_dissolved_frac, nc, n, 1.0);
    if (k > 0) {
      w.sed_contam_conc.reset(nc, n, k);
      w.sed_contam_frac.reset(nc, n, k);
      w.susp_start.reset(n, k);
    }
    w.ov_sed_contam_out.assign(static_cast<std::size_t>(nc) + 1, 0.0);
    const std::size_t cells = static_cast<std::size_t>(n) + 1;
    for (std::vector<double>* v : {&w.soil_top_mass, &w.soil_top_fd, &w.mass_old, &w.conc_old,
                                   &w.mass_new, &w.conc_new, &w.face_flux, &w.sweep_volume, &w.neg_mass,
                                   &w.face_q_x, &w.face_q_y, &w.sed_give_scale})
      v->assign(cells, 0.0);
    w.block_sums.assign(loop_blocks(n), 0.0);
    w.lake_give_conc.assign(static_cast<std::size_t>(std::max(m.num_lakes, 0)) + 1, 0.0);
    w.lake_sorbed_left.assign(static_cast<std::size_t>(std::max(m.num_lakes, 0)) + 1, 0.0);
    if (!covers_cells(m.ov_infil_vol, n)) m.ov_infil_vol.assign(cells, 0.0);
    if (m.ov_exchange_mass.count() < nc) add_array_rows(m.ov_exchange_mass, nc - m.ov_exchange_mass.count(), n);
    if (!covers_cells(m.ov_depth_old, n)) m.ov_depth_old.assign(cells, 0.0);
  });
  if (!ok) return;
  // The depth the first masses belong to; with sediment-bound constituents
  // the sorbed pool starts as the cell's whole (dissolved) mass.
  keep_depths(m);
  if (k > 0 && m.ov_sed_contam_mass.count() >= nc)
    for (int con = 1; con <= nc; ++con)
      for (int j = 1; j <= n; ++j) m.ov_sed_contam_mass[con][j] = m.contam_mass[con][j];
  w.sized = true;
}

void follow_surface_clocks(model& m, bool within_pass) {
  ov_con_work& w = m.ov_con;
  if (!(within_pass && due(m, w.precip.next))) w.precip = {m.ov_next_time, m.ov_last_time};
  if (!(within_pass && due(m, w.infil.next))) w.infil = {m.inf_next_time, m.inf_last_time};
}

void restart_ov_con_clocks(model& m, bool within_pass) {
  ov_con_work& w = m.ov_con;
  const double d = m.con_step_days;
  for (int k = 1; k <= 3; ++k) m.con_last_times[static_cast<std::size_t>(k)] = m.con_next_times[static_cast<std::size_t>(k)] - d;
  const ov_con_clock exchange{m.con_next_times[2], m.con_next_times[2] - d};
  w.decay = w.outlet = w.lateral = exchange;
  if (m.nsm) {
    m.nsm->ov.uptake_next_time = exchange.next;
    m.nsm->ov.uptake_last_time = exchange.last;
  }
  follow_surface_clocks(m, within_pass);
}

// ---------------------------------------------------------------------------
// The steps

void sed_contam_source_step(model& m) {
  if (!m.sediment_contam || !m.ov_con.sized || !due(m, m.con_next_times[1])) return;
  ov_con_work& w = m.ov_con;
  w.sed_seconds = seconds_since(m, m.con_last_times[1]);
  m.con_last_times[1] = m.current_time;
  m.con_next_times[1] = m.current_time + m.con_step_days;
  const int k = classes_of(m);
  if (k < 1) return;
  const int n = m.num_cells;
  const ov_sediment_record& s = *m.sed_params;

  // The suspended volumes at the start (the end of the last step), and the
  // ones the erosion left now (class 0: the fine classes).
  for (int j = 1; j <= n; ++j) {
    double* now = m.ov_sed_vol_susp[j];
    std::copy(now, now + k + 1, w.susp_start[j]);
    now[0] = 0.0;
    for (int c = 1; c <= k; ++c) {
      now[c] = s.vol_sed[j][c][2];
      if (fine(m, c)) now[0] += now[c];
    }
  }
  bool bad = false;
  bool bad_source = false;
  for (int con = 1; con <= m.num_contam; ++con) {
    if (m.constituent_type[con] == 3) continue;
    for (int j = 1; j <= n; ++j) {
      const top_soil soil = top_soil_of(m, con, j);
      w.soil_top_mass[static_cast<std::size_t>(j)] = soil.mass;
      w.soil_top_fd[static_cast<std::size_t>(j)] = soil.fd;
      std::copy(w.susp_start[j], w.susp_start[j] + k + 1, m.ov_vol_sed_susp[j]);
    }
    sed_contam_transport(m, con, k, bad);
    if (overland_partition(m, con, m.ov_sed_vol_susp)) report_nan_once(bad, "bad number\n");
    // The dissolved share of the cell's whole mass becomes the water's.
    double* sorbed = m.ov_sed_contam_mass[con];
    const double* dissolved = w.ov_dissolved_frac[con];
    const double* mass = m.contam_mass[con];
    double* acc = w.sed_acc[con];
    for (int j = 1; j <= n; ++j) {
      if (ov_lake_cell(m, j)) continue;
      const double r = sorbed[j] * dissolved[j];
      const double source = r - mass[j];
      if (std::isnan(source)) {
        report_nan_once(bad_source, format_text("Sed source contam %d cell %d NAN\n", con, j));
        sorbed[j] = 0.0;
        continue;
      }
      acc[j] += source;
      sorbed[j] -= r;
    }
    // Without the soil layers the soil's side goes straight to the
    // undissolved soil mass.
    if (!m.soil_con_trans && m.soil_init_conc.count() >= con) {
      double* side = m.soil_sed_contam_mass[con];
      for (int j = 1; j <= n; ++j) {
        double& soil = m.soil_init_conc[con][j];
        soil = std::max(0.0, soil + side[j]);
        side[j] = 0.0;
      }
    }
    if (!m.chan_explicit_on) {
      double& out = w.ov_sed_contam_out[static_cast<std::size_t>(con)];
      const double kg = out / 1000.0;
      m.OV_SED_CONTAM_OUT[con] += kg;
      m.event_ov_sed_contam_out[con] += kg;
      m.GLOBAL_MASS_OUT[con] += kg;
      out = 0.0;
    }
  }
  for (int j = 1; j <= n; ++j)
    for (int c = 0; c <= k; ++c)
      m.ov_sed_vol_eroded[j][c] = m.ov_sed_vol_deposited[j][c] = m.ov_sed_vol_qsx[j][c] = m.ov_sed_vol_qsy[j][c] = 0.0;
  if (!m.chan_explicit_on) std::fill(m.ov_sed_vol_outlet.begin(), m.ov_sed_vol_outlet.end(), 0.0);
  m.ov_con.sorbed_pool_holds_total = false;
}

void soil_contam_exchange_step(model& m) {
  if (!m.ov_con_trans || !m.ov_con.sized) return;
  ov_con_work& w = m.ov_con;
  const double now = m.current_time;
  if (due(m, w.precip.next)) {
    precip_load(m, seconds_since(m, w.precip.last));
    ran(m, w.precip, m.ov_next_time, m.ov_timestep_days);
  }
  if (due(m, w.infil.next)) {
    w.infil_seconds = seconds_since(m, w.infil.last);
    ov_infiltration_loss(m);
    ran(m, w.infil, m.inf_next_time, m.inf_timestep_days);
  }
  if (due(m, m.con_next_times[2])) {
    w.exch_seconds = seconds_since(m, m.con_last_times[2]);
    ov_soil_exchange(m, w.exch_seconds);
    m.con_last_times[2] = now;
    m.con_next_times[2] = now + (m.soil_con_trans ? m.con_step_days : kinetics_days(m));
  }
  if (due(m, w.decay.next)) {
    w.decay_seconds = seconds_since(m, w.decay.last);
    ov_decay(m, w.decay_seconds);
    w.decay = {now + kinetics_days(m), now};
  }
  if (m.nutrients && m.soil_con_trans && m.nsm && m.nsm->ov.soil != nullptr && due(m, m.nsm->ov.uptake_next_time)) {
    nsm_overland& ov = m.nsm->ov;
    w.uptake_seconds = seconds_since(m, ov.uptake_last_time);
    nsm_uptake(m, now - ov.uptake_last_time);
    ov.uptake_last_time = now;
    ov.uptake_next_time = now + kinetics_days(m);
  }
  if (!m.chan_explicit_on && due(m, w.outlet.next)) {
    w.outlet_seconds = seconds_since(m, w.outlet.last);
    outlet_mass(m);
    w.outlet = {now + m.con_step_days, now};
  }
}

void ov_lateral_mass_step(model& m) {
  if (!m.ov_con_trans || !m.ov_con.sized || !m.chan_explicit_on) return;
  ov_con_work& w = m.ov_con;
  if (!due(m, w.lateral.next)) return;
  w.lateral_seconds = seconds_since(m, w.lateral.last);
  ov_to_channel_mass(m);
  w.lateral = {m.current_time + m.con_step_days, m.current_time};
}

void overland_contam_step(model& m) {
  if (!m.ov_con_trans || !m.ov_con.sized || !due(m, m.con_next_times[3])) return;
  const double a = seconds_since(m, m.con_last_times[3]);
  m.con_last_times[3] = m.current_time;
  m.con_next_times[3] = m.current_time + m.con_step_days;
  const int n = m.num_cells;
  if (!(a > 0.0) || !covers_cells(m.ov_flow_x, n) || !covers_cells(m.ov_flow_y, n)) return;
  bool bad = false;
  for (int con = 1; con <= m.num_contam; ++con) {
    const int type = m.constituent_type[con];
    if (type != 1 && type != 2) continue;
    ov_process_amounts amounts;
    apply_ov_processes(m, con, a, amounts);
    amounts.neg_mass = ov_advection(m, con, a);
    dry_cells_and_sorbed_pool(m, con, bad);
    book_totals(m, con, amounts);
  }
  m.ov_con.sorbed_pool_holds_total = true;
  keep_depths(m);
}
