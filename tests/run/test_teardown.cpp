#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "run/driver.h"
#include "core/errors.h"
#include "run/model.h"
#include "run/teardown.h"
#include "channel/elevation_series.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Teardown, ConstructedModelReleasesSilently) {
  auto m = std::make_unique<model>();
  testing::internal::CaptureStdout();
  close_all_files(*m);
  destroy_model(m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(m, nullptr);
}

// The elevation series belong to the run that read them: they go with its
// model (the sanitizer build reports a leak otherwise).
TEST(Teardown, ElevationSeriesListIsReleased) {
  auto m = std::make_unique<model>();
  elevation_series_store& list = m->elevation_series;
  for (const char* name : {"A", "B"}) new_elevation_series(list)->name.append(name);
  destroy_model(m);
  EXPECT_EQ(m, nullptr);
}

TEST(Teardown, RangeErrorIsReportedByTheArraysName) {
  auto m = std::make_unique<model>();
  m->OV_MASS_ERROR.grow(3);
  m->OV_MASS_ERROR.at(4) = 1.0;  // out of range: flagged, not written
  m->OV_MASS_INIT.grow(3);
  m->OV_MASS_INIT.at(3) = 1.0;  // in range
  testing::internal::CaptureStdout();
  destroy_model(m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: bad range addressed in array OV_MASS_ERROR\n");
}

TEST(Teardown, DamagedFileIsReportedAndStillClosed) {
  temp_dir dir(true);
  auto m = std::make_unique<model>();
  ASSERT_TRUE(file_open(m->summary_file, "summary.txt", "w"));
  std::FILE* stray = std::fopen("other.txt", "w");
  m->summary_file.check = stray;  // a stray write damaged the wrapper
  testing::internal::CaptureStdout();
  close_all_files(*m);
  const std::string first = testing::internal::GetCapturedStdout();
  EXPECT_NE(first.find("Error with the file "), std::string::npos);
  EXPECT_NE(first.find("The file pointer is corrupt."), std::string::npos);
  EXPECT_EQ(m->summary_file.file, nullptr);
  EXPECT_EQ(m->summary_file.check, nullptr);
  std::fclose(stray);

  testing::internal::CaptureStdout();
  close_all_files(*m);
  destroy_model(m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A run stopped by a fatal error at any start-up step ends with everything
// closed and released (the sanitizer build checks for leaks).
TEST(Teardown, RunStoppedAtEveryStartUpStepCleansUp) {
  temp_dir dir(true);
  write_file("summary.txt", "earlier summary\n");
  for (int stop : {7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23}) {
    SCOPED_TRACE(stop);
    driver_hooks hooks;
    int notices = 0;
    hooks.startup = [stop](model& m, int n) {
      if (n == 7) {
        file_open(m.summary_file, "summary.txt", "w");
        report_file = &m.summary_file;
        m.OV_MASS_INIT.grow(5);
      }
      if (n == 11) m.dt = 30.0;
      if (n == stop) global_error.code = 4;
      return true;  // the steps' own work is not needed here
    };
    hooks.notice = [&](model&, int) { ++notices; };
    testing::internal::CaptureStdout();
    const run_outcome outcome = run_simulation("p.prj", nullptr, "", hooks);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(out.find("Running...."), std::string::npos);
    // The summary of a run that stopped before its first step was written
    // under a staged name and dropped: the earlier summary stays.
    EXPECT_NE(out.find("Error: Unable to open"), std::string::npos);
    EXPECT_EQ(read_file("summary.txt"), "earlier summary\n");
    EXPECT_EQ(report_file, nullptr);
  }
}

}  // namespace
