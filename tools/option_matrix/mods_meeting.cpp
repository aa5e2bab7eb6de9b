// Modifiers where lakes, channel withdrawals and constituents meet: a
// withdrawal from a channel node with each kind of constituent in the water
// it takes, a channel lake that a scheduled release empties, and the
// predictor-corrector overland scheme beside each kind of lake with a
// constituent in the water.
//
// Each one is made of the matrix's own modifiers (found by name, so their
// cards and tables are written in one place) with what the meeting needs
// added, so that the case exists whatever pairs the sample draws.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/option_matrix/cases.h"
#include "tools/option_matrix/matrix.h"

namespace {

using matrix::fmt;
using matrix::modifier;
using matrix::not_fit;
using matrix::project;
using matrix::registrar;

const modifier& named(const std::string& name) {
  const modifier* m = matrix::find_modifier(name);
  if (m == nullptr) throw std::logic_error("no modifier named " + name);
  return *m;
}

bool fits(const std::string& name, const project& p) {
  const modifier& m = named(name);
  return !m.fits || m.fits(p);
}

void apply(const std::string& name, project& p) {
  const modifier& m = named(name);
  if (m.fits && !m.fits(p)) throw not_fit(name + " does not fit");
  m.apply(p);
}

bool carries_solute(const project& p) { return p.has("OV_CON_TRANS") || p.has("NUTRIENTS"); }

// A conservative tracer in the rain unless the project carries a dissolved
// constituent already.
bool solute_fits(const project& p) { return carries_solute(p) || fits("contam_rain", p); }
void ensure_solute(project& p) {
  if (!carries_solute(p)) apply("contam_rain", p);
}

// ---------------------------------------------------------------------------
// Withdrawals from a channel node with each kind of constituent: the
// withdrawal (with the inflow upstream) of `chan_pointsource`, and the
// constituent switched on before it.

struct withdrawal_kind {
  const char* name;
  const char* what;
  std::vector<const char*> constituent;  // the first of these modifiers that fits
  const char* present = "";             // a card that says the project carries the kind already
  bool slow_long_term = false;          // too slow on the long-term basin
};

const std::vector<withdrawal_kind> withdrawal_kinds = {
    {"withdraw_contam", "a channel withdrawal taking a contaminant (decaying in the channels, there from the start)",
     {"contam_chan", "contam_rain"}},
    {"withdraw_nutrients", "a channel withdrawal taking the nutrients", {"nutrients", "nutrients_pools"}, "", true},
    {"withdraw_sediment", "a channel withdrawal taking wash load (erosion with three classes unless it erodes)",
     {"erosion_f1"}, "SOIL_EROSION"},
};

bool carries(const withdrawal_kind& k, const project& p) { return *k.present != '\0' && p.has(k.present); }

bool withdrawal_fits(const withdrawal_kind& k, const project& p) {
  if (!fits("chan_pointsource", p)) return false;
  // The withdrawal's inflow upstream keeps the long-term basin's channel
  // running for its day and a half in one event: with the nutrients' kinetics
  // that run takes some 80 s, past the matrix's limit of a minute.
  if (k.slow_long_term && p.base == "basin_longterm") return false;
  return carries(k, p) || std::any_of(k.constituent.begin(), k.constituent.end(), [&](const char* c) { return fits(c, p); });
}

void withdrawal(const withdrawal_kind& k, project& p) {
  if (carries(k, p)) {
    apply("chan_pointsource", p);
    return;
  }
  for (const char* c : k.constituent)
    if (fits(c, p)) {
      apply(c, p);
      apply("chan_pointsource", p);
      return;
    }
  throw not_fit("no constituent of this kind fits");
}

// ---------------------------------------------------------------------------
// A channel lake that its scheduled release empties within the run: the
// gate of `lake_release`, opened a third into the run and held open to its
// end at a rate that lets out more than the lake holds and its catchment
// brings in that time; the structure passes no more than the lake holds.

// Whole-watershed runoff depth the release can let out in its open hours,
// m: ten times what the basin's storm brings the lake (under half a
// millimetre over the watershed), so that it empties within minutes of the
// gate opening and stays near empty, its inflow passing through.
constexpr double release_depth = 0.005;

// The text of a series file with the entries of its block `name` given
// `value` from the `from`-th entry on (counting from 0).
std::string with_values_from(const std::string& text, const std::string& name, std::size_t from, double value) {
  std::vector<std::string> lines = matrix::split_lines(text);
  bool found = false;
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    if (lines[i].rfind("WADRO_TS", 0) != 0 || lines[i + 1] != name) continue;
    found = true;
    std::size_t entry = 0;
    for (std::size_t j = i + 3; j < lines.size() && lines[j].rfind("END_TS", 0) != 0; ++j, ++entry) {
      if (entry < from) continue;
      const std::size_t last = lines[j].find_last_of(' ');
      if (last == std::string::npos) throw not_fit("a series entry without its value: " + lines[j]);
      lines[j] = lines[j].substr(0, last + 1) + fmt(value, 4);
    }
  }
  if (!found) throw not_fit("no series " + name);
  return matrix::join_lines(lines);
}

// The run's minutes in which the gate stands open: from ten minutes after
// a third of the run to its end.
double open_minutes(const project& p) {
  const double t = p.number("TOT_TIME");
  const double run = std::isnan(t) || t < 1 ? 180.0 : t;
  return std::max(run - run / 3.0 - 10.0, 10.0);
}

void lake_empty(project& p) {
  apply("lake_release", p);
  const std::string file = p.value("TIME_SERIES_FILE");
  const double area = p.active_cells() * p.cell() * p.cell();
  const double rate = release_depth * area / (open_minutes(p) * 60.0);
  // The entries are the closed gate at the start and a third into the run,
  // then open: every entry from the third on lets out `rate`, and the last
  // one's value holds to the run's end.
  std::string text = with_values_from(p.read(file), "om_lake_release", 2, rate);
  p.write(file, text);
  ensure_solute(p);
}

// ---------------------------------------------------------------------------
// The registrations

const bool registered = [] {
  for (const withdrawal_kind& k : withdrawal_kinds)
    registrar({k.name, "chan_point", k.what, [k](const project& p) { return withdrawal_fits(k, p); },
               [k](project& p) { withdrawal(k, p); }});
  registrar({"lake_empty", "chan_lake",
             "a channel lake emptied by its scheduled release within the run, with a tracer in the rain",
             [](const project& p) { return fits("lake_release", p) && solute_fits(p); }, lake_empty});
  // The program does not carry constituents into overland lakes yet: it
  // refuses the project naming the constituent's card, which is the outcome
  // of the overland lake's cases (the scheme with an overland lake and water
  // alone is among the sampled pairs of ovt_adepc and ov_lake).
  struct scheme_with_lake {
    const char* name;
    const char* lake;  // the modifier that makes the lake
    const char* what;
  };
  const scheme_with_lake schemes[] = {
      {"adepc_chan_lake", "lake_weir", "OVERTYPE ade-pc with a channel lake behind a weir and a dissolved constituent"},
      {"adepc_ov_lake", "ov_lake",
       "OVERTYPE ade-pc with an overland lake and a dissolved constituent (refused: not built)"}};
  for (const scheme_with_lake& k : schemes) {
    const std::string lake = k.lake;
    registrar({k.name, "overland_scheme", k.what,
               [lake](const project& p) { return fits("ovt_adepc", p) && fits(lake, p) && solute_fits(p); },
               [lake](project& p) {
                 apply("ovt_adepc", p);
                 apply(lake, p);
                 ensure_solute(p);
               }});
  }
  return true;
}();

}  // namespace
