/*
 * Makes file tokens printable for messages and scans the cell elevations for the range that bounds
 * network points.
 */
#include "channel/network_file_checks.h"

#include <algorithm>
#include <cmath>

#include "run/model.h"

std::string shown_token(const std::string& token) {
  constexpr std::size_t longest = 40;
  std::string shown;
  for (const char c : token.substr(0, std::min(token.size(), longest))) {
    const auto u = static_cast<unsigned char>(c);
    shown += (u >= 0x20 && u < 0x7f) ? c : '?';
  }
  if (token.size() > longest) shown += "...";
  return shown;
}

elevation_window network_elevation_window(const model& m) {
  elevation_window w;
  // Cells count from 1; an empty elevation array gives -1 and skips the loop.
  const int cells = std::min(m.num_cells, static_cast<int>(m.elev.size()) - 1);
  for (int c = 1; c <= cells; ++c) {
    const double z = m.elev[static_cast<std::size_t>(c)];
    if (!std::isfinite(z)) continue;
    // Starting from the default 0 instead would stretch land at 1200 to 1500 m down to 0.
    if (!w.known) {
      w.low = w.high = z;
      w.known = true;
    }
    w.low = std::min(w.low, z);
    w.high = std::max(w.high, z);
  }
  // Without a finite elevation, known stays false and holds() ignores these bounds.
  w.low -= network_elevation_margin;
  w.high += network_elevation_margin;
  return w;
}
