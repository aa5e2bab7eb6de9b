#include "output/interface_hydrograph.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "output/output_access.h"

namespace {

// The next number of a line read back from a hydrograph file; false, after
// the message naming the file, the line and the token, when it is not a
// finite number (a missing one reads as 0, as a line cut short by the run).
bool read_back(std::string& line, double& value, const file_object& f, long line_number) {
  std::string token;
  if (next_finite_double(line, value, &token) != number_read::not_a_number) return true;
  const std::string name = f.name.empty() ? "the location hydrographs" : f.name;
  print_message("Error: line %ld of %s holds \"%s\", not a number; the VYN hydrograph file is left incomplete.\n",
                line_number, name.c_str(), token.c_str());
  return false;
}

// One value in the ten-to-a-line layout; k counts from 1.
void put_value(file_object& f, double value, long k) {
  put_text(f, format_text("%11.4lf", value));
  put_text(f, k % 10 == 0 ? "\n" : " ");
}

}  // namespace

int write_hydrograph_file(file_object& outlet, file_object& out, file_object* locations, long start_yyyymmdd,
                          long start_hhmm, long hyd_freq, long hydro_line_count) {
  put_text(out, "WADRO_VYN_HYDROGRAPH_FILE\n");
  std::string line;
  long n = 0;
  if (locations != nullptr && read_input_line(line, *locations) == 1) {
    int count = 0;
    if (next_whole_int(line, count) == number_read::number && count > 0) n = count;
  }
  for (long v : {n, start_yyyymmdd, start_hhmm, hyd_freq, hydro_line_count}) put_text(out, format_text("%ld\n", v));
  if (locations != nullptr) {
    for (long i = 0; i < n && read_input_line(line, *locations) == 1; ++i) put_text(out, line + "\n");
  }

  for (long k = 1; k <= hydro_line_count; ++k) {
    if (read_input_line(line, outlet) != 1) break;  // the outlet file has ended
    double time = 0.0;
    double q = 0.0;
    if (!read_back(line, time, outlet, k) || !read_back(line, q, outlet, k)) return -1;
    put_value(out, q, k);
  }

  if (locations == nullptr || n == 0 || hydro_line_count <= 0) return 0;
  std::vector<double> hydro_table;
  try {
    hydro_table.assign(static_cast<std::size_t>(hydro_line_count) * static_cast<std::size_t>(n), 0.0);
  } catch (const std::bad_alloc&) {
    print_message("Error allocating memory for variable %s\n", "hydro_table");
    return -1;
  }
  for (long k = 0; k < hydro_line_count && read_input_line(line, *locations) == 1; ++k) {
    double value = 0.0;
    if (!read_back(line, value, *locations, n + 1 + k + 1)) return -1;  // the step's time
    for (long i = 0; i < n; ++i) {
      value = 0.0;
      if (!read_back(line, value, *locations, n + 1 + k + 1)) return -1;
      hydro_table[static_cast<std::size_t>(k * n + i)] = value;
    }
  }
  for (long i = 0; i < n; ++i) {
    put_text(out, "\n");
    for (long k = 1; k <= hydro_line_count; ++k)
      put_value(out, hydro_table[static_cast<std::size_t>((k - 1) * n + i)], k);
  }
  return 0;
}
