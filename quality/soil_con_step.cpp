#include "quality/soil_con_step.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/arrays.h"
#include "core/block_loop.h"
#include "core/errors.h"
#include "overland/cell_sums.h"
#include "overland/soil_moisture.h"
#include "quality/ov_partition.h"
#include "quality/quality_steps.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

constexpr double tiny = 1e-16;
constexpr double seconds_per_day = 86400.0;
constexpr double soil_particle_density = 2650.0;  // kg/m3
constexpr double soil_specific_gravity = 2.65;
constexpr int max_layers = 3;

// Slots of the per-block step sums.
enum step_slot { s_uptake, s_infil, s_leach, s_gw_in, s_exch_out, s_exch_in, s_sed, s_exfil, s_count };

std::size_t at(int i) { return static_cast<std::size_t>(i); }

double cell_value(const std::vector<double>& v, int cell) {
  return covers_cells(v, cell) ? v[at(cell)] : 0.0;
}

// What a constituent layer stands for in the bucket model: the mixing layer
// at the top, the rest of the top soil layer, or the soil-moisture layer.
enum class layer_kind { mixing, top_rest, moist };

layer_kind kind_of(int layer, int layers, const soil_layer_depths& d) {
  if (layer <= 1) return layer_kind::mixing;
  if (layer == 2 && (layers == 3 || d.top - d.mixing > tiny)) return layer_kind::top_rest;
  return layer_kind::moist;
}

// Water content of one layer of thickness t (m) from the water held in the
// top bucket (w1) and the soil-moisture bucket (w2), cm, with porosity phi
// and the water table z metres below the ground: the bucket's water spread
// over the part of the layer above the water table, saturated below it.
double column_moisture(double w1, double w2, const soil_layer_depths& d, double t, double phi, double z,
                       layer_kind kind) {
  if (z <= tiny) return phi;
  const double mix = d.mixing / 100.0;
  const double top = d.top / 100.0;
  const double moist = d.moist / 100.0;
  const double top_share = d.top > tiny ? w1 / d.top : 0.0;  // top bucket water per cm of soil
  switch (kind) {
    case layer_kind::mixing: {
      if (!(mix > tiny)) return 0.0;
      const double w = d.mixing * top_share / 100.0;
      return z < mix ? (w + (mix - z) * phi) / mix : w / mix;
    }
    case layer_kind::top_rest: {
      if (!(t > tiny)) return 0.0;
      const double w = (d.top - d.mixing) * top_share / 100.0;
      if (z < mix) return phi;
      return z < top ? (w + (top - z) * phi) / t : w / t;
    }
    case layer_kind::moist:
      break;
  }
  if (!(t > tiny)) return 0.0;
  const double w = w2 / 100.0;
  if (z < top) return phi;
  return z < moist ? (w + (moist - z) * phi) / t : w / t;
}

// Depth (m) from the ground to the water table; `none` without WATER_TABLE.
double water_table_depth(const model& m, int cell, double none) {
  if (!m.water_table_on || !covers_cells(m.elev, cell) || !covers_cells(m.elevgw, cell)) return none;
  return m.elev[at(cell)] - m.elevgw[at(cell)];
}

const soil_type_record* soil_type_of(const model& m, int cell) {
  if (!covers_cells(m.soiltype, cell)) return nullptr;
  const int t = m.soiltype[at(cell)];
  if (t < 1 || at(t) >= m.soil_type_params.size()) return nullptr;
  return &m.soil_type_params[at(t)];
}

// The layered scheme's layer depths of a soil type: three layers when the
// mixing depth lies inside the first soil layer, else two (the mixing layer
// is the first soil layer).
soil_layer_depths layered_depths(const model& m, const soil_type_record& r, int& layers) {
  const double d1 = r.thickness[1];
  const double d2 = r.thickness[2];
  const double mix = m.mixing_layer_depth;
  layers = (mix > tiny && mix < d1) ? 3 : 2;
  return {layers == 3 ? mix : d1, d1, d1 + d2};
}

// Water below a bucket since the step last took it (cm); a record that
// started again counts from its new start.
double drained_since(const std::vector<double>& record, const std::vector<double>& taken, int cell) {
  if (!covers_cells(record, cell) || !covers_cells(taken, cell)) return 0.0;
  const double now = record[at(cell)];
  const double d = now - taken[at(cell)];
  return d < 0.0 ? now : d;
}

// Cell j's constituent layers under the run's soil-water scheme: their
// number, and per layer 1..n the thickness (m), the water content and the
// saturated water content.
int cell_layers(const model& m, int j, double* thick, double* theta, double* phi) {
  int n = 0;
  const double porosity = top_porosity(m, j);
  if (m.inf_redist_on) {
    n = std::min(m.num_soil_con_layers, m.soil_layer_thick.count());
    for (int k = 1; k <= n; ++k) {
      thick[k] = m.soil_layer_thick[k];
      theta[k] = layer_moisture(m, j, k, n);
      phi[k] = porosity;
    }
  } else if (!m.green_ampt_on && m.multi_layer_on) {
    if (const soil_type_record* r = soil_type_of(m, j)) {
      const soil_layer_depths d = layered_depths(m, *r, n);
      const double bottoms[max_layers + 1] = {0.0, d.mixing, d.top, d.moist};
      for (int k = 1; k <= n; ++k) {
        const double upper = n == 3 ? bottoms[k - 1] : (k == 1 ? 0.0 : d.top);
        const double lower = n == 3 ? bottoms[k] : (k == 1 ? d.top : d.moist);
        thick[k] = (lower - upper) / 100.0;
        theta[k] = layered_moisture(m, j, d, *r, k, n);
        phi[k] = kind_of(k, n, d) == layer_kind::moist ? r->theta_s[2] : r->theta_s[1];
      }
    }
  } else if (m.soil_layer_thick.count() >= 1) {
    n = 1;
    thick[1] = m.soil_layer_thick[1];
    theta[1] = cell_value(m.surf_moisture, j);
    phi[1] = porosity;
  }
  return n;
}

// Builds cell j's row of the layer table: layer count, thickness, water and
// saturated contents, and the water crossing each interface. Returns 1 when
// a water content is above 1.
int build_cell_layers(model& m, int j) {
  soil_con_work& w = m.soil_con;
  const int cols = std::min({m.soil_layer_theta.cols(), m.soil_layer_thetas.cols(), w.layer_thick.cols()});
  double thick[max_layers + 1] = {0.0, 0.0, 0.0, 0.0};
  double theta[max_layers + 1] = {0.0, 0.0, 0.0, 0.0};
  double phi[max_layers + 1] = {0.0, 0.0, 0.0, 0.0};
  const int n = std::min(cell_layers(m, j, thick, theta, phi), cols);
  w.layer_count[at(j)] = n;
  int above_one = 0;
  for (int k = 1; k <= n; ++k) {
    w.layer_thick[j][k] = thick[k];
    m.soil_layer_theta[j][k] = theta[k];
    m.soil_layer_thetas[j][k] = phi[k];
    if (theta[k] > 1.0) above_one = 1;
  }

  double* flux = w.water_flux[j];
  for (int k = 0; k <= max_layers; ++k) flux[k] = 0.0;
  if (n < 1) return above_one;
  if (m.water_table_on && covers_cells(m.yes_exfil, j) && m.yes_exfil[at(j)] == 1) {
    // The water table at the surface: the exfiltrated water rises through
    // every layer.
    const double area = m.grid_size * m.grid_size;
    const double up = area > 0.0 ? cell_value(m.soil_exchange_vol, j) / area : 0.0;
    for (int k = 0; k <= n; ++k) flux[k] = -up;
    return above_one;
  }
  const double p1 = drained_since(m.top_perc_cum, w.top_perc_taken, j) / 100.0;
  const double p2 = drained_since(m.deep_perc_cum, w.deep_perc_taken, j) / 100.0;
  if (n == 1) {
    flux[1] = p2;
  } else if (n == 2) {
    flux[1] = (m.inf_redist_on && !(m.soil_moist_depth - m.mixing_layer_depth > tiny)) ? 0.0 : p1;
    flux[2] = p2;
  } else {
    flux[1] = flux[2] = p1;
    flux[3] = p2;
  }
  return above_one;
}

// Concentration (mg/kg) of a layer of thickness t and porosity phi holding
// `mass` g under a cell of `area` m2.
double layer_concentration(double mass, double phi, double t, double area) {
  const double soil = (1.0 - phi) * t;
  if (!(soil > tiny) || !(area > 0.0)) return 0.0;
  return mass / (soil * soil_specific_gravity * 1000.0 * area) * 1000.0;
}

// Cells whose soil the balance leaves alone: cells of an overland lake, and
// cells of a channel lake unless the lake's extent marks them as flooded.
bool balance_skips(const model& m, int j) {
  const std::size_t k = at(j);
  if (m.overland_lake_map_on && covers_cells(m.oland_lake_new, j) && m.oland_lake_new[k] > 0) return true;
  if (!m.lakes_on) return false;
  const int flooded = covers_cells(m.new_flooded_grid, j) ? m.new_flooded_grid[k] : 0;
  if (flooded == -1) return true;
  return covers_cells(m.lake_mask, j) && m.lake_mask[k] > 0 && flooded != 1;
}

// The step's tables hold the run's constituents and cells.
bool work_ready(const model& m) {
  const soil_con_work& w = m.soil_con;
  const int n = m.num_cells;
  const int nc = m.num_contam;
  return n > 0 && nc > 0 && m.soil_mass.count() >= nc && m.soil_conc.count() >= nc &&
         covers(w.top_dissolved_frac, nc, n) && covers(w.infil_mass, nc, n) &&
         covers(w.exch_mass, nc, n) && covers_cells(w.layer_count, n) && covers(w.layer_thick, n, 1) &&
         covers(w.water_flux, n, max_layers) && covers(w.layer_dissolved, n, 1) &&
         covers(m.soil_layer_theta, n, 1) && covers(m.soil_layer_thetas, n, 1) &&
         w.block_sums.size() >= s_count * loop_blocks(n) && w.exch_out_dmt.size() > at(nc) &&
         w.exch_in_dmt.size() > at(nc) && w.exfil_dmt.size() > at(nc) && m.constituent_type.count() >= nc &&
         m.soil_uptake_dmt.count() >= nc && m.SOIL_UPTAKE_MASS.count() >= nc &&
         m.water_soil_partition_coef.count() >= nc && m.contam_uptake.count() >= nc &&
         m.contam_uptake.row_len() >= n;
}

// Adds a step amount (g) to an event and a run total (kg) and clears it.
void book(double& step, double& event_total, double& run_total) {
  event_total += step / 1000.0;
  run_total += step / 1000.0;
  step = 0.0;
}

}  // namespace

double soil_dissolved_fraction(double theta, double phi, double kd) {
  const double denominator = (1.0 - phi) * kd * soil_particle_density / 1000.0 + theta;
  return denominator > tiny ? theta / denominator : 1.0;
}

double layer_moisture(const model& m, int cell, int layer, int layers) {
  const soil_layer_depths d{m.mixing_layer_depth, m.top_layer_depth, m.soil_moist_depth};
  const double t = (layer >= 1 && layer <= m.soil_layer_thick.count()) ? m.soil_layer_thick[layer] : 0.0;
  const double z = water_table_depth(m, cell, (d.moist + 1.0) / 100.0);
  return column_moisture(cell_value(m.sm_storage_1, cell), cell_value(m.sm_storage_2, cell), d, t,
                         cell_value(m.porosity, cell), z, kind_of(layer, layers, d));
}

double layered_moisture(const model& m, int cell, const soil_layer_depths& d, const soil_type_record& r, int layer,
                        int layers) {
  const layer_kind kind = kind_of(layer, layers, d);
  const double z = water_table_depth(m, cell, (d.moist + 1.0) / 100.0);
  double t = 0.0;
  switch (kind) {
    case layer_kind::mixing: t = d.mixing / 100.0; break;
    case layer_kind::top_rest: t = (d.top - d.mixing) / 100.0; break;
    case layer_kind::moist: t = (d.moist - d.top) / 100.0; break;
  }
  const bool moist = kind == layer_kind::moist;
  const double phi = moist ? r.theta_s[2] : r.theta_s[1];
  // A bucket without soil (the buckets not set up, or the water table
  // standing at its top) tells nothing about the layer above the water
  // table: the soil type's initial water content stands for it.
  const bucket_depths b = cell_bucket_depths(m, cell);
  const double layer_top = (kind == layer_kind::mixing ? 0.0 : kind == layer_kind::top_rest ? d.mixing : d.top) / 100.0;
  if (z > layer_top && !((moist ? b.lower : b.upper) > tiny)) return moist ? r.theta_init[2] : r.theta_init[1];
  return column_moisture(cell_value(m.sm_storage_1, cell), cell_value(m.sm_storage_2, cell), d, t, phi, z, kind);
}

double soil_top_layer_thickness(const model& m, int cell) {
  if (m.green_ampt_on || m.inf_redist_on || !m.multi_layer_on)
    return m.soil_layer_thick.count() >= 1 ? m.soil_layer_thick[1] : m.mixing_layer_depth / 100.0;
  const soil_type_record* r = soil_type_of(m, cell);
  if (r == nullptr) return 0.0;
  int layers = 0;
  const soil_layer_depths d = layered_depths(m, *r, layers);
  return (layers == 3 ? d.mixing : d.top) / 100.0;
}

void layer_moisture_all(model& m) {
  if (!m.soil_con_trans) return;
  const int n = m.num_cells;
  const int cols = std::min(m.soil_layer_theta.cols(), max_layers);
  if (n < 1 || cols < 1 || m.soil_layer_theta.rows() < n) return;
  model* const mp = &m;
  const int above_one = block_loop(n, nullptr, 0, nullptr, [=](int lo, int hi, double*) {
    int flags = 0;
    for (int j = lo; j <= hi; ++j) {
      double thick[max_layers + 1] = {0.0, 0.0, 0.0, 0.0};
      double theta[max_layers + 1] = {0.0, 0.0, 0.0, 0.0};
      double phi[max_layers + 1] = {0.0, 0.0, 0.0, 0.0};
      const int layers = std::min(cell_layers(*mp, j, thick, theta, phi), cols);
      for (int k = 1; k <= layers; ++k) {
        mp->soil_layer_theta[j][k] = theta[k];
        if (theta[k] > 1.0) flags = 1;
      }
    }
    return flags;
  });
  if (above_one) write_console(m, quiet_rule::driver, "oy\n");
}

void size_soil_con_work(model& m) {
  if (!m.soil_con_trans) return;
  const int n = m.num_cells;
  const int nc = m.num_contam;
  if (n <= 0 || nc <= 0) return;
  soil_con_work& w = m.soil_con;
  if (!alloc_2d_double_named(nc, n, w.top_dissolved_frac, "top_dissolved_frac") ||
      !alloc_2d_double_named(nc, n, w.infil_mass, "soil_infil_mass") ||
      !alloc_2d_double_named(nc, n, w.exch_mass, "soil_exch_mass") ||
      !alloc_2d_double_named(n, max_layers, w.layer_thick, "soil_layer_thickness") ||
      !alloc_2d_double_named(n, max_layers, w.layer_dissolved, "soil_layer_dissolved") ||
      !alloc_2d_double_named(n, max_layers, w.water_flux, "soil_layer_water_flux") ||
      !alloc_1d_int(w.layer_count, n, "soil_layer_count") ||
      !alloc_1d_double(w.top_perc_taken, n, "top_perc_taken") ||
      !alloc_1d_double(w.deep_perc_taken, n, "deep_perc_taken") ||
      !alloc_1d_double(w.exch_out_dmt, nc, "soil_exch_out_dmt") ||
      !alloc_1d_double(w.exch_in_dmt, nc, "soil_exch_in_dmt") || !alloc_1d_double(w.exfil_dmt, nc, "soil_exfil_dmt"))
    return;
  if (!covers_cells(m.soil_exchange_vol, n) && !alloc_1d_double(m.soil_exchange_vol, n, "soil_exchange_vol")) return;
  guarded_allocation("soil_con_block_sums",
                     [&] { w.block_sums.assign(s_count * std::max<std::size_t>(loop_blocks(n), 1), 0.0); });
}

void soil_layer_uptake(model& m, int i, double dt) {
  if (!work_ready(m) || i < 1 || i > m.num_contam) return;
  const int n = m.num_cells;
  const bool contaminant = m.constituent_type[i] == 1;
  const bool fixed = m.soil_static_conc != 0;
  const double kd = m.water_soil_partition_coef[i];
  const double area = m.grid_size * m.grid_size;
  model* const mp = &m;
  double uptake = 0.0;
  block_loop(n, m.soil_con.block_sums.data(), 1, &uptake, [=](int lo, int hi, double* part) {
    soil_con_work& w = mp->soil_con;
    block_2d<double>& mass = mp->soil_mass[i];
    block_2d<double>& conc = mp->soil_conc[i];
    const double* rate = mp->contam_uptake[i];
    double taken = 0.0;
    for (int j = lo; j <= hi; ++j) {
      const int layers = w.layer_count[at(j)];
      for (int k = 1; k <= layers; ++k) {
        const double phi = mp->soil_layer_thetas[j][k];
        const double fd = contaminant ? soil_dissolved_fraction(mp->soil_layer_theta[j][k], phi, kd) : 1.0;
        w.layer_dissolved[j][k] = fd;
        if (!contaminant) continue;
        const double available = fd * std::max(mass[j][k], 0.0);
        const double u = std::clamp(available * rate[j] * dt, 0.0, available);
        if (!fixed) {
          mass[j][k] -= u;
          conc[j][k] = layer_concentration(mass[j][k], phi, w.layer_thick[j][k], area);
        }
        taken += u;
      }
      w.top_dissolved_frac[i][j] = layers >= 1 ? w.layer_dissolved[j][1] : 1.0;
    }
    part[0] = taken;
    return 0;
  });
  m.soil_uptake_dmt[i] += uptake;
}

void soil_layer_balance(model& m, int i) {
  if (!work_ready(m) || i < 1 || i > m.num_contam) return;
  const int n = m.num_cells;
  const bool contaminant = m.constituent_type[i] == 1;
  const bool fixed = m.soil_static_conc != 0;
  const double area = m.grid_size * m.grid_size;
  const bool sediment =
      m.sediment_contam && m.soil_sed_contam_mass.count() >= i && m.soil_sed_contam_mass.row_len() >= n;
  const bool gw = m.gw_conc.count() >= i && m.gw_conc.row_len() >= n;
  const bool surface_conc = m.contam_conc.count() >= i && m.contam_conc.row_len() >= n &&
                            m.contam_mass.count() >= i && m.contam_mass.row_len() >= n;
  const bool surface_books = m.ov_exchange_mass.count() >= i && m.ov_exchange_mass.row_len() >= n;
  model* const mp = &m;
  double sums[s_count] = {};
  block_loop(n, m.soil_con.block_sums.data(), s_count, sums, [=](int lo, int hi, double* part) {
    soil_con_work& w = mp->soil_con;
    block_2d<double>& mass = mp->soil_mass[i];
    block_2d<double>& conc = mp->soil_conc[i];
    for (int s = 0; s < s_count; ++s) part[s] = 0.0;
    for (int j = lo; j <= hi; ++j) {
      const int layers = w.layer_count[at(j)];
      if (layers >= 1 && !balance_skips(*mp, j)) {
        // 3. Sorbed mass eroded from or deposited on the top layer.
        if (sediment) {
          double& s = mp->soil_sed_contam_mass[i][j];
          if (std::fabs(s) > tiny) {
            const double before = mass[j][1];
            mass[j][1] += s;
            if (mass[j][1] < -tiny) mass[j][1] = 0.0;
            part[s_sed] += mass[j][1] - before;  // what the layer really gained or lost
          }
          s = 0.0;
        }
        // 4, 5. Water and dissolved mass through each interface (downward
        // positive), carried with the concentration of the water it leaves.
        // A layer gives at most its dissolved mass.
        double moved[max_layers + 1] = {0.0, 0.0, 0.0, 0.0};
        if (contaminant) {
          const double* flux = w.water_flux[j];
          auto layer_out = [&](int k, double q) {
            const double water = w.layer_thick[j][k] * mp->soil_layer_theta[j][k];
            if (!(water > tiny)) return 0.0;
            const double dissolved = std::max(mass[j][k], 0.0) * w.layer_dissolved[j][k];
            return dissolved * std::min(std::fabs(q) / water, 1.0);
          };
          for (int k = 0; k <= layers; ++k) {
            const double q = flux[k];
            if (q > 0.0) {
              if (k >= 1) {
                moved[k] = layer_out(k, q);
              } else if (surface_conc) {
                moved[k] = std::min(mp->contam_conc[i][j] * q * area, std::max(mp->contam_mass[i][j], 0.0));
              }
            } else if (q < 0.0) {
              if (k < layers)
                moved[k] = -layer_out(k + 1, q);
              else if (gw)
                moved[k] = mp->gw_conc[i][j] * q * area;
            }
          }
          if (surface_books) mp->ov_exchange_mass[i][j] -= moved[0];
          part[s_exfil] -= moved[0];
        }
        // 6. The bottom flux: leaching or inflow from the groundwater.
        if (moved[layers] >= 0.0)
          part[s_leach] += moved[layers];
        else
          part[s_gw_in] -= moved[layers];
        // 7. The exchange and infiltration the overland steps handed over.
        double& exchanged = w.exch_mass[i][j];
        double& infiltrated = w.infil_mass[i][j];
        if (exchanged >= 0.0)
          part[s_exch_out] += exchanged;
        else
          part[s_exch_in] -= exchanged;
        part[s_infil] += infiltrated;
        if (!fixed) {
          mass[j][1] += infiltrated - exchanged;
          for (int k = 1; k <= layers; ++k) {
            mass[j][k] += moved[k - 1] - moved[k];
            conc[j][k] = layer_concentration(mass[j][k], mp->soil_layer_thetas[j][k], w.layer_thick[j][k], area);
          }
        }
        exchanged = 0.0;
        infiltrated = 0.0;
      }
      // The cell's total over its layers.
      double total = 0.0;
      for (int k = 1; k <= layers; ++k) {
        if (mass[j][k] < 0.0) mass[j][k] = 0.0;
        total += mass[j][k];
      }
      mass[j][0] = total;
    }
    return 0;
  });

  m.soil_infil_dmt[i] += sums[s_infil];
  m.soil_leach_dmt[i] += sums[s_leach];
  m.soil_gw_in_dmt[i] += sums[s_gw_in];
  m.soil_sed_dmt[i] += sums[s_sed];
  soil_con_work& w = m.soil_con;
  w.exch_out_dmt[at(i)] += sums[s_exch_out];
  w.exch_in_dmt[at(i)] += sums[s_exch_in];
  w.exfil_dmt[at(i)] += sums[s_exfil];

  book(m.soil_uptake_dmt[i], m.event_soil_uptake_mass[i], m.SOIL_UPTAKE_MASS[i]);
  book(m.soil_infil_dmt[i], m.event_soil_infil_mass[i], m.SOIL_INFIL_MASS[i]);
  book(m.soil_leach_dmt[i], m.event_soil_leach_mass[i], m.SOIL_LEACH_MASS[i]);
  book(m.soil_gw_in_dmt[i], m.event_soil_gw_in_mass[i], m.SOIL_GW_IN_MASS[i]);
  book(m.soil_sed_dmt[i], m.event_soil_sed_mass[i], m.SOIL_SED_MASS[i]);
  book(w.exch_out_dmt[at(i)], m.event_soil_exch_out_mass[i], m.SOIL_EXCH_OUT_MASS[i]);
  book(w.exch_in_dmt[at(i)], m.event_soil_exch_in_mass[i], m.SOIL_EXCH_IN_MASS[i]);
  book(w.exfil_dmt[at(i)], m.event_soil_exfil_mass[i], m.SOIL_EXFIL_MASS[i]);
}

void soil_constituent_step(model& m) {
  if (!m.soil_con_trans || !m.ov_con_trans) return;
  if (!(m.step_days > std::fabs(m.con_next_times[0] - m.current_time))) return;
  const double last = m.con_last_times[0];
  const double dt =
      (last > 0.0 && last < m.current_time) ? (m.current_time - last) * seconds_per_day : m.con_step_seconds;
  if (work_ready(m)) {
    const int n = m.num_cells;
    soil_con_work& w = m.soil_con;
    model* const mp = &m;
    const int above_one = block_loop(n, nullptr, 0, nullptr, [=](int lo, int hi, double*) {
      int flags = 0;
      for (int j = lo; j <= hi; ++j) flags |= build_cell_layers(*mp, j);
      return flags;
    });
    if (above_one) write_console(m, quiet_rule::driver, "oy\n");
    for (int i = 1; i <= m.num_contam; ++i) {
      soil_layer_uptake(m, i, dt);
      soil_layer_balance(m, i);
    }
    // 8. The drainage and exfiltration the layers have carried are taken.
    for (int j = 1; j <= n; ++j) {
      if (covers_cells(m.top_perc_cum, j)) w.top_perc_taken[at(j)] = m.top_perc_cum[at(j)];
      if (covers_cells(m.deep_perc_cum, j)) w.deep_perc_taken[at(j)] = m.deep_perc_cum[at(j)];
      if (covers_cells(m.soil_exchange_vol, j)) m.soil_exchange_vol[at(j)] = 0.0;
    }
  }
  m.con_last_times[0] = m.current_time;
  m.con_next_times[0] = m.current_time + (m.con_step_days > 0.0 ? m.con_step_days : m.dt_days);
}
