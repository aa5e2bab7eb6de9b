// A withdrawal from the channel of the tilted V, with soil erosion and a
// tracer in the rain: the water the POINTSOURCE takes carries the node's
// tracer and suspended load away, on lines of their own, and the nodes it
// dries keep what they hold. Every channel balance closes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/validation/tilted_v.h"
#include "tests/validation/validation_support.h"

namespace {

TEST(WithdrawalOnTheV, TakesTheTracerAndTheWashLoadItCarries) {
  temp_dir dir;
  tilted_v::write_v(dir.path(), 1, 0, tilted_v::erosion_tracer_cards + "TIME_SERIES_FILE v.ts\n");
  tilted_v::write_erosion_tracer_table(dir.path(), "0.0");
  // Node 5 of the valley's link gives up to 0.05 m3/s for the whole run:
  // more than reaches it early on, so it and the nodes below run dry.
  std::string chan = read_file(dir.file("v.chn"));
  const std::size_t node6 = chan.find("NODE 6\n");
  ASSERT_NE(node6, std::string::npos);
  chan.insert(node6, "POINTSOURCE drain\n");
  write_file(dir.file("v.chn"), chan);
  write_file(dir.file("v.ts"), "Withdrawal at node 5, m3/s.\nWADRO_TS\ndrain\nABSOLUTE\n2004 7 15 13 30 -0.05\n"
                               "2004 7 15 15 00 -0.05\nEND_TS\n");
  ASSERT_EQ(validation::run_model(dir.path(), "v.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("v.sum"));

  const double withdrawn = -validation::value_after(summary, "Total channel point sources=");
  EXPECT_GT(withdrawn, 100.0) << summary;
  // The tracer: all the water carries the rain's 10 g/m3 (nothing sorbs),
  // so the withdrawn water takes 10 g of it per m3; the event's and the
  // run's loss lines say so, and every balance closes.
  const std::vector<double> lost = validation::numbers_after(summary, "Point source mass loss");
  ASSERT_EQ(lost.size(), 2u) << summary;
  EXPECT_NEAR(lost[0], 10.0 * withdrawn / 1000.0, 0.01 * 10.0 * withdrawn / 1000.0) << summary;
  EXPECT_NEAR(lost[0], lost[1], 0.005);
  for (const char* label : {"Contam mass balance error", "Dissolved mass balance error"})
    for (const double e : validation::numbers_after(summary, label)) EXPECT_NEAR(e, 0.0, 1e-3) << label << "\n" << summary;
  // The wash load.
  EXPECT_GT(validation::value_after(summary, "Event wash-load taken by withdrawals:"), 0.0) << summary;
  for (const double e : validation::numbers_after(summary, "Mass conservation error for wash load:"))
    EXPECT_NEAR(e, 0.0, 1e-3) << summary;
  EXPECT_NEAR(validation::value_after(summary, "Overall mass balance error ="), 0.0, 1e-3) << summary;
}

}  // namespace
