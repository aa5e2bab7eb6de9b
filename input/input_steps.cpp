#include "input/input_steps.h"

#include <string>

#include "core/arrays.h"
#include "output/link_node_out.h"
#include "output/map_writers.h"
#include "run/model.h"

// Steps whose work is not built yet are empty: a run passes through them
// unchanged.
void name_constituent_maps(model& /*m*/) {}

// One link/node file of mass (".chan.mass") and one of concentration
// (".chan.conc") for every contaminant (the type-1 constituents, which
// lead the list), named after its output name (its display name when the
// table gives none). A file that cannot be opened is reported at every
// output step and otherwise skipped.
void name_constituent_series(model& m) {
  if (!m.chan_con_trans) return;
  int count = 0;
  for (int i = 1; i <= m.num_contam && i <= m.constituent_type.count(); ++i)
    if (m.constituent_type[i] == 1) ++count;
  if (count == 0) return;
  mass_conc_network net;
  net.num_links = m.num_links;
  net.stride = m.nodes_dim;
  net.bound = &m.nx;
  net.og_nx1 = &m.og_nx1;
  net.ltype = &m.ltype;
  net.lake2link = &m.lake2link;
  net.lake_values = &m.lake_elev;
  net.num_lakes = m.num_lakes;
  if (!guarded_allocation("con_series_outputs",
                          [&] { m.con_series_outputs.resize(2 * static_cast<std::size_t>(count)); }))
    return;
  const auto row_of = [](const array_2d<double>& t, int i) -> const double* {
    return i <= t.count() ? t[i] : nullptr;
  };
  for (int i = 1; i <= count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    std::string name = k < m.contam_output_names.size() ? m.contam_output_names[k] : std::string();
    if (name.empty() && k < m.contam_names.size()) name = m.contam_names[k];
    mass_conc_output& mass = m.con_series_outputs[2 * k - 2];
    mass_conc_output& conc = m.con_series_outputs[2 * k - 1];
    mass_conc_output_setup(mass, linknode_mass, row_of(m.chan_mass_table, i), m.chan_mass_table.row_len(), net);
    mass_conc_output_setup(conc, linknode_concentration, row_of(m.chan_conc_table, i), m.chan_conc_table.row_len(),
                           net);
    mass_conc_output_open(mass, name, ".chan", ".mass", 1.0);
    mass_conc_output_open(conc, name, ".chan", ".conc", 1.0);
  }
}
