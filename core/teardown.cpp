#include "core/teardown.h"

#include "core/file_object.h"
#include "core/model.h"

void close_all_files(model& m) {
  file_close_checked(m.hyd_location_file);
  file_close_checked(m.sig_outlet_hydro_file);
  file_close_checked(m.hmet_file);
  file_close_checked(m.orog_temp_file);
  file_close_checked(m.outlet_hydro_file);
  file_close_checked(m.chan_depth_file);
  file_close_checked(m.summary_file);
}

void destroy_model(std::unique_ptr<model>& m) { m.reset(); }
