#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "input/input_steps.h"
#include "output/end_files.h"
#include "output/map_out.h"
#include "output/map_writers.h"
#include "output/nutrient_outputs.h"
#include "quality/nsm.h"
#include "tests/output/output_fixture.h"
#include "tests/support/ascii_grid.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// Occurrences of word in text.
int nutrient_count_of(const std::string& text, const std::string& word) {
  int n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// The last four bytes of a file as a little-endian integer.
std::int32_t last_int(const std::string& bytes) {
  if (bytes.size() < 4) return -1;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - 4);
  return static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

// The masked 2 x 3 grid (4 cells of 100 m) with a nutrient set over it:
// 0.01 m of water everywhere, NO3 k g in cell k, NH4 0.5 g, OP 1 g, DP 2 g.
struct NutrientOutputs : ::testing::Test {
  temp_dir dir;
  std::unique_ptr<model> m = std::make_unique<model>();
  nsm_set* set = nullptr;
  void SetUp() override {
    global_error = error_record{};
    masked_grid(*m);
    m->ov_depth.assign(5, 0.01);
    m->nutrients = 1;
    m->nsm = std::make_unique<nsm_set>();
    set = create_nsm(m->nsm.get());
    alloc_nsm_overland(set->ov, 4, &m->ov_depth, 100.0, 20.0, set->ov_init);
    init_nsm_overland(set->ov, 1, nullptr, 100.0, set, 7.2);
    for (int i = 1; i <= 4; ++i) {
      set->ov.species[nsm_sp::NO3].mass.data()[i] = i;
      set->ov.species[nsm_sp::NH4].mass.data()[i] = 0.5;
      set->ov.species[nsm_sp::OP].mass.data()[i] = 1.0;
      set->ov.species[nsm_sp::DP].mass.data()[i] = 2.0;
      set->ov.species[nsm_sp::NO3].conc.data()[i] = 10.0 * i;
    }
    m->map_freq = 1;
    m->step_count = 1;
  }
  void TearDown() override { global_error = error_record{}; }
  void switch_on_maps() {
    m->run_params.total_ov_n_on = m->run_params.total_ov_p_on = 1;
    m->run_params.total_ov_n = dir.file("tn");
    m->run_params.total_ov_p = dir.file("tp");
    set->out_ov[nsm_sp::NO3] = {1, dir.file("no3")};
  }
};

TEST_F(NutrientOutputs, GridMapsCarryTheTotalsAndTheSpeciesOfEachCell) {
  switch_on_maps();
  m->settings.map_type = 1;
  for (const char* d : {"tn", "tp", "no3"}) std::filesystem::create_directories(dir.file(d));
  stdout_of([&] {
    open_dataset_outputs(*m);
    write_maps(*m);
  });
  ASSERT_EQ(global_error.code, 0);
  // TN = NO2 + NO3 + NH4 + ON + NH3; NH3 of 0.5 g NH4 in 100 m3 is tiny but not 0.
  const std::vector<double>& nh3 = set->ov.nh3;
  const std::vector<double> tn = grid_cells(read_file(dir.file("tn/Total_ov_N.0001.asc")));
  ASSERT_EQ(tn.size(), 4u);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_GT(nh3[static_cast<std::size_t>(i)], 0.0);
    EXPECT_NEAR(tn[static_cast<std::size_t>(i) - 1], i + 0.5 + nh3[static_cast<std::size_t>(i)], 1e-4) << i;
  }
  EXPECT_EQ(grid_cells(read_file(dir.file("tp/Total_ov_P.0001.asc"))), (std::vector<double>{3, 3, 3, 3}));
  EXPECT_EQ(grid_cells(read_file(dir.file("no3/OV_no3_mass.mass.0001.asc"))), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(grid_cells(read_file(dir.file("no3/OV_no3_conc.conc.0001.asc"))),
            (std::vector<double>{10, 20, 30, 40}));
  // A species whose output is off writes nothing.
  EXPECT_FALSE(std::filesystem::exists(dir.file("no3/OV_no2_mass.mass.0001.asc")));
}

// Each nutrient dataset ends exactly once, with the mark of its form, also
// after the set is destroyed.
TEST_F(NutrientOutputs, DatasetsEndOnceInTheirForm) {
  for (const int binary : {0, 1}) {
    SCOPED_TRACE(binary);
    SetUp();
    switch_on_maps();
    m->settings.map_type = 0;
    m->dataset_binary = binary;
    stdout_of([&] {
      open_dataset_outputs(*m);
      write_maps(*m);
      m->step_count = 2;
      m->elapsed_minutes = 1.0;
      write_maps(*m);
      write_end_files(*m);
    });
    destroy_nsm(set);
    ASSERT_EQ(global_error.code, 0);
    for (const char* file : {"tn", "tp", "no3.mass", "no3.conc"}) {
      const std::string text = read_file(dir.file(file));
      ASSERT_FALSE(text.empty()) << file;
      if (binary) {
        EXPECT_EQ(last_int(text), 210) << file;
        EXPECT_EQ(nutrient_count_of(text, "ENDDS"), 0) << file;
      } else {
        EXPECT_EQ(nutrient_count_of(text, "TS 1 "), 2) << file;
        EXPECT_EQ(nutrient_count_of(text, "ENDDS\n"), 1) << file;
        EXPECT_EQ(text.substr(text.size() - 6), "ENDDS\n") << file;
      }
    }
  }
}

// Channel totals: TN / TKN / TP link/node series in the files the run's
// file table opened, each position's total times 1000.
TEST_F(NutrientOutputs, ChannelTotalSeriesWriteEveryNodeOfAChannelLink) {
  three_link_network(*m);
  m->nodes_dim = 4;
  alloc_nsm_streams(set->st, 3, 4, &m->area, 20.0, nullptr, set->st_init);
  init_nsm_streams(set->st, 3, 4, 7.2, m->nx, 1, nullptr, set);
  ASSERT_GT(set->st.positions, 0);
  const int p1 = 1 * 4 + 1, p2 = 1 * 4 + 2;  // link 1, nodes 1 and 2
  set->st.species[nsm_sp::NO3].mass.data()[p1] = 0.002;
  set->st.species[nsm_sp::ON].mass.data()[p2] = 0.001;
  set->st.species[nsm_sp::DP].mass.data()[p1] = 0.003;
  ASSERT_TRUE(file_open(m->total_chan_n_file, dir.file("tn.lnk"), "w"));
  ASSERT_TRUE(file_open(m->total_chan_p_file, dir.file("tp.lnk"), "w"));
  m->settings.map_type = 1;
  stdout_of([&] {
    open_dataset_outputs(*m);
    write_maps(*m);
  });
  destroy_nsm(set);
  ASSERT_EQ(global_error.code, 0);
  const std::string tn = read_file(dir.file("tn.lnk"));
  const std::string tp = read_file(dir.file("tp.lnk"));
  EXPECT_NE(tn.find("WADRO_LINKNODE_TOTAL_NITROGEN"), std::string::npos) << tn;
  EXPECT_NE(tp.find("WADRO_LINKNODE_TOTAL_PHOSPHORUS"), std::string::npos) << tp;
  // Link 1 carries 2 and 1 (g x 1000) at its two nodes; TKN was not asked for.
  EXPECT_NE(tn.find("2.000"), std::string::npos) << tn;
  EXPECT_NE(tn.find("1.000"), std::string::npos) << tn;
  EXPECT_NE(tp.find("3.000"), std::string::npos) << tp;
  EXPECT_EQ(m->total_chan_n_file.file, nullptr);  // taken over by the series writer
}

// The contaminants' maps: conc_NN and mass_NN grids of each type-1
// constituent in its folder, datasets named after the folder.
TEST_F(NutrientOutputs, ConstituentMapsNameEachContaminantsGrids) {
  m->nutrients = 0;
  m->num_contam = 2;
  m->constituent_type.grow_fill(2, 1);
  m->constituent_type[2] = 2;  // not a contaminant: no map
  m->contam_names = {"", dir.file("tracer"), dir.file("other")};
  std::vector<double> conc{0.0, 1.0, 2.0, 3.0, 4.0};
  std::vector<double> mass{0.0, 5.0, 6.0, 7.0, 8.0};
  m->contam_conc.set_row_len(4);
  m->contam_mass.set_row_len(4);
  m->contam_conc.push_row(conc.data());
  m->contam_mass.push_row(mass.data());
  m->settings.map_type = 1;
  std::filesystem::create_directories(dir.file("tracer"));
  name_constituent_maps(*m);
  ASSERT_EQ(m->con_map_outputs.size(), 2u);
  stdout_of([&] { write_maps(*m); });
  EXPECT_EQ(grid_cells(read_file(dir.file("tracer/conc_01.conc.0001.asc"))), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(grid_cells(read_file(dir.file("tracer/mass_01.mass.0001.asc"))), (std::vector<double>{5, 6, 7, 8}));

  // ASCII datasets: <name>.conc, object id 5000.
  m = std::make_unique<model>();
  masked_grid(*m);
  m->num_contam = 1;
  m->constituent_type.grow_fill(1, 1);
  m->contam_names = {"", dir.file("ds")};
  m->contam_conc.set_row_len(4);
  m->contam_mass.set_row_len(4);
  m->contam_conc.push_row(conc.data());
  m->contam_mass.push_row(mass.data());
  m->settings.map_type = 0;
  name_constituent_maps(*m);
  m->con_map_outputs.clear();  // ends the datasets
  const std::string ds = read_file(dir.file("ds.conc"));
  EXPECT_NE(ds.find("OBJID 5000\n"), std::string::npos) << ds;
  EXPECT_NE(ds.find("NAME conc_01\n"), std::string::npos) << ds;
  EXPECT_NE(read_file(dir.file("ds.mass")).find("OBJID 5001\n"), std::string::npos);
}

}  // namespace
