/*
 * Fills per-cell inputs of the model from two text files: the places where soil moisture is
 * written, and the snow parameters by elevation band. Both readers take words through one
 * word_reader, test its status of 1, 0 or -1, and give up at the first bad entry after raising a
 * message; the public functions return nothing, so a failure shows only in the error state. Snow
 * values go down in layers, card value or default for every cell first, then the band rows on top.
 * The grid mask, the cell elevations and the Richards node count must be in the model before these
 * calls.
 */
#include "input/bands.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/errors.h"
#include "core/input_counts.h"
#include "run/model.h"
#include "core/text_format.h"
#include "input/grid_map.h"
#include "input/watershed_mask.h"
#include "weather/weather_setup.h"

namespace {

// Whitespace-separated words of a file, read one after the other. A comma
// separates nothing here: a decimal comma ("0,25") stays in its word, which
// the one number reader refuses as no number, so these files need no check
// for a number after their values.
class word_reader {
 public:
  // The file is borrowed: the reader neither opens nor closes it, so it must stay open as long as
  // words are read.
  explicit word_reader(std::FILE* f) : file_(f) {}
  // The next word; false at the end of the file.
  bool word(std::string& w) {
    w.clear();
    int c = std::fgetc(file_);
    while (c != EOF && std::isspace(c)) {
      if (c == '\n') ++line_;
      c = std::fgetc(file_);
    }
    while (c != EOF && !std::isspace(c)) {
      w.push_back(static_cast<char>(c));
      c = std::fgetc(file_);
    }
    if (c == '\n') ungetc(c, file_);
    // A word cut off by the end of the file still counts; false means that nothing but whitespace
    // was left.
    return !w.empty();
  }
  // The next word as a whole integer: 1 read, 0 not a number, -1 end of file.
  int integer(int& value) {
    // The word is kept in last_ so that a message can quote it when it is refused. real() uses a
    // string of its own and leaves last() as it was.
    if (!word(last_)) return -1;
    return whole_token_int(last_, value) ? 1 : 0;
  }
  // The line of the last word (from 1) and the last word integer() read.
  int line() const { return line_; }
  const std::string& last() const { return last_; }
  // The next word as a finite real: 1 read, 0 not a number, -1 end of file.
  int real(double& value, std::string* token = nullptr) {
    std::string w;
    if (!word(w)) return -1;
    // Handed over before the conversion, so the caller has the word even when it is no number.
    if (token != nullptr) *token = w;
    return whole_token_double(w, value) ? 1 : 0;
  }

 private:
  std::FILE* file_;
  int line_ = 1;
  std::string last_;
};

// ---------------------------------------------------------------------------
// Soil-moisture output cells

bool theta_read_failed(model& m, const word_reader& in, int status) {
  // True means stop, which lets a caller write the read and its test as one condition. The reader
  // comes by reference because the status argument moves it before this body runs, so line() and
  // last() already describe the word just read.
  if (status == 1) return false;
  if (status < 0)
    raise_own_message(format_text("End of file reached in file %s, exiting\n", m.in_theta_location.c_str()));
  else
    raise_own_message(format_text("Line %d of file %s holds \"%s\", not a whole number, exiting\n", in.line(),
                                  m.in_theta_location.c_str(), in.last().c_str()));
  return true;
}

// The cell number at (row, col) of the soil-moisture list; false after the
// message when the place lies outside the grid.
bool theta_cell(model& m, int entry, int row, int col, int& cell) {
  if (!cell_in_grid(m, row, col)) {
    raise_own_message(
        format_text("Entry %d of file %s names row %d, column %d, outside the grid of %d rows and %d "
                    "columns, exiting\n",
                    entry, m.in_theta_location.c_str(), row, col, m.rows, m.cols));
    return false;
  }
  // Only places beyond the grid are refused; whatever mask_cell gives for a place inside it is
  // accepted.
  cell = mask_cell(m, row, col);
  return true;
}

// ---------------------------------------------------------------------------
// Snow bands

constexpr const char* band_words[] = {"Lower_Elevation", "Upper_Elevation", "MF_Min", "MF_Max", "SCF",
                                      "FR_USE",          "TIPM",            "NMF",    "FUA",    "PLWHC"};

// Raises the error for a misread band file together with a sample of the layout. In the sample
// each band begins at the upper limit of the one before.
void band_help(const std::string& path) {
  std::string text =
      format_text("Error reading elevation based NWSRFS snow input parameter file: %s\n\n", path.c_str());
  text += "The Elevation based NWSRFS input file should have the following format: \n\n";
  text += "Number_Bands:\tint(number of elevation bands) \n";
  text += "Lower_Elevation\tUpper_Elevation\tMF_Min\tMF_Max\tSCF\tFR_USE\tTIPM\tNMF\tFUA\tPLWHC \n";
  text += "0              \t##Elev_1\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n";
  text += "##Elev_1       \t##Elev_2\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n";
  text += "##Elev_2       \t##Elev_3\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n";
  text += "...            \t100000000\t      ##    \t##    \t## \t##\t\t\t##\t\t##\t##\t##  \n\n";
  raise_own_message(text);
}

// Prints without raising, so read_band_file can call it for each wrong header item and then raise
// a single error through band_help.
void word_error(const std::string& path) {
  std::fputs(format_text("Error reading elevation based NWSRFS snow input parameter file: %s\n", path.c_str()).c_str(),
             stdout);
}

// Reads the band file; false after its messages and code 4000.
bool read_band_file(model& m, std::FILE* f) {
  const std::string& path = m.nwsrfs_elev_snow;
  word_reader in(f);
  std::string w;
  bool words_ok = true;
  // A wrong item does not end the header check: words_ok keeps the verdict until all twelve items
  // have been tried. One missing word shifts those after it and can therefore print several lines.
  if (!in.word(w) || w != "Number_Bands:") {
    word_error(path);
    words_ok = false;
  }
  int bands = 0;
  // Zero bands are accepted: the header is still checked, no row is read, and the cells keep their
  // card or default values.
  if (in.integer(bands) != 1 || bands < 0) {
    word_error(path);
    words_ok = false;
  }
  for (const char* expected : band_words) {
    if (!in.word(w) || w != expected) {
      word_error(path);
      words_ok = false;
    }
  }
  if (!words_ok) {
    band_help(path);
    return false;
  }
  // Column k of a row, band_words[k], targets[k] and card_given[k] belong together, so the lists
  // must keep one order. The first two columns are the band's limits and have no target. The
  // pointers would dangle if one of these vectors were reallocated before the loop ends.
  std::vector<double*> targets = {nullptr, nullptr, m.MF_Min.data(), m.MF_Max.data(), m.snow_precip_factor.data(),
                                  m.fr_use.data(), m.TIPM.data(), m.NMF.data(), m.fua.data(), m.PLWHC.data()};
  const int card_given[10] = {0, 0, m.nwsrfs_mf_min_on, m.nwsrfs_mf_max_on, m.nwsrfs_scf_on, m.nwsrfs_fr_use_on,
                              m.nwsrfs_tipm_on, m.nwsrfs_nmf_on, m.nwsrfs_fua_on, m.nwsrfs_plwhc_on};
  // Each row is applied before the next is read: where bands overlap the later row wins, and a bad
  // row leaves those above it applied.
  for (int b = 1; b <= bands; ++b) {
    double values[10] = {};
    for (int k = 0; k < 10; ++k) {
      std::string token;
      const int status = in.real(values[k], &token);
      if (status != 1) {
        // The inner format_text makes a temporary whose c_str() lives only to the end of this full
        // expression, so the call cannot be split without keeping that string.
        std::fputs(format_text("Band %d of the elevation based NWSRFS snow input parameter file %s is %s.\n", b,
                               path.c_str(),
                               status < 0 ? "incomplete"
                                          : format_text("not a row of numbers: its %s is \"%s\"", band_words[k],
                                                        token.c_str())
                                                .c_str())
                       .c_str(),
                   stdout);
        band_help(path);
        return false;
      }
      // An empty text means the value is accepted. Columns that a card overrides are checked too,
      // and no cell changes until the whole row has passed.
      const std::string rule = snow_parameter_rule(band_words[k], values[k]);
      if (!rule.empty()) {
        raise_own_message(format_text("Error: band %d of the elevation based NWSRFS snow input parameter file %s "
                                      "(card NWSRFS_ELEV_SNOW) gives %s %s; %s.\n",
                                      b, path.c_str(), band_words[k], token.c_str(), rule.c_str()));
        return false;
      }
    }
    const double lower = values[0];
    const double upper = values[1];
    for (int c = 1; c <= m.num_cells; ++c) {
      const double e = m.elev[static_cast<std::size_t>(c)];
      // Both limits are exclusive: with 500 and 1000, a cell at 750 takes the row, while one at
      // exactly 500 or 1000 keeps what it had. The negated form also skips a NaN elevation.
      if (!(e > lower && e < upper)) continue;
      for (int k = 2; k < 10; ++k) {
        // A card beats the file: with nwsrfs_tipm_on set, the TIPM column is read and checked but
        // leaves the cells alone.
        if (card_given[k] == 0) targets[static_cast<std::size_t>(k)][c] = values[k];
      }
    }
  }
  return true;
}

}  // namespace

void read_theta_locations(model& m) {
  if (m.in_theta_location_on != 1) return;
  std::FILE* f = m.theta_location_file.file;
  // A null handle gets the same message as an empty file.
  if (f == nullptr) {
    raise_own_message(format_text("End of file reached in file %s, exiting\n", m.in_theta_location.c_str()));
    return;
  }
  word_reader in(f);
  int count = 0;
  int max_nodes = 0;
  if (theta_read_failed(m, in, in.integer(count))) return;
  // This second number stands in the file only with the Richards scheme. There, "2 3" followed by
  // "4 5 2 1 2" means two entries of at most three nodes, the first at row 4, column 5 with nodes
  // 1 and 2.
  if (m.richards_on && theta_read_failed(m, in, in.integer(max_nodes))) return;
  // Negative counts must be refused before the size tests and allocations; the product below is
  // formed in long long so that two large counts cannot overflow an int.
  if (count < 0 || max_nodes < 0) {
    raise_own_message(format_text("A negative count in file %s, exiting\n", m.in_theta_location.c_str()));
    return;
  }
  // An entry takes at least four characters; the node table may not pass
  // the limit of any input table.
  if (!input_count_fits(f, m.in_theta_location, count, "locations", 4) ||
      !input_count_fits(nullptr, m.in_theta_location, static_cast<long long>(count) * max_nodes,
                        "soil nodes (locations times their most nodes)", 1))
    return;
  if (!alloc_1d_int(m.cell_loc, count, "cell_loc") && count > 0) return;
  if (!alloc_1d_int(m.cell_num, count, "cell_num") && count > 0) return;
  if (m.richards_on && count > 0 && max_nodes > 0 &&
      !alloc_2d_int_named(m.cell_nodes, count, max_nodes, "cell_nodes"))
    return;
  m.num_theta_cells = count;
  for (int i = 1; i <= count; ++i) {
    int row = 0;
    int col = 0;
    if (theta_read_failed(m, in, in.integer(row)) || theta_read_failed(m, in, in.integer(col))) return;
    int cell = 0;
    if (!theta_cell(m, i, row, col, cell)) return;
    m.cell_loc[static_cast<std::size_t>(i)] = cell;
    if (!m.richards_on) continue;
    int n = 0;
    if (theta_read_failed(m, in, in.integer(n))) return;
    // The row of cell_nodes has max_nodes columns, so n has to be tested before the loop writes up
    // to column n.
    if (n < 0 || n > max_nodes) {
      raise_own_message(format_text("Entry %d of file %s lists %d soil nodes; the file allows 0 to %d, exiting\n", i,
                                    m.in_theta_location.c_str(), n, max_nodes));
      return;
    }
    m.cell_num[static_cast<std::size_t>(i)] = n;
    for (int k = 1; k <= n; ++k) {
      int& node = m.cell_nodes[i][k];
      if (theta_read_failed(m, in, in.integer(node))) return;
      // The range can be tested only when the number of soil nodes is known; otherwise any whole
      // number is kept.
      if (m.richards_node_count > 0 && (node < 1 || node > m.richards_node_count)) {
        raise_own_message(format_text("Entry %d of file %s names soil node %d; the soil columns have nodes 1 to %d, "
                                      "exiting\n",
                                      i, m.in_theta_location.c_str(), node, m.richards_node_count));
        return;
      }
    }
  }
}

void alloc_snow_cell_state(model& m) { alloc_1d_double(m.snow_cell_state, m.num_cells, "snow_cell_state"); }

void read_snow_bands(model& m) {
  // Set ahead of the early returns, so it holds in every kind of run.
  m.snow_temp_base = m.snow_temp_base_on ? m.run_params.snow_temp_base : 0.0;
  if (m.long_term == 0) return;
  if (m.eb_snow != 0) {
    // The energy balance reads no band parameters, but snowfall still goes
    // to the pack as the gage caught it (or scaled by NWSRFS_SCF).
    const double factor = m.nwsrfs_scf_on ? m.run_params.nwsrfs_scf : 1.0;
    for (std::size_t c = 1; c < m.snow_precip_factor.size(); ++c) m.snow_precip_factor[c] = factor;
    return;
  }

  struct parameter {
    std::vector<double>* array;
    const char* name;
    int given;
    double card;
    double fallback;
  };
  const run_params_record& p = m.run_params;
  const parameter parameters[] = {
      {&m.MF_Max, "MF_Max", m.nwsrfs_mf_max_on, p.nwsrfs_mf_max, 1.2},
      {&m.MF_Min, "MF_Min", m.nwsrfs_mf_min_on, p.nwsrfs_mf_min, 0.0},
      {&m.fr_use, "fr_use", m.nwsrfs_fr_use_on, p.nwsrfs_fr_use, 0.0},
      {&m.TIPM, "TIPM", m.nwsrfs_tipm_on, p.nwsrfs_tipm, 0.2},
      {&m.NMF, "NMF", m.nwsrfs_nmf_on, p.nwsrfs_nmf, 0.2},
      {&m.fua, "fua", m.nwsrfs_fua_on, p.nwsrfs_fua, 0.18},
      {&m.PLWHC, "PLWHC", m.nwsrfs_plwhc_on, p.nwsrfs_plwhc, 0.05},
      {&m.snow_precip_factor, "snow_precip_factor", m.nwsrfs_scf_on, p.nwsrfs_scf, 1.0},
  };
  // The arrays must be allocated and filled before the band file is read: read_band_file writes
  // through raw pointers to them and leaves cells outside every band untouched.
  for (const parameter& q : parameters) {
    if (!alloc_1d_double(*q.array, m.num_cells, q.name) && m.num_cells > 0) return;
    // Without its card TIPM starts at 0.2 in every cell and a band may change it; with the card it
    // starts at the card's value and stays there.
    const double value = q.given ? q.card : q.fallback;
    for (int c = 1; c <= m.num_cells; ++c) (*q.array)[static_cast<std::size_t>(c)] = value;
  }

  if (m.nwsrfs_elev_snow_on == 0 || m.num_cells == 0) return;
  if (!file_open(m.snow_band_file, m.nwsrfs_elev_snow, "r")) {
    raise_own_message(
        format_text("Cannot open elevation based NWSRFS snow input parameter file: %s\n", m.nwsrfs_elev_snow.c_str()));
    return;
  }
  // The result needs no test: a failure has already raised its message, and the file is closed
  // either way.
  read_band_file(m, m.snow_band_file.file);
  file_close(m.snow_band_file);
}
