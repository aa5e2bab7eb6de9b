#include "output/nutrient_outputs.h"

#include <cstddef>
#include <cstdio>

#include "channel/link_classes.h"
#include "quality/nsm.h"
#include "run/model.h"

namespace {

// Row r of a per-constituent table at element e, 0 where it has none.
double table_value(const array_2d<double>& t, int r, long e) {
  if (r < 1 || r > t.count() || t[r] == nullptr || e < 1 || e > t.row_len()) return 0.0;
  return t[r][e];
}

void write_line(file_object& f, double time, double value) {
  if (f.file == nullptr) return;
  std::fprintf(f.file, "%16.8lf %11.4lf\n", time, value);
}

}  // namespace

nutrient_outlet_value nutrient_outlet(const model& m, int k) {
  nutrient_outlet_value v;
  if (m.first_nsm_contam < 1 || k < 0 || k >= nsm_species_count) return v;
  const int con = m.first_nsm_contam + k;
  if (m.chan_con_trans) {
    const int link = m.num_links;
    if (link < 1 || static_cast<std::size_t>(link) >= m.nx.size() || m.nx[static_cast<std::size_t>(link)] < 1)
      return v;
    const int p = channel_position(m, m.nx[static_cast<std::size_t>(link)], link);
    v.conc = table_value(m.chan_conc_table, con, p);
    v.mass = table_value(m.chan_mass_table, con, p);
    return v;
  }
  v.conc = table_value(m.contam_conc, con, m.outlet_cell);
  v.mass = table_value(m.contam_mass, con, m.outlet_cell);
  return v;
}

void write_nutrient_outlet_series(model& m) {
  if (!m.nutrients || !m.nsm) return;
  const double time = m.long_term ? m.ts_output_time : m.elapsed_minutes;
  nsm_set& set = *m.nsm;
  for (int k = 0; k < nsm_species_count; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (set.out_hyd[i].on != 1) continue;
    const nutrient_outlet_value v = nutrient_outlet(m, k);
    write_line(set.hyd_conc_files[i], time, v.conc);
    write_line(set.hyd_mass_files[i], time, v.mass);
  }
}
