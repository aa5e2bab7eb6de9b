// Modifiers at the edges of the inputs' ranges and of the rain's forms:
// constituents that sorb very strongly or not at all, a soil that starts
// nearly saturated or nearly dry, a gage event whose last line carries rain
// and the rain written as radar grids.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tools/option_matrix/matrix.h"

namespace {

using matrix::blank;
using matrix::first_word;
using matrix::fmt;
using matrix::grid;
using matrix::join_lines;
using matrix::not_fit;
using matrix::project;
using matrix::registrar;
using matrix::split_lines;
using matrix::upper;

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool number(const std::string& token, double& value) {
  char* end = nullptr;
  value = std::strtod(token.c_str(), &end);
  return !token.empty() && end != token.c_str() && *end == '\0' && std::isfinite(value);
}

// Replaces the word `index` (from 0) of a line, keeping the rest as it is.
std::string with_word(const std::string& line, std::size_t index, const std::string& word) {
  std::size_t at = 0;
  for (std::size_t k = 0;; ++k) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) throw not_fit("a table line is shorter than its block says");
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    if (k == index) return line.substr(0, at) + word + line.substr(end);
    at = end;
  }
}

std::string table_file(const project& p) {
  if (!p.has("MAPPING_TABLE") || p.value("MAPPING_TABLE").empty()) throw not_fit("no mapping table");
  return p.value("MAPPING_TABLE");
}

// ---------------------------------------------------------------------------
// Sorption

// The PARTITION lines of the table: only the constituent blocks have them.
std::vector<std::size_t> partition_lines(const std::vector<std::string>& lines) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (first_word(lines[i]) == "PARTITION") at.push_back(i);
  return at;
}

bool sorption_fits(const project& p, double kd) {
  if (!p.has("OV_CON_TRANS") || !p.has("MAPPING_TABLE")) return false;
  // Where the project erodes, the coefficient also parts the mass on the
  // sediment, which the case switches on even at the coefficient it has.
  const bool sorbs_on_sediment = p.has("SOIL_EROSION") && !p.has("SEDIMENT_CONTAM");
  try {
    const std::vector<std::string> lines = split_lines(p.read(p.value("MAPPING_TABLE")));
    for (std::size_t i : partition_lines(lines)) {
      if (sorbs_on_sediment) return true;
      double v = 0.0;
      const std::vector<std::string> w = words_of(lines[i]);
      if (w.size() < 2 || !number(w[1], v) || v != kd) return true;  // a coefficient to change
    }
  } catch (const std::exception&) {
  }
  return false;
}

void set_partition(project& p, double kd) {
  const std::string name = table_file(p);
  std::vector<std::string> lines = split_lines(p.read(name));
  const std::vector<std::size_t> at = partition_lines(lines);
  if (at.empty()) throw not_fit("no constituent with a partition coefficient");
  for (std::size_t i : at) lines[i] = "PARTITION " + fmt(kd, 1);
  p.write(name, join_lines(lines));
}

// The coefficient also parts a constituent between the water and the
// eroded soil it carries: where the project erodes, the sorbed share rides
// on the sediment (SEDIMENT_CONTAM).
void set_sorption(project& p, double kd) {
  set_partition(p, kd);
  if (p.has("SOIL_EROSION")) p.set("SEDIMENT_CONTAM");
}

const registrar kd_strong({"kd_strong", "sorption",
                           "every constituent's partition coefficient 50000 L/kg: almost all of it sorbed in the soil "
                           "(and on the sediment, SEDIMENT_CONTAM, where the project erodes)",
                           [](const project& p) { return sorption_fits(p, 50000.0); },
                           [](project& p) { set_sorption(p, 50000.0); }});
const registrar kd_none({"kd_none", "sorption",
                         "every constituent's partition coefficient 0: none of it sorbed (SEDIMENT_CONTAM where the "
                         "project erodes)",
                         [](const project& p) { return sorption_fits(p, 0.0); },
                         [](project& p) { set_sorption(p, 0.0); }});

// ---------------------------------------------------------------------------
// Initial soil water

bool has_scheme(const project& p) {
  for (const char* card : {"GREEN_AMPT", "INF_REDIST", "INF_LAYERED_SOIL", "INF_RICHARDS"})
    if (p.has(card)) return true;
  return false;
}

// The rows of a block: after its keyword line, NUM_IDS and any lines up to
// the title line (first word ID), the lines up to the next blank line.
struct block_rows {
  std::size_t first = 0, end = 0;  // [first, end) in the table's lines
};

block_rows find_rows(const std::vector<std::string>& lines, const std::string& keyword) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (first_word(lines[i]) != keyword) continue;
    std::size_t j = i + 1;
    while (j < lines.size() && first_word(lines[j]) != "ID" && !blank(lines[j])) ++j;
    if (j >= lines.size() || first_word(lines[j]) != "ID") throw not_fit(keyword + " has no title line");
    block_rows b{j + 1, j + 1};
    while (b.end < lines.size() && !blank(lines[b.end])) ++b.end;
    return b;
  }
  return {};
}

// The water content a soil starts at: just below saturation, or just above
// the residual water (0.02 where no residual is given).
double start_theta(bool wet, double saturated, double residual) {
  if (wet) return saturated - 0.01;
  return residual > 0.0 ? residual + 0.01 : 0.02;
}

// Green-Ampt (with or without redistribution): THETA of each soil of the
// initial-moisture block from its row of the parameter block.
void green_ampt_theta(std::vector<std::string>& lines, bool wet) {
  const block_rows soils = find_rows(lines, "GREEN_AMPT_INFILTRATION");
  const block_rows theta = find_rows(lines, "GREEN_AMPT_INITIAL_SOIL_MOISTURE");
  if (soils.first == soils.end || theta.first == theta.end) throw not_fit("no Green-Ampt blocks in the table");
  // KSAT PSI POROSITY PORE_INDEX RESID_SAT FIELD_CAP WILTING: the last seven words.
  std::vector<std::pair<std::string, std::pair<double, double>>> by_id;
  double lowest_porosity = 1.0, highest_residual = 0.0;
  for (std::size_t i = soils.first; i < soils.end; ++i) {
    const std::vector<std::string> w = words_of(lines[i]);
    double porosity = 0.0, residual = 0.0;
    if (w.size() < 8 || !number(w[w.size() - 5], porosity) || !number(w[w.size() - 3], residual))
      throw not_fit("a Green-Ampt row without its porosity and residual water");
    by_id.push_back({w[0], {porosity, residual}});
    lowest_porosity = std::min(lowest_porosity, porosity);
    highest_residual = std::max(highest_residual, residual);
  }
  for (std::size_t i = theta.first; i < theta.end; ++i) {
    const std::vector<std::string> w = words_of(lines[i]);
    if (w.size() < 2) throw not_fit("an initial-moisture row without its value");
    // A soil of the same id; else the values every soil can take.
    double porosity = lowest_porosity, residual = highest_residual;
    for (const auto& [id, values] : by_id)
      if (id == w[0]) std::tie(porosity, residual) = values;
    lines[i] = with_word(lines[i], w.size() - 1, fmt(start_theta(wet, porosity, residual), 3));
  }
}

// Sets the start water content of each layer line of a table block: a
// line's values are its last `values(row)` words (anything before them, a
// soil's id, is passed over), THETAS, THETAR and THETA at the offsets given.
void layer_theta(std::vector<std::string>& lines, const std::string& keyword,
                 const std::function<std::size_t(std::size_t)>& values, std::size_t saturated_at,
                 std::size_t residual_at, std::size_t theta_at, bool wet) {
  const block_rows rows = find_rows(lines, keyword);
  if (rows.first == rows.end) throw not_fit("no " + keyword + " block");
  for (std::size_t i = rows.first; i < rows.end; ++i) {
    const std::size_t n = values(i - rows.first);
    const std::vector<std::string> w = words_of(lines[i]);
    if (w.size() < n) throw not_fit("a layer line of " + keyword + " with fewer values than a layer has");
    const std::size_t at = w.size() - n;
    double saturated = 0.0, residual = 0.0;
    if (!number(w[at + saturated_at], saturated) || !number(w[at + residual_at], residual))
      throw not_fit("a layer without THETAS or THETAR");
    lines[i] = with_word(lines[i], at + theta_at, fmt(start_theta(wet, saturated, residual), 3));
  }
}

// The layered soil: per soil type three lines, the first two of nine values
// (THETAS 4th, THETAR 7th, THETA 8th), the third of eight.
void layered_theta(std::vector<std::string>& lines, bool wet) {
  layer_theta(lines, "MULTI_LAYER_SOIL", [](std::size_t row) -> std::size_t { return row % 3 == 2 ? 8 : 9; }, 3, 6, 7,
              wet);
}

// Richards' equation: per soil type three layer lines (the first begins with
// the soil's id) of KS THETAS THETAR THETA ..., ten values (Brooks-Corey) or
// twelve (Havercamp).
void richards_theta(std::vector<std::string>& lines, const std::string& keyword, std::size_t values, bool wet) {
  layer_theta(lines, keyword, [values](std::size_t) { return values; }, 1, 2, 3, wet);
}

bool soil_fits(const project& p) {
  if (!has_scheme(p) || !p.has("MAPPING_TABLE")) return false;
  // Water contents from maps, a hotstart or the water table: not the table's.
  for (const char* card : {"MOISTURE", "POROSITY", "RESIDUAL_SAT"})
    if (p.has(card) && !p.value(card).empty()) return false;
  return !p.has("READ_SM_HOTSTART") && !p.has("GW_ASSIGN_THETA") && !p.has("SOIL_LAYER_INPUT_FILE");
}

void set_soil_water(project& p, bool wet) {
  const std::string name = table_file(p);
  std::vector<std::string> lines = split_lines(p.read(name));
  if (p.has("INF_RICHARDS")) {
    const bool havercamp = upper(p.value("RICHARDS_C_OPTION")).rfind("HAVE", 0) == 0;
    if (havercamp) richards_theta(lines, "RICHARDS_EQN_INFILTRAIION_HAVERCAMP", 12, wet);
    else richards_theta(lines, "RICHARDS_EQN_INFILTRATION_BROOKS", 10, wet);
  } else if (p.has("INF_LAYERED_SOIL")) {
    layered_theta(lines, wet);
  } else {
    green_ampt_theta(lines, wet);
  }
  p.write(name, join_lines(lines));
}

const registrar soil_wet({"soil_wet", "soil_extreme",
                          "every soil starts 0.01 below saturation (the table's initial water contents)", soil_fits,
                          [](project& p) { set_soil_water(p, true); }});
const registrar soil_dry({"soil_dry", "soil_extreme",
                          "every soil starts 0.01 above its residual water content (0.02 without one)", soil_fits,
                          [](project& p) { set_soil_water(p, false); }});

// ---------------------------------------------------------------------------
// Rain forms

// The first event of a precipitation file: its NRPDS line and data lines.
struct first_event {
  std::size_t nrpds = 0;
  std::vector<std::size_t> data;
  int gages = 0;
  std::string kind;  // the card word's first four letters
};

first_event find_first_event(const std::vector<std::string>& lines) {
  first_event e;
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string key = first_word(lines[i]).substr(0, 4);
    if (key == "EVEN") {
      if (inside) break;
      inside = true;
      continue;
    }
    if (!inside) continue;
    if (key == "NRPD") e.nrpds = i;
    if (key == "NRGA") {
      const std::vector<std::string> w = words_of(lines[i]);
      if (w.size() < 2 || upper(w[1]) == "FILES") throw not_fit("radar rain");
      e.gages = std::atoi(w[1].c_str());
    }
    if (key == "GAGE" || key == "RATE" || key == "ACCU" || key == "RADA") {
      e.kind = key;
      e.data.push_back(i);
    }
  }
  if (e.nrpds == 0 || e.data.size() < 2 || e.gages < 1) throw not_fit("no gage event in the precipitation file");
  for (std::size_t i : e.data)
    if (words_of(lines[i]).size() != 6 + static_cast<std::size_t>(e.gages))
      throw not_fit("a data line whose values run on over further lines");
  return e;
}

bool zero_line(const std::string& line) {
  const std::vector<std::string> w = words_of(line);
  for (std::size_t k = 6; k < w.size(); ++k) {
    double v = 0.0;
    if (!number(w[k], v) || v != 0.0) return false;
  }
  return true;
}

// GAGES: the trailing lines of no rain of the first event dropped, so that
// its last line carries rain.
void gage_last_rain(project& p) {
  if (!p.has("PRECIP_FILE")) throw not_fit("no precipitation file");
  const std::string name = p.value("PRECIP_FILE");
  std::vector<std::string> lines = split_lines(p.read(name));
  const first_event e = find_first_event(lines);
  if (e.kind != "GAGE") throw not_fit("not a GAGES event");
  std::size_t keep = e.data.size();
  while (keep > 2 && zero_line(lines[e.data[keep - 1]])) --keep;
  if (keep == e.data.size()) throw not_fit("the event's last line carries rain already");
  if (zero_line(lines[e.data[keep - 1]])) throw not_fit("an event without rain");
  lines[e.nrpds] = "NRPDS " + std::to_string(keep);
  for (std::size_t k = e.data.size(); k-- > keep;) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(e.data[k]));
  p.write(name, join_lines(lines));
}

const registrar r_gage_last_rain({"gage_last_rain", "rain_form",
                                  "the gage event's trailing lines of no rain dropped: its last line carries rain",
                                  [](const project& p) { return p.has("PRECIP_FILE"); }, gage_last_rain});

// The run's rain as radar grids in mm/h (RADAR_MM), three model cells to a
// radar cell over the grid's extent: uniform rain as one grid over its
// duration, a gage event as a grid per period whose cells take the rate of
// the gage nearest their centre. With `closed`, a grid of no rain follows
// a last grid that rains.
void radar_form(project& p, bool closed) {
  const grid mask = p.map("WATERSHED_MASK");
  const double cell = p.cell() > 0.0 ? p.cell() : (mask.east - mask.west) / mask.cols;
  const int factor = 3;
  const double size = cell * factor;
  const int cols = (mask.cols + factor - 1) / factor;
  const int rows = (mask.rows + factor - 1) / factor;
  const double x0 = mask.west;
  const double y0 = mask.north - rows * size;

  std::vector<long> times;                         // minutes since 1970
  std::vector<std::vector<double>> rates;          // per line, per radar cell (mm/h)
  const auto uniform = [&](double rate) { return std::vector<double>(static_cast<std::size_t>(rows * cols), rate); };
  if (p.has("PRECIP_UNIF")) {
    const double intensity = p.number("RAIN_INTENSITY");
    const double duration = p.number("RAIN_DURATION");
    if (!(intensity > 0.0) || !(duration >= 1.0) || intensity > 100.0) throw not_fit("no uniform rain to write");
    const double y = p.number("START_DATE", 0), mo = p.number("START_DATE", 1), d = p.number("START_DATE", 2);
    const double h = p.has("START_TIME") ? p.number("START_TIME", 0) : 0.0;
    const double mi = p.has("START_TIME") ? p.number("START_TIME", 1) : 0.0;
    if (std::isnan(y + mo + d + h + mi)) throw not_fit("no start date");
    const long start = matrix::minutes_of(std::lround(y), std::lround(mo), std::lround(d), std::lround(h), std::lround(mi));
    times = {start, start + std::lround(duration)};
    rates = {uniform(0.0), uniform(intensity)};
    for (const char* card : {"PRECIP_UNIF", "RAIN_INTENSITY", "RAIN_DURATION"}) p.remove(card);
  } else {
    const std::vector<std::string> lines = split_lines(p.read(p.value("PRECIP_FILE")));
    const first_event e = find_first_event(lines);
    std::vector<std::pair<double, double>> gages;
    for (const std::string& line : lines) {
      const std::vector<std::string> w = words_of(line);
      double x = 0.0, y = 0.0;
      if (!w.empty() && upper(w[0]).rfind("COOR", 0) == 0 && w.size() >= 3 && number(w[1], x) && number(w[2], y))
        gages.emplace_back(x, y);
      if (static_cast<int>(gages.size()) == e.gages) break;
    }
    if (static_cast<int>(gages.size()) != e.gages) throw not_fit("gages without coordinates");
    // Each radar cell's gage: the nearest to its centre.
    std::vector<std::size_t> nearest;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const double x = x0 + (c + 0.5) * size, y = y0 + (rows - r - 0.5) * size;
        std::size_t best = 0;
        for (std::size_t k = 1; k < gages.size(); ++k)
          if (std::hypot(x - gages[k].first, y - gages[k].second) <
              std::hypot(x - gages[best].first, y - gages[best].second))
            best = k;
        nearest.push_back(best);
      }
    std::vector<std::vector<double>> values;
    for (std::size_t i : e.data) {
      const std::vector<std::string> w = words_of(lines[i]);
      long f[5];
      for (int k = 0; k < 5; ++k) f[k] = std::atol(w[static_cast<std::size_t>(k) + 1].c_str());
      if (f[0] < 100) f[0] += 1900;
      times.push_back(matrix::minutes_of(f[0], f[1], f[2], f[3], f[4]));
      std::vector<double> v;
      for (int k = 0; k < e.gages; ++k) v.push_back(std::atof(w[6 + static_cast<std::size_t>(k)].c_str()));
      values.push_back(v);
    }
    // The rate of the period that ends at each line (mm/h); none at the first.
    rates.push_back(uniform(0.0));
    for (std::size_t k = 1; k < times.size(); ++k) {
      const double hours = static_cast<double>(times[k] - times[k - 1]) / 60.0;
      if (!(hours > 0.0)) throw not_fit("a rain period of no length");
      std::vector<double> gage_rate;
      for (int gi = 0; gi < e.gages; ++gi) {
        const std::size_t g = static_cast<std::size_t>(gi);
        double depth = 0.0;
        if (e.kind == "GAGE") depth = values[k][g];
        else if (e.kind == "ACCU") depth = values[k][g] - values[k - 1][g];
        else depth = values[k - 1][g] * hours;  // RATES: the rate until the next line
        gage_rate.push_back(depth / hours);
      }
      std::vector<double> grid_rates;
      for (std::size_t n : nearest) grid_rates.push_back(gage_rate[n]);
      if (*std::max_element(grid_rates.begin(), grid_rates.end()) > 100.0) throw not_fit("a rate above 100 mm/h");
      rates.push_back(grid_rates);
    }
  }
  // A closing grid of no rain one period on when the last grid rains: the
  // run applies nothing after an event's last line (gage_last_rain and
  // radar_last_rain show that fault), and rain_radar is after the radar
  // form itself.
  if (!closed && *std::max_element(rates.back().begin(), rates.back().end()) <= 0.0)
    throw not_fit("the last grid carries no rain");
  if (closed && *std::max_element(rates.back().begin(), rates.back().end()) > 0.0) {
    times.push_back(times.back() + (times.back() - times[times.size() - 2]));
    rates.push_back(uniform(0.0));
  }
  std::string event = "EVENT \"The run's rain as radar grids\"\nNRGAG FILES\nNRPDS " + std::to_string(times.size()) + "\n";
  for (std::size_t k = 0; k < times.size(); ++k) {
    const std::string file = std::string("om_radar_") + (k < 10 ? "0" : "") + std::to_string(k) + ".asc";
    std::string text = "ncols " + std::to_string(cols) + "\nnrows " + std::to_string(rows) + "\nxllcorner " +
                       fmt(x0, 3) + "\nyllcorner " + fmt(y0, 3) + "\ncellsize " + fmt(size, 3) + "\nNODATA_value -9999\n";
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c)
        text += fmt(rates[k][static_cast<std::size_t>(r * cols + c)], 4) + (c + 1 == cols ? "\n" : " ");
    }
    p.write(file, text);
    event += "RADAR " + matrix::date_text(times[k]) + " " + file + "\n";
  }
  p.write("om_radar.gag", event);
  p.set("PRECIP_FILE", "om_radar.gag");
  p.remove("RAIN_INV_DISTANCE");
  p.remove("RAIN_THIESSEN");
  p.set("RADAR_MM");
}

bool radar_fits(const project& p) { return !p.has("LONG_TERM") && (p.has("PRECIP_UNIF") || p.has("PRECIP_FILE")); }

const registrar r_rain_radar({"rain_radar", "rain_form",
                              "the rain as radar grids in mm/h (RADAR_MM): a grid per rain period, 3 x 3 cells each",
                              radar_fits, [](project& p) { radar_form(p, true); }});
const registrar r_radar_last_rain({"radar_last_rain", "rain_form",
                                   "the rain as radar grids in mm/h whose last grid rains (uniform rain: one grid)",
                                   radar_fits, [](project& p) { radar_form(p, false); }});

}  // namespace
