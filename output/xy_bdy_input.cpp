// Readers of the XY boundary input files. Filled in with the XY exchange.
#include "output/xy_io.h"

void read_xy_bdy_file(xy_input_record& input, const std::string& file_name,
                      const std::string& kind, const std::string& header,
                      int interpolated) {
  (void)input;
  (void)file_name;
  (void)kind;
  (void)header;
  (void)interpolated;
}

void read_xy_stream_bdy_file(xy_input_record& input, const std::string& file_name) {
  (void)input;
  (void)file_name;
}

void read_xy_stream_ts_file(xy_input_record& input, const std::string& file_name) {
  (void)input;
  (void)file_name;
}
