#include "overland/lake_gives.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// The lake that cell i belongs to and the kind: +u a channel lake, -u an
// overland lake, 0 none.
int lake_of(const ade_surface& s, int i) {
  if (s.in_clake(i) && s.clake[i] <= s.clake_count) return s.clake[i];
  if (s.in_olake(i) && s.olake[i] <= s.olake_count) return -s.olake[i];
  return 0;
}

double& allowance_of(lake_allowance& a, int lake) {
  return lake > 0 ? a.chan[static_cast<std::size_t>(lake)] : a.oland[static_cast<std::size_t>(-lake)];
}

}  // namespace

void reset_allowance(const ade_surface& s, lake_allowance& a) {
  a.chan.assign(static_cast<std::size_t>(s.clake != nullptr ? std::max(s.clake_count, 0) : 0) + 1, 0.0);
  a.oland.assign(static_cast<std::size_t>(s.olake != nullptr ? std::max(s.olake_count, 0) : 0) + 1, 0.0);
}

void set_allowance(const ade_surface& s, const ade_lake_books& books, const double* chan_net,
                   const double* oland_net, lake_allowance& a) {
  if (a.chan.size() != static_cast<std::size_t>(s.clake != nullptr ? std::max(s.clake_count, 0) : 0) + 1 ||
      a.oland.size() != static_cast<std::size_t>(s.olake != nullptr ? std::max(s.olake_count, 0) : 0) + 1)
    reset_allowance(s, a);
  for (std::size_t u = 1; u < a.chan.size(); ++u) {
    const double held = u < books.chan_volume.size() ? books.chan_volume[u] : 0.0;
    a.chan[u] = std::max(held, 0.0) + (chan_net != nullptr ? chan_net[u] : 0.0);
  }
  for (std::size_t u = 1; u < a.oland.size(); ++u) {
    const double held =
        books.oland != nullptr && static_cast<int>(u) <= books.oland_count ? overland_lake_givable(books.oland[u]) : 0.0;
    a.oland[u] = held + (oland_net != nullptr ? oland_net[u] : 0.0);
  }
}

double overland_lake_givable(const lake_record& lake) {
  return std::max(lake.volume + lake.inflow_volume - lake.floor_volume, 0.0);
}

void limit_lake_gives(const ade_surface& s, bool x, double seconds, double width, double* flux, lake_allowance& a) {
  if (!s.lakes() || !(seconds > 0.0)) return;
  const double per = seconds * width;
  // The water each lake would give across the faces of the direction:
  // a lake cell's face toward a cell outside its lake.
  const std::vector<double>& gives_c = a.chan;
  const std::vector<double>& gives_o = a.oland;
  std::vector<double>& want_c = a.share_chan;
  std::vector<double>& want_o = a.share_oland;
  want_c.assign(gives_c.size(), 0.0);
  want_o.assign(gives_o.size(), 0.0);
  const auto want = [&](int lake) -> double& {
    return lake > 0 ? want_c[static_cast<std::size_t>(lake)] : want_o[static_cast<std::size_t>(-lake)];
  };
  const auto giver = [&](int i, int t, double q) {
    // The lake that gives across the face from i toward t at discharge q.
    const int from = q > 0.0 ? lake_of(s, i) : lake_of(s, t);
    const int to = q > 0.0 ? lake_of(s, t) : lake_of(s, i);
    return from != to ? from : 0;
  };
  bool any = false;
  for (int i = 1; i <= s.n; ++i) {
    const int t = s.downstream(i, x);
    if (t <= 0 || flux[i] == 0.0) continue;
    const int lake = giver(i, t, flux[i]);
    if (lake == 0) continue;
    want(lake) += std::fabs(flux[i]) * per;
    any = true;
  }
  if (!any) return;
  // Each lake's share: 1 when it has enough, else what it has over what
  // the faces would carry.
  for (std::size_t u = 1; u < want_c.size(); ++u) {
    const double have = std::max(gives_c[u], 0.0);
    want_c[u] = want_c[u] > have ? have / want_c[u] : 1.0;
  }
  for (std::size_t u = 1; u < want_o.size(); ++u) {
    const double have = std::max(gives_o[u], 0.0);
    want_o[u] = want_o[u] > have ? have / want_o[u] : 1.0;
  }
  for (int i = 1; i <= s.n; ++i) {
    const int t = s.downstream(i, x);
    if (t <= 0 || flux[i] == 0.0) continue;
    const int lake = giver(i, t, flux[i]);
    if (lake == 0) continue;
    flux[i] *= want(lake);
    allowance_of(a, lake) -= std::fabs(flux[i]) * per;
  }
}
