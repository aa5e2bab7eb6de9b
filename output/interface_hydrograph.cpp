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
    if (next_int(line, count) == 1 && count > 0) n = count;
  }
  for (long v : {n, start_yyyymmdd, start_hhmm, hyd_freq, hydro_line_count}) put_text(out, format_text("%ld\n", v));
  if (locations != nullptr) {
    for (long i = 0; i < n && read_input_line(line, *locations) == 1; ++i) put_text(out, line + "\n");
  }

  for (long k = 1; k <= hydro_line_count; ++k) {
    if (read_input_line(line, outlet) != 1) break;  // the outlet file has ended
    double time = 0.0;
    double q = 0.0;
    next_double(line, time);
    next_double(line, q);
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
    next_double(line, value);  // the step's time
    for (long i = 0; i < n; ++i) {
      value = 0.0;
      next_double(line, value);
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
