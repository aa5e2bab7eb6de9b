// option_matrix: makes valid projects that combine the program's options,
// runs the program on each and checks every run's books.
//
//   option_matrix [options]            the whole matrix, with its report
//   option_matrix --list FILE          only the cases the file names (one a
//                                      line, '#' starts a note); exit 1 when
//                                      one of them fails
//   option_matrix --only CASE          one case (repeatable), its folder kept
//   option_matrix --list FILE --part K/N
//                                      the K-th of N parts of the list (every
//                                      N-th case from the K-th), so that CI
//                                      runs the list as N tests side by side
//   option_matrix --commas --list FILE each input file of each listed case
//                                      with a number written with a decimal
//                                      comma: every file the run reads must
//                                      be refused naming it; exit 1 when one
//                                      is read silently
//   option_matrix --names              the names of the whole matrix's cases
//   option_matrix --modifiers          every modifier: its name, group and change
//
// Options:
//   --wadro PATH            the program (default: wadro beside this one)
//   --make-watershed PATH   the watershed generator (default: beside the program)
//   --work DIR              folder of the runs (default: option_matrix_work)
//   --jobs N                runs at a time (default: the processors it may use)
//   --timeout S             longest run, seconds (default 60)
//   --pairs N               pairs of modifiers taken per base (default 40)
//   --report FILE           the report (default: DIR/report.txt)
//   --write-passing FILE    the names of the cases that passed
//   --sample SHARE          with --write-passing: only a fixed sample of them
//                           (every base, every expected refusal, each
//                           modifier on two bases, then the quickest others)
//                           taking SHARE (0 to 1) of the whole run's time
//   --keep                  keep the folders of passing cases too
//   --no-reduce             no search for the smallest failing change
//
// A case is named base:modifier+modifier (modifiers sorted by name); the
// base alone is a case too. The whole matrix is every base, every modifier
// that fits it alone, a fixed sample of the pairs that fit, and a pairwise
// covering set of each base in which every pair of modifiers allowed
// together meets (both seeded, so the same on every machine); --names ends
// with the pairwise set's counts as notes ("# pairwise ...").
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "tools/option_matrix/cards.h"
#include "tools/option_matrix/cases.h"
#include "tools/option_matrix/checks.h"
#include "tools/option_matrix/pairwise.h"
#include "tools/option_matrix/twins.h"

namespace fs = std::filesystem;
using namespace matrix;

namespace {

struct settings {
  fs::path wadro;
  fs::path make_watershed;
  fs::path work = "option_matrix_work";
  fs::path report;
  fs::path write_passing;
  double sample = 1.0;
  fs::path list;
  std::vector<std::string> only;
  int part = 1;   // with --part K/N: K, counted from 1
  int parts = 1;  // and N
  unsigned jobs = 0;
  int timeout = 60;
  int pairs = 40;
  bool names = false;
  bool modifiers = false;
  bool keep = false;
  bool reduce = true;
  bool commas = false;
};

struct outcome {
  std::string name;
  bool made = false;      // the case could be made
  std::string not_made;   // why not
  int status = 0;         // exit status; -1 signal, -2 timeout
  double seconds = 0.0;
  double twin_seconds = 0.0;  // its twins' runs
  std::set<std::string> twins;  // the kinds of twin that ran beside it
  std::vector<finding> findings;  // failures and notes
  bool expected_refusal = false;
  std::string not_built;  // the refusal of an option not built yet
  bool thread_check = false;  // its comparison with one thread is still to run
  bool threads_compared = false;  // it was run again at one thread
  bool failed() const {
    return std::any_of(findings.begin(), findings.end(), [](const finding& f) { return f.kind != "note"; });
  }
};

void spill(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The refusal of an option the program does not simulate yet.
const std::string not_built = "which this version of the program does not simulate yet";

std::string folder_name(const std::string& name) {
  std::string f = name;
  std::replace(f.begin(), f.end(), ':', '.');
  return f;
}

// Runs `program words...` in `folder` (the words end with the project or
// control file), its console to console.txt there. Returns the exit status,
// -1 for a signal, -2 when it ran past `timeout`.
int run_program(const fs::path& folder, const fs::path& program, const std::vector<std::string>& words, int timeout,
                double& seconds) {
  const std::string dir = folder.string();
  const std::string prog = program.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(prog.c_str()));
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  const std::string console = (folder / "console.txt").string();
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int fd = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null_in = open("/dev/null", O_RDONLY);
    if (fd < 0 || null_in < 0) _exit(127);
    dup2(null_in, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  setpgid(pid, pid);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (done == pid) break;
    if (seconds > timeout) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

// Writes the case into `folder`: the example's inputs, then the files and
// the project file as the modifiers left them.
void lay_out(const project& p, const fs::path& folder, bool over = false) {
  if (!over) fs::remove_all(folder);
  fs::create_directories(folder);
  for (const std::string& name : p.source_inputs) {
    if (over) break;  // laid out by the run before
    fs::create_directories((folder / name).parent_path());
    fs::copy_file(p.source / name, folder / name, fs::copy_options::overwrite_existing);
  }
  for (const auto& [name, text] : p.files) spill(folder / name, text);
  std::string text;
  for (const std::string& line : p.lines) text += line + "\n";
  spill(folder / p.project_file, text);
}

// The first line of the console that tells why a run stopped.
std::string stop_reason(const fs::path& folder) {
  const std::string console = slurp(folder / "console.txt");
  std::istringstream in(console);
  std::string last;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    lines.push_back(line);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.find("rror") != std::string::npos || l.find("ERROR") != std::string::npos ||
        l.find("exiting") != std::string::npos) {
      std::string reason = l;
      if (i + 1 < lines.size() && reason.size() < 30) reason += " " + lines[i + 1];
      return reason.substr(0, 200);
    }
  }
  // No error line: the last line before the run time the program prints at its end.
  for (auto l = lines.rbegin(); l != lines.rend(); ++l)
    if (l->find("Run time") == std::string::npos) return l->substr(0, 200);
  return "no console output";
}

// Files two runs of a case wrote that differ, out_time.out and the console aside.
std::vector<std::string> differing_outputs(const project& p, const fs::path& a, const fs::path& b) {
  std::vector<std::string> differ;
  for (const std::string& name : written_files(p, a)) {
    if (name == p.output_prefix + "out_time.out" || name == "console.txt") continue;
    if (!fs::exists(b / name) || slurp(a / name) != slurp(b / name)) differ.push_back(name);
  }
  return differ;
}

// A file's text with its first number written with a point ("10.25",
// standing alone between blanks or line ends, not on a line of a note that
// begins with '#') written with a decimal comma instead ("10,25"); the first
// whose fraction is not all zeros when there is one, since "1,0" read as 1
// would hide a reader that drops the rest. "" when it holds none (or is
// binary).
std::string with_decimal_comma(const std::string& text) {
  if (text.find('\0') != std::string::npos) return {};
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t zeros_only = std::string::npos;  // the point of the first number like "1.0"
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && blank(text[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < text.size() && !blank(text[pos])) ++pos;
    const std::string word = text.substr(start, pos - start);
    const std::size_t line_start = text.rfind('\n', start) == std::string::npos ? 0 : text.rfind('\n', start) + 1;
    const std::size_t first = text.find_first_not_of(" \t", line_start);
    if (first != std::string::npos && text[first] == '#') continue;
    std::size_t i = word.size() > 1 && (word[0] == '-' || word[0] == '+') ? 1 : 0;
    const std::size_t point = word.find('.');
    const auto digits = [&](std::size_t from, std::size_t to) {
      if (from >= to) return false;
      for (std::size_t k = from; k < to; ++k)
        if (word[k] < '0' || word[k] > '9') return false;
      return true;
    };
    if (point != std::string::npos && digits(i, point) && digits(point + 1, word.size())) {
      if (word.find_first_not_of('0', point + 1) != std::string::npos) {
        std::string out = text;
        out[start + point] = ',';
        return out;
      }
      if (zeros_only == std::string::npos) zeros_only = start + point;
    }
  }
  if (zeros_only == std::string::npos) return {};
  std::string out = text;
  out[zeros_only] = ',';
  return out;
}

// True when a line of the console that says "Error" names the file.
bool file_refused_on_console(const std::string& console, const std::string& file) {
  std::istringstream in(console);
  for (std::string line; std::getline(in, line);)
    if (line.find("Error") != std::string::npos && line.find(file) != std::string::npos) return true;
  return false;
}

// The text of a written file without the lines that give a run's duration.
std::string without_run_times(const std::string& text) {
  std::string kept;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find("Run time") == std::string::npos) kept += line + "\n";
  return kept;
}

class matrix_runner {
 public:
  explicit matrix_runner(const settings& s) : s_(s) {}

  fs::path generated() const { return s_.work / "generated"; }

  // Writes the generated bases once.
  void generate_bases() {
    for (const base_case& b : bases()) {
      if (b.generate.empty()) continue;
      const fs::path to = generated();
      if (fs::exists(to / b.project_file)) continue;
      fs::create_directories(to);
      std::string command = "'";
      command += s_.make_watershed.string();
      command += "' ";
      command += b.generate;
      command += " --out '";
      command += to.string();
      command += "' > /dev/null";
      if (std::system(command.c_str()) != 0) throw std::runtime_error("make_watershed failed: " + command);
    }
  }

  // The default run of a case against its run at NUM_THREADS 1, both made
  // now: a run follows the machine's load and takes one thread while other
  // runs keep every processor busy, so these pairs run one at a time after
  // the batch, when the default can take several.
  std::vector<finding> thread_check(const std::string& name) {
    project p;
    if (!make_case(name, generated(), p).empty()) return {};
    const fs::path folder = s_.work / "cases" / (folder_name(name) + ".threads");
    project one = p;
    one.set("NUM_THREADS", "1");
    const fs::path one_folder = folder.string() + "_1";
    const int status = run_in(p, folder);
    const int one_status = run_in(one, one_folder);
    std::vector<finding> found;
    if (status != one_status) {
      found.push_back({"threads_differ", "NUM_THREADS 1 ends otherwise",
                       "exit " + std::to_string(one_status) + " against " + std::to_string(status)});
    } else {
      const std::vector<std::string> differ = differing_outputs(p, folder, one_folder);
      if (!differ.empty()) found.push_back({"threads_differ", "outputs at one thread differ", differ.front()});
    }
    if (!s_.keep && found.empty()) {
      fs::remove_all(folder);
      fs::remove_all(one_folder);
    }
    return found;
  }

  // Runs the thread checks the batch left, one at a time.
  void finish_thread_checks() {
    std::vector<std::string> pending;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& [name, o] : cache_)
        if (o.thread_check) pending.push_back(name);
    }
    for (const std::string& name : pending) {
      const std::vector<finding> found = thread_check(name);
      std::lock_guard<std::mutex> lock(mutex_);
      outcome& o = cache_[name];
      o.thread_check = false;
      o.findings.insert(o.findings.end(), found.begin(), found.end());
    }
  }

  outcome run_case(const std::string& name) {
    // One run of a case at a time: two searches may ask for the same case.
    std::shared_ptr<std::mutex> own;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::shared_ptr<std::mutex>& slot = running_[name];
      if (!slot) slot = std::make_shared<std::mutex>();
      own = slot;
    }
    std::lock_guard<std::mutex> running(*own);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto found = cache_.find(name);
      if (found != cache_.end()) return found->second;
    }
    outcome o;
    o.name = name;
    project p;
    o.not_made = make_case(name, generated(), p);
    o.made = o.not_made.empty();
    if (o.made) execute(p, o);
    if (o.thread_check && !in_batch_) {
      const std::vector<finding> found = thread_check(name);
      o.findings.insert(o.findings.end(), found.begin(), found.end());
      o.thread_check = false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    cache_[name] = o;
    return o;
  }

  // Runs every case of `names`, `jobs` at a time, printing a line each.
  std::vector<outcome> run_all(const std::vector<std::string>& names) {
    std::vector<outcome> results(names.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex print;
    auto worker = [&] {
      for (;;) {
        const std::size_t i = next++;
        if (i >= names.size()) return;
        results[i] = run_case(names[i]);
        const std::size_t n = ++done;
        std::lock_guard<std::mutex> lock(print);
        std::cout << "[" << n << "/" << names.size() << "] " << names[i] << ": " << summary_of(results[i]) << "\n"
                  << std::flush;
      }
    };
    const unsigned jobs = std::max(1u, std::min<unsigned>(s_.jobs, static_cast<unsigned>(names.size())));
    in_batch_ = true;
    std::vector<std::thread> threads;
    for (unsigned j = 0; j < jobs; ++j) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();
    in_batch_ = false;
    bool checks = false;
    for (const outcome& o : results) checks = checks || o.thread_check;
    if (checks) {
      std::cout << "one thread against the default, one case at a time\n" << std::flush;
      finish_thread_checks();
      for (outcome& o : results) {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool checked = o.thread_check;
        o = cache_[o.name];
        if (checked && o.failed()) std::cout << o.name << ": " << summary_of(o) << "\n";
      }
    }
    return results;
  }

  // The decimal-comma check of a case: the case is run as made, then once
  // for each of its input files (the project file among them) with the
  // file's first number written with a decimal comma ("10,25"). A file the
  // run reads must be refused (exit 1) naming it; a run whose outputs are
  // those of the case's own run did not read the file (or not that
  // number), which is said and passes, and so does a run that left an XY
  // input or output off with an error naming the file (their faults leave
  // them off, not the run). Anything else - above all a run that took the
  // comma for a separator and went on - fails. The lines of
  // the findings go to `said`; true when every file passed.
  bool comma_check(const std::string& name, std::vector<std::string>& said) {
    project p;
    const std::string not_made = make_case(name, generated(), p);
    if (!not_made.empty()) {
      said.push_back("FAILED " + name + ": cannot be made: " + not_made);
      return false;
    }
    const fs::path folder = s_.work / "commas" / folder_name(name);
    lay_out(p, folder);
    // The case's own run is needed only to compare a run that was not
    // refused with: most files refuse the comma at start-up, so it waits.
    int own_status = -1;
    const auto own_run = [&] {
      if (own_status < 0) {
        double seconds = 0.0;
        own_status = run_program(folder, s_.wadro, p.command(), s_.timeout * p.mode_runs, seconds);
      }
      return own_status;
    };
    std::set<std::string> inputs(p.source_inputs.begin(), p.source_inputs.end());
    for (const auto& [file, text] : p.files) inputs.insert(file);
    inputs.insert(p.project_file);
    std::map<std::string, std::string> texts;
    for (const std::string& file : inputs) texts[file] = slurp(folder / file);
    // A file that neither the project file nor another input names is not
    // read (an example's folder holds the inputs of its other projects).
    const auto named = [&](const std::string& file) {
      if (file == p.project_file) return true;
      const std::string base_name = fs::path(file).filename().string();
      for (const auto& [other, text] : texts)
        if (other != file && text.find(base_name) != std::string::npos) return true;
      return false;
    };
    bool passed = true;
    int refused = 0;
    for (const std::string& file : inputs) {
      if (!named(file)) continue;
      const std::string comma = with_decimal_comma(texts[file]);
      if (comma.empty()) continue;
      const fs::path there = folder.string() + ".comma";
      lay_out(p, there);
      spill(there / file, comma);
      double seconds = 0.0;
      const int status = run_program(there, s_.wadro, p.command(), s_.timeout * p.mode_runs, seconds);
      const std::string console = slurp(there / "console.txt");
      const std::string base_name = fs::path(file).filename().string();
      if (status == 1 && console.find(base_name) != std::string::npos) {
        ++refused;
        continue;
      }
      // The XY inputs and outputs are left off, not the run, when their
      // file is at fault: that passes when an error line names the file.
      if (status == 0 && file_refused_on_console(console, base_name)) {
        ++refused;
        continue;
      }
      if (own_run() != 0) {
        said.push_back("FAILED " + name + ": the case itself does not run: " + stop_reason(folder));
        passed = false;
        break;
      }
      bool same = status == 0;
      for (const std::string& out : written_files(p, folder)) {
        if (!same) break;
        if (out == p.output_prefix + "out_time.out" || out == "console.txt") continue;
        same = fs::exists(there / out) &&
               without_run_times(slurp(folder / out)) == without_run_times(slurp(there / out));
      }
      if (same) {
        said.push_back("note " + name + ": " + file + " with a decimal comma runs as without it (not read)");
        continue;
      }
      passed = false;
      said.push_back("FAILED " + name + ": " + file + " with a decimal comma " +
                     (status == 0 ? std::string("ran, its outputs changed")
                      : status == 1 ? "was refused without naming the file: " + stop_reason(there)
                                    : "ended with exit " + std::to_string(status) + ": " + stop_reason(there)));
      const fs::path kept = folder.string() + ".comma_" + folder_name(base_name);
      fs::remove_all(kept);
      fs::rename(there, kept);
    }
    said.push_back(name + ": " + std::to_string(refused) + " input file" + (refused == 1 ? "" : "s") +
                   " refused a decimal comma naming the file");
    if (!s_.keep) {
      fs::remove_all(folder.string() + ".comma");
      if (passed) fs::remove_all(folder);
    }
    return passed;
  }

  static std::string summary_of(const outcome& o) {
    if (!o.made) return "not made (" + o.not_made + ")";
    std::ostringstream out;
    out.precision(3);
    if (!o.failed()) {
      if (!o.not_built.empty()) return "refused, not built: " + o.not_built;
      // The twins' time beside the run's: what the case costs a list's run.
      out << (o.expected_refusal ? "refused as expected" : "ok") << " (" << o.seconds << " s";
      if (o.twin_seconds > 0.0) out << ", twins " << o.twin_seconds << " s";
      out << ")";
      return out.str();
    }
    bool first = true;
    for (const finding& f : o.findings) {
      if (f.kind == "note") continue;
      out << (first ? "" : "; ") << f.kind << ": " << f.label << " [" << f.figure << "]";
      first = false;
    }
    return out.str();
  }

 private:
  // Lays the case out in `folder` and runs it there; its exit status.
  int run_in(const project& p, const fs::path& folder) const {
    lay_out(p, folder);
    double seconds = 0.0;
    return run_program(folder, s_.wadro, p.command(), s_.timeout * p.mode_runs, seconds);
  }

  // Runs each twin of a case that ended with exit 0 and holds it against
  // the case's run; a twin's folder is kept when it finds a fault.
  void run_twins(const project& p, const fs::path& folder, outcome& o) {
    for (const twin& t : twins_of(p)) {
      o.twins.insert(t.kind);
      const fs::path there = folder.string() + "." + t.kind;
      int status = 0;
      for (std::size_t k = 0; k < t.runs.size() && status == 0; ++k) {
        lay_out(t.runs[k], there, k > 0);
        double seconds = 0.0;
        status = run_program(there, s_.wadro, t.runs[k].command(), 2 * s_.timeout * p.mode_runs, seconds);
        o.twin_seconds += seconds;
      }
      std::vector<finding> found;
      if (status != 0)
        found.push_back({t.kind, "the twin ends otherwise", "exit " + std::to_string(status) + ": " + stop_reason(there)});
      else
        found = t.compare(p, folder, there);
      const auto fails = [](const std::vector<finding>& list) {
        return std::any_of(list.begin(), list.end(), [](const finding& f) { return f.kind != "note"; });
      };
      // Only a twin that fails pays its settling runs, each in a folder of
      // its own, and only while they leave it undecided (a twin that ends
      // at another time is not settled by a finer step).
      std::vector<fs::path> refined;
      if (status == 0 && fails(found) && t.settle) {
        twin::settled verdict = t.settle(p, folder, there, refined);
        for (std::size_t k = 0; verdict.undecided && k < t.refine.size(); ++k) {
          refined.push_back(there.string() + "_refined" + std::to_string(k + 1));
          lay_out(t.refine[k], refined.back());
          double seconds = 0.0;
          const int refine_status =
              run_program(refined.back(), s_.wadro, t.refine[k].command(), 8 * s_.timeout * p.mode_runs, seconds);
          o.twin_seconds += seconds;
          if (refine_status != 0) {
            verdict.found.push_back({t.kind, "the twin's settling run ends otherwise",
                                     "exit " + std::to_string(refine_status) + ": " + stop_reason(refined.back())});
            break;
          }
          verdict = t.settle(p, folder, there, refined);
        }
        found = std::move(verdict.found);
      }
      o.findings.insert(o.findings.end(), found.begin(), found.end());
      const bool failed = fails(found);
      if (!s_.keep && !failed) {
        fs::remove_all(there);
        for (const fs::path& r : refined) fs::remove_all(r);
      }
    }
  }

  void execute(const project& p, outcome& o) {
    const fs::path folder = s_.work / "cases" / folder_name(o.name);
    lay_out(p, folder);
    o.status = run_program(folder, s_.wadro, p.command(), s_.timeout * p.mode_runs, o.seconds);
    const modifier* refusing = nullptr;
    std::string base;
    for (const std::string& m : split_case(o.name, base)) {
      const modifier* found = find_modifier(m);
      if (found != nullptr && !found->refused_naming.empty()) refusing = found;
    }
    if (refusing != nullptr) {
      o.expected_refusal = true;
      const std::string said = slurp(folder / "console.txt") + slurp(folder / p.output("SUMMARY"));
      if (o.status != 1) {
        o.findings.push_back({"not_refused", "an invalid project ran", "exit " + std::to_string(o.status)});
      } else {
        for (const std::string& card : refusing->refused_naming)
          if (said.find(card) == std::string::npos)
            o.findings.push_back({"refusal_unnamed", "the refusal does not name " + card, stop_reason(folder)});
      }
    } else if (o.status == -2) {
      o.findings.push_back({"timeout", "ran past the time limit", std::to_string(s_.timeout * p.mode_runs) + " s"});
    } else if (o.status == 1 && slurp(folder / "console.txt").find(not_built) != std::string::npos) {
      // An option the program does not simulate yet, refused naming its card
      // as the README's list of what is not built says: no failure.
      o.not_built = stop_reason(folder);
    } else if (o.status == 1) {
      o.findings.push_back({"stopped", "a valid project stopped with exit 1", stop_reason(folder)});
    } else if (o.status != 0) {
      o.findings.push_back({"crash", "exit " + std::to_string(o.status), stop_reason(folder)});
    } else {
      o.findings = check_run(p, folder);
      run_twins(p, folder, o);
      // A case whose run chooses its own threads: checked against one
      // thread once the machine is quiet (below).
      if (o.status == 0 && !p.has("NUM_THREADS")) o.thread_check = o.threads_compared = true;
      // A series written with relative times drives the run as its twin
      // written with absolute times does.
      std::string base;
      std::vector<std::string> mods = split_case(o.name, base);
      const auto relative = std::find(mods.begin(), mods.end(), "series_rel");
      if (o.status == 0 && relative != mods.end()) {
        *relative = "series_abs";
        project absolute;
        const std::string twin_name = case_name(base, mods);
        if (make_case(twin_name, generated(), absolute).empty()) {
          const fs::path twin = folder.string() + ".absolute";
          const int status = run_in(absolute, twin);
          std::vector<std::string> differ;
          if (status == 0) {
            for (const std::string& name : differing_outputs(p, folder, twin))
              if (name != p.output("SUMMARY")) differ.push_back(name);
          }
          if (status != 0)
            o.findings.push_back({"relative_twin", "the ABSOLUTE twin ends otherwise", "exit " + std::to_string(status)});
          else if (!differ.empty())
            o.findings.push_back({"relative_twin", "outputs differ from the ABSOLUTE twin", differ.front()});
          if (!s_.keep && !o.failed()) fs::remove_all(twin);
        }
      }
    }
    if (!s_.keep && s_.only.empty() && !o.failed()) fs::remove_all(folder);
  }

  const settings& s_;
  std::mutex mutex_;
  std::map<std::string, outcome> cache_;
  std::map<std::string, std::shared_ptr<std::mutex>> running_;
  std::atomic<bool> in_batch_{false};
};

// The pairwise set of a base: the pairs of its modifiers allowed together,
// how many of them its cases cover, and its cases.
struct pairwise_tally {
  std::string base;
  std::size_t allowed = 0;
  std::size_t covered = 0;
  std::size_t cases = 0;
};

// The seed of the pairwise sets and the most modifiers a case of one holds.
constexpr std::uint32_t pairwise_seed = 20261216u;
constexpr int pairwise_largest = 12;

// The pairwise covering set of a base over the modifiers that fit it alone
// and may be paired (neither a refusal the documents ask for nor a card
// modifier that runs alone): a pair is allowed together when its case can
// be made (the groups, each modifier's fit on the project the others left)
// and the documents' list of what is not built does not refuse it; a case
// of more is kept only when it can be made and is not refused so either.
std::vector<std::string> pairwise_cases(const base_case& b, const std::vector<const modifier*>& fitting,
                                        const fs::path& generated, unsigned jobs, pairwise_tally& tally) {
  const auto name_of = [&](const std::vector<int>& items) {
    std::vector<std::string> mods;
    for (const int i : items) mods.push_back(fitting[static_cast<std::size_t>(i)]->name);
    return case_name(b.name, mods);
  };
  const auto can_run = [&](const std::vector<int>& items) {
    project p;
    return make_case(name_of(items), generated, p).empty() && unbuilt_combination(p).empty();
  };
  // Every pair's case is made once, `jobs` at a time.
  const std::size_t n = fitting.size();
  std::vector<std::pair<int, int>> pairs;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) pairs.emplace_back(static_cast<int>(i), static_cast<int>(j));
  std::vector<char> allowed(n * n, 0);
  {
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
      for (std::size_t k = next++; k < pairs.size(); k = next++) {
        const auto [i, j] = pairs[k];
        allowed[static_cast<std::size_t>(i) * n + static_cast<std::size_t>(j)] = can_run({i, j}) ? 1 : 0;
      }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(1u, jobs); ++t) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();
  }
  const pair_cover cover = cover_pairs(
      static_cast<int>(n),
      [&](int i, int j) { return allowed[static_cast<std::size_t>(i) * n + static_cast<std::size_t>(j)] != 0; }, can_run,
      pairwise_seed, pairwise_largest);
  tally.base = b.name;
  tally.allowed = cover.allowed;
  tally.covered = cover.covered;
  tally.cases = cover.cases.size();
  std::vector<std::string> names;
  for (const std::vector<int>& items : cover.cases) names.push_back(name_of(items));
  return names;
}

// The whole matrix's case names, in a fixed order: the named cases, then
// the pairwise set of each base (a case of it that is named already stays
// where it is). `tallies` gets each base's pairwise counts and `pairwise`
// the names of the pairwise cases that are not named cases.
std::vector<std::string> whole_matrix(const fs::path& generated, int pairs_per_base, unsigned jobs,
                                      std::vector<pairwise_tally>* tallies = nullptr,
                                      std::set<std::string>* pairwise = nullptr) {
  std::vector<std::string> covering;
  std::vector<const modifier*> mods;
  for (const modifier& m : registry()) mods.push_back(&m);
  std::sort(mods.begin(), mods.end(), [](const modifier* a, const modifier* b) { return a->name < b->name; });
  std::vector<std::string> names;
  std::mt19937 random(20261214u);
  for (const base_case& b : bases()) {
    names.push_back(b.name);
    std::vector<const modifier*> fitting;
    for (const modifier* m : mods) {
      // A modifier with cases of its own runs alone on its bases only.
      const bool alone = !m->alone_on.empty();
      if (alone && std::find(m->alone_on.begin(), m->alone_on.end(), b.name) == m->alone_on.end()) continue;
      project p;
      const std::string name = case_name(b.name, {m->name});
      if (make_case(name, generated, p).empty()) {
        names.push_back(name);
        if (m->refused_naming.empty() && !alone) fitting.push_back(m);
      }
    }
    // The extremes: each constituent case and each kind of channel lake
    // also strongly sorbing and not sorbing at all, and so each channel
    // withdrawal by either card (their water takes what is sorbed on the load
    // it carries); each soil case also very wet and very dry at the start;
    // and each withdrawal with a constituent below a lake (every such pair,
    // not a sample).
    for (const modifier* e : fitting) {
      const std::set<std::string>* with = nullptr;
      static const std::set<std::string> sorbing = {"contam", "soil_con", "nutrients", "chan_lake"};
      static const std::set<std::string> sorbing_withdrawals = {"chan_pointsource", "chan_point_withdraw"};
      static const std::set<std::string> soils = {"infiltration", "water_table", "lumped", "gw_add", "gw_variant"};
      // Each withdrawal below a lake that fills and spills over its weir and
      // below one its release empties.
      static const std::set<std::string> withdrawals = {"withdraw_contam", "withdraw_nutrients", "withdraw_sediment"};
      static const std::set<std::string> lakes = {"lake_empty", "lake_weir"};
      if (e->group == "sorption") with = &sorbing;
      if (e->group == "soil_extreme") with = &soils;
      if (withdrawals.count(e->name) != 0) with = &lakes;
      if (with == nullptr) continue;
      for (const modifier* m : fitting) {
        const bool withdrawal = with == &sorbing && sorbing_withdrawals.count(m->name) != 0;
        if (!withdrawal && with->count(with == &lakes ? m->name : m->group) == 0) continue;
        project p;
        const std::string name = case_name(b.name, {m->name, e->name});
        if (make_case(name, generated, p).empty()) names.push_back(name);
      }
    }
    pairwise_tally tally;
    for (const std::string& name : pairwise_cases(b, fitting, generated, jobs, tally)) covering.push_back(name);
    if (tallies != nullptr) tallies->push_back(tally);
    std::vector<std::string> pairs;
    for (std::size_t i = 0; i < fitting.size(); ++i)
      for (std::size_t j = i + 1; j < fitting.size(); ++j)
        if (fitting[i]->group != fitting[j]->group) pairs.push_back(case_name(b.name, {fitting[i]->name, fitting[j]->name}));
    // A fixed sample: the generator's own draws, the same on every machine.
    for (std::size_t i = pairs.size(); i > 1; --i) std::swap(pairs[i - 1], pairs[random() % i]);
    int taken = 0;
    for (const std::string& name : pairs) {
      if (taken >= pairs_per_base) break;
      project p;
      if (!make_case(name, generated, p).empty()) continue;
      names.push_back(name);
      ++taken;
    }
  }
  // The combinations in which a review of the program found faults, each
  // kept whatever the sample draws: a lake's tracer behind a release,
  // weir or rating beside the two pumps (and with ade-pc), the storm drains
  // cut into short elements under a held level with ade-pc (also on
  // Green-Ampt soil, whose backwater once ran away in an empty pipe), an initial
  // depth over an overland lake's cell, the channel spilling over its banks
  // onto land that takes none of the water in, with the tracer of the rain
  // or of the eroded soil, and a strongly sorbing tracer behind each kind of
  // lake outlet, also beside the pumps.
  for (const char* reviewed :
       {"basin:contam_rain+inf_none+overbank_flow", "basin_quality:inf_none+overbank_flow",
        "basin_pump:contam_rain+lake_release", "basin_pump:contam_rain+lake_weir", "basin_pump:contam_rain+lake_rating",
        "basin_pump:contam_rain+lake_release+ovt_adepc", "drains:bdy_held_upland+drain_refine+ovt_adepc",
        "drains:bdy_held_upland+drain_refine+inf_green_ampt+ovt_adepc",
        "minimal:ov_init_depth+ov_lake", "basin_quality:kd_strong+lake_weir", "basin_quality:kd_strong+lake_release",
        "basin_quality:kd_strong+lake_rating", "basin_quality:kd_strong+lake_rule", "basin_quality:kd_strong+lake_culvert",
        "basin_quality:kd_strong+lake_table", "basin_quality:kd_strong+lake_empty",
        "basin_pump:contam_rain+kd_strong+lake_weir", "basin_pump:contam_rain+kd_strong+lake_release",
        "basin_pump:contam_rain+kd_strong+lake_rating"}) {
    project p;
    if (make_case(reviewed, generated, p).empty()) names.push_back(reviewed);
  }
  // A pair drawn for the sample may be an extremes pair already: once each.
  std::set<std::string> seen;
  names.erase(std::remove_if(names.begin(), names.end(), [&](const std::string& n) { return !seen.insert(n).second; }),
              names.end());
  for (const std::string& name : covering) {
    if (!seen.insert(name).second) continue;
    names.push_back(name);
    if (pairwise != nullptr) pairwise->insert(name);
  }
  return names;
}

// The pairwise set's counts: a line per base and the total.
std::vector<std::string> pairwise_lines(const std::vector<pairwise_tally>& tallies, std::size_t new_cases) {
  std::vector<std::string> lines;
  std::size_t allowed = 0, covered = 0, cases = 0;
  for (const pairwise_tally& t : tallies) {
    lines.push_back("pairwise " + t.base + ": " + std::to_string(t.covered) + " of " + std::to_string(t.allowed) +
                    " allowed pairs covered by " + std::to_string(t.cases) + " cases");
    allowed += t.allowed;
    covered += t.covered;
    cases += t.cases;
  }
  lines.push_back("pairwise, all bases: " + std::to_string(covered) + " of " + std::to_string(allowed) +
                  " allowed pairs covered by " + std::to_string(cases) + " cases (" + std::to_string(new_cases) +
                  " of them not named cases)");
  return lines;
}

// The classes of failure a list may mark as known on a case: the checks of
// the answer (twins, event ends, clocks, transit, input totals), whose
// faults are mended apart from the books. A case with a failure of any
// other class (a gap against its block's own flows among them) stays out of
// the list.
const std::set<std::string> markable = {"timestep_twin", "split_twin", "event_end", "clock",
                                        "transit",       "input_total"};

// The failure classes of a case's run that keep it from passing clean.
std::set<std::string> failure_kinds(const outcome& o) {
  std::set<std::string> kinds;
  for (const finding& f : o.findings)
    if (f.kind != "note") kinds.insert(f.kind);
  return kinds;
}

// A list of cases: a name a line, '#' starts a note; after the name,
// "!class" marks a class of failure known on that case (the case passes
// while it shows only failures of its marked classes).
std::vector<std::string> read_list(const fs::path& path, std::map<std::string, std::set<std::string>>& known) {
  std::vector<std::string> names;
  std::istringstream in(slurp(path));
  for (std::string line; std::getline(in, line);) {
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string name;
    if (!(words >> name)) continue;
    names.push_back(name);
    for (std::string mark; words >> mark;)
      if (mark.size() > 1 && mark[0] == '!') known[name].insert(mark.substr(1));
  }
  return names;
}

// The smallest case from `o` (one modifier removed at a time) that fails
// with the same kind and label.
std::string reduce(matrix_runner& runner, const outcome& o, const finding& f) {
  std::string current = o.name;
  for (bool smaller = true; smaller;) {
    smaller = false;
    std::string base;
    const std::vector<std::string> mods = split_case(current, base);
    for (std::size_t i = 0; i < mods.size() && !smaller; ++i) {
      std::vector<std::string> rest = mods;
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
      const outcome r = runner.run_case(case_name(base, rest));
      if (!r.made) continue;
      for (const finding& g : r.findings)
        if (g.kind == f.kind && g.label == f.label) {
          current = r.name;
          smaller = true;
          break;
        }
    }
  }
  return current;
}

// The cards of docs/cards.md against those the cases' projects hold, or
// the projects of the twins that ran beside them (a split twin's halves
// hold the hot-start cards). A card no case holds needs a reason in the
// matrix's table (cards.cpp) or the reference's own "No effect.".
card_coverage card_coverage_of(matrix_runner& runner, const std::vector<outcome>& results) {
  std::set<std::string> used;
  for (const outcome& o : results) {
    project p;
    if (!o.made || !make_case(o.name, runner.generated(), p).empty()) continue;
    const std::set<std::string> held = held_cards(p, o.twins);
    used.insert(held.begin(), held.end());
  }
  return cover_cards(slurp(fs::path(WADRO_SOURCE_DIR) / "docs" / "cards.md"), used);
}

void write_report(matrix_runner& runner, const settings& s, const std::vector<outcome>& results,
                  const std::vector<std::string>& pairwise, std::ostream& out) {
  std::map<std::string, std::array<int, 4>> by_base;  // cases, clean, failing, stopped
  std::map<std::string, int> by_kind;
  std::set<std::string> reached;
  int made = 0, clean = 0, failing = 0, refused_ok = 0, unbuilt = 0;
  std::map<std::string, int> unbuilt_reasons;
  for (const outcome& o : results) {
    if (!o.made) continue;
    ++made;
    std::string base;
    for (const std::string& m : split_case(o.name, base)) reached.insert(m);
    auto& row = by_base[base];
    ++row[0];
    if (!o.failed()) {
      ++clean;
      ++row[1];
      if (o.expected_refusal) ++refused_ok;
      if (!o.not_built.empty()) {
        ++unbuilt;
        ++unbuilt_reasons[o.not_built];
      }
      continue;
    }
    ++failing;
    ++row[2];
    std::set<std::string> kinds;
    for (const finding& f : o.findings)
      if (f.kind != "note") kinds.insert(f.kind);
    if (kinds.count("stopped") || kinds.count("timeout") || kinds.count("crash")) ++row[3];
    for (const std::string& k : kinds) ++by_kind[k];
  }
  out << "OPTION MATRIX REPORT\n\n";
  out << "cases run: " << made << "   clean: " << clean << " (of which refused as the documents say: " << refused_ok
      << ", refused naming an option not built yet: " << unbuilt << ")   failing: " << failing << "\n";
  for (const auto& [reason, n] : unbuilt_reasons) out << "  not built, " << n << " cases: " << reason << "\n";
  out << "\n";
  out << "by base                  cases   clean  failing  stopped\n";
  for (const auto& [base, row] : by_base) {
    char line[128];
    std::snprintf(line, sizeof line, "  %-22s %5d   %5d   %6d   %6d\n", base.c_str(), row[0], row[1], row[2], row[3]);
    out << line;
  }
  out << "\nthe pairwise set (every pair of modifiers the documents allow together on a base meets in a case)\n";
  for (const std::string& line : pairwise) out << "  " << line << "\n";
  out << "\nby class (cases with at least one failure of the class)\n";
  for (const auto& [kind, n] : by_kind) out << "  " << kind << ": " << n << "\n";
  // A card of the reference that no case holds and no reason excuses
  // (the list at the end of the report) is a failure of its own class.
  const card_coverage cards = card_coverage_of(runner, results);
  if (!cards.unexplained.empty()) out << "  card_unreached (cards, not cases): " << cards.unexplained.size() << "\n";

  // Distinct failures: each finding reduced to its smallest case.
  struct distinct {
    int cases = 0;
    std::string figure;
  };
  // The smallest case of each failure, searched `jobs` failures at a time.
  std::vector<std::pair<const outcome*, const finding*>> to_reduce;
  for (const outcome& o : results) {
    if (!o.made || !s.reduce) continue;
    std::set<std::pair<std::string, std::string>> seen;
    for (const finding& f : o.findings)
      if (f.kind != "note" && seen.insert({f.kind, f.label}).second) to_reduce.emplace_back(&o, &f);
  }
  std::vector<std::string> reduced(to_reduce.size());
  {
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
      for (std::size_t i = next++; i < to_reduce.size(); i = next++)
        reduced[i] = reduce(runner, *to_reduce[i].first, *to_reduce[i].second);
    };
    std::vector<std::thread> threads;
    for (unsigned j = 0; j < std::max(1u, s.jobs); ++j) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();
  }
  std::map<std::pair<const outcome*, const finding*>, std::string> smallest_of;
  for (std::size_t i = 0; i < to_reduce.size(); ++i) smallest_of[to_reduce[i]] = reduced[i];

  std::map<std::tuple<std::string, std::string, std::string>, distinct> failures;
  std::set<std::string> notes;
  for (const outcome& o : results) {
    if (!o.made) continue;
    std::set<std::pair<std::string, std::string>> seen;
    for (const finding& f : o.findings) {
      if (f.kind == "note") {
        // A twin passed by convergence is told with its case and figures.
        const bool of_case = f.label.rfind("passed by convergence", 0) == 0;
        notes.insert(f.label + ": " + (of_case ? o.name + ": " : "") + f.figure);
        continue;
      }
      if (!seen.insert({f.kind, f.label}).second) continue;
      const std::string smallest = s.reduce ? smallest_of.at({&o, &f}) : o.name;
      auto& d = failures[{f.kind, f.label, smallest}];
      ++d.cases;
      if (d.figure.empty() || smallest == o.name) d.figure = f.figure;
    }
  }
  // The figure of the smallest case itself.
  for (auto& [key, d] : failures) {
    const outcome r = runner.run_case(std::get<2>(key));
    for (const finding& f : r.findings)
      if (f.kind == std::get<0>(key) && f.label == std::get<1>(key)) d.figure = f.figure;
  }
  // One line per failure and smallest change; the bases that show it with
  // that change are listed together, the figure is the first base's.
  struct line {
    std::vector<std::string> bases;
    std::string figure;
    int cases = 0;
  };
  std::map<std::tuple<std::string, std::string, std::string>, line> lines;
  for (const auto& [key, d] : failures) {
    std::string base;
    const std::vector<std::string> mods = split_case(std::get<2>(key), base);
    const std::string change = mods.empty() ? "(as shipped)" : case_name("", mods).substr(1);
    line& l = lines[{std::get<0>(key), std::get<1>(key), change}];
    if (l.bases.empty()) l.figure = d.figure;
    l.bases.push_back(base);
    l.cases += d.cases;
  }
  out << "\ndistinct failures: " << lines.size()
      << " (class | what | smallest change that shows it | on bases | figure on the first | cases that reduce to it)\n";
  for (const auto& [key, l] : lines) {
    std::string on;
    for (const std::string& b : l.bases) on += (on.empty() ? "" : ",") + b;
    out << "  " << std::get<0>(key) << " | " << std::get<1>(key) << " | " << std::get<2>(key) << " | " << on << " | "
        << l.figure << " | " << l.cases << "\n";
  }
  std::vector<std::string> unreached;
  for (const modifier& m : registry())
    if (reached.count(m.name) == 0) unreached.push_back(m.name);
  std::sort(unreached.begin(), unreached.end());
  out << "\nmodifiers no case reached: " << (unreached.empty() ? "none" : "");
  for (const std::string& m : unreached) out << m << " ";
  out << "\n";
  // The cards of the card reference that no case holds, each with its
  // reason, or marked as a failure where it has none.
  out << "\ncards of docs/cards.md no case holds (" << cards.excused.size() + cards.unexplained.size()
      << "; without a reason: " << cards.unexplained.size() << ")\n";
  for (const std::string& c : cards.unexplained) out << "  " << c << ": REACHED BY NO CASE AND GIVEN NO REASON\n";
  for (const auto& [c, why] : cards.excused) out << "  " << c << ": " << why << "\n";
  for (const std::string& c : cards.stale)
    notes.insert("card " + c + ": a case holds it now: remove its reason from cards.cpp");
  if (!notes.empty()) {
    out << "\nnotes (not failures)\n";
    for (const std::string& n : notes) out << "  " << n << "\n";
  }
}

// The processors this process may run on (a taskset narrows them).
unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

[[noreturn]] void usage(const std::string& why) {
  std::cerr << "option_matrix: " << why << "\n"
            << "usage: option_matrix [--wadro PATH] [--make-watershed PATH] [--work DIR] [--jobs N] [--timeout S]\n"
            << "       [--pairs N] [--report FILE] [--write-passing FILE] [--list FILE [--part K/N]] [--only CASE]... [--names]\n"
            << "       [--modifiers] [--commas]\n"
            << "       [--keep] [--no-reduce]\n";
  std::exit(2);
}

}  // namespace

// The passing cases CI runs (a case whose only failures are of the classes
// a list may mark passes, its line marking them). With share 1, all of
// them; else a sample
// that still reaches every option: each base alone, each case refused as
// the documents say (they stop at start-up), each modifier in its two
// quickest cases on different bases (one, where it fits one base), each
// kind of twin in its quickest case on each base where it fits, then the
// quickest cases of the pairwise set (`pairwise`) up to a fifth of the
// budget and the quickest of the rest up to the whole budget: `share` of
// the run time of the passing cases outside the pairwise set, so that the
// pairwise set's cases take the place of others and CI's time does not
// grow with them. A case compared with one thread counts three runs.
// The cases keep the whole matrix's order.
constexpr double pairwise_sample_share = 0.2;

std::vector<std::string> passing_sample(const std::vector<outcome>& results, double share,
                                        const std::set<std::string>& pairwise) {
  std::vector<const outcome*> passing;
  for (const outcome& o : results) {
    const std::set<std::string> kinds = failure_kinds(o);
    if (o.made && std::all_of(kinds.begin(), kinds.end(), [](const std::string& k) { return markable.count(k) > 0; }))
      passing.push_back(&o);
  }
  const auto cost = [](const outcome* o) { return o->seconds * (o->threads_compared ? 3.0 : 1.0) + o->twin_seconds; };
  double whole = 0.0;
  for (const outcome* o : passing)
    if (pairwise.count(o->name) == 0) whole += cost(o);
  std::set<const outcome*> chosen;
  double spent = 0.0;
  const auto take = [&](const outcome* o) {
    if (chosen.insert(o).second) spent += cost(o);
  };
  if (share >= 1.0) {
    for (const outcome* o : passing) take(o);
  } else {
    std::vector<const outcome*> quickest = passing;
    std::stable_sort(quickest.begin(), quickest.end(),
                     [&](const outcome* a, const outcome* b) { return cost(a) < cost(b); });
    std::map<std::string, std::set<std::string>> bases_of;  // modifier -> bases it has in the sample
    std::set<std::pair<std::string, std::string>> twinned;    // (base, kind of twin) in the sample
    for (const outcome* o : quickest) {
      std::string base;
      const std::vector<std::string> mods = split_case(o->name, base);
      bool wanted = mods.empty() || o->expected_refusal;
      for (const std::string& m : mods) {
        const std::set<std::string>& on = bases_of[m];
        wanted = wanted || (on.size() < 2 && on.count(base) == 0);
      }
      // Each kind of twin on each base where it fits one case.
      for (const std::string& t : o->twins) wanted = wanted || twinned.count({base, t}) == 0;
      if (!wanted) continue;
      take(o);
      for (const std::string& m : mods) bases_of[m].insert(base);
      for (const std::string& t : o->twins) twinned.insert({base, t});
    }
    const double budget = share * whole;
    const double pairwise_budget = spent + pairwise_sample_share * std::max(0.0, budget - spent);
    for (const outcome* o : quickest)
      if (pairwise.count(o->name) != 0 && spent + cost(o) <= pairwise_budget) take(o);
    for (const outcome* o : quickest)
      if (spent + cost(o) <= budget) take(o);
  }
  std::vector<std::string> names;
  for (const outcome* o : passing)
    if (chosen.count(o)) names.push_back(o->name);
  return names;
}

int main(int argc, char** argv) {
  settings s;
  const fs::path self = fs::weakly_canonical(fs::path(argv[0]));
  s.wadro = self.parent_path() / "wadro";
  s.jobs = usable_processors();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) usage(a + " needs a value");
      return argv[++i];
    };
    if (a == "--wadro") s.wadro = next();
    else if (a == "--make-watershed") s.make_watershed = next();
    else if (a == "--work") s.work = next();
    else if (a == "--jobs") s.jobs = static_cast<unsigned>(std::max(1, std::atoi(next().c_str())));
    else if (a == "--timeout") s.timeout = std::max(1, std::atoi(next().c_str()));
    else if (a == "--pairs") s.pairs = std::max(0, std::atoi(next().c_str()));
    else if (a == "--report") s.report = next();
    else if (a == "--write-passing") s.write_passing = next();
    else if (a == "--sample") s.sample = std::clamp(std::atof(next().c_str()), 0.0, 1.0);
    else if (a == "--list") s.list = next();
    else if (a == "--only") s.only.push_back(next());
    else if (a == "--part") {
      const std::string v = next();
      int k = 0, n = 0;
      char slash = 0, extra = 0;
      std::istringstream in(v);
      if (!(in >> k >> slash >> n) || slash != '/' || (in >> extra) || n < 1 || k < 1 || k > n)
        usage("--part needs K/N with 1 <= K <= N, not " + v);
      s.part = k;
      s.parts = n;
    }
    else if (a == "--names") s.names = true;
    else if (a == "--modifiers") s.modifiers = true;
    else if (a == "--keep") s.keep = true;
    else if (a == "--no-reduce") s.reduce = false;
    else if (a == "--commas") s.commas = true;
    else usage("unknown argument " + a);
  }
  if (s.modifiers) {
    std::vector<const modifier*> all;
    for (const modifier& m : registry()) all.push_back(&m);
    std::sort(all.begin(), all.end(),
              [](const modifier* a, const modifier* b) { return std::tie(a->group, a->name) < std::tie(b->group, b->name); });
    for (const modifier* m : all) std::cout << m->group << "\t" << m->name << "\t" << m->what << "\n";
    return 0;
  }
  try {
    s.work = fs::absolute(s.work);
    s.wadro = fs::absolute(s.wadro);
    if (s.make_watershed.empty()) s.make_watershed = s.wadro.parent_path() / "make_watershed";
    s.make_watershed = fs::absolute(s.make_watershed);
    if (s.report.empty()) s.report = s.work / "report.txt";
    fs::create_directories(s.work);
    matrix_runner runner(s);
    runner.generate_bases();

    std::vector<std::string> names;
    const bool listed = !s.list.empty() || !s.only.empty();
    std::map<std::string, std::set<std::string>> known;
    if (!s.list.empty()) names = read_list(s.list, known);
    if (s.parts > 1) {
      if (s.list.empty()) usage("--part divides a --list");
      std::vector<std::string> mine;
      for (std::size_t i = static_cast<std::size_t>(s.part - 1); i < names.size(); i += static_cast<std::size_t>(s.parts))
        mine.push_back(names[i]);
      names = std::move(mine);
    }
    for (const std::string& n : s.only) names.push_back(n);
    std::vector<pairwise_tally> tallies;
    std::set<std::string> pairwise;
    if (!listed) names = whole_matrix(runner.generated(), s.pairs, s.jobs, &tallies, &pairwise);
    if (s.names) {
      for (const std::string& n : names) std::cout << n << "\n";
      // The pairwise set's counts, as notes of the list.
      for (const std::string& line : pairwise_lines(tallies, pairwise.size())) std::cout << "# " << line << "\n";
      return 0;
    }
    if (!fs::exists(s.wadro)) usage("no program at " + s.wadro.string() + " (give --wadro)");
    if (s.commas) {
      if (!listed) usage("--commas needs --list or --only");
      std::vector<std::vector<std::string>> said(names.size());
      std::vector<char> passed(names.size(), 0);
      std::atomic<std::size_t> next{0};
      auto worker = [&] {
        for (std::size_t i = next++; i < names.size(); i = next++) passed[i] = runner.comma_check(names[i], said[i]);
      };
      std::vector<std::thread> threads;
      const unsigned jobs = std::max(1u, std::min<unsigned>(s.jobs, static_cast<unsigned>(names.size())));
      for (unsigned j = 0; j < jobs; ++j) threads.emplace_back(worker);
      for (std::thread& t : threads) t.join();
      std::size_t good = 0;
      for (std::size_t i = 0; i < names.size(); ++i) {
        for (const std::string& line : said[i]) std::cout << line << "\n";
        good += passed[i] ? 1 : 0;
      }
      std::cout << good << " of " << names.size() << " cases passed (every decimal comma they read refused)\n";
      return good == names.size() ? 0 : 1;
    }
    const std::vector<outcome> results = runner.run_all(names);

    int failing = 0;
    if (!s.list.empty() || !s.only.empty()) {
      // Listed cases: each must be made and pass, but for the failures its
      // line marks as known; a mark the run no longer bears out is said.
      for (const outcome& o : results) {
        const std::set<std::string>& marked = known[o.name];
        std::set<std::string> unmarked;
        for (const std::string& k : failure_kinds(o))
          if (marked.count(k) == 0) unmarked.insert(k);
        if (!o.made || !unmarked.empty()) ++failing;
        if (!o.made) std::cout << "FAILED " << o.name << ": cannot be made: " << o.not_made << "\n";
        else if (!unmarked.empty()) std::cout << "FAILED " << o.name << ": " << matrix_runner::summary_of(o) << "\n";
        for (const std::string& k : marked)
          if (o.made && failure_kinds(o).count(k) == 0)
            std::cout << "note " << o.name << ": the known failure " << k << " no longer shows: remove its mark\n";
        for (const finding& f : o.findings)
          if (f.kind == "note") std::cout << "note " << o.name << ": " << f.label << ": " << f.figure << "\n";
      }
      std::cout << results.size() - static_cast<std::size_t>(failing) << " of " << results.size()
                << " cases passed\n";
      return failing == 0 ? 0 : 1;
    }
    std::ostringstream report;
    write_report(runner, s, results, pairwise_lines(tallies, pairwise.size()), report);
    spill(s.report, report.str());
    std::cout << "\n" << report.str() << "\nreport written to " << s.report.string() << "\n";
    if (!s.write_passing.empty()) {
      std::string text =
          s.sample < 1.0
              ? "# A fixed sample of the option matrix's passing cases that reaches every base and modifier: CI runs\n"
                "# them (option_matrix --list this file). Remade by option_matrix --write-passing FILE --sample " +
                    fmt(s.sample, 2) +
                    ";\n# a case is named base:modifier+modifier, and \"!class\" after it marks a failure of the\n"
                    "# answer's checks (or a block's gap) known on it today (the case fails on any other).\n"
              : "# Cases of the option matrix that pass: CI runs them (option_matrix --list this file).\n"
                "# Remade by option_matrix --write-passing; a case is named base:modifier+modifier, and\n"
                "# \"!class\" after it marks a failure of the answer's checks (or a block's gap) known on it today.\n";
      std::map<std::string, const outcome*> by_name;
      for (const outcome& o : results) by_name[o.name] = &o;
      for (const std::string& name : passing_sample(results, s.sample, pairwise)) {
        text += name;
        for (const std::string& k : failure_kinds(*by_name.at(name))) text += " !" + k;
        text += "\n";
      }
      spill(s.write_passing, text);
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "option_matrix: " << e.what() << "\n";
    return 1;
  }
}
