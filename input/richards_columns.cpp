/*
 * Builds the vertical soil columns that the Richards scheme solves, with all results kept in the
 * model. The path is fixed: the soil table gives the node dimension, that sizes the [cell][node]
 * arrays, and init_layered_soil_water then fills them from the soil type of each cell. Node
 * thicknesses and heads are in cm while elevations are in m, hence the factors of 100. A failed
 * step leaves its message or the fatal flag behind and returns, so later steps do not run on
 * half-built columns.
 */
#include "input/richards_columns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/errors.h"
#include "run/messages.h"
#include "run/model.h"
#include "core/text_format.h"
#include "input/grid_map.h"
#include "input/soil_tables.h"
#include "input/table_blocks.h"
#include "overland/soil_water.h"

namespace {

// The soil table: the soil-table file when it is open (with the soil-type
// map read into soiltype first), else the Richards block of the mapping
// table. The node dimension of the columns, 0 after an error.
int read_soil_table(model& m) {
  // The column record mostly holds pointers into the model, so the table readers work on the
  // model's own arrays and nothing has to be copied back here.
  const int scheme = m.richards_c_option_mode;
  richards_soil_columns columns;
  columns.kind = scheme;
  columns.num_cells = m.num_cells;
  columns.soiltype = &m.soiltype;
  columns.elev = &m.elev;
  columns.bottom_elev = &m.bottom_elev;
  columns.aquifer_delta_z = m.aquifer_delta_z;
  columns.water_table_on = m.water_table_on;
  columns.long_term = m.long_term;
  // Map 0 stands for the whole set: when it is empty, none of the four pointers is handed over.
  if (m.long_term && !m.et_param_maps[0].empty())
    for (std::size_t k = 0; k < 4; ++k) columns.et_param_maps[k] = &m.et_param_maps[k];
  columns.numcells = &m.numcells;
  columns.numtot = &m.numtot;
  if (m.soil_layer_file.file != nullptr) {
    if (m.soil_type_file.file == nullptr) {
      raise_own_message(format_text("Error: the soil type map %s is not open; the Richards soil columns need it.\n",
                                    m.soil_type_map.c_str()));
      return 0;
    }
    // The map has to be in soiltype before the table is read, because the column record already
    // points at that array. The read gives no result here, so the fatal flag is what tells a
    // failure.
    read_grid_map(m.soil_type_file, m.soil_type_map, grid_map_index, m.grid_north, m.grid_south, m.grid_east,
                  m.grid_west, m.header_rows, m.header_cols, std::span<int>(m.mask), {}, {},
                  std::span<int>(m.soiltype), m.rows, m.cols, m.toolbox_run);
    if (global_error.fatal) return 0;
    columns.mapping_table_form = 0;
    return read_richards_soil_table(m.soil_layer_file, columns, m.soil_type_params);
  }
  columns.mapping_table_form = 1;
  return read_richards_table(m.mapping_table, scheme, m.soiltype, m.grid_north, m.grid_south, m.grid_east,
                             m.grid_west, m.header_rows, m.header_cols, std::span<int>(m.mask), m.rows, m.cols,
                             m.toolbox_run, columns, m.soil_type_params);
}

bool node_array(block_2d<double>& a, int cells, int nodes, const char* name) {
  return alloc_2d_double_named(cells, nodes, a, name);
}

// The retention parameters of the layers of a soil type must give finite
// relations: residual below saturated content, and a positive pore index
// and a negative bubbling pressure (Brooks-Corey) or positive Havercamp
// scale and exponent.
bool soil_type_usable(const soil_type_record& t, int brooks) {
  // The comparisons are written as negated "greater than" tests so that a NaN parameter fails them
  // too. Layers count from 1, and the first bad layer ends the check with one message.
  for (std::size_t l = 1; l <= 3; ++l) {
    const char* bad = nullptr;
    if (!(t.theta_s[l] > t.theta_r[l])) bad = "its saturated content is not above its residual content";
    else if (brooks && !(t.pore_index[l] > 0.0)) bad = "its pore index is not above 0";
    else if (brooks && !(t.bubbling_pressure[l] < 0.0)) bad = "its bubbling pressure is 0";
    else if (!brooks && !(t.alpha[l] > 0.0 && t.beta[l] > 0.0)) bad = "its Havercamp ALPHA or BETA is not above 0";
    if (bad != nullptr) {
      raise_own_message(format_text("Error: layer %d of soil type %d cannot be used by the Richards scheme: %s.\n",
                                    static_cast<int>(l), t.id, bad));
      return false;
    }
  }
  return true;
}

}  // namespace

void setup_richards_soil(model& m) {
  if (m.richards_on != 1) return;
  // Option 1 is Brooks-Corey and 2 is Havercamp. The choice decides which parameter arrays are
  // allocated and filled, so any other value must stop here.
  if (m.richards_c_option_mode != 1 && m.richards_c_option_mode != 2) {
    raise_own_message("Error: INF_RICHARDS needs RICHARDS_C_OPTION with brooks or havercamp.\n");
    return;
  }
  write_console(m, quiet_rule::reader, "Reading Soil Table");
  const int nodes = read_soil_table(m);
  if (global_error.fatal) return;
  if (nodes <= 0) {
    raise_own_message("Error: the Richards soil table gave no soil column.\n");
    return;
  }
  // The largest column must be known before any node array can be sized.
  m.richards_node_count = nodes;
  write_console(m, quiet_rule::reader, "   Done\n");

  const int n = m.num_cells;
  struct named {
    block_2d<double>* a;
    const char* name;
  };
  const named arrays[] = {{&m.PHEAD, "PHEAD"},   {&m.KHEAD, "KHEAD"},     {&m.THETA, "THETA"},
                          {&m.WATCAP, "WATCAP"}, {&m.WATFLUX, "WATFLUX"}, {&m.SOURCE, "SOURCE"},
                          {&m.DZ, "DZ"},         {&m.KS, "KS"},           {&m.THETAS, "THETAS"},
                          {&m.THETAR, "THETAR"}, {&m.THETAWP, "THETAWP"}, {&m.THETAFC, "THETAFC"},
                          {&m.LAM, "LAM"},       {&m.BP, "BP"},           {&m.thehac, "thehac"},
                          {&m.BChc, "BChc"}};
  for (const named& a : arrays)
    if (!node_array(*a.a, n, nodes, a.name)) return;
  if (m.richards_c_option_mode == 2) {
    const named havercamp[] = {{&m.AHAV, "AHAV"}, {&m.BHAV, "BHAV"}, {&m.ALPHA, "ALPHA"}, {&m.BETA, "BETA"}};
    for (const named& a : havercamp)
      if (!node_array(*a.a, n, nodes, a.name)) return;
  }
  if (m.root_depth.empty() && !alloc_1d_double(m.root_depth, n, "root_depth")) return;
  // With groundwater on, the work arrays must hold a line of nodes or of cells, whichever is
  // longer: 40 nodes and 500 cells give 500, but 40 without groundwater.
  const int work = m.gw_on == 1 ? std::max(nodes, n) : nodes;
  if (!alloc_1d_double(m.ABCD, work, "A") || !alloc_1d_double(m.B, work, "B") || !alloc_1d_double(m.C, work, "C") ||
      !alloc_1d_double(m.D, work, "D") || !alloc_1d_double(m.richards_work_cond, nodes, "richards_work_cond") ||
      !alloc_1d_double(m.richards_prev_head, nodes, "richards_prev_head"))
    return;

  // read_run_parameters stored this depth in cm, so a card value of 0.5 m arrives as 50 and
  // becomes 0.5 again.
  const double soil_depth = m.soil_moist_depth / 100.0;  // m
  for (int c = 1; c <= n; ++c) {
    const std::size_t i = static_cast<std::size_t>(c);
    m.root_depth[i] = soil_depth;
    // A mapped root depth is capped at the soil moisture depth: 1.2 m over a depth of 0.5 m gives
    // 0.5 m.
    if (m.long_term && m.et_calc_penman && !m.et_param_maps[1].empty())
      m.root_depth[i] = std::min(m.et_param_maps[1][i], soil_depth);
  }

  write_console(m, quiet_rule::reader, "Initialize Richards Params");
  // Needs the arrays and the root depths set above; the root depths are used for the long-term
  // moisture mean.
  init_layered_soil_water(m);
  if (global_error.fatal) return;

  for (int c = 1; c <= n; ++c) {
    const std::size_t i = static_cast<std::size_t>(c);
    // Seconds to hours: a step of 30 becomes about 0.00833.
    m.dtr[i] = m.dt_copy / 3600.0;
    if (m.water_table_on && m.yes_exfil[i] == 1) m.exfil_at_start = 1;
    m.surf_moisture[i] = m.THETA[c][1];
  }
  write_console(m, quiet_rule::reader, "   Done\n");
}

// Meant for one call per set-up: step 3 subtracts from bottom_elev and step 4 shortens numcells,
// so a second call would start from changed values.
void init_layered_soil_water(model& m) {
  const int option = m.richards_c_option_mode;
  const bool brooks = option == 1;
  const int nodes_dim = m.PHEAD.cols();
  double column_total = 0.0;
  double root_total = 0.0;

  for (int c = 1; c <= m.num_cells; ++c) {
    const std::size_t i = static_cast<std::size_t>(c);
    const int type = m.soiltype[i];
    // This test must come before the type is used as an index into soil_type_params.
    if (!soil_type_defined(m.soil_type_params, type)) {
      raise_own_message(
          format_text("Error: cell %d has soil type %d, which the Richards soil table does not define.\n", c, type));
      return;
    }
    const soil_type_record& t = m.soil_type_params[static_cast<std::size_t>(type)];
    if (!soil_type_usable(t, brooks)) return;
    int count = m.numcells[i];
    if (count < 1 || count > nodes_dim) {
      raise_own_message(format_text("Error: the soil column of cell %d has %d nodes; the column arrays hold 1 to %d.\n",
                                    c, count, nodes_dim));
      return;
    }
    m.num1[i] = t.num1;
    m.num2[i] = t.num2;
    m.num3[i] = t.num3;

    // 1. Column depth and depth-weighted saturated conductivity.
    m.totaldz[i] = t.thickness[1] + t.thickness[2] + t.thickness[3];
    // Example: conductivities 1, 2 and 4 over thicknesses 10, 20 and 70 give (10 + 40 + 280) / 100
    // = 3.3. A column without depth gets 0 instead of a division by zero.
    m.avgks[i] = m.totaldz[i] > 0.0
                     ? (t.ks[1] * t.thickness[1] + t.ks[2] * t.thickness[2] + t.ks[3] * t.thickness[3]) / m.totaldz[i]
                     : 0.0;

    // 2. Every node from its horizon; aquifer nodes below the soil.
    for (int j = 0; j <= count; ++j) {
      // num1 and num2 are the last nodes of horizons 1 and 2. With 10 and 25, node 10 is in
      // horizon 1, node 11 in 2 and node 26 in 3; node 0 takes horizon 1.
      const std::size_t h = j <= t.num1 ? 1 : (j <= t.num2 ? 2 : 3);
      m.THETA[c][j] = t.theta_init[h];
      m.DZ[c][j] = t.node_spacing[h];
      m.KS[c][j] = t.ks[h];
      m.THETAS[c][j] = t.theta_s[h];
      m.THETAR[c][j] = t.theta_r[h];
      m.THETAWP[c][j] = t.theta_wp[h];
      m.THETAFC[c][j] = t.theta_fc[h];
      if (!brooks) {
        m.ALPHA[c][j] = t.alpha[h];
        m.BETA[c][j] = t.beta[h];
        m.AHAV[c][j] = t.a_hav[h];
        m.BHAV[c][j] = t.b_hav[h];
      } else {
        const double lam = t.pore_index[h];
        // Equals 2 / (2 + lam). For lam = 0.5 it is 0.8, so thehac is 0.8 of saturation and BChc
        // is 0.8^-2 = 1.5625 times the bubbling pressure: a content and a head that match on the
        // power law. soil_type_usable has ensured lam > 0.
        const double ratio = (2.0 / lam) / (2.0 / lam + 1.0);
        m.LAM[c][j] = lam;
        m.BP[c][j] = t.bubbling_pressure[h];
        m.thehac[c][j] = m.THETAS[c][j] * ratio;
        m.BChc[c][j] = std::pow(ratio, -1.0 / lam) * m.BP[c][j];
      }
      if (m.water_table_on && j > t.num3) {
        m.DZ[c][j] = m.aquifer_delta_z * 100.0;
        if (m.gw_on) {
          // Counted from the column's bottom. With 40 nodes, node 40 is the tightest, 39 comes
          // next, and 30 to 38 get a hundredth of horizon 3's conductivity; aquifer nodes above 30
          // keep the horizon 3 values.
          if (j == count) {
            m.KS[c][j] = 1e-6;
            m.THETAS[c][j] = 1.0;
          } else if (j == count - 1) {
            m.KS[c][j] = 1e-5;
            m.THETAS[c][j] = 0.8;
          } else if (j >= count - 10 && j <= count - 2) {
            m.KS[c][j] /= 100.0;
            m.THETAS[c][j] = 0.75;
          }
        }
      }
      // Comes after the aquifer overrides because the head depends on the final saturated content.
      soil_head_from_theta(m.PHEAD, m.THETA, m.THETAS, m.THETAR, m.thehac, m.ALPHA, m.BETA, m.LAM, m.BP, c, j,
                           option);
    }

    // 3. The aquifer bottom of the groundwater model lies under the nodes.
    if (m.gw_on) m.bottom_elev[i] -= 10.0 * m.aquifer_delta_z;

    // 4. The initial water table: nodes above it drain to equilibrium, the
    // node that reaches it ends the column.
    if (m.water_table_on) {
      // Used for a node whose top lies at the table: its centre is half a thickness below, which
      // gives the positive head.
      auto end_node = [&](int j) {
        m.PHEAD[c][j] = m.DZ[c][j] / 2.0;
        m.THETA[c][j] = m.THETAS[c][j];
        m.numcells[i] = j;
      };
      // With gw_assign_theta the soil nodes keep the table's initial content and only aquifer
      // nodes follow the head.
      auto content_from_head = [&](int j) {
        if (m.gw_assign_theta && j <= t.num3) return;
        soil_theta_from_head(m.PHEAD, m.THETA, m.THETAS, m.THETAR, m.thehac, m.ALPHA, m.BETA, m.LAM, m.BP, m.BChc, c,
                             j, option);
      };
      const double table = m.elevgw[i];
      // Table at or above the ground: one saturated node remains. With a 1 cm node and the table
      // 0.02 m above ground, the head is 0.5 + 2 = 2.5 cm.
      if (table >= m.elev[i]) {
        m.numcells[i] = 1;
        m.PHEAD[c][1] = m.DZ[c][1] / 2.0 + (table - m.elev[i]) * 100.0;
        m.THETA[c][1] = m.THETAS[c][1];
        m.yes_exfil[i] = 1;
      } else {
        m.yes_exfil[i] = 0;
        double top = m.elev[i];
        bool ended = false;
        for (int j = 1; j <= count && !ended; ++j) {
          if (top < table) {  // the previous node ended exactly at the table
            end_node(j);
            ended = true;
            break;
          }
          const double bottom = top - m.DZ[c][j] / 100.0;
          if (bottom < table - 1e-16) {
            const double above = (top - table) * 100.0;  // cm of the node above the table
            // Also covers a node boundary lying on the table, where above is 0; shrinking the node
            // would leave it without thickness.
            if (above < 1e-5) {
              end_node(j);
            } else {
              // Cuts the node off at the table. Top 100.00 m, table 99.97 m and a 5 cm node give 3
              // cm and a head of -1.5 cm; the next node then starts at the table and ends the
              // column.
              if (m.DZ[c][j] - above > 1e-5) m.DZ[c][j] = above;
              m.PHEAD[c][j] = -m.DZ[c][j] / 2.0;
              content_from_head(j);
              if (j + 1 <= count)
                end_node(j + 1);
              else
                m.numcells[i] = j;
            }
            ended = true;
            break;
          }
          // Minus the height of the node's centre above the table: table 99 m, bottom 99.5 m and
          // 10 cm thickness give -50 - 5 = -55 cm.
          m.PHEAD[c][j] = (table - bottom) * 100.0 - m.DZ[c][j] / 2.0;
          content_from_head(j);
          top = bottom;
        }
        // A column that never reaches the table ends at its last node.
        if (!ended) end_node(count);
      }
      // Step 4 may have shortened the column, and the steps below must not use nodes past its new
      // end.
      count = m.numcells[i];
    }

    // 5. Water held in the column.
    for (int j = 1; j <= count - 1; ++j) column_total += m.DZ[c][j] * m.THETA[c][j];

    // 6. Interface conductivity at the top node of horizons 2 and 3.
    for (std::size_t h = 2; h <= 3; ++h) {
      const int j = (h == 2 ? t.num1 : t.num2) + 1;
      if (j > count) continue;
      // Harmonic mean weighted by thickness: spacings 2 and 2 with conductivities 1 and 0.25 give
      // 4 / (2 + 8) = 0.4. A zero conductivity makes the sum infinite and the interface gets 0.
      const double da = t.node_spacing[h - 1];
      const double db = t.node_spacing[h];
      const double denom = da / t.ks[h - 1] + db / t.ks[h];
      m.KS[c][j] = denom > 0.0 && std::isfinite(denom) ? (da + db) / denom : 0.0;
    }

    // 7. The surface pseudo-node, then conductivities and capacities.
    m.DZ[c][0] = m.DZ[c][1];
    m.THETAS[c][0] = m.THETAS[c][1];
    m.WATFLUX[c][0] = 0.0;
    if (brooks)
      brooks_corey_relations(c, m.PHEAD, m.KHEAD, m.THETA, m.WATCAP, m.thehac, m.BChc, m.LAM, m.BP, m.THETAR,
                             m.THETAS, m.numcells);
    else
      havercamp_relations(c, m.PHEAD, m.KHEAD, m.THETA, m.WATCAP, m.ALPHA, m.BETA, m.AHAV, m.BHAV, m.THETAR,
                          m.THETAS, m.numcells);

    // 8. Long-term runs: the root-zone water content is the mean over the
    // root depth.
    if (m.long_term) {
      double left = m.root_depth[i] * 100.0;
      double depth = 0.0;
      double water = 0.0;
      for (int j = 1; j <= count && left > 0.0; ++j) {
        // The last node counts only in part: a root depth of 25 cm over 10 cm nodes takes 10, 10
        // and 5. A shorter column is averaged over the depth it has.
        const double d = std::min(m.DZ[c][j], left);
        depth += d;
        water += d * m.THETA[c][j];
        left -= d;
      }
      const double mean = depth > 0.0 ? water / depth : 0.0;
      m.init_moisture[i] = mean < 0.0 ? 0.0 : mean;
      root_total += water;
    }
  }

  // Turns cm of water summed over cells into cubic metres: a 30 m grid gives 9, so a sum of 50 cm
  // is 450. The root-zone total stays 0 outside long-term runs.
  const double area = m.grid_size * m.grid_size / 100.0;
  write_summary(m, format_text("Inital volume of water in root zone= %lf \n \n", root_total * area));
  write_summary(m, format_text("Inital volume of water in soil column= %lf \n \n", column_total * area));
}
