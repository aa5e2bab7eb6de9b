#include "input/input_steps.h"

#include <span>
#include <string>
#include <utility>

#include "core/arrays.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "output/link_node_out.h"
#include "output/map_writers.h"
#include "run/model.h"

namespace {

// The contaminants (type-1 constituents, which lead the list).
int contaminant_count(const model& m) {
  int count = 0;
  for (int i = 1; i <= m.num_contam && i <= m.constituent_type.count(); ++i)
    if (m.constituent_type[i] == 1) ++count;
  return count;
}

// Row i of a per-cell constituent table (elements 0 .. row_len), empty
// when the table has no such row.
std::span<const double> table_row(const array_2d<double>& t, int i) {
  if (i < 1 || i > t.count() || t[i] == nullptr) return {};
  return {t[i], static_cast<std::size_t>(t.row_len()) + 1};
}

}  // namespace

// Two map outputs per contaminant, concentration ("conc_%02d") and mass
// ("mass_%02d"), in the folder named after the contaminant: numbered grids
// <name>/conc_01.conc.0001.asc, or the datasets <name>.conc and <name>.mass.
void name_constituent_maps(model& m) {
  const int count = contaminant_count(m);
  if (count == 0) return;
  if (!guarded_allocation("con_map_outputs",
                          [&] { m.con_map_outputs.resize(2 * static_cast<std::size_t>(count)); }))
    return;
  const int format = map_output_format(m);
  for (int j = 1; j <= count; ++j) {
    const auto k = static_cast<std::size_t>(j);
    const std::string folder = k < m.contam_names.size() ? m.contam_names[k] : std::string();
    const int id = (j - 1) * m.num_contam + 5000;
    map_output& conc = m.con_map_outputs[2 * k - 2];
    map_output& mass = m.con_map_outputs[2 * k - 1];
    const std::pair<map_output*, const array_2d<double>*> outputs[] = {{&conc, &m.contam_conc},
                                                                       {&mass, &m.contam_mass}};
    for (int w = 0; w < 2; ++w) {
      map_output& o = *outputs[w].first;
      map_output_init(o);
      o.grid = grid_frame_of(m);
      o.scale = 1000.0;
      o.row = table_row(*outputs[w].second, j);
      map_output_setup(o, format, folder, w == 0 ? ".conc" : ".mass", ".asc", id + w,
                       format_text(w == 0 ? "conc_%02d" : "mass_%02d", j), m);
      if (global_error.fatal) return;
    }
  }
}

// One link/node file of mass (".chan.mass") and one of concentration
// (".chan.conc") for every contaminant (the type-1 constituents, which
// lead the list), named after its output name (its display name when the
// table gives none). A file that cannot be opened is reported at every
// output step and otherwise skipped.
void name_constituent_series(model& m) {
  if (!m.chan_con_trans) return;
  const int count = contaminant_count(m);
  if (count == 0) return;
  const mass_conc_network net = mass_conc_network_of(m);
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
