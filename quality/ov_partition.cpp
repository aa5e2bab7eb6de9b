#include "quality/ov_partition.h"

#include <algorithm>
#include <cmath>

#include "overland/cell_sums.h"
#include "run/model.h"

namespace {

constexpr double tiny = 1e-16;

}  // namespace

bool ov_lake_cell(const model& m, int cell) {
  return m.lakes_on && covers_cells(m.lake_mask, cell) && m.lake_mask[static_cast<std::size_t>(cell)] > 0;
}

double top_porosity(const model& m, int cell) {
  const std::size_t j = static_cast<std::size_t>(cell);
  if (m.multi_layer_on && covers_cells(m.soiltype, cell)) {
    const int t = m.soiltype[j];
    if (t >= 1 && static_cast<std::size_t>(t) < m.soil_type_params.size())
      return m.soil_type_params[static_cast<std::size_t>(t)].theta_s[1];
  }
  return covers_cells(m.porosity, cell) ? m.porosity[j] : 0.0;
}

top_soil top_soil_of(const model& m, int con, int cell) {
  const std::size_t j = static_cast<std::size_t>(cell);
  const double mix = m.mixing_layer_depth / 100.0;  // m
  const double phi = top_porosity(m, cell);
  // Water content of the top layer: the soil step's layer table when it
  // runs (it fills the table), else the surface moisture.
  double theta = phi;
  if (m.soil_con_trans && m.soil_layer_theta.rows() >= cell && m.soil_layer_theta.cols() >= 1) {
    theta = m.soil_layer_theta[cell][1];
  } else if (covers_cells(m.surf_moisture, cell)) {
    theta = m.surf_moisture[j];
  }
  top_soil s;
  if (m.soil_con_trans) {
    const block_2d<double>* layers = m.soil_mass.plane(con);
    if (layers != nullptr && layers->rows() >= cell && layers->cols() >= 1) s.mass = (*layers)[cell][1];
    double thick = mix;
    if (m.inf_redist_on && m.soil_layer_thick.count() >= 1) {
      thick = m.soil_layer_thick[1];
    } else if (m.multi_layer_on && covers_cells(m.soiltype, cell)) {
      const int t = m.soiltype[j];
      if (t >= 1 && static_cast<std::size_t>(t) < m.soil_type_params.size())
        thick = std::min(m.mixing_layer_depth, m.soil_type_params[static_cast<std::size_t>(t)].thickness[1]) / 100.0;
    }
    s.water_depth = theta * thick;
    const block_2d<double>& fd = m.soil_con.top_dissolved_frac;
    if (fd.rows() >= con && fd.cols() >= cell) {
      s.fd = fd[con][cell];
      return s;
    }
  } else {
    if (m.soil_init_conc.count() >= con) s.mass = m.soil_init_conc[con][cell];
    s.water_depth = theta * mix;
  }
  const double kd = m.water_soil_partition_coef.count() >= con ? m.water_soil_partition_coef[con] : 0.0;
  const double denominator = (1.0 - phi) * kd * 2650.0 / 1000.0 + theta;
  s.fd = (kd > tiny && denominator > tiny) ? theta / denominator : 1.0;
  return s;
}

bool overland_partition(model& m, int con, const block_2d<double>& susp) {
  const int n = m.num_cells;
  const int k = m.sed.num_sed_classes;
  ov_con_work& w = m.ov_con;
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
    if (!(h > tiny) || ov_lake_cell(m, j)) continue;
    const double water = area * h;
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
      if (m.sand[static_cast<std::size_t>(c)] == 0) {
        sed_conc[0] += x;
        sum += kd * x;
      }
    }
    double* frac = frac_of[j];
    double* conc = conc_of[j];
    frac[0] = 0.0;
    conc[0] = 0.0;
    for (int c = 1; c <= k; ++c) {
      const double share = m.sand[static_cast<std::size_t>(c)] == 0 ? kd * sed_conc[c] / (sum + 1.0) : 0.0;
      frac[c] = share;
      frac[0] += share;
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
