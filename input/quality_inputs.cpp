/*
 * Checks the water-quality and sediment card values, opens the sediment files, and turns the
 * mapping table's sediment, erosion and contaminant blocks into per-class and per-cell arrays of
 * the model. The constituents form one numbered list whose length is m.num_contam, and sediment
 * classes, contaminants and nutrient species are all appended to it through add_constituents. The
 * sediment tables are read before the contaminants, because they can switch overland transport on
 * and put their classes first in the list. The soil layer count must be set before constituents
 * are added with soil transport on. A step that fails leaves an error and returns early, so
 * callers look at the global error record before going on.
 */
#include "input/quality_inputs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/errors.h"
#include "run/messages.h"
#include "run/model.h"
#include "core/text_format.h"
#include "input/grid_map.h"
#include "input/grid_readers.h"
#include "input/mapping_table.h"
#include "input/soil_params.h"
#include "input/surface_maps.h"
#include "input/table_blocks.h"
#include "quality/nsm.h"
#include "quality/nsm_setup.h"

namespace {

// Every per-constituent total of the overland mass balance.
std::vector<checked_array<double>*> constituent_totals(model& m) {
  // The pointers lead into m itself, so add_constituents can grow all of these arrays in one loop.
  // They share one constituent index across overland, soil, channel and lake totals. A new
  // per-constituent total has to be listed here, or it stays short and an index taken from
  // num_contam runs past its end.
  return {&m.precip_conc,         &m.OV_MASS_INIT,         &m.OV_MASS_FINAL,        &m.OV_MASS_OUT,
          &m.OV_QLAT_MASS,        &m.OV_MASS_DECAY,        &m.OV_POINT_MASS,        &m.OV_EXFIL_MASS,
          &m.OV_PRECIP_MASS,      &m.OV_INFIL_MASS,        &m.OV_MASS_ERROR,        &m.OV_LAND_MASS,
          &m.OV_LAND_MASS_INIT,   &m.OV_LAND_MASS_FINAL,   &m.OV_UPTAKE_MASS,       &m.event_ov_mass_init,
          &m.event_ov_decay_mass, &m.event_ov_uptake_mass, &m.event_ov_infil_mass,  &m.event_ov_exfil_mass,
          &m.event_ov_qlat_mass,  &m.event_ov_mass_out,    &m.event_ov_point_mass,  &m.event_ov_precip_mass,
          &m.event_ov_land_mass,  &m.event_ov_neg_mass,    &m.ov_out_dmt,           &m.ov_point_dmt,
          &m.ov_decay_dmt,        &m.ov_infil_dmt,         &m.ov_uptake_dmt,
          &m.ov_nsm_dmt,          &m.ov_nsm_dmt_in,        &m.ov_nsm_dmt_out,       &m.ov_precip_dmt,
          &m.ov_exit_mass,        &m.GLOBAL_MASS_CON_ERROR, &m.GLOBAL_MASS_DECAY,   &m.GLOBAL_MASS_INIT,
          &m.GLOBAL_MASS_FINAL,   &m.GLOBAL_POINT_SOURCE,  &m.GLOBAL_MASS_OUT,      &m.GLOBAL_GW_MASS,
          &m.water_soil_partition_coef,
          &m.OV_SED_SOURCE_MASS,  &m.OV_SED_CONTAM_OUT,    &m.event_ov_sed_source_mass, &m.event_ov_sed_contam_out,
          &m.event_ov_mass_final, &m.event_ov_attached_final, &m.event_ov_land_mass_final, &m.ov_sed_source_dmt,
          &m.SOIL_MASS_FINAL,     &m.SOIL_INFIL_MASS,      &m.SOIL_LEACH_MASS,      &m.SOIL_GW_IN_MASS,
          &m.SOIL_EXFIL_MASS,     &m.SOIL_DECAY_MASS,      &m.SOIL_UPTAKE_MASS,     &m.SOIL_EXCH_OUT_MASS,
          &m.SOIL_EXCH_IN_MASS,   &m.SOIL_SED_MASS,        &m.SOIL_MASS_ERROR,      &m.event_soil_mass_init,
          &m.event_soil_mass_final, &m.event_soil_infil_mass, &m.event_soil_leach_mass, &m.event_soil_gw_in_mass,
          &m.event_soil_exfil_mass, &m.event_soil_decay_mass, &m.event_soil_uptake_mass, &m.event_soil_exch_out_mass,
          &m.event_soil_exch_in_mass, &m.event_soil_sed_mass, &m.soil_infil_dmt,       &m.soil_leach_dmt,
          &m.soil_gw_in_dmt,      &m.soil_uptake_dmt,      &m.soil_sed_dmt,
          &m.event_chan_mass_out, &m.CHAN_MASS_OUT, &m.event_chan_point_mass, &m.CHAN_POINT_MASS,
          &m.event_chan_point_loss, &m.CHAN_POINT_LOSS, &m.event_chan_attached_point_loss, &m.CHAN_ATTACHED_POINT_LOSS,
          &m.event_chan_decay_mass, &m.CHAN_MASS_DECAY, &m.event_chan_qlat_mass, &m.CHAN_QLAT_MASS,
          &m.event_chan_gw_mass, &m.CHAN_GW_MASS, &m.event_chan_nsm_source_mass, &m.CHAN_NSM_SOURCE_MASS,
          &m.GLOBAL_NSM_SOURCE_MASS, &m.event_chan_nsm_sink_mass, &m.CHAN_NSM_SINK_MASS, &m.GLOBAL_NSM_SINK_MASS,
          &m.event_chan_sed_source_mass, &m.CHAN_SED_SOURCE_MASS, &m.event_lake_chan_inflow_mass,
          &m.LAKE_CHAN_INFLOW_MASS, &m.event_lake_chan_outflow_mass, &m.LAKE_CHAN_OUTFLOW_MASS,
          &m.event_lake_point_mass, &m.LAKE_POINT_MASS, &m.event_lake_decay_mass, &m.LAKE_DECAY_MASS,
          &m.event_lake_gw_mass, &m.LAKE_GW_MASS, &m.event_lake_precip_mass, &m.LAKE_PRECIP_MASS,
          &m.GLOBAL_PRECIP_MASS, &m.event_lake_exchange_mass, &m.LAKE_EXCHANGE_MASS, &m.event_lake_ov_inflow_mass,
          &m.LAKE_OV_INFLOW_MASS, &m.event_lake_ov_in_transit, &m.LAKE_NSM_SOURCE_MASS, &m.LAKE_NSM_SINK_MASS,
          &m.event_lake_sed_contam_source_mass, &m.LAKE_SED_CONTAM_SOURCE_MASS, &m.event_chan_attached_mass_out,
          &m.CHAN_ATTACHED_MASS_OUT, &m.event_chan_lake_sed_contam_mass, &m.CHAN_LAKE_SED_CONTAM_MASS,
          &m.event_ov_lake_sed_contam_mass, &m.OV_LAKE_SED_CONTAM_MASS, &m.CHAN_MASS_INIT, &m.CHAN_MASS_FINAL,
          &m.CHAN_ATTACHED_MASS_FINAL, &m.LAKE_MASS_INIT, &m.LAKE_MASS_FINAL, &m.event_chan_mass_init,
          &m.event_chan_mass_final, &m.event_chan_attached_final, &m.event_lake_mass_init,
          &m.event_lake_mass_final, &m.LAKE_ATTACHED_MASS_FINAL, &m.LAKE_SETTLED_SORBED_MASS};
}

// Every per-constituent table of per-cell values.
std::vector<array_2d<double>*> constituent_tables(model& m) {
  // Rows are constituents and columns are cells. add_constituents picks contam_conc and
  // contam_mass out of this list by address, because their nutrient rows may be borrowed instead
  // of owned.
  return {&m.contam_conc,   &m.contam_mass,    &m.contam_disp,     &m.contam_decay,
          &m.contam_uptake, &m.contam_load,    &m.soil_init_conc,  &m.contam_exchange,
          &m.contam_column_8, &m.soil_decay};
}

// The eight columns of the contaminant table, in table order.
std::array<array_2d<double>*, contaminant_columns> contaminant_columns_of(model& m) {
  // The position in this array is the link to the table reader: read_contaminant_inputs copies its
  // local column j into entry j here, so changing the order would put values such as decay rates
  // into the wrong table.
  return {&m.contam_disp, &m.contam_decay,   &m.contam_uptake,  &m.contam_load,
          &m.contam_conc, &m.soil_init_conc, &m.contam_exchange, &m.contam_column_8};
}

// Opens a sediment file; false after setting code 4 (fatal) in the error
// record.
bool open_output(file_object& f, const std::string& path, const char* mode, const char* role) {
  // On failure the role and path go into the error record beside the code, so that a later report
  // can name the file. Nothing is reported here.
  if (file_open(f, path, mode)) return true;
  global_error.file_kind = role;
  global_error.file_path = path;
  global_error.code = 4;
  global_error.fatal = 1;
  return false;
}

// Allocates one value for each cell and class, with the cell as the first index.
bool cell_class_table(block_2d<double>& a, int cells, int classes, const char* name) {
  return alloc_2d_double_named(cells, classes, a, name);
}

// [cell][class][slot 0..4], zeroed.
bool cell_class_slots(block_3d<double>& a, int cells, int classes, const char* name) {
  return alloc_3d_double_named(cells, classes, sed_slot::outlet, a, name);
}

bool cell_values(model& m, std::vector<double>& a, const char* name) { return alloc_1d_double(a, m.num_cells, name); }

// The sediment record's arrays, zeroed.
bool allocate_sediment_arrays(model& m, ov_sediment_record& s) {
  // The class count must already be in m.sed, since it sizes the per-class arrays. A model without
  // cells gets no arrays and still counts as success.
  const int n = m.num_cells;
  const int k = m.sed.num_sed_classes;
  if (n <= 0) return true;
  // The chain stops at the first allocation that fails, so a false result can leave some arrays
  // made and others not.
  if (!cell_values(m, s.qsx, "qsx") || !cell_values(m, s.qsy, "qsy") || !cell_values(m, s.splash_K, "splash_K") ||
      !cell_values(m, s.sed_K, "sed_K") || !cell_values(m, s.detach_coef, "detach_coef") ||
      !cell_values(m, s.detach_crit, "detach_crit") || !cell_values(m, s.detach_exp, "detach_exp") ||
      !cell_class_slots(s.vol_sed, n, k, "vol_sed") || !cell_class_slots(s.sed_fract, n, k, "sed_fract") ||
      !cell_values(m, s.tot_sed, "tot_sed") || !alloc_1d_int(s.sed_class, k, "sed_class") ||
      !cell_values(m, s.face_slope_x, "face_slope_x") || !cell_values(m, s.face_slope_y, "face_slope_y") ||
      !cell_values(m, s.cell_outflow, "cell_outflow") || !alloc_1d_double(s.settle_fraction, k, "settle_fraction"))
    return false;
  // The arrays behind the three sediment maps exist only when their card is on, so code that fills
  // them has to test the same switch.
  if (m.run_params.max_sed_flux_on &&
      (!cell_class_table(s.ov_qsmax, n, k, "ov_qsmax") || !cell_values(m, s.ov_qsmax_total, "ov_qsmax_total")))
    return false;
  if (m.run_params.net_sed_volume_on && !cell_values(m, s.ov_net_sed, "ov_net_sed")) return false;
  if (m.run_params.vol_sed_susp_on &&
      (!cell_class_table(s.ov_qsconc, n, k, "ov_qsconc") || !cell_values(m, s.ov_conc, "ov_conc")))
    return false;
  if (!alloc_1d_double(m.GLOBAL_MASS_SED, k, "GLOBAL_MASS_SED") ||
      !alloc_1d_double(m.GLOBAL_VOL_SED, k, "GLOBAL_VOL_SED") || !alloc_1d_int(m.sand, k, "sand") ||
      !cell_class_table(m.ov_sed_conc, n, k, "ov_sed_conc") ||
      !cell_class_table(m.ov_sed_vol_deposited, n, k, "ov_sed_vol_deposited") ||
      !cell_class_table(m.ov_sed_vol_eroded, n, k, "ov_sed_vol_eroded") ||
      !cell_class_table(s.ov_qsvol, n, k, "ov_sed->ov_qsvol") || !alloc_1d_int(m.channel_cells, n, "channel_cells"))
    return false;
  // The storm drain arrays are indexed [class][cell], the reverse of the cell-first tables above.
  if (m.storm_sewer_on) {
    if (!alloc_2d_double_named(k, n, m.ov_superlink_sed, "ov_superlink_sed") ||
        !alloc_1d_double(m.ov_superlink_sed_run, k, "ov_superlink_sed_run"))
      return false;
    if (m.chan_explicit_on && !alloc_2d_double_named(k, n, m.chan_superlink_sed, "chan_superlink_sed")) return false;
  }
  return true;
}

// The soil layers that carry constituents.
void set_soil_constituent_layers(model& m) {
  // A depth below 1e-16 counts as not given. The top layer is settled first because the mixing
  // layer falls back on it: with a soil moisture depth of 1.0 and neither of the others given,
  // both become 1.0.
  if (m.green_ampt_on || m.inf_redist_on) {
    if (m.top_layer_depth < 1e-16) m.top_layer_depth = m.soil_moist_depth;
    if (m.mixing_layer_depth < 1e-16) m.mixing_layer_depth = m.top_layer_depth;
  }
  if (m.inf_redist_on) {
    // Each boundary that lies strictly inside the next one adds a layer. Depths of 1.0, 0.5 and
    // 0.1 for soil, top and mixing give three layers; 1.0, 0.5 and 0.5 give two; three equal
    // depths give one.
    m.num_soil_con_layers = 1;
    if (m.soil_moist_depth - m.top_layer_depth > 1e-16) ++m.num_soil_con_layers;
    if (m.top_layer_depth - m.mixing_layer_depth > 1e-16) ++m.num_soil_con_layers;
  } else if (m.multi_layer_on && !m.green_ampt_on) {
    // Here the mixing layer has no fallback depth, so one that is not given simply drops out and
    // leaves two layers.
    m.num_soil_con_layers = m.mixing_layer_depth > 1e-16 ? 3 : 2;
  } else {
    m.num_soil_con_layers = 1;  // Green-Ampt, or neither soil-water scheme: one mixing layer
  }
}

// The layers and their per-cell water contents ("THETA", "THETAS").
bool prepare_soil_constituent_layers(model& m) {
  // The layer count is set even when there are no cells to allocate for, because add_constituents
  // reads it to size the soil pools.
  set_soil_constituent_layers(m);
  if (m.num_soil_con_layers <= 0 || m.num_cells <= 0) return true;
  return alloc_2d_double_named(m.num_cells, m.num_soil_con_layers, m.soil_layer_theta, "THETA") &&
         alloc_2d_double_named(m.num_cells, m.num_soil_con_layers, m.soil_layer_thetas, "THETAS");
}

// Rows and cells count from 1. A row number outside either table copies nothing, so the target
// keeps what it had, and the copy stops at the shortest of the cell count and the two row lengths.
void copy_row(const array_2d<double>& from, int from_row, array_2d<double>& to, int to_row, int cells) {
  if (from_row < 1 || from_row > from.count() || to_row < 1 || to_row > to.count()) return;
  const int n = std::min({cells, from.row_len(), to.row_len()});
  for (int c = 1; c <= n; ++c) to[to_row][c] = from[from_row][c];
}

}  // namespace

// Most values are tested only when the option that uses them is on, so an unused card cannot stop
// a run; the porosity is tested regardless. The first refusal ends the check, so one message
// appears at a time.
void check_quality_cards(model& m) {
  const run_params_record& rp = m.run_params;
  // Refuses value when it is not finite or lies outside [lo, hi] (an open
  // end where lo_open / hi_open): false after the error.
  auto in_range = [](const char* card, double value, double lo, bool lo_open, double hi, bool hi_open,
                     const char* rule) {
    // The finite test comes first and also rejects infinities, and both bounds must hold. With
    // lo_open the lower limit itself is refused, with hi_open the upper one.
    const bool ok = std::isfinite(value) && (lo_open ? value > lo : value >= lo) && (hi_open ? value < hi : value <= hi);
    if (ok) return true;
    const std::string shown = std::isfinite(value) ? format_text("%g", value) : std::string("not a finite number");
    raise_own_message(format_text("Error: %s is %s; %s.\n", card, shown.c_str(), rule));
    return false;
  };
  constexpr double absolute_zero = -273.15;
  // Stands in for no upper limit where a rule only asks for 0 or more.
  constexpr double big = 1.0e300;
  const bool sediments = m.sed.soil_erosion != 0;
  if ((sediments || m.nutrients) &&
      !in_range("WATER_TEMP", rp.water_temp, absolute_zero, true, 100.0, false,
                "a water temperature lies above absolute zero (-273.15 degrees C) and at most 100 degrees C"))
    return;
  if (sediments) {
    // The three grain sizes share one rule, and the card name travels with its value so that the
    // message names the right card. Zero passes because it is what a card left out gives.
    for (const auto& [card, value] : {std::pair{"SAND_SIZE", rp.sand_size}, std::pair{"SILT_SIZE", rp.silt_size},
                                      std::pair{"CLAY_SIZE", rp.clay_size}}) {
      if (!in_range(card, value, 0.0, false, max_grain_size_mm, false,
                    "a grain size lies between 0 and 10000 mm (0 when the card is left out)"))
        return;
    }
  }
  if (!in_range("SED_POROSITY", rp.sed_porosity, 0.0, false, 1.0, true,
                "a porosity lies from 0 up to (not including) 1"))
    return;
  if ((m.ov_con_trans || m.soil_con_trans) &&
      !in_range("MIXING_LAYER_DEPTH", rp.mixing_layer_depth, 0.0, false, big, false, "a depth is 0 or more"))
    return;
  if (m.chan_con_trans) {
    if (!in_range("CHAN_DECAY_COEF", rp.chan_decay_coef, 0.0, false, big, false, "a decay rate is 0 or more") ||
        !in_range("CHAN_DISP_COEF", rp.chan_disp_coef, 0.0, false, big, false,
                  "a dispersion coefficient is 0 or more") ||
        !in_range("INIT_CHAN_CONC", rp.init_chan_conc, 0.0, false, 1.0e6, false,
                  "a concentration lies from 0 to 1000000 mg/L"))
      return;
  }
  if (m.nutrients && !in_range("CHAN_PH", rp.chan_ph, 0.0, false, 14.0, false, "a pH lies between 0 and 14")) return;
}

// Takes degrees Celsius and gives square metres per second. The factors combine to 7.125e-10 times
// ((temp + 6005.52) / (temp + 45.28)) to the power 1.6012, about 1.8e-6 at 0 degrees and 1.0e-6 at
// 20. The temperature must stay above -45.28, where the base of the power would reach zero.
double water_kinematic_viscosity(double temp) {
  return std::pow(6005.52, 1.6012) * 7.125025025025025e-10 / std::pow(temp + 45.28, 1.6012) *
         std::pow(temp / 6005.52 + 1.0, 1.6012);
}

// Takes the specific gravity g, the diameter d in metres and the viscosity nu in square metres per
// second, and gives metres per second. Grains up to 0.1 mm follow Stokes' law; coarser ones use a
// formula in the dimensionless diameter r. With g 2.65 and nu 1e-6, a 0.05 mm grain falls at about
// 0.0022 and a 0.2 mm grain at about 0.027.
double particle_fall_velocity(double g, double d, double nu) {
  if (d > 1e-4) {
    const double r = std::pow((g - 1.0) * 9.81 / (nu * nu), 0.3333333) * d;
    const double s = std::sqrt(0.0139 * r * r * r + 1.0);
    return (s - 1.0) * 8.0 * nu / d;
  }
  return (g - 1.0) * 9.81 * d * d / (18.0 * nu);
}

// The outlet hydrograph is required and the other files depend on their switches. It stops at the
// first file that does not open, and read_sediment_tables tests the fatal flag straight after the
// call.
void open_sediment_files(model& m) {
  const run_params_record& rp = m.run_params;
  sediment_record& s = m.sed;
  // The sediment maps (MAX_SED_FLUX, NET_SED_VOLUME, VOL_SED_SUSP) are
  // written by the map step (output/map_out.cpp): as numbered grids in the
  // card's folder under MAP_TYPE 1, else as datasets opened with the other
  // map outputs. No file of theirs is opened here.
  if (rp.outlet_sed_flux.empty()) {
    raise_own_message("Error: SOIL_EROSION needs the OUTLET_SED_FLUX card (the outlet sediment hydrograph file).\n");
    return;
  }
  if (!open_output(s.outlet_sed_flux_file, rp.outlet_sed_flux, "w", "outlet sediment hydrograph")) return;
  if (rp.outlet_sed_tss_on &&
      !open_output(s.outlet_sed_tss_file, rp.outlet_sed_tss, "w", "outlet sediment tss file"))
    return;
  // The location outputs belong to the input list of locations: without that list neither of them
  // is opened, even if the TSS location card is on.
  if (rp.in_sed_loc_on) {
    if (!open_output(s.in_sed_loc_file, rp.in_sed_loc, "r", "input sed. hydrograph locations")) return;
    if (!open_output(s.out_sed_loc_file, rp.out_sed_loc, "w", "output sed. hydrograph locations")) return;
    if (rp.out_tss_loc_on &&
        !open_output(s.out_tss_loc_file, rp.out_tss_loc, "w", "output sediment tss hydrograph locations"))
      return;
  }
}

// The order of steps matters: the class count from the sediments table sizes the arrays, the
// arrays must exist before the erosion table is read into them, and the fall velocities need both
// the classes and the viscosity.
void read_sediment_tables(model& m) {
  if (!m.sed.soil_erosion) return;
  const run_params_record& rp = m.run_params;
  if (!guarded_allocation("sed_params", [&] { m.sed_params = std::make_unique<ov_sediment_record>(); })) return;
  ov_sediment_record& s = *m.sed_params;
  s.sand_size = rp.sand_size;
  s.silt_size = rp.silt_size;
  s.clay_size = rp.clay_size;
  // Temperatures between absolute zero and freezing pass the card check but are raised to 0 here,
  // which keeps the viscosity formula inside its range.
  s.water_temp = rp.water_temp < 0.0 ? 0.0 : rp.water_temp;
  s.sed_porosity = rp.sed_porosity;
  s.erosion_formula = rp.soil_erosion;
  s.erosion_mode = 1;
  // The tens of the card value choose the mode and the rest the formula: 2 gives mode 1 with
  // formula 2, while 12 gives mode 2 with formula 2.
  if (rp.soil_erosion >= 10) {
    s.erosion_mode = 2;
    s.erosion_formula = rp.soil_erosion - 10;
  }
  s.water_viscosity = water_kinematic_viscosity(s.water_temp);

  open_sediment_files(m);
  if (global_error.fatal) return;

  announce(m, quiet_rule::reader, "Reading sediments table from mapping table file\n");
  if (!mapping_block_present(m, block_sediments)) {
    global_error.code = 92;
    report_error(&global_error);
    return;
  }
  sediment_classes classes;
  read_sediment_table(m.mapping_table, classes);
  if (global_error.fatal) return;
  // A block that is there but holds no class ends with the same code as a missing block, since the
  // later steps need at least one class.
  if (classes.count <= 0) {
    global_error.code = 92;
    report_error(&global_error);
    return;
  }
  const int k = classes.count;
  m.sed.num_sed_classes = k;
  // The vectors are moved, so classes must not be read for them after this point; s owns them from
  // here on. Entry 0 is unused, as classes count from 1.
  s.spec_grav = std::move(classes.spec_grav);
  s.part_diam = std::move(classes.part_diam);
  s.f_bind = std::move(classes.f_bind);
  s.class_names = std::move(classes.output_filename);
  for (int j = 1; j <= k; ++j) {
    // The table reader has checked the specific gravity and the diameter.
    const double d = s.part_diam[static_cast<std::size_t>(j)];
    // The capacity's median walks the classes from the last one down: the
    // table lists them from the finest to the coarsest.
    const double below = j > 1 ? s.part_diam[static_cast<std::size_t>(j - 1)] : 0.0;
    // Equal diameters pass, and class 1 is compared with 0. Diameters of 0.01, 0.1 and 0.05 mm are
    // refused at class 3, because 0.05 is below 0.1.
    if (d < below) {
      raise_own_message(
          format_text("Error: sediment class %d of the SEDIMENTS table has the diameter %g mm, finer than the %g mm "
                      "of class %d; list the classes from the finest to the coarsest.\n",
                      j, d, below, j - 1));
      return;
    }
  }
  // In mode 2 the sediment classes travel as constituents. Setting ov_con_trans also makes
  // read_contaminant_inputs do its work later, and contaminants from the table are then numbered
  // after these classes.
  if (s.erosion_mode == 2) {
    m.ov_con_trans = 1;
    add_constituents(m, k, m.num_cells, 0);
    if (global_error.fatal) return;
  }

  if (!allocate_sediment_arrays(m, s)) return;

  announce(m, quiet_rule::reader, "Reading soil erosion properties table from mapping table file\n");
  if (!mapping_block_present(m, block_soil_erosion)) {
    global_error.code = 93;
    report_error(&global_error);
    return;
  }
  // The spans look straight into the record's vectors, so they have to be taken after
  // allocate_sediment_arrays, and those vectors may not be resized until the reader is done.
  erosion_targets targets;
  targets.splash_K = std::span<double>(s.splash_K);
  targets.detach_coef = std::span<double>(s.detach_coef);
  targets.detach_exp = std::span<double>(s.detach_exp);
  targets.detach_crit = std::span<double>(s.detach_crit);
  targets.sed_K = std::span<double>(s.sed_K);
  targets.sed_fract = &s.sed_fract;
  const int ok = read_soil_erosion_table(m.series, 0 /* QERN grids are not read */, m.mapping_table, targets, m.grid_north,
                                         m.grid_south, m.grid_east, m.grid_west, m.header_rows, m.header_cols,
                                         std::span<const int>(m.mask), m.rows, m.cols, k, m.summary_file,
                                         m.toolbox_run);
  if (ok != 1 || global_error.fatal) return;

  if (!alloc_1d_double(s.sed_density, k, "sed_density") || !alloc_1d_double(s.fall_velocity, k, "fall_velocity"))
    return;
  for (int j = 1; j <= k; ++j) {
    const std::size_t i = static_cast<std::size_t>(j);
    const double g = s.spec_grav[i];
    // The density uses a fixed water density and does not follow the water temperature, unlike the
    // viscosity: a specific gravity of 2.65 gives 2645230.
    s.sed_density[i] = g * 998.2 * 1000.0;
    // The table gives diameters in millimetres and the fall velocity takes metres, hence the
    // division by 1000.
    s.fall_velocity[i] = particle_fall_velocity(g, s.part_diam[i] / 1000.0, s.water_viscosity);
    // A diameter equal to the sand size counts as sand. If the sand size is 0, no class is below
    // it and all of them are sand.
    m.sand[i] = s.part_diam[i] < s.sand_size ? 0 : 1;
  }
  // sed_class lists the fine classes first and then the sands; next carries on from the first loop
  // into the second, so each class gets one place. With a sand size of 0.1 mm, diameters of 0.01,
  // 0.05 and 0.2 give the flags 0, 0, 1, the order 1, 2, 3, and counts of two fine and one sand.
  int next = 0;
  m.sed.num_fine_classes = 0;
  m.sed.num_sand_classes = 0;
  for (int j = 1; j <= k; ++j)
    if (m.sand[static_cast<std::size_t>(j)] == 0) {
      s.sed_class[static_cast<std::size_t>(++next)] = j;
      ++m.sed.num_fine_classes;
    }
  for (int j = 1; j <= k; ++j)
    if (m.sand[static_cast<std::size_t>(j)] == 1) {
      s.sed_class[static_cast<std::size_t>(++next)] = j;
      ++m.sed.num_sand_classes;
    }
}

// Appends constituents after the m.num_contam already there and brings the per-constituent arrays
// along. With nsm_form set, count is ignored and the block is the nine species, plus four soil
// entries when soil transport and nutrients are both on, 13 in all. The list length is raised only
// at the very end, so an early return leaves num_contam as it was.
void add_constituents(model& m, int count, int cell_count, int nsm_form) {
  int n = count;
  if (nsm_form) n = nsm_species_count + ((m.soil_con_trans && m.nutrients) ? 4 : 0);
  if (n <= 0) return;
  const int base = m.num_contam;

  // First use: the per-cell work arrays.
  if (m.ov_source_rate.empty() && cell_count > 0) {
    if (!alloc_1d_double(m.ov_source_rate, cell_count, "ov_source_rate")) return;
    if (m.contam_map_on && !alloc_1d_double(m.contam_map, cell_count, "contam_map")) return;
  }

  // An array shorter than the list is first padded up to base, so that the new entries land at
  // base + 1 to base + n. With base 3 and an empty array, it grows by 3 and then by n.
  for (checked_array<double>* a : constituent_totals(m)) {
    if (a->count() < base) grow_ptr_array(*a, base - a->count());
    grow_ptr_array(*a, n);
    if (global_error.fatal) return;
  }
  if (m.constituent_type.count() < base) grow_ints(m.constituent_type, base - m.constituent_type.count());
  grow_ints(m.constituent_type, n);
  if (global_error.fatal) return;
  // Rows are at least one value long, so a model without cells still gets rows that can be
  // indexed.
  const int row = cell_count > 0 ? cell_count : 1;
  for (array_2d<double>* t : constituent_tables(m)) {
    if (t->count() < base) add_array_rows(*t, base - t->count(), row);
    // The nine species' overland concentrations and masses are the
    // nutrient set's own arrays; the list only borrows them.
    const bool shared = nsm_form && (t == &m.contam_conc || t == &m.contam_mass) &&
                        lend_overland_rows(m, *t, row, t == &m.contam_mass);
    // When the nine rows are lent, only the rest are added as rows of the table's own: 4 of a
    // block of 13, or none of a block of 9. The padding above must come first, or the lent rows
    // would not start right after base.
    add_array_rows(*t, shared ? n - nsm_species_count : n, row);
    if (global_error.fatal) return;
  }
  if (m.sediment_contam) {
    for (array_2d<double>* t : {&m.ov_sed_contam_mass, &m.soil_sed_contam_mass}) {
      if (t->count() < base) add_array_rows(*t, base - t->count(), row);
      add_array_rows(*t, n, row);
      if (global_error.fatal) return;
    }
  }
  if (m.soil_con_trans) {
    // The block of 13 lines up with the soil pools, whose tables the
    // soil-layer rows borrow (the pools are made here, once).
    const bool pools = nsm_form && n == nsm_pool_count && m.nsm != nullptr;
    // The pools take the layer count as it stands now, so prepare_soil_constituent_layers must
    // have run before this.
    if (pools) alloc_nsm_soils(row, m.num_soil_con_layers, *m.nsm, m);
    if (global_error.fatal) return;
    for (array_3d<double>* a : {&m.soil_conc, &m.soil_mass}) {
      if (a->count() < base) grow_fill_planes(*a, base - a->count(), 0.0, row, 3);
      // If the planes are not lent, the array grows its own. The depth of 3 matches the largest
      // layer count that set_soil_constituent_layers can give.
      if (!(pools && lend_pool_planes(m, *a, row, 3, a == &m.soil_mass))) grow_fill_planes(*a, n, 0.0, row, 3);
      if (global_error.fatal) return;
    }
  }
  // The extra element is there because names are indexed from 1. Resizing keeps the names already
  // given to earlier constituents.
  const std::size_t names = static_cast<std::size_t>(base + n) + 1;
  if (!guarded_allocation("contam_names", [&] {
        m.contam_names.resize(names);
        m.contam_output_names.resize(names);
        m.contam_index_maps.resize(names);
      }))
    return;

  for (int k = 1; k <= n; ++k) {
    const int i = base + k;
    // Constituents from a table, from uniform values or from sediment classes all get type 1;
    // their names stay for the caller to fill in.
    if (!nsm_form) {
      m.constituent_type[i] = 1;
      continue;
    }
    // The nine water-column species, then the four extra soil entries.
    std::string name;
    // Species numbers passed to the naming call count from 0: k 1 is number 0 with type 2, and k
    // 10 is number 9, the first soil entry, with type 3.
    if (k <= nsm_species_count) {
      m.constituent_type[i] = 2;
      nsm_constituent_name(name, k - 1, 0);
    } else {
      m.constituent_type[i] = 3;
      nsm_constituent_name(name, k - 1, 1);
    }
    m.contam_names[static_cast<std::size_t>(i)] = name;
  }
  if (nsm_form) {
    m.num_nsm_contam = n;
    // A negative value means that no nutrient block has been added yet, so a later call keeps the
    // first position. With two constituents already listed it becomes 3.
    if (m.first_nsm_contam < 0) m.first_nsm_contam = base + 1;
  }
  m.num_contam = base + n;
}

// Run this after read_sediment_tables, which may switch ov_con_trans on and add its classes.
// Values come either from the mapping table, copied row by row, or from the uniform cards, and a
// load map then replaces the load of the first constituent.
void read_contaminant_inputs(model& m) {
  if (!m.ov_con_trans) return;
  const int n_cells = m.num_cells;
  // A CONTAMINANT_TRANSPORT block whose NUM_CONTAM is 0 or less counts as
  // no block in the mapping-table check. NUM_CONTAM 0 beside constituents
  // the run has from elsewhere (the nutrient species, sediment classes)
  // adds none, as leaving the block out does. Any other such block is read
  // here and refused naming its count rather than leaving the run without
  // the constituents it was meant to give.
  const bool others = m.num_contam > 0 || m.nutrients;
  const bool table =
      mapping_block_present(m, block_contaminants) ||
      (m.mapping_table_on && mapping_file_has_block(m.mapping_table, block_contaminants) &&
       !(others && mapping_block_count_is_zero(m.mapping_table, block_contaminants, block_num_contam)));
  // With soil erosion on but no table, this branch runs with n at 0: the soil layers are prepared,
  // add_constituents returns at once, and the uniform values are not used.
  if (table || m.sed.soil_erosion) {
    // The table is read into tables of its own and then appended after the
    // constituents already in the list (sediment classes carried as
    // constituents come first).
    std::array<array_2d<double>, contaminant_columns> columns;
    checked_array<double> rain{"precip_conc"};
    checked_array<double> partition{"water_soil_partition_coef"};
    contaminant_targets targets;
    // The targets point at the local tables above, so they are usable only within this block.
    for (std::size_t j = 0; j < columns.size(); ++j) targets.tables[j] = &columns[j];
    targets.precip_conc = &rain;
    targets.partition = &partition;
    int n = 0;
    if (table) {
      announce(m, quiet_rule::reader, "reading contaminant transport table and map from master table file\n");
      m.contam_on = 1;
      read_contaminant_table(m.mapping_table, targets, m.grid_north, m.grid_south, m.grid_east, m.grid_west,
                             m.header_rows, m.header_cols, std::span<const int>(m.mask), m.rows, m.cols, n_cells, n,
                             m.summary_file, m.toolbox_run);
      if (global_error.fatal) return;
    }
    if (!prepare_soil_constituent_layers(m)) return;
    // The old length is taken before the call because add_constituents raises num_contam, and the
    // copy below needs it as its offset.
    const int base = m.num_contam;
    add_constituents(m, n, n_cells, 0);
    if (global_error.fatal) return;
    const auto model_columns = contaminant_columns_of(m);
    // Contaminant c of the table becomes constituent base + c: with three sediment classes already
    // listed, the first contaminant is number 4. The size tests skip values the reader did not
    // supply, which leaves the model's entry as it was.
    for (int c = 1; c <= n; ++c) {
      const int i = base + c;
      for (std::size_t j = 0; j < columns.size(); ++j) copy_row(columns[j], c, *model_columns[j], i, n_cells);
      if (c <= rain.count()) m.precip_conc[i] = rain[c];
      if (c <= partition.count()) m.water_soil_partition_coef[i] = partition[c];
      const std::size_t ci = static_cast<std::size_t>(c);
      if (ci < targets.descriptions.size()) m.contam_names[static_cast<std::size_t>(i)] = targets.descriptions[ci];
      if (ci < targets.output_filenames.size())
        m.contam_output_names[static_cast<std::size_t>(i)] = targets.output_filenames[ci];
      if (ci < targets.index_map_files.size())
        m.contam_index_maps[static_cast<std::size_t>(i)] = targets.index_map_files[ci];
    }
  } else {
    announce(m, quiet_rule::reader, "using uniform contaminant transport values\n");
    if (m.num_contam_table < 0) {
      // No card gives the number of uniform contaminants: none is added.
      // That is no fault while the list still gets constituents (the
      // nutrient species, appended later, or sediment classes already
      // there); a run left without any has nothing to carry over land.
      m.num_contam_table = 0;
      if (m.num_contam > 0 || m.nutrients) return;
      global_error.code = 125;
      report_error(&global_error);
      raise_own_message(
          "Error: OV_CON_TRANS is given, but no CONTAMINANT_TRANSPORT table in the MAPPING_TABLE gives the "
          "contaminants (and no NUTRIENTS card adds the nutrient species): there is no constituent to carry over "
          "land.  Program terminated.\n");
      return;
    }
    // The soil layers are the same whatever the source of the values.
    if (!prepare_soil_constituent_layers(m)) return;
    const int base = m.num_contam;
    add_constituents(m, m.num_contam_table, n_cells, 0);
    if (global_error.fatal) return;
    // add_constituents has moved num_contam on, so this range covers just the new constituents and
    // leaves earlier ones alone; it is empty when the count is 0.
    for (int i = base + 1; i <= m.num_contam; ++i)
      for (int c = 1; c <= n_cells; ++c) {
        m.contam_disp[i][c] = m.ov_disp_coef;
        m.contam_decay[i][c] = m.ov_decay_coef;
        m.contam_uptake[i][c] = m.ov_uptake_rate;
        m.contam_load[i][c] = m.ov_mass_load;
      }
  }

  if (m.contam_map_on) {
    write_console(m, quiet_rule::reader,
                  format_text("reading contamimant load map from file: %s\n", m.contam_map_file.c_str()));
    write_summary(m, format_text("reading contaminant load map from file: %s\n", m.contam_map_file.c_str()));
    // Row 1 of contam_load is written below, so the list has to hold a constituent before the map
    // is worth reading.
    if (m.num_contam < 1) {
      raise_own_message("Error: CONTAM_MAP gives a load for the first constituent, but the run has no constituent.\n");
      return;
    }
    if (!ensure_cell_array(m, m.contam_map, "contam_map")) return;
    if (!read_cell_map(m, m.contam_input_file, m.contam_map_file, "contam", grid_map_real, m.contam_map)) return;
    // This comes after both branches so that the map wins over a load given by the table or the
    // uniform card. Other constituents keep theirs.
    for (int c = 1; c <= n_cells; ++c) m.contam_load[1][c] = m.contam_map[static_cast<std::size_t>(c)];
  }

  // These arrays need the class count that read_sediment_tables stores, and a run without sediment
  // classes gets none of them.
  const int k = m.sed.num_sed_classes;
  if (m.sediment_contam && n_cells > 0 && k > 0) {
    if (!alloc_2d_double_named(n_cells, k, m.ov_sed_vol_qsx, "ov_sed_vol_qsx") ||
        !alloc_2d_double_named(n_cells, k, m.ov_sed_vol_qsy, "ov_sed_vol_qsy") ||
        !alloc_2d_double_named(n_cells, k, m.ov_sed_vol_susp, "ov_sed_vol_susp") ||
        !alloc_2d_double_named(n_cells, k, m.ov_vol_sed_susp, "ov_vol_sed_susp") ||
        !alloc_1d_double(m.ov_sed_vol_outlet, k, "ov_sed_vol_outlet"))
      return;
  }
}
