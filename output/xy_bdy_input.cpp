// Readers of the XY boundary input files. Filled in with the XY exchange;
// until then only the files named are counted, so that a project that names
// one is refused.
#include "output/xy_io.h"

void read_xy_bdy_file(xy_input_record& input, const std::string& file_name,
                      const std::string& kind, const std::string& header,
                      int interpolated) {
  ++input.files_named;
  (void)file_name;
  (void)kind;
  (void)header;
  (void)interpolated;
}

void read_xy_stream_bdy_file(xy_input_record& input, const std::string& file_name) {
  ++input.files_named;
  (void)file_name;
}

void read_xy_stream_ts_file(xy_input_record& input, const std::string& file_name) {
  ++input.files_named;
  (void)file_name;
}
