// The split twin: a run continued from its own end state. The case's run
// is made again in two halves, the first writing the hot-start files at its
// end and the second starting from them where the first stopped, with the
// rest of the storm; the two halves must tell the whole run's story: the
// same outlet series and the same stores at the end.
//
// The hot starts carry the overland depths (WRITE_OV_HOTSTART, printed to
// 1e-6 m) and the channel stages (WRITE_CHAN_HOTSTART, to 1e-6 m; the
// discharge file is written but not read), and the soil-moisture hot start
// only the surface water content. Nothing carries Green-Ampt's wetting
// front (the cumulative infiltration starts again from nothing, so a second
// half infiltrates at the first minute's rate), the redistribution and
// Richards profiles, the canopy's interception store, groundwater heads,
// lakes, snow, sediment, constituents, storm drains, or the clocks of time
// series, point inflows, boundaries and pumps. The twin therefore fits only
// event runs of overland flow, with or without channels, under uniform or
// gage rain, with no infiltration scheme and none of those stores.
//
// Nor does a hot start carry the adaptive ADE scheme's sub-step control (its
// last sub-step, stability factor and the face discharges its stability test
// reads): a second half starts it afresh, as a run does. Where the control
// never cuts a sub-step the halves tell the whole run's story to the printed
// digit; where deep, fast flow makes it cut, the second half takes another
// course of sub-steps and differs by as much as the whole run does at half
// its step (the creek without infiltration: 202.5 against 195.8 m3/s at
// minute 110, and 202.2 at half the step), while the "ade-pc" and explicit
// schemes continue it to the printed digit.
#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "tools/option_matrix/twins.h"

namespace matrix {

namespace {

namespace fs = std::filesystem;

const char* const half_files[2] = {"split_half1.prj", "split_half2.prj"};
const char* const half_summaries[2] = {"split_half1.sum", "split_half2.sum"};
const char* const half_outlets[2] = {"split_half1.otl", "split_half2.otl"};
const char* const half_sig_outlets[2] = {"split_half1.hyd", "split_half2.hyd"};
const char* const ov_hotstart = "split_ov.hot";
const char* const chan_hotstart = "split_chan";  // the program adds .dht and .qht
const char* const rest_of_rain = "split_rain.gag";

// Cards whose state no hot start carries, or whose own clock a later start
// would shift; a project with any of them has no split twin.
const char* const uncarried[] = {
    // run modes and layouts the twin does not follow
    "LONG_TERM", "END_TIME", "OPTIMIZE", "STRICT_JULIAN_DATE", "OUTPUT_FOLDER", "REPLACE_FOLDER", "PROJECT_FOLDER",
    "PROJECT_PATH", "REPLACE_PARAMS", "REPLACE_VALS", "ZEL_EVENT_NUM",
    // soil water, interception and the subsurface
    "GREEN_AMPT", "INF_REDIST", "INF_LAYERED_SOIL", "INF_RICHARDS", "READ_SM_HOTSTART", "STORAGE_CAPACITY",
    "INTERCEPTION_COEFF", "INTERCEPTION", "GW_SIMULATION", "WATER_TABLE", "SACRAMENTO", "SACRAMENTO_PARS",
    "TOPO_INDEX", "CONCEPTUAL_GW", "STREAM_LOSS",
    // weather, evapotranspiration and snow
    "ET_CALC_PENMAN", "ET_CALC_DEARDORFF", "HMET_SURFAWAYS", "HMET_SAMSON", "HMET_TUL", "HMET_ASCII",
    "HMET_ASCII_PET", "INIT_SWE_DEPTH", "NWSRFS_SNOW", "EB_SNOW",
    // lakes, series, boundaries, point inputs and pipes
    "OVERLAND_LAKE_MAP", "TIME_SERIES_FILE", "ELEV_SERIES_FILE", "BOUND_TS", "OV_BOUNDARY", "OV_PUMP", "LAKE_PUMP",
    "CHAN_POINT_INPUT", "OV_POINT_SOURCE", "STORM_SEWER",
    // sediment and constituents
    "SOIL_EROSION", "OV_CON_TRANS", "CHAN_CON_TRANS", "SOIL_CON_TRANS", "SOIL_CONTAM", "SEDIMENT_CONTAM",
    "NUTRIENTS", "CONTAM_MAP"};

// The words of a channel file that only describe its links, nodes and
// sections: a file with any other (lakes, structures, pumps, point sources)
// holds state or clocks no hot start carries.
const std::set<std::string> plain_channel_words = {
    "WADRO_CHAN", "ALPHA",     "BETA",        "THETA",       "LINKS",        "MAXNODES",       "CONNECT",
    "LINK",       "TRAPEZOID", "RECTANGULAR", "NODES",       "DX",           "MANNINGS_N",     "NODE",
    "ELEV",       "XSEC",      "BOTTOM_WIDTH", "SIDE_SLOPE", "BANKFULL_DEPTH", "CHANNEL_GRIDSIZE", "CHANNEL_DELTAT",
    "DRAIN_TIME", "Q_MIN",     "N_LINKS",     "MAX_NODES"};

bool whole(double v) { return std::isfinite(v) && v == std::floor(v); }

std::vector<std::string> words_in(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// A gage event of the precipitation file: its header lines (EVENT, NRGAG,
// COORD) and its records (minutes since 1970, values).
struct gage_event {
  std::vector<std::string> header;
  std::string form;  // GAGES, RATES or ACCUM
  std::vector<std::pair<long, std::vector<std::string>>> records;
};

// The file's first event of gage data; false for radar or anything else.
bool read_gage_event(const std::string& text, gage_event& e) {
  int events = 0;
  for (const std::string& line : split_lines(text)) {
    const std::string w = first_word(line);
    if (w.empty() || w[0] == '#') continue;
    if (w == "EVENT") {
      if (++events > 1) break;
      e.header.push_back(line);
    } else if (w == "NRGAG" || w == "COORD") {
      e.header.push_back(line);
    } else if (w == "NRPDS") {
      e.header.push_back("NRPDS");  // the count of the lines kept, when written
    } else if (w == "GAGES" || w == "RATES" || w == "ACCUM") {
      if (!e.form.empty() && e.form != w) return false;
      e.form = w;
      const std::vector<std::string> v = words_in(line);
      if (v.size() < 7) return false;
      long d[5];
      for (int i = 0; i < 5; ++i) {
        char* end = nullptr;
        d[i] = std::strtol(v[static_cast<std::size_t>(i) + 1].c_str(), &end, 10);
        if (end == nullptr || *end != '\0') return false;
      }
      e.records.push_back({minutes_of(d[0], d[1], d[2], d[3], d[4]), std::vector<std::string>(v.begin() + 6, v.end())});
    } else {
      return false;  // radar grids or a word this reader does not know
    }
  }
  return events == 1 && e.records.size() >= 2;
}

std::string gage_text(const gage_event& e, std::size_t from) {
  std::string text;
  for (const std::string& h : e.header)
    text += (h == "NRPDS" ? "NRPDS " + std::to_string(e.records.size() - from) : h) + "\n";
  for (std::size_t i = from; i < e.records.size(); ++i) {
    text += e.form + " " + date_text(e.records[i].first);
    for (std::size_t g = 0; g < e.records[i].second.size(); ++g) {
      // A GAGES or RATES line holds the rain of the interval that ends at it:
      // the first line of the rest belongs to the first half.
      const bool before = i == from && e.form != "ACCUM";
      text += " " + (before ? std::string("0.0") : e.records[i].second[g]);
    }
    text += "\n";
  }
  return text;
}

// A storm of no rain from `start` for `minutes`: a run needs a rain card, and
// uniform rain of no length is refused.
std::string dry_storm(const project& p, long start, long minutes) {
  const grid mask = p.map("WATERSHED_MASK");
  return "EVENT \"No more rain\"\nNRGAG 1\nNRPDS 2\nCOORD " + fmt((mask.east + mask.west) / 2.0, 1) + " " +
         fmt((mask.north + mask.south) / 2.0, 1) + " \"Middle of the watershed\"\nGAGES " + date_text(start) +
         " 0.0\nGAGES " + date_text(start + minutes) + " 0.0\n";
}

long start_minutes(const project& p) {
  const double y = p.number("START_DATE", 0), mo = p.number("START_DATE", 1), d = p.number("START_DATE", 2);
  const double h = p.has("START_TIME") ? p.number("START_TIME", 0) : 0.0;
  const double mi = p.has("START_TIME") ? p.number("START_TIME", 1) : 0.0;
  if (!whole(y) || !whole(mo) || !whole(d) || !whole(h) || !whole(mi)) return -1;
  return minutes_of(static_cast<long>(y), static_cast<long>(mo), static_cast<long>(d), static_cast<long>(h),
                    static_cast<long>(mi));
}

void set_start(project& p, long minutes) {
  std::istringstream in(date_text(minutes));
  long y = 0, mo = 0, d = 0, h = 0, mi = 0;
  in >> y >> mo >> d >> h >> mi;
  p.set("START_DATE", std::to_string(y) + " " + std::to_string(mo) + " " + std::to_string(d));
  p.set("START_TIME", std::to_string(h) + " " + std::to_string(mi));
}

void name_outputs(project& p, int half) {
  p.project_file = half_files[half];
  p.set("SUMMARY", half_summaries[half]);
  p.set("OUTLET_HYDRO", half_outlets[half]);
  if (p.has("SIG_OUTLET_HYDRO")) p.set("SIG_OUTLET_HYDRO", half_sig_outlets[half]);
}

// The largest difference of two outlet series over the times of `part`
// (shifted by `offset` minutes into `whole`); the time of a line missing from
// `whole` comes back in `missing`.
struct series_gap {
  double gap = 0.0, at = 0.0, part_value = 0.0, whole_value = 0.0;
  double missing = std::nan("");
};

series_gap compare_series(const std::vector<std::pair<double, double>>& part,
                          const std::vector<std::pair<double, double>>& whole, double offset, bool skip_start,
                          double tolerance, double& worst_excess) {
  series_gap g;
  worst_excess = -1.0;
  for (const auto& [t, q] : part) {
    if (skip_start && t == 0.0) continue;  // a run's minute 0 shows no outflow yet
    const auto match = std::find_if(whole.begin(), whole.end(),
                                    [&](const auto& w) { return std::fabs(w.first - (t + offset)) < 1e-6; });
    if (match == whole.end()) {
      if (std::isnan(g.missing)) g.missing = t + offset;
      continue;
    }
    const double d = std::fabs(q - match->second);
    if (d - tolerance > worst_excess) {
      worst_excess = d - tolerance;
      g = {d, t + offset, q, match->second, g.missing};
    }
  }
  return g;
}

}  // namespace

twin split_twin(const project& p) {
  twin t;
  t.kind = "split_twin";
  if (!p.mode_args.empty() || !p.control_file.empty() || !p.output_prefix.empty() || p.relative_series) return t;
  for (const char* card : uncarried)
    if (p.has(card)) return t;
  const double total = p.number("TOT_TIME");
  const double hyd_freq = p.number("HYD_FREQ");
  const double step = p.number("TIMESTEP");
  if (!whole(total) || !whole(hyd_freq) || hyd_freq < 1.0 || !(step > 0.0) || total < 2.0 * hyd_freq) return t;
  const bool channels = p.has("CHANNEL_INPUT");
  if (channels) {
    if (!p.has("CHAN_EXPLIC") && !p.has("DIFFUSIVE_WAVE")) return t;
    for (const std::string& line : split_lines(p.read(p.value("CHANNEL_INPUT")))) {
      const std::string w = first_word(line);
      if (!w.empty() && w[0] != '#' && plain_channel_words.count(w) == 0) return t;
    }
  }
  // The model steps at the smaller of TIMESTEP and ST_TIME_STEP.
  double dt = step;
  if (p.has("ST_TIME_STEP") && p.number("ST_TIME_STEP") >= 0.01) dt = std::min(dt, p.number("ST_TIME_STEP"));
  const long start = start_minutes(p);

  // The rain of the second half, and the times the run may be split at.
  const bool uniform = p.has("PRECIP_UNIF");
  gage_event storm;
  if (uniform) {
    if (!whole(p.number("RAIN_DURATION")) || start < 0) return t;
  } else if (!p.has("PRECIP_FILE") || !read_gage_event(p.read(p.value("PRECIP_FILE")), storm)) {
    return t;
  }
  // A gage run starts at its storm's first line whatever START_DATE says.
  const long run_start = uniform ? start : storm.records.front().first;
  auto splits_at = [&](long minutes) {
    if (std::fmod(minutes * 60.0, dt) != 0.0) return false;
    if (uniform) return true;
    const long at = run_start + minutes;
    if (at >= storm.records.back().first) return true;
    return std::any_of(storm.records.begin(), storm.records.end(), [&](const auto& r) { return r.first == at; });
  };
  // The multiple of HYD_FREQ nearest the middle at which the run can split.
  const long freq = static_cast<long>(hyd_freq);
  const long n = static_cast<long>(total) / freq;
  long first = -1;
  for (long k = 0; k <= n && first < 0; ++k)
    for (const long c : {n / 2 - k, n / 2 + k}) {
      if (c >= 1 && c * freq < static_cast<long>(total) && splits_at(c * freq)) {
        first = c * freq;
        break;
      }
    }
  if (first < 0) return t;
  const long second = static_cast<long>(total) - first;

  project half1 = p;
  name_outputs(half1, 0);
  half1.set("TOT_TIME", std::to_string(first));
  for (const char* card : {"WRITE_OV_HOTSTART", "WRITE_CHAN_HOTSTART", "EXPLIC_BACKWATER"}) half1.remove(card);
  half1.set("WRITE_OV_HOTSTART", ov_hotstart);
  if (channels) half1.set("WRITE_CHAN_HOTSTART", chan_hotstart);

  project half2 = p;
  name_outputs(half2, 1);
  half2.set("TOT_TIME", std::to_string(second));
  for (const char* card : {"OV_INIT_DEPTH", "READ_OV_HOTSTART", "INIT_ELEV_HEAD", "READ_CHAN_HOTSTART",
                           "EXPLIC_HOTSTART", "WRITE_OV_HOTSTART", "WRITE_CHAN_HOTSTART", "EXPLIC_BACKWATER"})
    half2.remove(card);
  half2.set("READ_OV_HOTSTART", ov_hotstart);
  if (channels) half2.set("READ_CHAN_HOTSTART", chan_hotstart);
  const long rain_left = uniform ? static_cast<long>(p.number("RAIN_DURATION")) - first : 0;
  if (uniform && rain_left > 0) {
    set_start(half2, start + first);
    half2.set("RAIN_DURATION", std::to_string(rain_left));
  } else {
    const long at = run_start + first;
    std::string text;
    if (!uniform && at < storm.records.back().first) {
      std::size_t from = 0;
      while (storm.records[from].first != at) ++from;
      text = gage_text(storm, from);
    } else {
      text = dry_storm(p, at, second);
    }
    for (const char* card : {"PRECIP_UNIF", "RAIN_INTENSITY", "RAIN_DURATION"}) half2.remove(card);
    half2.write(rest_of_rain, text);
    half2.set("PRECIP_FILE", rest_of_rain);
    if (start >= 0) set_start(half2, start + first);
  }
  if (std::find(p.source_inputs.begin(), p.source_inputs.end(), half1.project_file) != p.source_inputs.end() ||
      p.files.count(half1.project_file) || p.files.count(half2.project_file))
    return t;
  t.runs = {half1, half2};

  // Tolerances. An overland continuation starts from depths printed to
  // 1e-6 m: each cell's water moves by up to 5e-7 m, so the stores differ by
  // at most cells x cell area x 5e-7 m, plus 0.01 m3 for the two summaries'
  // rounding to 0.01; the outlet flows, printed to 0.001 m3/s, may then
  // differ by one in the last digit (0.0015 allows that and a rounding
  // flip). A channel continuation starts from stages only (the discharges
  // are worked out again from them) and its explicit scheme divides its
  // sub-steps by the Courant number, so a start from rounded stages takes
  // another course of sub-steps: the halves of the basin differ by up to
  // 0.05 % of the peak flow at the outlet and 0.005 % of the stores, so
  // there 0.5 % of the whole run's peak and 0.05 % of its rain are allowed.
  // The alternating-direction overland scheme (OVERTYPE ade, the default)
  // chooses its sub-steps from the course of the ones before; a hot-started
  // run begins that course afresh, so where the split falls in a flood the
  // second half takes other sub-steps: the creek split at minute 60 of its
  // storm gives halves 0.045 m3/s apart at a peak of 227 m3/s (0.02 %) and
  // 20 m3 in 1.74 million m3 of rain (0.001 %), so there 0.1 % of the peak
  // and 0.01 % of the rain are allowed.
  // A lost hot start (a channel or surface that starts dry, the rain not
  // continued or given twice) moves both by far more.
  const std::string scheme = p.has("OVERTYPE") ? upper(p.value("OVERTYPE")) : "ADE";
  const bool adaptive = scheme == "2" || scheme == "ADE";
  const double cells = static_cast<double>(std::max(p.active_cells(), 1));
  const double area = p.cell() * p.cell();
  const double first_minutes = static_cast<double>(first);
  t.compare = [cells, area, channels, adaptive, first_minutes, half1, half2](const project& whole_p, const fs::path& case_folder,
                                                                   const fs::path& twin_folder) {
    std::vector<finding> found;
    run_record whole = read_record(whole_p, case_folder);
    run_record one = read_record(half1, twin_folder);
    run_record two = read_record(half2, twin_folder);
    // Every hydrograph begins at its run's minute 0: the times from there.
    for (run_record* r : {&whole, &one, &two})
      if (!r->outlet.empty()) {
        const double from = r->outlet.front().first;
        for (auto& line : r->outlet) line.first -= from;
      }
    double peak = 0.0;
    for (const auto& [tm, q] : whole.outlet) peak = std::max(peak, std::fabs(q));
    const double rain = whole.total("Total amount of precip=");
    const double q_tol = 0.0015 + (channels ? 0.005 * peak : 0.0) + (adaptive ? 0.001 * peak : 0.0);
    const double v_tol = 0.01 + cells * area * 5e-7 + (channels && std::isfinite(rain) ? 5e-4 * rain : 0.0) +
                         (adaptive && std::isfinite(rain) ? 1e-4 * rain : 0.0);

    if (whole.outlet.empty() || two.outlet.empty() || one.outlet.empty()) {
      found.push_back({"split_twin", "an outlet hydrograph is missing",
                       "whole " + std::to_string(whole.outlet.size()) + " lines, halves " +
                           std::to_string(one.outlet.size()) + " and " + std::to_string(two.outlet.size())});
      return found;
    }
    const struct {
      const run_record& half;
      double offset;
      const char* which;
    } halves[] = {{one, 0.0, "first"}, {two, first_minutes, "second"}};
    for (const auto& h : halves) {
      double excess = 0.0;
      const series_gap g = compare_series(h.half.outlet, whole.outlet, h.offset, h.offset > 0.0, q_tol, excess);
      if (!std::isnan(g.missing))
        found.push_back({"split_twin", std::string("the whole run has no outlet line at a time of the ") + h.which +
                                           " half",
                         "minute " + fmt(g.missing, 2)});
      if (excess > 0.0)
        found.push_back({"split_twin", std::string("the ") + h.which + " half's outlet discharge differs",
                         "minute " + fmt(g.at, 2) + ": " + fmt(g.part_value, 3) + " against " +
                             fmt(g.whole_value, 3) + " m3/s (allowed " + fmt(q_tol, 4) + ")"});
    }
    const double last_whole = whole.outlet.back().first;
    const double last_two = two.outlet.back().first + first_minutes;
    if (std::fabs(last_whole - last_two) > 1e-6)
      found.push_back({"split_twin", "the second half ends at another time",
                       "minute " + fmt(last_two, 2) + " against " + fmt(last_whole, 2)});

    for (const char* label : {"Final volume on surface=", "Final volume in channels="}) {
      const double a = two.total(label);
      const double b = whole.total(label);
      if (std::isnan(a) != std::isnan(b) || (!std::isnan(a) && std::fabs(a - b) > v_tol))
        found.push_back({"split_twin", std::string("the halves end with another ") + label,
                         fmt(a, 2) + " against " + fmt(b, 2) + " m3 (allowed " + fmt(v_tol, 2) + ")"});
    }
    return found;
  };
  return t;
}

}  // namespace matrix
