// Which per-cell arrays exist for which switches, and the location lists.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/input/grid_fixture.h"
#include "tests/support/stdout_capture.h"

namespace {

// Adds nothing to grid_input_test; it gives the tests below their suite name.
class CellArrays : public grid_input_test {};

// One row of the existence table: switches prepares the model, the cells are read, and the result
// of exists is compared with expected. array is only the label shown when a case fails.
struct array_case {
  const char* array;
  std::function<void(model&)> switches;  // set before the allocation
  // Cases that expect absence ask whether the array is not empty, with expected false. Asking
  // cells() there would also accept an array that exists with the wrong size.
  std::function<bool(const model&)> exists;
  bool expected;
};

// True if a per-cell vector has the full size for the fixture grid. That is 8 elements, one more
// than the 7 rows or planes the multi-dimensional arrays report below; a change to the fixture
// grid changes both numbers.
template <class T>
bool cells(const std::vector<T>& a) {
  return a.size() == 8;
}

}  // namespace

TEST_F(CellArrays, ExistenceFollowsTheSwitches) {
  // For cases that look at the model with no switch set.
  const auto none = [](model&) {};
  // Most rows set as few switches as the array needs, so a row shows which switch brings an array
  // into being. Paired rows show the other side: inf_rate is absent with no switch and present
  // with green_ampt_on.
  const array_case cases[] = {
      {"ov_depth always", none, [](const model& x) { return cells(x.ov_depth); }, true},
      {"ov_vol_y always", none, [](const model& x) { return cells(x.ov_vol_y); }, true},
      {"leftcon always", none, [](const model& x) { return cells(x.leftcon); }, true},
      {"yes_exfil always", none, [](const model& x) { return cells(x.yes_exfil); }, true},
      {"retent_dep always", none, [](const model& x) { return cells(x.retent_dep); }, true},
      {"roughness_exp always", none, [](const model& x) { return cells(x.roughness_exp); }, true},
      {"inf_rate without a scheme", none, [](const model& x) { return !x.inf_rate.empty(); }, false},
      {"surf_moisture without a scheme", none, [](const model& x) { return !x.surf_moisture.empty(); }, false},
      {"inf_rate with Green-Ampt", [](model& x) { x.green_ampt_on = 1; },
       [](const model& x) { return cells(x.inf_rate) && cells(x.inf_depth) && cells(x.inf_depth_prev); }, true},
      {"redist_theta with Green-Ampt only", [](model& x) { x.green_ampt_on = 1; },
       [](const model& x) { return !x.redist_theta.empty(); }, false},
      {"iter_n with redistribution", [](model& x) { x.inf_redist_on = 1; },
       [](const model& x) { return cells(x.iter_n) && cells(x.redist_theta_surf) && cells(x.redist_f_prof); }, true},
      {"soiltype with layered soil", [](model& x) { x.multi_layer_on = 1; },
       [](const model& x) { return cells(x.soiltype) && x.THETA_ML.rows() == 7 && x.THETA_ML.cols() == 4; }, true},
      {"VOLCHANGE with Richards", [](model& x) { x.richards_on = 1; },
       [](const model& x) { return cells(x.VOLCHANGE) && cells(x.numtot) && cells(x.inf_rich); }, true},
      {"gw_inf_redist_theta with accounting and groundwater",
       [](model& x) {
         // The arrays are expected with these three switches set together; the case does not show
         // what fewer of them would give.
         x.inf_redist_on = 1;
         x.soil_moist_acct = 1;
         x.gw_on = 1;
       },
       [](const model& x) { return cells(x.gw_inf_redist_theta) && cells(x.sm_bottom_loss); }, true},
      {"topo_dex needs Sacramento and the index",
       [](model& x) {
         // Only part of the condition is met, as no switch for the index is set, so topo_dex must
         // stay empty.
         x.green_ampt_on = 1;
         x.sacramento_on = 1;
       },
       [](const model& x) { return !x.topo_dex.empty(); }, false},
      {"hyd_cond by its own switch", [](model& x) { x.conductivity_on = 1; },
       [](const model& x) { return cells(x.hyd_cond) && x.cap_head.empty(); }, true},
      {"area_reduction_frac", [](model& x) { x.area_reduction_on = 1; },
       [](const model& x) { return cells(x.area_reduction_frac); }, true},
      {"ovr_flow_block_frac [cell][5]", [](model& x) { x.ovr_flow_block_on = 1; },
       [](const model& x) { return x.ovr_flow_block_frac.rows() == 7 && x.ovr_flow_block_frac.cols() == 4; }, true},
      {"gwbound with stream losses, elevgw without Richards", [](model& x) { x.stream_loss_on = 1; },
       [](const model& x) { return cells(x.gwbound) && cells(x.elevgw); }, true},
      {"gw_recharge_inc with groundwater", [](model& x) { x.gw_on = 1; },
       [](const model& x) { return cells(x.gw_recharge_inc) && cells(x.bottom_elev); }, true},
      {"maximum depth with FLOOD_GRID", [](model& x) { x.flood_grid_on = 1; },
       [](const model& x) { return cells(x.ov_depth_max); }, true},
      {"no maximum depth without FLOOD_GRID", none, [](const model& x) { return !x.ov_depth_max.empty(); }, false},
      {"discharge map values", [](model& x) { x.discharge_on = 1; },
       [](const model& x) { return cells(x.discharge_map_values); }, true},
      {"swe only in long-term runs", none, [](const model& x) { return !x.swe.empty(); }, false},
      {"melt packets of a long-term run", [](model& x) { x.long_term = 1; },
       [](const model& x) { return cells(x.swe) && x.melt_packets.planes() == 7 && x.melt_packet_max == 1; }, true},
      {"melt_packet_max 6 with SNAP retention",
       [](model& x) {
         // snap_retention_on raises melt_packet_max from the 1 of the case before to 6, but only
         // together with long_term: the next case sets it alone and expects 0.
         x.long_term = 1;
         x.snap_retention_on = 1;
       },
       [](const model& x) { return x.melt_packet_max == 6; }, true},
      {"melt_packet_max unset without LONG_TERM", [](model& x) { x.snap_retention_on = 1; },
       [](const model& x) { return x.melt_packet_max != 0; }, false},
      {"icep arrays with interception", [](model& x) { x.interception_on = 1; },
       [](const model& x) { return cells(x.icep_storage) && cells(x.icep_coeff) && cells(x.ri_eff); }, true},
      {"lake_num with channel lakes", [](model& x) { x.lakes_on = 1; },
       [](const model& x) { return cells(x.lake_num); }, true},
      {"overland lake cells", [](model& x) { x.overland_lake_map_on = 1; },
       [](const model& x) { return cells(x.oland_lake_mask) && cells(x.oland_lake_new); }, true},
  };
  for (const array_case& k : cases) {
    SCOPED_TRACE(k.array);
    // Each case starts from a new model; otherwise the switches and arrays of the case before
    // would still be there.
    fresh_model();
    // Must come before the cells are read, since the allocation looks at the switches to choose
    // the arrays.
    k.switches(*m);
    // Keeps what the reading prints out of the test log; the captured text is not used.
    stdout_of([&] { read_fixture_cells(); });
    EXPECT_EQ(k.exists(*m), k.expected);
  }
}

// Feeds small location files to the grid allocation and checks the error flag, the message and the
// size of the resulting row array.
TEST_F(CellArrays, LocationListsAreCheckedAgainstTheGrid) {
  struct list_case {
    const char* text;
    bool ok;
    const char* message;
  };
  // The grid is 4 by 4, so row 5 falls outside it. The two short lists fail at different points:
  // with "1 2" alone the file is too small for 3 locations and is refused on its size, while the
  // line of blanks makes it long enough to pass that test, so reading begins and stops after 1
  // location.
  const list_case cases[] = {
      {"2\n1 2\n3 3\n", true, ""},
      {"0\n", true, ""},
      {"-3\n", false, "negative number of locations"},
      {"2\n1 2\n5 1\n", false, "outside the grid"},
      {"3\n1 2\n        \n", false, "ends after 1 of its 3 locations"},
      {"3\n1 2\n", false, "depths.loc announces 3 locations, more than the rest of the file holds"},
      // A cell the mask leaves out has no water to report.
      {"1\n1 1\n", false, "row 1 column 1, is a cell outside the watershed"},
  };
  for (const list_case& k : cases) {
    SCOPED_TRACE(k.text);
    fresh_model();
    m->overland_depths_on = 1;
    m->overland_depth_location = write("depths.loc", k.text);
    // Done before the capture starts, because a failed ASSERT leaves the test at once and would
    // leave the capture running.
    ASSERT_TRUE(file_open(m->ov_depth_location_file, m->overland_depth_location, "r"));
    testing::internal::CaptureStdout();
    open_fixture();
    // The mask needs its size for the 4 by 4 grid before it is read, and it must be read before
    // the allocation, as a location is also refused for lying outside the watershed.
    m->mask.assign(mask_elements(4, 4), 0);
    read_watershed_mask(*m);
    alloc_grid_arrays(*m);
    const std::string out = testing::internal::GetCapturedStdout();
    // A bad list sets the flag and the calls still return, which is why the message can be
    // examined afterwards.
    EXPECT_EQ(global_error.fatal, k.ok ? 0 : 1);
    EXPECT_NE(out.find(k.message), std::string::npos) << out;
    if (k.ok) {
      // The array holds one element more than the number of locations: 3 for two locations, 1 for
      // none. The expected size is chosen from the first character of the text, so a further good
      // case with another count needs its own size here.
      EXPECT_EQ(m->overland_depth_row.size(), k.text[0] == '2' ? 3u : 1u);
    }
  }
}
