#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "output/event_summary.h"
#include "output/negative_stores.h"
#include "output/output_steps.h"
#include "tests/output/output_fixture.h"
#include "tests/output/quality_output_fixture.h"

namespace {

const std::string neg_shortfall =
    " A step took more than the store held. The balances count the shortfall as\n"
    " storage, so they may close although water or mass was made.\n";
const std::string neg_lake_text = "-Negative store: channel lake 1 holds -55.8 m3 of water.\n" + neg_shortfall;
const std::string neg_cells_text =
    "-Negative store: overland cell 3 holds -0.002 m of water.\n"
    " It is the lowest of the 2 overland cells below zero.\n" +
    neg_shortfall;

// Four cells carrying "Tracer" in overland water, one channel lake and the
// three-link network (link 1 routed, 10 m node spacing), every store empty.
std::unique_ptr<model> neg_clean_model() {
  auto m = tracer_model(4, 0, 0);
  three_link_network(*m);
  m->area[1][1] = m->area[2][1] = 0.0;
  m->chan_explicit_on = 1;
  m->dx = {0.0, 10.0, 10.0, 10.0};
  m->lake_volume = {0.0, 0.0};
  return m;
}

void neg_lake_and_cells(model& m) {
  m.lake_volume[1] = -55.8;
  m.ov_depth[2] = -0.001;
  m.ov_depth[3] = -0.002;
}

struct neg_case {
  const char* name;
  std::function<void(model&)> set;
  std::vector<std::string> expected;  // the warnings in order (each from its start)
};

TEST(NegativeStores, EachStoreBelowRoundOffIsNamedWithItsLowestValue) {
  const std::vector<neg_case> cases = {
      {"clean", [](model&) {}, {}},
      {"round-off",
       [](model& m) {
         m.lake_volume[1] = -1e-7;
         m.ov_depth[1] = -1e-12;
         m.contam_mass[1][1] = -1e-12;
         m.event_ov_neg_mass[1] = 1e-15;  // kg
       },
       {}},
      {"process off",
       [](model& m) {
         m.lakes_on = 0;
         m.lake_volume[1] = -55.8;
       },
       {}},
      {"lake and cells, in order", neg_lake_and_cells, {neg_lake_text, neg_cells_text}},
      // A node a lake took over still counts, as in the channel storage.
      {"channel node", [](model& m) { m.area[3][1] = -0.5; },
       {"-Negative store: node 3 of channel link 1 holds -5 m3 of water.\n A step"}},
      {"constituent", [](model& m) { m.contam_mass[1][4] = -3.5; },
       {"-Negative store: the overland water of cell 4 holds -3.5 g of dissolved Tracer.\n A step"}},
      // Mass the overland transport set to zero is named with its total.
      {"clipped overland mass", [](model& m) { m.event_ov_neg_mass[1] = 0.25; },
       {"-Negative mass: the overland transport set 0.25 kg of Tracer below zero in its cells to zero this "
        "event.\n That mass was made"}},
      {"sediment class",
       [](model& m) {
         sediment_record_of(m, 2);
         m.sed_params->vol_sed[2][2][3] = -0.25;
       },
       {"-Negative store: overland cell 2 holds -0.25 m3 of deposited sediment of class 2.\n A step"}},
  };
  for (const neg_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = neg_clean_model();
    c.set(*m);
    const std::vector<std::string> warnings = negative_store_warnings(*m);
    ASSERT_EQ(warnings.size(), c.expected.size());
    for (std::size_t k = 0; k < warnings.size(); ++k) EXPECT_EQ(warnings[k].rfind(c.expected[k], 0), 0u) << warnings[k];
  }
  auto m = neg_clean_model();
  neg_lake_and_cells(*m);
  EXPECT_EQ(negative_store_warnings(*m), (std::vector<std::string>{neg_lake_text, neg_cells_text}));
}

// The event closes its balance over the negative lake, yet the summary
// lists the stores as warnings, prints them on the console and gives no
// "No Warnings."; the run summary repeats them after its balances.
TEST(NegativeStores, SummariesListThemAfterAClosedBalance) {
  output_test_folder dir;
  auto m = neg_clean_model();
  m->super_quiet_on = 0;
  m->rain_volume = 1000.0;
  m->outlet_vol_event = 1055.8;  // what left plus the lake's -55.8 m3 is the rain
  neg_lake_and_cells(*m);

  const std::string name = dir.file("summary.txt");
  const auto write = [&](void (*writer)(model&), std::string& console) {
    file_open(m->summary_file, name, "w");
    testing::internal::CaptureStdout();
    writer(*m);
    console = testing::internal::GetCapturedStdout();
    file_close(m->summary_file);
    return read_file(name);
  };
  std::string console;
  std::string text = write(write_event_summary, console);
  EXPECT_NE(text.find("mass conservation error:                          0.000000 percent\n"), std::string::npos);
  EXPECT_NE(text.find("THE FOLLOWING WARNINGS ARE GIVEN:\n" + neg_lake_text + neg_cells_text +
                      "\n THE FOLLOWING INPUTS WERE READ:"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("No Warnings."), std::string::npos);
  EXPECT_EQ(console, neg_lake_text + neg_cells_text);

  text = write(write_run_summary, console);
  const std::size_t balance = text.find("Perennial lake mass bal error m^3=");
  ASSERT_NE(balance, std::string::npos) << text;
  EXPECT_EQ(text.find("\n\n", balance) + 2, text.find(neg_lake_text + neg_cells_text)) << text;
  EXPECT_NE(console.find(neg_lake_text + neg_cells_text), std::string::npos) << console;

  m->lake_volume[1] = 0.0;
  m->ov_depth[2] = m->ov_depth[3] = 0.0;
  m->outlet_vol_event = 1000.0;
  text = write(write_event_summary, console);
  EXPECT_NE(text.find("THE FOLLOWING WARNINGS ARE GIVEN:\nNo Warnings.\n"), std::string::npos) << text;
  EXPECT_EQ(console.find("Negative store"), std::string::npos);
}

}  // namespace
