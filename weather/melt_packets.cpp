#include "weather/melt_packets.h"

#include <algorithm>
#include <cstddef>

#include "overland/open_share.h"
#include "run/model.h"

namespace {

constexpr double tiny = 1e-16;
// A packet holding less than this (m) is emptied.
constexpr double packet_floor = 1e-6;
// Slots of one packet.
constexpr int released_slot = 0;
constexpr int total_slot = 1;
constexpr int rate_slot = 2;

// The packets of `cell` in use, or 0 when the queue does not cover it.
int packet_count(const model& m, int cell) {
  if (cell < 1 || cell > m.melt_packets.planes() || m.melt_packets.cols() < rate_slot) return 0;
  return std::clamp(m.melt_packet_max, 0, m.melt_packets.rows());
}

void clear_packet(double* p) { p[released_slot] = p[total_slot] = p[rate_slot] = 0.0; }

double held(const double* p) { return p[total_slot] - p[released_slot]; }

// Water handed from the packets of `cell` (a depth over the whole cell) to
// its surface, which holds it on the cell's open part.
void to_surface(model& m, int cell, double water) {
  if (cell < static_cast<int>(m.ov_depth.size()))
    m.ov_depth[static_cast<std::size_t>(cell)] += water / open_share(m, cell);
}

// Water held by the packets of one cell; near-empty packets go to its surface.
double cell_sum(model& m, int cell) {
  const int count = packet_count(m, cell);
  double sum = 0.0;
  for (int k = 1; k <= count; ++k) {
    double* p = m.melt_packets[cell][k];
    const double water = held(p);
    if (water < packet_floor) {
      if (water > 0.0) to_surface(m, cell, water);
      clear_packet(p);
    } else {
      sum += water;
    }
  }
  return sum;
}

}  // namespace

void set_melt_packets(model& m, int cell, double melt) {
  const int count = packet_count(m, cell);
  if (count < 1) return;
  double* oldest = m.melt_packets[cell][1];
  const double rest = held(oldest);
  if (rest > 0.0) to_surface(m, cell, rest);
  for (int k = 1; k < count; ++k) {
    double* to = m.melt_packets[cell][k];
    const double* from = m.melt_packets[cell][k + 1];
    std::copy(from, from + rate_slot + 1, to);
  }
  double* newest = m.melt_packets[cell][count];
  newest[released_slot] = 0.0;
  newest[total_slot] = melt;
  newest[rate_slot] = melt;  // per hour: the packet empties within an hour of releases
}

double sum_melt_packets(model& m, int cell, const std::string& which) {
  if (which == "ONE") return cell_sum(m, cell);
  if (which != "ALL") return 0.0;
  double sum = 0.0;
  const int cells = std::min(m.num_cells, m.melt_packets.planes());
  for (int c = 1; c <= cells; ++c) sum += cell_sum(m, c);
  return sum;
}

double release_melt_packet(model& m, int cell, int packet, double hours) {
  if (packet < 1 || packet > packet_count(m, cell)) return 0.0;
  double* p = m.melt_packets[cell][packet];
  const double water = held(p);
  const double amount = hours * p[rate_slot];
  // The whole rest leaves when the step asks for it or when what would stay
  // is too little to keep; an empty packet gives nothing.
  if (amount >= water || water - amount < packet_floor) {
    clear_packet(p);
    return std::max(water, 0.0);
  }
  if (amount <= tiny) return 0.0;
  p[released_slot] += amount;
  return amount;
}

double take_melt_packets(model& m, int cell) {
  const int count = packet_count(m, cell);
  double water = 0.0;
  for (int k = 1; k <= count; ++k) {
    double* p = m.melt_packets[cell][k];
    water += std::max(held(p), 0.0);
    clear_packet(p);
  }
  return water;
}

void clear_melt_packets(model& m) { std::fill(m.melt_packets.data(), m.melt_packets.data() + m.melt_packets.size(), 0.0); }
