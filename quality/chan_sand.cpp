/*
 * Works out how much bed sand the flow can carry at every routed channel node with Yang's sand
 * formula, and shifts that much sand between nodes, links, lakes and the outlet. A step makes
 * three passes over the links: lateral sand and a signed capacity in bed_load, then the moves
 * between neighbouring nodes, then the node totals and the new bed elevations. The sand itself
 * lives in ch_sand_vol [node][link][class], whose slot 0 is stale from the first pass until the
 * last one rebuilds it. The arrays must have been sized beforehand; the step returns untouched
 * when they do not fit.
 */
#include "quality/chan_sand.h"

#include <algorithm>
#include <cmath>

#include "channel/link_classes.h"
#include "channel/routing_state.h"
#include "core/arrays.h"
#include "core/errors.h"
#include "run/messages.h"
#include "run/model.h"
#include "run/point_sources_setup.h"

namespace {

// Depths, spacings, capacities and areas below this count as zero, which keeps them out of
// divisions and logarithms.
constexpr double tiny = 1e-16;
constexpr double sand_weight_ppm = 2.59965e10;  // 2.65 x 9810 N/m3, times 1e6


// A link number outside the network gives type 0, so a number taken from dslink can be tested
// without a range check first.
int type_of(const model& m, int link) {
  return link >= 1 && link < static_cast<int>(m.ltype.size()) ? m.ltype[static_cast<std::size_t>(link)] : 0;
}
int nodes_of(const model& m, int link) {
  return link >= 1 && link < static_cast<int>(m.nx.size()) ? m.nx[static_cast<std::size_t>(link)] : 0;
}
bool routed_link(const model& m, int link) { return routed_channel_link(type_of(m, link)) && nodes_of(m, link) >= 1; }

// Whether every node array the sand step reads holds the nodes of `link`.
bool link_fits(const model& m, int link) {
  const int n = nodes_of(m, link);
  if (link >= static_cast<int>(m.dx.size()) || link >= static_cast<int>(m.dslink.size())) return false;
  for (const block_2d<double>* a : {&m.bel, &m.chan_depth, &m.qp, &m.bottom, &m.sslope})
    if (!covers(*a, n, link)) return false;
  return n <= m.ch_sand_vol.planes() && link <= m.ch_sand_vol.rows() && n <= m.qlat_sed.planes() &&
         link <= m.qlat_sed.rows();
}
bool sand_link(const model& m, int link) { return routed_link(m, link) && link_fits(m, link); }
// A sand link whose erodible trapezoid or break-point bed moves.
bool erodible_sand_link(const model& m, int link) {
  // Wider sand links still receive lateral sand and a capacity in the first pass, but only the
  // links passing this test have sand moved and totals rebuilt.
  const int type = type_of(m, link);
  return sand_link(m, link) && (type & link_erodible) && (type & (link_trapezoid | link_breakpoint));
}


double stage(const model& m, int node, int link) { return m.bel[node][link] + m.chan_depth[node][link]; }
double depth(const model& m, int node, int link) { return m.chan_depth[node][link]; }

// Energy slope at the last node of `link`, toward node 1 of the channel
// link below it.
double slope_to_link_below(const model& m, int link, int below) {
  const int n = nodes_of(m, link);
  // The last node of one link and the first of the next are half of each link's dx apart: with 100
  // m and 60 m the spacing is 80 m.
  const double spacing = 0.5 * (m.dx[static_cast<std::size_t>(link)] + m.dx[static_cast<std::size_t>(below)]);
  return spacing > tiny ? std::fabs(stage(m, n, link) - stage(m, 1, below)) / spacing : 0.0;
}

// Energy slope of node k of link i; `previous` is the slope of the node
// handled before it.
double energy_slope(const model& m, int i, int k, double previous) {
  const int n = nodes_of(m, i);
  const double dx = m.dx[static_cast<std::size_t>(i)];
  // Written as a negated comparison so that a NaN length also falls back to the previous slope.
  if (!(dx > tiny)) return previous;
  if (k < n) return std::fabs(stage(m, k, i) - stage(m, k + 1, i)) / dx;
  if (i == m.num_links) {
    // The outlet node has no node below it to compare stages with, so the bed slope of the last
    // reach stands in for the energy slope.
    if (n >= 2) return std::fabs(m.bel[n - 1][i] - m.bel[n][i]) / dx;
    // One node: the slope its upstream neighbour node was given.
    const int up = m.ndep[static_cast<std::size_t>(i)] >= 1 ? m.uslinks[i][1] : 0;
    return routed_link(m, up) ? slope_to_link_below(m, up, i) : previous;
  }
  const int down = m.dslink[static_cast<std::size_t>(i)];
  const int type = type_of(m, down);
  if (lake_like_link(type)) {
    const int lake = lake_of_link(m, down);
    if (lake < 1 || lake >= static_cast<int>(m.lake_elev.size())) return previous;
    // The lake's water level takes the place of a downstream stage, at a distance of two dx: a
    // stage of 101 m, a lake at 100 m and dx of 50 m give 0.01.
    return std::fabs(stage(m, k, i) - m.lake_elev[static_cast<std::size_t>(lake)]) / (2.0 * dx);
  }
  if (routed_link(m, down)) return slope_to_link_below(m, i, down);
  // Reached when the link below is neither a lake nor routed, a structure for example; the slope
  // of the node handled before is used again.
  return previous;
}

// Takes up to `volume` of bed sand from node sk of link si class by class,
// the first class first; the volume taken of class s goes to moved[s].
void move_sand(model& m, double volume, int sk, int si, double* moved) {
  const int classes = m.sed.num_sand_classes;
  // x is what is still to be taken. With a volume of 5 and classes holding 3, 4 and 6, the classes
  // give 3, 2 and 0. When the bed holds less than the volume, the rest is dropped, so moved[] is
  // the true amount and not the capacity.
  double x = volume;
  for (int s = 1; s <= classes; ++s) {
    double& bed = m.ch_sand_vol[sk][si][s];
    // A negative volume counts as an empty class; it gives nothing and is left as it is.
    const double have = std::max(bed, 0.0);
    double take = 0.0;
    if (x < have) {
      take = x;
      x = 0.0;
    } else {
      take = have;
      x -= have;
    }
    bed -= take;
    moved[s] = take;
  }
}

void add_sand(model& m, int k, int i, const double* moved) {
  // Slot 0 is not touched here; the last pass of the step sums the classes again.
  for (int s = 1; s <= m.sed.num_sand_classes; ++s) m.ch_sand_vol[k][i][s] += moved[s];
}

void add_lake_sand(model& m, int lake, const double* moved) {
  if (lake < 1 || lake > m.lake_depo_vol.rows()) return;
  for (int s = 1; s <= m.sed.num_sand_classes; ++s) {
    m.lake_depo_vol[lake][s] += moved[s];
    // A lake's total is kept up to date at once, because the closing pass of the step only
    // rebuilds channel nodes.
    m.lake_depo_vol[lake][0] += moved[s];
  }
}

// Sand carried downstream from node k of link i (capacity volume v).
void move_downstream(model& m, int i, int k, double v, double* moved) {
  const int n = nodes_of(m, i);
  // The sand is taken first, so whichever destination follows receives exactly what the bed could
  // give.
  move_sand(m, v, k, i, moved);
  if (k < n) return add_sand(m, k + 1, i, moved);
  if (i == m.num_links) return;  // leaves at the outlet (booked by the caller)
  const int down = m.dslink[static_cast<std::size_t>(i)];
  if (lake_like_link(type_of(m, down))) return add_lake_sand(m, lake_of_link(m, down), moved);
  if (down < 1 || down > m.num_links) return add_sand(m, k, i, moved);  // nowhere to go: it stays
  // For a structure this is only a stopover: the sand is put on its node 1 and handed on below.
  add_sand(m, 1, down, moved);
  if (!structure_link(type_of(m, down))) return;
  // A structure holds no bed: what reaches it passes to the link below.
  const int below = m.dslink[static_cast<std::size_t>(down)];
  // Points at the structure's whole class row, so sand left there earlier, when nothing below
  // could take it, goes along with the new arrivals.
  double* bed = m.ch_sand_vol[1][down];
  if (lake_like_link(type_of(m, below))) {
    add_lake_sand(m, lake_of_link(m, below), bed);
  } else if (routed_link(m, below)) {
    add_sand(m, 1, below, bed);
  } else {
    return;  // no bed below to take it
  }
  // Emptied only after the hand-over, otherwise the same sand would be passed on again with the
  // next arrival.
  for (int s = 1; s <= m.sed.num_sand_classes; ++s) bed[s] = 0.0;
}

// Sand drawn upstream into node k of link i (capacity volume v); false when
// nothing can move.
bool move_upstream(model& m, int i, int k, double v, double* moved) {
  const int n = nodes_of(m, i);
  int sk = k + 1;
  int si = i;
  if (k == n) {
    const int down = m.dslink[static_cast<std::size_t>(i)];
    const int type = type_of(m, down);
    // A lake never gives sand back to the channel, and beyond the network there is none to draw.
    if (lake_like_link(type) || down < 1 || down > m.num_links) return false;
    si = down;
    if (structure_link(type)) {
      // A structure has no bed of its own to draw from, so the source is node 1 of the link below
      // it.
      si = m.dslink[static_cast<std::size_t>(down)];
      if (!routed_link(m, si)) return false;
      if (si == m.num_links && nodes_of(m, si) == 1) return false;  // the outlet node
    } else if (!routed_link(m, down)) {
      return false;
    }
    sk = 1;
  }
  // A dry source node gives nothing, even if sand lies on its bed.
  if (depth(m, sk, si) < tiny) return false;
  move_sand(m, v, sk, si, moved);
  add_sand(m, k, i, moved);
  return true;
}

}  // namespace

yang_terms yang_capacity(double q, double a, double p, double s, double diameter_mm, double nu) {
  yang_terms t;
  // With no flow area or unusable grain size or viscosity the terms keep their defaults.
  if (!(a > tiny) || !(nu > 0.0) || !(diameter_mm > 0.0)) return t;
  const double d = diameter_mm / 1000.0;
  const double dstar = d * std::pow(16.1865 / (nu * nu), 0.33333333);
  const double w = (std::sqrt(0.0139 * dstar * dstar * dstar + 1.0) - 1.0) * 8.0 * nu / d;
  const double lw = std::log10(w * d / nu);
  t.radius = p > tiny ? a / p : 0.0;
  const double tau = 9810.0 * t.radius * s;
  // Shear velocity from the bed shear stress: a radius of 1 m and a slope of 0.001 give 9.81 N/m2
  // and about 0.099 m/s.
  t.u_star = tau > tiny ? std::sqrt(tau / 1000.0) : 0.0;
  t.re_star = t.u_star * d / nu;
  // The critical velocity, relative to the fall velocity w, is constant from a shear Reynolds
  // number of 70 up. Below that it rises as the number falls: at 10 it is 2.5 / 0.94 + 0.66, about
  // 3.32. The lower limit of 1.2 keeps the denominator positive.
  if (t.re_star >= 70.0)
    t.vc_over_w = 2.05;
  else if (t.re_star >= 1.2)
    t.vc_over_w = 2.5 / (std::log10(t.re_star) - 0.06) + 0.66;
  const double v = std::fabs(q / a);
  // Below the start of motion the terms found so far are returned without a concentration or
  // capacity.
  if (t.re_star < 1.2 || t.vc_over_w > v / w) return t;
  const double arg = v * s / w - t.vc_over_w * s;
  if (!(arg > tiny)) return t;
  // u_star cannot be zero here, since re_star has passed 1.2.
  const double lu = std::log10(t.u_star / w);
  const double log_ct = 5.435 - 0.286 * lw - 0.457 * lu + (1.799 - 0.409 * lw - 0.314 * lu) * std::log10(arg);
  t.ct = std::pow(10.0, log_ct);
  // Turns a concentration in ppm by weight into a sand volume rate: 1000 ppm in 10 m3/s gives
  // about 0.0038 m3/s.
  t.capacity = t.ct * 9810.0 * std::fabs(q) / sand_weight_ppm;
  // The sign carries the flow direction; the moves read it to choose between downstream and
  // upstream.
  if (q < -tiny) t.capacity = -t.capacity;
  return t;
}

void breakpoint_area_perimeter(const model& m, int link, int node, double y, double& area, double& perimeter) {
  // Every early return below leaves both at zero, and yang_capacity then yields no transport for
  // the node.
  area = perimeter = 0.0;
  if (m.table_num.empty() || node < 0 || node > m.table_num.rows() || link < 0 || link > m.table_num.cols()) return;
  const int t = m.table_num[node][link];
  if (t < 1 || t >= static_cast<int>(m.numhts.size()) || t >= static_cast<int>(m.ht_spc.size())) return;
  const auto ti = static_cast<std::size_t>(t);
  const double h = m.ht_spc[ti];
  const int n = m.numhts[ti];
  if (!(h > 0.0) || n < 1 || !covers(m.xarea, n, t) || !covers(m.xtw, n, t) || !covers(m.xp, n, t)) return;
  auto row_area = [&](int r) { return m.xarea[r][t]; };
  auto row_perimeter = [&](int r) { return m.xtw[r][t] + m.xp[r][t]; };
  if (y < h) {
    // Below the first row both values shrink with the 5/3 power of the relative depth: at half of
    // h they are about 0.31 of row 1.
    const double f = std::pow(y, 1.6666666666666667) / std::pow(h, 1.6666666666666667);
    area = row_area(1) * f;
    perimeter = row_perimeter(1) * f;
  } else if (y > n * h) {
    // Above the table the last row-to-row increase is continued in a straight line; one h above
    // the top adds one full increase.
    const double f = (y - n * h) / h;
    area = row_area(n) + (row_area(n) - row_area(n - 1)) * f;
    perimeter = row_perimeter(n) + (row_perimeter(n) - row_perimeter(n - 1)) * f;
  } else {
    const int e = std::min(static_cast<int>(std::floor(y / h)), n);
    if (e >= n) {  // a depth of exactly n h reads the last row
      area = row_area(n);
      perimeter = row_perimeter(n);
      return;
    }
    // Linear between rows: with h of 0.5 and y of 1.3, e is 2 and f is 0.6 of the way to row 3.
    const double f = (y - e * h) / h;
    area = row_area(e) + (row_area(e + 1) - row_area(e)) * f;
    perimeter = row_perimeter(e) + (row_perimeter(e + 1) - row_perimeter(e)) * f;
  }
}

double deposit_thickness(double vs, double dx, double porosity, double b, double z) {
  if (!(dx > tiny) || !(porosity < 1.0)) return 0.0;
  // The sand volume becomes a deposit cross-section, with its pores included. The thickness t then
  // solves z t2 + b t = c: 60 m3 over 100 m at porosity 0.4 gives c = 1, and with b = 2 and z = 3
  // the thickness is 1/3 m.
  const double c = vs / dx / (1.0 - porosity);
  if (z > tiny) return (std::sqrt(b * b + 4.0 * z * c) - b) / (2.0 * z);
  return b > tiny ? c / b : 0.0;
}

void size_chan_sand_arrays(model& m) {
  if (m.chan_sed_on != 1) return;
  // At least one class is allowed for, so a run without sand or fine classes still gets usable
  // rows.
  const int sand = std::max(m.sed.num_sand_classes, 1);
  const int classes = std::max(m.sed.num_sed_classes, 1);
  const int fine = std::max(m.sed.num_fine_classes, 1);
  const int positions = (m.num_links + 1) * m.nodes_dim + 2;
  if (!alloc_1d_double(m.sand_outflow, sand, "sand_outflow") ||
      !alloc_1d_double(m.sand_inflow_total, sand, "sand_inflow_total") ||
      !alloc_1d_double(m.bed_load, positions, "bed_load") ||
      !alloc_1d_double(m.sand_move_work, sand, "sand_move_work") ||
      !alloc_1d_double(m.chan_sed_run.inflow, classes, "chan_sed_inflow") ||
      !alloc_1d_double(m.chan_sed_event.inflow, classes, "event_chan_sed_inflow"))
    return;
  if (m.num_lakes < 1) return;
  if (!alloc_2d_double_named(m.num_lakes, sand, m.lake_depo_vol, "lake_depo_vol") ||
      !alloc_1d_double(m.event_lake_ss_init, m.num_lakes, "event_lake_ss_init") ||
      !alloc_1d_double(m.event_lake_depo_init, m.num_lakes, "event_lake_depo_init"))
    return;
  // The run books and the event books get the same shape.
  for (chan_sediment_books* b : {&m.chan_sed_run, &m.chan_sed_event}) {
    for (block_2d<double>* a : {&b->lake_to_chan, &b->chan_to_lake, &b->settled})
      if (!alloc_2d_double_named(m.num_lakes, fine, *a, "chan_sediment_books")) return;
    if (!alloc_2d_double_named(m.num_lakes, classes, b->from_overland, "chan_sediment_books")) return;
  }
}

void channel_sediment_transport(model& m, double x) {
  if (m.sed_params == nullptr || !(x > 0.0)) return;
  const int links = m.num_links;
  const int fine = m.sed.num_fine_classes;
  const int sand = m.sed.num_sand_classes;
  const ov_sediment_record& sp = *m.sed_params;
  const int positions = static_cast<int>(m.bed_load.size()) - 1;
  if (sand < 1 || links < 1 || m.ch_sand_vol.cols() < sand || m.qsmax.cols() < fine + sand ||
      static_cast<int>(sp.sed_class.size()) <= fine + sand || static_cast<int>(m.sand_outflow.size()) <= sand ||
      static_cast<int>(m.sand_inflow_total.size()) <= sand || static_cast<int>(m.sand_move_work.size()) <= sand ||
      !covers(m.chan_depth, 1, links) || !covers(m.bel, 1, links) || m.ch_sand_vol.rows() < links ||
      static_cast<int>(m.dslink.size()) <= links || static_cast<int>(m.ndep.size()) <= links)
    return;
  // Outflow is a rate for this step alone and starts from zero, whereas sand_inflow_total keeps
  // adding up over the steps.
  std::fill(m.sand_outflow.begin(), m.sand_outflow.end(), 0.0);
  const double porosity = m.run_params.sed_porosity;

  // 1. Lateral sand and the capacity of every routed node.
  double previous = 0.0;
  for (int i = 1; i <= links; ++i) {
    if (!sand_link(m, i)) continue;
    const int n = nodes_of(m, i);
    const int type = type_of(m, i);
    for (int k = 1; k <= n; ++k) {
      const int pos = channel_position(m, k, i);
      if (pos > positions || pos > m.qsmax.rows()) continue;
      for (int s = 1; s <= sand; ++s) {
        // Sand classes follow the fine ones in sed_class, so sand class s sits at fine + s, in
        // qsmax as well.
        const int c = sp.sed_class[static_cast<std::size_t>(fine + s)];
        const double v = c >= 1 && c <= m.qlat_sed.cols() ? m.qlat_sed[k][i][c] : 0.0;
        m.ch_sand_vol[k][i][s] += v;
        m.sand_inflow_total[static_cast<std::size_t>(s)] += v;
        m.qsmax[pos][fine + s] = 0.0;
      }
      double& capacity = m.bed_load[static_cast<std::size_t>(pos)];
      capacity = 0.0;
      const double y = depth(m, k, i);
      const double slope = energy_slope(m, i, k, previous);
      // Stored before the dry-node test, so a dry node still passes its slope on to the next one.
      previous = slope;
      if (y < tiny) continue;
      double a = 0.0;
      double p = 0.0;
      if (type & link_breakpoint) {
        breakpoint_area_perimeter(m, i, k, y, a, p);
      } else {
        const double z = m.sslope[k][i];
        const double b = m.bottom[k][i];
        // Trapezoid with side slope z: a depth of 1 m, bottom of 2 m and z of 1 give an area of 3
        // m2 and a perimeter of about 4.83 m.
        a = z * y * y + b * y;
        p = 2.0 * y * std::sqrt(z * z + 1.0) + b;
      }
      capacity = yang_capacity(m.qp[k][i], a, p, slope, sp.sand_size, sp.water_viscosity).capacity;
      if (std::isnan(capacity)) print_console("bed load NaN\n");
    }
  }

  // 2. Sand moves within the capacity, 3. the node totals and 4. the bed.
  double* mv = m.sand_move_work.data();
  // Links and nodes are taken in rising order, so sand moved down into the next node is already on
  // its bed when that node's turn comes and can travel on within the same step.
  for (int i = 1; i <= links; ++i) {
    if (!erodible_sand_link(m, i)) continue;
    const int n = nodes_of(m, i);
    for (int k = 1; k <= n; ++k) {
      const int pos = channel_position(m, k, i);
      if (pos > positions || pos > m.qsmax.rows()) continue;
      const double c = m.bed_load[static_cast<std::size_t>(pos)];
      const double volume = std::fabs(c) * x;
      std::fill(mv, mv + sand + 1, 0.0);
      double sign = 0.0;
      if (c > tiny && !(depth(m, k, i) < tiny)) {
        move_downstream(m, i, k, volume, mv);
        sign = 1.0;
        if (k == n && i == links)
          for (int s = 1; s <= sand; ++s) m.sand_outflow[static_cast<std::size_t>(s)] = mv[s] / x;
      } else if (c < -tiny && !(k == n && i == links)) {
        if (move_upstream(m, i, k, volume, mv)) sign = -1.0;
      }
      if (sign != 0.0)
        for (int s = 1; s <= sand; ++s) m.qsmax[pos][fine + s] = sign * mv[s] / x;
    }
  }
  for (int i = 1; i <= links; ++i) {
    if (!erodible_sand_link(m, i)) continue;
    const bool trapezoid = (type_of(m, i) & link_trapezoid) != 0;
    const int n = nodes_of(m, i);
    const double dx = m.dx[static_cast<std::size_t>(i)];
    for (int k = 1; k <= n; ++k) {
      double total = 0.0;
      for (int s = 1; s <= sand; ++s) total += m.ch_sand_vol[k][i][s];
      m.ch_sand_vol[k][i][0] = total;
      // Break-point links get their total but no new bed elevation.
      if (!trapezoid || !covers(m.new_bel, k, i) || !covers(m.org_bel, k, i)) continue;
      const double b = m.bottom[k][i];
      const double z = m.sslope[k][i];
      const double e = m.max_eros.empty() ? 0.0 : m.max_eros[k][i];
      // The bed moves from where it started by the sand gained on or lost
      // from the erodible layer it started with: a deposit fills the
      // trapezoid above it, a loss lowers the bottom, never below the layer.
      const double layer = b * e * dx * (1.0 - porosity);
      if (total - layer >= 0.0) {
        m.new_bel[k][i] = m.org_bel[k][i] + deposit_thickness(total - layer, dx, porosity, b, z);
      } else if (b > tiny && dx > tiny) {
        // With b = 10, e = 0.5, dx = 100 and porosity 0.4 the layer is 300 m3; a total of 240 m3
        // lowers the bed by 60 / 100 / 0.6 / 10 = 0.1 m.
        const double lowered = m.org_bel[k][i] - (layer - total) / dx / (1.0 - porosity) / b;
        m.new_bel[k][i] = std::max(lowered, m.org_bel[k][i] - e);
      }
    }
  }
}
