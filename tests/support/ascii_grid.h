// Test helper: the cell values of an ASCII grid the model wrote.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

// The values after the six header lines, no-data cells (-9999) left out.
inline std::vector<double> grid_cells(const std::string& text) {
  std::vector<double> v;
  std::size_t at = 0;
  for (int line = 0; line < 6 && at != std::string::npos; ++line) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return v;
  const char* p = text.c_str() + at;
  char* end = nullptr;
  for (double x = std::strtod(p, &end); end != p; x = std::strtod(p, &end)) {
    if (x > -9999.0) v.push_back(x);
    p = end;
  }
  return v;
}
