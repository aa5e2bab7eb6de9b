/*
 * Computes how a constituent divides between water and solids in overland cells, channel nodes and
 * lakes, and reads the state of the top soil layer. Each split turns a class's suspended volume
 * into a concentration in the water, multiplies it by Kd and gives the class that product over one
 * plus the sum of the products; the rest is dissolved. Overland cells use their own loop, with
 * volumes indexed by class number, while nodes and lakes share split_water_sediment, which walks
 * sed_class order. Volumes and masses are only read, so they must be up to date before a call.
 */
#include "quality/ov_partition.h"

#include <algorithm>
#include <cmath>

#include "overland/cell_sums.h"
#include "overland/open_share.h"
#include "run/model.h"
#include "run/point_sources_setup.h"
#include "quality/soil_con_step.h"

namespace {

constexpr double tiny = 1e-16;

}  // namespace

bool ov_lake_cell(const model& m, int cell) {
  return m.lakes_on && covers_cells(m.lake_mask, cell) && m.lake_mask[static_cast<std::size_t>(cell)] > 0;
}

double top_porosity(const model& m, int cell) {
  const std::size_t j = static_cast<std::size_t>(cell);
  if ((m.multi_layer_on || m.richards_on) && covers_cells(m.soiltype, cell)) {
    const int t = m.soiltype[j];
    // Soil types count from 1. A type outside the table raises no error: control falls through to
    // the cell's own porosity below.
    if (t >= 1 && static_cast<std::size_t>(t) < m.soil_type_params.size())
      return m.soil_type_params[static_cast<std::size_t>(t)].theta_s[1];
  }
  return covers_cells(m.porosity, cell) ? m.porosity[j] : 0.0;
}

top_soil top_soil_of(const model& m, int con, int cell) {
  const std::size_t j = static_cast<std::size_t>(cell);
  // The top layer's thickness (m): a layered soil without a mixing depth
  // exchanges through its whole first layer.
  const double thick = soil_top_layer_thickness(m, cell);
  const double phi = top_porosity(m, cell);
  // Water content of the top layer: the soil step's layer table when it
  // runs (it fills the table), else the surface moisture.
  double theta = phi;
  // When neither source covers the cell, theta keeps the porosity it started with, which means a
  // saturated layer.
  if (m.soil_con_trans && m.soil_layer_theta.rows() >= cell && m.soil_layer_theta.cols() >= 1) {
    theta = m.soil_layer_theta[cell][1];
  } else if (covers_cells(m.surf_moisture, cell)) {
    theta = m.surf_moisture[j];
  }
  top_soil s;
  if (m.soil_con_trans) {
    const block_2d<double>* layers = m.soil_mass.plane(con);
    if (layers != nullptr && layers->rows() >= cell && layers->cols() >= 1) s.mass = (*layers)[cell][1];
    s.water_depth = theta * thick;
    // A table entry for this cell settles the dissolved fraction at once. Without one, the layer
    // mass read above is kept and the fraction comes from the Kd formula at the end.
    const block_2d<double>& fd = m.soil_con.top_dissolved_frac;
    if (fd.rows() >= con && fd.cols() >= cell) {
      s.fd = fd[con][cell];
      return s;
    }
  } else {
    if (m.soil_init_conc.count() >= con) s.mass = m.soil_init_conc[con][cell];
    s.water_depth = theta * thick;
  }
  const double kd = m.water_soil_partition_coef.count() >= con ? m.water_soil_partition_coef[con] : 0.0;
  // The first term is what the solids hold, the second what the water holds. With phi 0.4, Kd 1
  // and theta 0.3 it is 0.6 * 2.65 + 0.3 = 1.89, so the dissolved fraction is 0.3 / 1.89, about
  // 0.16.
  const double denominator = (1.0 - phi) * kd * 2650.0 / 1000.0 + theta;
  s.fd = (kd > tiny && denominator > tiny) ? theta / denominator : 1.0;
  return s;
}

bool overland_partition(model& m, int con, const block_2d<double>& susp) {
  const int n = m.num_cells;
  const int k = m.sed.num_sed_classes;
  ov_con_work& w = m.ov_con;
  // Returning false here leaves every output untouched, so a caller cannot tell a skipped split
  // from one without bad numbers.
  if (m.sed_params == nullptr || k < 1 || susp.rows() < n || susp.cols() < k || m.ov_sed_conc.rows() < n ||
      w.sed_contam_conc.planes() < con || m.ov_sed_contam_mass.count() < con)
    return false;
  const std::vector<double>& density = m.sed_params->sed_density;
  const double kd = (m.water_soil_partition_coef.count() >= con ? m.water_soil_partition_coef[con] : 0.0) / 1e6;
  const double area = m.grid_size * m.grid_size;
  const double* pool = m.ov_sed_contam_mass[con];
  auto conc_of = w.sed_contam_conc[con];
  auto frac_of = w.sed_contam_frac[con];
  double* dissolved = w.ov_dissolved_frac[con];
  bool bad = false;
  for (int j = 1; j <= n; ++j) {
    const double h = m.ov_depth[static_cast<std::size_t>(j)];
    // Written as a negated comparison so that a depth that is not a number is skipped too.
    if (!(h > tiny) || ov_lake_cell(m, j)) continue;
    const double water = area * h * open_share(m, j);
    double* sed_conc = m.ov_sed_conc[j];
    const double* vol = susp[j];
    sed_conc[0] = 0.0;
    double sum = 0.0;
    for (int c = 1; c <= k; ++c) {
      double x = density[static_cast<std::size_t>(c)] * vol[c] / water;
      if (std::isnan(x)) {
        bad = true;
        x = 0.0;
      }
      sed_conc[c] = x;
      // Sand gets its own concentration entry but stays out of both the class 0 total and the
      // sorption sum.
      if (m.sand[static_cast<std::size_t>(c)] == 0) {
        sed_conc[0] += x;
        sum += kd * x;
      }
    }
    double* frac = frac_of[j];
    double* conc = conc_of[j];
    frac[0] = 0.0;
    conc[0] = 0.0;
    // This needs a second loop because each share divides by the sum over all the fine classes.
    for (int c = 1; c <= k; ++c) {
      // With kd * sed_conc of 0.5 and 1.5 in two fine classes the sum is 2, the shares are 1/6 and
      // 1/2, and 1/3 stays dissolved.
      const double share = m.sand[static_cast<std::size_t>(c)] == 0 ? kd * sed_conc[c] / (sum + 1.0) : 0.0;
      frac[c] = share;
      frac[0] += share;
      // A class with almost no volume gets concentration 0 instead of a division by nearly
      // nothing; its share still counts in frac[0].
      double x = vol[c] > tiny ? share * pool[j] / vol[c] : 0.0;
      if (std::isnan(x)) {
        bad = true;
        x = 0.0;
      }
      conc[c] = x;
      conc[0] += x;
    }
    dissolved[j] = 1.0 - frac[0];
  }
  return bad;
}

namespace {

// Splits `total` between W m3 of water and the suspended volumes vol[j]
// (j = 1..k in sed_class order, only the first `held` present): writes the
// sorbed concentration of each class (by class number, class 0 the sum)
// into conc and returns the dissolved fraction.
double split_water_sediment(const model& m, double kd, double W, const double* vol, int held, double total,
                            double* conc, bool& bad) {
  const int k = m.sed.num_sed_classes;
  const std::vector<int>& cls = m.sed_params->sed_class;
  const std::vector<double>& density = m.sed_params->sed_density;
  // Positions past held read as 0 without touching vol, so vol may be null when held is 0.
  auto volume = [&](int j) { return j <= held ? vol[j] : 0.0; };
  auto sed_conc = [&](int j) {
    // Volumes go by position j, densities by class number, hence the lookup through cls.
    const double x = density[static_cast<std::size_t>(cls[static_cast<std::size_t>(j)])] * volume(j) / W;
    if (std::isnan(x)) {
      bad = true;
      return 0.0;
    }
    return x;
  };
  double sum = 0.0;
  for (int j = 1; j <= k; ++j) sum += kd * sed_conc(j);
  double sorbed = 0.0;
  conc[0] = 0.0;
  for (int j = 1; j <= k; ++j) {
    // If a single class has kd * sed_conc of 1, its share is 1 / 2. A total of 40 g then puts 20 g
    // on the sediment, and a volume of 0.01 m3 gives a concentration of 2000 g/m3.
    const double share = kd * sed_conc(j) / (sum + 1.0);
    sorbed += share;
    double x = volume(j) > tiny ? share * total / volume(j) : 0.0;
    if (std::isnan(x)) {
      bad = true;
      x = 0.0;
    }
    conc[cls[static_cast<std::size_t>(j)]] = x;
    conc[0] += x;
  }
  return 1.0 - sorbed;
}

// The classes a split needs: the record, its class order and densities.
bool split_classes_ready(const model& m) {
  const int k = m.sed.num_sed_classes;
  if (m.sed_params == nullptr || k < 1) return false;
  const ov_sediment_record& s = *m.sed_params;
  if (static_cast<int>(s.sed_class.size()) <= k || static_cast<int>(s.sed_density.size()) <= k) return false;
  for (int j = 1; j <= k; ++j) {
    // The class numbers later index the densities and the columns of conc, so one outside 1..k
    // would read or write out of bounds.
    const int c = s.sed_class[static_cast<std::size_t>(j)];
    if (c < 1 || c > k) return false;
  }
  return true;
}

double kd_of(const model& m, int con) {
  return (m.water_soil_partition_coef.count() >= con ? m.water_soil_partition_coef[con] : 0.0) / 1e6;
}

}  // namespace

bool channel_partition(model& m, int con) {
  const int k = m.sed.num_sed_classes;
  const int positions = m.linknode_size;
  if (!split_classes_ready(m) || m.chan_tot_node_mass.rows() < con || m.chan_tot_node_mass.cols() < positions ||
      m.chan_node_fraction_dissolved.rows() < con || m.chan_node_fraction_dissolved.cols() < positions ||
      m.chan_sed_contam_node_conc.planes() < con || m.chan_sed_contam_node_conc.rows() < positions ||
      m.chan_sed_contam_node_conc.cols() < k || m.ch_wash_vol.empty() ||
      !covers(m.area, m.nodes_dim - 1, m.num_links) || static_cast<int>(m.nx.size()) <= m.num_links ||
      static_cast<int>(m.dx.size()) <= m.num_links || static_cast<int>(m.ltype.size()) <= m.num_links)
    return false;
  const double kd = kd_of(m, con);
  // Suspended volumes by fine class; the sand moves on the bed only.
  const int held = std::min(m.ch_wash_vol.cols(), m.sed.num_fine_classes);
  bool bad = false;
  for (int l = 1; l <= m.num_links; ++l) {
    if (!routed_channel_link(m.ltype[static_cast<std::size_t>(l)])) continue;
    // Staying below nodes_dim keeps the flat positions of one link from running into those of the
    // next.
    const int nodes = std::min(m.nx[static_cast<std::size_t>(l)], std::min(m.nodes_dim - 1, m.ch_wash_vol.planes()));
    if (l > m.ch_wash_vol.rows()) continue;
    for (int j = 1; j <= nodes; ++j) {
      // Node and link share one index: with nodes_dim 10, node 3 of link 2 is position 23.
      const int p = j + l * m.nodes_dim;
      if (p > positions) continue;
      const double W = m.area[j][l] * m.dx[static_cast<std::size_t>(l)];
      if (!(W > tiny)) continue;
      m.chan_node_fraction_dissolved[con][p] = split_water_sediment(
          m, kd, W, m.ch_wash_vol[j][l], held, m.chan_tot_node_mass[con][p], m.chan_sed_contam_node_conc[con][p], bad);
    }
  }
  return bad;
}

bool lake_partition(model& m, int con) {
  const int k = m.sed.num_sed_classes;
  // Entry 0 of lake_volume is unused, so its size less one is the number of lakes it can serve.
  const int lakes = std::min(m.num_lakes, static_cast<int>(m.lake_volume.size()) - 1);
  if (!split_classes_ready(m) || lakes < 1 || m.lake_tot_mass.rows() < con || m.lake_tot_mass.cols() < lakes ||
      m.lake_fraction_dissolved.rows() < con || m.lake_fraction_dissolved.cols() < lakes ||
      m.lake_sed_contam_conc.planes() < con || m.lake_sed_contam_conc.rows() < lakes ||
      m.lake_sed_contam_conc.cols() < k)
    return false;
  const double kd = kd_of(m, con);
  // The lakes' suspended volumes by fine class (none before the fine
  // sediment routing has sized them).
  const bool suspended = m.SS_vol_lake.rows() >= lakes;
  // With held 0 the sorption sum is 0, so each lake with water comes out wholly dissolved and its
  // sorbed concentrations are set to 0.
  const int held = suspended ? std::min(m.SS_vol_lake.cols(), m.sed.num_fine_classes) : 0;
  bool bad = false;
  for (int u = 1; u <= lakes; ++u) {
    const double W = m.lake_volume[static_cast<std::size_t>(u)];
    if (!(W > tiny)) continue;
    const double* vol = suspended ? m.SS_vol_lake[u] : nullptr;
    m.lake_fraction_dissolved[con][u] =
        split_water_sediment(m, kd, W, vol, held, m.lake_tot_mass[con][u], m.lake_sed_contam_conc[con][u], bad);
  }
  return bad;
}
