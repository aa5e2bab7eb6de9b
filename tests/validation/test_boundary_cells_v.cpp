// A run with overland boundary cells: the bundled plane with an inflow, a
// withdrawal that runs dry, a normal-depth edge, a fixed head and a rising
// series head along its row. The run's water balance, boundary volumes
// included, closes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/input/grid_fixtures.h"
#include "tests/validation/validation_support.h"

using grid_fixture::table_row;

TEST(BoundaryCellsRun, WaterBalanceClosesWithBoundaries) {
  temp_dir dir;
  bundled::copy_example_inputs("plane", dir.path());
  // Boundary ids along the row: 2 inflow at column 5, 3 withdrawal at 30, 4
  // normal-depth edge at 50, 5 fixed head 2 cm over the ground (20 m) at 60,
  // 6 series head over the ground (15 m) at 70.
  std::string ids = "north: 10.00\nsouth: 0.00\neast: 800.00\nwest: 0.00\nrows: 1\ncols: 80\n";
  for (int c = 1; c <= 80; ++c) {
    const int id = c == 5 ? 2 : c == 30 ? 3 : c == 50 ? 4 : c == 60 ? 5 : c == 70 ? 6 : 1;
    ids += std::to_string(id) + " ";
  }
  write_file(dir.file("bdy.idx"), ids + "\n");
  write_file(dir.file("series.ts"),
             "WADRO_TS\ninflow\nABSOLUTE\n2004 7 15 13 30 0.002\n2004 7 15 16 30 0.002\nEND_TS\n"
             "WADRO_TS\nwithdrawal\nABSOLUTE\n2004 7 15 13 30 -0.05\n2004 7 15 16 30 -0.05\nEND_TS\n"
             "WADRO_TS\nhead\nABSOLUTE\n2004 7 15 13 30 15.0\n2004 7 15 16 30 15.05\nEND_TS\n");
  write_file(dir.file("table.cmt"),
             "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"bdy.idx\" Boundaries\n"
             "TIME_SERIES_INDEX\nNUM_IDS 3\nID  NAME\n"
             "     1 inflow\n     2 withdrawal\n     3 head\n"
             "OVERLAND_BOUNDARY Boundaries\nNUM_IDS 6\nID  DESCRIPTION  TYPE  VALUE\n" +
                 table_row(1, "", "0 0") + table_row(2, "", "5 1") + table_row(3, "", "4 2") +
                 table_row(4, "", "1 0.05") + table_row(5, "", "2 20.02") + table_row(6, "", "3 3"));
  write_file(dir.file("plane.prj"), read_file(dir.file("plane.prj")) +
                                        "TIME_SERIES_FILE series.ts\nMAPPING_TABLE table.cmt\nOV_BOUNDARY\n"
                                        "NUM_THREADS 1\n");
  ASSERT_EQ(validation::run_model(dir.path(), "plane.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("plane.sum"));
  auto value = [&](const std::string& label) { return validation::value_after(summary, label); };

  // The six boundary lines, in the order the summary prints them.
  const char* labels[] = {"Volume lost to specified head boundary:", "Volume gained from specified head boundary:",
                          "Volume lost to specified slope boundary:",
                          "Volume gained from specified discharge boundary:",
                          "Volume lost from specified discharge boundary:",
                          "Volume of specified discharge boundary unmet:"};
  double totals[6];
  for (int k = 0; k < 6; ++k) {
    totals[k] = value(labels[k]);
    ASSERT_FALSE(std::isnan(totals[k])) << labels[k] << "\n" << summary;
  }
  const auto [lost_head, gained_head, lost_slope, gained_rate, lost_rate, unmet] = totals;
  // The inflow runs 150 min at 0.002 m3/s, the fixed head fills 2 cm over
  // 100 m2 once.
  EXPECT_NEAR(gained_rate, 0.002 * 9000.0 + 2.0, 0.01);
  EXPECT_GT(lost_slope, 0.0);
  EXPECT_GT(lost_head, 0.0);    // water reaching the held cells
  EXPECT_GT(gained_head, 0.0);  // the series head rising
  EXPECT_GT(lost_rate, 0.0);
  EXPECT_GT(unmet, 0.0);        // the withdrawal ran dry before the flow came
  EXPECT_LT(lost_rate + unmet, 0.05 * 0.0283168466 * 9000.0 + 0.01);

  EXPECT_NEAR(value("Overall mass balance error ="), 0.0, 1e-4);  // percent: 1e-6 of the water
  EXPECT_NEAR(value("Mass balance error of surface components ="), 0.0, 1e-4);
  // The event's own balance counts the boundary water as well.
  EXPECT_NEAR(value("mass conservation error:"), 0.0, 1e-3) << summary;

  // The one event's report shows the six boundary volumes the run summary
  // shows (0.1 m3 against 0.01 m3 printed), and its balance is made of the
  // lines it prints.
  const char* event_labels[] = {"Volume to specified head (out):",       "Volume from specified head (in):",
                                "Volume to specified slope (out):",      "Volume from specified discharge (in):",
                                "Volume to specified discharge (out):", "Volume of specified discharge unmet:"};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(value(event_labels[k]), totals[k], 0.051) << event_labels[k] << summary;
  EXPECT_NEAR(value("Mass input + original mass:"),
              value("initial volume of overland flow:") + value("volume of rainfall to overland:") +
                  value("volume of water exfiltrated:") + value("Volume from specified head (in):") +
                  value("Volume from specified discharge (in):"),
              0.2);
  EXPECT_NEAR(value("Mass output + final mass:"),
              value("volume of discharge:") + value("volume of infiltrated water:") +
                  value("volume of direct evaporation:") + value("Volume to specified head (out):") +
                  value("Volume to specified slope (out):") + value("Volume to specified discharge (out):") +
                  value("volume remaining on surface:"),
              0.2);
}
