// A conservative tracer in the rain on the tilted plane (1 x 80 cells of
// 10 m, 10.8 mm/h for 90 minutes): the rain brings 129.6 m3 x 10 g/m3, and
// what left through the outlet and what stays on the plane add up to it,
// the outflow at the rain's concentration. The same totals with 1 and 4
// threads.
#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "run/driver.h"
#include "run/model.h"
#include "tests/validation/validation_support.h"

namespace {

struct tracer_totals {
  double precip = 0.0;     // kg booked by the rain
  double out = 0.0;        // kg through the outlet
  double left = 0.0;       // kg still on the plane
  double water_out = 0.0;  // m3 through the outlet
  double decay = 0.0;
  double neg = 0.0;
};

std::string title_line() {
  std::string line = "ID    DESCRIPTION";
  line.resize(86, ' ');
  return line + "VALUES\n";
}

std::string id_row() {
  std::string line = "1     tracer";
  line.resize(86, ' ');
  return line + "0 0 0 0 0 0 0 0\n";
}

tracer_totals run_tracer(int threads) {
  tracer_totals t;
  temp_dir dir(true);
  bundled::copy_example_inputs("plane", dir.path());
  write_file(dir.file("plane.cmt"), "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"mask.asc\" \"Plane\"\n\n"
                                    "CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n\"Tracer\" \"Plane\" \"tracer.out\"\n"
                                    "PRECIP_CONC 10.0\nPARTITION 0.0\nNUM_IDS 1\n" +
                                        title_line() + id_row() + "\n");
  write_file(dir.file("plane.prj"), read_file(dir.file("plane.prj")) + "MAPPING_TABLE plane.cmt\nOV_CON_TRANS\n" +
                                        "NUM_THREADS " + std::to_string(threads) + "\n");
  global_error = error_record{};
  run_request request;
  request.project_path = "plane.prj";
  simulation_run run(std::move(request));
  testing::internal::CaptureStdout();
  bool ok = run.open() && run.start();
  while (ok && run.step()) {
  }
  const model* m = run.state();
  if (ok && m != nullptr && m->num_contam == 1) {
    t.precip = m->OV_PRECIP_MASS[1];
    t.out = m->OV_MASS_OUT[1];
    for (int j = 1; j <= m->num_cells; ++j) t.left += m->contam_mass[1][j] / 1000.0;
    t.water_out = m->outlet_vol_run;
    t.decay = m->OV_MASS_DECAY[1];
    t.neg = m->event_ov_neg_mass[1];
  }
  run.end();
  const run_outcome outcome = run.close();
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ok) << console;
  EXPECT_FALSE(outcome.failed) << console;
  return t;
}

TEST(OverlandTracer, RainLoadLeavesThroughTheOutletAtTheRainsConcentration) {
  const tracer_totals one = run_tracer(1);
  EXPECT_NEAR(one.precip, 1.296, 1e-9);  // 129.6 m3 x 10 g/m3
  EXPECT_NEAR(one.out + one.left, one.precip, 1e-9 * one.precip);
  EXPECT_EQ(one.decay, 0.0);
  EXPECT_EQ(one.neg, 0.0);
  ASSERT_GT(one.water_out, 0.0);
  // A uniform tracer leaves at the rain's concentration (to round-off, far
  // inside 1 %).
  EXPECT_NEAR(one.out * 1000.0 / one.water_out, 10.0, 1e-9);

  const tracer_totals four = run_tracer(4);
  EXPECT_EQ(four.precip, one.precip);
  EXPECT_EQ(four.out, one.out);
  EXPECT_EQ(four.left, one.left);
}

}  // namespace
