/*
 * Tests snow and weather input values against fixed ranges and refuses the first one outside, with
 * a message that quotes the value and the rule it broke. One table of ranges serves two paths:
 * check_weather_cards walks it by index for values held in the run parameters, while
 * snow_parameter_rule searches it by band name and leaves the reporting to its caller. Both decide
 * through value_range::holds, so a limit edited in the table changes for both at once.
 */
#include "weather/weather_setup.h"

#include <cmath>
#include <iterator>
#include <limits>

#include "core/text_format.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

// A range [lo, hi] (an open end where lo_open / hi_open) and the rule it
// states in messages.
struct value_range {
  double lo;
  double hi;
  bool lo_open;
  bool hi_open;
  const char* rule;

  // NaN and infinities fail before the bounds are looked at, even where hi is the largest double.
  // With {0, 1, true, false}, 0 fails because 0 > 0 is false, while 1 passes.
  bool holds(double v) const {
    if (!std::isfinite(v)) return false;
    if (lo_open ? !(v > lo) : !(v >= lo)) return false;
    return hi_open ? v < hi : v <= hi;
  }
};

// The temperature-index parameters: the melt factors (mm per degree C per
// 6 hours) never reach 100, fifty times the largest ones fitted; the snow
// correction divides the rain rate; the antecedent-temperature weight and
// the liquid-water holding capacity are fractions.
struct snow_parameter {
  const char* band_name;
  const char* card;
  value_range range;
};
// Row order matters: check_weather_cards pairs these rows with its own list by position.
const snow_parameter snow_parameters[] = {
    {"MF_Min", "NWSRFS_MF_MIN",
     {0.0, 100.0, false, false, "a melt factor lies between 0 and 100 mm per degree C per 6 hours"}},
    {"MF_Max", "NWSRFS_MF_MAX",
     {0.0, 100.0, false, false, "a melt factor lies between 0 and 100 mm per degree C per 6 hours"}},
    {"SCF", "NWSRFS_SCF", {0.01, 100.0, false, false, "a snow correction factor lies between 0.01 and 100"}},
    {"FR_USE", "NWSRFS_FR_USE", {0.0, 100.0, false, false, "a rain-melt factor lies between 0 and 100"}},
    {"TIPM", "NWSRFS_TIPM",
     {0.0, 1.0, false, false, "an antecedent-temperature weight lies between 0 and 1"}},
    {"NMF", "NWSRFS_NMF",
     {0.0, 100.0, false, false, "a negative melt factor lies between 0 and 100 mm per degree C per 6 hours"}},
    {"FUA", "NWSRFS_FUA", {0.0, 100.0, false, false, "this factor lies between 0 and 100"}},
    {"PLWHC", "NWSRFS_PLWHC",
     {0.0, 1.0, false, false, "a liquid-water holding capacity is a fraction between 0 and 1"}},
};

std::string shown(double v) { return std::isfinite(v) ? format_text("%g", v) : std::string("not a finite number"); }

// False after the refusal of card's value.
bool card_in_range(model& m, const char* card, double value, const value_range& range) {
  if (range.holds(value)) return true;
  stop_with_message(m, format_text("Error: %s is %s; %s.\n", card, shown(value).c_str(), range.rule));
  return false;
}

}  // namespace

// An empty result means either that the value is in range or that the name matches no row, so a
// misspelt name passes silently. The match is exact, including case: "TIPM" with 1.5 returns its
// rule, "tipm" returns nothing.
std::string snow_parameter_rule(const std::string& name, double value) {
  for (const snow_parameter& p : snow_parameters) {
    if (name == p.band_name) return p.range.holds(value) ? std::string() : std::string(p.range.rule);
  }
  return std::string();
}

void check_weather_cards(model& m) {
  const run_params_record& rp = m.run_params;
  // Tested ahead of the long-term exit below, so this depth is checked in every run whose kind is
  // 3.
  if (rp.init_swe_kind == 3 &&
      !card_in_range(m, "INIT_SWE_DEPTH", rp.init_swe_depth_value,
                     {0.0, max_initial_swe, false, false,
                      "an initial snow water equivalent lies between 0 and 10 m (no snowpack on earth holds more "
                      "water)"}))
    return;
  // The other cards act in long-term runs only.
  if (!rp.long_term_on) return;
  const struct {
    int given;
    double value;
  } snow_cards[] = {
      {rp.nwsrfs_mf_min_on, rp.nwsrfs_mf_min}, {rp.nwsrfs_mf_max_on, rp.nwsrfs_mf_max},
      {rp.nwsrfs_scf_on, rp.nwsrfs_scf},       {rp.nwsrfs_fr_use_on, rp.nwsrfs_fr_use},
      {rp.nwsrfs_tipm_on, rp.nwsrfs_tipm},     {rp.nwsrfs_nmf_on, rp.nwsrfs_nmf},
      {rp.nwsrfs_fua_on, rp.nwsrfs_fua},       {rp.nwsrfs_plwhc_on, rp.nwsrfs_plwhc},
  };
  // Compares the lengths only; two swapped rows would still compile and test a value against
  // another card's range.
  static_assert(std::size(snow_cards) == std::size(snow_parameters));
  for (std::size_t k = 0; k < std::size(snow_cards); ++k) {
    // A card that was not given is skipped, so its stored value is never judged.
    if (snow_cards[k].given &&
        !card_in_range(m, snow_parameters[k].card, snow_cards[k].value, snow_parameters[k].range))
      return;
  }
  if (rp.snow_temp_base_on &&
      !card_in_range(m, "SNOW_TEMP_BASE", rp.snow_temp_base,
                     {absolute_zero_c, max_air_temp_c, true, true,
                      "a temperature lies above absolute zero (-273.15 C) and below 100 C"}))
    return;
  if (rp.snow_roughness_on &&
      !card_in_range(m, "SNOW_ROUGHNESS", rp.snow_roughness,
                     {0.0, 1.0, true, false, "a Manning roughness lies above 0 and at most 1"}))
    return;
  // The largest double as upper end leaves any finite value from 0 up acceptable.
  if (rp.snow_darcy_on &&
      !card_in_range(m, "SNOW_DARCY", rp.snow_darcy,
                     {0.0, std::numeric_limits<double>::max(), false, false, "the factor is not negative"}))
    return;
  if (rp.hmet_elev_gage_on &&
      !card_in_range(m, "HMET_ELEV_GAGE", rp.hmet_elev_gage,
                     {-1000.0, 10000.0, false, false,
                      "the elevation of a weather gage lies between -1000 and 10000 m"}))
    return;
  // The result can be dropped because no check follows; one added below needs the early return
  // used above, or a second message could follow the first.
  if (rp.hmet_lapse_rate_on)
    card_in_range(m, "HMET_LAPSE_RATE", rp.hmet_lapse_rate,
                  {-100.0, 100.0, false, false, "a lapse rate lies between -100 and 100 degrees C per km"});
}
