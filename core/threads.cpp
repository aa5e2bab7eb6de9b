#include "core/threads.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/run_info.h"

thread_policy_record thread_policy;

namespace {

using steady = std::chrono::steady_clock;

// One reading of the machine: wall time, processor time spent by the whole
// machine outside idling (every processor), and by this process.
struct machine_reading {
  steady::time_point wall{};
  double machine_busy = 0.0;  // seconds
  double own = 0.0;           // seconds
  bool valid = false;
};

machine_reading last_reading;

// Busy processor time of the machine from the first line of /proc/stat:
// user, nice, system, irq, softirq and steal (time a hypervisor gave to
// others); idle and iowait are left out.
bool read_machine_busy(double& seconds) {
  std::FILE* f = std::fopen("/proc/stat", "r");
  if (f == nullptr) return false;
  unsigned long long v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const int got = std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4],
                              &v[5], &v[6], &v[7]);
  std::fclose(f);
  if (got < 4) return false;
  const long ticks = sysconf(_SC_CLK_TCK);
  if (ticks <= 0) return false;
  const unsigned long long busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
  seconds = static_cast<double>(busy) / static_cast<double>(ticks);
  return true;
}

double own_processor_seconds() {
  timespec t{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0.0;
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

machine_reading read_machine() {
  machine_reading r;
  r.wall = steady::now();
  r.own = own_processor_seconds();
  r.valid = read_machine_busy(r.machine_busy);
  return r;
}

// Scheduling entities ready to run at this moment (the fourth field of
// /proc/loadavg, "running/total"), this thread included; -1 when unknown.
int runnable_now() {
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  if (f == nullptr) return -1;
  double a = 0.0, b = 0.0, c = 0.0;
  int running = 0, total = 0;
  const int got = std::fscanf(f, "%lf %lf %lf %d/%d", &a, &b, &c, &running, &total);
  std::fclose(f);
  return got == 5 ? running : -1;
}

void use_threads(int n) {
  if (n != omp_get_max_threads()) omp_set_num_threads(n);
}

}  // namespace

int processor_count() { return std::max(1, omp_get_num_procs()); }

int set_thread_bound(int n) {
  const int count = std::clamp(n, 1, processor_count());
  omp_set_num_threads(count);
  parallel_run_info.thread_count = count;
  return count;
}

int loop_threads(long long items) {
  const long long per = std::max(1, thread_policy.cells_per_thread);
  const long long wanted = items / per;
  if (wanted <= 1) return 1;
  return static_cast<int>(std::min<long long>(wanted, omp_get_max_threads()));
}

int work_threads(long long items, long long passes) {
  if (items <= 0 || passes <= 0) return 1;
  const long long per = std::max(1, thread_policy.cells_per_thread);
  const long long per_pass = std::max(1, thread_policy.pass_cells_per_thread);
  // items x passes without overflow: the passes beyond what fills every
  // thread change nothing.
  const long long cap = omp_get_max_threads();
  const long long work_bound = passes >= cap * per ? cap : std::min(cap, items * passes / per);
  const long long wanted = std::min(work_bound, items / per_pass);
  return static_cast<int>(std::clamp<long long>(wanted, 1, std::max<long long>(cap, 1)));
}

double busy_processors(double machine_busy_seconds, double own_seconds, double interval_seconds) {
  if (!(interval_seconds > 0.0)) return 0.0;
  const double busy = (machine_busy_seconds - own_seconds) / interval_seconds;
  return std::isfinite(busy) && busy > 0.0 ? busy : 0.0;
}

int free_thread_count(int processors, double busy, int bound) {
  const double left = static_cast<double>(processors) - busy;
  const long long n = std::llround(std::max(left, 1.0));
  return static_cast<int>(std::clamp<long long>(n, 1, std::max(bound, 1)));
}

namespace {

// Busy processors between two readings; negative when either is not valid
// or they are too close together to tell.
double busy_between(const machine_reading& a, const machine_reading& b) {
  if (!a.valid || !b.valid) return -1.0;
  const double since = std::chrono::duration<double>(b.wall - a.wall).count();
  if (since < 0.2) return -1.0;
  return busy_processors(b.machine_busy - a.machine_busy, b.own - a.own, since);
}

}  // namespace

void follow_machine_load(bool starting) {
  if (!thread_policy.follow_load) return;
  const int processors = processor_count();
  const int bound = std::clamp(parallel_run_info.thread_count, 1, processors);
  if (bound == 1) {
    use_threads(1);
    return;
  }
  // Between the readings of a run, at least a second (when /proc cannot be
  // read, the count stays as it is).
  if (!starting && steady::now() - last_reading.wall < std::chrono::seconds(1)) return;
  const machine_reading now = read_machine();
  double busy = busy_between(last_reading, now);
  // At the start of a run, a reading of the last ten seconds or so (a run
  // after a run in this process) says more than a moment's count.
  if (starting && (busy < 0.0 || now.wall - last_reading.wall > std::chrono::seconds(10))) {
    const int running = runnable_now();
    busy = running > 1 ? running - 1 : 0;
  }
  last_reading = now;
  if (busy >= 0.0) use_threads(free_thread_count(processors, busy, bound));
}
