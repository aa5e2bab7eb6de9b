#include "quality/ov_con_transport.h"

#include <algorithm>
#include <cmath>

#include "core/block_loop.h"
#include "overland/cell_sums.h"
#include "quality/nsm.h"
#include "quality/nsm_setup.h"
#include "quality/ov_partition.h"
#include "overland/open_share.h"
#include "run/model.h"

namespace {

constexpr double tiny = 1e-16;

// Adds the signed amount g to the cell mass s, cutting a loss to what the
// cell holds; returns the amount applied.
double apply_signed(double& s, double g) {
  if (g >= 0.0) {
    s += g;
    return g;
  }
  const double loss = std::min(-g, std::max(s, 0.0));
  s -= loss;
  return -loss;
}

// The arrays one sweep reads: the neighbour across the forward and the
// backward face of each cell and the forward face's discharge (m3/s,
// positive toward the forward neighbour).
struct sweep_faces {
  const int* fwd = nullptr;
  const int* back = nullptr;
  const double* q = nullptr;
};

// The channel lakes as the transport sees them: each cell's lake (null:
// no lakes) and, when the lakes keep constituent books, the concentration
// of the constituent in each lake 1..count.
struct lake_view {
  const int* mask = nullptr;
  const double* conc = nullptr;
  int count = 0;
  bool in(int i) const { return mask != nullptr && mask[i] > 0; }
  // Concentration of the water a lake cell gives.
  double of(int i) const { return conc != nullptr && mask[i] <= count ? conc[mask[i]] : 0.0; }
};

// A face the transport uses: between two cells outside lakes, or, when the
// lakes keep books, between a cell and a lake.
inline bool open_face(int a, int b, const lake_view& lake) {
  if (b <= 0) return false;
  const bool la = lake.in(a);
  const bool lb = lake.in(b);
  return (!la && !lb) || (lake.conc != nullptr && la != lb);
}

}  // namespace

double proportional_share(double amount, double transport_seconds, double process_seconds) {
  if (process_seconds > 0.0 && transport_seconds < process_seconds - 0.5)
    return amount * transport_seconds / process_seconds;
  return amount;
}

void apply_ov_processes(model& m, int con, double a, ov_process_amounts& amounts) {
  ov_con_work& w = m.ov_con;
  const int n = m.num_cells;
  const bool soil_layers = m.soil_con_trans != 0;
  const bool exfil = m.ov_exchange_mass.count() >= con;
  const bool sediment = m.sediment_contam && w.sed_acc.rows() >= con && m.ov_sed_contam_mass.count() >= con;
  double* mass = m.contam_mass[con];
  double* rain = w.precip_acc[con];
  double* sed = w.sed_acc[con];
  double* sorbed_pool = sediment ? m.ov_sed_contam_mass[con] : nullptr;
  double* exch = w.exch_acc[con];
  double* infil = w.infil_acc[con];
  double* decay = w.decay_acc[con];
  // A nutrient species' soil side is its nutrient pool: the pools' uptake
  // is gained here and infiltrated mass joins the pool.
  nsm_overland* nutrient = nsm_species_position(m, con) ? &m.nsm->ov : nullptr;
  const bool hand_over = soil_layers && nutrient == nullptr && m.soil_con.infil_mass.rows() >= con &&
                         m.soil_con.exch_mass.rows() >= con;
  // The pools' release falls due like any accumulator: the share of what
  // is still offered that this interval takes of the release's own.
  const double release_share = proportional_share(1.0, a, w.uptake_seconds);
  double nsm_uptake_sum = 0.0;
  double pool_received = 0.0;  // what the species' pool took back from the water
  double precip_sum = 0.0, sed_sum = 0.0, exch_sum = 0.0, exfil_sum = 0.0, infil_sum = 0.0, decay_sum = 0.0,
         out_sum = 0.0;
  for (int j = 1; j <= n; ++j) {
    if (ov_lake_cell(m, j)) continue;
    // The rain's mass joined the cell when it fell: it is booked here.
    precip_sum += rain[j];
    rain[j] = 0.0;
    double s = mass[j];
    // Takes the share of a signed accumulator (gain +) and applies it.
    auto take = [&](double& acc, double seconds, double sign) {
      const double share = proportional_share(acc, a, seconds);
      acc -= share;  // a cut loss is gone with the mass that was not there
      return apply_signed(s, sign * share);
    };
    // The sediment's exchange first: the lateral mass the stream took was
    // limited to what the water keeps after the sediment's uptake. The
    // partitioning credited the sorbed pool with the whole uptake: what the
    // water cannot pay (a cell emptied since) goes back to the pool.
    if (sediment) {
      const double share = proportional_share(sed[j], a, w.sed_seconds);
      sed[j] -= share;
      const double applied = apply_signed(s, share);
      sed_sum += applied;
      double& pool = sorbed_pool[j];
      if (applied > share) pool -= std::min(applied - share, std::max(pool, 0.0));
    }
    if (exfil) exfil_sum += take(m.ov_exchange_mass[con][j], w.infil_seconds, 1.0);
    const double exchanged = take(exch[j], w.exch_seconds, 1.0);
    exch_sum += exchanged;
    const double infiltrated = -take(infil[j], w.infil_seconds, -1.0);
    infil_sum += infiltrated;
    decay_sum -= take(decay[j], w.decay_seconds, -1.0);
    if (j == m.outlet_cell && m.ov_exit_mass.count() >= con) out_sum -= take(m.ov_exit_mass[con], w.outlet_seconds, -1.0);
    if (nutrient != nullptr) {
      const nsm_uptake_taken up = nsm_take_uptake(*nutrient, con, j, release_share);
      s += up.amount;
      nsm_uptake_sum += up.amount;
      if (nsm_infiltrate_to_pool(*nutrient, con, j, infiltrated) && infiltrated > 0.0) pool_received += infiltrated;
    }
    // The soil's side of the exchange and of the infiltration.
    if (hand_over) {
      m.soil_con.exch_mass[con][j] += exchanged;
      m.soil_con.infil_mass[con][j] += infiltrated;
    } else if (nutrient == nullptr && !soil_layers && m.soil_init_conc.count() >= con) {
      double& soil = m.soil_init_conc[con][j];
      soil = std::max(0.0, soil - exchanged);
    }
    mass[j] = s;
  }
  m.ov_precip_dmt[con] += precip_sum;
  m.ov_sed_source_dmt[con] += sed_sum;
  m.ov_uptake_dmt[con] += exch_sum + nsm_uptake_sum;
  // The pool's side of the same amounts, in its own (soil) books.
  if (nutrient != nullptr) book_pool_exchange(m, nsm_pool_position(*nutrient, con), nsm_uptake_sum, pool_received);
  m.ov_infil_dmt[con] += infil_sum;
  m.ov_decay_dmt[con] += decay_sum;
  m.ov_out_dmt[con] += out_sum;
  amounts.exfil += exfil_sum;
}

namespace {

// Scales the face fluxes of one sweep so that no cell outside a lake gives
// more mass over the interval of a seconds than it has: each flux leaving
// a cell is cut by that cell's factor, and what a face takes from one side
// is exactly what it brings the other. First only the cells that would end
// below zero are cut, each to what it holds plus what still reaches it;
// that can leave a cell downstream short in turn, so the test runs again.
// After a bounded number of rounds every cell still giving more than it
// started with is cut to that start mass, which no later cut can undo.
void limit_outflow(int n, double a, const sweep_faces& f, const lake_view& lake, const double* m0, double* flux,
                   double* scale) {
  constexpr int rounds = 8;
  for (int round = 1; round <= rounds; ++round) {
    const bool last = round == rounds;
    int short_cells = 0;
#pragma omp parallel for schedule(static) reduction(+ : short_cells) num_threads(loop_threads(n))
    for (int i = 1; i <= n; ++i) {
      scale[i] = 1.0;
      if (lake.in(i)) continue;
      double in = 0.0, out = 0.0;
      if (flux[i] > 0.0) out += flux[i];
      else in -= flux[i];
      const int b = f.back[i];
      if (open_face(i, b, lake)) {
        if (flux[b] > 0.0) in += flux[b];
        else out -= flux[b];
      }
      const double give = a * out;
      const double held = std::max(m0[i], 0.0) + (last ? 0.0 : a * in);
      if (give > held) {
        scale[i] = held / give;
        ++short_cells;
      }
    }
    if (short_cells == 0) return;
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
    for (int i = 1; i <= n; ++i) {
      const int giver = flux[i] > 0.0 ? i : (flux[i] < 0.0 ? f.fwd[i] : 0);
      if (giver >= 1 && giver <= n) flux[i] *= scale[giver];
    }
  }
}

// One sweep: predictor and corrector across the faces of `f`. The water
// volume the cell holds at the end of the sweep is in sweep_volume.
// Lake cells keep their (zero) mass: what crosses a lake's edge is booked
// into lake_ov_inflow_mass when the lakes keep books. No cell gives more
// than it has (limit_outflow); returns the negative mass round-off still
// left for the corrector to cut (g).
double sweep(model& m, int con, double a, const sweep_faces& f, const lake_view& lake) {
  ov_con_work& w = m.ov_con;
  const int n = m.num_cells;
  const double area = m.grid_size * m.grid_size;
  const double* h = m.ov_depth.data();
  const double* disp = m.contam_disp[con];
  const double* volume = w.sweep_volume.data();
  double* mass = m.contam_mass[con];
  double* conc = m.contam_conc[con];
  double* m0 = w.mass_old.data();
  double* c0 = w.conc_old.data();
  double* m1 = w.mass_new.data();
  double* c1 = w.conc_new.data();
  double* flux = w.face_flux.data();
  double* neg = w.neg_mass.data();
  const sweep_faces faces = f;
  const double floor_volume = tiny * area;

  // Flux (g/s) across the forward face of cell i, from i toward its
  // neighbour, with concentrations c.
  // Water from a lake carries the lake's concentration; only the water
  // itself crosses a lake's edge (no dispersion).
  auto face = [=](int i, const double* c) {
    const int b = faces.fwd[i];
    if (!open_face(i, b, lake)) return 0.0;
    const double q = faces.q[i];
    const bool li = lake.in(i);
    const bool lb = lake.in(b);
    const double ci = li ? lake.of(i) : c[i];
    const double cb = lb ? lake.of(b) : c[b];
    double x = q >= 0.0 ? q * ci : q * cb;
    if (!li && !lb && h[i] > tiny && h[b] > tiny) x += std::min(disp[i] * h[i], disp[b] * h[b]) * (c[i] - c[b]);
    return x;
  };
  auto inflow = [=](int i) {
    const int b = faces.back[i];
    return open_face(i, b, lake) ? flux[b] : 0.0;
  };

#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
  for (int i = 1; i <= n; ++i) {
    m0[i] = mass[i];
    c0[i] = conc[i];
    neg[i] = 0.0;
  }
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
  for (int i = 1; i <= n; ++i) flux[i] = face(i, c0);
  // Predictor.
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
  for (int i = 1; i <= n; ++i) {
    if (lake.in(i)) {
      m1[i] = m0[i];
      c1[i] = c0[i];
      continue;
    }
    const double x = m0[i] + a * (inflow(i) - flux[i]);
    m1[i] = x;
    c1[i] = (volume[i] >= floor_volume && x >= 0.0) ? x / volume[i] : 0.0;
  }
  // Corrector: the fluxes of the predicted concentrations, averaged with
  // the predictor's, each cell giving no more than it has.
  int short_cells = 0;
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
  for (int i = 1; i <= n; ++i) flux[i] = 0.5 * (flux[i] + face(i, c1));
#pragma omp parallel for schedule(static) reduction(+ : short_cells) num_threads(loop_threads(n))
  for (int i = 1; i <= n; ++i)
    if (!lake.in(i) && m0[i] + a * (inflow(i) - flux[i]) < 0.0) ++short_cells;
  // The predicted masses are spent: their array takes the cut factors.
  if (short_cells > 0) limit_outflow(n, a, f, lake, m0, flux, m1);
  // Only round-off can leave a cell below zero now: the cut is booked.
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
  for (int i = 1; i <= n; ++i) {
    if (lake.in(i)) continue;
    double x = m0[i] + a * (inflow(i) - flux[i]);
    double c = 0.0;
    if (x < 0.0) {
      neg[i] = -x;
      x = 0.0;
    } else if (volume[i] >= floor_volume) {
      c = x / volume[i];
    }
    mass[i] = x;
    conc[i] = c;
  }
  // What crossed the lakes' edges goes into the lakes' books, in cell order.
  if (lake.conc != nullptr) {
    double* into_lake = m.lake_ov_inflow_mass[con];
    for (int i = 1; i <= n; ++i) {
      const int b = f.fwd[i];
      if (!open_face(i, b, lake)) continue;
      if (lake.in(b) && lake.mask[b] <= lake.count) into_lake[lake.mask[b]] += a * flux[i];
      if (lake.in(i) && lake.mask[i] <= lake.count) into_lake[lake.mask[i]] -= a * flux[i];
    }
  }
  return ordered_cell_sum(n, w.block_sums, [neg](int i) { return neg[i]; });
}

// The concentration each lake's water gives the land at over a sweep of a
// seconds across the faces of `f`: the lake's own, cut so that the mass the
// lake gives is no more than it holds (its mass with what it gained and
// lost on the land that it has not taken in yet).
void set_lake_give_conc(const model& m, int con, double a, const sweep_faces& f, lake_view& lake, double* give) {
  const int lakes = lake.count;
  const double* conc = m.lake_conc[con];
  for (int k = 1; k <= lakes; ++k) give[k] = 0.0;
  for (int i = 1; i <= m.num_cells; ++i) {
    const int b = f.fwd[i];
    if (!open_face(i, b, lake)) continue;
    const double q = f.q[i];
    const int from = q > 0.0 ? (lake.in(i) ? lake.mask[i] : 0) : (lake.in(b) ? lake.mask[b] : 0);
    if (from >= 1 && from <= lakes) give[from] += a * std::fabs(q) * std::max(conc[from], 0.0);
  }
  for (int k = 1; k <= lakes; ++k) {
    const double held = std::max(m.lake_mass[con][k] + m.lake_ov_inflow_mass[con][k], 0.0);
    const double c = std::max(conc[k], 0.0);
    give[k] = give[k] > held ? c * held / give[k] : c;
  }
  lake.conc = give;
}

// Net discharge (m3/s) into cell i across the faces of `f`.
double net_inflow(const sweep_faces& f, int i, const lake_view& lake) {
  double q = 0.0;
  const int b = f.back[i];
  if (open_face(i, b, lake)) q += f.q[b];
  if (open_face(i, f.fwd[i], lake)) q -= f.q[i];
  return q;
}

}  // namespace

double ov_advection(model& m, int con, double a) {
  ov_con_work& w = m.ov_con;
  const int n = m.num_cells;
  if (n <= 0) return 0.0;
  // With lakes the ADE leaves its last sweep's discharges as the face flows
  // but keeps the water each face moved in the interval (its discharges
  // leaving a lake scaled to the lake's water): the sweeps carry the mass
  // with that water. Without lakes the face flows are those volumes already.
  const double* qx = m.ov_flow_x.data();
  const double* qy = m.ov_flow_y.data();
  if (m.overland_scheme == 2 && (m.lakes_on || m.overland_lake_map_on) && covers_cells(m.ov_vol_x, n) &&
      covers_cells(m.ov_vol_y, n) &&
      covers_cells(w.face_q_x, n) && covers_cells(w.face_q_y, n)) {
    const double* vx = m.ov_vol_x.data();
    const double* vy = m.ov_vol_y.data();
    double* fx = w.face_q_x.data();
    double* fy = w.face_q_y.data();
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
    for (int i = 1; i <= n; ++i) {
      fx[i] = vx[i] / a;
      fy[i] = vy[i] / a;
    }
    qx = fx;
    qy = fy;
  }
  const sweep_faces x{m.rightcon.data(), m.leftcon.data(), qx};
  const sweep_faces y{m.belowcon.data(), m.abovecon.data(), qy};
  const bool x_first = m.con_sweep_flag == 2;
  const sweep_faces& first = x_first ? x : y;
  const sweep_faces& second = x_first ? y : x;
  const double area = m.grid_size * m.grid_size;
  lake_view lake;
  if (m.lakes_on && covers_cells(m.lake_mask, n)) {
    lake.mask = m.lake_mask.data();
    // The lakes take part when they keep constituent books; else their
    // edges stay closed.
    if (m.num_lakes >= 1 && covers(m.lake_conc, con, m.num_lakes) && covers(m.lake_ov_inflow_mass, con, m.num_lakes) &&
        covers(m.lake_mass, con, m.num_lakes) && static_cast<int>(w.lake_give_conc.size()) > m.num_lakes) {
      lake.conc = m.lake_conc[con];
      lake.count = m.num_lakes;
    }
  }
  const double* h = m.ov_depth.data();
  double* volume = w.sweep_volume.data();
  double* mass = m.contam_mass[con];
  double* conc = m.contam_conc[con];
  const double floor_volume = tiny * area;
  // The water each cell held before the faces moved any (its final water
  // less what the faces brought): the concentration the mass left by the
  // processes starts from. Then the water after the first sweep, so that a
  // uniform concentration stays uniform.
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
  for (int i = 1; i <= n; ++i) {
    if (lake.in(i)) continue;
    const double after_first = h[i] * area * open_share(m, i) - a * net_inflow(second, i, lake);
    const double start = after_first - a * net_inflow(first, i, lake);
    conc[i] = (start >= floor_volume && mass[i] >= 0.0) ? mass[i] / start : 0.0;
    volume[i] = after_first;
  }
  double* give = w.lake_give_conc.data();
  if (lake.conc != nullptr) set_lake_give_conc(m, con, a, first, lake, give);
  double cut = sweep(m, con, a, first, lake);
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
  for (int i = 1; i <= n; ++i) volume[i] = h[i] * area * open_share(m, i);
  if (lake.conc != nullptr) set_lake_give_conc(m, con, a, second, lake, give);
  cut += sweep(m, con, a, second, lake);
  return cut;
}
