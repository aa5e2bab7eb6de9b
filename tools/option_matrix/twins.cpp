// The twins of a case and what they are held to; the time-step twin.
#include "tools/option_matrix/twins.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace matrix {

namespace {

std::string g(double v) {
  std::ostringstream out;
  out.precision(8);
  out << v;
  return out.str();
}

// Minutes of a year in the long-term series' own count of leap years.
double year_minutes(long year) { return (year - 1900) % 4 == 0 ? 527040.0 : 525600.0; }

// The instant (minutes since 1970) of a long-term series time: the year plus
// the year's minutes up to the day of the year (counted from 1) and the
// time of day, over the year's minutes. The last day of a year can spill
// past the next whole number; of the two years it can then be, the one
// nearest after `previous` is taken.
double long_term_minutes(double t, double previous) {
  const long whole = static_cast<long>(std::floor(t));
  double best = std::nan("");
  for (long year : {whole, whole - 1}) {
    const double in_year = (t - static_cast<double>(year)) * year_minutes(year) - 1440.0;
    if (in_year < -1440.0) continue;
    const double at = static_cast<double>(minutes_of(year, 1, 1, 0, 0)) + in_year;
    if (std::isnan(best) || (std::isnan(previous) ? year == whole : std::fabs(at - previous) < std::fabs(best - previous)))
      best = at;
  }
  return best;
}

}  // namespace

double run_record::total(const std::string& label) const {
  std::size_t from = 0;
  for (std::size_t i = 0; i < summary.size(); ++i)
    if (contains(summary[i], "GLOBAL MASS BALANCE")) from = i;
  for (std::size_t i = from; i < summary.size(); ++i) {
    const std::size_t at = summary[i].find(label);
    if (at == std::string::npos) continue;
    std::istringstream rest(summary[i].substr(at + label.size()));
    double v = 0.0;
    if (rest >> v) return v;
  }
  return std::nan("");
}

double run_start_minutes(const project& p) {
  if (!p.has("START_DATE")) return std::nan("");
  const double hour = p.has("START_TIME") ? p.number("START_TIME", 0) : 0.0;
  const double minute = p.has("START_TIME") ? p.number("START_TIME", 1) : 0.0;
  return static_cast<double>(minutes_of(static_cast<long>(p.number("START_DATE", 0)),
                                        static_cast<long>(p.number("START_DATE", 1)),
                                        static_cast<long>(p.number("START_DATE", 2)), static_cast<long>(hour),
                                        static_cast<long>(minute)));
}

double julian_minutes(double julian_day) { return (julian_day - 2440587.5) * 1440.0; }

run_record read_record(const project& p, const std::filesystem::path& folder) {
  run_record r;
  r.summary = split_lines(slurp(folder / p.output("SUMMARY")));
  if (!p.has("OUTLET_HYDRO")) return r;
  const bool long_term = p.has("LONG_TERM");
  const bool julian = p.has("STRICT_JULIAN_DATE");
  const double start = run_start_minutes(p);
  double previous = std::nan("");
  for (const std::string& line : split_lines(slurp(folder / p.output("OUTLET_HYDRO")))) {
    std::istringstream words(line);
    double t = 0.0;
    double q = 0.0;
    if (!(words >> t >> q)) continue;
    double at = 0.0;
    if (julian) at = julian_minutes(t);
    else if (long_term) at = long_term_minutes(t, previous);
    else at = std::isnan(start) ? t : start + t;
    previous = at;
    r.outlet.emplace_back(at, q);
  }
  return r;
}

namespace {

// The settling runs of a time-step twin: a quarter and an eighth of the step.
constexpr std::size_t refine_runs = 2;
constexpr double refine_parts[refine_runs] = {4.0, 8.0};

const char* const stores_compared[] = {"Total amount of discharge=",  "Final volume on surface=",
                                       "Final volume in channels=",   "Final volume in overland lakes=",
                                       "Final volume in drains=",     "Final volume in soils=",
                                       "Final volume of base flow in transit=", "Total amount of infiltration="};

// A printed quantity that differs at half the time step by more than the
// twin allows.
struct store_gap {
  std::string label;
  double at_step = 0.0;
  double at_half = 0.0;
};

// The run at half the step held against the run at the step: a finding for
// an end at another time, and the quantities that differ.
void compare_steps(const project& own, double step, const run_record& a, const run_record& b,
                   std::vector<finding>& ends, std::vector<store_gap>& gaps) {
  const double hyd = std::isnan(own.number("HYD_FREQ")) ? 0.0 : own.number("HYD_FREQ");
  if (!a.outlet.empty() && !b.outlet.empty()) {
    const double apart = std::fabs(a.outlet.back().first - b.outlet.back().first);
    if (apart > step / 60.0 + hyd + 1e-6)
      ends.push_back({"timestep_twin", "the run at half the time step ends at another time",
                      "last outlet line " + date_text(static_cast<long>(std::lround(a.outlet.back().first))) +
                          " against " + date_text(static_cast<long>(std::lround(b.outlet.back().first))) +
                          " at half the step"});
  }
  // The water the run was given: what the comparisons of stores are
  // measured against.
  double given = 0.0;
  for (const char* in : {"Total amount of precip=", "Initial volume on surface=", "Initial volume in channels=",
                         "Initial volume in overland lakes=", "Total overland point sources=",
                         "Total channel point sources=", "Volume gained from specified head boundary:",
                         "Volume gained from specified discharge boundary:"}) {
    const double v = a.total(in);
    if (!std::isnan(v)) given += std::fabs(v);
  }
  for (const char* label : stores_compared) {
    const double x = a.total(label);
    const double y = b.total(label);
    if (std::isnan(x) || std::isnan(y)) continue;
    const double diff = std::fabs(x - y);
    if (diff <= std::max(0.02 * std::max(std::fabs(x), std::fabs(y)), 0.002 * given) + 0.01) continue;
    gaps.push_back({label, x, y});
  }
}

std::string percent_apart(double x, double y) {
  const double larger = std::max(std::fabs(x), std::fabs(y));
  return g(larger > 0.0 ? 100.0 * std::fabs(x - y) / larger : 0.0);
}

// The most a difference may shrink at a halving of the step (converging).
constexpr double max_shrink = 8.0;

}  // namespace

convergence converging(const std::vector<double>& at_steps) {
  const std::vector<double>& v = at_steps;
  if (v.size() < 3 || v.size() > 4) return v.size() < 3 ? convergence::undecided : convergence::diverges;
  for (double x : v)
    if (!std::isfinite(x)) return convergence::diverges;
  const double first = std::fabs(v[0] - v[1]);
  const double second = std::fabs(v[1] - v[2]);
  // A scheme of order p shrinks its error 2^p times at a halving of the
  // step, and the model's schemes are of the first or second order: a
  // difference that falls more than twice as fast as the second order's
  // (8 times) at the first halving is no error of the step's size but a
  // run at the case's own step that went another way.
  if (first > max_shrink * second) return convergence::diverges;
  if (v.size() == 3) {
    if (v[2] >= std::min(v[0], v[1]) && v[2] <= std::max(v[0], v[1])) return convergence::converges;
    if (second < 0.7 * first) return convergence::converges;
    return second < first ? convergence::undecided : convergence::diverges;
  }
  const double third = std::fabs(v[2] - v[3]);
  return third <= second && third < 0.7 * first ? convergence::converges : convergence::diverges;
}

// The time-step twin: the project at half its TIMESTEP. A sound scheme
// converges: the run ends at the same time (within the longer step and the
// hydrograph's interval, which is when the end can be seen), and its outlet
// volume and the stores it leaves agree within 2 % of the larger value. A
// store that is a residual of the run (a few cubic metres left in a channel
// of an event of thousands) may change by more than 2 % of itself with
// the step while the answer does not, and so may the outlet volume of a
// run that sheds a hundredth of its rain: the overland and infiltration
// steps are of first order in the step, so the split of ponded water
// between the soil and the outlet moves by an amount proportional to the
// step (the long-term example's outlet gives 12.6, 15.7, 17.6, 18.6 and
// 19.2 m3 of 1,620 m3 of rain at 60, 30, 15, 7.5 and 3.75 s: the
// differences halve with the step). A difference also passes within 0.2 %
// of the water the run was given (rain, inflows and what was there at the
// start): such a difference changes no conclusion drawn from the books,
// while every fault of an end or a store found so far moved more than 2 %
// of the water given.
//
// A difference larger than that is the scheme's own error where it shrinks
// with the step, and a fault where it does not: a twin that fails is run a
// third time at a quarter of the step (and, while that leaves it undecided,
// a fourth at an eighth), and each quantity that differed passes, with a
// note of its figures, when it converges. An end at another time stands.
twin timestep_twin(const project& p) {
  twin t;
  t.kind = "timestep_twin";
  const double step = p.number("TIMESTEP");
  if (!p.mode_args.empty() || !(step >= 2.0)) return t;
  project half = p;
  half.set("TIMESTEP", fmt(step / 2.0, 3));
  t.runs.push_back(half);
  for (const double part : refine_parts) {
    project finer = p;
    finer.set("TIMESTEP", fmt(step / part, 3));
    t.refine.push_back(finer);
  }
  t.compare = [step](const project& own, const std::filesystem::path& case_folder,
                     const std::filesystem::path& twin_folder) {
    std::vector<finding> found;
    std::vector<store_gap> gaps;
    compare_steps(own, step, read_record(own, case_folder), read_record(own, twin_folder), found, gaps);
    for (const store_gap& d : gaps)
      found.push_back({"timestep_twin", d.label + " differs at half the time step",
                       g(d.at_step) + " against " + g(d.at_half) + " m3 (" + percent_apart(d.at_step, d.at_half) +
                           " %)"});
    return found;
  };
  t.settle = [step](const project& own, const std::filesystem::path& case_folder,
                    const std::filesystem::path& twin_folder,
                    const std::vector<std::filesystem::path>& refine_folders) {
    twin::settled s;
    std::vector<store_gap> gaps;
    compare_steps(own, step, read_record(own, case_folder), read_record(own, twin_folder), s.found, gaps);
    std::vector<run_record> finer;
    for (std::size_t k = 0; k < refine_folders.size() && k < refine_runs; ++k)
      finer.push_back(read_record(own, refine_folders[k]));
    const char* const parts[2 + refine_runs] = {"the step", "half", "a quarter", "an eighth"};
    for (const store_gap& d : gaps) {
      std::vector<double> values = {d.at_step, d.at_half};
      for (const run_record& r : finer) values.push_back(r.total(d.label));
      std::string figures;
      for (std::size_t k = 0; k < values.size(); ++k)
        figures += (k == 0 ? "" : k + 1 == values.size() ? " and " : ", ") + g(values[k]);
      figures += " m3 at " + std::string(parts[0]);
      for (std::size_t k = 1; k < values.size(); ++k)
        figures += std::string(k + 1 == values.size() ? " and " : ", ") + parts[k];
      figures += " of it";
      const convergence c = converging(values);
      if (c == convergence::undecided && values.size() < 2 + refine_runs) {
        s.undecided = true;
        s.found.push_back({"timestep_twin", d.label + " differs at half the time step", figures});
      } else if (c == convergence::converges) {
        s.found.push_back({"note", "passed by convergence: " + d.label + " differs at half the time step", figures});
      } else {
        s.found.push_back({"timestep_twin", d.label + " differs at half the time step and does not converge",
                           figures + " (" + percent_apart(d.at_step, d.at_half) + " % at half the step)"});
      }
    }
    return s;
  };
  return t;
}

std::vector<twin> twins_of(const project& p) {
  std::vector<twin> all;
  for (twin t : {timestep_twin(p), split_twin(p)})
    if (!t.runs.empty()) all.push_back(std::move(t));
  return all;
}

}  // namespace matrix
