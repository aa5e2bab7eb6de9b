// The bed update of erodible break-point sections: the net bed volume of a
// node is spread over the wet part of its section, most at the lowest point
// and nothing at the highest stage, by iterating a common change until the
// moved volume matches.
#include "channel/xsec_update.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "channel/ex_section.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

constexpr double tiny = 1e-16;            // a volume or change below it is none
constexpr double volume_tolerance = 1e-5; // relative misfit of the moved volume
constexpr int most_iterations = 500;
constexpr int most_spans = 49;

// A wet span: the point before its first wet point and its last point.
struct span {
  int start = 0;
  int end = 0;
};
using span_list = std::array<span, most_spans>;

bool stop(const std::string& text) {
  raise_own_message(text);
  return false;
}

bool holds_pairs(const block_3d<double>& a, int bp, int node, int pairs) {
  return !a.empty() && bp <= a.planes() && node <= a.rows() && pairs <= a.cols();
}
int last_index(std::size_t size) { return static_cast<int>(size) - 1; }

// The per-link arrays reach link l.
bool link_fits(const model& m, int l) {
  return l <= last_index(m.ltype.size()) && l <= last_index(m.nx.size()) && l <= last_index(m.dx.size()) &&
         l <= last_index(m.bplink.size());
}

// Every array the update of node j of link l reads or writes reaches it.
bool node_fits(const model& m, int l, int j) {
  for (const block_2d<double>* a : {&m.bel, &m.new_bel, &m.min_bel, &m.max_eros})
    if (!covers(*a, j, l)) return false;
  if (!covers(m.table_num, j, l)) return false;
  const int bp = m.bplink[l];
  if (bp < 1 || !covers(m.max_yp, bp, j) || !covers(m.ch_sand_vol0, bp, j)) return false;
  if (m.ch_sand_vol.empty() || j > m.ch_sand_vol.planes() || l > m.ch_sand_vol.rows()) return false;
  const int t = m.table_num[j][l];
  const int tables = std::min({last_index(m.numpairs.size()), last_index(m.numhts.size()),
                               last_index(m.ht_spc.size()), m.xtw.empty() ? 0 : m.xtw.cols()});
  if (t < 1 || t > tables) return false;
  const int pairs = m.numpairs[t];
  return pairs >= 2 && m.numhts[t] >= 1 && m.numhts[t] <= m.xtw.rows() && holds_pairs(m.xbp_lnn, bp, j, pairs) &&
         holds_pairs(m.ybp_lnn, bp, j, pairs) && last_index(m.xsec_work_y.size()) >= pairs;
}

// The wet spans of the elevations y[1..n] under level L: a span opens at a
// point at or below the level (from the first point when that lies at or
// below it) and ends at the next point at or above it, or at the last point.
// Returns the count, or -1 when a 50th span would open.
int wet_spans(const double* y, int n, double L, span_list& spans) {
  int count = 0;
  bool open = false;
  int opened = 1;  // point at which the open span opened
  if (L >= y[1]) {
    spans[0] = {1, n};
    count = 1;
    open = true;
  }
  for (int i = 2; i <= n; ++i) {
    if (!open) {
      if (y[i] > L) continue;
      if (count == most_spans) return -1;
      spans[static_cast<std::size_t>(count++)] = {i - 1, n};
      open = true;
      opened = i;
    } else if (y[i] >= L && i != opened) {
      spans[static_cast<std::size_t>(count - 1)].end = i;
      open = false;
    }
  }
  return count;
}

// min_bel of the run: bel - max_eros of the bed at the first call.
bool set_min_bel(model& m) {
  if (!m.min_bel.empty() || m.bel.empty()) return true;
  return guarded_allocation("min_bel", [&] {
    m.min_bel.reset(m.bel.rows(), m.bel.cols());
    const int rows = m.max_eros.empty() ? -1 : std::min(m.bel.rows(), m.max_eros.rows());
    const int cols = m.max_eros.empty() ? -1 : std::min(m.bel.cols(), m.max_eros.cols());
    for (int j = 0; j <= m.bel.rows(); ++j)
      for (int l = 0; l <= m.bel.cols(); ++l)
        m.min_bel[j][l] = m.bel[j][l] - (j <= rows && l <= cols ? m.max_eros[j][l] : 0.0);
  });
}

// Node j of erodible break-point link l; false after a stop.
bool update_node(model& m, int l, int j) {
  if (!node_fits(m, l, j))
    return stop(format_text("Error in xsec_update: the channel arrays do not cover node %d of link %d.\n", j, l));
  const double porosity = m.run_params.sed_porosity;
  if (!(porosity < 1.0))
    return stop(format_text("Error in xsec_update: the sediment porosity (SED_POROSITY %g) leaves no bed volume at "
                            "node %d, link %d; it must be below 1.\n",
                            porosity, j, l));
  // Bulk volume eroded (positive) or deposited (negative) since the last
  // update.
  double V = (m.ch_sand_vol0[m.bplink[l]][j] - m.ch_sand_vol[j][l][0]) / (1.0 - porosity);
  if (std::fabs(V) <= tiny || (V > tiny && m.new_bel[j][l] <= m.min_bel[j][l])) return true;

  const int t = m.table_num[j][l];
  const int pairs = m.numpairs[t];
  const double* x = m.xbp_lnn[m.bplink[l]][j];
  const double* y0 = m.ybp_lnn[m.bplink[l]][j];
  double* y = m.xsec_work_y.data();
  std::copy(y0 + 1, y0 + pairs + 1, y + 1);
  const double ymin = *std::min_element(y0 + 1, y0 + pairs + 1);

  const double H = m.max_yp[m.bplink[l]][j] - m.bel[j][l];  // highest depth seen
  if (H < 0.0)
    return stop("In ex_section.c - 3\n" +
                format_text("program stopped for negative depth, node %d, link %d\n", j, l));
  const int rows = m.numhts[t];
  const double D = m.ht_spc[t];
  const double up = D > 0.0 ? H / D : static_cast<double>(rows);
  const int r = up >= rows ? rows : static_cast<int>(up) + 1;  // the row just above the highest stage
  const double width = m.xtw[r][t];
  const double dx = m.dx[l];
  if (!(width > 0.0))
    return stop(format_text("Error in xsec_update: row %d of the cross-section table of node %d, link %d has no top "
                            "width; the bed change cannot be spread over the section.\n",
                            r, j, l));
  if (!(dx > 0.0))
    return stop(format_text("Error in xsec_update: link %d has no node spacing; the bed change of node %d cannot be "
                            "spread along it.\n",
                            l, j));

  double d = V / (width * dx);
  if (std::fabs(d) > H) {
    print_console(
        "In xsec_update.c - 3\n"
        "It is impossible that change of stream bed elevation is greater than maximum channel depth\n"
        "Setting the change in stream bed elevation equal to the depth of the channel\n");
    std::fflush(stdout);
    d = d < -tiny ? -H : H;
    V = width * dx * d;
    // A node that never held water has no depth to change.
    if (std::fabs(V) <= tiny) return true;
  }

  span_list spans;
  const int count = wet_spans(y0, pairs, ymin + r * D, spans);
  if (count < 0) {
    jagged_section_stop(l);
    return false;
  }
  // Erosion lowers a point by (1 - q) d, deposition raises it by (1 - sqrt q)
  // |d|, q its height above the lowest point relative to H (at most 1).
  const bool eroding = V >= 0.0;
  for (int k = 1;; ++k) {
    for (int s = 0; s < count; ++s) {
      for (int p = spans[static_cast<std::size_t>(s)].start + 1; p <= spans[static_cast<std::size_t>(s)].end; ++p) {
        const double q = std::min((y0[p] - ymin) / H, 1.0);
        y[p] -= (eroding ? 1.0 - q : 1.0 - std::sqrt(q)) * d;
      }
    }
    double moved = 0.0;
    double length = 0.0;
    for (int s = 0; s < count; ++s) {
      for (int p = spans[static_cast<std::size_t>(s)].start + 1; p <= spans[static_cast<std::size_t>(s)].end; ++p) {
        const double w = x[p] - x[p - 1];
        const double h = y[p] - y[p - 1];
        moved += ((y0[p] - y[p]) + (y0[p - 1] - y[p - 1])) * w / 2.0 * dx;
        length += std::sqrt(h * h + w * w);
      }
    }
    if (std::fabs((moved - V) / V) <= volume_tolerance) break;
    // A section that cannot take the volume (no wetted length) cannot converge either.
    if (k >= most_iterations || !(length > 0.0))
      return stop("In xsec_update- \n" +
                  format_text("program stopped for difficulty in convergence, node %d, link %d\n", j, l));
    d = (V - moved) / (length * dx);
  }

  const double low = *std::min_element(y + 1, y + pairs + 1);
  m.new_bel[j][l] = std::max(m.new_bel[j][l] + (low - ymin), m.min_bel[j][l]);
  if (m.sed.adjust_channel_bed_on != 1) return true;
  std::copy(y + 1, y + pairs + 1, m.ybp_lnn[m.bplink[l]][j] + 1);
  m.bel[j][l] = m.new_bel[j][l];
  return xsec_table(m, l, j);
}

}  // namespace

void xsec_update(model& m) {
  if (!set_min_bel(m)) return;
  const std::size_t work = static_cast<std::size_t>(std::max(m.max_npairs, m.ybp_lnn.cols())) + 2;
  if (m.xsec_work_y.size() < work && !guarded_allocation("xsec_work_y", [&] { m.xsec_work_y.assign(work, 0.0); }))
    return;
  constexpr int erodible_breakpoint = link_breakpoint | link_erodible;
  for (int l = 1; l <= m.num_links; ++l) {
    if (!link_fits(m, l)) {
      stop(format_text("Error in xsec_update: the channel arrays do not cover link %d.\n", l));
      return;
    }
    if ((m.ltype[l] & erodible_breakpoint) != erodible_breakpoint) continue;
    for (int j = 1; j <= m.nx[l]; ++j) {
      if (!update_node(m, l, j)) return;
      // The next update moves the section by the bed's change from now on:
      // a change once applied (or refused at min_bel) is not applied again.
      m.ch_sand_vol0[m.bplink[l]][j] = m.ch_sand_vol[j][l][0];
    }
  }
}
