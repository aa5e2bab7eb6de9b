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

}  // namespace tilted_v
