/*
 * Reports the nutrient species of a run in three forms: lines at the watershed outlet, maps over
 * the overland cells and series over the channel links and nodes. A start-up call prepares the map
 * and series writers held in the model's nsm set, a call in each step points those writers at the
 * current arrays and writes them, and a last call ends the datasets. The step relies on the
 * start-up call having run, since it writes through whatever was prepared there. The outlet lines
 * need no writers and go straight to their own files.
 */
#include "output/nutrient_outputs.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <utility>

#include "channel/link_classes.h"
#include "core/errors.h"
#include "output/map_writers.h"
#include "quality/nsm.h"
#include "run/model.h"

namespace {

// Row r of a per-constituent table at element e, 0 where it has none.
double table_value(const array_2d<double>& t, int r, long e) {
  // Rows and elements count from 1, so 0 is refused as well as anything past the end. The row
  // number is tested before t[r] is looked at, so a bad row is never read.
  if (r < 1 || r > t.count() || t[r] == nullptr || e < 1 || e > t.row_len()) return 0.0;
  return t[r][e];
}

void write_line(file_object& f, double time, double value) {
  if (f.file == nullptr) return;
  std::fprintf(f.file, "%16.8lf %11.4lf\n", time, value);
}

}  // namespace

// Species k is constituent first_nsm_contam + k, so the species must lie one after another in the
// constituent tables: with a first number of 4, species 2 is constituent 6. A first number below 1
// or a k outside the species gives zeros.
nutrient_outlet_value nutrient_outlet(const model& m, int k) {
  nutrient_outlet_value v;
  if (m.first_nsm_contam < 1 || k < 0 || k >= nsm_species_count) return v;
  const int con = m.first_nsm_contam + k;
  if (m.chan_con_trans) {
    const int link = m.num_links;
    // nx is indexed by link number, so its size must exceed the link before it is read. A last
    // link without nodes has no outlet node, and the zeros are returned.
    if (link < 1 || static_cast<std::size_t>(link) >= m.nx.size() || m.nx[static_cast<std::size_t>(link)] < 1)
      return v;
    const int p = channel_position(m, m.nx[static_cast<std::size_t>(link)], link);
    v.conc = table_value(m.chan_conc_table, con, p);
    v.mass = table_value(m.chan_mass_table, con, p);
    return v;
  }
  // Without constituent transport in the channels, the same constituent row is read at the outlet
  // cell of the overland tables.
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

namespace {

// The species tables here share one index, the species number k, so a change of order in one has
// to be made in the others.
constexpr std::array<const char*, nsm_species_count> species_words = {"no2", "no3", "nh4", "on", "op",
                                                                      "dp",  "alg", "cbod", "do"};
// Ids of the mass maps; the concentration map takes the next id, so species 2 uses 1031 and 1032.
// The step is 3 as far as 1040 and then 6 to 1046, so an id must be looked up here and not worked
// out from k.
constexpr std::array<int, nsm_species_count> species_mass_ids = {1025, 1028, 1031, 1034, 1037,
                                                                 1040, 1046, 1049, 1052};
constexpr int first_species_mass_kind = 8;   // link/node kinds 8 .. 16
constexpr int first_species_conc_kind = 17;  // 17 .. 25
constexpr int total_n_kind = 28, total_kn_kind = 29, total_p_kind = 30;
constexpr double channel_mass_factor = 1000.0;  // g written as kg

// The arrays are 1-based, so the span takes count + 1 values to reach the last cell: 100 cells
// give 101 values, with slot 0 unused. No array or no cells gives an empty span.
std::span<const double> species_row(const nsm_species& s, bool mass, int count) {
  const double* data = mass ? s.mass_data() : s.conc_data();
  if (data == nullptr || count < 1) return {};
  return {data, static_cast<std::size_t>(count) + 1};
}

// A map writer over the grid; grids are <folder>/<prefix><name>.NNNN.asc,
// datasets the file <folder><name>.
void setup_map(map_output& o, model& m, const std::string& folder, const std::string& name,
               const std::string& prefix, int object_id) {
  map_output_init(o);
  o.grid = grid_frame_of(m);
  o.extra = 4;
  map_output_setup(o, map_output_format(m), folder, name, ".asc", object_id, prefix, m);
}

// The kinds passed at set-up run from 8 to 30, which leaves 0 free to mark a writer that was not
// set up.
bool set_up(const mass_conc_output& o) { return o.kind != 0; }

}  // namespace

// Writes no step itself: it only readies the writers. A fatal error from one map set-up ends the
// work before the next output is begun.
void write_nsm_total_maps(model& m) {
  if (!m.nutrients || !m.nsm) return;
  nsm_set& set = *m.nsm;
  const run_params_record& rp = m.run_params;
  if (rp.total_ov_n_on) setup_map(set.maps.writers[0], m, rp.total_ov_n, "", "Total_ov_N", 1055);
  if (global_error.fatal) return;
  if (rp.total_ov_p_on) setup_map(set.maps.writers[1], m, rp.total_ov_p, "", "Total_ov_P", 1056);
  if (global_error.fatal) return;

  const bool channels = set.st.positions > 0 && m.num_links > 0;
  const mass_conc_network net = mass_conc_network_of(m);
  if (channels) {
    const std::array<std::pair<int, const block_2d<double>*>, 3> totals = {
        {{total_n_kind, &set.st.tn}, {total_kn_kind, &set.st.tkn}, {total_p_kind, &set.st.tp}}};
    std::array<file_object*, 3> files = {&m.total_chan_n_file, &m.total_chan_kn_file, &m.total_chan_p_file};
    for (std::size_t i = 0; i < totals.size(); ++i) {
      if (files[i]->file == nullptr) continue;  // card absent or its file refused
      mass_conc_output& o = set.series.writers[i];
      mass_conc_output_setup_int(o, totals[i].first, totals[i].second, net);
      // These files are already open, so the writer takes the file over; the species series
      // further down open their own from a file name.
      mass_conc_output_adopt(o, *files[i], channel_mass_factor);
    }
  }

  for (int k = 0; k < nsm_species_count; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (set.out_ov[i].on == 1) {
      const std::string base = std::string("OV_") + species_words[i];
      setup_map(set.maps.species[i][0], m, set.out_ov[i].file, ".mass", base + "_mass", species_mass_ids[i]);
      setup_map(set.maps.species[i][1], m, set.out_ov[i].file, ".conc", base + "_conc", species_mass_ids[i] + 1);
      if (global_error.fatal) return;
    }
    if (set.out_st[i].on == 1 && channels) {
      const nsm_species& s = set.st.species[i];
      // The arrays hold positions values counted from 0, so the last index is one less.
      const long last = set.st.positions - 1;
      mass_conc_output& mass = set.series.species[i][0];
      mass_conc_output& conc = set.series.species[i][1];
      mass_conc_output_setup(mass, first_species_mass_kind + k, s.mass_data(), last, net);
      mass_conc_output_setup(conc, first_species_conc_kind + k, s.conc_data(), last, net);
      mass_conc_output_open(mass, set.out_st[i].file, ".mass", "", channel_mass_factor);
      mass_conc_output_open(conc, set.out_st[i].file, ".conc", "", 1.0);
    }
  }
}

void write_constituent_maps(model& m) {
  if (!m.nutrients || !m.nsm) return;
  nsm_set& set = *m.nsm;
  const run_params_record& rp = m.run_params;
  const double time = m.elapsed_minutes;
  nsm_overland& ov = set.ov;
  nsm_stream& st = set.st;

  if (ov.count > 0) {
    nsm_overland_unionized_ammonia(ov);
    // The pointers are set in every step, before the switches are looked at, so a map that is on
    // gets the totals just filled.
    set.maps.writers[0].values = &nsm_overland_total_n(ov);
    set.maps.writers[1].values = &nsm_overland_total_p(ov);
    if (rp.total_ov_n_on) map_output_write(set.maps.writers[0], time);
    if (global_error.fatal) return;
    if (rp.total_ov_p_on) map_output_write(set.maps.writers[1], time);
    if (global_error.fatal) return;
  }
  if (st.positions > 0) {
    nsm_stream_unionized_ammonia(st);
    nsm_stream_total_n(st);
    nsm_stream_total_kn(st);
    nsm_stream_total_p(st);
    for (mass_conc_output& o : set.series.writers)
      if (set_up(o)) write_linknode_values(o);
  }

  for (int k = 0; k < nsm_species_count; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const nsm_species& s = ov.species[i];
    if (set.out_ov[i].on == 1 && ov.count > 0) {
      for (int w = 0; w < 2; ++w) {
        map_output& o = set.maps.species[i][static_cast<std::size_t>(w)];
        // The row is fetched anew in each step, so the writer follows the array the species holds
        // now. Pass 0 is the mass and pass 1 the concentration, the same order as at set-up.
        o.row = species_row(s, w == 0, ov.count);
        map_output_write(o, time);
        if (global_error.fatal) return;
      }
    }
    for (int w = 0; w < 2; ++w) {
      mass_conc_output& o = set.series.species[i][static_cast<std::size_t>(w)];
      // The channel switch is not tested again here: a series that was off, or a run without
      // channels, left its writer without a kind.
      if (!set_up(o)) continue;
      o.flat = w == 0 ? st.species[i].mass_data() : st.species[i].conc_data();
      write_linknode_values(o);
    }
  }
}

void end_nsm_datasets(model& m) {
  if (!m.nutrients || !m.nsm) return;
  nsm_set& set = *m.nsm;
  const auto end_one = [](map_output& o) {
    // Only formats 2 and 3 are datasets with an end mark, 3 being the binary one; writers of other
    // formats are passed over.
    if (o.format != 2 && o.format != 3) return;
    write_dataset_end(o.file, o.format == 3);  // nothing when the file is not open
    file_close_checked(o.file);
  };
  for (map_output& o : set.maps.writers) end_one(o);
  for (auto& pair : set.maps.species)
    for (map_output& o : pair) end_one(o);
}
