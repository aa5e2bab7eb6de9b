// Checks of a run against what its inputs say: the rain it applied against
// the rain file's own total, each inflow series and point source against
// what the run booked for it.
#pragma once
#include <filesystem>
#include <vector>

#include "tools/option_matrix/checks.h"
#include "tools/option_matrix/matrix.h"

namespace matrix {

// Minutes from a long-term run's START_DATE and START_TIME to its END_TIME
// (below zero when it ends before it starts); not a number for a run
// without all three.
double long_term_span_minutes(const project& p);

void check_input_totals(const project& p, const std::filesystem::path& folder, std::vector<finding>& found);

}  // namespace matrix
