/*
 * Tests of the channel reader: each test writes small card files, runs the reader on a six-cell
 * model and checks the arrays it filled or the message it printed. The shared fixture supplies the
 * model, the working directory and the captured console text, and clears the global error record
 * around each test. A table of faulty inputs drives one parameterised test, while separate tests
 * cover lakes, structures, point sources, break-point sections and the first channel volume.
 * Errors go to one process-wide record, so a second read within a test needs a fresh model and a
 * cleared record first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "channel/channel_input.h"
#include "channel/channel_setup.h"
#include "channel/ex_section.h"
#include "channel/elevation_series.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "input/grid_map.h"
#include "run/model.h"
#include "run/setup_steps.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// A strip of 1 x 6 cells of 10 m, every cell active, the ground falling
// from 105 m to 100 m.
std::unique_ptr<model> strip() {
  // Cells are numbered from 1 along the single row. The mask holds that number and elev is indexed
  // by it, so both must use the same c: cell 1 gets 105 m and cell 6 gets 100 m. The lake tests
  // and the elevation range in the error table depend on these heights.
  auto m = std::make_unique<model>();
  m->rows = m->grid_rows = 1;
  m->cols = m->grid_cols = 6;
  m->num_cells = 6;
  m->grid_size = 10.0;
  m->mask.assign(mask_elements(1, 6), 0);
  // One entry more than there are cells, because entry 0 is not a cell.
  m->elev.assign(7, 0.0);
  for (int c = 1; c <= 6; ++c) {
    m->mask[mask_index(1, c, 6)] = c;
    m->elev[static_cast<std::size_t>(c)] = 106.0 - c;
  }
  return m;
}

// Two headwater trapezoids flowing into a third, with mixed-case words and
// a comma between values.
const char* const three_links =
    "WADRO_CHAN file of the test network\n"
    "ALPHA 1.0\nBeta 0.6\ntheta 0.7\nLinks 3\nMAXNODES 10\n"
    "CONNECT 1 3 0\nconnect 2 3 0\nCONNECT 3 0 2 1 2\n"
    "LINK 1\nTRAPEZOID\nNODES 3\nDX 30\nMANNINGS_N 0.03\n"
    "NODE 1\nELEV 100\nXSEC\nBOTTOM_WIDTH 2\nSIDE_SLOPE 1.5\nBANKFULL_DEPTH 1\nX_Y 10.0,20.0\n"
    "NODE 2\nELEV 99\nNODE 3\nELEV 98\n"
    "link 2\ntrapezoid\nnodes 3\ndx 30\nmannings_n 0.04\n"
    "node 1\nelev 101\nnode 2\nelev 99\nxsec\nbottom_width 3\nside_slope 2\nnode 3\nelev 97\n"
    "Link 3\nTrapezoid_Erode\nNodes 3\nDx 30\nMannings_N 0.035\nMax_Erosion 0.5\n"
    "Node 1\nElev 96\nXsec\nBottom_Width 4\nSide_Slope 1\nMax_Erosion 0.25\nNode 2\nElev 95\nNode 3\nElev 94\n";

// One stream cell for each grid cell, in column order: cells 1 and 2 on link 1, 3 and 4 on link 2,
// 5 and 6 on link 3. The pairs stop at node 2 because a link with NODES 3 has two computational
// nodes; the third is only the end of the last one.
const char* const one_to_one_cells =
    "GRIDSTREAMFILE\nSTREAMCELLS 6\n"
    "CELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\nCELLIJ 1 2\nNUMNODES 1\nLINKNODE 1 2 1.0\n"
    "CELLIJ 1 3\nNUMNODES 1\nLINKNODE 2 1 1.0\nCELLIJ 1 4\nNUMNODES 1\nLINKNODE 2 2 1.0\n"
    "CELLIJ 1 5\nNUMNODES 1\nLINKNODE 3 1 1.0\nCELLIJ 1 6\nNUMNODES 1\nLINKNODE 3 2 1.0\n";

// Fixture that gives each test a fresh strip model and runs the reader through read(). Tests that
// need series, groundwater or other switches set them on m_ before calling read(), since the
// reader works on that same model. A test that reads twice calls renew() in between.
class ChannelInput : public testing::Test {
 protected:
  // The error record outlives a test, so it is cleared on both sides: a fatal error left by an
  // error test would otherwise fail the next test that expects fatal to be 0.
  ChannelInput() : dir_(true), m_(strip()) { global_error = error_record{}; }
  ~ChannelInput() override { global_error = error_record{}; }

  // Reads the channel file (and a grid-stream file when given); returns
  // what it printed.
  std::string read(const std::string& channel, const std::string& cells = "") {
    // The same file name is used on each read, and the error messages quote it, so renaming it
    // here means changing the expected texts as well.
    write_file("chan.chn", channel);
    // EXPECT rather than ASSERT, because a googletest ASSERT may only be used in a function
    // returning void, and this one returns the captured text.
    EXPECT_TRUE(file_open(m_->channel_input_file, "chan.chn", "r"));
    if (!cells.empty()) {
      // Without a grid-stream text the switch non_ortho_on keeps the model's own value and no
      // second file is opened, so tests of the channel cards alone need no stream cells.
      write_file("cells.gst", cells);
      EXPECT_TRUE(file_open(m_->stream_cell_file, "cells.gst", "r"));
      m_->non_ortho_on = 1;
    }
    // The reader's return value goes to result_ through the capture by reference, while the
    // printed text is returned. Tests can then check both from one call.
    return stdout_of([&] { result_ = read_chan_input(*m_); });
  }
  // A fresh strip for the next read of the same test.
  void renew() {
    // The model is replaced as a whole, so links, series and warnings from the earlier read cannot
    // reach the next one. Switches and series set on the old model are lost too and must be set
    // again if needed. result_ keeps its old value until the next read.
    m_ = strip();
    global_error = error_record{};
  }

  // Declared before m_, so it is destroyed after it: the model goes first, while the directory
  // object still exists.
  temp_dir dir_;
  std::unique_ptr<model> m_;
  // Starts at -1, which differs from both results the tests expect: 0 without an MLAKE card and 1
  // with one.
  int result_ = -1;
};

// Reads a complete valid network and checks the printed summary word for word, then samples the
// arrays. The cards mix upper, lower and capitalised spelling, so a case-sensitive comparison of
// card names would fail here.
TEST_F(ChannelInput, ThreeLinkNetworkIsReadWhole) {
  const std::string out = read(three_links, one_to_one_cells);
  // A fatal error ends the test at once, because the array checks below index into storage that a
  // stopped reader may not have sized.
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(result_, 0);  // no MLAKE card
  EXPECT_EQ(out,
            "\n\nChannel input data:\n"
            "  max. number of u.s. dependencies:      2\n"
            "  number of trapezoidal links:           3\n"
            "    num w/ subsurface attribute:           0\n"
            "    num w/ erodible attribute:             1\n"
            "  number of breakpoint links:            0\n"
            "    num w/ subsurface attribute:           0\n"
            "    num w/ erodible attribute:             0\n"
            "    max number of xsec in any bp link:     0\n"
            "    max number of xsec pairs:              0\n"
            "  number of lake links:                  0\n"
            "  number of hydraulic structure links:   0\n"
            "    total no. of hydr. structure elements: 0\n"
            "  number of groundwater links:           0\n"
            "Finished reading non-orthogonal channel information from gst file.\n");
  const model& m = *m_;
  EXPECT_DOUBLE_EQ(m.alpha, 1.0);
  EXPECT_DOUBLE_EQ(m.beta, 0.6);
  EXPECT_DOUBLE_EQ(m.theta, 0.7);
  // Links and nodes are numbered from 1, so each dimension is one above its card: LINKS 3 gives 4
  // and MAXNODES 10 gives 11. Their product is linknode_size, 4 x 11 = 44.
  EXPECT_EQ(m.links_dim, 4);
  EXPECT_EQ(m.nodes_dim, 11);
  EXPECT_EQ(m.linknode_size, 44);
  EXPECT_EQ(m.bel.rows(), 11);  // MAXNODES + 2 rows
  EXPECT_EQ(m.bel.cols(), 4);   // LINKS + 2 columns
  // Connectivity.
  EXPECT_EQ(m.dslink[1], 3);
  EXPECT_EQ(m.dslink[2], 3);
  EXPECT_EQ(m.dslink[3], 0);
  // CONNECT 3 0 2 1 2 reads as link 3, downstream 0 (the outlet), two upstream links, namely 1 and
  // 2. The list is stored from index 1 in the order of the card.
  EXPECT_EQ(m.ndep[3], 2);
  EXPECT_EQ(m.uslinks[3][1], 1);
  EXPECT_EQ(m.uslinks[3][2], 2);
  // Types, nodes, 1/n and positions.
  EXPECT_EQ(m.ltype[1], link_trapezoid);
  // The type is a set of bits: Trapezoid_Erode gives the trapezoid bit plus the erodible one, so
  // code that tests for a plain trapezoid has to mask rather than compare.
  EXPECT_EQ(m.ltype[3], link_trapezoid | link_erodible);
  // NODES 3 counts node ends and is kept in nx1, while nx holds the computational nodes between
  // them, one fewer.
  EXPECT_EQ(m.nx1[1], 3);
  EXPECT_EQ(m.nx[1], 2);
  EXPECT_EQ(m.ldex[2], 2);
  // The reciprocal is stored, 1 / 0.04 = 25, which is why a roughness of 0 has to be refused on
  // reading.
  EXPECT_DOUBLE_EQ(m.inv_mannings_n[2], 25.0);
  EXPECT_DOUBLE_EQ(m.dx[3], 30.0);
  EXPECT_DOUBLE_EQ(m.lnx[1][1], 10.0);
  EXPECT_DOUBLE_EQ(m.lny[1][1], 20.0);
  // Beds between node ends, stages on the beds.
  EXPECT_DOUBLE_EQ(m.bel[1][1], 99.5);
  EXPECT_DOUBLE_EQ(m.bel[2][1], 98.5);
  // Node 2 of link 2 lies between the ends at 99 m and 97 m, so its bed is 98 m. The stage equals
  // the bed, which means the channel starts dry.
  EXPECT_DOUBLE_EQ(m.yp[2][2], 98.0);
  EXPECT_DOUBLE_EQ(m.qp[1][3], 0.0);
  // The XSEC node's trapezoid at every node of its link.
  for (int n = 1; n <= 3; ++n) {
    EXPECT_DOUBLE_EQ(m.bottom[n][1], 2.0);
    EXPECT_DOUBLE_EQ(m.sslope[n][1], 1.5);
    EXPECT_DOUBLE_EQ(m.bankfull_dep[n][1], 1.0);
    EXPECT_DOUBLE_EQ(m.bottom[n][2], 3.0);
    EXPECT_DOUBLE_EQ(m.max_eros[n][3], 0.25);  // the XSEC node's, not the link's
  }
  // Grid-stream pairs.
  EXPECT_EQ(m.num_stream_cells, 6);
  EXPECT_EQ(m.max_nodes_per_stream_cell, 1);
  // The first index is the stream cell in file order and the second the pair within it. Stream
  // cell 3 belongs to link 2, and stream cell 4 to that link's node 2.
  EXPECT_EQ(m.gst_link[3][1], 2);
  EXPECT_EQ(m.gst_node[4][1], 2);
  EXPECT_EQ(m.gst_gnum[6][1], 6);
  EXPECT_EQ(m.gst_col[5][1], 5);
  EXPECT_DOUBLE_EQ(m.gst_pct[1][1], 1.0);
}

// Checks a link with eleven node ends and two XSEC nodes. A trapezoidal link has one section for
// its whole length, so the second XSEC, at node 5, replaces the first along the entire link,
// including the nodes ahead of it.
TEST_F(ChannelInput, NodeCountsBedsAndSectionsFollowTheCards) {
  // The header word here is lower case and longer than WADRO_CHAN, and is still accepted. Node 1
  // drops 2 m while the other nodes drop 1 m, so a bed taken from the wrong pair of ends shows up.
  const std::string link =
      "wadro_channel\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 1\nMAXNODES 12\nCONNECT 1 0 0\n"
      "LINK 1\nTRAPEZOID\nNODES 11\nDX 10\nMANNINGS_N 0.03\n"
      "NODE 1\nELEV 100\nNODE 2\nELEV 98\nXSEC\nBOTTOM_WIDTH 1\nSIDE_SLOPE 1\nNODE 3\nELEV 97\nNODE 4\nELEV 96\n"
      "NODE 5\nELEV 95\nXSEC\nBOTTOM_WIDTH 4\nSIDE_SLOPE 2\nBANKFULL_DEPTH 3\nNODE 6\nELEV 94\nNODE 7\nELEV 93\n"
      "NODE 8\nELEV 92\nNODE 9\nELEV 91\nNODE 10\nELEV 90\nNODE 11\nELEV 89\n";
  read(link);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_EQ(m_->nx1[1], 11);
  EXPECT_EQ(m_->nx[1], 10);
  // og_nx1 holds the computational count, 10, and not the 11 node ends that nx1 holds.
  EXPECT_EQ(m_->og_nx1[1], 10);
  // The mean of 100 m and 98 m.
  EXPECT_DOUBLE_EQ(m_->bel[1][1], 99.0);  // the two node ends around it
  EXPECT_DOUBLE_EQ(m_->yp[1][1], 99.0);
  for (int n = 1; n <= 11; ++n) {  // the last XSEC node wins
    EXPECT_DOUBLE_EQ(m_->bottom[n][1], 4.0);
    EXPECT_DOUBLE_EQ(m_->sslope[n][1], 2.0);
    EXPECT_DOUBLE_EQ(m_->bankfull_dep[n][1], 3.0);
  }
}

// A file that is not a channel input file is refused naming it, never read
// as a network without links.
TEST_F(ChannelInput, OnlyAChannelFileIsRead) {
  // A file text that must be refused, with the message expected for it. If the message contains
  // "...", only the part before it is compared.
  struct not_a_channel_file {
    std::string text;
    std::string message;
  };
  // The binary case gives its length of 10 because the text contains zero bytes, at which a plain
  // C string would end. Its literal is split after \x7f since the E that follows would otherwise
  // be read as another hex digit. In the message, control bytes appear as question marks and the
  // word stops at the first zero byte.
  const std::vector<not_a_channel_file> cases = {
      {"links 3\nALPHA 1\n",
       "Error: channel file chan.chn (card CHANNEL_INPUT), line 1: the file begins with \"links\", not with the "
       "header word WADRO_CHAN of a channel input file.\n"},
      {"", "Error: channel file chan.chn (card CHANNEL_INPUT) is empty; a channel input file begins with the header "
           "word WADRO_CHAN.\n"},
      {std::string("\x7f""ELF\x02\x01\x01\0\0\0", 10) + "\n", "line 1: the file begins with \"?ELF???\"..."},
  };
  for (const not_a_channel_file& c : cases) {
    renew();
    const std::string out = read(c.text);
    EXPECT_EQ(global_error.fatal, 1);
    // When a message has no "...", find returns npos and substr then keeps the whole text, so the
    // full message is compared.
    EXPECT_NE(out.find(c.message.substr(0, c.message.find("..."))), std::string::npos) << out;
    // The refusal must come before the arrays are sized: an empty bel shows that no network was
    // set up.
    EXPECT_TRUE(m_->bel.empty());
  }
  // A directory named as the file.
  renew();
  // read() cannot be used here, as it would write a regular file first. Opening a directory for
  // reading succeeds, as the next assertion requires, so it is the reader that has to recognise
  // it.
  std::filesystem::create_directory("folder.chn");
  ASSERT_TRUE(file_open(m_->channel_input_file, "folder.chn", "r"));
  const std::string out = stdout_of([&] { result_ = read_chan_input(*m_); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Error: channel file folder.chn (card CHANNEL_INPUT) is a directory, not a channel input "
                     "file.\n"),
            std::string::npos)
      << out;
}

// Exactly 20 upstream links at one junction are accepted, 21 are not.
TEST_F(ChannelInput, TwentyUpstreamLinksAtOneJunction) {
  // Builds a network of upstream + 1 links in which links 1 to upstream all flow into the last
  // one. For 20, links 1 to 20 each connect to link 21, whose own card lists all twenty. The two
  // directions have to agree, or the connection check would refuse the file for another reason
  // than the limit.
  auto network = [](int upstream) {
    const int junction = upstream + 1;
    std::string text = format_text("WADRO_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS %d\nMAXNODES 2\n", junction);
    std::string list;
    for (int k = 1; k <= upstream; ++k) {
      text += format_text("CONNECT %d %d 0\n", k, junction);
      list += format_text(" %d", k);
    }
    text += format_text("CONNECT %d 0 %d%s\n", junction, upstream, list.c_str());
    // Structure links need neither roughness nor cross-sections, which keeps the text down to what
    // the junction test needs.
    for (int k = 1; k <= junction; ++k) text += format_text("LINK %d\nSTRUCTURE\n", k);
    return text;
  };
  std::string out = read(network(20));
  EXPECT_EQ(global_error.fatal, 0) << out;
  // Both the count and the last entry are checked, so an upstream list cut one short at the limit
  // would be noticed.
  EXPECT_EQ(m_->ndep[21], 20);
  EXPECT_EQ(m_->uslinks[21][20], 20);
  EXPECT_EQ(m_->nx[21], 2);  // a structure link keeps its two nodes
  renew();
  out = read(network(21));
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("in the read_chan_input subroutine was equal to 21, which is, frankly, a\n"), std::string::npos);
}

const char* const head = "WADRO_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 3\nMAXNODES 10\n";
// Links 1 and 2 flow into link 3, which flows to the outlet. Cases that test the CONNECT cards
// write their own in place of these.
const char* const connect3 = "CONNECT 1 3 0\nCONNECT 2 3 0\nCONNECT 3 0 2 1 2\n";

// One faulty input and the way it must be reported. Cases that give cells are read with a
// grid-stream file as well; the others leave it out. The members are filled by position, so a new
// one belongs at the end, with a default.
struct bad_case {
  const char* what;
  std::string channel;
  std::string message;  // a part of what is printed
  int code = 0;         // the code left standing (codes reported at once leave 0)
  std::string cells = "";
};
// Googletest finds this by argument-dependent lookup, so it must stay in the same namespace as
// bad_case. It prints the short description in place of the object's raw bytes when a case fails.
void PrintTo(const bad_case& c, std::ostream* os) { *os << c.what; }

// Adds a parameter to the fixture, so each case of the table gets its own model, directory and
// cleared error record.
class ChannelInputErrors : public ChannelInput, public testing::WithParamInterface<bad_case> {};

TEST_P(ChannelInputErrors, StopTheReaderWithTheirMessage) {
  const bad_case& c = GetParam();
  const std::string out = read(c.channel, c.cells);
  EXPECT_EQ(global_error.fatal, 1) << out;
  // Some errors are identified by the code they leave rather than by their text: 85 to 90 form
  // three pairs, a missing name and then an unknown one, for RATING_CURVE, SCHEDULED_RELEASE and
  // RULE_CURVE.
  EXPECT_EQ(global_error.code, c.code);
  EXPECT_NE(out.find(c.message), std::string::npos) << out;
}

// Returns a network with the extra cards placed inside node 1 of link 1, after its section. Link 1
// already has its roughness and XSEC and links 2 and 3 have their blocks, so the extra cards are
// the fault the reader should report.
std::string with_link1(const std::string& extra) {
  return std::string(head) + connect3 + "LINK 1\nTRAPEZOID\nNODES 3\nMANNINGS_N 0.03\nNODE 1\nXSEC\nBOTTOM_WIDTH 1\n" +
         "SIDE_SLOPE 1\n" + extra + "LINK 2\nSTRUCTURE\nLINK 3\nSTRUCTURE\n";
}

// Stops after two of the three X1 cards that NPAIRS announces. A case can therefore add a card to
// complete the table, add two to overfill it, or start the next link to leave it short.
const std::string bp_link =
    std::string(head) + connect3 +
    "LINK 1\nBREAKPOINT\nNODES 3\nMANNINGS_N 0.03\nNODE 1\nNPAIRS 3\nNUM_INTERP 10\nX1 0 10\nX1 5 0\n";

// Limits come from the shared network and strip. MAXNODES 10 allows node ends up to 11, so NODE 12
// fails. The crest range is 100 - 1000 = -900 m to 105 + 1000 = 1105 m. LINKNODE 3 3 fails
// although link 3 has three node ends, since two are computational. A comma separates values, so
// "101,5" gives INITWSE a surplus 5. In the loop case links 1 and 2 list each other consistently,
// so comparing pairs of cards finds nothing; following the links downstream does.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelInputErrors,
    testing::Values(
        bad_case{"header cut short", "WADRO_CHAN\nALPHA 1\nBETA 1\nLINKS 3\n",
                 "Premature end-of-file in the channel input file.\nThe channel input file does not contain all"},
        bad_case{"a header card with a decimal comma", "WADRO_CHAN\nALPHA 1,5\nBETA 1\nTHETA 1\nLINKS 3\nMAXNODES 10\n",
                 "line 2: ALPHA holds the number \"5\" after the values it takes (a decimal comma"},
        bad_case{"Manning n of 0", std::string(head) + connect3 + "LINK 1\nTRAPEZOID\nMANNINGS_N 0.0\n",
                 "Error encountered when reading the channel input file, link 1:\n    Manning's Roughness is 0.000\n"},
        bad_case{"LINKS 3 with 2 CONNECT cards", std::string(head) + "CONNECT 1 3 0\nCONNECT 3 0 1 1\n",
                 "Your channel input file contains 3 links, and 2 CONNECT cards\nThese two numbers must be equal."},
        bad_case{"trapezoid without XSEC",
                 std::string(head) + connect3 + "LINK 1\nTRAPEZOID\nNODES 3\nMANNINGS_N 0.03\nLINK 2\nSTRUCTURE\n",
                 "Error: Cross section parameters not found for link 1.\n"},
        bad_case{"channel link without Manning n",
                 std::string(head) + connect3 + "LINK 1\nTRAPEZOID\nNODES 3\nNODE 1\nXSEC\nBOTTOM_WIDTH 1\n",
                 "channel link 1 has no MANNINGS_N card."},
        bad_case{"no NUM_INTERP",
                 std::string(head) + connect3 +
                     "LINK 1\nBREAKPOINT\nNODES 3\nMANNINGS_N 0.03\nNODE 1\nNPAIRS 2\nX1 0 1\nX1 1 0\n",
                 "Error: the number of interpolation points has not been specifiedfor any table."},
        bad_case{"more X1 than NPAIRS", bp_link + "X1 10 10\nX1 11 11\n",
                 "\n\nError: There are more X1 cards than the NPAIRS card specifies \nfor table 1 in link 1.\n"},
        bad_case{"fewer X1 than NPAIRS", bp_link + "LINK 2\n",
                 "there are fewer X1 cards than the NPAIRS card specifies for table 1 in link 1."},
        bad_case{
            "NUMSTRUCTS not matching",
            std::string(head) + connect3 + "LINK 1\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE WEIR\nSTRUCTTYPE weir_v2\n",
            "\nThe sum of NUMSTRUCTS arguments is 1, while the total number\nof hydraulic structure element cards "
            "(e.g. WEIR, ROUND_CULVERT,\netc.) is 2.  This inconstency is intolerable."},
        bad_case{"unknown STRUCTTYPE",
                 std::string(head) + connect3 + "LINK 1\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE gate\n",
                 "STRUCTTYPE gate of link 1 is not a structure type."},
        bad_case{"RATING_CURVE without a name",
                 std::string(head) + connect3 + "LINK 1\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE RATING_CURVE\n", "", 85},
        bad_case{"RATING_CURVE unknown",
                 std::string(head) + connect3 + "LINK 1\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE RATING_CURVE dam\n", "",
                 86},
        bad_case{"SCHEDULED_RELEASE without a name",
                 std::string(head) + connect3 + "LINK 1\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE SCHEDULED_RELEASE\n", "",
                 87},
        bad_case{"SCHEDULED_RELEASE unknown",
                 std::string(head) + connect3 + "LINK 1\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE scheduled_release x\n", "",
                 88},
        bad_case{"RULE_CURVE without a name",
                 std::string(head) + connect3 + "LINK 1\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE RULE_CURVE\n", "", 89},
        bad_case{"RULE_CURVE unknown",
                 std::string(head) + connect3 + "LINK 1\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE RULE_CURVE rc\n", "", 90},
        bad_case{"LINK 9 of 3", std::string(head) + connect3 + "LINK 9\n",
                 "Error: channel file chan.chn (card CHANNEL_INPUT), line 10: LINK 9 is not a link of the network (1 "
                 "to 3).\n"},
        bad_case{"downstream link outside the network",
                 std::string(head) + "CONNECT 1 4 0\nCONNECT 2 3 0\n" + "CONNECT 3 0 2 1 2\n",
                 "CONNECT 1: the downstream link 4 is neither 0 (the outlet) nor a link from 1 to 3."},
        bad_case{"upstream list longer than its count",
                 std::string(head) + "CONNECT 1 3 0\nCONNECT 2 3 0\n" + "CONNECT 3 0 1 1 2\n",
                 "CONNECT 3 lists more upstream links than the 1 it announces."},
        bad_case{"NODE beyond MAXNODES + 1", with_link1("NODE 12\n"),
                 "NODE 12 of link 1 is not a node from 1 to MAXNODES + 1 (11)."},
        bad_case{"NODES beyond MAXNODES + 1", std::string(head) + connect3 + "LINK 1\nNODES 12\n",
                 "NODES 12 of link 1 is not a node count from 1 to MAXNODES + 1 (11)."},
        bad_case{"second grid-stream card not STREAMCELLS", three_links,
                 "The second card in the grid-stream file "
                 "must be STREAMCELLS\nFile format error, "
                 "program terminating.\n",
                 0, "GRIDSTREAMFILE\nCELLIJ 1 1\n"},
        bad_case{"STREAMCELLS 0", three_links,
                 "The number of STREAMCELLS in the grid-stream (.gst) file\nmust be greater than 0.", 0,
                 "GRIDSTREAMFILE\nSTREAMCELLS 0\n"},
        bad_case{"CELLIJ outside the grid", three_links, "CELLIJ 2 1 lies outside the grid of 1 rows and 6 columns.", 0,
                 "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 2 1\nNUMNODES 1\nLINKNODE 1 1 1\n"},
        bad_case{"LINKNODE outside the network", three_links,
                 "LINKNODE 3 3 of stream cell 1 is not a node of the channel network.", 0,
                 "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 3 3 1\n"},
        bad_case{"LINKNODE before the first CELLIJ", three_links, "a LINKNODE card comes before the first CELLIJ card.",
                 0, "GRIDSTREAMFILE\nSTREAMCELLS 1\nNUMNODES 1\nLINKNODE 1 1 1\nCELLIJ 1 1\n"},
        bad_case{"more NUMNODES than STREAMCELLS", three_links, "more NUMNODES cards than the 1 STREAMCELLS.", 0,
                 "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1\nNUMNODES 1\n"},
        bad_case{"more LINKNODE than NUMNODES", three_links,
                 "stream cell 1 has more LINKNODE cards than its NUMNODES value 1.", 0,
                 "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 0.5\nLINKNODE 1 2 0.5\n"},
        bad_case{
            "lake search cell outside the grid",
            std::string(head) + connect3 + "LINK 1\nLAKE\nNUMPTS 2\n1 1 1 9\nLINK 2\nSTRUCTURE\nLINK 3\nSTRUCTURE\n",
            "search-order cell 2 (row 1, column 9) of lake 1 is not a cell of the watershed."},
        // CONNECT cards that do not make a tree.
        bad_case{"upstream link listed twice", std::string(head) + "CONNECT 1 3 0\nCONNECT 2 3 0\nCONNECT 3 0 2 1 1\n",
                 "CONNECT 3 lists the upstream link 1 twice."},
        bad_case{"upstream link sent elsewhere",
                 std::string(head) + "CONNECT 1 3 0\nCONNECT 2 0 0\nCONNECT 3 0 2 1 2\n",
                 "Error: channel file chan.chn (card CHANNEL_INPUT): CONNECT 3 lists link 2 upstream, but CONNECT 2 "
                 "sends link 2 into the outlet (0)."},
        bad_case{"link not listed downstream", std::string(head) + "CONNECT 1 3 0\nCONNECT 2 3 0\nCONNECT 3 0 1 1\n",
                 "CONNECT 2 sends link 2 into link 3, but CONNECT 3 does not list it among its upstream links."},
        bad_case{"a loop", std::string(head) + "CONNECT 1 2 1 2\nCONNECT 2 1 1 1\nCONNECT 3 0 0\n",
                 "the links downstream of link 1 come back to link 1: the network has a loop."},
        // Link and node records.
        bad_case{"a link without a block",
                 std::string(head) + connect3 +
                     "LINK 1\nTRAPEZOID\nNODES 3\nDX 10\nMANNINGS_N 0.03\nNODE 1\nELEV 100\nXSEC\nBOTTOM_WIDTH 1\n"
                     "SIDE_SLOPE 1\nNODE 2\nELEV 99\nNODE 3\nELEV 98\nLINK 2\nSTRUCTURE\n",
                 "Error: channel file chan.chn (card CHANNEL_INPUT): link 3 has no LINK block.\n"},
        bad_case{"a NODE before the first LINK", std::string(head) + connect3 + "NODE 1\n",
                 "line 10: NODE comes before the first LINK card."},
        bad_case{"a bed thickness of 0", with_link1("GW_BED_THICKNESS 0\n"),
                 "GW_BED_THICKNESS of link 1 is 0; a bed thickness must be above 0."},
        bad_case{"an X1 station of 1e6 m", bp_link + "X1 1e6 10\n",
                 "the station of X1 card 3 of table 1 in link 1 is 1e6; a station or elevation of a cross-section lies "
                 "within 100000 m of 0."},
        // Structures and lakes.
        bad_case{
            "a crest 1e11 m high",
            std::string(head) + connect3 + "LINK 1\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE WEIR\nCREST_LOW_ELEV 1e11\n",
            "CREST_LOW_ELEV of structure element 1 of link 1 is 1e11; an elevation must lie from -900.00 to "
            "1105.00 m, within 1000 m of the ground of the elevation grid."},
        bad_case{
            "a negative culvert diameter",
            std::string(head) + connect3 + "LINK 1\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE ROUND_CULVERT\nDIAMETER -1\n",
            "DIAMETER of structure element 1 of link 1 is -1; a length must not be negative."},
        bad_case{"a lake without INITWSE",
                 std::string(head) + connect3 + "LINK 1\nLAKE\nNUMPTS 1\n1 1\nLINK 2\nSTRUCTURE\nLINK 3\nSTRUCTURE\n",
                 "Error: channel file chan.chn (card CHANNEL_INPUT): lake 1 has no INITWSE card"},
        bad_case{"a lake's first level with a decimal comma",
                 std::string(head) + connect3 + "LINK 1\nLAKE\nINITWSE 101,5\nLINK 2\nSTRUCTURE\nLINK 3\nSTRUCTURE\n",
                 "line 12: INITWSE holds the number \"5\" after the values it takes (a decimal comma"},
        bad_case{"a rating row with a decimal comma",
                 std::string(head) + connect3 +
                     "LINK 1\nLAKE\nINITWSE 101\nNUMRATE 2\n100 0 0\n102 200,5 100\nLINK 2\nSTRUCTURE\nLINK 3\nSTRUCTURE\n",
                 "line 15: NUMRATE holds the number \"100\" after the values it takes"},
        bad_case{"a lake bed thickness of nan",
                 std::string(head) + connect3 + "LINK 1\nLAKE\nMLAKE nan\nLINK 2\nSTRUCTURE\nLINK 3\nSTRUCTURE\n",
                 "MLAKE of lake 1 is \"nan\", not a number."},
        bad_case{
            "a rating table whose elevations fall",
            std::string(head) + connect3 +
                "LINK 1\nLAKE\nINITWSE 101\nNUMRATE 2\n102 0 0\n100 200 100\nLINK 2\nSTRUCTURE\nLINK 3\nSTRUCTURE\n",
            "line 15: row 2 of the rating table of lake 1: the elevations of a rating table must rise and its "
            "volumes must not fall from row to row."},
        bad_case{"a search-order row that is a word",
                 std::string(head) + connect3 +
                     "LINK 1\nLAKE\nINITWSE 101\nNUMPTS 1\n1 x\nLINK 2\nSTRUCTURE\nLINK 3\nSTRUCTURE\n",
                 "the column of search-order cell 1 of lake 1 is \"x\", not a whole number."},
        bad_case{"a point source on a lake naming no series",
                 std::string(head) + connect3 +
                     "LINK 1\nLAKE\nINITWSE 101\nPOINTSOURCE inflow\nLINK 2\nSTRUCTURE\nLINK 3\nSTRUCTURE\n",
                 "POINTSOURCE of link 1 names the time series \"inflow\", which TIME_SERIES_FILE does not give"}),
    [](const testing::TestParamInfo<bad_case>& info) {
      // Test names may hold letters, digits and underscores, so other characters become
      // underscores: "Manning n of 0" turns into Manning_n_of_0. Googletest requires the names to
      // be unique, so two descriptions must not differ in punctuation alone.
      std::string name;
      // The cast to unsigned char is needed because isalnum is undefined for negative values,
      // which a plain char can hold.
      for (const char* p = info.param.what; *p != '\0'; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// Layouts the reader once refused though they are valid: a comment
// after a CONNECT card, an explicit bankfull depth of 0 (what leaving the
// card out gives), and a grid-stream pair on a lake link without NODES,
// which the lateral exchange skips.
TEST_F(ChannelInput, CommentAfterConnectAndBankfullOfZeroAreTaken) {
  // The replacements give the old card's length including its newline: 14, 18 and 17 characters.
  // They also rely on the exact spelling in three_links; if a card there is changed, find returns
  // npos and replace throws.
  std::string text = three_links;
  text.replace(text.find("CONNECT 1 3 0\n"), 14, "CONNECT 1 3 0  # headwater ditch\n");
  text.replace(text.find("CONNECT 3 0 2 1 2\n"), 18, "CONNECT 3 0 2 1 2\t# the outlet reach\n");
  text.replace(text.find("BANKFULL_DEPTH 1\n"), 17, "BANKFULL_DEPTH 0.0\n");
  const std::string out = read(text, one_to_one_cells);
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(m_->dslink[1], 3);
  EXPECT_EQ(m_->ndep[3], 2);
  EXPECT_EQ(m_->uslinks[3][2], 2);
  EXPECT_DOUBLE_EQ(m_->bankfull_dep[1][1], 0.0);
  renew();
  // A comment is no upstream link; a number still is one too many.
  text = three_links;
  // The card announces 0 upstream links, so the 2 at its end is surplus. Taking comments after the
  // list must not weaken this check.
  text.replace(text.find("CONNECT 1 3 0\n"), 14, "CONNECT 1 3 0 2\n");
  const std::string refused = read(text, one_to_one_cells);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(refused.find("CONNECT 1 lists more upstream links than the 0 it announces."), std::string::npos)
      << refused;
}

// Links 1 and 2 are lakes and have no NODES card, yet the grid-stream file names their nodes 1 and
// 2. The file must be read through, with both stream cells counted.
TEST_F(ChannelInput, GridStreamPairOnALakeLinkWithoutNodesIsSkipped) {
  const std::string text = std::string(head) + connect3 +
                           "LINK 1\nLAKE\nINITWSE 101.5\nNUMPTS 1\n1 5\nLINK 2\nLAKE\nINITWSE 90\nNUMPTS 1\n1 1\n"
                           "LINK 3\nSTRUCTURE\n";
  const std::string out = read(text,
                               "GRIDSTREAMFILE\nSTREAMCELLS 2\nCELLIJ 1 4\nNUMNODES 2\nLINKNODE 1 1 0.5\n"
                               "LINKNODE 2 1 0.5\nCELLIJ 1 6\nNUMNODES 1\nLINKNODE 1 2 1.0\n");
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(m_->num_stream_cells, 2);
  // Both cells have pairs on lake links alone, so nothing is left to count for either of them.
  EXPECT_EQ(m_->gst_ncellsingrid[1], 0);
  EXPECT_EQ(m_->gst_ncellsingrid[2], 0);
}

// Lakes without a rating table start with the water above their cells.
TEST_F(ChannelInput, LakeStartsWithTheWaterAboveItsCells) {
  // Cells 4, 5 and 6 lie at 102, 101 and 100 m; the lake stands at 101.5 m.
  const std::string text = std::string(head) + connect3 +
                           "LINK 1\nLAKE\nMLAKE 0.5\nINITWSE 101.5\nMINWSE 99\nMAXWSE 104\nNUMPTS 3\n1 4 1 5 1 6\n"
                           "LINK 2\nLAKE\nINITWSE 90\nNUMPTS 1\n1 1\nLINK 3\nSTRUCTURE\n";
  // Groundwater is switched on and its boundary array sized before the read, one entry per cell
  // plus the unused entry 0, because the reader marks the lake's cells in it.
  m_->gw_on = 1;
  m_->gwbound.assign(7, 0);
  const std::string out = read(text);
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(result_, 1);  // an MLAKE card: lake losses
  EXPECT_EQ(m_->num_lakes, 2);
  EXPECT_EQ(m_->lakes_on, 1);
  EXPECT_EQ(m_->ldex[2], 2);
  EXPECT_EQ(m_->lake2link[1], 1);
  // 0.5 m over cell 5 and 1.5 m over cell 6, of 100 m2 each.
  EXPECT_DOUBLE_EQ(m_->lake_volume[1], 200.0);
  // Cell 4 at 102 m stands above the water at 101.5 m, so two of the three search cells are wet,
  // and at 100 m2 each they give the area of 200 m2. Cell 4 also stays unmarked in lake_mask.
  EXPECT_EQ(m_->lake_cells[1], 2);
  EXPECT_DOUBLE_EQ(m_->lake_area[1], 200.0);
  EXPECT_DOUBLE_EQ(m_->lake_elev[1], 101.5);
  EXPECT_EQ(m_->lake_mask[5], 1);
  EXPECT_EQ(m_->lake_mask[4], 0);
  EXPECT_EQ(m_->gwbound[6], 7);
  // Below every cell: one cell, no water.
  EXPECT_EQ(m_->lake_cells[2], 1);
  // The level of 90 m is far below cell 1 at 105 m. The lake keeps that one cell, with its 100 m2,
  // but the depth counts as zero and not as a negative 15 m. The reader warns and goes on.
  EXPECT_DOUBLE_EQ(m_->lake_volume[2], 0.0);
  EXPECT_DOUBLE_EQ(m_->lake_area[2], 100.0);
  EXPECT_NE(out.find("The initial water surface elevation specified for lake 2 is below all overland cell"),
            std::string::npos);
  EXPECT_NE(out.find("Simulating Lake Losses for Lake #1, Bed Thickness: 0.5 m\n"), std::string::npos);
  // The og_ fields hold the same network as the CONNECT cards: three links, with 1 flowing into 3
  // and 2 as the second link upstream of 3.
  EXPECT_EQ(m_->og_num_links, 3);
  EXPECT_EQ(m_->og_dslink[1], 3);
  EXPECT_EQ(m_->og_uslinks[3][2], 2);
}

// Lakes with a rating table take their volume and area from it.
TEST_F(ChannelInput, LakeWithARatingTableStartsFromIt) {
  // Rating rows hold elevation, volume and area in that order. Lake 1 stands at 101 m between rows
  // at 100 m and 102 m; lake 2 at 90 m between 80 m and 100 m. Both are halfway, which makes the
  // interpolated values easy to check by hand.
  const std::string text = std::string(head) + connect3 +
                           "LINK 1\nLAKE\nINITWSE 101\nNUMRATE 2\n100 0 0\n102 200 100\nNUMPTS 2\n1 4 1 6\n"
                           "LINK 2\nLAKE\nSTATIC\nINITWSE 90\nNUMRATE 2\n80 0 0\n100 500 50\nNUMPTS 2\n1 1 1 2\n"
                           "LINK 3\nSTRUCTURE\n";
  const std::string out = read(text);
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(result_, 0);
  EXPECT_DOUBLE_EQ(m_->lake_volume[1], 100.0);  // halfway up the table
  // Half of the table's 100 m2. This is the value that tells the table from the cells: cell 6
  // alone, 1 m deep over 100 m2, would also give a volume of 100 m3, but an area of 100 m2.
  EXPECT_DOUBLE_EQ(m_->lake_area[1], 50.0);
  EXPECT_EQ(m_->lake_cells[1], 1);  // only cell 6 (100 m) lies below 101 m
  EXPECT_EQ(m_->lake_mask[6], 1);
  // Cells 1 and 2 lie at 105 m and 104 m, well above the level of 90 m, so the height test would
  // leave them out.
  EXPECT_EQ(m_->lake_cells[2], 2);  // a static lake takes every search cell
  // Halfway between volumes 0 and 500.
  EXPECT_DOUBLE_EQ(m_->lake_volume[2], 250.0);
  EXPECT_NE(out.find("Initial Water Surface Elevation Lake #2: 90.00\n"), std::string::npos);
}

// Structure elements: numbered in file order, their fields and series.
TEST_F(ChannelInput, StructureElementsAndPumps) {
  // The series have to be in the model before the read, since STRUCTTYPE and PUMPTO look them up
  // by name. The returned pointers are kept to check that the elements point at these very
  // objects.
  elevation_series* dam = new_elevation_series(m_->elevation_series);
  dam->name = "dam outflow";
  time_series* release = new_time_series(m_->series);
  release->name = "release";
  // Field cards apply to the latest STRUCTTYPE, so DIAMETER 1.5 belongs to the rating curve, the
  // second element of link 2. The quotes keep "dam outflow" together as one name.
  const std::string text =
      std::string(head) + connect3 +
      "LINK 1\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE Weir\nCREST_LENGTH 5\nCREST_LOW_ELEV 10\n"
      "DISCHARGE_COEFF_FORWARD 0.6\nNODE 1\nPUMPTO 3 4 TS release\n"
      "LINK 2\nSTRUCTURE\nNUMSTRUCTS 2\nSTRUCTTYPE weir_v2\nSTRUCTTYPE RATING_CURVE \"dam outflow\"\nDIAMETER 1.5\n"
      "LINK 3\nSTRUCTURE\nNUMSTRUCTS 0\n";
  const std::string out = read(text);
  ASSERT_EQ(global_error.fatal, 0) << out;
  ASSERT_EQ(m_->num_struct_elems, 3);
  // Elements have one numbering across the network: link 1 holds element 1, and link 2 holds 2 and
  // 3. first and last give a link's range in struct_list, both ends included.
  EXPECT_EQ(m_->struct_elem_list[1].first, 1);
  EXPECT_EQ(m_->struct_elem_list[1].last, 1);
  EXPECT_EQ(m_->struct_elem_list[2].count, 2);
  EXPECT_EQ(m_->struct_elem_list[2].first, 2);
  EXPECT_EQ(m_->struct_elem_list[2].last, 3);
  // The value lies above the element numbers in use, so it cannot be mistaken for one of them.
  EXPECT_EQ(m_->struct_elem_list[3].first, 10000);  // a link without elements
  const struct_elem& weir = m_->struct_list[1];
  EXPECT_EQ(weir.type, struct_weir);
  EXPECT_DOUBLE_EQ(weir.length, 5.0);
  EXPECT_DOUBLE_EQ(weir.up_invert, 10.0);
  EXPECT_DOUBLE_EQ(weir.forward_coeff, 0.6);
  // weir_v2 gives the same type as Weir.
  EXPECT_EQ(m_->struct_list[2].type, struct_weir);
  EXPECT_EQ(m_->struct_list[3].type, struct_rating_curve);
  EXPECT_EQ(m_->struct_list[3].elev_series, dam);  // found by its whole name
  // DIAMETER is stored in width; there is no separate field checked for it.
  EXPECT_DOUBLE_EQ(m_->struct_list[3].width, 1.5);
  const pump_record* pump = m_->stream_pumps[1][1];
  // Stops the test before the pointer is used if no pump was recorded.
  ASSERT_NE(pump, nullptr);
  EXPECT_EQ(pump->pump_by_ts, 1);
  EXPECT_EQ(pump->release_series, release);
  EXPECT_EQ(pump->pump_value1, 3);

  // A pump whose flow type is neither ELEV nor TS stops the reader.
  renew();
  // The series and the model from the first half are gone after renew(), but that does not matter
  // here: the flow type FLOW is what the message must complain about.
  const std::string bad = read(std::string(head) + connect3 + "LINK 1\nSTRUCTURE\nNODE 1\nPUMPTO 1 2 FLOW q\n");
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(bad.find("Flow type for pump is incorrectly\ndefined for link 1. Must be ELEV or TS.\n"),
            std::string::npos)
      << bad;
}

// A point source feeds the nodes of channel links only: on a lake or a
// structure link its series is kept but adds no water, and the reader warns
// (console and the summary's warning list) naming the file, line, link and
// series; a point source on a channel node is taken without a word.
TEST_F(ChannelInput, PointSourceOnALakeOrStructureWarnsThatItAddsNothing) {
  // All three series exist, so the names resolve and the reader gets as far as the kind of link.
  // An unknown name would be a fatal error instead.
  for (const char* name : {"lake inflow", "weir inflow", "reach inflow"}) new_time_series(m_->series)->name = name;
  const std::string text = std::string(head) + connect3 +
                           "LINK 1\nLAKE\nINITWSE 101\nPOINTSOURCE \"lake inflow\"\n"
                           "LINK 2\nSTRUCTURE\nNODE 1\nPOINTSOURCE \"weir inflow\"\n"
                           "LINK 3\nTRAPEZOID\nNODES 2\nDX 10\nMANNINGS_N 0.03\nNODE 1\nELEV 100\nXSEC\n"
                           "BOTTOM_WIDTH 2\nSIDE_SLOPE 1\nPOINTSOURCE \"reach inflow\"\nNODE 2\nELEV 99\n";
  const std::string out = read(text);
  ASSERT_EQ(global_error.fatal, 0) << out;
  const std::string lake =
      "channel file chan.chn (card CHANNEL_INPUT), line 13: POINTSOURCE of link 1 names the time series \"lake "
      "inflow\", but link 1 is a lake: POINTSOURCE feeds the nodes of channel links only, so this series adds no "
      "water.";
  const std::string structure =
      "channel file chan.chn (card CHANNEL_INPUT), line 17: POINTSOURCE of node 1 of link 2 names the time series "
      "\"weir inflow\", but link 2 is a structure: POINTSOURCE feeds the nodes of channel links only, so this "
      "series adds no water.";
  EXPECT_NE(out.find("Warning: " + lake + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Warning: " + structure + "\n"), std::string::npos) << out;
  // The whole list is compared, so the order of the file, the leading dash and the blank line
  // after each entry count, and a third warning would fail the test.
  EXPECT_EQ(m_->ground_warnings, (std::vector<std::string>{"-" + lake + "\n\n", "-" + structure + "\n\n"}));
  EXPECT_EQ(out.find("reach inflow"), std::string::npos) << out;
}

// Break-point links read through the file: one V section for every node,
// two sections interpolated between their nodes, an erodible link with a
// table per node.
TEST_F(ChannelInput, BreakPointSectionsBecomeTables) {
  // A V 10 m wide at the top and 10 m deep, with its lowest point in the middle. Ten rows give a
  // level spacing of 10 / 10 = 1 m.
  const std::string v_section = "NPAIRS 3\nNUM_INTERP 10\nX1 0 10\nX1 5 0\nX1 10 10\n";
  const std::string beds = "NODE 2\nELEV 99\nNODE 3\nELEV 98\n";
  // The three links cover the ways of assigning tables: one section shared by a whole link, two
  // sections with tables interpolated between them, and an erodible link whose nodes each need a
  // table of their own because their beds can change separately.
  const std::string text = std::string(head) + connect3 +
                           "LINK 1\nBREAKPOINT\nNODES 3\nDX 30\nMANNINGS_N 0.03\nNODE 1\nELEV 100\n" + v_section +
                           beds + "LINK 2\nBREAKPOINT\nNODES 5\nDX 30\nMANNINGS_N 0.03\nNODE 1\nELEV 100\n" +
                           v_section + beds + "NODE 4\nELEV 97\nNPAIRS 3\nNUM_INTERP 20\nX1 0 20\nX1 5 0\nX1 10 20\n" +
                           "NODE 5\nELEV 96\n" +
                           "LINK 3\nBREAKPOINT_ERODE\nNODES 3\nDX 30\nMANNINGS_N 0.03\nNODE 1\nELEV 100\n" + v_section +
                           beds;
  const std::string out = read(text);
  ASSERT_EQ(global_error.fatal, 0) << out;
  const model& m = *m_;
  EXPECT_NE(out.find("    max number of xsec in any bp link:     2\n"), std::string::npos) << out;
  // Link 1: one table; link 2: nodes 1, 2, 3, 4 (the last shared by node 5,
  // beyond the computational nodes); link 3: one table per node end.
  EXPECT_EQ(m.num_xsec_tables, 1 + 4 + 3);
  // Tables are numbered link by link: 1 for link 1, 2 to 5 for the four computational nodes of
  // link 2, and 6 to 8 for the node ends of link 3, so node 2 of link 3 has table 7.
  EXPECT_EQ(m.table_num[1][1], 1);
  EXPECT_EQ(m.table_num[2][1], 1);
  EXPECT_EQ(m.table_num[1][2], 2);
  EXPECT_EQ(m.table_num[4][2], 5);
  EXPECT_EQ(m.table_num[2][3], 7);
  EXPECT_EQ(m.bplink[3], 1);
  EXPECT_DOUBLE_EQ(m.ht_spc[1], 1.0);
  // At 5 m above its lowest point the V is half as wide as at the top, so the area is 5 x 5 / 2 =
  // 12.5 m2.
  EXPECT_DOUBLE_EQ(m.xarea[5][1], 12.5);  // level 5 of the V: 5 m wide, 2.5 m deep on average
  EXPECT_DOUBLE_EQ(m.xtw[5][1], 5.0);
  // Link 2's sections take the greater row count, 20: spacings 0.5 m at
  // node 1 and 1 m at node 4; node 2 lies a third of the way.
  EXPECT_NE(
      out.find("\nUsing the greater of the two number of interpolation points \nfor both cross-section in link 2.\n"),
      std::string::npos);
  // Node 1 asked for 10 rows but is rebuilt with 20, so its 10 m depth gives 0.5 m a row; node 4
  // is 20 m deep and gives 1 m. Interpolating row by row needs equal row counts in both tables.
  EXPECT_DOUBLE_EQ(m.ht_spc[2], 0.5);
  EXPECT_DOUBLE_EQ(m.ht_spc[5], 1.0);
  // Node 2 is (2 - 1) / (4 - 1) = 1/3 of the way from node 1 to node 4, so the spacing grows by a
  // third of the 0.5 m difference.
  EXPECT_DOUBLE_EQ(m.ht_spc[3], 0.5 + 0.5 / 3);
  EXPECT_DOUBLE_EQ(m.xbp_lnn[1][2][3], 10.0);   // the erodible link's pair list at node 2
}

TEST_F(ChannelInput, BreakPointSectionsOutOfOrderOrOutOfRange) {
  // NUM_INTERP 0 and 30001, with another table of 10 rows in the file.
  for (const char* rows : {"0", "30001"}) {
    // The first pass does not need this, but the second does: without it the fatal error of the
    // value 0 would still be set when 30001 is read.
    renew();
    // The two values lie just outside the range of 1 to 30000. The valid table of link 2 means the
    // largest row count in the file is not 0, so the check has to look at each table by itself.
    const std::string text = std::string(head) + connect3 +
                             "LINK 1\nBREAKPOINT\nNODES 3\nMANNINGS_N 0.03\nNODE 1\nNPAIRS 3\nNUM_INTERP " + rows +
                             "\nX1 0 10\nX1 5 0\nX1 10 10\nLINK 2\nBREAKPOINT\nNODES 3\nMANNINGS_N 0.03\nNODE 1\n"
                             "NPAIRS 3\nNUM_INTERP 10\nX1 0 10\nX1 5 0\nX1 10 10\n";
    const std::string out = read(text);
    EXPECT_EQ(global_error.fatal, 1) << rows;
    EXPECT_NE(out.find(std::string("Error: The number of interpolation points [") + rows +
                       "] for table 1 in link 1 is invalid. (Range is 1-30000.) \n"),
              std::string::npos)
        << out;
  }
  // Two sections given from the lower node to the higher are refused in the
  // other order.
  renew();
  // Both tables are complete and valid, so the order, node 4 before node 2, is the fault to be
  // reported.
  const std::string text = std::string(head) + connect3 +
                           "LINK 1\nBREAKPOINT\nNODES 5\nMANNINGS_N 0.03\nNODE 4\nNPAIRS 2\nNUM_INTERP 5\n"
                           "X1 0 1\nX1 1 0\nNODE 2\nNPAIRS 2\nNUM_INTERP 5\nX1 0 1\nX1 1 0\n";
  const std::string out = read(text);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("the two cross-sections of break-point link 1 must be given in the order of their nodes"),
            std::string::npos)
      << out;
}

// The start-up's first channel volume: every computational node's area over
// its link's node spacing.
TEST_F(ChannelInput, FirstChannelVolumeIsTheSectionsOverTheirSpacing) {
  // The files are opened here rather than through read(), because this test starts from
  // read_channel_inputs, the step of the start-up, and needs chan_explicit_on set as well.
  write_file("chan.chn", three_links);
  write_file("cells.gst", one_to_one_cells);
  ASSERT_TRUE(file_open(m_->channel_input_file, "chan.chn", "r"));
  ASSERT_TRUE(file_open(m_->stream_cell_file, "cells.gst", "r"));
  m_->chan_explicit_on = 1;
  m_->non_ortho_on = 1;
  // Called for its effect on the model; the captured text is dropped to keep the test output
  // quiet.
  stdout_of([&] { read_channel_inputs(*m_); });
  ASSERT_EQ(global_error.fatal, 0);
  // One metre of water on link 1 (b 2, z 1.5: 3.5 m2 a node), none elsewhere.
  for (int n = 1; n <= 2; ++n) m_->yp[n][1] = m_->bel[n][1] + 1.0;
  // The stages must be raised after the read, which sets them to the beds, and before this call,
  // which works out the areas and the first volume from them.
  stdout_of([&] { load_chan_point_sources(*m_); });
  ASSERT_EQ(global_error.fatal, 0);
  // Bottom width times depth plus side slope times depth squared: 2 x 1 + 1.5 x 1 = 3.5 m2.
  EXPECT_NEAR(m_->area[1][1], 3.5, 1e-12);
  // Two computational nodes of 3.5 m2 over DX 30 give 210 m3. Links 2 and 3 still have their
  // stages on the beds and add nothing.
  EXPECT_NEAR(m_->vol_channel_init, 2 * 3.5 * 30.0, 1e-9);
}

}  // namespace
