// The constituent state of the overland surface and the soil layers before
// the first time step: the constituent soil layers, per-second rate
// constants, the initial dissolved mass on the surface and the initial
// sorbed mass in the top soil layer, with the run totals the mass balance
// starts from.

#include <cstdio>
#include <string>

#include "core/arrays.h"
#include "core/errors.h"
#include "overland/open_share.h"
#include "run/model.h"
#include "core/text_format.h"
#include "input/input_steps.h"
#include "quality/nsm_setup.h"
#include "quality/ov_partition.h"
#include "quality/ov_con_work.h"
#include "quality/soil_con_step.h"

namespace {

// Thickness and bottom of the constituent soil layers, in metres.
void set_layer_geometry(model& m) {
  checked_array<double>& thick = m.soil_layer_thick;
  checked_array<double>& bottom = m.soil_layer_bottom;
  auto size_to = [](checked_array<double>& a, int n) {
    a.release();
    grow_ptr_array(a, n);
  };
  if (m.inf_redist_on) {
    size_to(thick, 3);
    size_to(bottom, 3);
    thick[1] = m.mixing_layer_depth / 100.0;
    if (m.num_soil_con_layers == 2) {
      thick[2] = (m.soil_moist_depth - m.mixing_layer_depth) / 100.0;
    } else if (m.num_soil_con_layers == 3) {
      thick[2] = (m.top_layer_depth - m.mixing_layer_depth) / 100.0;
      thick[3] = (m.soil_moist_depth - m.top_layer_depth) / 100.0;
    }
    bottom[1] = thick[1];
    for (int k = 2; k <= 3; ++k) bottom[k] = bottom[k - 1] + thick[k];
  } else if (m.multi_layer_on && !m.green_ampt_on) {
    size_to(thick, 3);
    size_to(bottom, 3);
  } else {
    // Green-Ampt, or neither soil-water scheme: one mixing layer.
    size_to(thick, 1);
    size_to(bottom, 1);
    thick[1] = m.mixing_layer_depth / 100.0;
    bottom[1] = thick[1];
  }
}

}  // namespace

void init_soil_constituent_mass(model& m) {
  if (!m.ov_con_trans) return;
  set_layer_geometry(m);
  if (global_error.fatal) return;

  const int n = m.num_cells;
  const double area = m.grid_size * m.grid_size;
  const bool soil_layers = m.soil_con_trans != 0;
  const bool multi = m.multi_layer_on != 0;
  // The layered soil and the Richards columns give each cell's porosity
  // with its soil type (the first layer's saturated water content).
  const bool porosity_of_type = multi || m.richards_on != 0;
  if (soil_layers && !porosity_of_type && m.porosity.size() < static_cast<std::size_t>(n) + 1) {
    raise_own_message(
        "Error: the SOIL_CON_TRANS card (soil constituent transport) needs the soil porosity of every cell: give "
        "the POROSITY card (with a map file, or alone with the MAPPING_TABLE's GREEN_AMPT_INFILTRATION table) "
        "with GREEN_AMPT or INF_REDIST.\n");
    return;
  }
  const double top_thickness = m.soil_layer_thick.count() >= 1 ? m.soil_layer_thick[1] : 0.0;
  const bool in_lakes = m.lakes_on && m.lake_mask.size() >= static_cast<std::size_t>(n) + 1;

  for (int i = 1; i <= m.num_contam; ++i) {
    m.OV_MASS_INIT[i] = 0.0;
    m.OV_LAND_MASS_INIT[i] = 0.0;
    const int type = m.constituent_type[i];
    for (int j = 1; j <= n; ++j) {
      const std::size_t cj = static_cast<std::size_t>(j);
      if (type == 1) {
        m.contam_decay[i][j] /= 86400.0;  // per day to per second
        m.contam_uptake[i][j] /= 86400.0;
        if (soil_layers) m.soil_decay[i][j] = m.contam_decay[i][j];
      }
      m.soil_init_conc[i][j] *= 1000.0;
      if (m.ov_depth[cj] > 1e-16) {
        m.contam_mass[i][j] = m.ov_depth[cj] * m.contam_conc[i][j] * area * open_share(m, j);
      } else {
        m.contam_mass[i][j] = 0.0;
        m.contam_conc[i][j] = 0.0;
      }
      if (in_lakes && m.lake_mask[cj] != 0) {
        m.contam_mass[i][j] = 0.0;
        m.contam_conc[i][j] = 0.0;
      } else {
        m.OV_MASS_INIT[i] += m.contam_mass[i][j] / 1000.0;
      }
      if (type != 2 && type != 3 && soil_layers) {
        block_2d<double>& conc = m.soil_conc[i];
        block_2d<double>& mass = m.soil_mass[i];
        for (int k = 1; k <= m.num_soil_con_layers && k <= conc.cols(); ++k) {
          conc[j][k] = 0.0;
          mass[j][k] = 0.0;
        }
        const double c = m.soil_init_conc[i][j] / 1000.0;
        conc[j][1] = c;
        double soil_mass = 0.0;
        if (multi) {
          const int t = m.soiltype[cj];
          if (t < 1 || static_cast<std::size_t>(t) >= m.soil_type_params.size()) {
            raise_own_message(
                format_text("Error: cell %d has soil type %d, which the layered soil table does not define.\n", j, t));
            return;
          }
          const soil_type_record& r = m.soil_type_params[static_cast<std::size_t>(t)];
          const double first = r.thickness[1];  // cm
          const double d = (m.mixing_layer_depth > 1e-16 && m.mixing_layer_depth < first)
                               ? m.mixing_layer_depth / 100.0
                               : first / 100.0;
          soil_mass = (1.0 - r.theta_s[1]) * d * c * area * 2.65;
        } else {
          soil_mass = c * top_thickness * area * 2.65 * (1.0 - top_porosity(m, j));
        }
        m.soil_init_conc[i][j] = soil_mass;
        mass[j][1] = soil_mass;
      }
      m.OV_LAND_MASS_INIT[i] += m.soil_init_conc[i][j] / 1000.0;
      m.GLOBAL_MASS_INIT[i] += (m.contam_mass[i][j] + m.soil_init_conc[i][j]) / 1000.0;
    }
    // A nutrient pool's content starts its soil books (not the watershed's
    // books of the water species at the same list position).
    if (soil_layers) m.OV_LAND_MASS_INIT[i] += nsm_pool_content(m, i) / 1000.0;
  }
  size_soil_con_work(m);
  if (global_error.fatal) return;
  // The overland constituent steps' work state, from the first masses.
  size_ov_con_work(m);
}
