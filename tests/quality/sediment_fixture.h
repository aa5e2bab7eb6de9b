// Helpers of the erosion tests: a sediment record filled by hand for a grid
// of the overland fixture (classes of specific gravity 2.65, fall velocities
// in water at 20 degrees C, the soil's class fractions on every cell).
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "input/quality_inputs.h"
#include "run/model.h"

// A record for `cells` cells with one class per diameter (mm) and the soil
// fractions `soil` on every cell; SAND_SIZE 0.0625 mm.
inline std::unique_ptr<ov_sediment_record> sediment_record_for(int cells, const std::vector<double>& diam_mm,
                                                                 const std::vector<double>& soil, int formula) {
  auto s = std::make_unique<ov_sediment_record>();
  const int k = static_cast<int>(diam_mm.size());
  const std::size_t per_cell = static_cast<std::size_t>(cells) + 1;
  const std::size_t per_class = static_cast<std::size_t>(k) + 1;
  s->erosion_formula = formula;
  s->erosion_mode = 1;
  s->sand_size = 0.0625;
  s->water_temp = 20.0;
  s->water_viscosity = water_kinematic_viscosity(20.0);
  s->spec_grav.assign(per_class, 2.65);
  s->part_diam.assign(per_class, 0.0);
  s->fall_velocity.assign(per_class, 0.0);
  s->sed_class.assign(per_class, 0);
  for (int c = 1; c <= k; ++c) {
    const std::size_t j = static_cast<std::size_t>(c);
    s->part_diam[j] = diam_mm[j - 1];
    s->fall_velocity[j] = particle_fall_velocity(2.65, diam_mm[j - 1] / 1000.0, s->water_viscosity);
  }
  int next = 0;
  for (const bool sand : {false, true})
    for (int c = 1; c <= k; ++c)
      if ((s->part_diam[static_cast<std::size_t>(c)] >= s->sand_size) == sand)
        s->sed_class[static_cast<std::size_t>(++next)] = c;
  s->vol_sed.reset(cells, k, 4);
  s->sed_fract.reset(cells, k, 4);
  for (int i = 1; i <= cells; ++i)
    for (int c = 1; c <= k; ++c) s->sed_fract[i][c][1] = soil[static_cast<std::size_t>(c) - 1];
  for (std::vector<double>* v : {&s->qsx, &s->qsy, &s->splash_K, &s->detach_coef, &s->detach_crit, &s->detach_exp,
                                 &s->tot_sed, &s->ov_net_sed})
    v->assign(per_cell, 0.0);
  s->sed_K.assign(per_cell, 1.0);
  s->ov_qsvol.reset(cells, k);
  return s;
}

// Gives a grid of the overland fixture the record above and the model's
// sediment tables: SOIL_EROSION `formula`, no rain yet.
inline void give_sediment(model& m, const std::vector<double>& diam_mm, const std::vector<double>& soil,
                          int formula) {
  const int n = m.num_cells;
  const int k = static_cast<int>(diam_mm.size());
  m.sed.soil_erosion = 1;
  m.sed.num_sed_classes = k;
  m.sed_params = sediment_record_for(n, diam_mm, soil, formula);
  m.sed.num_fine_classes = 0;
  m.sand.assign(static_cast<std::size_t>(k) + 1, 0);
  for (int c = 1; c <= k; ++c) {
    const bool sand = m.sed_params->part_diam[static_cast<std::size_t>(c)] >= m.sed_params->sand_size;
    m.sand[static_cast<std::size_t>(c)] = sand ? 1 : 0;
    if (!sand) ++m.sed.num_fine_classes;
  }
  m.sed.num_sand_classes = k - m.sed.num_fine_classes;
  m.ov_sed_vol_eroded.reset(n, k);
  m.ov_sed_vol_deposited.reset(n, k);
  m.channel_cells.assign(static_cast<std::size_t>(n) + 1, 0);
  m.rain_rate.assign(static_cast<std::size_t>(n) + 1, 0.0);
}

// Sum over the cells of one slot of one class.
inline double slot_total(const model& m, int c, int slot) {
  double v = 0.0;
  for (int i = 1; i <= m.num_cells; ++i) v += m.sed_params->vol_sed[i][c][slot];
  return v;
}
