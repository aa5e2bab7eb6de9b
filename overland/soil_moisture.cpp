#include "overland/soil_moisture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "core/text_format.h"
#include "overland/boundary_cells.h"
#include "overland/cell_sums.h"
#include "overland/infiltration.h"
#include "overland/overland_steps.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

constexpr double seconds_per_day = 86400.0;
constexpr double tiny = 1e-16;

// The soil of one bucket: contents (-), pore index and saturated
// conductivity (cm/h).
struct bucket_soil {
  double theta_r = 0.0;
  double theta_s = 0.0;
  double field_capacity = 0.0;
  double wilting = 0.0;
  double lambda = 0.0;
  double k = 0.0;
};

// Everything the bucket pass needs of one cell.
struct cell_soil {
  bucket_depths z;
  bucket_soil upper;
  bucket_soil lower;
  bucket_soil third;          // layered scheme: layer 3, below the lower bucket
  bool reaches_third = false;  // the lower bucket reaches layer 3
  double root_depth = 0.0;     // cm, the depth that shares the demand between buckets
};

double at(const std::vector<double>& v, int i) {
  return covers_cells(v, i) ? v[static_cast<std::size_t>(i)] : 0.0;
}

const soil_type_record* soil_type_of(const model& m, int i) {
  if (!covers_cells(m.soiltype, i)) return nullptr;
  const int id = m.soiltype[static_cast<std::size_t>(i)];
  if (id < 0 || id >= static_cast<int>(m.soil_type_params.size())) return nullptr;
  return &m.soil_type_params[static_cast<std::size_t>(id)];
}

bucket_depths split(double unsat, double upper_depth) {
  bucket_depths z;
  if (unsat < tiny) return z;
  if (upper_depth > tiny && unsat > upper_depth) {
    z.upper = upper_depth;
    z.lower = unsat - upper_depth;
  } else {
    z.upper = unsat;
  }
  return z;
}

bucket_soil layer_soil(const soil_type_record& r, int layer) {
  const auto l = static_cast<std::size_t>(layer);
  return {r.theta_r[l], r.theta_s[l], r.theta_fc[l], r.theta_wp[l], r.pore_index[l], r.ks[l]};
}

cell_soil redistribution_soil(const model& m, int i) {
  cell_soil s;
  s.z = split(at(m.unsat_depth, i), m.top_layer_depth);
  s.upper = {at(m.resid_sat, i), at(m.porosity, i),   at(m.field_capacity, i),
             at(m.wilting_theta, i), at(m.pore_index, i), at(m.hyd_cond, i) * 360000.0};
  s.lower = s.upper;
  s.root_depth = m.soil_moist_depth;
  return s;
}

// False for a cell whose soil type the table does not hold (its buckets
// are left alone).
bool layered_soil(const model& m, int i, cell_soil& s) {
  const soil_type_record* r = soil_type_of(m, i);
  if (r == nullptr) return false;
  const double d1 = r->thickness[1];
  const double d2 = r->thickness[2];
  const double unsat = at(m.unsat_depth, i);
  s.z = split(unsat, d1);
  s.upper = layer_soil(*r, 1);
  s.lower = layer_soil(*r, 2);
  s.third = layer_soil(*r, 3);
  s.reaches_third = s.z.lower > 0.0 && unsat >= d1 + d2;
  s.root_depth = d1 + d2;
  return true;
}

// Unsaturated conductivity (cm/h) of a soil at effective saturation se.
double conductivity(double se, const bucket_soil& b) {
  if (b.lambda <= 0.0) return 0.0;
  return std::pow(std::clamp(se, 0.0, 1.0), 3.0 / b.lambda + 2.0) * b.k;
}

double effective_saturation(double theta, const bucket_soil& b) {
  const double range = b.theta_s - b.theta_r;
  return range > 0.0 ? (theta - b.theta_r) / range : 0.0;
}

// Share of the demand a bucket of depth z holding s can meet: Deardorff's
// storage over its field-capacity storage, or a ramp from 0 at the wilting
// storage to 1 at the field-capacity storage. At most 1.
double soil_factor(bool deardorff, double s, double z, const bucket_soil& b) {
  if (z <= 0.0) return 0.0;
  const double fc = z * b.field_capacity;
  double f = 0.0;
  if (deardorff) {
    if (s > z * b.theta_r) f = fc > 0.0 ? s / fc : 1.0;
  } else {
    const double wp = z * b.wilting;
    if (s >= fc)
      f = 1.0;
    else if (s > wp)
      f = (s - wp) / (fc - wp);
  }
  return std::min(f, 1.0);
}

// A bucket of depth z takes `in` and gives `drain` and `take`; a content
// above saturation drains the excess, one below the residual content takes
// back from the drainage what it can. Returns the final drainage.
double settle_bucket(double& s, double z, const bucket_soil& b, double in, double drain, double take) {
  s += in - drain - take;
  const double saturated = z * b.theta_s;
  const double residual = z * b.theta_r;
  if (s > saturated) {
    drain += s - saturated;
    s = saturated;
  } else if (s < residual) {
    const double back = std::min(residual - s, drain);
    drain -= back;
    s += back;
  }
  return drain;
}

// The pass over all cells, serial in cell order.
class bucket_pass {
 public:
  bucket_pass(model& m, double dt, bool layered) : m_(m), dt_(dt), layered_(layered) {}

  double run() {
    const int n = m_.num_cells;
    if (n <= 0 || !covers_cells(m_.unsat_depth, n) || !covers_cells(m_.sm_storage_1, n) ||
        !covers_cells(m_.sm_storage_2, n) || !covers_cells(m_.sm_storage_total, n) ||
        !covers_cells(m_.yes_exfil, n) || !covers_cells(m_.ov_depth, n))
      return 0.0;
    for (std::vector<double>* v : {&m_.inf_cum_sm, &m_.gw_recharge_cum, &m_.gw_exchange_cum, &m_.ponded_evap_cum,
                                   &m_.top_perc_cum, &m_.deep_perc_cum})
      ensure_cells(*v, n);
    et_on_ = m_.long_term && covers_cells(m_.et_cell_b, n) && covers_cells(m_.pet_rate, n);
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) {
      if (lake_cell(m_, i)) continue;
      cell_soil s;
      if (layered_) {
        if (!layered_soil(m_, i, s)) continue;
      } else {
        s = redistribution_soil(m_, i);
      }
      sum += cell(i, s);
    }
    return sum;
  }

 private:
  bool evaporating(int i) const {
    if (!et_on_) return false;
    if (at(m_.rain_rate, i) > tiny) return false;
    if (m_.snowfall_flag && at(m_.swe, i) >= tiny) return false;
    return !held_boundary_cell(m_, i);
  }

  // Evaporation from the ponded water first; returns the demand left on the
  // soil (cm) and adds what the pond gave (cm, for the returned sum) to
  // `booked`.
  double ponded_evaporation(int i, double demand, double& booked) {
    const std::size_t k = static_cast<std::size_t>(i);
    const double p = 100.0 * m_.ov_depth[k];
    if (!(p > 1e-14)) return demand;
    const double potential = std::max(0.0, m_.pet_rate[k] * dt_);
    double given = 0.0;
    if (p >= potential) {
      m_.ov_depth[k] -= potential / 100.0;
      given = potential;
      demand = 0.0;
    } else {
      m_.ov_depth[k] = 0.0;
      given = p;
      demand *= 1.0 - p / potential;
    }
    if (m_.ovr_flow_block_on && covers_cells(m_.ovr_block_frac, i) && m_.ovr_block_frac[k] < 1.0)
      given *= 1.0 - m_.ovr_block_frac[k];
    m_.ponded_evap_cum[k] += given;
    m_.vol_direct_evap += given / 100.0 * m_.grid_size * m_.grid_size;
    booked += given;
    return demand;
  }

  // Drainage (cm) of a bucket of depth z holding s, before it settles;
  // `in` is what reaches it this step, all of which passes through a
  // saturated bucket.
  double drainage(double s, double z, const bucket_soil& b, const bucket_soil* below, double in) const {
    const double theta = s / z;
    if (theta >= b.theta_s) return in;
    if (layered_ ? theta - b.field_capacity < tiny : theta <= b.field_capacity) return 0.0;
    const double se = effective_saturation(theta, b);
    double k = conductivity(se, b);
    if (below != nullptr) k = std::sqrt(k * conductivity(se, *below));
    return k * dt_ / 3600.0;
  }

  // One cell; returns its evapotranspired depth (cm).
  double cell(int i, const cell_soil& soil) {
    const std::size_t k = static_cast<std::size_t>(i);
    const double unsat = m_.unsat_depth[k];
    const double a = 100.0 * m_.inf_cum_sm[k];
    double& s1 = m_.sm_storage_1[k];
    double& s2 = m_.sm_storage_2[k];
    const double z1 = soil.z.upper;
    const double z2 = soil.z.lower;
    const bool two = z2 > 0.0;

    double ponded = 0.0;
    double take1 = 0.0;
    double take2 = 0.0;
    double from_gw = 0.0;
    if (evaporating(i)) {
      double demand = ponded_evaporation(i, std::max(0.0, m_.et_cell_b[k] * dt_), ponded);
      double f1 = 1.0;
      double f2 = 1.0;
      if (unsat >= tiny) {
        f1 = soil_factor(m_.et_calc_deardorff != 0, s1, z1, soil.upper);
        f2 = two ? soil_factor(m_.et_calc_deardorff != 0, s2, z2, soil.lower) : 0.0;
      }
      const double root = soil.root_depth > 0.0 ? soil.root_depth : unsat;
      take1 = demand * f1 * (two && root > 0.0 ? z1 / root : 1.0);
      take1 = std::min(take1, std::max(0.0, s1 + a - z1 * soil.upper.theta_r));
      if (two && root > 0.0) {
        take2 = demand * f2 * z2 / root;
        take2 = std::min(take2, std::max(0.0, s2 - z2 * soil.lower.theta_r));
      }
      if (soil.root_depth - unsat > tiny) from_gw = std::max(0.0, demand - take1 - take2);
    }
    const double soil_et = take1 + take2 + from_gw;

    double drain1 = 0.0;
    double drain2 = 0.0;
    double gw_et = from_gw;
    if (m_.yes_exfil[k] == 1 || unsat < tiny) {
      // Groundwater at the surface: it gives all the evapotranspiration and
      // takes the new water straight through the buckets.
      if (unsat < tiny) m_.yes_exfil[k] = 1;
      gw_et = soil_et;
      drain1 = drain2 = a;
    } else {
      // A saturated lower bucket passes on whatever the upper one gives.
      const bool lower_saturated = two && s2 / z2 >= soil.lower.theta_s;
      drain1 = drainage(s1, z1, soil.upper, layered_ && two ? &soil.lower : nullptr, a);
      if (two && !lower_saturated) {
        drain2 = drainage(s2, z2, soil.lower, layered_ && soil.reaches_third ? &soil.third : nullptr, 0.0);
        if (layered_) drain1 = std::min(drain1, drain2);
      }
      drain1 = settle_bucket(s1, z1, soil.upper, a, drain1, take1);
      if (two)
        drain2 = settle_bucket(s2, z2, soil.lower, drain1, lower_saturated ? drain1 : drain2, take2);
      else
        drain2 = drain1;
      m_.sm_storage_total[k] = s1 + s2;
    }

    const double net = drain2 - gw_et;
    m_.gw_exchange_cum[k] += net;
    m_.gw_recharge_cum[k] += net;
    m_.deep_perc_cum[k] += drain2;
    m_.top_perc_cum[k] += drain1;
    m_.vol_downward_flux += net / 100.0 * m_.grid_size * m_.grid_size;
    if (m_.conceptual_gw_on) m_.congw_inf_input += net / 100.0;  // the reservoirs' intake
    m_.inf_cum_sm[k] = 0.0;
    return ponded + soil_et;
  }

  model& m_;
  double dt_;
  bool layered_;
  bool et_on_ = false;
};

// The surface water content of every cell after a bucket pass.
void refresh_surface_moisture(model& m) {
  const int n = m.num_cells;
  if (!covers_cells(m.surf_moisture, n) || !covers_cells(m.unsat_depth, n) || !covers_cells(m.sm_storage_1, n))
    return;
  const bool redist_profile = m.inf_redist_on && m.inf_redist_ready == 1 && covers_cells(m.redist_theta, n);
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    double theta_s = 0.0;
    if (m.multi_layer_on) {
      const soil_type_record* r = soil_type_of(m, i);
      if (r == nullptr) continue;
      theta_s = r->theta_s[1];
    } else {
      theta_s = at(m.porosity, i);
    }
    if (m.unsat_depth[k] < tiny) {
      m.surf_moisture[k] = theta_s;
    } else if (redist_profile) {
      m.surf_moisture[k] = m.redist_theta[k];
    } else {
      const double z = cell_bucket_depths(m, i).upper;
      if (z > 0.0) m.surf_moisture[k] = m.sm_storage_1[k] / z;
    }
  }
}

}  // namespace

bucket_depths cell_bucket_depths(const model& m, int cell) {
  if (!m.multi_layer_on) return split(at(m.unsat_depth, cell), m.top_layer_depth);
  const soil_type_record* r = soil_type_of(m, cell);
  return r != nullptr ? split(at(m.unsat_depth, cell), r->thickness[1]) : bucket_depths{};
}

double soil_bucket_step(model& m, double dt) { return bucket_pass(m, dt, false).run() / 100.0; }

double layered_bucket_step(model& m, double dt) { return bucket_pass(m, dt, true).run() / 100.0; }

void soil_moisture_step(model& m) {
  if (!m.soil_moist_acct || !(m.step_days > std::fabs(m.sm_next_time - m.current_time))) return;
  const double dt = (m.current_time - m.sm_last_time) * seconds_per_day;
  if (m.inf_redist_on)
    m.soil_et_sum = soil_bucket_step(m, dt);
  else if (m.multi_layer_on)
    m.soil_et_sum = layered_bucket_step(m, dt);
  m.sm_last_time = m.current_time;
  m.sm_next_time = m.current_time + m.sm_timestep_days;
  m.soil_et_vol_total += m.soil_et_sum * m.grid_size * m.grid_size;
  refresh_surface_moisture(m);
  follow_dry_gap(m);
}

void check_bucket_inputs(model& m) {
  if (!m.soil_moist_acct || !m.inf_redist_on || m.num_cells <= 0) return;
  const bool fc = covers_cells(m.field_capacity, m.num_cells);
  const bool wp = covers_cells(m.wilting_theta, m.num_cells);
  if (fc && wp) return;
  const char* missing = !fc && !wp ? "the field capacity and the wilting point" : !fc ? "the field capacity" : "the wilting point";
  stop_with_message(m, format_text("\nError: INF_REDIST keeps soil-moisture buckets, which need the field capacity and "
                                   "the wilting point of every cell. Only the GREEN_AMPT_INFILTRATION table of the "
                                   "mapping table supplies them; this project gives %s of no cell.\n",
                                   missing));
}
