// Start-up values of the nutrient parameters on the 7-cell fixture grid and
// on a small channel network: uniform values, mapping tables and maps for
// the overland sets, groundwater rows, soil pools and stream sets.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "input/mapping_table.h"
#include "input/stream_tables.h"
#include "quality/nsm.h"
#include "quality/nsm_assign.h"
#include "quality/nsm_setup.h"
#include "tests/channel/channel_fixture.h"
#include "tests/input/grid_fixture.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

std::string row(int id, const std::string& values) {
  char head[8];
  std::snprintf(head, sizeof head, "%6d", id);
  return std::string(head) + std::string(80, ' ') + values + "\n";
}
const std::string title = "ID  DESCRIPTION  VALUES\n";

void size_species(nsm_species& s, int n) {
  s.count = n;
  s.conc.grow(n);
  s.mass.grow(n);
}

class NsmAssign : public grid_input_test {
 protected:
  // The fixture's 7 cells of 10 m with the nutrient block at positions 1 to
  // 9 (13 with the soil-only entries), cell 1 holding 0.02 m of water.
  void nutrient_cells(int positions = nsm_species_count) {
    read_fixture_cells();
    m->grid_size = 10.0;
    m->ov_depth[1] = 0.02;
    m->nutrients = 1;
    m->nsm = std::make_unique<nsm_set>();
    n = m->num_cells;
    m->first_nsm_contam = 1;
    m->num_contam = positions;
    m->precip_conc.grow(positions);
    nsm_overland& ov = m->nsm->ov;
    ov.count = n;
    for (nsm_species& s : ov.species) size_species(s, n);
    for (checked_array<double>* a : {&ov.doc, &ov.doc_foc, &ov.dispersion}) a->grow(n);
  }
  // A mapping table of the given blocks over an index map giving cells 1
  // to 6 id 1 and cell 7 id 2; the check pass fills the present flags.
  void mapping_table(const std::string& blocks) {
    write("cells.idx", map_text("0 1 1 0\n1 1 1 0\n0 1 2 0\n0 0 0 0\n"));
    m->mapping_table = write("nsm.cmt", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"" + (dir_ / "cells.idx").string() +
                                            "\" Cells\n" + blocks);
    m->mapping_table_on = 1;
    check_mapping_tables(m->mapping_table, m->mapping_block_found, 0, 1);
  }
  nsm_species& ov_species(int k) { return m->nsm->ov.species[static_cast<std::size_t>(k)]; }
  int n = 0;
};

}  // namespace

// Uniform NO3 of 2.5 g/m3: 5 g in the 10 m cell with 0.02 m of water, a dry
// cell keeps the concentration with no mass. NO2 from a continuous map; the
// three further sets take their uniform values without mass.
TEST_F(NsmAssign, UniformAndMapValuesWithMassesFromTheWaterDepth) {
  nutrient_cells();
  nsm_set& set = *m->nsm;
  set.ov_init[nsm_sp::NO3] = {3, 2.5, ""};
  set.ov_init[nsm_sp::NO2] = {1, 0.0, write("no2.map", map_text("0 1 2 0\n3 4 5 0\n0 6 7 0\n0 0 0 0\n"))};
  set.ov_init[9] = {3, 4.0, ""};
  set.ov_init[10] = {3, 0.5, ""};
  set.ov_init[11] = {3, 0.1, ""};
  const std::string out = capture(assign_constituent_params);
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_NE(out.find("Assigning spatially uniform parameters for the Nitrate (NO3-) constituent\n"), std::string::npos);
  EXPECT_NE(out.find("Assigning parameters from a continuous map for the constituent Nitrite (NO2-)\n"),
            std::string::npos);
  EXPECT_NE(out.find("Assigning spatially uniform parameters for the overland constituent Dispersion coefficient\n"),
            std::string::npos);
  EXPECT_DOUBLE_EQ(ov_species(nsm_sp::NO3).conc[1], 2.5);
  EXPECT_DOUBLE_EQ(ov_species(nsm_sp::NO3).mass[1], 5.0);
  EXPECT_DOUBLE_EQ(ov_species(nsm_sp::NO3).conc[2], 2.5);
  EXPECT_DOUBLE_EQ(ov_species(nsm_sp::NO3).mass[2], 0.0);
  for (int c = 1; c <= n; ++c) {
    EXPECT_DOUBLE_EQ(ov_species(nsm_sp::NO2).conc[c], c);
    EXPECT_DOUBLE_EQ(set.ov.doc[c], 4.0);
    EXPECT_DOUBLE_EQ(set.ov.doc_foc[c], 0.5);
    EXPECT_DOUBLE_EQ(set.ov.dispersion[c], 0.1);
  }
  EXPECT_DOUBLE_EQ(ov_species(nsm_sp::NO2).mass[1], 2.0);
  // No table was read: no rain concentration.
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(m->precip_conc[k], 0.0);
}

// The tables fill the species by column; each set is marked by the table
// that fills it, and its rain concentration comes from the same column of
// the PRECIP_CONC line.
TEST_F(NsmAssign, MappingTablesFillSpeciesAndRainConcentrationsByColumn) {
  nutrient_cells();
  mapping_table("NSM_N Cells\nNUM_IDS 2\nPRECIP_CONC 0.1 0.2 0.3 0.4\n" + title + row(1, "1 2 3 4") +
                row(2, "5 6 7 8") + "NSM_OTH Cells\nNUM_IDS 2\nPRECIP_CONC 0.7 0.8 0.9\n" + title +
                row(1, "11 12 13") + row(2, "21 22 23") + "NSM_C Cells\nNUM_IDS 2\n" + title + row(1, "3 0.4") +
                row(2, "6 0.8"));
  nsm_set& set = *m->nsm;
  for (int k = 0; k < nsm_species_count; ++k) set.ov_init[static_cast<std::size_t>(k)] = {2, 0.0, ""};
  set.ov_init[nsm_sp::OP] = set.ov_init[nsm_sp::DP] = {3, 9.0, ""};
  set.ov_init[9] = {2, 0.0, ""};
  const std::string out = capture(assign_constituent_params);
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_NE(out.find("Assigning parameters for the Algae constituent from the mapping table.\n"), std::string::npos);
  const int species[] = {nsm_sp::NO2, nsm_sp::NO3, nsm_sp::NH4, nsm_sp::ON, nsm_sp::Alg, nsm_sp::CBOD, nsm_sp::DO};
  const double id1[] = {1, 2, 3, 4, 11, 12, 13};
  const double id2[] = {5, 6, 7, 8, 21, 22, 23};
  const double rain[] = {0.1, 0.2, 0.3, 0.4, 0.7, 0.8, 0.9};
  for (int s = 0; s < 7; ++s) {
    SCOPED_TRACE(species[s]);
    EXPECT_DOUBLE_EQ(ov_species(species[s]).conc[1], id1[s]);
    EXPECT_DOUBLE_EQ(ov_species(species[s]).conc[7], id2[s]);
    EXPECT_DOUBLE_EQ(ov_species(species[s]).mass[1], 2.0 * id1[s]);
    EXPECT_DOUBLE_EQ(m->precip_conc[1 + species[s]], rain[s]);
  }
  EXPECT_DOUBLE_EQ(m->precip_conc[1 + nsm_sp::OP], 0.0);
  EXPECT_DOUBLE_EQ(set.ov.doc[7], 6.0);
  EXPECT_DOUBLE_EQ(set.ov.doc_foc[7], 0.8);
}

// Table mode without its table and a map that does not open stop the
// assignment at that set with their codes and messages.
TEST_F(NsmAssign, MissingTableOrMapStopsAtTheFirstSet) {
  struct bad_case {
    const char* what;
    int species;
    nsm_init_entry card;
    bool nsm_p_table;
    const char* message;
  };
  const bad_case cases[] = {
      {"no NSM_N", nsm_sp::NO2, {2, 0.0, ""}, false,
       "Error: Nutrient constituent to use mapping table for input value but no mapping table exists (Grid): Nitrite "
       "(NO2-)\n"},
      {"NSM_P does not give Algae", nsm_sp::Alg, {2, 0.0, ""}, true,
       "(Grid): Algae\n"},
      {"missing map", nsm_sp::NO2, {1, 0.0, "nothere.map"}, false,
       "Error opening initial condition continuous map file \nfor the grid Nitrite (NO2-) constituent. \nGiven "
       "filename: nothere.map\n"},
      {"missing map code", nsm_sp::NO2, {1, 0.0, "nothere.map"}, false,
       "Error: Unable to open the nutrient file nothere.map\n"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_model();
    nutrient_cells();
    if (c.nsm_p_table)
      mapping_table("NSM_P Cells\nNUM_IDS 2\n" + title + row(1, "1 2 3") + row(2, "1 2 3"));
    m->nsm->ov_init[static_cast<std::size_t>(c.species)] = c.card;
    m->nsm->ov_init[nsm_sp::DO] = {3, 7.0, ""};
    const std::string out = capture(assign_constituent_params);
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(ov_species(nsm_sp::DO).conc[1], 0.0);  // later sets are not reached
  }
}

// NSM_GW_N and NSM_GW_OTH rows of the groundwater table; the second column
// of NSM_GW_OTH belongs to the first soil-only entry and is written only
// when the list has it.
TEST_F(NsmAssign, GroundwaterRowsStayInsideTheList) {
  for (const int positions : {9, 13}) {
    SCOPED_TRACE(positions);
    fresh_model();
    nutrient_cells(positions);
    mapping_table("NSM_GW_N Cells\nNUM_IDS 2\n" + title + row(1, "1 2 3 4") + row(2, "5 6 7 8") +
                  "NSM_GW_OTH Cells\nNUM_IDS 2\n" + title + row(1, "8.5 0.25") + row(2, "9.5 0.75"));
    const std::string out = capture(assign_nsm_gw_params);
    ASSERT_EQ(global_error.fatal, 0) << out;
    ASSERT_EQ(m->gw_conc.count(), positions);
    EXPECT_DOUBLE_EQ(m->gw_conc[1][1], 1.0);
    EXPECT_DOUBLE_EQ(m->gw_conc[4][7], 8.0);
    EXPECT_DOUBLE_EQ(m->gw_conc[5][1], 0.0);
    EXPECT_DOUBLE_EQ(m->gw_conc[9][1], 8.5);
    EXPECT_DOUBLE_EQ(m->gw_conc[9][7], 9.5);
    if (positions == 13) {
      EXPECT_DOUBLE_EQ(m->gw_conc[10][7], 0.75);
    }
  }
}

// Soil nitrogen from its table: the pools hold a thousand times the table
// values; the groups whose card is not set are not read. The Km table
// fills the first six parameters of each cell.
TEST_F(NsmAssign, SoilPoolsAndParametersFromTheirTables) {
  nutrient_cells(13);
  m->soil_con_trans = 1;
  m->run_params.soils_nsm_n_mode = 2;
  mapping_table("NSM_SOIL_N Cells\nNUM_IDS 2\n" + title + row(1, "2.5 1 2 3 4") + row(2, "0.5 1 2 3 4") +
                "NSM_SOIL_C Cells\nNUM_IDS 2\n" + title + row(1, "9 9") + row(2, "9 9") +
                "NSM_SOIL_KM Cells\nNUM_IDS 2\n" + title + row(1, "1 2 3 4 5 6") + row(2, "7 8 9 10 11 12"));
  const std::string out = capture(assign_nsm_soil_params);
  ASSERT_EQ(global_error.fatal, 0) << out;
  const nsm_soil& sl = m->nsm->sl;
  EXPECT_DOUBLE_EQ(sl.pools[nsm_pool::nh4].amount[1], 2500.0);
  EXPECT_DOUBLE_EQ(sl.pools[nsm_pool::nh4].amount[7], 500.0);
  EXPECT_DOUBLE_EQ(sl.pools[nsm_pool::org_stable_n].amount[1], 4000.0);
  EXPECT_DOUBLE_EQ(sl.pools[nsm_pool::org_active_c].amount[1], 0.0);
  EXPECT_DOUBLE_EQ(sl.cell_params[1][0], 1.0);
  EXPECT_DOUBLE_EQ(sl.cell_params[7][5], 12.0);
  EXPECT_DOUBLE_EQ(sl.cell_params[7][6], 0.0);  // no Koc table
}

// Two links of three nodes, the second a lake link: the stream modes.
class NsmStreamAssign : public ::testing::Test {
 protected:
  void SetUp() override {
    global_error = error_record{};
    m = network(2, 3, 50.0, 0.001, {2, 0}, {100.0, 99.0});
    m->ltype[2] = link_lake;
    for (int l = 1; l <= 2; ++l)
      for (int j = 1; j <= 3; ++j) m->area[j][l] = 2.0;
    m->nutrients = 1;
    m->nsm = std::make_unique<nsm_set>();
    nsm_stream& st = m->nsm->st;
    st.positions = m->linknode_size;
    for (nsm_species& s : st.species) size_species(s, st.positions);
    for (checked_array<double>* a : {&st.doc, &st.doc_foc, &st.dispersion}) a->grow(st.positions);
  }
  nsm_species& sp(int k) { return m->nsm->st.species[static_cast<std::size_t>(k)]; }
  int pos(int node, int link) const { return node + link * m->nodes_dim; }
  std::string run() {
    return stdout_of([&] { read_stream_constituent_tables(*m->nsm, *m); });
  }
  std::unique_ptr<model> m;
};

// Uniform values and masses (node length x area x value) on the channel
// link only; a map reaches every link but masses only the channel's; table
// mode without a table is refused and the next sets are still assigned.
TEST_F(NsmStreamAssign, ModesSkipTheLakeLinkAndGoOnAfterAnError) {
  temp_dir dir;
  const std::string map = dir.file("on.smap");
  { std::ofstream(map) << "STREAM_MAP\nNLINKS 2\n1.5\n2.5\n"; }
  nsm_set& set = *m->nsm;
  set.st_init[nsm_sp::NO2] = {3, 4.0, ""};
  set.st_init[nsm_sp::NO3] = {2, 0.0, ""};
  set.st_init[nsm_sp::NH4] = {3, 1.0, ""};
  set.st_init[nsm_sp::ON] = {1, 0.0, map};
  set.st_init[nsm_sp::OP] = {1, 0.0, dir.file("nothere.smap")};
  set.st_init[nsm_sp::DP] = {3, 6.0, ""};
  const std::string out = run();
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Assigning spatially uniform parameters for the stream constituent Nitrite (NO2-)\n"),
            std::string::npos);
  EXPECT_NE(out.find("(Stream): Nitrate (NO3-)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("for the stream Organic Phosphorous (Organic P) constituent"), std::string::npos);
  EXPECT_NE(out.find("Error: Unable to open the nutrient file " + dir.file("nothere.smap")), std::string::npos);
  for (int j = 1; j <= 3; ++j) {
    EXPECT_DOUBLE_EQ(sp(nsm_sp::NO2).conc[pos(j, 1)], 4.0);
    EXPECT_DOUBLE_EQ(sp(nsm_sp::NO2).mass[pos(j, 1)], 50.0 * 2.0 * 4.0);
    EXPECT_DOUBLE_EQ(sp(nsm_sp::NO2).conc[pos(j, 2)], 0.0);
    EXPECT_DOUBLE_EQ(sp(nsm_sp::NO2).mass[pos(j, 2)], 0.0);
    EXPECT_DOUBLE_EQ(sp(nsm_sp::NH4).conc[pos(j, 1)], 1.0);
    EXPECT_DOUBLE_EQ(sp(nsm_sp::DP).conc[pos(j, 1)], 6.0);
    EXPECT_DOUBLE_EQ(sp(nsm_sp::ON).conc[pos(j, 1)], 1.5);
    EXPECT_DOUBLE_EQ(sp(nsm_sp::ON).mass[pos(j, 1)], 150.0);
    EXPECT_DOUBLE_EQ(sp(nsm_sp::ON).conc[pos(j, 2)], 2.5);
    EXPECT_DOUBLE_EQ(sp(nsm_sp::ON).mass[pos(j, 2)], 0.0);
  }
}

// Stream tables fill their sets; table mode then keeps the values and gives
// the channel nodes their masses.
TEST_F(NsmStreamAssign, StreamTablesFillSetsAndTableModeGivesMasses) {
  temp_dir dir(true);
  const std::string t = "ID    DESCRIPTION" + std::string(70, ' ') + "VALUES\n";
  {
    std::ofstream("links.smap") << "STREAM_MAP\nNLINKS 2\n1\n2\n";
    std::ofstream("st.cmt") << "WADRO_STREAM_INDEX_MAP_TABLES\nST_INDEX_MAP links.smap Links\nNSM_N Links\nNUM_IDS 2\n"
                            << t << row(1, "1 2 3 4") << row(2, "5 6 7 8") << "DISPERSION Links\nNUM_IDS 2\n"
                            << t << row(1, "0.3") << row(2, "0.6");
  }
  m->st_mapping_table_on = 1;
  m->st_mapping_table = "st.cmt";
  check_stream_map_file(m->st_mapping_table, m->stream_table_on, 1);
  nsm_set& set = *m->nsm;
  set.st_init[nsm_sp::NH4] = {2, 0.0, ""};
  const std::string out = run();
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_DOUBLE_EQ(sp(nsm_sp::NO2).conc[pos(2, 1)], 1.0);
  EXPECT_DOUBLE_EQ(sp(nsm_sp::ON).conc[pos(3, 2)], 8.0);
  EXPECT_DOUBLE_EQ(set.st.dispersion[pos(1, 2)], 0.6);
  EXPECT_DOUBLE_EQ(sp(nsm_sp::NH4).mass[pos(1, 1)], 50.0 * 2.0 * 3.0);
  EXPECT_DOUBLE_EQ(sp(nsm_sp::NH4).mass[pos(1, 2)], 0.0);  // lake link
  EXPECT_DOUBLE_EQ(sp(nsm_sp::NO2).mass[pos(1, 1)], 0.0);  // no card
}
