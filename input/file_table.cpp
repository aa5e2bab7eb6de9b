/*
 * Builds an ordered table of the run's input and output files and walks it, opening each file
 * whose condition holds into its own file object of the model. Before anything is opened, the same
 * table is scanned and the run is refused if a file to be read has a GIS grid header. The walk
 * then goes row by row: condition, optional hook, open, second hook, with a failed open either
 * excused (the mapping table supplies the values, or the scheme can do without) or turned into an
 * entry in the global error record. Order matters, because hooks fill in names that the open then
 * reads and some conditions test whether an earlier row already opened a file.
 */
#include "input/file_table.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_object.h"
#include "run/model.h"
#include "core/text_format.h"
#include "input/cards.h"
#include "input/grid_map.h"
#include "input/mapping_table.h"
#include "quality/nsm.h"

namespace {

// Whether the mapping table supplies a block.
bool block_mapped(const model& m, int code) {
  // A negative slot means the code has no entry in mapping_block_found. It is tested first because
  // the cast to size_t would turn it into a huge index.
  const int slot = mapping_block_slot(code);
  return slot >= 0 && m.mapping_block_found[static_cast<std::size_t>(slot)] != 0;
}

// Condition for the rows that do not depend on any card or switch.
bool always(const model&) { return true; }

// Soil files: Richards, layered soil or redistribution.
bool soil_block(const model& m) { return m.multi_layer_on == 1 || m.richards_on == 1 || m.inf_redist_on == 1; }
// Green-Ampt files: Green-Ampt, with or without redistribution.
bool green_ampt_block(const model& m) { return m.green_ampt_on == 1 || m.inf_redist_on == 1; }

// A soil-type map or layered-soil table that does not open is an error only
// when the scheme that needs it has no mapping-table block to fall back on.
bool soil_file_optional(const model& m) {
  // One of the two Richards blocks is enough. With only the Havercamp block mapped, the second
  // test is true and the third false, so the scheme counts as mapped and a missing file is
  // tolerated.
  const bool richards_unmapped =
      m.richards_on && !block_mapped(m, block_richards_brooks) && !block_mapped(m, block_richards_havercamp);
  const bool layers_unmapped = m.multi_layer_on && !block_mapped(m, block_multi_layer_soil);
  // With only inf_redist_on set, both flags are false and the result is true, so redistribution
  // alone never makes these two files compulsory.
  return !(richards_unmapped || layers_unmapped);
}

// Without a SOIL_TYPE_MAP card, the Richards scheme takes the index map of
// its mapping-table block as the soil-type map.
void default_soil_type_map(model& m) {
  // A name given by the card wins; the mapping table is consulted only when the name is empty.
  if (!m.soil_type_map.empty()) return;
  // Option mode 1 selects the Brooks block and mode 2 the Havercamp block. Another mode leaves
  // block_none, so the function returns with the name still empty, and the row's failure handling
  // decides what follows.
  int code = block_none;
  if (m.richards_c_option_mode == 1) code = block_richards_brooks;
  if (m.richards_c_option_mode == 2) code = block_richards_havercamp;
  if (code == block_none || m.mapping_table.empty()) return;
  file_object f;
  // A mapping table that cannot be opened is passed over without an error here. The soil-type name
  // stays empty and the open that follows this hook settles whether that stops the run.
  if (!file_open(f, m.mapping_table, "r")) return;
  std::string index_map;
  // This assignment works because open_run_files asks for the row's path after the hook has run,
  // so the index map named here is the file it opens.
  if (find_mapping_block(f, code, index_map)) m.soil_type_map = index_map;
  file_close(f);
}

// The evaporation output has a fixed name, set just before its row is opened; a value already held
// in evap_out_path is replaced.
void name_evap_out(model& m) { m.evap_out_path = "evap_out"; }

// Runs after a successful open, so the stream is there to write to. The two layer columns are
// added only when soil moisture accounting is on, and the newline goes last so that they stay on
// the same heading line.
void write_evap_out_header(model& m) {
  std::string header =
      "yr/mo/day  hour     avg_theta    avg_pot      avgetrate    avgfav      avgbottomfav  CFGI         temp(C)  ";
  if (m.soil_moist_acct) header += " avg_theta_L1  avg_theta_L2";
  header += "\n";
  std::fwrite(header.data(), 1, header.size(), m.evap_out_file.file);
}

// Once the summary file is open every reported message also goes there.
void summary_to_reporter(model& m) { report_file = &m.summary_file; }

// An explicit channel network needs its grid-stream connectivity. The
// second line names the cards a user must add; the stop is the run
// driver's (code 4000: no further message, no file named).
bool require_non_ortho(model&) {
  std::fputs("Must Specify YES_NON_ORTHO in project file\n"
             "Error: explicit channel routing (CHAN_EXPLIC) needs the NON_ORTHO_CHANNELS card in the project file, "
             "with STREAM_CELL naming the grid-stream file.\n",
             stdout);
  // The message is already on the console, so only the code is set. Returning false makes
  // open_run_files leave at once, before the grid-stream row is reached.
  set_fatal_error(4000);
  return false;
}

// Records a failed open: code, fatal, and the kind and path of the file.
void record_open_failure(const std::string& kind, const std::string& path, int code = 4) {
  // All four fields are set together, so nothing from an earlier record remains in them. The code
  // defaults to 4; callers that need another one pass it, as fill_failure does with 64, 65 and 66
  // for mapping-table problems.
  global_error.code = code;
  global_error.fatal = 1;
  global_error.file_kind = kind;
  global_error.file_path = path;
}

// Opens one nutrient output; false after a failure was recorded.
bool open_nsm_file(file_object& f, const std::string& name, const char* role) {
  if (file_open(f, name, "w")) return true;
  record_open_failure(role, name);
  return false;
}

// One hydrograph-style output of a nutrient species: the base name with
// suffix, `what` being "concentration" or "mass".
bool open_nsm_hyd_file(file_object& f, const std::string& base, const char* suffix, const char* what,
                       const std::string& species) {
  // The suffix is appended to the whole base name: a base of "no3.out" gives "no3.out.conc" and
  // "no3.out.mass".
  const std::string name = base + suffix;
  if (file_open(f, name, "w")) return true;
  std::fputs(format_text("Error opening nutrient %s output file (hydrograph style )\nfor the %s hydrograph file. "
                         "\nGiven filename: %s\n",
                         what, species.c_str(), name.c_str())
                 .c_str(),
             stdout);
  // The recorded kind becomes "nutrient concentration" or "nutrient mass"; the species appears
  // only in the console text above.
  record_open_failure(std::string("nutrient ") + what, name);
  return false;
}

// Serves both as a step of the table and as the body of open_nsm_channel_outputs. It stops at the
// first file that does not open, with the failure recorded and the files opened so far left open.
bool open_nsm_outputs(model& m) {
  const run_params_record& rp = m.run_params;
  if (rp.total_chan_n_on && !open_nsm_file(m.total_chan_n_file, rp.total_chan_n, "output total channel nitrogen"))
    return false;
  if (rp.total_chan_kn_on &&
      !open_nsm_file(m.total_chan_kn_file, rp.total_chan_kn, "output total channel Kjeldahl nitrogen"))
    return false;
  if (rp.total_chan_p_on && !open_nsm_file(m.total_chan_p_file, rp.total_chan_p, "output total channel phosphorus"))
    return false;
  // The three channel totals above are switched by run_params alone, so they are opened even when
  // there is no nutrient set. The species files need the set, and without it the work ends here
  // successfully.
  if (!m.nsm) return true;
  nsm_set& set = *m.nsm;
  for (int k = 0; k < nsm_species_count; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (set.out_hyd[i].on != 1) continue;
    std::string species;
    nsm_constituent_name(species, k, 0);
    const std::string& base = set.out_hyd[i].file;
    // The concentration file is tried first, and the short-circuit means the mass file is not
    // attempted once it has failed.
    if (!open_nsm_hyd_file(set.hyd_conc_files[i], base, ".conc", "concentration", species) ||
        !open_nsm_hyd_file(set.hyd_mass_files[i], base, ".mass", "mass", species))
      return false;
  }
  return true;
}

// Outputs whose failed open is reported with the output's name as the kind
// and the input it pairs with as the path.
template <auto input>
void report_with_input(const model& m, const std::string& path, error_record& rec) {
  // If the junction flow output "flow.txt" fails to open and its location input is "junc.txt", the
  // record ends with kind "flow.txt" and path "junc.txt". The code and fatal mark set earlier by
  // record_open_failure are kept.
  rec.file_kind = path;
  rec.file_path = m.*input;
}
void report_theta_out(const model& m, const std::string& path, error_record& rec) {
  // Here the input takes the place of the kind, the reverse of report_with_input. The path slot
  // holds the output name with a fixed label, as in "theta.txt (out_theta_location_file)".
  rec.file_kind = m.in_theta_location;
  rec.file_path = format_text("%s (%s)", path.c_str(), "out_theta_location_file");
}

// The lambdas capture nothing, which is what lets them convert to the plain function pointers of a
// row. The condition is evaluated on each call and not when the table is built.
#define WHEN(condition) [](const model& m) { return static_cast<bool>(condition); }
// The explicit reference return type gives access to the model's own string, so a name changed by
// a hook is seen at the next call. The argument may reach into a nested record, as
// run_params.chan_depth does.
#define PATH(member) [](const model& m) -> const std::string& { return m.member; }

// The push order is the opening order. Moving rows can change behaviour: the water table and
// aquifer bottom rows 18 and 19 look at what rows 14 and 15 have opened.
std::vector<run_file_row> build_table() {
  std::vector<run_file_row> t;
  // The returned reference points into the vector and may dangle after the next push_back, which
  // can reallocate. That is why it is used within the same statement or inside a small block,
  // before another row is added.
  auto row = [&t](run_file_row r) -> run_file_row& {
    t.push_back(r);
    return t.back();
  };
  // A map that the mapping table's block can give instead; card names it.
  auto mapped_row = [&t](run_file_row r, int block, const char* card) {
    // Block and card are set together here, so a row with a block has a card for fill_failure to
    // name when the file name is empty.
    r.block = block;
    r.card = card;
    t.push_back(r);
  };
  // An output whose failure is reported in its own way; card names it.
  using report_fn = void (*)(const model&, const std::string&, error_record&);
  // These rows carry an empty role because the report function replaces the recorded kind. The
  // empty role also steers name_missing to the wording that speaks of the card alone.
  auto reported_row = [&t](run_file_row r, report_fn report, const char* card) {
    r.report = report;
    r.card = card;
    t.push_back(r);
  };
  // number, when, path, mode, file, role
  row({1, always, PATH(watershed_mask_path), "r", &model::watershed_mask_file, "watershed mask"}).card =
      "WATERSHED_MASK";
  row({2, always, PATH(elevation_file), "r", &model::elevation_map_file, "elevation data"}).card = "ELEVATION";
  {
    // The summary is opened third, so its hook redirects the reporter only after the mask and
    // elevation files have opened.
    run_file_row& r = row({3, always, PATH(summary), "w", &model::summary_file, "output summary"});
    r.after = summary_to_reporter;
    r.card = "SUMMARY";
  }
  row({4, always, PATH(outlet_hydro), "w", &model::outlet_hydro_file, "output hydrograph"}).card = "OUTLET_HYDRO";
  row({5, WHEN(m.overland_depths_on), PATH(overland_depth_location), "r", &model::ov_depth_location_file,
       "overland depth locations"});
  row({6, WHEN(m.overland_depths_on), PATH(overland_depths), "w", &model::ov_depth_out_file, "overland depth output"});
  row({7, WHEN(m.overland_wse_on), PATH(overland_wse_location), "r", &model::ov_wse_location_file,
       "overland wse locations"});
  row({8, WHEN(m.overland_wse_on), PATH(overland_wse), "w", &model::ov_wse_out_file, "overland depth output"});
  // The boundary types may come from the mapping table's block instead.
  mapped_row({9, WHEN(m.gw_on == 1), PATH(gw_boundfile), "r", &model::gw_boundary_file, "groundwater boundary"},
             block_groundwater_boundary, "GW_BOUNDFILE");
  row({10, WHEN(m.gw_on == 1 && m.gw_well_level_on), PATH(out_well_location), "r", &model::well_location_file,
       "well location"});
  row({11, WHEN(m.gw_on == 1 && m.gw_well_level_on), PATH(gw_well_level), "w", &model::well_level_file,
       "well level output"});
  row({12, WHEN(m.gw_on == 1 && m.gw_hycond_map_on == 1), PATH(gw_hycond_map), "r", &model::gw_hycond_file,
       "groundwater hycond"});
  row({13, WHEN(m.gw_on == 1 && m.gw_porosity_map_on == 1), PATH(gw_porosity_map), "r", &model::gw_porosity_file,
       "groundwater porosity"});
  row({14, WHEN(m.gw_on == 1 && m.richards_on == 0 && m.water_table_on == 1), PATH(water_table), "r",
       &model::water_table_file, "water table"});
  row({15, WHEN(m.gw_on == 1 && m.richards_on == 0), PATH(aquifer_bottom), "r", &model::aquifer_bottom_file,
       "aquifer bottom"});
  {
    // The two hooks work at different moments: default_soil_type_map may supply a name before the
    // open, and soil_file_optional is asked only if the open fails.
    run_file_row& r = row({16, soil_block, PATH(soil_type_map), "r", &model::soil_type_file, "soil type"});
    r.accepted = soil_file_optional;
    r.before = default_soil_type_map;
  }
  row({17, soil_block, PATH(soil_layer_input_file), "r", &model::soil_layer_file, "multi-layer soil table"})
      .accepted = soil_file_optional;
  // Row 14 may already have opened this file, which happens with groundwater and layered soil on
  // and Richards off. The null test, made when this row's turn comes, then skips it, so the same
  // file object is not opened twice. Row 19 does the same for the aquifer bottom opened by row 15.
  row({18, WHEN(soil_block(m) && m.water_table_on && m.water_table_file.file == nullptr), PATH(water_table), "r",
       &model::water_table_file, "water table"});
  row({19, WHEN(soil_block(m) && m.gw_on && m.aquifer_bottom_file.file == nullptr), PATH(aquifer_bottom), "r",
       &model::aquifer_bottom_file, "aquifer bottom"});
  {
    run_file_row& r = row({20, WHEN(soil_block(m) && (m.richards_on || m.soil_moist_acct)), PATH(evap_out_path), "w",
                           &model::evap_out_file, "evaporation output"});
    r.before = name_evap_out;
    r.after = write_evap_out_header;
  }
  mapped_row({21, WHEN(green_ampt_block(m) && m.moisture_on == 1), PATH(moisture), "r", &model::moisture_map_file,
              "soil moisture"},
             block_green_ampt_moisture, "MOISTURE");
  mapped_row({22, WHEN(green_ampt_block(m) && m.conductivity_on == 1), PATH(conductivity), "r",
              &model::conductivity_map_file, "Ks"},
             block_green_ampt, "CONDUCTIVITY");
  mapped_row(
      {23, WHEN(green_ampt_block(m) && m.capillary_on == 1), PATH(capillary), "r", &model::capillary_map_file, "Hc"},
      block_green_ampt, "CAPILLARY");
  mapped_row({24, WHEN(green_ampt_block(m) && m.porosity_on == 1), PATH(porosity_file), "r", &model::porosity_map_file,
              "soil porosity"},
             block_green_ampt, "POROSITY");
  mapped_row({25, WHEN(green_ampt_block(m) && m.inf_redist_on == 1 && m.pore_index_on == 1), PATH(pore_index_file), "r",
              &model::pore_index_map_file, "pore dist. index"},
             block_green_ampt, "PORE_INDEX");
  mapped_row({26, WHEN(green_ampt_block(m) && m.inf_redist_on == 1 && m.residual_sat_on == 1), PATH(residual_sat), "r",
              &model::residual_sat_map_file, "residual saturation"},
             block_green_ampt, "RESIDUAL_SAT");
  row({27, WHEN(m.long_term), PATH(hmet_path), "r", &model::hmet_file, "hydromet data"});
  row({28, WHEN(m.long_term && m.hmet_orog_gages), PATH(hmet_orog_gages_file), "r", &model::orog_temp_file,
       "orog met data"});
  mapped_row({29, WHEN(m.long_term && m.albedo_map_on), PATH(albedo_file), "r", &model::albedo_map_file, "albedo"},
             block_evapotranspiration, "ALBEDO");
  mapped_row({30, WHEN(m.long_term && m.et_calc_penman && m.vheight_map_on), PATH(vheight), "r",
              &model::vheight_map_file, "veg. height"},
             block_evapotranspiration, "VHEIGHT");
  mapped_row({31, WHEN(m.long_term && m.et_calc_penman && m.tcoeff_map_on), PATH(tcoeff), "r", &model::tcoeff_map_file,
              "trans. coeff"},
             block_evapotranspiration, "TCOEFF");
  mapped_row({32, WHEN(m.long_term && m.et_calc_penman && m.canopy_map_on), PATH(canopy), "r", &model::canopy_map_file,
              "canopy resist."},
             block_evapotranspiration, "CANOPY");
  mapped_row({33, WHEN(m.long_term && m.et_calc_penman && m.wilting_point_map_on), PATH(wilting_point), "r",
              &model::wilting_point_map_file, "wilting point"},
             block_evapotranspiration, "WILTING_POINT");
  row({34, WHEN(m.precip_from_file), PATH(precip_file_path), "r", &model::precip_data_file, "raingage data"});
  // A row with no path and no file: when its condition holds, the step runs in place of an open
  // and stops the table.
  row({35, WHEN(m.chan_explicit_on && !m.non_ortho_on)}).action = require_non_ortho;
  row({36, WHEN((m.chan_explicit_on || m.chan_mesh_on) && m.non_ortho_on), PATH(stream_cell), "r",
       &model::stream_cell_file, "grid-stream connectivity"})
      .card = "STREAM_CELL";
  mapped_row(
      {37, WHEN(m.interception_on), PATH(storage_capacity), "r", &model::storage_capacity_file, "interception storage"},
      block_interception, "STORAGE_CAPACITY");
  mapped_row({38, WHEN(m.interception_on), PATH(interception_coeff), "r", &model::interception_coeff_map_file,
              "interception coeff."},
             block_interception, "INTERCEPTION_COEFF");
  row({39, WHEN(m.overland_lake_map_on == 1), PATH(overland_lake_map), "r", &model::lake_map_file,
       "overland lake map"});
  row({40, WHEN(m.overland_lake_map_on == 1), PATH(overland_lake_file), "r", &model::lake_data_file,
       "overland lake data"});
  mapped_row({41, WHEN(m.reten_depth_on == 1), PATH(reten_depth), "r", &model::reten_depth_map_file, "retention depth"},
             block_retention, "RETEN_DEPTH");
  mapped_row({42, WHEN(m.roughness_map_on == 1), PATH(roughness), "r", &model::roughness_map_file, "Manning roughness"},
             block_roughness, "ROUGHNESS");
  row({43, WHEN(m.chan_explicit_on == 1), PATH(channel_input), "r", &model::channel_input_file, "channel input"})
      .card = "CHANNEL_INPUT";
  // The number is a label and not an index: 44 and 48 each stand on two rows, the depth and the
  // discharge file of one hotstart pair.
  row({44, WHEN(m.chan_hotstart_write_on), PATH(write_chan_hot_depth), "w", &model::chan_hot_depth_out_file,
       "channel depth"});
  row({44, WHEN(m.chan_hotstart_write_on), PATH(write_chan_hot_flow), "w", &model::chan_hot_flow_out_file,
       "channel discharge"});
  // With keep_going set, a failure here still fills the error record as fatal, but the later rows
  // are opened all the same. The soil moisture hotstart of row 47 behaves alike.
  row({45, WHEN(m.run_params.ov_init_depth_on), PATH(run_params.ov_init_depth), "r", &model::ov_hotstart_file,
       "overland hotstart"})
      .keep_going = true;
  row({46, WHEN(m.run_params.init_swe_kind == 1), PATH(run_params.init_swe_depth), "r", &model::swe_hotstart_file,
       "SWE input hotstart"});
  row({47, WHEN(m.run_params.read_sm_hotstart_on), PATH(run_params.read_sm_hotstart), "r", &model::sm_hotstart_file,
       "soil moisture hotstart"})
      .keep_going = true;
  row({48, WHEN(m.chan_hotstart_read_on), PATH(read_chan_hot_depth), "r", &model::chan_hot_depth_in_file,
       "channel depth"});
  row({48, WHEN(m.chan_hotstart_read_on), PATH(read_chan_hot_flow), "r", &model::chan_hot_flow_in_file,
       "channel discharge"});
  row({49, WHEN(m.in_hyd_location_on == 1), PATH(in_hyd_location), "r", &model::hyd_input_location_file,
       "hydrograph location"});
  // The last value replaces the default code 4 in the error record when this output cannot be
  // opened.
  row({50, WHEN(m.in_hyd_location_on == 1), PATH(out_hyd_location), "w", &model::hyd_location_file,
       "out hydrograph file", 51});
  row({51, WHEN(m.in_gwflux_location_on == 1), PATH(in_gwflux_location), "r", &model::gwflux_location_file,
       "groundwater flux location"});
  row({52, WHEN(m.in_gwflux_location_on == 1), PATH(out_gwflux_location), "w", &model::gwflux_out_file,
       "out groundwater flux file", 51});
  row({53, WHEN(m.in_celldepdis_location_on == 1), PATH(in_celldepdis_location), "r",
       &model::celldepdis_location_file, "dep dis cell location"});
  row({54, WHEN(m.in_celldepdis_location_on == 1), PATH(out_celldepdis_location), "w", &model::celldepdis_out_file,
       "out cell dep dis file", 51});
  row({55, WHEN(m.sig_outlet_hydro_on == 1), PATH(sig_outlet_hydro), "w", &model::sig_outlet_hydro_file,
       "optional 6 digit hydrograph"});
  row({56, WHEN(m.superlink_junc_location_on == 1), PATH(superlink_junc_location), "r",
       &model::superlink_junc_location_file, "superjunction location"});
  reported_row({57, WHEN(m.superlink_junc_flow_on == 1), PATH(superlink_junc_flow), "w", &model::superlink_junc_flow_file,
                "", 51},
               report_with_input<&model::superlink_junc_location>, "SUPERLINK_JUNC_FLOW");
  row({58, WHEN(m.superlink_node_location_on == 1), PATH(superlink_node_location), "r",
       &model::superlink_node_location_file, "superlink node location"});
  reported_row({59, WHEN(m.superlink_node_flow_on == 1), PATH(superlink_node_flow), "w", &model::superlink_node_flow_file,
                "", 51},
               report_with_input<&model::superlink_node_location>, "SUPERLINK_NODE_FLOW");
  row({60, WHEN(m.lake_output_on == 1), PATH(lake_output), "w", &model::lake_output_file, "lake output"});
  reported_row({61, WHEN(m.out_dep_location_on == 1), PATH(out_dep_location), "w", &model::dep_location_out_file, "", 50},
               report_with_input<&model::in_hyd_location>, "OUT_DEP_LOCATION");
  reported_row({62, WHEN(m.out_con_location_on == 1), PATH(out_con_location), "w", &model::con_location_out_file, "", 49},
               report_with_input<&model::in_hyd_location>, "OUT_CON_LOCATION");
  reported_row(
      {63, WHEN(m.out_mass_location_on == 1), PATH(out_mass_location), "w", &model::mass_location_out_file, "", 49},
      report_with_input<&model::in_hyd_location>, "OUT_MASS_LOCATION");
  row({64, WHEN(m.in_theta_location_on == 1), PATH(in_theta_location), "r", &model::theta_location_file,
       "in_theta location"});
  reported_row({65, WHEN(m.in_theta_location_on == 1), PATH(out_theta_location), "w", &model::theta_out_file, "", 48},
               report_theta_out, "OUT_THETA_LOCATION");
  row({66, WHEN(m.chan_depth_on), PATH(run_params.chan_depth), "w", &model::chan_depth_file, "output channel depth"});
  row({67, WHEN(m.chan_discharge_on), PATH(run_params.chan_discharge), "w", &model::chan_discharge_file,
       "output channel discharge"});
  row({68, WHEN(m.chan_stage_on), PATH(run_params.chan_stage), "w", &model::chan_stage_file, "output channel stage"});
  row({69, WHEN(m.chan_velocity_on), PATH(run_params.chan_velocity), "w", &model::chan_velocity_file,
       "output channel velocity"});
  row({70, WHEN(m.flood_stream_on), PATH(flood_stream), "w", &model::flood_stream_file, "output flood stream stage"});
  row({71, WHEN(m.chan_sed_flux_on), PATH(run_params.chan_sed_flux), "w", &model::chan_sed_flux_file,
       "output stream_sed_flux"});
  row({72, WHEN(m.nutrients)}).action = open_nsm_outputs;
  row({73, WHEN(m.storm_sewer_on && m.run_params.pipe_head_on), PATH(run_params.pipe_head), "w",
       &model::pipe_head_file, "superlink head"});
  row({74, WHEN(m.storm_sewer_on && m.run_params.pipe_tile_on), PATH(run_params.pipe_tile), "w",
       &model::pipe_tile_file, "superlink tile"});
  row({75, WHEN(m.storm_sewer_on && m.run_params.pipe_flow_on), PATH(run_params.pipe_flow), "w",
       &model::pipe_flow_file, "superlink flow"});
  row({76, WHEN(m.contam_map_on == 1), PATH(contam_map_file), "r", &model::contam_input_file, "contam"});
  return t;
}

#undef WHEN
#undef PATH

// A row that opens a file whose name the project file never gave: the
// message names the card where the row knows it, and no empty file name.
void name_missing(const run_file_row& r) {
  const std::string role = r.role;
  // Three wordings follow from what the row knows. The mask row has role and card and names both;
  // the junction flow row has an empty role and names only SUPERLINK_JUNC_FLOW; the overland depth
  // locations row has no card and names only its role.
  if (r.card != nullptr && !role.empty())
    raise_own_message(format_text("Error: the %s file is needed: give its name with the %s card in the project file.\n",
                                  r.role, r.card));
  else if (r.card != nullptr)
    raise_own_message(format_text("Error: the %s card of the project file needs a file name.\n", r.card));
  else
    raise_own_message(
        format_text("Error: the %s file is needed, but the project file gives no name for it.\n", r.role));
}

// Reached only when the open failed and nothing excused it. Causes are tried from the most
// specific: no name on a row without a block, no name on a mapped row, and last a named file that
// would not open.
void fill_failure(const model& m, const run_file_row& r, const std::string& path) {
  if (path.empty() && r.block == block_none) {
    name_missing(r);
    return;
  }
  if (path.empty() && r.card != nullptr) {
    // No card names the file, and the mapping table (if any) did not give
    // the values: the message names the card or the mapping table's fault.
    if (!m.mapping_table_on) {
      // With groundwater on, no boundary file and no mapping table, the text names the groundwater
      // boundary map, the GW_BOUNDFILE card and the table that could replace it.
      raise_own_message(format_text("Error: the %s map is needed: give the %s card or a MAPPING_TABLE with table %s.\n",
                                    r.role, r.card, mapping_table_name(r.block).c_str()));
      return;
    }
    file_object table;
    // The table was asked for but cannot be read, so the table file itself is reported, with code
    // 64 and an empty kind.
    if (!file_open(table, m.mapping_table, "r")) {
      record_open_failure("", m.mapping_table, 64);
      return;
    }
    std::string index_map, keyword_line;
    std::vector<index_map_entry> list;
    const bool found = find_mapping_block(table, r.block, index_map, list, keyword_line) != 0;
    file_close(table);
    // The block is there under an index-map name the file does not list:
    // that, not a missing block or card, is what to mend.
    const std::string unlisted = unlisted_index_map_message(m.mapping_table, r.block, list, keyword_line, index_map);
    if (!unlisted.empty()) {
      raise_own_message(unlisted);
      return;
    }
    // Written ahead of the record as the lead-in to either remaining outcome, code 65 or code 66.
    write_report_text(format_text("\nIn the mapping table file %s (no %s card given):", m.mapping_table.c_str(), r.card));
    // The block and its INDEX_MAP line are there: its index map is what is missing.
    file_object map;
    // The open is attempted only if the block was found and names an index map, so code 65 means
    // that particular map could not be opened. In the other cases, including a map that does open,
    // control falls through to code 66, which names the block and the mapping table.
    if (found && !index_map.empty() && !file_open(map, index_map, "r")) {
      record_open_failure("", index_map, 65);
      return;
    }
    file_close(map);
    record_open_failure(mapping_table_name(r.block), m.mapping_table, 66);
    return;
  }
  // The record is filled in the usual way first, then the row's own report may overwrite kind and
  // path. The order matters, since the reverse would wipe out what the report wrote.
  record_open_failure(r.role, path, r.code);
  if (r.report != nullptr) r.report(m, path, global_error);
}

// The card whose file name is `path` ("" when no file card gives it).
std::string card_naming(model& m, const std::string& path) {
  card_records records{m.run_params, m.settings, m.precip_params};
  for (const card_row& row : card_table()) {
    // Only cards whose target is a text field can hold a file name, and the cast to std::string
    // below relies on the type test that follows.
    if (row.kind != card_kind::path && row.kind != card_kind::action) continue;
    const card_field* field = find_card_field(row.target);
    if (field == nullptr || field->type != field_type::text) continue;
    // Cards are matched by the value they hold, so if two cards name the same file the first in
    // the card table is returned.
    if (*static_cast<const std::string*>(field->address(records)) == path) return std::string(row.word);
  }
  return "";
}

// The maps and other inputs the table will open for reading, looked at
// before anything is opened: a file whose header is that of a GIS ASCII
// grid is refused naming its card (or its role) and the file; true then.
bool gis_grids_refused(model& m) {
  for (const run_file_row& r : run_file_table()) {
    // Action rows have no path function, so they are dropped before r.path is called. Outputs are
    // dropped by their mode, and the condition is tested last.
    if (r.action != nullptr || r.path == nullptr || r.mode[0] != 'r' || !r.when(m)) continue;
    const std::string& path = r.path(m);
    // The hooks that supply names have not run at this point, so a name can still be empty; such a
    // row is passed over and left to the opening loop.
    if (path.empty() || !has_gis_grid_header(path)) continue;
    // The row's own card comes first, then a search by file name among the cards, and last the
    // role. A row without a card thus still gets "card NAME" when some card holds its path, and
    // "the ... file" otherwise.
    std::string source = r.card != nullptr ? std::string(r.card) : card_naming(m, path);
    source = source.empty() ? format_text("the %s file", r.role) : "card " + source;
    raise_own_message(gis_layout_message(path, source));
    return true;
  }
  return false;
}

}  // namespace

const std::vector<run_file_row>& run_file_table() {
  // Built on the first call and kept for the rest of the program, so the reference and the rows
  // stay valid for callers.
  static const std::vector<run_file_row> table = build_table();
  return table;
}

// Returns nothing: a caller learns of a failure from the error state. The header scan comes first,
// so a refused grid leaves none of the table's files opened, outputs included.
void open_run_files(model& m) {
  if (gis_grids_refused(m)) return;
  for (const run_file_row& r : run_file_table()) {
    // Tested immediately before the row is handled and not in advance, because some conditions
    // depend on files opened by earlier rows.
    if (!r.when(m)) continue;
    if (r.action != nullptr) {
      if (!r.action(m)) return;
      continue;
    }
    // Must precede the call to r.path, since the hook may set the very name that call returns.
    if (r.before != nullptr) r.before(m);
    const std::string& path = r.path(m);
    file_object& f = m.*(r.file);
    if (file_open(f, path, r.mode)) {
      if (r.after != nullptr) r.after(m);
      continue;
    }
    if (r.accepted != nullptr && r.accepted(m)) continue;
    // The mapping table also covers a file that was named by its card but did not open: if the
    // block is mapped, the run goes on without the file. The after hook is skipped in that case,
    // as it is when the row accepts the failure.
    if (r.block != block_none && block_mapped(m, r.block)) continue;
    fill_failure(m, r, path);
    if (!r.keep_going) return;
  }
}

// The result of open_nsm_outputs is dropped, so after this call a failure shows only in the global
// error record.
void open_nsm_channel_outputs(model& m) { open_nsm_outputs(m); }
