#include "input/output_clashes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/file_clashes.h"
#include "core/file_object.h"
#include "core/text_format.h"
#include "input/cards.h"
#include "run/driver.h"
#include "run/model.h"

namespace {

// File cards whose file the run writes under the name the card gives. The
// map cards (DEPTH and the like) name folders unless the maps are written as
// datasets.
constexpr std::string_view written_cards[] = {
    "ADJUST_ELEV",       "OPTIMIZE",           "GW_WELL_LEVEL",      "WRITE_OV_HOTSTART",
    "WRITE_SM_HOTSTART", "LAKE_OUTPUT",        "PIPE_FLOW",          "PIPE_HEAD",
    "PIPE_TILE",         "SUPERLINK_JUNC_FLOW", "SUPERLINK_NODE_FLOW", "OUTLET_SED_FLUX",
    "OUTLET_SED_TSS",    "OUT_TSS_LOC",        "OUT_SED_LOC",        "OUT_DEP_LOCATION",
    "OUT_CON_LOCATION",  "OUT_MASS_LOCATION",  "TOTAL_OV_N",         "TOTAL_OV_P",
    "TOTAL_CHAN_N",      "TOTAL_CHAN_KN",      "TOTAL_CHAN_P",       "OUT_THETA_LOCATION",
    "DIS_PROFILE_OUT",   "WAT_SURF_PROFILE_OUT", "CHAN_DEPTH",       "CHAN_SED_FLUX",
    "CHAN_DISCHARGE",    "CHAN_STAGE",         "CHAN_VELOCITY",      "OUT_HYD_LOCATION",
    "OUT_GWFLUX_LOCATION", "OUT_CELLDEPDIS_LOCATION", "SUMMARY",     "OUTLET_HYDRO",
    "SIG_OUTLET_HYDRO",  "VYN_HYDRO",          "CELL_HYDRO",         "OVERLAND_DEPTHS",
    "OVERLAND_WSE",      "MOIST_TO_OMBA",      "KSAT_TO_OMBA",       "ROUGH_TO_OMBA",
    "POROS_TO_OMBA",     "EROSIVITY_TO_OMBA",  "CROP_FACT_TO_OMBA",  "NET_EROSION_TO_OMBA",
    "FLOOD_GRID",        "FLOOD_STREAM",       "Q3_INPUT",           "DAILY_OUTPUT",
    "Q3_SEGMENT_FLUXES", "XYBDYOUTPUT_OVDEP",  "XYBDYOUTPUT_GWHEAD", "XYBDYOUTPUT_STFLOW",
};
constexpr std::string_view map_cards[] = {
    "DEPTH",         "DISCHARGE", "INF_DEPTH",      "SURF_MOIST",      "RATE_OF_INFIL", "DIS_RAIN",
    "GW_OUTPUT",     "GW_RECHARGE_CUM", "GW_RECHARGE_INC", "MAX_SED_FLUX", "NET_SED_VOLUME", "VOL_SED_SUSP",
    "SNOW_SWE_FILE",
};

bool listed(std::string_view word, const auto& list) {
  for (std::string_view w : list)
    if (w == word) return true;
  return false;
}

struct named_file {
  std::string card;  // the card word, or "the project file"
  std::string path;  // the resolved file name
};

// The text of a card's target field and whether its switch (when it has
// one) is on.
const std::string* card_text(const card_row& row, card_records& records, bool& on) {
  const card_field* field = find_card_field(row.target);
  if (field == nullptr || field->type != field_type::text) return nullptr;
  on = true;
  if (!row.flag.empty()) {
    const card_field* flag = find_card_field(row.flag);
    if (flag != nullptr && flag->type == field_type::integer)
      on = *static_cast<const int*>(flag->address(records)) != 0;
  }
  return static_cast<const std::string*>(field->address(records));
}

// A hotstart that a run reads at its start and writes at its end may be
// one file: the input is read (and closed) before the output, which is
// staged, replaces it, so runs chain through it. The channel hotstart is
// not among them: its outputs are opened before its inputs are read.
bool rolling_hotstart(const named_file& out, const named_file& in) {
  if (out.card == "WRITE_OV_HOTSTART") return in.card == "OV_INIT_DEPTH" || in.card == "READ_OV_HOTSTART";
  if (out.card == "WRITE_SM_HOTSTART") return in.card == "READ_SM_HOTSTART";
  return false;
}

bool clash(const named_file& out, const named_file& other) {
  if (!same_file(out.path, other.path) || rolling_hotstart(out, other)) return false;
  raise_own_message(format_text("Error: %s and %s name the same file %s; an output may not overwrite an input or "
                                "another output.\n",
                                out.card.c_str(), other.card.c_str(), out.path.c_str()));
  return true;
}

struct fixed_output {
  std::string name;
  std::string what;  // for the message
};

std::vector<fixed_output> fixed_outputs(const model& m) {
  std::vector<fixed_output> files;
  const auto add = [&](bool on, const char* name, const char* what) {
    if (on) files.push_back({name, format_text("the %s %s the run writes", what, name)});
  };
  add(true, "maskmap", "watershed mask echo");
  add(m.conceptual_gw_on != 0, "upslope.out", "upslope area grid");
  add(m.chan_explicit_on != 0, "short_links.out", "channel check file");
  add(m.chan_explicit_on != 0, "bad_thalweg.out", "channel check file");
  add(m.chan_explicit_on != 0 && m.chan_sed_trans == 1, "new_bed_elevations.txt", "channel bed elevation file");
  add(m.storm_sewer_on != 0, "superlink_flows.out", "storm drain exchange file");
  add(m.flood_grid_on != 0 && m.settings.map_type == 1 && m.dataset_binary == 0, "maxdep_failsafe.asc",
      "fallback flood grid");
  add(m.gw_on != 0, "hotstart_file", "groundwater hot start");
  add(m.zel_on != 0 && m.zel_event_num_on != 0 && m.zel_event_num_mode == 0 && !m.uniform_rain_on,
      "exchange/ZEL_PRECIP.SUM", "event summary for the host");
  return files;
}

// The longest output interval a run takes: a hundred years of minutes.
constexpr double longest_output_interval = 100.0 * 365.25 * 24.0 * 60.0;

// MAP_FREQ and HYD_FREQ, minutes: 0 takes the default (with a warning), a
// negative interval or one beyond a hundred years is refused.
bool output_intervals_valid(const model& m) {
  const struct {
    const char* card;
    double minutes;
    const char* what;
  } intervals[] = {{"MAP_FREQ", static_cast<double>(m.settings.map_freq), "map"},
                   {"HYD_FREQ", m.settings.hyd_freq, "hydrograph"}};
  for (const auto& i : intervals) {
    if (i.minutes >= 0.0 && i.minutes <= longest_output_interval) continue;
    raise_own_message(format_text("Error: %s is %g: the %s output interval must be 0 (the default) or a positive "
                                  "number of minutes up to %.0f (a hundred years).\n",
                                  i.card, i.minutes, i.what, longest_output_interval));
    return false;
  }
  return true;
}

// The folder of every output must take new files: each output is written
// under a temporary name beside it first and moved into place when the run
// has made its first step.
bool output_folders_writable(const std::vector<named_file>& outputs) {
  std::vector<std::string> checked;
  for (const named_file& out : outputs) {
    std::string folder = std::filesystem::path(out.path).parent_path().string();
    if (folder.empty()) folder = ".";
    if (std::find(checked.begin(), checked.end(), folder) != checked.end()) continue;
    checked.push_back(folder);
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) continue;  // made when the file is written
    if (::access(folder.c_str(), W_OK | X_OK) == 0) continue;
    const int err = errno;
    raise_own_message(format_text("Error: the folder %s, where %s writes %s, does not take new files (%s): every "
                                  "output is written under a temporary name beside its file first.\n",
                                  folder.c_str(), out.card.c_str(), out.path.c_str(), std::strerror(err)));
    return false;
  }
  return true;
}

}  // namespace

void check_output_clashes(model& m) {
  if (!output_intervals_valid(m)) return;
  card_records records{m.run_params, m.settings, m.precip_params};
  const bool maps_as_datasets = m.settings.map_type != 1 || m.dataset_binary != 0;
  std::vector<named_file> outputs;
  std::vector<named_file> inputs;
  std::vector<const std::string*> seen;  // card fields taken, for cards that share one
  if (!m.project_path.empty()) inputs.push_back({"the project file", found_file_name(m.project_path)});
  for (const card_row& row : card_table()) {
    if (row.kind != card_kind::path) continue;
    bool on = false;
    const std::string* text = card_text(row, records, on);
    if (text == nullptr || text->empty() || !on) continue;
    if (std::find(seen.begin(), seen.end(), text) != seen.end()) continue;
    seen.push_back(text);
    const std::string word(row.word);
    const bool map = listed(row.word, map_cards);
    if (listed(row.word, written_cards) || (map && maps_as_datasets)) {
      outputs.push_back({word, written_file_name(*text)});
    } else if (!map) {
      const std::string found = found_file_name(*text);
      if (!found.empty()) inputs.push_back({word, found});
    }
  }
  // The channel hotstart cards name a base; the files are the base with
  // ".dht" and ".qht".
  if (m.chan_hotstart_write_on) {
    const char* card = m.run_params.explic_backwater_on ? "EXPLIC_BACKWATER" : "WRITE_CHAN_HOTSTART";
    for (const std::string* name : {&m.write_chan_hot_depth, &m.write_chan_hot_flow})
      outputs.push_back({card, written_file_name(*name)});
  }
  if (m.chan_hotstart_read_on) {
    const char* card = m.run_params.explic_hotstart_on ? "EXPLIC_HOTSTART" : "READ_CHAN_HOTSTART";
    for (const std::string* name : {&m.read_chan_hot_depth, &m.read_chan_hot_flow}) {
      const std::string found = found_file_name(*name);
      if (!found.empty()) inputs.push_back({card, found});
    }
  }
  // The files the run writes under fixed names, each when the run writes it.
  for (const fixed_output& f : fixed_outputs(m)) outputs.push_back({f.what, written_file_name(f.name)});
  // The files of the calling mode (a calibration's observation, instruction
  // or control files): the model's outputs, under this run's prefix, may not
  // be one of them.
  for (const mode_input& input : calling_mode_inputs()) {
    const std::string found = found_file_name(input.name);
    inputs.push_back({"the " + input.kind + " " + input.name, found.empty() ? input.name : found});
  }
  // The run-time file is appended to at the end of every run, a refused
  // one included: an input of that name keeps it from being written at all.
  const named_file time_file{"the run-time file", written_file_name(run_time_file)};
  for (const named_file& input : inputs)
    if (same_file(time_file.path, input.path)) m.time_file_on = 0;
  outputs.push_back(time_file);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (const named_file& input : inputs)
      if (clash(outputs[i], input)) return;
    for (std::size_t j = i + 1; j < outputs.size(); ++j)
      if (clash(outputs[i], outputs[j])) return;
  }
  output_folders_writable(outputs);
}
