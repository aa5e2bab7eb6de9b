// wadro_bench: how fast the model runs, and how that grows with the grid and
// the number of threads.
//
//   wadro_bench [--sizes basin,250,500,1000,2000] [--steps 100]
//               [--threads 1,2,4,all,default] [--busy] [--folder DIR] [--keep]
//               [--detail]
//
// For every size N it has make_watershed (found next to this program) write
// a square N x N watershed whose cells are all active and kept wet by steady
// rain, then runs the model on it for the given number of 6-second steps at
// every thread choice, each run in a process of its own so that its peak
// memory is its own. The size "basin" runs a copy of examples/basin instead,
// the whole example run (its own steps; --steps does not apply). A run gets
// its threads as a user's run does: from a NUM_THREADS card appended to a
// copy of its project (a count, or "all" for the processors), or from the
// program's default when the choice is "default" (no card). The default
// sizes are 250,500,1000,2000 and the default choices 1,2,4,all.
//
// The sizes "creek" and "creek-cut" run real terrain instead: a catchment of
// 142,520 cells of 30 m from a USGS DEM (bench/data/jacksboro), whole or
// cut to a window of 200 x 200 cells ending at its outlet (35,664 cells),
// under 90 minutes of 20 mm/h in 10-second steps (bench/real_terrain.h);
// --steps does not apply to them either.
//
// It prints one table row per run:
//
//   cells, the thread choice and the threads the run's time loop used at
//   its last pass, steps, start-up, time loop and total seconds,
//   cell-updates per second of the time loop, speed-up of the whole run over
//   one thread, the share of the time loop spent outside overland routing,
//   start-up as a share of the time of 1,000 steps, and the peak memory per
//   active cell;
//
// for the routing alone, the cell-updates per second of the ADE routing, a
// cell of one sub-step counting one (timed in calls of 1 s on the wet grid
// at the end of the run, whose state is then put back; "-" where the
// project has parts the put-back does not cover), against the bound that
// the machine's memory bandwidth sets: the bandwidth of a STREAM-style
// triad at the routing's thread count divided by the bytes one cell update
// of a call of one sub-step must read and write ("-" when the calls took
// more sub-steps, which that count does not describe);
//
// and the run's ADE sub-steps per pass of its time loop.
// With --detail it also names the steps other than overland routing that
// cost the most.
//
// --busy measures the runs on a busy machine: for every size it starts one
// spinning process per processor, runs the sizes at the choices 1,default
// (or those of --threads) under that load, stops the spinners, and adds the
// column "busy ratio", the default run's total time over the one-thread
// run's. Each spinner ends by itself after an hour and dies with the bench.
//
// `wadro_bench --superlink N` times the storm-drain solution alone on a
// chain of N superjunctions instead (see run_superlink_bench).
#include <omp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/bench_options.h"
#include "bench/real_terrain.h"
#include "channel/superlink_solve.h"
#include "core/threads.h"
#include "run/driver.h"
#include "run/model.h"
#include "tests/channel/superlink_fixture.h"
#include "core/run_info.h"
#include "overland/ade_routing.h"
#include "run/process_env.h"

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
//                         roughness (the neighbour's from the cache); write
//                         discharge                                          44
//     depth update        save the start depths (read depth, write start
//                         depth) 16, start the face volumes (write) 8, then
//                         read neighbour index, discharge, face volume,
//                         depth; write face volume, depth 44                  68
//   y sweep:
//     face discharges     as above                                           44
//     depth update        as above without the start depths                  52
//   closing x half sweep: faces 44, update without saving or starting 44    88
// Total: 8 + 0 + 44 + 68 + 44 + 52 + 88 = 304. (Each further sub-step adds
// two sweeps, the closing x half of one sub-step and the opening x half of
// the next being one sweep, of 88 bytes each.) A roughness that changes with
// depth adds a pass a sweep.
constexpr double ade_bytes_per_cell = 304.0;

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
  int used = 0;                // the runtime's thread count at the last pass
  int kernel_threads = 0;      // threads of the timed routing's loops
  int kernel_calls = 0;        // routing calls of one timed batch (0: not timed)
  int kernel_substepped = 0;   // calls that took more than one sub-step
  double kernel_seconds = 0.0;  // time of the fastest batch
  long long kernel_substeps = 0;  // sub-steps of the fastest batch
  int ade_calls = 0;              // ADE routing calls of the run (0: another scheme)
  long long ade_substeps = 0;     // their sub-steps
  std::vector<double> step_seconds = std::vector<double>(time_loop_steps.size() + 1, 0.0);  // by step number
};

// Number (from 1) of the overland flow step in the driver's table.
int overland_flow_step_number() {
  for (std::size_t s = 0; s < time_loop_steps.size(); ++s)
    if (std::string_view(time_loop_steps[s].name) == "overland_flow_step") return static_cast<int>(s) + 1;
  return 0;
}

// Whether time_routing can put back all that the routing changes: the
// scheme "ade" on a grid without lakes, low-spot weirs or boundary cells,
// whose routing writes only the overland arrays saved there (a channel takes
// nothing from the routing itself).
bool routing_put_back_safe(const model& m) {
  return m.overland_scheme == 2 && !m.lakes_on && !m.overland_lake_map_on && !m.lowspot_file_on &&
         !m.ov_boundary_on;
}

// Threads of the last routing call's loops over the cells: the count the
// routing keeps (ade_run_state::threads) where it keeps one, otherwise that
// of a loop over the grid's cells (the routing of older code, which the
// bench also measures for comparison).
template <class State>
int routing_threads(const State& ade, int cells) {
  if constexpr (requires { ade.threads; })
    return ade.threads;
  else
    return loop_threads(cells);
}

// The least cells of every pass a thread of the routing is given, or 0 in
// code without that rule.
template <class Policy>
int pass_cells_per_thread(const Policy& policy) {
  if constexpr (requires { policy.pass_cells_per_thread; })
    return policy.pass_cells_per_thread;
  else
    return 0;
}

// Times calls of the routing over 1 s on the wet grid, in three batches of
// R calls (the batch with the most sub-steps a second counts, as STREAM
// takes its best pass), then puts the routing's state back so that the run
// ends as it would have.
void time_routing(model& m, child_result& r) {
  const std::vector<double> depth = m.ov_depth, vx = m.ov_vol_x, vy = m.ov_vol_y, fx = m.ov_flow_x,
                            fy = m.ov_flow_y, work = m.ov_work;
  const ade_run_state state = m.ade;
  const double added = m.bdy_added_vol, removed = m.bdy_removed_vol;
  const int calls = std::max(3, static_cast<int>(1.0e7 / std::max(m.num_cells, 1)));
  ade_overland_route(m, 1.0);  // warm-up: the first call settles the sub-step at 1 s
  r.kernel_seconds = 0.0;
  for (int batch = 0; batch < 3; ++batch) {
    const long long taken = m.ade.substeps_taken;
    const auto t0 = clock_type::now();
    for (int k = 0; k < calls; ++k) {
      ade_overland_route(m, 1.0);
      if (m.ade.prev_substep != 1.0) ++r.kernel_substepped;
    }
    const double spent = seconds(t0, clock_type::now());
    const long long substeps = m.ade.substeps_taken - taken;
    if (r.kernel_seconds == 0.0 || substeps * r.kernel_seconds > r.kernel_substeps * spent) {
      r.kernel_seconds = spent;
      r.kernel_substeps = substeps;
    }
  }
  r.kernel_calls = calls;
  r.kernel_threads = routing_threads(m.ade, m.num_cells);  // those of the last call's sub-steps
  m.ov_depth = depth;
  m.ov_vol_x = vx;
  m.ov_vol_y = vy;
  m.ov_flow_x = fx;
  m.ov_flow_y = fy;
  m.ov_work = work;
  m.ade = state;
  m.bdy_added_vol = added;
  m.bdy_removed_vol = removed;
}

// One run of the project in this process. Its threads are set as in a
// user's run: the project's NUM_THREADS card, if any, and the machine's load.
int run_child(const std::string& project, const std::string& result_file) {
  const long base_kb = peak_rss_kb();
  init_run_globals();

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
    if (s == 1) {
      ++r.steps;
      r.used = omp_get_max_threads();  // kept from the last pass
    }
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
      r.ade_calls = m.ade.calls;
      r.ade_substeps = m.ade.substeps_taken;
      if (routing_put_back_safe(m)) time_routing(m, r);
    }
  };
  run_request request;
  request.project_path = project;
  request.hooks = &hooks;
  const run_outcome outcome = run_simulation(std::move(request));
  if (outcome.code != 0 || outcome.failed || r.cells == 0) return 1;
  std::ofstream out(result_file);
  out << r.cells << ' ' << r.steps << ' ' << r.startup << ' ' << r.loop << ' ' << r.routing << ' ' << r.peak_bytes
      << ' ' << r.used << ' ' << r.kernel_threads << ' ' << r.kernel_calls << ' ' << r.kernel_substepped << ' '
      << r.kernel_seconds << ' ' << r.kernel_substeps << ' ' << r.ade_calls << ' ' << r.ade_substeps << '\n';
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

[[noreturn]] void usage(const std::string& why) {
  if (!why.empty()) std::cerr << "wadro_bench: " << why << "\n";
  std::cerr << "usage: wadro_bench [--sizes basin,creek,creek-cut,250,500,1000,2000] [--steps 100]\n"
               "                   [--threads 1,2,4,all,default]\n"
               "                   [--busy] [--folder DIR] [--keep] [--detail]\n";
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

// Whether a command of std::system ended because the user interrupted it
// (the signal itself, or a shell's exit status for it).
bool interrupted(int status) {
  if (status == -1) return false;
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT;
  return WIFEXITED(status) && (WEXITSTATUS(status) == 128 + SIGINT || WEXITSTATUS(status) == 128 + SIGQUIT);
}

// Processes that keep the processors busy while the runs of one size are
// measured. Each spins on a counter until the bench stops it, until its
// time limit passes, or until the bench ends in any way (the parent's death
// signal), whichever comes first.
class spinner_set {
 public:
  spinner_set() = default;
  spinner_set(const spinner_set&) = delete;
  spinner_set& operator=(const spinner_set&) = delete;
  ~spinner_set() { stop(); }

  // Starts `count` spinners limited to `limit_seconds`; false (and none
  // left running) when one cannot be started.
  bool start(int count, unsigned limit_seconds) {
    const pid_t bench = getpid();
    std::fflush(nullptr);
    for (int k = 0; k < count; ++k) {
      const pid_t pid = fork();
      if (pid < 0) {
        stop();
        return false;
      }
      if (pid == 0) spin(bench, limit_seconds);
      pids_.push_back(pid);
    }
    return true;
  }

  // Kills and reaps the spinners. False when one had already ended, so that
  // the load did not last through the runs.
  bool stop() {
    bool lasted = true;
    for (const pid_t pid : pids_) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        lasted = false;
        continue;
      }
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pids_.clear();
    return lasted;
  }

 private:
  [[noreturn]] static void spin(pid_t bench, unsigned limit_seconds) {
    // Dies with the bench; if the bench has already gone, ends at once.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != bench) _exit(0);
    std::signal(SIGALRM, SIG_DFL);
    alarm(limit_seconds);  // SIGALRM ends the process
    volatile unsigned long long counter = 0;
    for (;;) counter = counter + 1;
  }

  std::vector<pid_t> pids_;
};

// A spinner's time limit: far longer than the runs of a size take, so that
// the bench stops the spinners itself.
constexpr unsigned spinner_limit_seconds = 3600;

// Stops the spinners and ends the bench as the interrupt would have.
[[noreturn]] void end_interrupted(spinner_set& spinners) {
  spinners.stop();
  std::fflush(stdout);
  std::cerr << "wadro_bench: interrupted\n";
  std::signal(SIGINT, SIG_DFL);
  std::raise(SIGINT);
  std::_Exit(130);
}

int run_parent(int argc, char** argv) {
  const int procs = processor_count();
  std::string size_list = "250,500,1000,2000";
  std::string thread_list;
  int steps = 100;
  std::string folder = "wadro_bench_runs";
  bool keep = false;
  bool detail = false;
  bool busy = false;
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
    if (key == "--busy") {
      busy = true;
      continue;
    }
    if (a + 1 >= argc) usage("missing value after " + key);
    const std::string v = argv[++a];
    if (key == "--sizes") {
      size_list = v;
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
  if (thread_list.empty()) thread_list = busy ? "1,default" : "1,2,4,all";
  std::string error;
  const std::vector<int> sizes = bench::parse_sizes(size_list, error);
  const std::vector<bench::thread_choice> choices = bench::parse_thread_choices(thread_list, procs, error);
  if (sizes.empty() || choices.empty()) usage(error);
  const bool with_basin = std::find(sizes.begin(), sizes.end(), bench::basin_size) != sizes.end();
  const bool with_creek = std::any_of(sizes.begin(), sizes.end(),
                                      [](int n) { return n == bench::creek_size || n == bench::creek_cut_size; });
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
  const std::filesystem::path example = std::filesystem::path(WADRO_SOURCE_DIR) / "examples" / "basin";
  const std::filesystem::path terrain = std::filesystem::path(WADRO_SOURCE_DIR) / "bench" / "data" / "jacksboro";
  if (with_basin && !std::filesystem::exists(example / "basin.prj")) {
    std::cerr << "wadro_bench: cannot find " << (example / "basin.prj").string() << "\n";
    return 1;
  }
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path root = std::filesystem::absolute(folder);

  const bool with_squares = std::any_of(sizes.begin(), sizes.end(), [](int n) { return n > 0; });
  std::string own_runs;
  if (with_squares) own_runs += "; squares: " + std::to_string(steps) + " steps of 6 s";
  if (with_basin) own_runs += "; the basin: its own run";
  if (with_creek)
    own_runs += "; the creek: " + std::to_string(bench::creek_minutes) + " min of " + fixed(bench::creek_rain_mm_h, 0) +
                " mm/h in " + fixed(bench::creek_step_s, 0) + " s steps";
  std::printf("wadro_bench: %d processors%s; ADE routing call of one sub-step = %.0f bytes/cell\n", procs,
              own_runs.c_str(), ade_bytes_per_cell);
  if (busy) std::printf("busy machine: %d spinning processes during the runs of every size\n", procs);
  // The routing's loops may take fewer threads than the run has (a small
  // grid, a busy machine), so the triad is measured at every count up to
  // the largest bound, before any load is started.
  int most = 1;
  for (const bench::thread_choice& c : choices) most = std::max(most, c.bound > 0 ? c.bound : procs);
  std::map<int, double> bandwidth;
  std::printf("STREAM-style triad bandwidth:");
  for (int t = 1; t <= most; ++t) {
    bandwidth[t] = triad_bandwidth(t);
    std::printf("  %d thr %.1f GB/s", t, bandwidth[t] / 1e9);
  }
  std::printf("\n\n");
  std::printf("%9s %4s %4s %5s %8s %8s %8s %10s %7s %7s %8s %8s %10s %9s %8s%s\n", "cells", "thr", "used", "steps",
              "start s", "loop s", "total s", "upd/s", "speedup", "other%", "st/1k%", "B/cell", "ADE upd/s",
              "ADE/bound", "sub/step", busy ? " busy ratio" : "");
  std::fflush(stdout);

  const int overland_step = overland_flow_step_number();
  spinner_set spinners;
  int failures = 0;
  for (int n : sizes) {
    const bool basin = n == bench::basin_size;
    const bool creek = n == bench::creek_size || n == bench::creek_cut_size;
    const bench::terrain_case terrain_case = bench::creek_case(n == bench::creek_cut_size);
    const std::string name = basin ? "basin" : creek ? terrain_case.name : "square";
    const std::filesystem::path dir = root / (basin || creek ? name : "square" + std::to_string(n));
    bool ready = false;
    if (creek) {
      std::string why;
      ready = bench::write_terrain_case(terrain, dir, terrain_case, why);
      if (!ready) std::cerr << "wadro_bench: " << why << "\n";
    } else if (basin) {
      std::filesystem::remove_all(dir, ec);
      std::filesystem::copy(example, dir, std::filesystem::copy_options::recursive, ec);
      ready = !ec;
    } else {
      const std::string make = quoted(generator) + " square --out " + quoted(dir.string()) + " --rows " +
                               std::to_string(n) + " --cols " + std::to_string(n) + " --minutes " +
                               std::to_string(minutes) + " --timestep 6 --name square";
      const int status = std::system(make.c_str());
      if (interrupted(status)) end_interrupted(spinners);
      ready = status == 0;
    }
    std::ifstream project_in(dir / (name + ".prj"));
    std::stringstream project;
    project << project_in.rdbuf();
    if (!ready || !project_in) {
      std::cerr << "wadro_bench: could not write the "
                << (basin || creek ? name : std::to_string(n) + " x " + std::to_string(n)) << " watershed\n";
      ++failures;
      continue;
    }
    if (busy && !spinners.start(procs, spinner_limit_seconds)) {
      std::cerr << "wadro_bench: could not start the processes that keep the machine busy\n";
      return 1;
    }
    const std::string cells_label = basin || creek ? name : std::to_string(n * n);
    double total_one = 0.0;
    for (const bench::thread_choice& choice : choices) {
      const std::string thr = choice.bound > 0 ? std::to_string(choice.bound) : "def";
      const std::string prj = name + "_" + choice.label + ".prj";
      const std::string result = (dir / ("result_" + choice.label + ".txt")).string();
      const std::string log = "run_" + choice.label + ".log";
      std::filesystem::remove(result, ec);
      std::ofstream(dir / prj) << bench::project_with_threads(project.str(), choice);
      const std::string run = "cd " + quoted(dir.string()) + " && " + quoted(me) + " --child " + quoted(prj) + " " +
                              quoted(result) + " > " + quoted(log) + " 2>&1";
      child_result r;
      std::ifstream in;
      const int status = std::system(run.c_str());
      if (interrupted(status)) end_interrupted(spinners);
      if (status == 0) in.open(result);
      if (!(in >> r.cells >> r.steps >> r.startup >> r.loop >> r.routing >> r.peak_bytes >> r.used >>
            r.kernel_threads >> r.kernel_calls >> r.kernel_substepped >> r.kernel_seconds >> r.kernel_substeps >>
            r.ade_calls >> r.ade_substeps)) {
        std::printf("%9s %4s   the run failed; see %s\n", cells_label.c_str(), thr.c_str(), (dir / log).c_str());
        ++failures;
        continue;
      }
      for (std::size_t s = 1; s < r.step_seconds.size(); ++s) in >> r.step_seconds[s];
      const double total = r.startup + r.loop;
      if (choice.bound == 1) total_one = total;
      const double updates = static_cast<double>(r.cells) * r.steps / r.loop;
      const double other = 100.0 * (r.loop - r.routing) / r.loop;
      const double startup_share = 100.0 * r.startup / (r.loop / r.steps * 1000.0);
      std::string ade = "-", ade_share = "-";
      if (r.kernel_calls > 0 && r.kernel_seconds > 0.0) {
        const double per_second = static_cast<double>(r.cells) * static_cast<double>(r.kernel_substeps) / r.kernel_seconds;
        ade = scientific(per_second);
        if (r.kernel_substepped == 0) {
          const int kt = std::max(r.kernel_threads, 1);
          if (bandwidth.count(kt) == 0) bandwidth[kt] = triad_bandwidth(kt);
          ade_share = fixed(100.0 * per_second / (bandwidth[kt] / ade_bytes_per_cell), 1) + "%";
        }
      }
      const std::string per_step =
          r.ade_calls > 0 && r.steps > 0 ? fixed(static_cast<double>(r.ade_substeps) / r.steps, 1) : "-";
      char ratio[32] = "";
      if (busy)
        std::snprintf(ratio, sizeof ratio, " %10s",
                      choice.bound == 0 && total_one > 0.0 ? fixed(total / total_one, 2).c_str() : "-");
      std::printf("%9d %4s %4d %5d %8.2f %8.2f %8.2f %10s %7s %7.1f %8.2f %8.0f %10s %9s %8s%s%s\n", r.cells,
                  thr.c_str(), r.used, r.steps, r.startup, r.loop, total, scientific(updates).c_str(),
                  total_one > 0.0 ? fixed(total_one / total, 2).c_str() : "-", other, startup_share, r.peak_bytes,
                  ade.c_str(), ade_share.c_str(), per_step.c_str(), ratio,
                  r.kernel_substepped == 0 ? "" : " (sub-stepped)");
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
    if (busy && !spinners.stop())
      std::printf("          the load ended before the runs of this size did: their busy ratio is not reliable\n");
    if (!keep) std::filesystem::remove_all(dir, ec);
  }
  if (!keep) std::filesystem::remove(root, ec);
  const int pass_cells = pass_cells_per_thread(thread_policy);
  const std::string routing_rule =
      pass_cells > 0 ? "; the ADE routing one per " + std::to_string(thread_policy.cells_per_thread) +
                           " of its cells x passes, at least " + std::to_string(pass_cells) + " cells a thread"
                     : "";
  std::printf("\nused: the run's thread count in its time loop at its last pass (a loop over n cells takes at most\n"
              "one per %d of them%s).\n"
              "upd/s: cell-updates per second of the time loop; speedup: whole run over one thread; other%%: time\n"
              "loop outside overland routing; st/1k%%: start-up over the time of 1,000 steps; B/cell: peak memory\n"
              "per active cell; ADE upd/s: routing cell-updates (a cell of one sub-step) per second in calls of\n"
              "1 s, (sub-stepped) when a call took more than one sub-step; ADE/bound: that over triad bandwidth at\n"
              "the routing's thread count / %.0f bytes, for calls of one sub-step; sub/step: the run's ADE\n"
              "sub-steps per pass of the time loop.%s\n",
              thread_policy.cells_per_thread, routing_rule.c_str(), ade_bytes_per_cell,
              busy ? "\nbusy ratio: the default run's total time over the one-thread run's, both under the load." : "");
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
  settle_process_environment(argv);
  if (argc >= 3 && std::string(argv[1]) == "--superlink") return run_superlink_bench(std::atoi(argv[2]));
  if (argc >= 2 && std::string(argv[1]) == "--child") {
    if (argc != 4) usage("--child needs a project file and a result file");
    return run_child(argv[2], argv[3]);
  }
  return run_parent(argc, argv);
}
