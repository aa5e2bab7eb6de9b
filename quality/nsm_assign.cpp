// Start-up values of the nutrient parameters: the overland grid sets, the
// groundwater concentrations, the stream sets and the soil pools.
#include "quality/nsm_assign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "channel/channel_state.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/cards.h"
#include "input/grid_map.h"
#include "input/mapping_table.h"
#include "input/stream_tables.h"
#include "input/surface_maps.h"
#include "input/value_ranges.h"
#include "quality/nsm.h"
#include "quality/nsm_setup.h"
#include "run/messages.h"
#include "overland/open_share.h"
#include "run/model.h"

namespace {

// The span takes in the unused element 0, so index i is cell or position i without a shift. An
// unallocated array gives an empty span, which overland_ready then refuses.
std::span<double> whole(checked_array<double>& a) {
  return a.empty() ? std::span<double>{} : std::span<double>(a.data(), static_cast<std::size_t>(a.count()) + 1);
}

// Goes through conc_data(), so a species that borrows its row from another table is reached as
// well. A null pointer gives an empty span instead of one with a length and no storage.
std::span<double> species_conc(nsm_species& s) {
  double* d = s.conc_data();
  return d == nullptr ? std::span<double>{} : std::span<double>(d, static_cast<std::size_t>(s.count) + 1);
}
std::span<double> species_mass(nsm_species& s) {
  double* d = s.mass_data();
  return d == nullptr ? std::span<double>{} : std::span<double>(d, static_cast<std::size_t>(s.count) + 1);
}

// The name starts empty because nsm_constituent_name leaves it alone for an index it does not
// know; such an index therefore gives an empty string.
std::string set_name(int index) {
  std::string name;
  nsm_constituent_name(name, index, 0);
  return name;
}

// Water-column parameter sets: 0-8 the species, 10 dissolved organic
// carbon, 11 its fraction of organic carbon, 12 dispersion. Set s of 10 to
// 12 takes overland card entry s - 1 and display name s - 1.
inline constexpr int doc_set = 10;
inline constexpr int doc_foc_set = 11;
inline constexpr int dispersion_set = 12;
// One more than the highest set number, so that arrays can be indexed by set directly. Number 9
// belongs to no set, and its entry stays unused.
inline constexpr int set_count = 13;

// The overland blocks: what their columns fill (a set per column, -1 for a
// column that is read and not kept) and how many rain concentrations their
// PRECIP_CONC line holds (numbered like the columns). A set is marked as
// having a table by the block that fills it.
struct grid_block {
  int code;
  std::array<int, 4> sets;
  int rain;
};
// The rain count may exceed the columns kept: the phosphorus block reads three rain values but
// fills two sets, so the third value is read and dropped.
inline constexpr std::array<grid_block, 5> grid_blocks = {{
    {block_nsm_n, {nsm_sp::NO2, nsm_sp::NO3, nsm_sp::NH4, nsm_sp::ON}, 4},
    {block_nsm_p, {nsm_sp::OP, nsm_sp::DP, -1, -1}, 3},
    {block_nsm_c, {doc_set, doc_foc_set, -1, -1}, 0},
    {block_nsm_oth, {nsm_sp::Alg, nsm_sp::CBOD, nsm_sp::DO, -1}, 3},
    {block_dispersion, {dispersion_set, -1, -1, -1}, 0},
}};

// The overland array of a set.
std::span<double> grid_target(nsm_overland& ov, int set) {
  // The first nine set numbers are species numbers. Set 9 and negative numbers match no branch and
  // end in the empty span.
  if (set >= 0 && set < nsm_species_count) return species_conc(ov.species[static_cast<std::size_t>(set)]);
  if (set == doc_set) return whole(ov.doc);
  if (set == doc_foc_set) return whole(ov.doc_foc);
  if (set == dispersion_set) return whole(ov.dispersion);
  return {};
}

// A finite ceiling for quantities without a physical upper limit; an infinite value still lies
// above it.
constexpr double largest_value = 1.0e300;
constexpr column_range not_negative(const char* name, const char* rule) { return {name, 0.0, largest_value, rule}; }
// Takes the bound and the wording that nsm_init_range gives for species slots, so table columns
// and initial-value maps are held to the same concentration limit.
constexpr column_range concentration(const char* name) {
  return {name, 0.0, nsm_max_concentration, nsm_init_range(0).rule};
}

// The physical ranges of the columns of the nutrient blocks (a column
// without a name is read and not kept, so not checked).
std::span<const column_range> nsm_block_ranges(int code) {
  // These arrays must be static: the function returns a span onto one of them, which would dangle
  // if they lived on the stack.
  static constexpr column_range nsm_n[] = {concentration("NO2"), concentration("NO3"), concentration("NH4"),
                                           concentration("ON")};
  static constexpr column_range nsm_p[] = {concentration("OP"), concentration("DP")};
  static constexpr column_range nsm_c[] = {concentration("DOC"),
                                           {"DOC_FOC", 0.0, 1.0, "a fraction lies between 0 and 1"}};
  static constexpr column_range nsm_oth[] = {concentration("ALG"), concentration("CBOD"), concentration("DO")};
  static constexpr column_range dispersion[] = {not_negative("DISPERSION", "a dispersion coefficient is 0 or more")};
  static constexpr column_range gw_n[] = {concentration("NO2"), concentration("NO3"), concentration("NH4"),
                                          concentration("ON")};
  // The third column has a range here, unlike in the overland phosphorus block, because the
  // groundwater reading can store it.
  static constexpr column_range gw_p[] = {concentration("OP"), concentration("DP"), concentration("value 3")};
  static constexpr column_range gw_oth[] = {concentration("value 1"), concentration("value 2")};
  // Six entries serve the widest of the three soil blocks, phosphorus; the nitrogen block reads
  // five columns and the carbon block two.
  static constexpr column_range soil_pool[] = {
      not_negative("a pool content", "a pool content is 0 or more"),
      not_negative("a pool content", "a pool content is 0 or more"),
      not_negative("a pool content", "a pool content is 0 or more"),
      not_negative("a pool content", "a pool content is 0 or more"),
      not_negative("a pool content", "a pool content is 0 or more"),
      not_negative("a pool content", "a pool content is 0 or more")};
  static constexpr column_range partition[] = {
      not_negative("a partition coefficient", "a partition coefficient is 0 or more"),
      not_negative("a partition coefficient", "a partition coefficient is 0 or more"),
      not_negative("a partition coefficient", "a partition coefficient is 0 or more"),
      not_negative("a partition coefficient", "a partition coefficient is 0 or more"),
      not_negative("a partition coefficient", "a partition coefficient is 0 or more"),
      not_negative("a partition coefficient", "a partition coefficient is 0 or more")};
  switch (code) {
    case block_nsm_n: return nsm_n;
    case block_nsm_p: return nsm_p;
    case block_nsm_c: return nsm_c;
    case block_nsm_oth: return nsm_oth;
    case block_dispersion: return dispersion;
    case block_nsm_gw_n: return gw_n;
    case block_nsm_gw_p: return gw_p;
    case block_nsm_gw_oth: return gw_oth;
    case block_nsm_soil_n:
    case block_nsm_soil_p:
    case block_nsm_soil_c: return soil_pool;
    case block_nsm_soil_km:
    case block_nsm_soil_koc: return partition;
    // A block without an entry gets an empty span, that is, no ranges.
    default: return {};
  }
}

// Reads one generic block of the mapping table with its rain
// concentrations (rain[1..count] when count > 0), refusing values outside
// the ranges of its columns. False after the error.
bool read_nsm_block(model& m, int code, const mapping_targets& targets, int rain_count, std::span<double> rain) {
  // Success needs both a return value of 1 and a clear error record, so an error recorded during
  // the read stops the caller even if the reader returned 1.
  return read_mapping_table(m.series, m.toolbox_run, 0, m.mapping_table, code, targets, m.grid_north, m.grid_south,
                            m.grid_east, m.grid_west, m.header_rows, m.header_cols, std::span<const int>(m.mask),
                            m.rows, m.cols, m.summary_file, rain_count, rain, nsm_block_ranges(code)) == 1 &&
         !global_error.fatal;
}

// The same without rain concentrations, for up to seven targets.
bool read_nsm_block(model& m, int code, std::span<const std::span<double>> targets) {
  // Columns without a target keep an empty span. The loop stops at the shorter of the two lists,
  // so surplus targets are dropped instead of written past the array.
  mapping_targets columns{};
  for (std::size_t k = 0; k < targets.size() && k < columns.size(); ++k) columns[k] = targets[k];
  return read_nsm_block(m, code, columns, 0, {});
}

// The messages of one grid set (%s the set's name; the open failure has a
// second %s, the file name).
struct grid_messages {
  // The first three texts take one %s, the set's name. Their placeholders must match the
  // format_text calls in assign_grid_set, since the format is not checked against a text held in a
  // field.
  const char* uniform;
  const char* table;
  const char* map;
  const char* open_failure;
};
inline constexpr grid_messages species_messages = {
    "Assigning spatially uniform parameters for the %s constituent\n",
    "Assigning parameters for the %s constituent from the mapping table.\n",
    "Assigning parameters from a continuous map for the constituent %s\n",
    "Error opening initial condition continuous map file \nfor the grid %s constituent. \nGiven filename: %s\n",
};
inline constexpr grid_messages dispersion_messages = {
    "Assigning spatially uniform parameters for the overland constituent %s\n",
    "Assigning parameters for the overland constituent %s from the mapping table.\n",
    "Assigning parameters from a continuous map for the overland constituent %s\n",
    "Error opening initial condition continuous map file \nfor the overland grid %s constituent. \nGiven filename: "
    "%s\n",
};

// The card word of slot `slot` of an initial-value family.
std::string init_card_word(nutrient_family family, int slot) {
  // Searches the card table for the row with this family and slot, so that an error message can
  // name the card the user wrote. Without a match the word is empty.
  for (const card_row& row : card_table())
    if (row.kind == card_kind::nutrient && row.family == family && row.index == slot) return std::string(row.word);
  return "";
}

// One grid set by its mode into target[1..num_cells]; the values of a map
// are held to the range of the set's card (`slot` of the overland family).
// False after an error.
bool assign_grid_set(model& m, const nsm_init_entry& card, int slot, const std::string& name,
                     std::span<double> target, bool has_table, const grid_messages& text, bool announce_open) {
  const int n = m.num_cells;
  // Only map values are range-checked in this function; table values were held to nsm_block_ranges
  // when their block was read.
  switch (card.kind) {
    case nsm_mode_uniform:
      announce(m, quiet_rule::reader, format_text(text.uniform, name.c_str()));
      // Cells count from 1, so element 0 is left untouched.
      for (int i = 1; i <= n; ++i) target[static_cast<std::size_t>(i)] = card.value;
      return true;
    case nsm_mode_table:
      // The card asks for table values but no block filled this set: error 119, with the target
      // left as it was.
      if (!has_table) {
        raise_input_error(119, name, "");
        return false;
      }
      // Nothing is copied here: the block reading has already put the values into the target, and
      // only the message remains.
      announce(m, quiet_rule::reader, format_text(text.table, name.c_str()));
      return true;
    case nsm_mode_map: {
      if (announce_open) announce(m, quiet_rule::reader, format_text("Opening file: %s\n", card.file.c_str()));
      file_object f;
      if (!file_open(f, card.file, "r")) {
        print_console(format_text(text.open_failure, name.c_str(), card.file.c_str()));
        raise_input_error(80, "", card.file);
        return false;
      }
      announce(m, quiet_rule::reader, format_text(text.map, name.c_str()));
      read_grid_map(f, card.file, grid_map_real, m.grid_north, m.grid_south, m.grid_east, m.grid_west,
                    m.header_rows, m.header_cols, std::span<int>(m.mask), target, {}, {}, m.rows, m.cols,
                    m.toolbox_run);
      // Closed before the error record is looked at, so the file does not stay open when the map
      // was bad.
      file_close(f);
      if (global_error.fatal) return false;
      // The limits come from the card slot: slot 10, the fraction of organic carbon, must lie from
      // 0 to 1, while slots 0 to 9 may go up to 1000000 mg/L.
      const nsm_value_range range = nsm_init_range(slot);
      return cell_values_in_range(m, target, "the initial value",
                                  "map " + card.file + " (card " + init_card_word(nutrient_family::ov_init, slot) + ")",
                                  range.lo, range.hi, range.rule);
    }
    // A card with none of the three modes is no error: the target keeps what it holds, including
    // values a table block put there.
    default:
      return true;
  }
}

// Must be strictly greater, since cells 1 to n need n + 1 elements: 100 cells need a span of 101.
// An empty span fails for any n of 0 or more.
bool holds_cells(std::span<const double> a, int n) { return static_cast<long long>(a.size()) > n; }

// The overland state must be allocated over the run's cells and the
// nutrient block appended before values can be given.
bool overland_ready(model& m) {
  // Reads through m.nsm without testing it; the caller has to do that first, as
  // assign_constituent_params does.
  nsm_overland& ov = m.nsm->ov;
  const int n = m.num_cells;
  const int f = m.first_nsm_contam;
  // The nine species take list positions f to f + 8, so with f = 5 the list must hold at least 13
  // constituents. The rain table must cover the list because its entries are written at those
  // positions.
  bool ok = f >= 1 && f + nsm_species_count - 1 <= m.num_contam && m.precip_conc.count() >= m.num_contam &&
            holds_cells(m.ov_depth, n);
  // Set number 9 has no array and is stepped over; testing it would always fail.
  for (int s = 0; s < set_count && ok; ++s)
    if (s != nsm_species_count) ok = holds_cells(grid_target(ov, s), n);
  for (nsm_species& s : ov.species) ok = ok && holds_cells(species_mass(s), n);
  if (!ok)
    raise_own_message("Error: the overland nutrient state is not set up for the " + std::to_string(n) +
                      " cells of the watershed; its parameters cannot be assigned.\n");
  return ok;
}

}  // namespace

// ---------------------------------------------------------------------------
// Overland

void assign_constituent_params(model& m) {
  // The tables are read first and the cards applied afterwards. A card in table mode depends on
  // has_table, and a uniform or map card overwrites what a table gave. Turning the order round
  // would let the tables replace the card values.
  if (!m.nsm) return;
  if (!overland_ready(m)) return;
  nsm_set& set = *m.nsm;
  nsm_overland& ov = set.ov;
  const int n = m.num_cells;
  const int f = m.first_nsm_contam;

  // Cleared before any block is read, so an early return leaves zero rain concentrations instead
  // of older ones.
  for (int k = 0; k < nsm_species_count; ++k) m.precip_conc[f + k] = 0.0;

  std::array<bool, set_count> has_table{};
  std::array<double, set_count> rain{};
  for (const grid_block& b : grid_blocks) {
    // The sets of an absent block keep has_table false and a rain concentration of 0.
    if (!mapping_block_present(m, b.code)) continue;
    mapping_targets targets{};
    for (std::size_t c = 0; c < b.sets.size(); ++c)
      if (b.sets[c] >= 0) targets[c] = grid_target(ov, b.sets[c]);
    // Filled from index 1, so five elements hold the largest rain count, four.
    std::array<double, 5> block_rain{};
    if (!read_nsm_block(m, b.code, targets, b.rain, block_rain)) return;
    for (std::size_t c = 0; c < b.sets.size(); ++c) {
      const int s = b.sets[c];
      if (s < 0) continue;
      has_table[static_cast<std::size_t>(s)] = true;
      // Column c counts from 0 and the rain values from 1. In the phosphorus block OP takes
      // block_rain[1] and DP block_rain[2].
      if (static_cast<int>(c) < b.rain) rain[static_cast<std::size_t>(s)] = block_rain[c + 1];
    }
  }

  const double dx = m.grid_size;
  for (int k = 0; k < nsm_species_count; ++k) {
    const auto s = static_cast<std::size_t>(k);
    // The rain concentration comes from the tables whatever mode the species' card has, and is 0
    // without one.
    m.precip_conc[f + k] = rain[s];
    const std::span<double> conc = grid_target(ov, k);
    if (!assign_grid_set(m, set.ov_init[s], k, set_name(k), conc, has_table[s], species_messages, false)) return;
    const std::span<double> mass = species_mass(ov.species[s]);
    for (int i = 1; i <= n; ++i) {
      const auto c = static_cast<std::size_t>(i);
      // Water volume times concentration, where 1 mg/L is 1 g/m3, scaled by the cell's open share.
      // A 10 m cell with 0.02 m of water holds 2 m3; at 5 mg/L and an open share of 1 that is 10
      // g. The concentration must be final before this step, as the mass is not recomputed here.
      mass[c] = dx * m.ov_depth[c] * dx * conc[c] * open_share(m, i);
    }
  }

  // These sets have no mass and no rain concentration, so only the arrays are filled. The shift by
  // one matters: set 11 uses card slot 10, whose range is 0 to 1; slot 11 would apply the
  // dispersion limits to a fraction.
  for (int s = doc_set; s <= dispersion_set; ++s) {
    const auto e = static_cast<std::size_t>(s - 1);
    const grid_messages& text = s == dispersion_set ? dispersion_messages : species_messages;
    if (!assign_grid_set(m, set.ov_init[e], s - 1, set_name(s - 1), grid_target(ov, s),
                         has_table[static_cast<std::size_t>(s)], text, s == doc_foc_set))
      return;
  }
}

// ---------------------------------------------------------------------------
// Groundwater

void assign_nsm_gw_params(model& m) {
  struct gw_block {
    int code;
    // Offsets are added to first_nsm_contam to give a row of the groundwater table, so they follow
    // list positions and not the set numbers used for the grid.
    std::array<int, 4> offsets;  // list position - first_nsm_contam per column, -1 none
  };
  static constexpr std::array<gw_block, 3> blocks = {{
      {block_nsm_gw_n, {0, 1, 2, 3}},
      {block_nsm_gw_p, {4, 5, 6, -1}},
      {block_nsm_gw_oth, {8, 9, -1, -1}},
  }};
  const int f = m.first_nsm_contam;
  const int n = m.num_cells;
  // Without a nutrient block in the list, or without cells, there is no row to fill.
  if (f < 1 || n < 1) return;
  for (const gw_block& b : blocks) {
    if (!mapping_block_present(m, b.code)) continue;
    // The table needs a row per constituent before spans can be taken from it. A table that
    // already has enough rows is used as it stands.
    if (m.gw_conc.count() < m.num_contam) {
      // Existing rows narrower than the watershed are refused, since the added rows are n cells
      // wide. An empty table has no width to compare and passes.
      if (m.gw_conc.count() > 0 && m.gw_conc.row_len() < n) {
        raise_own_message("Error: the groundwater concentration table holds fewer cells than the watershed.\n");
        return;
      }
      // Adds just the missing rows: with 14 constituents and 5 rows present, 9 are added.
      add_array_rows(m.gw_conc, m.num_contam - m.gw_conc.count(), n);
      if (global_error.fatal) return;
    }
    // Starts empty for each block, so a column without an offset, or with one past the list, is
    // read with no place to store it.
    std::array<std::span<double>, 4> targets{};
    for (std::size_t c = 0; c < b.offsets.size(); ++c) {
      const int position = f + b.offsets[c];
      // A position past the list (the soil-only entries without soil
      // transport) is not written.
      if (b.offsets[c] >= 0 && position <= m.num_contam)
        targets[c] = std::span<double>(m.gw_conc[position], static_cast<std::size_t>(m.gw_conc.row_len()) + 1);
    }
    if (!read_nsm_block(m, b.code, targets)) return;
  }
}

// ---------------------------------------------------------------------------
// Streams

void assign_stream_param(int mode, const std::string& name, const stream_network_view& net, std::span<double> values,
                         std::span<double> mass, double uniform, double& mass_total, int table_read,
                         const std::string& map_file, int no_mass, int slot) {
  // One place more than the most nodes a link has, because nodes count from 1. The position of
  // node j of link l is l * node_dim + j: with 20 nodes at most, node 3 of link 2 is at 2 * 21 + 3
  // = 45.
  const int node_dim = net.max_nodes + 1;
  // Links beyond the per-link arrays are not visited.
  const std::size_t per_link = std::min(net.nx.size(), net.ltype.size());
  // The per-link arrays leave element 0 unused, so arrays of 6 elements cover links 1 to 5. A
  // negative link count becomes 0, and empty arrays give no links at all.
  const int links =
      per_link == 0 ? 0 : static_cast<int>(std::min<std::size_t>(std::max(net.num_links, 0), per_link - 1));
  // Every channel node of the network (links of bits 4, 8 or 16 with nodes),
  // within the arrays given.
  auto for_channel_nodes = [&](auto&& visit) {
    for (int l = 1; l <= links; ++l) {
      const auto li = static_cast<std::size_t>(l);
      if ((net.ltype[li] & (link_trapezoid | link_breakpoint | link_compound)) == 0) continue;
      // The cap keeps a link's nodes inside its own stretch of positions; with 20 nodes at most, a
      // node 21 of link 2 would land on 63, where the stretch of link 3 begins.
      const int nodes = std::min(net.nx[li], net.max_nodes);
      for (int j = 1; j <= nodes; ++j) {
        const auto p = static_cast<std::size_t>(l) * static_cast<std::size_t>(node_dim) + static_cast<std::size_t>(j);
        if (p < values.size()) visit(l, j, p);
      }
    }
  };
  auto add_masses = [&] {
    // Masses are optional: the caller can switch them off, or leave out the mass array or the flow
    // areas, and the concentrations are still assigned.
    if (no_mass || mass.empty() || net.area == nullptr) return;
    for_channel_nodes([&](int l, int j, std::size_t p) {
      // The area table is indexed [node][link], so the node is tested against its rows and the
      // link against its columns. A node outside any of the arrays is passed over.
      if (p >= mass.size() || j > net.area->rows() || l > net.area->cols() ||
          static_cast<std::size_t>(l) >= net.node_length.size())
        return;
      // Node length times flow area is the water volume: 100 m by 2 m2 at 5 g/m3 gives 1000 g.
      mass[p] = net.node_length[static_cast<std::size_t>(l)] * (*net.area)[j][l] * values[p];
      // Adds to the caller's total without clearing it, so the caller sets the starting value.
      mass_total += mass[p];
    });
  };

  switch (mode) {
    case nsm_mode_uniform:
      print_message("Assigning spatially uniform parameters for the stream constituent %s\n", name.c_str());
      // Positions outside the visited channel nodes keep their values.
      for_channel_nodes([&](int, int, std::size_t p) { values[p] = uniform; });
      add_masses();
      return;
    case nsm_mode_table:
      // Table mode needs a stream table that filled this set; otherwise error 120 is raised and no
      // mass is computed.
      if (!table_read) {
        raise_input_error(120, name, "");
        return;
      }
      print_message("Assigning parameters for the stream constituent %s from the mapping table.\n", name.c_str());
      // The table gave the values; the masses follow them as in the other
      // modes.
      add_masses();
      return;
    case nsm_mode_map: {
      file_object f;
      if (!file_open(f, map_file, "r")) {
        print_message(
            "Error opening initial condition continuous map file \nfor the stream %s constituent. \nGiven filename: "
            "%s\n",
            name.c_str(), map_file.c_str());
        raise_input_error(80, "", map_file);
        return;
      }
      // The opening was only a test that the file can be reached, giving the message that names
      // the constituent. read_stream_map is given the file name and not this object.
      file_close(f);
      print_message("Assigning parameters from a continuous map for the stream constituent %s\n", name.c_str());
      const int result = read_stream_map(map_file, net.num_links, net.max_nodes, net.nx, nullptr, values,
                                         stream_map_reals);
      if (result == -1) {
        raise_input_error(80, "", map_file);
        return;
      }
      // Turns the reader's results -2, -3 and -4 into errors 116, 117 and 118; -1 was dealt with
      // above as a failed opening.
      const int code = result == -2 ? 116 : result == -3 ? 117 : result == -4 ? 118 : 0;
      if (code != 0) {
        raise_input_error(code, "", map_file);
        return;
      }
      if (result != 0) return;  // reported by the reader
      // A negative slot skips the range check, for values that belong to no initial-value card.
      if (slot >= 0) {
        const nsm_value_range range = nsm_init_range(slot);
        bool in_range = true;
        for_channel_nodes([&](int l, int j, std::size_t p) {
          const double v = values[p];
          // Once one node has failed, the remaining visits return at once, so a bad map gives one
          // message. The finite test is needed for the wording too, as NaN and infinity are shown
          // as text.
          if (!in_range || (std::isfinite(v) && v >= range.lo && v <= range.hi)) return;
          in_range = false;
          const std::string shown = std::isfinite(v) ? format_text("%g", v) : std::string("not a finite number");
          raise_own_message(format_text("Error: the initial value of node %d of link %d in map %s (card %s) is %s; "
                                        "%s.\n",
                                        j, l, map_file.c_str(), init_card_word(nutrient_family::st_init, slot).c_str(),
                                        shown.c_str(), range.rule));
        });
        if (!in_range) return;
      }
      // Runs after the range check, so a map with a refused value changes no mass and adds nothing
      // to the total.
      add_masses();
      return;
    }
    default:
      // Any other mode leaves both the values and the masses as they are.
      return;
  }
}

// Stream counterpart of assign_constituent_params: the tables fill the arrays first, then the
// species' cards are applied, so a uniform or map card overrides the table. A failed table ends
// the function before any card is applied.
void read_stream_constituent_tables(nsm_set& set, model& m) {
  nsm_stream& st = set.st;
  if (st.positions <= 0 || m.num_links < 1) return;

  // The view borrows the model's arrays, so those must not be resized while it is in use.
  const stream_network_view net{m.num_links,  m.max_nodes, std::span<const int>(m.nx), std::span<const int>(m.ltype),
                                &m.area,      std::span<const double>(m.dx)};

  // The stream tables, the sets their columns fill (-1: read, not kept) and
  // the overland block whose columns they share, ranges included.
  struct stream_block {
    int kind;
    std::array<int, max_stream_columns> sets;
    int overland_code;
  };
  static constexpr std::array<stream_block, 5> blocks = {{
      {stream_nsm_n, {nsm_sp::NO2, nsm_sp::NO3, nsm_sp::NH4, nsm_sp::ON}, block_nsm_n},
      {stream_nsm_p, {nsm_sp::OP, nsm_sp::DP, -1, -1}, block_nsm_p},
      {stream_nsm_oth, {nsm_sp::Alg, nsm_sp::CBOD, nsm_sp::DO, -1}, block_nsm_oth},
      {stream_nsm_c, {doc_set, doc_foc_set, -1, -1}, block_nsm_c},
      {stream_dispersion, {dispersion_set, -1, -1, -1}, block_dispersion},
  }};
  // Uses the same set numbers as grid_target but reaches the stream arrays; a number without an
  // array gives an empty span.
  auto target = [&](int s) -> std::span<double> {
    if (s >= 0 && s < nsm_species_count) return species_conc(st.species[static_cast<std::size_t>(s)]);
    if (s == doc_set) return whole(st.doc);
    if (s == doc_foc_set) return whole(st.doc_foc);
    if (s == dispersion_set) return whole(st.dispersion);
    return {};
  };

  std::array<int, set_count> has_table{};
  for (const stream_block& b : blocks) {
    const int slot = stream_table_slot(b.kind);
    // The slot is tested for being negative before it serves as an index; the order of the
    // conditions matters.
    if (!m.st_mapping_table_on || slot < 0 || m.stream_table_on[static_cast<std::size_t>(slot)] != 1) continue;
    std::array<std::span<double>, max_stream_columns> targets{};
    for (std::size_t c = 0; c < b.sets.size(); ++c)
      if (b.sets[c] >= 0) targets[c] = target(b.sets[c]);
    if (read_stream_index_maps(m.st_mapping_table, b.kind, targets, m.num_links, m.max_nodes,
                               std::span<const int>(m.nx), nsm_block_ranges(b.overland_code)) != 1 ||
        global_error.fatal)
      return;
    // Marked only after the whole table was read without error, since the marks are what lets a
    // card in table mode pass.
    for (const int s : b.sets)
      if (s >= 0) has_table[static_cast<std::size_t>(s)] = 1;
  }

  // The nine species by their stream cards; the three further sets have no
  // stream card and keep what the tables gave.
  for (int k = 0; k < nsm_species_count; ++k) {
    const auto s = static_cast<std::size_t>(k);
    const nsm_init_entry& card = set.st_init[s];
    // Starts at 0 for each species because assign_stream_param adds to it; the sum is not used
    // further here.
    double total = 0.0;
    // The 0 asks for masses to be computed, and k doubles as the card slot whose range and card
    // word apply to a map.
    assign_stream_param(card.kind, set_name(k), net, target(k), species_mass(st.species[s]), card.value, total,
                        has_table[s], card.file, 0, k);
  }
}

// ---------------------------------------------------------------------------
// Soil


void copy_cell_values_to_pools(std::span<const double> values, nsm_soil_pool& pool, int cell_count) {
  // Copies no further than the shortest of the three: the cell count, the values without their
  // unused element 0, and the pool's own array.
  const int n = std::min({cell_count, static_cast<int>(values.size()) - 1, pool.amount.count()});
  for (int i = 1; i <= n; ++i) pool.amount[i] = values[static_cast<std::size_t>(i)];
}

// Gives the soil pools their contents, the cells their partition parameters and the uptake pairs
// their release rates, in that order. Each block passes through the shared work columns before it
// is copied. A failed read returns at once and leaves the earlier steps in place.
void assign_nsm_soil_params(model& m) {
  if (!m.nsm) return;
  nsm_soil& sl = m.nsm->sl;
  const int n = m.num_cells;
  if (n < 1) return;
  // The arrays are brought up to the cell count here and only when too short, so arrays that
  // already fit are not grown again. The parameter tables need n + 1 entries because cells count
  // from 1.
  if (!guarded_allocation("nutr_sl-amount", [&] {
        for (nsm_soil_pool& p : sl.pools)
          if (p.amount.count() < n) p.amount.grow(n - p.amount.count());
        if (static_cast<int>(sl.cell_params.size()) <= n) sl.cell_params.resize(static_cast<std::size_t>(n) + 1);
        if (static_cast<int>(sl.uptake_rate.size()) <= n) sl.uptake_rate.resize(static_cast<std::size_t>(n) + 1);
      }))
    return;

  // Reads `columns` per-cell columns of a block into work arrays.
  std::vector<std::vector<double>> work;
  // The work columns are set to zero again on each call, so nothing of an earlier block carries
  // over into a shorter or partly filled one.
  auto read_columns = [&](int code, int columns) {
    if (!guarded_allocation("nsm soil work", [&] {
          work.assign(static_cast<std::size_t>(columns), std::vector<double>(static_cast<std::size_t>(n) + 1, 0.0));
        }))
      return false;
    // The spans point into the work columns, so they are built after the columns have their final
    // size.
    std::vector<std::span<double>> targets(work.begin(), work.end());
    if (code == block_nsm_soil_uptake) return read_block(m, code, targets);  // its rates are checked below
    return read_nsm_block(m, code, targets);
  };

  struct soil_group {
    int mode;
    int code;
    int first_pool;
    int pools;
  };
  // Column c of a group goes to pool first_pool + c: the third phosphorus column (c = 2) fills
  // pool 9, stable mineral phosphorus. The pool counts 5, 6 and 2 must agree with the layout in
  // nsm_pool.
  const std::array<soil_group, 3> groups = {{
      {m.run_params.soils_nsm_n_mode, block_nsm_soil_n, nsm_pool::first_nitrogen, 5},
      {m.run_params.soils_nsm_p_mode, block_nsm_soil_p, nsm_pool::first_phosphorus, 6},
      {m.run_params.soils_nsm_c_mode, block_nsm_soil_c, nsm_pool::org_active_c, 2},
  }};
  for (const soil_group& g : groups) {
    // A group not in table mode is not read, and its pools keep their contents as far as this loop
    // goes.
    if (g.mode != nsm_mode_table) continue;
    if (!read_columns(g.code, g.pools)) return;
    for (int c = 0; c < g.pools; ++c)
      copy_cell_values_to_pools(work[static_cast<std::size_t>(c)], sl.pools[static_cast<std::size_t>(g.first_pool + c)],
                                n);
  }
  // Pool contents are held at a thousand times their table values.
  for (nsm_soil_pool& p : sl.pools)
    for (int i = 1; i <= n; ++i) p.amount[i] *= 1000.0;

  // Each cell's parameter row has two halves of six.
  constexpr int half = nsm_soil_param_count / 2;
  // The KM block fills entries 0 to 5 and the KOC block 6 to 11: the third KOC column (c = 2) goes
  // to entry 8.
  for (const auto& [code, first] : {std::pair{block_nsm_soil_km, 0}, std::pair{block_nsm_soil_koc, half}}) {
    if (!mapping_block_present(m, code)) continue;
    if (!read_columns(code, half)) return;
    for (int i = 1; i <= n; ++i)
      for (int c = 0; c < half; ++c)
        sl.cell_params[static_cast<std::size_t>(i)][static_cast<std::size_t>(first + c)] =
            work[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)];
  }

  // The release rates of the uptake pools (per day); without the table
  // every rate is 0 and no pool gives anything to the water.
  if (!m.mapping_table_on || !mapping_file_has_block(m.mapping_table, block_nsm_soil_uptake)) return;
  // One column per uptake pair, in the order of nsm_uptake_pairs; that order ties a rate to its
  // pool and species.
  constexpr int rates = static_cast<int>(nsm_uptake_pairs.size());
  if (!read_columns(block_nsm_soil_uptake, rates)) return;
  for (int c = 0; c < rates; ++c) {
    const std::vector<double>& column = work[static_cast<std::size_t>(c)];
    for (int i = 1; i <= n; ++i) {
      const double k = column[static_cast<std::size_t>(i)];
      // Written as a negated comparison so that NaN is refused together with negative rates; k < 0
      // would let NaN pass.
      if (!(k >= 0.0)) {
        std::string pool;
        // Looked up in list 1, as the pair's pool number is a soil pool index and not a species
        // number.
        nsm_constituent_name(pool, nsm_uptake_pairs[static_cast<std::size_t>(c)].pool, 1);
        raise_own_message(format_text("Error: table NSM_SOIL_UPTAKE gives the pool %s a release rate of %g per day; "
                                      "a rate is 0 or more.\n",
                                      pool.c_str(), k));
        return;
      }
      // Stored cell first and pair second, the reverse of the work columns.
      sl.uptake_rate[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] = k;
    }
  }
}
