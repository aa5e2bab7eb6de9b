// A conservative tracer in the rain on the tilted V with its channel: the
// overland water carries it to the channel, which carries it to the outlet.
// The channel's and the watershed's constituent balances close, the water
// leaving the outlet carries the rain's concentration, and the files do not
// depend on the thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/errors.h"
#include "run/driver.h"
#include "run/model.h"
#include "tests/support/stdout_capture.h"
#include "tests/validation/tilted_v.h"
#include "tests/validation/validation_support.h"

namespace {

namespace fs = std::filesystem;

constexpr double rain_conc = 10.0;  // g/m3

// The V with the tracer table over every cell, overland and channel
// constituent transport on.
void write_tracer_v(const fs::path& folder, int threads) {
  tilted_v::write_v(folder, threads, 0, "MAPPING_TABLE v.cmt\nOV_CON_TRANS\nCHAN_CON_TRANS\n");
  std::string table =
      "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"all.idx\" \"All\"\n\n"
      "CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n\"Tracer\" \"All\" \"tracer.out\"\n"
      "PRECIP_CONC 10.0\nPARTITION 0.0\nNUM_IDS 1\n"
      "ID    DESCRIPTION                                                                     "
      "DISP DECAY UPTAKE LOAD CONC SOIL EXCH UNUSED\n"
      "1     V                                                                               "
      "0 0 0 0 0 0 0 0\n";
  write_file((folder / "v.cmt").string(), table);
  write_file((folder / "all.idx").string(), tilted_v::grid([](int, int) { return std::string("1"); }));
}

struct tracer_budget {
  double rain = 0.0;          // g brought by the rain
  double overland = 0.0;      // g left in the overland water
  double overland_lost = 0.0; // g infiltrated or decayed on land
  double lateral = 0.0;       // g the channels took in
  double channel = 0.0;       // g in the channels at the end
  double outlet = 0.0;        // g through the channel outlet
  double in_transit = 0.0;    // g handed over but not yet applied
  double outlet_volume = 0.0; // m3 through the channel outlet
};

// Runs v.prj in `folder` in this process, with `hooks` (may be null), and
// hands the model to `done` when the run ended normally.
template <class F>
void run_in_process(const fs::path& folder, const driver_hooks* hooks, F&& done) {
  const fs::path back = fs::current_path();
  fs::current_path(folder);
  stdout_of([&] {
    run_request request;
    request.project_path = "v.prj";
    request.hooks = hooks;
    simulation_run run(std::move(request));
    if (!run.open() || !run.start()) return;
    while (run.step()) {
    }
    if (run.end()) done(*run.state());
  });
  fs::current_path(back);
}

tracer_budget run_and_measure(const fs::path& folder) {
  tracer_budget b;
  run_in_process(folder, nullptr, [&](const model& m) {
    b.rain = 1000.0 * m.OV_PRECIP_MASS[1];
    b.overland = 0.0;
    for (int c = 1; c <= m.num_cells; ++c) b.overland += m.contam_mass[1][c];
    b.overland_lost = 1000.0 * (m.OV_INFIL_MASS[1] + m.OV_MASS_DECAY[1]);
    b.lateral = 1000.0 * m.CHAN_QLAT_MASS[1];
    b.outlet = 1000.0 * m.CHAN_MASS_OUT[1];
    for (int p = 1; p <= m.linknode_size; ++p) b.channel += m.chan_mass_table[1][p];
    // Lateral mass the channels have been handed but not yet taken.
    for (int p = 1; p <= m.linknode_size; ++p) b.in_transit += m.chan_qlat_mass[1][p];
    b.outlet_volume = m.outlet_vol_run;
  });
  return b;
}

class TracerOnTheV : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new temp_dir;
    for (const int threads : {1, 4}) {
      const fs::path run = folder_->path() / ("threads" + std::to_string(threads));
      write_tracer_v(run, threads);
      ASSERT_EQ(validation::run_model(run, "v.prj"), 0) << read_file((run / "console.txt").string());
    }
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void TearDown() override { global_error = error_record{}; }
  static fs::path run(int threads) { return folder_->path() / ("threads" + std::to_string(threads)); }
  static inline temp_dir* folder_ = nullptr;
};

// The channel keeps what it took in less what left it; the watershed keeps
// the rain's tracer less what left it.
TEST_F(TracerOnTheV, ChannelAndWatershedBalancesClose) {
  const fs::path folder = folder_->path() / "in_process";
  write_tracer_v(folder, 0);
  global_error = error_record{};
  const tracer_budget b = run_and_measure(folder);
  ASSERT_GT(b.rain, 0.0);
  ASSERT_GT(b.lateral, 0.0) << "no tracer reached the channel";
  const double channel_error = (b.lateral - b.outlet - b.channel) / b.lateral * 100.0;
  EXPECT_LT(std::fabs(channel_error), 1e-4);
  const double kept = b.overland + b.overland_lost + b.channel + b.outlet + b.in_transit;
  EXPECT_LT(std::fabs((b.rain - kept) / b.rain * 100.0), 1e-4);
  ASSERT_GT(b.outlet, 0.0);
  EXPECT_NEAR(b.outlet / b.outlet_volume / rain_conc, 1.0, 0.02);
}

// No water is more concentrated than its sources: the rain is the only
// one, so after every step no node holding water is above the rain's
// concentration (the lateral mass reaches a node with its water, in the
// same step, on the rising and the falling limb alike).
TEST_F(TracerOnTheV, NoNodeIsMoreConcentratedThanTheRainAtAnyStep) {
  const fs::path folder = folder_->path() / "node_by_node";
  write_tracer_v(folder, 0);
  // A half-hour storm and an hour of recession: the falling limb is where a
  // node given water before its mass ran above its sources.
  std::string project = read_file((folder / "v.prj").string());
  const std::size_t at = project.find("RAIN_DURATION 90");
  ASSERT_NE(at, std::string::npos);
  project.replace(at, 16, "RAIN_DURATION 30");
  write_file((folder / "v.prj").string(), project);
  global_error = error_record{};
  int after_routing = 0;
  for (std::size_t s = 0; s < time_loop_steps.size(); ++s)
    if (std::string(time_loop_steps[s].name) == "channel_wq_routing_step") after_routing = static_cast<int>(s) + 2;
  ASSERT_GT(after_routing, 1);
  double highest = 0.0;
  double at_day = 0.0;
  int checked = 0;
  driver_hooks hooks;
  hooks.loop = [&](model& m, int step) {
    if (step != after_routing || m.chan_conc_table.count() < 1) return false;
    for (int p = 1; p <= m.linknode_size; ++p) {
      if (!(m.chan_mass_table[1][p] > 1e-9)) continue;
      ++checked;
      if (m.chan_conc_table[1][p] > highest) {
        highest = m.chan_conc_table[1][p];
        at_day = m.current_time;
      }
    }
    return false;
  };
  run_in_process(folder, &hooks, [](const model&) {});

  ASSERT_GT(checked, 1000);
  EXPECT_LE(highest, rain_conc * (1.0 + 1e-6)) << "at Julian day " << std::fixed << at_day;
}

// One thread or four: the same files, byte for byte.
TEST_F(TracerOnTheV, SameFilesWithOneAndFourThreads) {
  const int compared =
      validation::compare_output_files(run(1), run(4), {"out_time.out", "console.txt", "v.prj"});
  EXPECT_GE(compared, 5);
}

}  // namespace

namespace {

// Channel constituent transport asked for on a project without channels:
// the run stops at once and names the card.
TEST(ChanQualityInput, ChannelTransportWithoutChannelsIsRefused) {
  temp_dir dir;
  bundled::copy_example_inputs("plane", dir.path());
  write_file(dir.file("plane.prj"), read_file(dir.file("plane.prj")) + "CHAN_CON_TRANS\n");
  EXPECT_NE(validation::run_model(dir.path(), "plane.prj"), 0);
  const std::string console = read_file(dir.file("console.txt"));
  EXPECT_NE(console.find("Error: CHAN_CON_TRANS routes constituents through the channel network"), std::string::npos)
      << console;
}

}  // namespace
