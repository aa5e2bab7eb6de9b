// The tilted V with its channel, written for the validation runs: overland
// flow off two hillslopes into a trapezoid channel under the valley column,
// which carries it to the outlet.
#pragma once
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "core/text_format.h"
#include "tests/support/temp_dir.h"

namespace tilted_v {

namespace fs = std::filesystem;

constexpr int rows = 10;
constexpr int cols = 11;
constexpr int valley = 6;     // the channel's column
constexpr double cell = 20.0;
constexpr double rain = 3e-6;  // m/s (10.8 mm/h)

inline std::string grid(const std::function<std::string(int, int)>& value) {
  std::string text = "north: " + std::to_string(rows * cell) + "\nsouth: 0.0\neast: " + std::to_string(cols * cell) +
                     "\nwest: 0.0\nrows: " + std::to_string(rows) + "\ncols: " + std::to_string(cols) + "\n";
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      if (c > 1) text += ' ';
      text += value(r, c);
    }
    text += "\n";
  }
  return text;
}

inline std::string number(double v) { return format_text("%.4f", v); }

// Ground at the centre of cell (r, c): 0.05 down to the valley column and
// 0.02 down the rows.
inline double ground(int r, int c) { return 10.0 + 0.05 * cell * std::abs(c - valley) + 0.02 * cell * (rows - r); }

// The V and its one-link channel (one node per valley cell, the bed a metre
// below the ground) in `folder`; `links` links of the same channel placed
// side by side make a bigger network for the batch test (only the first
// runs under the valley; the others are headwater links into it).
inline void write_v(const fs::path& folder, int threads, int extra_links = 0, const std::string& extra_cards = "") {
  fs::create_directories(folder);
  auto put = [&](const std::string& name, const std::string& text) { write_file((folder / name).string(), text); };
  put("mask.asc", grid([](int, int) { return std::string("1"); }));
  put("elevation.asc", grid([](int r, int c) { return number(ground(r, c)); }));
  put("roughness.asc", grid([](int, int c) { return std::string(c == valley ? "0.15" : "0.015"); }));

  const int links = 1 + extra_links;
  std::string chan = "WADRO_CHAN tilted V\nALPHA 1.0\nBETA 1.0\nTHETA 1.0\nLINKS " + std::to_string(links) +
                     "\nMAXNODES 11\n";
  for (int l = 1; l < links; ++l) chan += "CONNECT " + std::to_string(l) + " " + std::to_string(links) + " 0\n";
  chan += "CONNECT " + std::to_string(links) + " 0 " + std::to_string(extra_links);
  for (int l = 1; l < links; ++l) chan += " " + std::to_string(l);
  chan += "\n";
  auto link = [&](int l, int nodes, double top) {
    chan += "LINK " + std::to_string(l) + "\nTRAPEZOID\nNODES " + std::to_string(nodes + 1) +
            "\nDX 20.0\nMANNINGS_N 0.03\n";
    for (int i = 1; i <= nodes + 1; ++i) {
      chan += "NODE " + std::to_string(i) + "\nELEV " + number(top - 0.02 * cell * (i - 1)) + "\n";
      if (i == 1) chan += "XSEC\nBOTTOM_WIDTH 5.0\nSIDE_SLOPE 1.0\nBANKFULL_DEPTH 1.0\n";
    }
  };
  // The node ends lie on the row edges, so each node's bed is a metre below
  // its cell's centre.
  for (int l = 1; l < links; ++l) link(l, 3, ground(1, valley) + 0.2 - 1.0 + 3 * 0.4);
  link(links, rows, ground(1, valley) + 0.2 - 1.0);
  put("v.chn", chan);

  std::string cells = "GRIDSTREAMFILE\nSTREAMCELLS " + std::to_string(rows) + "\n";
  for (int r = 1; r <= rows; ++r)
    cells += "CELLIJ " + std::to_string(r) + " " + std::to_string(valley) + "\nNUMNODES 1\nLINKNODE " +
             std::to_string(links) + " " + std::to_string(r) + " 1.0\n";
  put("v.gst", cells);

  std::string p =
      "WADROPROJECT\n"
      "WATERSHED_MASK mask.asc\nELEVATION elevation.asc\nROUGHNESS roughness.asc\n"
      "SUMMARY v.sum\nOUTLET_HYDRO v.otl\nSIG_OUTLET_HYDRO v.hyd\n"
      "GRIDSIZE 20.0\nROWS 10\nCOLS 11\nTOT_TIME 90\nTIMESTEP 5.0\nHYD_FREQ 1\n"
      "OUTROW 10\nOUTCOL 6\nOUTSLOPE 0.02\nSTART_DATE 2004 7 15\nSTART_TIME 13 30\n"
      "PRECIP_UNIF\nRAIN_INTENSITY 10.8\nRAIN_DURATION 90\n"
      "CHAN_EXPLIC\nNON_ORTHO_CHANNELS\nCHANNEL_INPUT v.chn\nSTREAM_CELL v.gst\n"
      "CHAN_DEPTH v.cdp\nCHAN_DISCHARGE v.cq\n";
  if (threads > 0) p += "NUM_THREADS " + std::to_string(threads) + "\n";
  p += extra_cards;
  put("v.prj", p);
}

// The mapping table v.cmt and its index map all.idx in `folder`: one index
// over every cell, three particle classes (clay, silt, sand) the soil
// erosion sets loose, and a tracer with 10 g/m3 in the rain and partition
// coefficient `partition` (L/kg) between water and soil or sediment.
inline void write_erosion_tracer_table(const fs::path& folder, const std::string& partition) {
  // A table row: the id and description in the first 86 columns.
  const auto row = [](const std::string& head, const std::string& values) {
    return head + std::string(86 - head.size(), ' ') + values + "\n";
  };
  write_file((folder / "v.cmt").string(),
             "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"all.idx\" \"All\"\n\n"
             "SEDIMENTS\nNUM_SED 3\nDESCRIPTION                             SG D(mm) FBIND FILE\n"
             "Clay                                    2.65 0.002 0.0 clay.out\n"
             "Silt                                    2.65 0.020 0.0 silt.out\n"
             "Sand                                    2.65 0.300 0.0 sand.out\n\n"
             "SOIL_EROSION_PROPS \"All\"\nNUM_IDS 1\nNUM_SED 3\n" +
                 row("ID    DESCRIPTION", "SPLASH_K DETACH_COEF DETACH_EXP DETACH_CRIT SED_K CLAY SILT SAND") +
                 row("1     V", "40 1e-5 1 0 1 0.20 0.40 0.40") +
                 "\nCONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n\"Tracer\" \"All\" \"tracer.out\"\n"
                 "PRECIP_CONC 10.0\nPARTITION " + partition + "\nNUM_IDS 1\n" +
                 row("ID    DESCRIPTION", "DISP DECAY UPTAKE LOAD CONC SOIL EXCH UNUSED") +
                 row("1     V", "0 0 0 0 0 0 0 0"));
  write_file((folder / "all.idx").string(), grid([](int, int) { return std::string("1"); }));
}

// A channel for the V in four links, written as v.chn (whose first line
// names it `title`) and v.gst: link 1 under rows 1 to 5, a lake (link 2)
// standing 0.1 m over the valley cell of row 7 with rows 5 to 7 about the
// valley for its cells, the structure link 3 (`structure`: its cards from
// NUMSTRUCTS on) and link 4 under rows 8 to 10.
inline void write_lake_channel(const fs::path& folder, const std::string& title, const std::string& structure) {
  std::string chan = "WADRO_CHAN " + title + "\nALPHA 1.0\nBETA 1.0\nTHETA 1.0\nLINKS 4\n"
                     "MAXNODES 11\nCONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 4 1 2\nCONNECT 4 0 1 3\n";
  const auto link = [&](int l, int nodes, double top) {
    chan += "LINK " + std::to_string(l) + "\nTRAPEZOID\nNODES " + std::to_string(nodes) + "\nDX 20.0\nMANNINGS_N 0.03\n";
    for (int i = 1; i <= nodes; ++i) {
      chan += "NODE " + std::to_string(i) + "\nELEV " + number(top - 0.4 * (i - 1)) + "\n";
      if (i == 1) chan += "XSEC\nBOTTOM_WIDTH 5.0\nSIDE_SLOPE 1.0\nBANKFULL_DEPTH 1.0\n";
    }
  };
  link(1, 6, ground(1, valley) + 0.2 - 1.0);
  const double lake_floor = ground(7, valley);
  chan += "LINK 2\nLAKE\nNODES 1\nINITWSE " + number(lake_floor + 0.1) + "\nMINWSE " + number(lake_floor - 0.5) +
          "\nMAXWSE " + number(lake_floor + 3.0) + "\nNUMPTS 4\n7 6 6 6 7 5 7 7\nLINK 3\nSTRUCTURE\n" + structure;
  link(4, 4, ground(8, valley) - 0.8);
  write_file((folder / "v.chn").string(), chan);
  std::string cells = "GRIDSTREAMFILE\nSTREAMCELLS 8\n";
  for (int r : {1, 2, 3, 4, 5, 8, 9, 10})
    cells += "CELLIJ " + std::to_string(r) + " " + std::to_string(valley) + "\nNUMNODES 1\nLINKNODE " +
             (r <= 5 ? "1 " + std::to_string(r) : "4 " + std::to_string(r - 7)) + " 1.0\n";
  write_file((folder / "v.gst").string(), cells);
}

// The cards of soil erosion with that table and of overland and channel
// constituent transport.
inline const std::string erosion_tracer_cards =
    "MAPPING_TABLE v.cmt\nOV_CON_TRANS\nCHAN_CON_TRANS\nSOIL_EROSION 1\nSAND_SIZE 0.25\n"
    "WATER_TEMP 20.0\nSED_POROSITY 0.4\nMIXING_LAYER_DEPTH 1.0\nOUTLET_SED_FLUX v.sed\n";

}  // namespace tilted_v
