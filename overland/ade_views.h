// What the alternating-direction overland routing reads and writes, as views
// over arrays it does not own: the surface the water runs over and the
// options of the call (read only), and the routing's state (the depths, the
// face discharges and volumes, its work arrays, the lake books). The
// overland flow step fills them from the model before every call; the
// routing sees nothing else. Per-cell arrays are 1-based (entry 0 unused)
// and cover cells 0 .. n; an optional input is null where the run does not
// use it.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include "core/arrays.h"
#include "input/lakes_lowspots.h"
#include "input/table_blocks.h"
#include "overland/ade_state.h"


// Slots of a wetland record read by the overland face laws.
inline constexpr std::size_t wet_depth = 0;   // threshold depth h_t, m
inline constexpr std::size_t wet_seep = 2;    // linear coefficient a_t, 1/s
inline constexpr std::size_t wet_veg = 3;     // blend depth h_b, m
inline constexpr std::size_t wet_linear = 4;  // blend coefficient a_b, 1/s
inline constexpr std::size_t wet_rough = 6;   // Manning n_t

// Manning n of a cell at depth h: n x exp(-exponent x h), which is n itself
// when the exponent is 0.
inline double effective_roughness(double n, double exponent, double h) {
  return exponent == 0.0 ? n : n * std::exp(-exponent * h);
}

// Adds the volume of a held cell's depth change dh (m) over `area` to the
// water that reached held cells (dh > 0) or left them.
inline void add_held_change(double dh, double area, double& in, double& out) {
  if (dh > 0.0)
    in += dh * area;
  else
    out -= dh * area;
}

// The surface: grid, neighbours, ground and what changes the face law.
struct ade_surface {
  int n = 0;          // cells
  double dx = 0.0;    // cell size, m
  const double* elev = nullptr;
  const int* right = nullptr;  // neighbours, 0 none
  const int* below = nullptr;
  const int* left = nullptr;
  const int* above = nullptr;
  const double* rough = nullptr;   // Manning n
  const double* rexp = nullptr;    // roughness exponent
  const double* retent = nullptr;  // retention depth, m
  const int* dike = nullptr;                        // null: no dikes
  const block_2d<double>* block_face = nullptr;     // null: no face blockage; [cell][1..4] north, east, south, west
  const double* block_frac = nullptr;               // null: no area blockage
  const int* wet_mask = nullptr;                    // null: no wetlands
  const wetland_record* wet = nullptr;
  int wet_count = 0;
  const int* olake = nullptr;                       // null: no overland lakes
  const lake_record* olake_rec = nullptr;
  int olake_count = 0;
  const int* clake = nullptr;                       // null: no channel lakes
  const double* clake_elev = nullptr;
  int clake_count = 0;
  const double* swe = nullptr;                      // null: no flow through snow
  const double* sn = nullptr;                       // the cells' snowpack records, sn_stride values each
  int sn_stride = 0;
  double snow_darcy = 0.0;
  const int* btype = nullptr;                       // null: no boundary cells

  // Pore fraction and intrinsic permeability (cm2) of cell i's snowpack.
  double snow_porosity(int i) const { return sn[static_cast<std::size_t>(i) * sn_stride + 10]; }
  double snow_permeability(int i) const { return sn[static_cast<std::size_t>(i) * sn_stride + 20]; }

  // No dikes, blockage, wetlands, lakes or snow: Manning flow on every face.
  bool plain() const {
    return dike == nullptr && block_face == nullptr && wet_mask == nullptr && olake == nullptr && clake == nullptr &&
           swe == nullptr;
  }
  bool lakes() const { return olake != nullptr || clake != nullptr; }
  bool in_olake(int i) const { return olake != nullptr && olake[i] >= 1; }
  bool in_clake(int i) const { return clake != nullptr && clake[i] > 0; }
  bool in_lake(int i) const { return in_olake(i) || in_clake(i); }
  // A boundary cell that holds its depth.
  bool held(int i) const {
    if (btype == nullptr) return false;
    const int b = btype[i];
    return b == 2 || b == 3 || b == 8 || b == 9;
  }
  // Depth change per unit of water given to the whole cell area.
  double area_factor(int i) const {
    return (block_frac != nullptr && block_frac[i] < 1.0) ? 1.0 / (1.0 - block_frac[i]) : 1.0;
  }
  const wetland_record* law(int i) const {
    if (wet_mask == nullptr) return nullptr;
    const int w = wet_mask[i];
    return (w > 0 && w <= wet_count) ? &wet[w] : nullptr;
  }
  double olake_level(int i, double fallback) const {
    const int u = olake[i];
    return u <= olake_count ? olake_rec[u].level : fallback;
  }
  double clake_level(int i, double fallback) const {
    const int u = clake[i];
    return u <= clake_count ? clake_elev[u] : fallback;
  }
  // Blocked fraction of the face between cell i and its right (x) or lower
  // neighbour t: the larger of the two cells' fractions of that face, the
  // east of i and the west of t, or the south of i and the north of t.
  double face_blockage(int i, int t, bool x) const {
    if (block_face == nullptr) return 0.0;
    const block_2d<double>& b = *block_face;
    return x ? std::max(b[i][2], b[t][4]) : std::max(b[i][3], b[t][1]);
  }
  int upstream(int i, bool x) const { return x ? left[i] : above[i]; }
  int downstream(int i, bool x) const { return x ? right[i] : below[i]; }
};

// The call: scheme, interval and the outlet.
struct ade_options {
  int scheme = 2;               // 3: ade-pc, otherwise ade
  double dt = 0.0;              // interval, s
  int outlet = 0;               // outlet cell, 0 none
  double outlet_slope = 0.0;    // slope beyond the outlet
  bool outlet_drains = false;   // no channel routing: the outlet drains by Manning's law
  int chan_lakes = 0;           // channel lakes of the run (0 without)
  int oland_lakes = 0;          // overland lakes of the run (0 without)
};

// Where the water crossing a lake's edge is booked.
struct ade_lake_books {
  std::span<double> chan_in;      // per channel lake: received from cells this interval (empty: not kept)
  std::span<double> chan_out;     // per channel lake: given to cells this interval
  std::span<double> chan_volume;  // per channel lake: volume, m3, which gains the interval's exchange
  lake_record* oland = nullptr;   // overland lakes: inflow_volume gains the interval's exchange
  int oland_count = 0;
};

// What the routing writes: the state of the cells and faces, and the state
// it carries from one interval to the next (the run's, kept in the model).
struct ade_state {
  std::span<double> depth;   // m
  std::span<double> flow_x;  // discharge across the right face, m3/s
  std::span<double> flow_y;  // across the lower face
  std::span<double> vol_x;   // volume across the right face in the interval, m3 ("ade")
  std::span<double> vol_y;
  std::span<double> work;    // depth change of the last half sweep ("ade-pc")
  ade_lake_books lakes;
  ade_run_state* run = nullptr;
};

// What a call gives back.
struct ade_result {
  bool stopped = false;    // the run stops (message printed, code 4000 reported)
  double outlet = 0.0;     // volume that left through the outlet, m3
  double held_in = 0.0;    // water that reached held boundary cells, m3
  double held_out = 0.0;   // water that left them, m3
};
