#include "channel/structures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "channel/culverts.h"
#include "channel/elevation_series.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "core/time_series.h"
#include "run/model.h"

namespace {

constexpr double two_g = 19.62;
// Weir heads closer than this (m) take the submerged form made linear in
// the head difference, which keeps the flow smooth as the stages meet.
constexpr double level_weir_head = 0.01;
// sqrt(2 g / level_weir_head) = sqrt(1962): the linear form's factor.
constexpr double level_weir_factor = 1962.0;

// Inlet-coefficient calibration of a culvert: its flow with the stage this
// many widths over the inlet invert and no tailwater, against the flow just
// below, starting from this coefficient; a coefficient above 1 becomes
// 0.99.
constexpr double calibration_head = 1.5;
constexpr double calibration_head_below = 1.49;
constexpr double calibration_start = 1.07;
constexpr double calibration_tailwater = 0.0;
constexpr double calibration_cap = 0.99;

// The lake that stands for upstream link us: its own for a lake link, the
// one that took it for a captured channel; 0 for none.
int upstream_lake(const model& m, int us) {
  const int t = m.ltype[static_cast<std::size_t>(us)];
  if (t & link_lake) return m.ldex[static_cast<std::size_t>(us)];
  if (captured_channel_link(t)) return m.lake2link[static_cast<std::size_t>(us)];
  return 0;
}

// The inlet coefficient of culvert element e of link `link`, from its
// geometry alone: worked out on the element's first flow and kept. False
// after an error (reported).
bool calibrate_culvert(struct_elem& el, int e, int link) {
  if (el.culvert_calibrated) return true;
  const double W = el.width;
  el.culvert_coeff = calibration_start;
  const culvert_flow q1 = culv_flow(el, e, el.up_invert + calibration_head * W, calibration_tailwater);
  if (q1.failed) return false;
  if (std::isnan(q1.Q)) {
    raise_own_message(format_text("Error in link number: %d ", link));
    return false;
  }
  const culvert_flow q2 = culv_flow(el, e, el.up_invert + calibration_head_below * W, calibration_tailwater);
  if (q2.failed) return false;
  if (std::isnan(q2.Q)) {
    raise_own_message(format_text("Error in link number %d: ", link));
    return false;
  }
  const double cc = q1.Q / (q2.area * std::sqrt((calibration_head_below * W - q2.depth) * two_g));
  el.culvert_coeff = cc > 1.0 ? calibration_cap : cc;
  el.culvert_calibrated = true;
  return true;
}

// Adds the flow of culvert element e of link `link` for the stages a and b
// to Q, calibrating its inlet coefficient first. False after an error
// (reported); Q is then unchanged.
bool add_culvert_flow(struct_elem& el, int e, int link, double a, double b, double& Q) {
  if (!calibrate_culvert(el, e, link)) return false;
  const culvert_flow q = culv_flow(el, e, a, b);
  if (q.failed) return false;
  if (std::isnan(q.Q)) {
    raise_own_message(format_text("Error in link number %d: ", link));
    return false;
  }
  Q += q.Q;
  return true;
}

// The element's refusal at set-up, or "" when it can be evaluated.
std::string element_fault(const struct_elem& el) {
  switch (el.type) {
    case struct_weir:
      if (el.length <= 0.0) return format_text("(weir): the crest length %g m is not above 0", el.length);
      break;
    case struct_sag_weir:
      if (el.length <= 0.0) return format_text("(sag_weir): the crest length %g m is not above 0", el.length);
      if (el.height <= el.width)
        return format_text("(sag_weir): the shallow slope %g is not above the steep slope %g", el.height, el.width);
      break;
    case struct_round_culvert:
      if (el.width <= 0.0) return format_text("(round_culvert): the diameter %g m is not above 0", el.width);
      break;
    case struct_oval_culvert:
    case struct_rect_culvert:
      if (el.width <= 0.0 || el.height <= 0.0)
        return format_text("(%s): the width %g m and the rise %g m must both be above 0",
                           el.type == struct_oval_culvert ? "oval_culvert" : "rect_culvert", el.width, el.height);
      break;
    default: break;
  }
  return "";
}

}  // namespace

int struct_type_of(const char* name) {
  static const char* const names[] = {"weir",        "sag_weir",     "round_culvert",     "oval_culvert",
                                      "rect_culvert", "rating_curve", "scheduled_release", "rule_curve"};
  // No type name begins with another, so a name matches one type at most.
  for (int t = 0; t < 8; ++t)
    if (std::strncmp(name, names[t], std::strlen(names[t])) == 0) return t + 1;
  return 0;
}

double weir_flow(const struct_elem& e, double a, double b) {
  const double L = e.length;
  const double z = e.up_invert;
  const double C = a > b ? e.forward_coeff : e.reverse_coeff;
  const double h = std::max(a, b);
  const double l = std::min(a, b);
  if (a < z && b < z) return 0.0;
  double Q = 0.0;
  if (l - z < 2.0 / 3.0 * (h - z))
    Q = std::sqrt((h - z) * (h - z) * (h - z) * two_g / 3.0) * (2.0 / 3.0) * C * L;  // free
  else if (h - l < level_weir_head)
    Q = std::sqrt(level_weir_factor) * C * L * (l - z) * (h - l);
  else
    Q = std::sqrt((h - l) * two_g) * C * L * (l - z);  // submerged
  return a > b ? Q : -Q;
}

double sag_weir_flow(const struct_elem& e, double a, double b) {
  const double L = e.length;
  const double z0 = e.up_invert;
  const double s1 = e.width;   // steep slope
  const double s2 = e.height;  // shallow slope
  const double C = a > b ? e.forward_coeff : e.reverse_coeff;
  if (a <= z0 && b <= z0) return 0.0;
  // The crest as a parabola of curvature c with its vertex at z_v.
  const double x0 = -L * s1 / (s2 - s1);
  const double c = (s2 - s1) / (2.0 * L);
  const double zv = z0 - c * x0 * x0 - s1 * x0;
  const double h = std::max(a, b);
  const double m = std::sqrt(4.0 * c * (h - zv) + s1 * s1);
  const double Q = std::sqrt(two_g) * C / c *
                   (m * std::sqrt(h - z0) * 2.0 * (s1 * s1 - 4.0 * c * (zv + z0 - 2.0 * h)) / c * 0.03125);
  return a > b ? Q : -Q;
}

void check_structure_elements(model& m) {
  for (int k = 1; k <= m.num_links; ++k) {
    const auto l = static_cast<std::size_t>(k);
    if (!(m.ltype[l] & link_structure)) continue;
    if (m.ndep[l] < 1) {
      raise_own_message(format_text("Error in the hydraulic structures: structure link %d has no upstream link.\n", k));
      return;
    }
    if (m.dslink[l] < 1 || m.dslink[l] > m.num_links) {
      raise_own_message(
          format_text("Error in the hydraulic structures: structure link %d has no downstream link.\n", k));
      return;
    }
    if (l >= m.struct_elem_list.size()) continue;
    const struct_link_index& index = m.struct_elem_list[l];
    for (int e = std::max(index.first, 1); e <= index.last; ++e) {
      if (e > m.num_struct_elems || static_cast<std::size_t>(e) >= m.struct_list.size()) {
        raise_own_message(format_text(
            "Error in the hydraulic structures: link %d names structure element %d, but there are %d elements.\n", k,
            e, m.num_struct_elems));
        return;
      }
      const std::string fault = element_fault(m.struct_list[static_cast<std::size_t>(e)]);
      if (!fault.empty()) {
        raise_own_message(
            format_text("Error in the hydraulic structures: link %d, structure element %d %s.\n", k, e, fault.c_str()));
        return;
      }
    }
  }
}

void structure_link_flow(model& m, int link, double dt_s) {
  const auto s = static_cast<std::size_t>(link);
  const int us = m.uslinks[link][1];
  const int ds = m.dslink[s];
  const int up_node = m.nx[static_cast<std::size_t>(us)];
  const int lake = upstream_lake(m, us);
  const double a = lake > 0 ? m.lake_elev[static_cast<std::size_t>(lake)] : m.yp[up_node][us];
  const double b = m.yp[1][ds];
  if (std::fabs(a - m.bel[up_node][us]) < 1e-16 && std::fabs(b - m.bel[1][ds]) < 1e-16) return;

  double Q = 0.0;
  if (s < m.struct_elem_list.size()) {
    const struct_link_index& index = m.struct_elem_list[s];
    const int last = std::min(index.last, m.num_struct_elems);
    for (int e = std::max(index.first, 1); e <= last; ++e) {
      struct_elem& el = m.struct_list[static_cast<std::size_t>(e)];
      switch (el.type) {
        case struct_weir: Q += weir_flow(el, a, b); break;
        case struct_sag_weir: Q += sag_weir_flow(el, a, b); break;
        case struct_round_culvert:
        case struct_oval_culvert:
        case struct_rect_culvert:
          if (a - el.up_invert < 1e-16 && b - el.down_invert < 1e-16) break;
          if (!add_culvert_flow(el, e, link, a, b, Q)) return;
          break;
        case struct_rating_curve: Q += elevation_series_value(a, el.elev_series); break;
        case struct_scheduled_release: Q += time_series_value(m.current_time, el.release_series); break;
        case struct_rule_curve: Q += elevation_series_step(a, el.elev_series); break;
        default: break;
      }
    }
  }

  m.qp[1][link] = Q;
  if (Q > 1e-16) {
    // The structure passes no more than the water above it holds (none
    // from a store that holds none).
    const double volume = std::max(lake > 0 ? m.lake_volume[static_cast<std::size_t>(lake)]
                                            : m.area[up_node][us] * m.dx[static_cast<std::size_t>(us)],
                                   0.0);
    if (volume < dt_s * Q) Q = volume / dt_s;
  }
  if (Q < -1e-16) {
    const double volume = std::max(m.area[1][ds] * m.dx[static_cast<std::size_t>(ds)], 0.0);
    if (Q * dt_s + volume < 0.0) Q = -volume / dt_s;
  }
  m.qp[2][link] = Q;
}
