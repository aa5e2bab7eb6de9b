/*
 * Writes link/node time series as text: a header giving the link count and time spacing, then
 * numbered blocks with one row per link. Headers and blocks pass through the same file check, so a
 * series whose file is not open is skipped quietly. A block takes its values from one array, or
 * from the difference or ratio of two, and the link's type bits decide which entries its row
 * holds. The channel network is handed over as a view of the model's own arrays.
 */
#include "output/link_node_out.h"

#include <array>
#include <cstdio>
#include <string>

#include "run/model.h"
#include "output/output_access.h"

namespace {

// A keyword's position is its kind number, so inserting or reordering entries changes the first
// line of the files written for the kinds after it.
constexpr std::array<const char*, 32> keywords = {
    "WADRO_LINKNODE_STREAM_DEPTH",
    "WADRO_LINKNODE_STREAM_FLOW",
    "WADRO_LINKNODE_STREAM_STAGE",
    "WADRO_LINKNODE_STREAM_VELOCITY",
    "WADRO_LINKNODE_FLOOD_STREAM_DEPTH",
    "WADRO_LINKNODE_SUPERLINK_FLOW",
    "WADRO_LINKNODE_SUPERLINK_HEAD",
    "WADRO_LINKNODE_SUPERLINK_TILE_FLOW",
    "WADRO_LINKNODE_NO2_MASS",
    "WADRO_LINKNODE_NO3_MASS",
    "WADRO_LINKNODE_NH4_MASS",
    "WADRO_LINKNODE_ON_MASS",
    "WADRO_LINKNODE_OP_MASS",
    "WADRO_LINKNODE_DP_MASS",
    "WADRO_LINKNODE_ALG_MASS",
    "WADRO_LINKNODE_CBOD_MASS",
    "WADRO_LINKNODE_DO_MASS",
    "WADRO_LINKNODE_NO2_CONC",
    "WADRO_LINKNODE_NO3_CONC",
    "WADRO_LINKNODE_NH4_CONC",
    "WADRO_LINKNODE_ON_CONC",
    "WADRO_LINKNODE_OP_CONC",
    "WADRO_LINKNODE_DP_CONC",
    "WADRO_LINKNODE_ALG_CONC",
    "WADRO_LINKNODE_CBOD_CONC",
    "WADRO_LINKNODE_DO_CONC",
    "WADRO_LINKNODE_MASS",
    "WADRO_LINKNODE_CONCENTRATION",
    "WADRO_LINKNODE_TOTAL_NITROGEN",
    "WADRO_LINKNODE_TOTAL_KJELDAHL_NITROGEN",
    "WADRO_LINKNODE_TOTAL_PHOSPHORUS",
    "WADRO_LINKNODE_STREAM_SED_FLUX",
};

}  // namespace

const char* linknode_keyword(int kind) {
  if (kind < 0 || kind >= static_cast<int>(keywords.size())) return nullptr;
  return keywords[static_cast<std::size_t>(kind)];
}

// Both pointers null means the file is not in use, which gives false without a message. Two
// pointers that differ are reported as corrupt, and nothing is written through them.
bool output_file_ready(const file_object& f) {
  if (f.file == nullptr && f.check == nullptr) return false;
  if (f.file != f.check) {
    std::fputs(("\n\n\nError with the file " + f.name + ". The file pointer is corrupt.\n\n\n\n").c_str(), stdout);
    return false;
  }
  return true;
}

void write_linknode_header(file_object& f, int kind, int links, int time_step, int num_ts, int d1, int d2, int d3,
                           int d4, int d5) {
  if (!output_file_ready(f)) return;
  // A kind outside the table drops only the keyword line; the rest of the header is still written.
  if (const char* word = linknode_keyword(kind)) std::fprintf(f.file, "%s\n", word);
  std::fprintf(f.file, "NUM_LINKS     %d\n", links);
  std::fprintf(f.file, "TIME_STEP     %d\n", time_step);
  std::fprintf(f.file, "NUM_TS        %d\n", num_ts);
  std::fprintf(f.file, "START_TIME    %2d %2d %4d %2d %2d %2d\n", d1, d2, d3, d4, d5, 0);
}

// Whole minutes between blocks, with the fraction cut off: 30 steps of 10 s give 5, but 3 steps of
// 10 s give 0.
int linknode_time_step(int hyd_freq, double dt) { return static_cast<int>(hyd_freq * dt / 60.0); }

int linknode_num_ts(int tot_time, int hyd_freq, double dt) {
  const int step = linknode_time_step(hyd_freq, dt);
  if (step > 0) return tot_time / step;
  // For intervals under a minute the division is done in seconds: a tot_time of 120 with a 30 s
  // interval gives 7200 / 30 = 240. The negated test also turns away a NaN interval.
  const double interval_seconds = hyd_freq * dt;
  if (!(interval_seconds > 0.0)) return 0;
  return static_cast<int>(tot_time * 60.0 / interval_seconds);
}

bool write_linknode_block(file_object& f, const linknode_network& net, int block_number,
                          const block_2d<double>& a, const block_2d<double>* b, linknode_mode mode) {
  if (!output_file_ready(f)) return false;
  // Checked before any output, so a refused block leaves no partial text behind, and b can be
  // dereferenced freely below.
  if (mode != linknode_mode::raw && (b == nullptr || b->empty())) {
    std::fputs("Error: a link/node difference or ratio series has no second array; the block is not written.\n",
               stdout);
    return false;
  }
  std::FILE* out = f.file;
  std::fprintf(out, "TS    %d\n", block_number);
  for (int link = 1; link <= net.num_links; ++link) {
    // The type is tested bit by bit, not as exclusive cases, so a link with several bits set gets
    // several groups of entries on its row.
    const int type = value_at(net.ltype, link);
    if (type & link_lake) {
      const int lake = value_at(net.lake2link, link);
      const bool known = net.lake_elev != nullptr && lake >= 1 && static_cast<std::size_t>(lake) < net.lake_elev->size();
      if (mode != linknode_mode::raw && known) {
        std::fprintf(out, "-1 %6.5lf   ", (*net.lake_elev)[static_cast<std::size_t>(lake)]);
      } else {
        std::fputs("0  -999.999   ", out);
      }
    }
    if (type & link_structure) {
      if (mode == linknode_mode::raw) {
        std::fprintf(out, "-2  %6.5lf   ", node_value(a, 1, link));
      } else {
        std::fputs("0  -999.999   ", out);
      }
    }
    if (type & (link_trapezoid | link_breakpoint | link_compound)) {
      const int present = value_at(net.nx, link);
      const bool has_initial = net.og_nx1 != nullptr && !net.og_nx1->empty();
      // The row keeps the initial node count when there is one. If a link began with 5 nodes and
      // now has 3, nodes 4 and 5 are written as the 0 and -999.999 placeholder and the row keeps
      // its length.
      const int count = has_initial ? value_at(net.og_nx1, link) : present;
      std::fprintf(out, "%d   ", count);
      for (int j = 1; j <= count; ++j) {
        if (j > present) {
          std::fputs("0  -999.999   ", out);
          continue;
        }
        const double va = node_value(a, j, link);
        double value = va;
        if (mode == linknode_mode::difference) {
          value = va - node_value(*b, j, link);
        } else if (mode == linknode_mode::ratio) {
          const double vb = node_value(*b, j, link);
          // A divisor of 1e-7 or less, negative ones included, gives 0 instead of a huge or
          // infinite ratio.
          value = vb > 1e-7 ? va / vb : 0.0;
        }
        std::fprintf(out, "1  %6.5lf   ", value);
      }
    }
    std::fputs("\n", out);
  }
  std::fputs("\n", out);
  return true;
}

// The count moves on only after a block was really written, so block numbers in the file have no
// gaps.
void write_next_linknode_block(file_object& f, const linknode_network& net, int& count, const block_2d<double>& a,
                               const block_2d<double>* b, linknode_mode mode) {
  if (output_file_ready(f) && write_linknode_block(f, net, count, a, b, mode)) ++count;
}

// The result points into m and owns nothing, so it must not outlive the model. The link count is a
// copy and does not follow later changes.
linknode_network channel_network_of(const model& m) {
  linknode_network net;
  net.num_links = m.num_links;
  net.nx = &m.nx;
  net.og_nx1 = &m.og_nx1;
  net.ltype = &m.ltype;
  net.lake2link = &m.lake2link;
  net.lake_elev = &m.lake_elev;
  return net;
}

void write_linknode_headers(model& m) {
  const int time_step = linknode_time_step(m.hyd_freq, m.dt);
  const int num_ts = linknode_num_ts(m.tot_time, m.hyd_freq, m.dt);
  const int* d = m.current_date;  // year, month, day, hour, minute
  auto head = [&](file_object& f, int kind, int links) {
    if (!output_file_ready(f)) return;
    // The date is held year first but goes out as day, month, year, hour, minute.
    write_linknode_header(f, kind, links, time_step, num_ts, d[2], d[1], d[0], d[3], d[4]);
  };
  if (m.chan_explicit_on) {
    head(m.chan_depth_file, linknode_stream_depth, m.num_links);
    head(m.chan_sed_flux_file, linknode_stream_sed_flux, m.num_links);
    head(m.chan_discharge_file, linknode_stream_flow, m.num_links);
    head(m.chan_stage_file, linknode_stream_stage, m.num_links);
    head(m.chan_velocity_file, linknode_stream_velocity, m.num_links);
  }
  // Depends on neither switch, only on whether its file is open.
  head(m.flood_stream_file, linknode_flood_stream_depth, m.num_links);
  if (m.storm_sewer_on) {
    head(m.pipe_flow_file, linknode_superlink_flow, m.num_superlinks);
    head(m.pipe_head_file, linknode_superlink_head, m.num_superlinks);
    head(m.pipe_tile_file, linknode_superlink_tile_flow, m.num_superlinks);
  }
}
