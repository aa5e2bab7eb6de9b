// Reading the PUMPTO cards of the channel input file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channel/elevation_series.h"
#include "channel/pumps.h"
#include "core/errors.h"
#include "core/time_series.h"
#include "tests/support/stdout_capture.h"

namespace {

class read_pump_test : public testing::Test {
 protected:
  void SetUp() override {
    global_error = error_record{};
    global_error.terminate = 1;  // the reported code stays for the test to see
    sump_ = new_elevation_series(elevations_);
    sump_->name = "sump";
    release_ = new_time_series(series_);
    release_->name = "release";
  }
  void TearDown() override { global_error = error_record{}; }
  const pump_record* read(const std::string& text, int link = 7, int link_type = 8) {
    std::string line = text;
    return read_pump(list_, line, link, link_type, series_, elevations_);
  }
  std::vector<std::unique_ptr<pump_record>> list_;
  time_series_store series_;
  elevation_series_store elevations_;
  elevation_series* sump_ = nullptr;
  time_series* release_ = nullptr;
};

TEST_F(read_pump_test, FlowTypeChoosesTheSeries) {
  struct pump_case {
    const char* line;
    int link_type;
    int value2;
    int by_ts;
    bool elevation_found;
    bool time_found;
  };
  const std::vector<pump_case> cases = {
      {"3 5 ELEV sump", 8, 5, 0, true, false},
      {"3 5 ELEVATION \"sump\"", 8, 5, 0, true, false},  // matched on four characters
      {"3 5 TS release", 8, 5, 1, false, true},
      {"3 5 TSERIES rel", 4, 1, 1, false, true},  // on two; a plain trapezoid gives 1
      {"3 5 ELEV well", 4, 1, 0, false, false},   // no such series: no reference
      {"3 5 TS", 8, 5, 1, false, false},          // no name at all
  };
  for (const pump_case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::size_t before = list_.size();
    const pump_record* p = read(c.line, 7, c.link_type);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(list_.size(), before + 1);
    EXPECT_EQ(list_.back().get(), p);
    EXPECT_EQ(p->pump_flag, 0);
    EXPECT_EQ(p->pump_value1, 3);
    EXPECT_EQ(p->pump_value2, c.value2);
    EXPECT_EQ(p->pump_by_ts, c.by_ts);
    EXPECT_EQ(p->elev_series, c.elevation_found ? sump_ : nullptr);
    EXPECT_EQ(p->release_series, c.time_found ? release_ : nullptr);
  }
  EXPECT_EQ(global_error.fatal, 0);
}

TEST_F(read_pump_test, BadFlowTypeIsRefused) {
  for (const char* line : {"1 2 FLOW sump", "1 2 elev sump", "1 2 EL sump", "1 2"}) {
    SCOPED_TRACE(line);
    global_error.code = 0;
    const pump_record* p = nullptr;
    EXPECT_EQ(stdout_of([&] { p = read(line, 12); }),
              "\n\nError in the channel input file: Flow type for pump is incorrectly\ndefined for link 12. Must be "
              "ELEV or TS.\n\nWADRO Terminated.\n");
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(global_error.code, 4000);
    EXPECT_TRUE(list_.empty());
  }
}

}  // namespace
