#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "channel/channel_setup.h"
#include "channel/superlink_input.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "core/time_series.h"
#include "input/grid_map.h"
#include "overland/groundwater_step.h"
#include "run/driver.h"
#include "run/model.h"
#include "tests/output/output_test_support.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// A strip of 1 x 12 cells of 10 m, the ground falling from 111 m (cell 1)
// to 100 m (cell 12).
std::unique_ptr<model> setup_strip() {
  auto m = small_grid_model(1, 12);
  m->super_quiet_on = 0;
  m->elev.assign(13, 0.0);
  for (int c = 1; c <= 12; ++c) m->elev[static_cast<std::size_t>(c)] = 112.0 - c;
  return m;
}

// A Y network: headwater links 1 (four nodes) and 2 (one node) join at the
// weir link 3, which feeds the outlet link 4 (five nodes). Node 3 of link 4
// has its bed (102.5 m) above its cell's ground (102 m).
const char* const y_network =
    "WADRO_CHAN Y network\nALPHA 1\nBETA 0.6\nTHETA 0.7\nLINKS 4\nMAXNODES 6\n"
    "CONNECT 1 3 0\nCONNECT 2 3 0\nCONNECT 3 4 2 1 2\nCONNECT 4 0 1 3\n"
    "LINK 1\nTRAPEZOID\nNODES 5\nDX 10\nMANNINGS_N 0.03\n"
    "NODE 1\nELEV 110.5\nXSEC\nBOTTOM_WIDTH 2\nSIDE_SLOPE 1\n"
    "NODE 2\nELEV 109.5\nNODE 3\nELEV 108.5\nNODE 4\nELEV 107.5\nNODE 5\nELEV 106.5\n"
    "LINK 2\nTRAPEZOID\nNODES 2\nDX 10\nMANNINGS_N 0.03\nNODE 1\nELEV 106\nXSEC\nBOTTOM_WIDTH 1\nSIDE_SLOPE 1\n"
    "NODE 2\nELEV 105\n"
    "LINK 3\nSTRUCTURE\nDX 10\nNUMSTRUCTS 1\nSTRUCTTYPE WEIR\nCREST_LENGTH 5\nCREST_LOW_ELEV 104.5\n"
    "DISCHARGE_COEFF_FORWARD 0.6\nNODE 1\nELEV 105\nNODE 2\nELEV 104\n"
    "LINK 4\nTRAPEZOID\nNODES 6\nDX 10\nMANNINGS_N 0.03\nNODE 1\nELEV 103.5\nXSEC\nBOTTOM_WIDTH 3\nSIDE_SLOPE 2\n"
    "NODE 2\nELEV 102.5\nNODE 3\nELEV 101.5\nNODE 4\nELEV 103.5\nNODE 5\nELEV 97.5\nNODE 6\nELEV 96.5\n";

// A grid-stream file giving cell c of the strip wholly to the c-th
// (link, node) pair.
std::string stream_cells(const std::vector<std::array<int, 2>>& pairs) {
  std::string text = format_text("GRIDSTREAMFILE\nSTREAMCELLS %d\n", static_cast<int>(pairs.size()));
  for (std::size_t c = 0; c < pairs.size(); ++c)
    text +=
        format_text("CELLIJ 1 %d\nNUMNODES 1\nLINKNODE %d %d 1.0\n", static_cast<int>(c) + 1, pairs[c][0], pairs[c][1]);
  return text;
}

// One cell to a node of the Y network, in link and node order.
std::string one_to_one_cell_text() {
  return stream_cells({{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1}, {3, 1}, {3, 2}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}});
}

// The conceptual groundwater model with cells 1..cells over link 1, cell c
// draining 100 c m2.
void conceptual_groundwater(model& m, int cells) {
  m.conceptual_gw_on = 1;
  m.con_link.assign(13, 0);
  m.upslope_area.assign(13, 0.0);
  for (int c = 1; c <= cells; ++c) {
    m.con_link[static_cast<std::size_t>(c)] = 1;
    m.upslope_area[static_cast<std::size_t>(c)] = 100.0 * c;
  }
}

// Stages of the ten nodes of links 1, 2 and 4, "node link stage [area]".
// Link 1 is 0.5, 0.4, 0.3, 0.2 m deep; link 2's stage lies below its bed;
// link 4 is 0.5 m deep at every node, its first line with a flow area.
const char* const hotstart =
    "1 1 110.5\n2 1 109.4\n3 1 108.3\n4 1 107.2\n"
    "1 2 100.0\n"
    "1 4 103.5 2.75\n2 4 102.5\n3 4 103.0\n4 4 101.0\n5 4 97.5\n";

// A list file, opened as the file table would open it from the card path.
void list_file(file_object& f, std::string& path, const std::string& name, const std::string& text) {
  write_file(name, text);
  path = name;
  ASSERT_TRUE(file_open(f, name, "r"));
}

class ChannelSetup : public testing::Test {
 protected:
  ChannelSetup() : dir_(true), m_(setup_strip()) {
    global_error = error_record{};
    files_["y.chn"] = y_network;
    files_["y.gst"] = one_to_one_cell_text();
  }
  ~ChannelSetup() override { global_error = error_record{}; }

  // Writes the files, opens the channel, grid-stream and hotstart files as
  // the file table would, and sets the channels up; returns the console.
  std::string set_up() {
    for (const auto& [name, text] : files_) write_file(name, text);
    m_->chan_explicit_on = 1;
    m_->channel_input = "y.chn";
    EXPECT_TRUE(file_open(m_->channel_input_file, "y.chn", "r"));
    if (files_.count("y.gst") != 0) {
      m_->non_ortho_on = 1;
      EXPECT_TRUE(file_open(m_->stream_cell_file, "y.gst", "r"));
    }
    if (files_.count("hot.dht") != 0) {
      m_->chan_hotstart_read_on = 1;
      m_->read_chan_hot_depth = "hot.dht";
      EXPECT_TRUE(file_open(m_->chan_hot_depth_in_file, "hot.dht", "r"));
    }
    return stdout_of([&] { read_channel_inputs(*m_); });
  }

  // A lake of one node over cells 1 and 2 (MLAKE: it seeps), standing
  // 0.5 m over cell 2, above a trapezoid of three nodes on cells 3 and 4.
  void lake_above_trapezoid() {
    files_["y.chn"] =
        "WADRO_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 2\nMAXNODES 3\nCONNECT 1 2 0\nCONNECT 2 0 1 1\n"
        "LINK 1\nLAKE\nNODES 1\nMLAKE 0.5\nINITWSE 110.5\nNUMPTS 2\n1 1 1 2\n"
        "LINK 2\nTRAPEZOID\nNODES 3\nDX 10\nMANNINGS_N 0.03\nNODE 1\nELEV 109\nXSEC\nBOTTOM_WIDTH 2\n"
        "SIDE_SLOPE 1\nNODE 2\nELEV 108\nNODE 3\nELEV 107\n";
    files_["y.gst"] = stream_cells({{1, 1}, {1, 1}, {2, 1}, {2, 2}});
  }
  temp_dir dir_;
  std::unique_ptr<model> m_;
  std::map<std::string, std::string> files_;  // written by set_up()
};

TEST_F(ChannelSetup, YNetworkSetsUp) {
  files_["hot.dht"] = hotstart;
  const std::string out = set_up();
  ASSERT_EQ(global_error.fatal, 0) << out;
  const model& m = *m_;
  EXPECT_NE(out.find("reading channel input data from file y.chn\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Setting up the grid-stream data... done.\n"), std::string::npos) << out;
  EXPECT_EQ(m.gst_file_on, 1);
  EXPECT_EQ(m.num_headwater_links, 2);

  // The hotstart stages and depths; below the bed the stage is the bed.
  EXPECT_DOUBLE_EQ(m.yp[1][1], 110.5);
  EXPECT_NEAR(m.chan_depth[1][1], 0.5, 1e-12);
  EXPECT_NEAR(m.chan_depth[4][1], 0.2, 1e-12);
  EXPECT_DOUBLE_EQ(m.yp[1][2], 105.5);
  EXPECT_DOUBLE_EQ(m.chan_depth[1][2], 0.0);
  EXPECT_DOUBLE_EQ(m.area[1][4], 2.75);  // a fourth value is the flow area
  EXPECT_DOUBLE_EQ(m.area[2][4], 0.0);
  EXPECT_EQ(m.chan_wet, 1);
  EXPECT_DOUBLE_EQ(m.yp[1][3], m.bel[1][3]);  // structure nodes are not in the file

  // The per-node state covers the network.
  for (const block_2d<double>* a : {&m.yp_max_flood, &m.area_old, &m.stdummy, &m.qlat, &m.topw}) {
    EXPECT_EQ(a->rows(), m.nodes_dim);
    EXPECT_EQ(a->cols(), m.links_dim);
  }
  EXPECT_EQ(m.con_vect.rows(), m.nodes_dim);
  EXPECT_EQ(m.gst_qlat.rows(), 12);
  EXPECT_TRUE(m.qriv.empty());  // neither stream loss nor constituents

  EXPECT_EQ(read_file("short_links.out"), "Links with 1 node:\n2\n");
  EXPECT_EQ(read_file("bad_thalweg.out"),
            "Problem    link    node    thalweg     cell    elev\n"
            "--> problem codes: 0=thalweg>cell elev, 1= difference <0.5, 2= difference<1.0, 3=difference>3.5\n"
            "0        4       3   102.500000   10   102.000000\n");
}

// The set-up's files carry the batch number and go to the output folder.
TEST_F(ChannelSetup, DiagnosticFilesFollowTheOutputRules) {
  std::filesystem::create_directory("out");
  set_output_dir("out");
  batch_prefix_on = 1;
  batch_run_number = 3;
  set_up();
  batch_prefix_on = 0;
  batch_run_number = 0;
  reset_project_paths();
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_TRUE(std::filesystem::exists("out/0003_short_links.out"));
  EXPECT_TRUE(std::filesystem::exists("out/0003_bad_thalweg.out"));
  EXPECT_FALSE(std::filesystem::exists("short_links.out"));
}

// Without a grid-stream file the cells over the nodes come from the link
// map: the later of two cells on one node holds it, and "bad_thalweg.out"
// keeps only its header.
TEST_F(ChannelSetup, CellsTiedToNodesWithoutGridStreamFile) {
  files_.erase("y.gst");
  m_->conceptual_gw_on = 1;
  m_->con_link.assign(13, 0);
  m_->con_node.assign(13, 0);
  m_->upslope_area.assign(13, 100.0);
  const int ties[][3] = {{1, 1, 1}, {2, 1, 2}, {3, 1, 2}, {8, 4, 1}};  // cell, link, node
  for (const auto& t : ties) {
    m_->con_link[static_cast<std::size_t>(t[0])] = t[1];
    m_->con_node[static_cast<std::size_t>(t[0])] = t[2];
  }
  m_->mask[mask_index(1, 12, 12)] = 13;  // a cell number past the count
  const std::string out = set_up();
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(m_->gst_file_on, 0);
  EXPECT_EQ(m_->con_vect[1][1], 1);
  EXPECT_EQ(m_->con_vect[2][1], 3);
  EXPECT_EQ(m_->con_vect[1][4], 8);
  EXPECT_EQ(m_->con_vect[3][1], 0);
  EXPECT_NE(out.find("Warning in cconnect, vect>GNUM\n"), std::string::npos);
  EXPECT_EQ(read_file("bad_thalweg.out"),
            "Problem    link    node    thalweg     cell    elev\n"
            "--> problem codes: 0=thalweg>cell elev, 1= difference <0.5, 2= difference<1.0, 3=difference>3.5\n");
}

// The output lists: link and node pairs, and cell locations turned into
// cell numbers.
TEST_F(ChannelSetup, OutputListsAreRead) {
  m_->in_hyd_location_on = 1;
  list_file(m_->hyd_input_location_file, m_->in_hyd_location, "hyd.loc", "2\n4 1\n4 5\n");
  m_->in_celldepdis_location_on = 1;
  list_file(m_->celldepdis_location_file, m_->in_celldepdis_location, "cells.loc", "2\n1 3\n1 12\n");
  const std::string out = set_up();
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(m_->num_hydro_points, 2);
  EXPECT_EQ(m_->hlink[2], 4);
  EXPECT_EQ(m_->hnode[2], 5);
  EXPECT_EQ(m_->num_cell_locations, 2);
  EXPECT_EQ(m_->gnumlocater[1], 3);
  EXPECT_EQ(m_->gnumlocater[2], 12);
  EXPECT_NE(out.find("1  12   12 \n"), std::string::npos);
  EXPECT_EQ(m_->hyd_input_location_file.file, nullptr);  // closed
}

// The Sacramento channel inflow follows the topographic index of the
// stream cells (equal lengths here): cell c of index c takes c / 78.
TEST_F(ChannelSetup, SacramentoWeightsFollowTheTopographicIndex) {
  m_->sacramento_on = 1;
  m_->topo_index_on = 1;
  m_->topo_dex.assign(13, 0.0);
  for (int c = 1; c <= 12; ++c) m_->topo_dex[static_cast<std::size_t>(c)] = c;
  const std::string out = set_up();
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_NEAR(m_->gst_sac_weight[1][1], 1.0 / 78.0, 1e-14);
  EXPECT_NEAR(m_->gst_sac_weight[12][1], 12.0 / 78.0, 1e-14);
  EXPECT_NE(out.find("Sac Weights: 1.000000\n"), std::string::npos) << out;
}

// The conceptual groundwater of a single link of four nodes: each node
// takes a quarter.
TEST_F(ChannelSetup, GroundwaterWeightsOfASingleLinkSumToOne) {
  files_["y.chn"] =
      "WADRO_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 1\nMAXNODES 5\nCONNECT 1 0 0\n"
      "LINK 1\nTRAPEZOID\nNODES 5\nDX 10\nMANNINGS_N 0.03\nNODE 1\nELEV 110.5\nXSEC\nBOTTOM_WIDTH 2\nSIDE_SLOPE 1\n"
      "NODE 2\nELEV 109.5\nNODE 3\nELEV 108.5\nNODE 4\nELEV 107.5\nNODE 5\nELEV 106.5\n";
  files_["y.gst"] = stream_cells({{1, 1}, {1, 2}, {1, 3}, {1, 4}});
  conceptual_groundwater(*m_, 4);
  const std::string out = set_up();
  ASSERT_EQ(global_error.fatal, 0) << out;
  for (int s = 1; s <= 4; ++s) EXPECT_NEAR(m_->gst_cgw_weight[s][1], 0.25, 1e-14) << s;
  EXPECT_NE(out.find("4  link  1 area   400.00 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("CGW Weights: 1.000000\n"), std::string::npos) << out;
}

// Groundwater weights that do not sum to one are a warning: the set-up goes
// on. In the Y network link 1 and the outlet link both take their own area.
TEST_F(ChannelSetup, GroundwaterWeightsNotSummingToOneWarn) {
  conceptual_groundwater(*m_, 12);
  const std::string out = set_up();
  EXPECT_EQ(global_error.fatal, 0) << out;
  EXPECT_NE(out.find("Summation of the cgw weights is not equal to 1.0.\n"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists("short_links.out"));  // the set-up went on to its end
}

// A lake of one node (cells 1 and 2, standing 0.5 m over cell 2) above a
// trapezoid: the lakes' first volume, the groundwater boundary types as the
// lakes left them, the lake seepage array, and a groundwater weight for the
// lake's single node.
TEST_F(ChannelSetup, LakesKeepTheirStartAndTakeGroundwater) {
  lake_above_trapezoid();
  m_->gw_on = 1;
  m_->gwbound.assign(13, 4);
  m_->lake_source.assign(13, 3.0);  // made by the grid allocation: kept
  conceptual_groundwater(*m_, 4);
  const std::string out = set_up();
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(m_->lake_gw_on, 1);
  EXPECT_DOUBLE_EQ(m_->vol_lakes_init, 50.0);
  EXPECT_EQ(m_->og_gwbound_type[1], 4);
  EXPECT_EQ(m_->og_gwbound_type[2], 7);  // a lake cell losing to groundwater
  EXPECT_DOUBLE_EQ(m_->lake_source[5], 3.0);
  // The lake: its own area (200 m2 of the largest 400) on its one node, for
  // each of its two pairs; the trapezoid adds 200 m2 over two nodes.
  EXPECT_DOUBLE_EQ(m_->gst_cgw_weight[1][1], 0.5);
  EXPECT_DOUBLE_EQ(m_->gst_cgw_weight[2][1], 0.5);
  EXPECT_DOUBLE_EQ(m_->gst_cgw_weight[3][1], 0.25);
  EXPECT_NE(out.find("CGW Weights: 1.500000\n"), std::string::npos) << out;
}

// Stream losses and lake seepage without the saturated groundwater model:
// the set-up sizes the nodes' and cells' exchange arrays; the groundwater
// set-up that follows keeps them and what they hold.
TEST_F(ChannelSetup, BedExchangeArraysWithoutGroundwater) {
  lake_above_trapezoid();
  m_->stream_loss_on = 1;
  const std::string out = set_up();
  ASSERT_EQ(global_error.fatal, 0) << out;
  ASSERT_EQ(m_->lake_gw_on, 1);
  EXPECT_EQ(m_->qriv.rows(), m_->nodes_dim);
  EXPECT_EQ(m_->gst_qriv.rows(), 4);
  for (const std::vector<double>* v : {&m_->gw_chan_exchange, &m_->lake_gw_rate, &m_->lake_source})
    EXPECT_EQ(v->size(), 13u);
  m_->gw_chan_exchange[5] = 2.0;
  m_->lake_source[1] = -1.0;
  m_->gw_on = 1;
  prepare_groundwater(*m_);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_EQ(m_->gw_chan_exchange.size(), 13u);
  EXPECT_DOUBLE_EQ(m_->gw_chan_exchange[5], 2.0);
  EXPECT_DOUBLE_EQ(m_->lake_source[1], -1.0);
}

// Channel sediment: the bed sand of an erodible trapezoid is
// (1 - porosity) x erosion depth x bottom width x cell size at every node.
TEST_F(ChannelSetup, ErodibleTrapezoidStartsWithItsBedSand) {
  std::string text = y_network;
  text.replace(text.find("LINK 4\nTRAPEZOID\n"), 17, "LINK 4\nTRAPEZOID_ERODE\n");
  text.replace(text.find("BOTTOM_WIDTH 3\n"), 15, "BOTTOM_WIDTH 3\nMAX_EROSION 0.5\n");
  files_["y.chn"] = text;
  m_->chan_sed_requested = 1;
  m_->sed.num_sed_classes = 2;
  m_->run_params.sed_porosity = 0.4;
  const std::string out = set_up();
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(m_->chan_sed_on, 1);
  for (int j = 1; j <= 5; ++j) {
    EXPECT_NEAR(m_->ch_sand_vol[j][4][0], 0.6 * 0.5 * 3.0 * 10.0, 1e-12) << j;
    EXPECT_NEAR(m_->ch_sand_vol[j][4][1], 0.6 * 0.5 * 3.0 * 10.0, 1e-12) << j;
    EXPECT_DOUBLE_EQ(m_->ch_sand_vol[j][4][2], 0.0);
    EXPECT_DOUBLE_EQ(m_->new_bel[j][4], m_->bel[j][4]);
    EXPECT_DOUBLE_EQ(m_->org_bel[j][4], m_->bel[j][4]);
  }
  EXPECT_DOUBLE_EQ(m_->ch_sand_vol[1][1][0], 0.0);  // link 1 is not erodible
  EXPECT_DOUBLE_EQ(m_->new_bel[1][1], 0.0);
  EXPECT_NEAR(m_->chan_sand_init_total, 5 * 9.0, 1e-9);
  EXPECT_EQ(m_->qlat_sed.planes(), m_->nodes_dim);
}

// An erodible break-point node: the sand of its section's full width down
// to the erosion depth below its lowest point, less the section's area. The
// V section is 10 m wide and 10 m deep (area 50 m2), 30 m between nodes.
TEST_F(ChannelSetup, ErodibleBreakPointStartsWithItsBedSand) {
  files_.erase("y.gst");
  const std::string v_section = "NPAIRS 3\nNUM_INTERP 10\nX1 0 10\nX1 5 0\nX1 10 10\nMAX_EROSION 0.5\n";
  files_["y.chn"] =
      "WADRO_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 1\nMAXNODES 3\nCONNECT 1 0 0\n"
      "LINK 1\nBREAKPOINT_ERODE\nNODES 3\nDX 30\nMANNINGS_N 0.03\nNODE 1\nELEV 110\n" +
      v_section + "NODE 2\nELEV 109\nMAX_EROSION 0.5\nNODE 3\nELEV 108\n";
  m_->chan_sed_requested = 1;
  m_->sed.num_sed_classes = 1;
  m_->run_params.sed_porosity = 0.4;
  const std::string out = set_up();
  ASSERT_EQ(global_error.fatal, 0) << out;
  const double sand = 0.6 * (10.0 * (10.0 + 0.5) * 30.0 - 50.0 * 30.0);
  for (int j = 1; j <= 2; ++j) {
    EXPECT_NEAR(m_->ch_sand_vol[j][1][0], sand, 1e-9) << j;
    EXPECT_NEAR(m_->ch_sand_vol0[1][j], sand, 1e-9) << j;
  }
  EXPECT_NEAR(m_->chan_sand_init_total, 2 * sand, 1e-9);
}

// Channel constituents: decay per second, dispersion everywhere, the first
// concentration where the hotstart gave water.
TEST_F(ChannelSetup, ConstituentsStartFromTheProjectValues) {
  files_["hot.dht"] = hotstart;
  m_->chan_con_trans = 1;
  m_->num_contam = 1;
  m_->chan_decay_coef_card = 8.64;
  m_->chan_disp_coef = 2.0;
  m_->init_chan_conc = 5.0;
  const std::string out = set_up();
  ASSERT_EQ(global_error.fatal, 0) << out;
  const int wet = 1 + 4 * m_->nodes_dim;  // node 1 of link 4: area 2.75
  const int dry = 2 + 4 * m_->nodes_dim;
  EXPECT_DOUBLE_EQ(m_->chan_decay_coef[1][wet], 1e-4);
  EXPECT_DOUBLE_EQ(m_->chan_disp_table[1][dry], 2.0);
  EXPECT_DOUBLE_EQ(m_->chan_conc_table[1][wet], 5.0);
  EXPECT_DOUBLE_EQ(m_->chan_conc_table[1][dry], 0.0);
  EXPECT_DOUBLE_EQ(m_->chan_decay_coef[1][1 + 3 * m_->nodes_dim], 0.0);  // the weir link
  EXPECT_EQ(m_->qriv.rows(), m_->nodes_dim);                             // constituents need the stream exchange
}

// The lakes start at the project's concentration too, except in the
// nutrients' soil-only entries (type 3), which have no water column: a lake
// or channel given a mass of one could never lose it.
TEST_F(ChannelSetup, SoilOnlyConstituentsStartWithNoLakeOrChannelMass) {
  lake_above_trapezoid();
  files_["hot.dht"] = "1 2 109.5 1.25\n2 2 108.5 1.25\n3 2 107.5 1.25\n";  // the trapezoid 0.5 m deep
  m_->chan_con_trans = 1;
  m_->num_contam = 2;
  m_->constituent_type.grow_fill(1, 1);
  m_->constituent_type.grow_fill(1, 3);
  m_->init_chan_conc = 5.0;
  const std::string out = set_up();
  ASSERT_EQ(global_error.fatal, 0) << out;
  ASSERT_GE(m_->lake_mass.rows(), 2);
  EXPECT_DOUBLE_EQ(m_->lake_conc[1][1], 5.0);
  EXPECT_DOUBLE_EQ(m_->lake_mass[1][1], 5.0 * m_->vol_lakes_init);
  EXPECT_DOUBLE_EQ(m_->lake_conc[2][1], 0.0);
  EXPECT_DOUBLE_EQ(m_->lake_mass[2][1], 0.0);
  const int wet = 1 + 2 * m_->nodes_dim;  // node 1 of link 2
  EXPECT_DOUBLE_EQ(m_->chan_conc_table[1][wet], 5.0);
  EXPECT_DOUBLE_EQ(m_->chan_conc_table[2][wet], 0.0);
}

using project_files = std::map<std::string, std::string>;

struct bad_input {
  const char* what;
  std::function<void(model&, project_files&)> prepare;
  std::string message;  // a part of what is printed
};
void PrintTo(const bad_input& c, std::ostream* os) { *os << c.what; }

class BadChannelSetup : public ChannelSetup, public testing::WithParamInterface<bad_input> {};

TEST_P(BadChannelSetup, StopsWithItsMessage) {
  const bad_input& c = GetParam();
  c.prepare(*m_, files_);
  const std::string out = set_up();
  EXPECT_EQ(global_error.fatal, 1) << c.what << "\n" << out;
  EXPECT_NE(out.find(c.message), std::string::npos) << c.what << "\n" << out;
  EXPECT_FALSE(std::filesystem::exists("short_links.out")) << c.what;
}

void sacramento_on(model& m, double index) {
  m.sacramento_on = 1;
  m.topo_index_on = 1;
  m.topo_dex.assign(13, index);
}

// Prepares a hydrograph location list of the given text.
std::function<void(model&, project_files&)> hydrograph_list(std::string text) {
  return [text](model& m, project_files&) {
    m.in_hyd_location_on = 1;
    list_file(m.hyd_input_location_file, m.in_hyd_location, "hyd.loc", text);
  };
}

// The Y network with the node spacing of link 2 given as text.
std::string with_link2_spacing(const char* dx) {
  std::string text = y_network;
  text.replace(text.find("NODES 2\nDX 10\n"), 14, format_text("NODES 2\nDX %s\n", dx));
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadChannelSetup,
    testing::Values(
        bad_input{"hydrograph list with count 3 and two entries", hydrograph_list("3\n4 1\n4 5\n      \n"),
                  "End of file reached in file hyd.loc, exiting\n"},
        bad_input{"hydrograph list announcing more than its file holds", hydrograph_list("3\n4 1\n4 5\n"),
                  "hyd.loc announces 3 entries, more than the rest of the file holds.\n"},
        bad_input{"hydrograph list naming a node past its link", hydrograph_list("1\n2 2\n"),
                  "Entry 1 of file hyd.loc names link 2, node 2, which is not a node of the channel network"},
        bad_input{"hydrograph list with a word for a number", hydrograph_list("1\n4 one\n"),
                  "Line 2 of file hyd.loc holds \"one\", not a whole number, exiting\n"},
        bad_input{"hydrograph list with a decimal comma", hydrograph_list("1\n4,5 1\n"),
                  "Line 2 of file hyd.loc holds the number \"1\" after the 1 entries the list gives (a decimal comma, "
                  "as in 0,30, is no decimal point: write 0.30), exiting\n"},
        bad_input{"cell list outside the grid",
                  [](model& m, project_files&) {
                    m.in_celldepdis_location_on = 1;
                    list_file(m.celldepdis_location_file, m.in_celldepdis_location, "cells.loc", "1\n2 3\n");
                  },
                  "Entry 1 of file cells.loc names row 2, column 3, outside the grid"},
        bad_input{"hotstart shorter than the nodes",
                  [](model&, project_files& files) { files["hot.dht"] = "1 1 110.5\n2 1 109.4\n"; },
                  "End of file reached in file hot.dht, exiting\n"},
        bad_input{"hotstart line without a stage", [](model&, project_files& files) { files["hot.dht"] = "1 1\n"; },
                  "Line 1 of file hot.dht is not \"node link stage [area]\" with numbers, exiting\n"},
        bad_input{"hotstart stage of 1e308",
                  [](model&, project_files& files) { files["hot.dht"] = "1 1 110.5\n2 1 1e308\n"; },
                  "Line 2 of file hot.dht gives link 1, node 2 the stage 1e308, outside -900.00 to 1111.00 m (within "
                  "1000 m of the ground of the elevation grid), exiting\n"},
        bad_input{"hotstart stage with a decimal comma",
                  [](model&, project_files& files) { files["hot.dht"] = "1 1 110,5\n"; },
                  "Line 1 of file hot.dht holds \"110,5\" (a decimal comma, as in 0,30, is no decimal point: write "
                  "0.30), exiting\n"},
        bad_input{"hotstart with a number after the area",
                  [](model&, project_files& files) { files["hot.dht"] = "1 1 110.5 2 5\n"; },
                  "Line 1 of file hot.dht holds the number \"5\" after \"node link stage area\""},
        bad_input{"hotstart with a negative flow area",
                  [](model&, project_files& files) { files["hot.dht"] = "1 1 110.5 -2\n"; },
                  "Line 1 of file hot.dht gives link 1, node 1 the negative flow area -2, exiting\n"},
        bad_input{"node spacing 0.00005 with the grid-stream file",
                  [](model&, project_files& files) { files["y.chn"] = with_link2_spacing("0.00005"); },
                  "\nYour channel node spacing is 0.000050 in link 2\n"
                  "You must specify a realistic value.  Program terminated.\n"},
        bad_input{"topographic indices summing to 0", [](model& m, project_files&) { sacramento_on(m, 0.0); },
                  "Problem, sum of the topographic indices in all channel-containing grids is <=0.0\n"
                  "Program terminated\n"},
        bad_input{"topographic indices summing to 0 without the grid-stream file",
                  [](model& m, project_files& files) {
                    files.erase("y.gst");
                    sacramento_on(m, 0.0);
                    m.con_link.assign(13, 1);
                  },
                  "Problem, sum of the topographic indices in all channel-containing grids is <=0.0\n"},
        bad_input{"Sacramento weights of a grid-stream file without TOPO_INDEX",
                  [](model& m, project_files&) {
                    sacramento_on(m, 1.0);
                    m.topo_index_on = 0;
                  },
                  "TOPO_INDEX card is needed"}),
    [](const testing::TestParamInfo<bad_input>& info) {
      std::string name;
      for (const char* p = info.param.what; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// Each pump draws from the stream cell of its node: cell 9 alone lists
// link 4 node 2; of two cells that list link 1 node 1 the one with the
// larger fraction wins, the first on a tie. The card's integers stay as read.
TEST_F(ChannelSetup, PumpsDrawFromTheStreamCellOfTheirNode) {
  std::string text = y_network;
  text.replace(text.find("NODE 2\nELEV 102.5\n"), 18, "NODE 2\nELEV 102.5\nPUMPTO 3 5 TS release\n");
  text.replace(text.find("XSEC\nBOTTOM_WIDTH 2\n"), 20, "XSEC\nBOTTOM_WIDTH 2\nPUMPTO 7 8 TS release\n");
  files_["y.chn"] = text;
  struct shares {
    const char* cell1;
    const char* cell2;
    int expected;
  };
  for (const shares& c : {shares{"LINKNODE 1 1 0.5", "LINKNODE 1 1 0.5", 1},
                          shares{"LINKNODE 1 1 0.4", "LINKNODE 1 1 0.6", 2},
                          shares{"LINKNODE 1 1 0.6", "LINKNODE 1 1 0.4", 1}}) {
    SCOPED_TRACE(std::string(c.cell1) + ", " + c.cell2);
    global_error = error_record{};
    m_ = setup_strip();
    new_time_series(m_->series)->name = "release";
    std::string gst = one_to_one_cell_text();  // cells 1 and 2 both list link 1 node 1
    gst.replace(gst.find("LINKNODE 1 1 1.0"), 16, c.cell1);
    gst.replace(gst.find("LINKNODE 1 2 1.0"), 16, c.cell2);
    files_["y.gst"] = gst;
    const std::string out = set_up();
    ASSERT_EQ(global_error.fatal, 0) << out;
    ASSERT_EQ(m_->pump_list.size(), 2u);
    const pump_record& outlet_pump = *m_->pump_list[1];  // in file order
    EXPECT_EQ(outlet_pump.pump_link, 4);
    EXPECT_EQ(outlet_pump.pump_node, 2);
    EXPECT_EQ(outlet_pump.pump_cell, 9);
    EXPECT_EQ(outlet_pump.pump_value1, 3);
    EXPECT_EQ(outlet_pump.pump_value2, 1);  // a plain trapezoid link
    EXPECT_EQ(m_->stream_pumps[2][4], &outlet_pump);
    const pump_record& head_pump = *m_->pump_list[0];
    EXPECT_EQ(head_pump.pump_node, 1);
    EXPECT_EQ(head_pump.pump_cell, c.expected);
    EXPECT_TRUE(covers(m_->pump_inflow, m_->nodes_dim, m_->num_links));
    EXPECT_EQ(out.find("PUMPTO"), std::string::npos) << out;  // no warning any more
  }
}

// A pump the reader or the set-up cannot tie to a series (of exactly the
// name given), a cell or a channel node stops the run with a message naming
// its link and node.
TEST_F(ChannelSetup, PumpsWithoutCellSeriesOrChannelNodeAreRefused) {
  struct pump_refusal {
    const char* after;  // the card goes after this text of the network
    const char* card;
    bool grid_stream;
    const char* message;
  };
  const std::vector<pump_refusal> cases = {
      {"NODE 6\nELEV 96.5\n", "PUMPTO 1 1 TS release\n", true,
       "Error in the channel input file y.chn: the pump (PUMPTO) at link 4 node 6 draws from the stream cell of its "
       "node, but no cell of the grid-stream file lists link 4 node 6.\n"},
      {"NODE 2\nELEV 102.5\n", "PUMPTO 1 1 TS release\n", false,
       "Error in the channel input file y.chn: the pump (PUMPTO) at link 4 node 2 draws from the stream cell of its "
       "node, but the run has no grid-stream file (NON_ORTHO_CHANNELS and STREAM_CELL) to name that cell.\n"},
      {"NODE 2\nELEV 102.5\n", "PUMPTO 1 1 ELEV sump\n", true,
       "Error: channel file y.chn (card CHANNEL_INPUT), line 65: PUMPTO of node 2 of link 4 takes its rate from the "
       "elevation series \"sump\", which ELEV_SERIES_FILE does not give (a series is named by its whole name).\n"},
      {"NODE 2\nELEV 102.5\n", "PUMPTO 1 1 TS\n", true,
       "Error: channel file y.chn (card CHANNEL_INPUT), line 65: PUMPTO of node 2 of link 4 names no time series for "
       "its rate.\n"},
      {"NODE 2\nELEV 102.5\n", "PUMPTO 1 1 TS releas\n", true,
       "PUMPTO of node 2 of link 4 takes its rate from the time series \"releas\", which TIME_SERIES_FILE does not "
       "give (a series is named by its whole name).\n"},
      {"NODE 1\nELEV 105\n", "PUMPTO 1 1 TS release\n", true,
       "Error in the channel input file y.chn: the pump (PUMPTO) at link 3 node 1 stands on a structure link; a pump "
       "delivers into a node of a channel link (trapezoid or break-point).\n"},
  };
  for (const pump_refusal& c : cases) {
    SCOPED_TRACE(c.card);
    global_error = error_record{};
    m_ = setup_strip();
    new_time_series(m_->series)->name = "release";
    std::string text = y_network;
    const std::size_t at = text.find(c.after);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + std::string(c.after).size(), c.card);
    files_["y.chn"] = text;
    if (c.grid_stream)
      files_["y.gst"] = one_to_one_cell_text();
    else
      files_.erase("y.gst");
    const std::string out = set_up();
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

// Node spacing: 0.0001 m is the least a grid-stream network accepts.
TEST_F(ChannelSetup, NodeSpacingOfATenthOfAMillimetrePasses) {
  files_["y.chn"] = with_link2_spacing("0.0001");
  const std::string out = set_up();
  EXPECT_EQ(global_error.fatal, 0) << out;
}

// Superjunctions of inlet type 999 discharge into the channel node their
// link and node name; a 0 stops the set-up with the lines of the outlet.
TEST_F(ChannelSetup, SuperlinkOutletsFindTheirChannelNodes) {
  set_up();
  ASSERT_EQ(global_error.fatal, 0);
  auto superlinks = [&](int link, int node) {
    global_error = error_record{};
    m_->num_superjunctions = 2;
    m_->inlet_type.reset(0, 2);
    m_->inlet_type[0][1] = 1;
    m_->inlet_type[0][2] = 999;
    m_->superjunct_i = {0, 1, link};
    m_->superjunct_j = {0, 1, node};
    return stdout_of([&] { link_superlink_outlets(*m_); });
  };
  superlinks(4, 5);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_EQ(m_->superlink_chan_con_link[2], 4);
  EXPECT_EQ(m_->superlink_chan_con_node[2], 5);
  EXPECT_EQ(m_->superlink_chan_con_link[1], 0);

  struct outlet {
    int link, node;
    std::string lines;
  };
  const std::string advice =
      "Check your superlink input file to insure that superlink outlets\nterminate on stream arcs.\n";
  for (const outlet& o :
       {outlet{4, 0, "Superlink outlet channel node not found, at superjunction 2\n" + advice},
        outlet{0, 5, "Superlink outlet channel link not found, at superjunction 2\n" + advice},
        outlet{0, 0,
               "Superlink outlet channel node not found, at superjunction 2\n"
               "Superlink outlet channel link not found, at superjunction 2\n" +
                   advice},
        outlet{4, 6, "Superlink outlet at superjunction 2 discharges into link 4, node 6, which is not a node"}}) {
    const std::string out = superlinks(o.link, o.node);
    EXPECT_EQ(global_error.fatal, 1) << out;
    EXPECT_EQ(global_error.code, 4000);
    EXPECT_NE(out.find(o.lines), std::string::npos) << out;
  }

  // A lake or structure link routes no outfall water into its nodes.
  for (const auto& [bit, kind] : {std::pair{link_lake, "a lake link"}, std::pair{link_structure, "a structure link"}}) {
    const int saved = m_->ltype[4];
    m_->ltype[4] |= bit;
    const std::string out = superlinks(4, 5);
    m_->ltype[4] = saved;
    EXPECT_EQ(global_error.fatal, 1) << out;
    EXPECT_NE(out.find(std::string("discharges into node 5 of link 4, ") + kind), std::string::npos) << out;
  }

  // The superjunction output list read with the channels names one of the
  // network's superjunctions.
  m_->superlink_junc_location = "sjunc.loc";
  m_->num_sjunc_outputs = 1;
  m_->sjunc = {0, 3};
  const std::string out = superlinks(4, 5);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Entry 1 of file sjunc.loc names superjunction 3; the superlink network has 2, exiting\n"),
            std::string::npos)
      << out;
}

// The start-up over the Y network: the hotstart stages stand, the outlet
// takes the head boundary and the first channel volume is the sections'
// areas over their spacing.
TEST(ChannelStartUp, HotstartAndHeadBoundaryOnTheYNetwork) {
  temp_dir dir(true);
  const std::string header = "north: 10.0\nsouth: 0.0\neast: 120.0\nwest: 0.0\nrows: 1\ncols: 12\n";
  write_file("mask.asc", header + "1 1 1 1 1 1 1 1 1 1 1 1\n");
  write_file("elevation.asc", header + "111 110 109 108 107 106 105 104 103 102 101 100\n");
  write_file("y.chn", y_network);
  write_file("y.gst", one_to_one_cell_text());
  write_file("hot.dht", hotstart);
  write_file("hot.qht", "");  // the discharge hotstart is opened with it, not read here
  write_file("y.prj",
             "WADROPROJECT\nWATERSHED_MASK mask.asc\nELEVATION elevation.asc\nSUMMARY y.sum\nOUTLET_HYDRO y.otl\n"
             "GRIDSIZE 10.0\nROWS 1\nCOLS 12\nTOT_TIME 10\nTIMESTEP 10.0\nHYD_FREQ 5\nMAP_FREQ 10\nOUTROW 1\n"
             "OUTCOL 12\nOUTSLOPE 0.01\nMANNING_N 0.05\nPRECIP_UNIF\nRAIN_INTENSITY 1.0\nRAIN_DURATION 10\n"
             "START_DATE 2004 7 15\nSTART_TIME 13 30\nCHAN_EXPLIC\nCHANNEL_INPUT y.chn\nSTREAM_CELL y.gst\n"
             "YES_NON_ORTHO\nREAD_CHAN_HOTSTART hot\nHEAD_BOUND\nBOUND_DEPTH 1.0\n");
  global_error = error_record{};
  run_request request;
  request.project_path = "y.prj";
  simulation_run run(std::move(request));
  bool started = false;
  const std::string console = stdout_of([&] { started = run.open() && run.start(); });
  ASSERT_TRUE(started) << console;
  const model& m = *run.state();
  EXPECT_DOUBLE_EQ(m.yp[1][1], 110.5);
  EXPECT_DOUBLE_EQ(m.yp[3][4], 103.0);
  EXPECT_DOUBLE_EQ(m.yp[5][4], 97.0 + 1.0);  // the outlet: bed + BOUND_DEPTH
  // Link 1 (b 2, z 1): depths 0.5 to 0.2; link 4 (b 3, z 2): 0.5 m at four
  // nodes and 1 m at the outlet; 10 m between nodes.
  const double link1 = 0.5 * 2.5 + 0.4 * 2.4 + 0.3 * 2.3 + 0.2 * 2.2;
  const double link4 = 4 * 0.5 * 4.0 + 1.0 * 5.0;
  EXPECT_NEAR(m.area[1][4], 2.0, 1e-12);  // recomputed from the stage
  EXPECT_NEAR(m.vol_channel_init, (link1 + link4) * 10.0, 1e-9);
  run.close();
}

}  // namespace
