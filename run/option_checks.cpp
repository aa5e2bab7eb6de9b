// The project-option checks: combinations of cards that exclude each other
// or lack a companion are refused before any input file is opened, and a few
// options that the chosen methods make meaningless are switched off.
#include <cmath>
#include <cstdio>
#include <tuple>
#include <utility>

#include "core/errors.h"
#include "run/messages.h"
#include "run/model.h"
#include "run/setup_steps.h"
#include "core/text_format.h"
#include "input/mapping_table.h"
#include "output/xy_boundary_cells.h"

namespace {

constexpr double seconds_in_year = 365.0 * 86400.0;

// Raising a code: the driver's check after this step reports it.
void raise(int code) { global_error.code = code; }

void clear_soil_map_flags(model& m) {
  m.moisture_on = 0;
  m.conductivity_on = 0;
  m.capillary_on = 0;
  m.porosity_on = 0;
  m.pore_index_on = 0;
  m.residual_sat_on = 0;
}

// The soil-map cards that INF_LAYERED_SOIL and INF_RICHARDS leave unread
// (their soil values come from their soil layers): one warning per card the
// project gives, before the flags are cleared.
void warn_unread_soil_maps(model& m, const char* scheme) {
  const run_params_record& rp = m.run_params;
  const struct {
    int given;
    const char* card;
  } cards[] = {{rp.moisture_on, "MOISTURE"},     {rp.conductivity_on, "CONDUCTIVITY"},
               {rp.capillary_on, "CAPILLARY"},   {rp.porosity_on, "POROSITY"},
               {rp.pore_index_on, "PORE_INDEX"}, {rp.residual_sat_on, "RESIDUAL_SAT"}};
  for (const auto& c : cards) {
    if (c.given == 0) continue;
    give_startup_warning(m, format_text("the project gives the %s card, but %s takes the soil's values from its "
                                        "soil layers: the %s card is not used.",
                                        c.card, scheme, c.card));
  }
}

int block_found(const model& m, int block_code) {
  const int slot = mapping_block_slot(block_code);
  return slot >= 0 ? m.mapping_block_found[slot] : 0;
}

// A card value outside the range the model can take: refused naming the
// card, the value as read and the range.
bool card_out_of_range(model& m, const char* card, double value, const char* rule) {
  stop_with_message(m, format_text("Error: the project card %s gives %g; %s.  Check your project file.\n", card, value,
                                   rule));
  return true;
}

// Values of cards that nothing else checks and that the run would take
// silently (a latitude of 1000 degrees, a time zone 99 hours from GMT, a
// groundwater step the aquifer never reaches), a precipitation file that a
// later PRECIP_UNIF card would drop unseen, and the uniform rain a later
// PRECIP_FILE card would drop.
bool card_values_refused(model& m) {
  const settings_record& s = m.settings;
  if (!(std::isfinite(s.latitude) && s.latitude >= -90.0 && s.latitude <= 90.0))
    return card_out_of_range(m, "LATITUDE", s.latitude, "a latitude lies from -90 to 90 degrees");
  if (s.gmt_on && !(std::isfinite(s.gmt) && s.gmt >= -12.0 && s.gmt <= 14.0))
    return card_out_of_range(m, "GMT", s.gmt,
                             "the offset of the local time from GMT lies from -12 to 14 hours");
  // The aquifer steps once every GW_TIMESTEP seconds: a step longer than a
  // year would leave it still through any run.
  // (A step shorter than the model step, 0 included, is taken as the model
  // step with a warning when the time steps are set.)
  if (m.gw_on && !(std::isfinite(m.gw_timestep) && m.gw_timestep <= seconds_in_year))
    return card_out_of_range(m, "GW_TIMESTEP", m.gw_timestep,
                             "the groundwater time step is at most one year (31536000 seconds)");
  // SOIL_EROSION: a transport formula from 0 to 9 (1 to 6 name one; the
  // others carry what the flow carries), 10 added to carry the sediment
  // classes as constituents. Any other number names no formula.
  if (m.sed.soil_erosion && !(m.run_params.soil_erosion >= 0 && m.run_params.soil_erosion <= 19))
    return card_out_of_range(m, "SOIL_EROSION", m.run_params.soil_erosion,
                             "the transport formula is a whole number from 0 to 9, with 10 added (10 to 19) to "
                             "carry the sediment classes as constituents");
  if (m.uniform_rain_on && !m.precip_params.precip_file.empty()) {
    stop_with_message(m, format_text("Error: the project gives PRECIP_FILE %s and then PRECIP_UNIF: the later card "
                                     "would drop the precipitation file unseen.  Give one of PRECIP_FILE and "
                                     "PRECIP_UNIF.\n",
                                     m.precip_params.precip_file.c_str()));
    return true;
  }
  // A PRECIP_UNIF card without RAIN_INTENSITY or RAIN_DURATION gives no
  // rain a later PRECIP_FILE could drop.
  if (m.precip_from_file && m.precip_params.precip_unif_on && m.precip_params.uniform_rain_given_on) {
    stop_with_message(m, format_text("Error: the project gives PRECIP_UNIF and then PRECIP_FILE %s: the later card "
                                     "would drop the uniform rain (RAIN_INTENSITY, RAIN_DURATION) unseen.  Give one "
                                     "of PRECIP_FILE and PRECIP_UNIF.\n",
                                     m.precip_params.precip_file.c_str()));
    return true;
  }
  return false;
}

// Output and input cards that the rest of the project leaves without
// effect: each is warned, naming the card and why, on the console and in
// the summary's warnings.
void warn_options_without_effect(model& m) {
  const run_params_record& rp = m.run_params;
  // An output file of listed locations is written only when its list is
  // given.
  const struct {
    int listed;
    const std::string& out;
    const char* out_card;
    const char* in_card;
    const char* what;
  } lists[] = {
      {m.in_hyd_location_on, m.out_hyd_location, "OUT_HYD_LOCATION", "IN_HYD_LOCATION", "hydrograph"},
      {m.in_gwflux_location_on, m.out_gwflux_location, "OUT_GWFLUX_LOCATION", "IN_GWFLUX_LOCATION",
       "groundwater flux"},
      {m.in_celldepdis_location_on, m.out_celldepdis_location, "OUT_CELLDEPDIS_LOCATION", "IN_CELLDEPDIS_LOCATION",
       "depth and discharge"},
      {m.in_theta_location_on, m.out_theta_location, "OUT_THETA_LOCATION", "IN_THETA_LOCATION", "soil moisture"},
  };
  for (const auto& l : lists) {
    if (l.listed == 1 || l.out.empty()) continue;
    give_startup_warning(m, format_text("the project gives %s %s but no %s card: no locations are listed, so the %s "
                                        "file is not written.",
                                        l.out_card, l.out.c_str(), l.in_card, l.what));
  }
  // The hydrograph and groundwater-flux locations are channel nodes.
  if (!m.chan_explicit_on) {
    const struct {
      int listed;
      const char* in_card;
      const std::string& out;
      const char* out_card;
    } nodes[] = {{m.in_hyd_location_on, "IN_HYD_LOCATION", m.out_hyd_location, "OUT_HYD_LOCATION"},
                 {m.in_gwflux_location_on, "IN_GWFLUX_LOCATION", m.out_gwflux_location, "OUT_GWFLUX_LOCATION"}};
    for (const auto& n : nodes) {
      if (n.listed != 1) continue;
      give_startup_warning(m, format_text("the project gives %s, but it has no channel network (CHAN_EXPLIC): its "
                                          "locations are channel links and nodes, so %s %s holds only its time "
                                          "column.",
                                          n.in_card, n.out_card, n.out.c_str()));
    }
  }
  // With USE_WELLS the pumping comes from the WELL_TABLE, and the static
  // flux table is not read.
  if (m.gw_on == 1 && rp.use_wells_on == 1 && m.gw_fluxboundtable_on == 1)
    give_startup_warning(m, format_text("the project gives GW_FLUXBOUNDTABLE %s with USE_WELLS: the groundwater "
                                        "model then takes its pumping from the WELL_TABLE of the mapping table and "
                                        "does not read the static flux table, so its fluxes are not applied (give "
                                        "the table without USE_WELLS).",
                                        rp.gw_fluxboundtable.c_str()));
}

// A coded refusal of a card that needs or excludes another: first the line
// that names both cards, then the code's own message.
void refuse_pair(int code, const std::string& text) {
  print_console(text);
  raise(code);
}

}  // namespace

void check_project_options(model& m) {
  if (card_values_refused(m)) return;
  if (m.manning_n_on && m.roughness_map_on) return raise(6);
  if (m.long_term && m.et_calc_penman && m.et_calc_deardorff) return raise(7);
  if ((m.hmet_surfaways && m.hmet_samson) || (m.hmet_surfaways && m.hmet_tul) || (m.hmet_tul && m.hmet_samson))
    return raise(8);
  // The grid forms share the one weather-file name with the station forms:
  // with two of the cards one file would be dropped unseen.
  if (m.hmet_ascii || m.hmet_ascii_pet) {
    const char* other = m.hmet_tul ? "HMET_TUL"
                        : m.hmet_samson ? "HMET_SAMSON"
                        : m.hmet_surfaways ? "HMET_SURFAWAYS"
                        : (m.hmet_ascii && m.hmet_ascii_pet) ? "HMET_ASCII_PET"
                                                              : nullptr;
    if (other != nullptr)
      return stop_with_message(m, format_text("Error: the project gives both the %s and the %s cards: only one "
                                              "hydromet. file input type may be specified for long-term "
                                              "simulations.  Select only one.  Check your project file.\n",
                                              m.hmet_ascii ? "HMET_ASCII" : "HMET_ASCII_PET", other));
  }
  // The cards it is about, then the message of code 9.
  if (m.long_term && !m.et_calc_penman && !m.et_calc_deardorff) {
    print_console("Error: the LONG_TERM card needs one of the cards ET_CALC_DEARDORFF or ET_CALC_PENMAN in the "
                  "project file.\n");
    return raise(9);
  }
  if (m.precip_from_file && m.uniform_rain_on) return raise(10);
  // A rate or duration below zero is no rain either (a negative duration
  // would never end).
  if (m.uniform_rain_on && !(m.rain_intensity > 0.0 && m.rain_duration > 0.0)) return raise(11);

  if (m.long_term) {
    if (!m.inf_redist_on && !m.richards_on && !m.multi_layer_on)
      return refuse_pair(20, format_text("Error: the LONG_TERM card needs one of the cards INF_REDIST, "
                                         "INF_LAYERED_SOIL or INF_RICHARDS in the project file (%s keeps no soil "
                                         "water between the events).\n",
                                         m.green_ampt_on ? "GREEN_AMPT" : "a run without an infiltration card"));
    const int et_block = block_found(m, block_evapotranspiration);
    // The vegetation values: a map card, or the EVAPOTRANSPIRATION table of
    // the mapping table; the Richards columns take their own.
    auto vegetation = [&](int code, const char* card, bool penman) {
      refuse_pair(code, format_text("Error: the LONG_TERM card%s needs the %s card (or an EVAPOTRANSPIRATION table "
                                    "in the MAPPING_TABLE file, or INF_RICHARDS) in the project file.\n",
                                    penman ? " with ET_CALC_PENMAN" : "", card));
    };
    if (!m.albedo_map_on && !m.richards_on && !et_block) return vegetation(21, "ALBEDO", false);
    if (m.et_calc_penman) {
      if (!m.vheight_map_on && !m.richards_on && !et_block) return vegetation(22, "VHEIGHT", true);
      if (!m.tcoeff_map_on && !m.richards_on && !et_block) return vegetation(23, "TCOEFF", true);
      if (!m.canopy_map_on && !m.richards_on && !et_block) return vegetation(24, "CANOPY", true);
      if (!m.wilting_point_map_on && !m.richards_on && !et_block) return vegetation(25, "WILTING_POINT", true);
    }
  }

  // Two infiltration schemes at once (the cards overwrite each other, so
  // only a caller that sets the switches itself reaches these).
  auto both = [](int code, const char* a, const char* b) {
    refuse_pair(code, format_text("Error: the project gives both the %s and the %s cards: one infiltration scheme "
                                  "runs.  Give only one of them.\n",
                                  a, b));
  };
  if (m.multi_layer_on == 1) {
    if (m.green_ampt_on == 1) return both(26, "INF_LAYERED_SOIL", "GREEN_AMPT");
    if (m.inf_redist_on == 1) return both(27, "INF_LAYERED_SOIL", "INF_REDIST");
    if (m.richards_on == 1) return both(31, "INF_LAYERED_SOIL", "INF_RICHARDS");
    warn_unread_soil_maps(m, "INF_LAYERED_SOIL");
    clear_soil_map_flags(m);
  }
  if (m.richards_on == 1) {
    if (m.green_ampt_on == 1) return both(29, "INF_RICHARDS", "GREEN_AMPT");
    if (m.inf_redist_on == 1) return both(30, "INF_RICHARDS", "INF_REDIST");
    if (m.gw_on && m.aquifer_delta_z < 0.0)
      return refuse_pair(32, m.aquifer_delta_z == -999.9
                                 ? std::string("Error: the INF_RICHARDS card with GW_SIMULATION needs the "
                                               "AQUIFER_DELTA_Z card (the node thickness below the soil layers, m) "
                                               "in the project file.\n")
                                 : format_text("Error: the INF_RICHARDS card with GW_SIMULATION needs an "
                                               "AQUIFER_DELTA_Z of 0 or more (the node thickness below the soil "
                                               "layers, m); the project file gives %g.\n",
                                               m.aquifer_delta_z));
    warn_unread_soil_maps(m, "INF_RICHARDS");
    clear_soil_map_flags(m);
  }
  if (m.green_ampt_on == 1 && m.inf_redist_on == 1) return both(33, "GREEN_AMPT", "INF_REDIST");
  // Plain Green-Ampt reads no pore index nor residual saturation map: only
  // the redistribution scheme does (the columns of the
  // GREEN_AMPT_INFILTRATION table are read under both and used by the soil
  // and aquifer steps).
  if (m.green_ampt_on == 1) {
    for (const auto& [given, card] : {std::pair{m.run_params.pore_index_on, "PORE_INDEX"},
                                      std::pair{m.run_params.residual_sat_on, "RESIDUAL_SAT"}})
      if (given != 0)
        give_startup_warning(m, format_text("the project gives the %s card, but GREEN_AMPT does not read its map "
                                            "(only INF_REDIST does): the %s card is not used.",
                                            card, card));
  }
  if (m.chan_implicit_on == 1) return raise(35);
  if (m.chan_explicit_on == 1) {
    if (m.chan_mesh_on == 1) return raise(37);
    if (m.sed.soil_erosion == 1) m.chan_sed_trans = 1;
  }
  if (m.chan_discharge_on_2 && m.chan_explicit_on == 0) m.chan_discharge_on_2 = 0;

  if (m.gw_on == 1) {
    const int gw_block = block_found(m, block_groundwater);
    if (m.gw_porosity_map_on == 1 && m.gw_unif_porosity_on == 1) return raise(38);
    if (m.gw_porosity_map_on != 1 && m.gw_unif_porosity_on != 1 && !gw_block) {
      global_error.code = 39;
      report_error(&global_error);
    }
    if (m.gw_hycond_map_on == 1 && m.gw_unif_hycond_on == 1) return raise(40);
    // A warning like 39: reported here, and the later tests still run.
    if (m.gw_hycond_map_on != 1 && m.gw_unif_hycond_on != 1 && !gw_block) {
      global_error.code = 41;
      report_error(&global_error);
    }
    if (m.sacramento_on) return raise(42);
  }
  // Each lumped model takes all the water that infiltrates: together they
  // would give it to the channels twice.
  if (m.sacramento_on && m.conceptual_gw_on)
    return stop_with_message(m, "Error: the project gives both the SACRAMENTO and the CONCEPTUAL_GW cards: each "
                                "takes all the water that infiltrates, so together they would count it twice.  "
                                "Give only one of them.\n");
  // The simulated aquifer is fed by what drains from the soil, and so are
  // the conceptual reservoirs: as with SACRAMENTO (code 42), the two would
  // count that water twice.
  if (m.gw_on == 1 && m.conceptual_gw_on)
    return stop_with_message(m, "Error: the project gives both the GW_SIMULATION and the CONCEPTUAL_GW cards: the "
                                "simulated aquifer takes the water that drains from the soil, and the conceptual "
                                "reservoirs would take it again.  Give only one of them.\n");

  if (m.zel_on) {
    print_console("Running WADRO in ZEL environment\n");
    if (m.omba_on) print_console(format_text("WADRO will share data with OMBA through file: %s\n", m.omba_file.c_str()));
    if (m.zel_event_num_on)
      print_console(format_text("This is an event call of WADRO by ZEL, zel_event_num=%d\n", m.zel_event_num_mode));
    if (!m.omba_on) return raise(43);
    if (m.zel_event_num_on && m.zel_event_num_mode < 0) return raise(44);
    if (m.gw_on) return raise(45);
  }
  if (m.omba_on && !m.zel_on) raise(46);
  if (global_error.code != 0) return;

  // The release rates of the soil's nutrient pools: the pools exist only
  // with both NUTRIENTS and SOIL_CON_TRANS.
  if (m.mapping_table_on && !(m.nutrients && m.soil_con_trans) &&
      mapping_file_has_block(m.mapping_table, block_nsm_soil_uptake)) {
    const char* missing = m.nutrients        ? "SOIL_CON_TRANS"
                          : m.soil_con_trans ? "NUTRIENTS"
                                             : "NUTRIENTS and SOIL_CON_TRANS";
    give_startup_warning(m, format_text("the mapping table %s (card MAPPING_TABLE) gives an NSM_SOIL_UPTAKE table, "
                                        "but the project has no %s card: the soil's nutrient pools it releases exist "
                                        "only with NUTRIENTS and SOIL_CON_TRANS, so the table is not used.",
                                        m.mapping_table.c_str(), missing));
  }

  // The soil cards of the nutrient pools: the pools, and so their tables,
  // exist only with both NUTRIENTS and SOIL_CON_TRANS.
  if (!(m.nutrients && m.soil_con_trans)) {
    const char* missing = m.nutrients        ? "SOIL_CON_TRANS"
                          : m.soil_con_trans ? "NUTRIENTS"
                                             : "NUTRIENTS and SOIL_CON_TRANS";
    for (const auto& [mode, card, table] : {std::tuple{m.run_params.soils_nsm_n_mode, "SOILS_NSM_N", "NSM_SOIL_N"},
                                            std::tuple{m.run_params.soils_nsm_p_mode, "SOILS_NSM_P", "NSM_SOIL_P"},
                                            std::tuple{m.run_params.soils_nsm_c_mode, "SOILS_NSM_C", "NSM_SOIL_C"}})
      if (mode != 0)
        give_startup_warning(m, format_text("the project gives the %s card, but no %s card: the soil's nutrient "
                                            "pools exist only with NUTRIENTS and SOIL_CON_TRANS, so the %s table of "
                                            "the mapping table is not read.",
                                            card, missing, table));
  }

  // EVENT_MIN_Q is read with LONG_TERM only: a ZEL run without it ends its
  // events at 0.05 m3/s, and a single-event run at TOT_TIME.
  if (m.run_params.event_min_q_on && !m.long_term)
    give_startup_warning(
        m, m.zel_on ? format_text("the project gives EVENT_MIN_Q %g without LONG_TERM: a ZEL run without LONG_TERM "
                                  "ends its events when the outlet flow falls below 0.05 m3/s, and the card is not "
                                  "used.",
                                  m.run_params.event_min_q)
                    : format_text("the project gives EVENT_MIN_Q %g without LONG_TERM: a single-event run ends at "
                                  "TOT_TIME, and the card is not used.",
                                  m.run_params.event_min_q));

  // Uniform rain cards without PRECIP_UNIF: the rain comes from the file.
  if (m.precip_from_file && !m.precip_params.precip_unif_on && m.precip_params.uniform_rain_given_on)
    give_startup_warning(m, format_text("the project gives RAIN_INTENSITY or RAIN_DURATION without PRECIP_UNIF: the "
                                        "run takes its rain from PRECIP_FILE %s, and those cards are not used.",
                                        m.precip_params.precip_file.c_str()));

  warn_options_without_effect(m);

  // Sediment results: without soil erosion the run has no sediment to
  // report, and a calibration mode's record holds no stream output
  // location's sediment (no step computes it): it would score nothing.
  if (m.optimize_on && m.optimize_sed_on && !m.sed.soil_erosion)
    return stop_with_message(m, "Error: the OPTIMIZE_SED card asks for the sediment results of each event, but the "
                                "project has no SOIL_EROSION card: the run carries no sediment. Add SOIL_EROSION or "
                                "remove OPTIMIZE_SED.\n");
  if (m.results_record != nullptr && m.own_results == nullptr && m.optimize_sed_on && m.run_params.in_sed_loc_on)
    return stop_with_message(m, "Error: the OPTIMIZE_SED card with the IN_SED_LOC card: a calibration scores the "
                                "sediment results at the outlet only, and the stream output locations' sediment is "
                                "not computed. Remove IN_SED_LOC (or OPTIMIZE_SED) for the calibration.\n");
}

void refuse_unbuilt_options(model& m) {
  const run_params_record& rp = m.run_params;
  const int channels = m.settings.chan_scheme;
  struct option {
    bool selected;
    const char* card;
    const char* what;
  };
  const option options[] = {
      {channels == 1, "CHAN_PREISS", "implicit channel routing"},
      {channels == 2, "CHAN_DRAIN", "drainage channel routing"},
      {channels == 4, "CHAN_MESH", "mesh channel routing"},
      {channels == 5, "CHAN_BACKWATER", "backwater channel routing"},
      {rp.ov_pump_on != 0, "OV_PUMP", "overland pumps"},
      {rp.lake_pump_on != 0, "LAKE_PUMP", "lake pumps"},
      {rp.ov_point_source_on != 0, "OV_POINT_SOURCE", "overland point sources"},
      {rp.soil_erosion_on != 0 && rp.overland_lake_map_on != 0, "SOIL_EROSION", "sediment in overland lakes"},
      {rp.ov_con_trans_on != 0 && rp.overland_lake_map_on != 0, "OV_CON_TRANS", "constituents in overland lakes"},
      {rp.nutrients_on != 0 && rp.overland_lake_map_on != 0, "NUTRIENTS", "nutrients in overland lakes"},
  };
  for (const option& o : options) {
    if (!o.selected) continue;
    refuse_unbuilt(m, o.what, o.card);
    return;
  }
  check_xy_inputs(m);
  if (global_error.code != 0) return;
  if (rp.chan_con_trans_on != 0 && channels != 3)
    return stop_with_message(m,
                             "Error: CHAN_CON_TRANS routes constituents through the channel network, but the "
                             "project has no CHAN_EXPLIC channel network.  Program terminated.\n");
  // The aquifer is simulated under a water table, and it is fed by the soil
  // schemes that pass their water down to it: without them the project
  // would run with the groundwater model standing still.
  if (rp.gw_simulation_on != 0 && rp.water_table_on == 0)
    return stop_with_message(m,
                             "Error: the project gives GW_SIMULATION but no WATER_TABLE card; the groundwater model "
                             "starts from the water-table map.  Program terminated.\n");
  if (m.gw_on == 1 && !m.inf_redist_on && !m.multi_layer_on && !m.richards_on)
    return stop_with_message(m,
                             "Error: GW_SIMULATION needs INF_REDIST, INF_LAYERED_SOIL or INF_RICHARDS, the soil "
                             "schemes that pass their water down to the aquifer.  Program terminated.\n");
  // The low spots are openings in the dikes of the dike map, which is the
  // reader that reads them: without it they would be left out unseen.
  if (rp.lowspot_file_on != 0 && rp.dike_map_on == 0)
    return stop_with_message(m,
                             "Error: the project gives a LOWSPOT_FILE card but no DIKE_MAP (or EMBANKMENT) card; the "
                             "low spots are openings in the dikes of the dike map.  Program terminated.\n");
  // Canopy interception is switched on by its coefficient: a storage map
  // alone would never be read.
  if (rp.interception_storage_on != 0 && rp.interception_coeff_on == 0)
    stop_with_message(m,
                      "Error: the project gives a STORAGE_CAPACITY card but no INTERCEPTION_COEFF card; canopy "
                      "interception needs its coefficient: give the INTERCEPTION_COEFF card (or INTERCEPTION, with "
                      "both values from the MAPPING_TABLE's INTERCEPTION table).  Program terminated.\n");
}

void check_lake_constituent_options(model& m) {
  // A transport card with nothing to carry: no CONTAMINANT_TRANSPORT table
  // gave a constituent and no NUTRIENTS or sediment-bound one was made.
  if (m.num_contam < 1) {
    const run_params_record& rp = m.run_params;
    std::string cards;
    for (const auto& [on, card] : {std::pair{rp.ov_con_trans_on, "OV_CON_TRANS"},
                                   std::pair{rp.chan_con_trans_on, "CHAN_CON_TRANS"},
                                   std::pair{rp.soil_con_trans_on, "SOIL_CON_TRANS"}})
      if (on != 0) cards += (cards.empty() ? "" : ", ") + std::string(card);
    if (!cards.empty())
      give_startup_warning(m, "the project gives " + cards +
                                  ", but it carries no constituent (no CONTAMINANT_TRANSPORT table gives one, and "
                                  "there is no NUTRIENTS card): nothing is transported.");
  }
  // The lakes keep constituent books only when the channels carry
  // constituents: without them the overland constituents would pour into
  // lakes that never mix or release them.
  if (!m.lakes_on || !m.ov_con_trans || m.chan_con_trans) return;
  // The nutrient species travel over land whether or not OV_CON_TRANS is given.
  const char* card = m.run_params.ov_con_trans_on != 0 ? "OV_CON_TRANS" : "NUTRIENTS";
  stop_with_message(m, format_text("Error: the project gives %s in a watershed with channel lakes but no "
                                   "CHAN_CON_TRANS; the lakes carry the constituents that overland flow brings "
                                   "them only with CHAN_CON_TRANS.  Program terminated.\n",
                                   card));
}

void refuse_unbuilt(model& m, const char* what, const char* card) {
  stop_with_message(m, format_text("Error: the project selects %s (card %s), which this version of the program "
                                   "does not simulate yet.  Program terminated.\n",
                                   what, card));
}
