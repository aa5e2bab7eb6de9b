#include "input/table_ranges.h"

namespace {

constexpr double any_size = 1.0e300;

// GREEN_AMPT_INFILTRATION: KSAT, PSI, POROSITY and RESID_SAT are checked
// where they are used (the first Green-Ampt step, the soil ranges).
constexpr column_range green_ampt_ranges[] = {
    {},
    {},
    {},
    {"PORE_INDEX", 0.0, any_size, "a pore-size distribution index is 0 or more"},
    {},
    {"FIELD_CAP", 0.0, 1.0, "a water content lies from 0 to 1"},
    {"WILTING", 0.0, 1.0, "a water content lies from 0 to 1"},
};

// EVAPOTRANSPIRATION. A negative TRANS_COEFF is taken as 1 with a message.
constexpr column_range evapotranspiration_ranges[] = {
    {"ALBEDO", 0.0, 1.0, "an albedo lies from 0 to 1"},
    {"VEG_HEIGHT", 0.0, 1000.0, "a vegetation height lies from 0 to 1000 m"},
    {"TRANS_COEFF", -any_size, 1.0, "a transmission coefficient is at most 1 (a negative one is taken as 1)"},
    {"CANOPY_RESIST", 0.0, any_size, "a canopy resistance is 0 or more"},
};

constexpr column_range area_reduction_ranges[] = {
    {"REDUCTION", 0.0, 1.0, "a share of the cell lies from 0 to 1"},
};

}  // namespace

std::span<const column_range> generic_table_ranges(int code) {
  switch (code) {
    case block_green_ampt: return green_ampt_ranges;
    case block_evapotranspiration: return evapotranspiration_ranges;
    case block_area_reduction: return area_reduction_ranges;
    default: return {};
  }
}
