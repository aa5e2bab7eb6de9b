// wadro_bench: how fast the model runs, and how that grows with the grid and
// the number of threads.
//
//   wadro_bench [--sizes 250,500,1000,2000] [--steps 100] [--threads 1,2,4,all]
//               [--folder DIR] [--keep] [--detail]
//
// For every size N it has make_watershed (found next to this program) write
// a square N x N watershed whose cells are all active and kept wet by steady
// rain, then runs the model on it for the given number of 6-second steps at
// every thread count, each run in a process of its own so that its peak
// memory is its own. It prints one table row per run:
//
//   cells, steps, start-up, time loop and total seconds, cell-updates per
//   second of the time loop, speed-up of the whole run over one thread, the
//   share of the time loop spent outside overland routing, start-up as a
//   share of the time of 1,000 steps, and the peak memory per active cell;
//
// and, for the routing alone, the cell-updates per second of one ADE routing
// call of a single sub-step (timed on the wet grid at the end of the run,
// whose state is then put back) against the bound that the machine's memory
// bandwidth sets: the bandwidth of a STREAM-style triad at the same thread
// count divided by the bytes one cell update must read and write. With
// --detail it also names the steps other than overland routing that cost
// the most. `wadro_bench --superlink N` times the storm-drain solution alone
// on a chain of N superjunctions instead (see run_superlink_bench).
#include <omp.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channel/superlink_solve.h"
#include "run/driver.h"
#include "run/model.h"
#include "tests/channel/superlink_fixture.h"
#include "core/run_info.h"
#include "overland/ade_routing.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds(clock_type::time_point a, clock_type::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Bytes that one call of the ADE routing (scheme "ade") of a single sub-step
// reads and writes per cell on a grid without lakes, dikes, wetlands,
// blockage, snow or boundary cells and with no cell deeper than 0.01 m (the
// benchmark's grid), counted from overland/ade_routing.cpp (8 bytes a
// double, 4 an int; a write counts once, as in STREAM):
//   depth check at entry, marking the blocks with deeper cells   read depth    8
//   stability test: skips blocks without a cell deeper than 0.01 m            0
//   opening x half sweep:
//     face discharges     read neighbour index, depth, elevation, retention,
//                         roughness, roughness exponent; write discharge     52
//     depth update        read neighbour index, discharge, depth; write
//                         depth, start depth, face volume                    44
//   y sweep:
//     face discharges     as above                                           52
//     depth update        as above without the start depth                   36
//   closing x half sweep: as the y sweep                                     88
// Total: 8 + 0 + 52 + 44 + 52 + 36 + 88 = 280. (Each further sub-step adds
// two sweeps, the closing x half of one sub-step and the opening x half of
// the next being one sweep, and a sweep after the first of its direction
// also reads the face volumes, 8 bytes.)
constexpr double ade_bytes_per_cell = 280.0;

long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// ---------------------------------------------------------------- child ---

struct child_result {
  int cells = 0;
  int steps = 0;
  double startup = 0.0;
  double loop = 0.0;
  double routing = 0.0;  // time in the overland flow step
  double peak_bytes = 0.0;
  int kernel_calls = 0;        // routing calls of one timed batch
  int kernel_substepped = 0;   // calls that took more than one sub-step
  double kernel_seconds = 0.0;  // time of the fastest batch
  std::vector<double> step_seconds = std::vector<double>(time_loop_steps.size() + 1, 0.0);  // by step number
};

// Number (from 1) of the overland flow step in the driver's table.
int overland_flow_step_number() {
  for (std::size_t s = 0; s < time_loop_steps.size(); ++s)
    if (std::string_view(time_loop_steps[s].name) == "overland_flow_step") return static_cast<int>(s) + 1;
  return 0;
}

// Times calls of the routing over 1 s on the wet grid, in three batches of
// R calls (the best batch counts, as STREAM takes its best pass), then puts
// the routing's state back so that the run ends as it would have.
void time_routing(model& m, child_result& r) {
  const std::vector<double> depth = m.ov_depth, vx = m.ov_vol_x, vy = m.ov_vol_y, fx = m.ov_flow_x,
                            fy = m.ov_flow_y;
  const ade_run_state state = m.ade;
  const int calls = std::max(3, static_cast<int>(1.0e7 / std::max(m.num_cells, 1)));
  ade_overland_route(m, 1.0);  // warm-up: the first call settles the sub-step at 1 s
  r.kernel_seconds = 1e30;
  for (int batch = 0; batch < 3; ++batch) {
    const auto t0 = clock_type::now();
    for (int k = 0; k < calls; ++k) {
      ade_overland_route(m, 1.0);
      if (m.ade.prev_substep != 1.0) ++r.kernel_substepped;
    }
    r.kernel_seconds = std::min(r.kernel_seconds, seconds(t0, clock_type::now()));
  }
  r.kernel_calls = calls;
  m.ov_depth = depth;
  m.ov_vol_x = vx;
  m.ov_vol_y = vy;
  m.ov_flow_x = fx;
  m.ov_flow_y = fy;
  m.ade = state;
}

int run_child(const std::string& project, int threads, const std::string& result_file) {
  const long base_kb = peak_rss_kb();
  init_run_globals();
  omp_set_num_threads(threads);
  parallel_run_info.thread_count = threads;

  child_result r;
  const int overland_step = overland_flow_step_number();
  clock_type::time_point start{}, loop_start{}, last{};
  int last_step = 0;
  bool in_loop = false;
  auto close_step = [&](clock_type::time_point now) {
    if (last_step == 0) return;
    const double spent = seconds(last, now);
    r.step_seconds[static_cast<std::size_t>(last_step)] += spent;
    if (last_step == overland_step) r.routing += spent;
    last_step = 0;
  };
  driver_hooks hooks;
  hooks.startup = [&](model&, int n) {
    if (n == 7) start = clock_type::now();
    return false;
  };
  hooks.loop = [&](model&, int s) {
    const auto now = clock_type::now();
    if (!in_loop) {
      in_loop = true;
      loop_start = now;
      r.startup = seconds(start, now);
    }
    close_step(now);
    if (s == 1) ++r.steps;
    last_step = s;
    last = now;
    return false;
  };
  hooks.notice = [&](model& m, int bit) {
    if (bit != 1) return;
    const auto now = clock_type::now();
    close_step(now);
    r.loop = seconds(loop_start, now);
    if (m.keep_running == 0) {  // the last pass: the grid is as wet as it gets
      r.cells = m.num_cells;
      r.peak_bytes = (peak_rss_kb() - base_kb) * 1024.0 / std::max(m.num_cells, 1);
      time_routing(m, r);
    }
  };
  run_request request;
  request.project_path = project;
  request.hooks = &hooks;
  const run_outcome outcome = run_simulation(std::move(request));
  if (outcome.code != 0 || outcome.failed || r.cells == 0) return 1;
  std::ofstream out(result_file);
  out << r.cells << ' ' << r.steps << ' ' << r.startup << ' ' << r.loop << ' ' << r.routing << ' ' << r.peak_bytes
      << ' ' << r.kernel_calls << ' ' << r.kernel_substepped << ' ' << r.kernel_seconds << '\n';
  for (std::size_t s = 1; s < r.step_seconds.size(); ++s) out << r.step_seconds[s] << ' ';
  out << '\n';
  return out ? 0 : 1;
}

// --------------------------------------------------------------- parent ---

// STREAM-style triad a = b + q c over arrays far larger than the caches:
// the best of ten passes, in bytes per second (24 bytes an element).
double triad_bandwidth(int threads) {
  const long long n = 1LL << 24;
  std::vector<double> a(static_cast<std::size_t>(n)), b(a.size()), c(a.size());
  double* pa = a.data();
  double* pb = b.data();
  double* pc = c.data();
#pragma omp parallel for schedule(static) num_threads(threads)
  for (long long i = 0; i < n; ++i) {
    pa[i] = 0.0;
    pb[i] = 1.0;
    pc[i] = 2.0;
  }
  double best = 1e30;
  const double q = 3.0;
  for (int pass = 0; pass < 10; ++pass) {
    const auto t0 = clock_type::now();
#pragma omp parallel for schedule(static) num_threads(threads)
    for (long long i = 0; i < n; ++i) pa[i] = pb[i] + q * pc[i];
    best = std::min(best, seconds(t0, clock_type::now()));
  }
  if (pa[n / 2] != 7.0) std::cerr << "wadro_bench: the triad gave a wrong value\n";
  return 24.0 * static_cast<double>(n) / best;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream s(text);
  std::string part;
  while (std::getline(s, part, ',')) parts.push_back(part);
  return parts;
}

[[noreturn]] void usage(const std::string& why) {
  if (!why.empty()) std::cerr << "wadro_bench: " << why << "\n";
  std::cerr << "usage: wadro_bench [--sizes 250,500,1000,2000] [--steps 100] [--threads 1,2,4,all]\n"
               "                   [--folder DIR] [--keep] [--detail]\n";
  std::exit(2);
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string scientific(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3g", v);
  return buf;
}

int run_parent(int argc, char** argv) {
  std::vector<int> sizes{250, 500, 1000, 2000};
  std::vector<int> threads;
  int steps = 100;
  std::string folder = "wadro_bench_runs";
  bool keep = false;
  bool detail = false;
  const int procs = std::max(omp_get_num_procs(), 1);
  std::string thread_list = "1,2,4,all";
  for (int a = 1; a < argc; ++a) {
    const std::string key = argv[a];
    if (key == "--keep") {
      keep = true;
      continue;
    }
    if (key == "--detail") {
      detail = true;
      continue;
    }
    if (a + 1 >= argc) usage("missing value after " + key);
    const std::string v = argv[++a];
    if (key == "--sizes") {
      sizes.clear();
      for (const std::string& p : split(v)) {
        const int n = std::atoi(p.c_str());
        if (n < 2 || n > 20000) usage("bad size " + p);
        sizes.push_back(n);
      }
    } else if (key == "--steps") {
      steps = std::atoi(v.c_str());
      if (steps < 10 || steps > 1000000) usage("bad step count " + v);
    } else if (key == "--threads") {
      thread_list = v;
    } else if (key == "--folder") {
      folder = v;
    } else {
      usage("unknown option " + key);
    }
  }
  for (const std::string& p : split(thread_list)) {
    const int t = p == "all" ? procs : std::atoi(p.c_str());
    if (t < 1 || t > 4096) usage("bad thread count " + p);
    if (std::find(threads.begin(), threads.end(), t) == threads.end()) threads.push_back(t);
  }
  if (threads.empty() || sizes.empty()) usage("nothing to run");
  // Whole minutes of 6-second steps.
  const int minutes = (steps + 9) / 10;
  steps = minutes * 10;

  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path here = ec ? std::filesystem::path(argv[0]).parent_path() : self.parent_path();
  const std::string me = ec ? std::string(argv[0]) : self.string();
  const std::string generator = (here / "make_watershed").string();
  if (!std::filesystem::exists(generator)) {
    std::cerr << "wadro_bench: cannot find " << generator << "\n";
    return 1;
  }
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path root = std::filesystem::absolute(folder);

  std::printf("wadro_bench: %d processors; %d steps of 6 s per run; ADE routing call of one sub-step = %.0f bytes/cell\n",
              procs, steps, ade_bytes_per_cell);
  std::vector<double> bandwidth;
  std::printf("STREAM-style triad bandwidth:");
  for (int t : threads) {
    bandwidth.push_back(triad_bandwidth(t));
    std::printf("  %d thr %.1f GB/s", t, bandwidth.back() / 1e9);
  }
  std::printf("\n\n");
  std::printf("%9s %4s %5s %8s %8s %8s %10s %7s %7s %8s %8s %10s %9s\n", "cells", "thr", "steps", "start s",
              "loop s", "total s", "upd/s", "speedup", "other%", "st/1k%", "B/cell", "ADE upd/s", "ADE/bound");
  std::fflush(stdout);

  const int overland_step = overland_flow_step_number();
  int failures = 0;
  for (int n : sizes) {
    const std::filesystem::path dir = root / ("square" + std::to_string(n));
    const std::string make = quoted(generator) + " square --out " + quoted(dir.string()) + " --rows " +
                             std::to_string(n) + " --cols " + std::to_string(n) + " --minutes " +
                             std::to_string(minutes) + " --timestep 6 --name square";
    if (std::system(make.c_str()) != 0) {
      std::cerr << "wadro_bench: could not write the " << n << " x " << n << " watershed\n";
      ++failures;
      continue;
    }
    double total_one = 0.0;
    for (std::size_t k = 0; k < threads.size(); ++k) {
      const int t = threads[k];
      const std::string result = (dir / ("result" + std::to_string(t) + ".txt")).string();
      std::filesystem::remove(result, ec);
      const std::string run = "cd " + quoted(dir.string()) + " && " + quoted(me) + " --child square.prj " +
                              std::to_string(t) + " " + quoted(result) + " > run" + std::to_string(t) + ".log 2>&1";
      child_result r;
      std::ifstream in;
      if (std::system(run.c_str()) == 0) in.open(result);
      if (!(in >> r.cells >> r.steps >> r.startup >> r.loop >> r.routing >> r.peak_bytes >> r.kernel_calls >>
            r.kernel_substepped >> r.kernel_seconds)) {
        std::printf("%9d %4d   the run failed; see %s\n", n * n, t, (dir / ("run" + std::to_string(t) + ".log")).c_str());
        ++failures;
        continue;
      }
      for (std::size_t s = 1; s < r.step_seconds.size(); ++s) in >> r.step_seconds[s];
      const double total = r.startup + r.loop;
      if (t == 1) total_one = total;
      const double updates = static_cast<double>(r.cells) * r.steps / r.loop;
      const double other = 100.0 * (r.loop - r.routing) / r.loop;
      const double startup_share = 100.0 * r.startup / (r.loop / r.steps * 1000.0);
      const double ade = static_cast<double>(r.cells) * r.kernel_calls / r.kernel_seconds;
      const double bound = bandwidth[k] / ade_bytes_per_cell;
      std::printf("%9d %4d %5d %8.2f %8.2f %8.2f %10s %7s %7.1f %8.2f %8.0f %10s %8.1f%%%s\n", r.cells, t, r.steps,
                  r.startup, r.loop, total, scientific(updates).c_str(),
                  total_one > 0.0 ? fixed(total_one / total, 2).c_str() : "-", other, startup_share, r.peak_bytes,
                  scientific(ade).c_str(), 100.0 * ade / bound, r.kernel_substepped == 0 ? "" : " (sub-stepped)");
      if (detail) {
        // The steps other than overland routing that cost the most.
        std::vector<std::pair<double, int>> costs;
        for (std::size_t s = 1; s < r.step_seconds.size(); ++s)
          if (static_cast<int>(s) != overland_step) costs.emplace_back(r.step_seconds[s], static_cast<int>(s));
        std::sort(costs.rbegin(), costs.rend());
        std::printf("          outside routing:");
        for (std::size_t c = 0; c < 4 && c < costs.size(); ++c)
          std::printf(" %s %.1f%%", time_loop_steps[static_cast<std::size_t>(costs[c].second - 1)].name,
                      100.0 * costs[c].first / r.loop);
        std::printf("\n");
      }
      std::fflush(stdout);
    }
    if (!keep) std::filesystem::remove_all(dir, ec);
  }
  if (!keep) std::filesystem::remove(root, ec);
  std::printf("\nupd/s: cell-updates per second of the time loop; speedup: whole run over one thread; other%%: time\n"
              "loop outside overland routing; st/1k%%: start-up over the time of 1,000 steps; B/cell: peak memory\n"
              "per active cell; ADE/bound: routing cell-updates per second over triad bandwidth / %.0f bytes.\n",
              ade_bytes_per_cell);
  return failures == 0 ? 0 : 1;
}

}  // namespace

// --superlink N: the storm-drain solution alone on a synthetic network of N
// superjunctions (a chain of N - 1 superlinks of two elements each, 100 m
// pipes of 0.5 m, 2 m below the chain's head, the last junction held at a
// fixed head), 20 drain steps of 60 s after one to settle; prints the time
// per sub-step. The junction matrix is dense: its LU costs about N^3 / 3
// multiply-adds a sub-step. The network is built as the storm-drain tests
// build theirs (tests/channel/superlink_fixture.h).
int run_superlink_bench(int n) {
  if (n < 2) n = 2;
  const auto owned = superlink_model(n, n - 1, 2, 1);
  model& m = *owned;
  for (int j = 1; j <= n; ++j) {
    m.sjunc_bottom_elev[static_cast<std::size_t>(j)] = 100.0 - 0.2 * j;
    m.sjunc_ground_elev[static_cast<std::size_t>(j)] = 105.0 - 0.2 * j;
    m.sjunc_area[static_cast<std::size_t>(j)] = 5.0;
  }
  m.bound[static_cast<std::size_t>(n)] = 1;
  m.inlet_type[0][n] = 11;
  for (int s = 1; s < n; ++s) set_pipe(m, s, s, s + 1, 0.5, 0.013, 100.0, 100.0 - 0.2 * s, 100.0 - 0.2 * (s + 1));
  superlink_volumes v;
  if (superlink_step(m, 1, 60.0, v) != 0) return 1;
  for (int j = 1; j < n; ++j) m.sjunc_head[static_cast<std::size_t>(j)] += 2.0;  // water to move
  int substeps = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int call = 2; call <= 21; ++call) {
    if (superlink_step(m, call, 60.0, v) != 0) return 1;
    const double tau = m.superlink_ws.tau;
    substeps += tau >= 60.0 ? 1 : static_cast<int>(std::lround(60.0 / tau));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("superlink: %d superjunctions, %d superlinks, 20 steps, about %d sub-steps, %.4f s, %.3f ms a sub-step, "
              "N^3/3 = %.3g\n",
              n, n - 1, substeps, seconds, substeps > 0 ? 1000.0 * seconds / substeps : 0.0,
              static_cast<double>(n) * n * n / 3.0);
  std::filesystem::remove("superlink_flows.out");
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--superlink") return run_superlink_bench(std::atoi(argv[2]));
  if (argc >= 2 && std::string(argv[1]) == "--child") {
    if (argc != 5) usage("--child needs a project file, a thread count and a result file");
    return run_child(argv[2], std::atoi(argv[3]), argv[4]);
  }
  return run_parent(argc, argv);
}
