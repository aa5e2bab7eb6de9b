// ex_section: the cross-section kernel over the model's channel arrays.
#include "channel/ex_section.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

#include "channel/section_views.h"
#include "core/errors.h"
#include "run/model.h"

namespace {

// The arrays are indexed from 1 with slot 0 spare, so a size of 11 serves links 1 to 10. An empty
// array gives -1, which fails the coverage test even for zero links.
int last_index(std::size_t size) { return static_cast<int>(size) - 1; }

}  // namespace

// Sizes are gathered first, coverage is tested next, and the views are filled last, so a false
// return leaves g, t and s untouched. The views keep raw data pointers: resizing a model array
// afterwards invalidates them.
bool section_views_of(model& m, int mode, section_geometry& g, section_tables& t, section_state& s) {
  const int links = m.num_links;
  if (last_index(m.nx.size()) < links || last_index(m.ltype.size()) < links || last_index(m.ldex.size()) < links ||
      last_index(m.inv_mannings_n.size()) < links)
    return false;
  int nodes = 0;         // most nodes of a link with a section
  int shaped_nodes = 0;  // of a trapezoid link
  int table_nodes = 0;   // of a break-point link
  int low_col = INT_MAX;
  int high_col = 0;
  bool compound = false;
  for (int i = 1; i <= links; ++i) {
    const int type = m.ltype[i];
    const int n = m.nx[i];
    // A link with a trapezoid or compound bit counts as shaped even if its break-point bit is set
    // too.
    if ((type & (link_trapezoid | link_compound)) != 0) {
      shaped_nodes = std::max(shaped_nodes, n);
      // A link without nodes is never visited, so its ldex may hold anything without failing the
      // column test.
      if (n > 0) {
        low_col = std::min(low_col, m.ldex[i]);
        high_col = std::max(high_col, m.ldex[i]);
      }
      compound = compound || (type & link_compound) != 0;
    } else if ((type & link_breakpoint) != 0) {
      table_nodes = std::max(table_nodes, n);
    } else {
      continue;
    }
    nodes = std::max(nodes, n);
  }
  // Coverage is tested as a full rectangle: links of 3 and 10 nodes need 10 nodes for every link.
  if (nodes > 0) {
    for (const block_2d<double>* a : {&m.bel, &m.yp, &m.area, &m.conv})
      if (!covers(*a, nodes, links)) return false;
    if (mode == 1 && !covers(m.chan_depth, nodes, links)) return false;
    if (mode == 2 && (!covers(m.topw, nodes, links) || !covers(m.dconv, nodes, links))) return false;
  }
  if (shaped_nodes > 0) {
    // Shape arrays have their column chosen by ldex, not by link number, hence the separate column
    // bounds.
    if (low_col < 1 || !covers(m.bottom, shaped_nodes, high_col) || !covers(m.sslope, shaped_nodes, high_col))
      return false;
    if (compound && (!covers(m.sslope2, shaped_nodes, high_col) || !covers(m.bankfull_dep, shaped_nodes, high_col)))
      return false;
  }
  if (table_nodes > 0 && !covers(m.table_num, table_nodes, links)) return false;

  g.num_links = links;
  g.nx = m.nx.data();
  g.ltype = m.ltype.data();
  g.ldex = m.ldex.data();
  g.inv_n = m.inv_mannings_n.data();
  g.bottom = view_of(std::as_const(m.bottom));
  g.sslope = view_of(std::as_const(m.sslope));
  g.sslope2 = view_of(std::as_const(m.sslope2));
  g.bankfull = view_of(std::as_const(m.bankfull_dep));
  g.bel = view_of(std::as_const(m.bel));
  g.table_num = view_of(std::as_const(m.table_num));

  // A table beyond the arrays counts as beyond the last table.
  int tables = std::min({m.num_xsec_tables, last_index(m.numhts.size()), last_index(m.ht_spc.size()),
                         m.xarea.empty() ? 0 : m.xarea.cols(), m.xk.empty() ? 0 : m.xk.cols()});
  if (mode == 2) tables = std::min(tables, m.xtw.empty() ? 0 : m.xtw.cols());
  // An empty numhts or ht_spc makes the minimum -1, which becomes no tables.
  t.count = std::max(tables, 0);
  t.numhts = m.numhts.data();
  t.ht_spc = m.ht_spc.data();
  t.area = view_of(std::as_const(m.xarea));
  t.top_width = view_of(std::as_const(m.xtw));
  t.conv = view_of(std::as_const(m.xk));

  // These views are writable. Those the mode does not use were not checked above and may be too
  // small, so the kernel must leave them alone.
  s.yp = view_of(m.yp);
  s.area = view_of(m.area);
  s.depth = view_of(m.chan_depth);
  s.conv = view_of(m.conv);
  s.dconv = view_of(m.dconv);
  s.topw = view_of(m.topw);
  return true;
}

void ex_section(model& m, int mode) {
  // Without links, or before the network has its node state, there is
  // nothing to compute.
  if ((mode != 1 && mode != 2) || m.num_links <= 0 || m.yp.empty() || m.bel.empty()) return;
  section_geometry g;
  section_tables t;
  section_state s;
  if (!section_views_of(m, mode, g, t, s)) {
    std::fputs("Error in ex_section: the channel arrays do not cover the links and nodes of the network.\n", stdout);
    std::fflush(stdout);
    raise_4000();
    return;
  }
  const section_result r = section_properties(g, t, s, mode);
  // The flag is only raised here, so a later call without an excess does not clear it.
  if (r.range_exceeded) m.xsec_range_exceeded = 1;
}
