#include "core/teardown.h"

#include "core/errors.h"
#include "core/file_object.h"
#include "core/model.h"
#include "core/time_series.h"
#include "input/replacement.h"

void close_all_files(model& m) {
  file_close_checked(m.hyd_location_file);
  file_close_checked(m.sig_outlet_hydro_file);
  file_close_checked(m.hmet_file);
  file_close_checked(m.orog_temp_file);
  file_close_checked(m.outlet_hydro_file);
  file_close_checked(m.chan_depth_file);
  file_close_checked(m.summary_file);
}

// Releases the run's process-wide lists, then the model itself: its groups
// are destroyed in the reverse order of their declaration, and each member's
// destructor closes its files and reports an array addressed out of range.
void destroy_model(std::unique_ptr<model>& m) {
  free_time_series_list();
  free_replace_params();
  // Reports made after the run reach the console only; the summary file goes
  // with the model.
  if (m && report_file == &m->summary_file) report_file = nullptr;
  m.reset();
}
