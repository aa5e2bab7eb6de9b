// A withdrawal from the channel of the tilted V, with soil erosion and a
// tracer in the rain: the water the POINTSOURCE takes carries the node's
// tracer and suspended load away, on lines of their own, and the nodes it
// dries keep what they hold. Every channel balance closes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/text_format.h"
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

// The V with the erosion table at partition coefficient `kd` and node 5
// of its link withdrawing 0.05 m3/s for the whole run, by the card `kind`:
// "POINTSOURCE" (a series in the channel file) or "CHAN_POINT_INPUT" (a
// point of negative flow whose file gives the water `file_conc` g/m3).
void write_withdrawing_v(const temp_dir& dir, const std::string& kind, const std::string& kd, double file_conc,
                         const std::string& more_cards = "") {
  std::string cards = tilted_v::erosion_tracer_cards + more_cards;
  if (kind == "POINTSOURCE") {
    cards += "TIME_SERIES_FILE v.ts\n";
    write_file(dir.file("v.ts"), "Withdrawal at node 5, m3/s.\nWADRO_TS\ndrain\nABSOLUTE\n2004 7 15 13 30 -0.05\n"
                                 "2004 7 15 15 00 -0.05\nEND_TS\n");
  } else {
    cards += "CHAN_POINT_INPUT v.pts\n";
    write_file(dir.file("v.pts"), format_text("NUMPT 1\nPOINT 5 1 -0.05 %.1f\nNRPDS 0\n", file_conc));
  }
  tilted_v::write_v(dir.path(), 1, 0, cards);
  tilted_v::write_erosion_tracer_table(dir.path(), kd);
  if (kind == "POINTSOURCE") {
    std::string chan = read_file(dir.file("v.chn"));
    ASSERT_TRUE(validation::replace_first(chan, "NODE 6\n", "POINTSOURCE drain\nNODE 6\n"));
    write_file(dir.file("v.chn"), chan);
  }
}

// Every constituent block and the watershed's close.
void expect_tracer_books_close(const std::string& summary) {
  for (const char* label : {"Contam mass balance error", "Dissolved mass balance error"})
    for (const double e : validation::numbers_after(summary, label)) EXPECT_NEAR(e, 0.0, 1e-3) << label << "\n" << summary;
}

// Nothing sorbs: the water a withdrawal takes carries the node's 10 g/m3 of
// the rain's tracer, whichever card withdraws it and whatever concentration
// a point file gives the water it takes out.
TEST(WithdrawalOnTheV, EachCardTakesTheNodesConcentration) {
  const struct {
    const char* kind;
    double file_conc;
  } cases[] = {{"POINTSOURCE", 0.0}, {"CHAN_POINT_INPUT", 0.0}, {"CHAN_POINT_INPUT", 25.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.file_conc));
    temp_dir dir;
    write_withdrawing_v(dir, c.kind, "0.0", c.file_conc);
    ASSERT_EQ(validation::run_model(dir.path(), "v.prj"), 0) << read_file(dir.file("console.txt"));
    const std::string summary = read_file(dir.file("v.sum"));
    const double withdrawn = -validation::value_after(summary, "Total channel point sources=");
    EXPECT_GT(withdrawn, 100.0) << summary;
    const std::vector<double> lost = validation::numbers_after(summary, "Point source mass loss");
    ASSERT_EQ(lost.size(), 2u) << summary;
    for (const double kg : lost) EXPECT_NEAR(kg, 10.0 * withdrawn / 1000.0, 0.005 * 10.0 * withdrawn / 1000.0) << summary;
    for (const double kg : validation::numbers_after(summary, "Point source mass gain")) EXPECT_EQ(kg, 0.0) << summary;
    expect_tracer_books_close(summary);
  }
}

// The tracer sorbs (500 L/kg) on the eroded soil: a withdrawal takes the
// wash load its water carries and the mass sorbed on that load at the
// node's sorbed concentration, on a line of its own, with the dissolved
// share. The node's sorbed concentration is the one its water carries on
// downstream, so per m3 of wash load the withdrawals take what the outlet
// lets out within the spread of the storm's course.
TEST(WithdrawalOnTheV, EachCardTakesTheMassSorbedOnTheWashLoad) {
  for (const char* kind : {"POINTSOURCE", "CHAN_POINT_INPUT"}) {
    SCOPED_TRACE(kind);
    temp_dir dir;
    write_withdrawing_v(dir, kind, "500.0", 0.0, "SEDIMENT_CONTAM\n");
    ASSERT_EQ(validation::run_model(dir.path(), "v.prj"), 0) << read_file(dir.file("console.txt"));
    const std::string summary = read_file(dir.file("v.sum"));
    const std::vector<double> attached = validation::numbers_after(summary, "Taken by withdrawals");
    ASSERT_EQ(attached.size(), 2u) << summary;
    EXPECT_NEAR(attached[0], attached[1], 0.005) << summary;
    const double wash = validation::value_after(summary, "Total wash-load taken by withdrawals:");
    const double wash_out = validation::value_after(summary, "Total wash-load outlet discharge:");
    const double attached_out = validation::numbers_after(summary, "Exiting outlet").back();
    ASSERT_GT(wash, 0.0) << summary;
    ASSERT_GT(wash_out, 0.0) << summary;
    ASSERT_GT(attached_out, 0.0) << summary;
    const double taken_per_m3 = attached[1] / wash;
    const double out_per_m3 = attached_out / wash_out;
    EXPECT_GT(taken_per_m3, 0.5 * out_per_m3) << summary;
    EXPECT_LT(taken_per_m3, 2.0 * out_per_m3) << summary;
    EXPECT_GT(validation::numbers_after(summary, "Point source mass loss").back(), 0.0) << summary;
    expect_tracer_books_close(summary);
  }
}

}  // namespace
