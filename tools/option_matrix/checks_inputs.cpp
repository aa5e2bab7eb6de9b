// The run against its inputs: the rain it booked against what the rain cards
// or the precipitation file give over the watershed, and each inflow series
// (overland boundary inflows, channel point sources) against what the run
// booked for it. Everything is computed from the inputs as the documents
// describe them, never from the program's own arithmetic.
#include "tools/option_matrix/checks_inputs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace matrix {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double cfs_to_cms = 0.028316846592;  // m3/s per ft3/s

// ---------------------------------------------------------------------------
// Reading

bool plain_number(const std::string& token, double& value) {
  if (token.empty()) return false;
  char* end = nullptr;
  value = std::strtod(token.c_str(), &end);
  return end != token.c_str() && *end == '\0' && std::isfinite(value);
}

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string g(double v) {
  std::ostringstream out;
  out.precision(10);
  out << v;
  return out.str();
}

// A card's number as the user wrote it. A value that is not one plain
// number ("10,5") is read with a decimal comma, the reading a user who
// writes so means; NaN when neither reads.
double written_number(const project& p, const std::string& card) {
  const std::string text = p.value(card);
  double v = 0.0;
  if (plain_number(text, v)) return v;
  std::string comma = text;
  std::replace(comma.begin(), comma.end(), ',', '.');
  return plain_number(comma, v) ? v : std::nan("");
}

// A file of the case: as the case was made, else as the run's folder holds it.
std::string input_text(const project& p, const std::filesystem::path& folder, const std::string& name) {
  try {
    if (p.exists(name)) return p.read(name);
  } catch (const std::exception&) {
  }
  return slurp(folder / name);
}

// The number after `label` on the first line in [from, to) that holds it.
double printed_after(const std::vector<std::string>& lines, const std::string& label, std::size_t from = 0,
                     std::size_t to = std::string::npos) {
  for (std::size_t i = from; i < lines.size() && i < to; ++i) {
    const std::size_t at = lines[i].find(label);
    if (at == std::string::npos) continue;
    std::string rest = lines[i].substr(at + label.size());
    for (char& c : rest)
      if (c == '=' || c == ':') c = ' ';
    for (const std::string& w : words_of(rest)) {
      double v = 0.0;
      if (plain_number(w, v)) return v;
    }
  }
  return std::nan("");
}

// Minutes since 1970 of "year month day hour minute" words from `at`; a year
// below 100 is 19yy. NaN when they do not read.
double date_minutes(const std::vector<std::string>& w, std::size_t at) {
  if (w.size() < at + 5) return std::nan("");
  long f[5];
  for (int k = 0; k < 5; ++k) {
    double v = 0.0;
    if (!plain_number(w[at + static_cast<std::size_t>(k)], v)) return std::nan("");
    f[k] = std::lround(v);
  }
  if (f[0] < 100) f[0] += 1900;
  return static_cast<double>(minutes_of(f[0], f[1], f[2], f[3], f[4]));
}

// ---------------------------------------------------------------------------
// The watershed

struct watershed {
  bool ok = false;
  grid mask;
  double cell = 0.0;
  std::vector<std::pair<double, double>> centres;  // x, y of each active cell
  double area() const { return static_cast<double>(centres.size()) * cell * cell; }
};

watershed watershed_of(const project& p, const std::filesystem::path& folder) {
  watershed w;
  try {
    w.mask = grid::parse(input_text(p, folder, p.value("WATERSHED_MASK")), p.value("WATERSHED_MASK"));
  } catch (const std::exception&) {
    return w;
  }
  w.cell = p.cell();
  if (!(w.cell > 0.0)) w.cell = (w.mask.east - w.mask.west) / std::max(1, w.mask.cols);
  for (int r = 1; r <= w.mask.rows; ++r)
    for (int c = 1; c <= w.mask.cols; ++c)
      if (w.mask.at(r, c) != 0.0)
        w.centres.emplace_back(w.mask.west + (c - 0.5) * w.cell, w.mask.north - (r - 0.5) * w.cell);
  w.ok = !w.centres.empty();
  return w;
}

// ---------------------------------------------------------------------------
// The precipitation file

struct rain_event {
  std::string kind;  // GAGES, RATES, ACCUM or RADAR (the first four letters, in capitals)
  bool radar = false;
  std::vector<std::pair<double, double>> gages;  // x, y
  std::vector<double> times;                     // minutes since 1970, one per data line
  std::vector<std::vector<double>> values;       // per data line, one per gage
  std::vector<std::string> grids;                // radar: the file of each data line
};

// The events of a precipitation file; `ok` false when it does not read as
// the documents describe (the run would have refused it).
std::vector<rain_event> read_rain_events(const std::string& text, bool& ok) {
  ok = true;
  std::vector<rain_event> events;
  const std::vector<std::string> lines = split_lines(text);
  int gages = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> w = words_of(lines[i]);
    if (w.empty()) continue;
    const std::string key = upper(w[0]).substr(0, 4);
    if (key == "EVEN") {
      events.emplace_back();
      gages = 0;
      continue;
    }
    if (events.empty()) continue;  // before the first event: skipped
    rain_event& e = events.back();
    if (key == "NRGA") {
      if (w.size() < 2) return ok = false, events;
      if (upper(w[1]) == "FILES") {
        e.radar = true;
        gages = 0;
      } else {
        gages = std::atoi(w[1].c_str());
      }
    } else if (key == "COOR") {
      double x = 0.0, y = 0.0;
      if (w.size() < 3 || !plain_number(w[1], x) || !plain_number(w[2], y)) return ok = false, events;
      e.gages.emplace_back(x, y);
    } else if (key == "GAGE" || key == "RATE" || key == "ACCU" || key == "RADA") {
      if (!e.kind.empty() && e.kind != key) return ok = false, events;
      e.kind = key;
      const double t = date_minutes(w, 1);
      if (std::isnan(t)) return ok = false, events;
      e.times.push_back(t);
      if (e.radar) {
        if (w.size() < 7) return ok = false, events;
        e.grids.push_back(w[6]);
        continue;
      }
      // The values may run on over further lines.
      std::vector<double> v;
      std::vector<std::string> rest(w.begin() + 6, w.end());
      std::size_t next = i + 1;
      while (static_cast<int>(v.size()) < gages) {
        for (const std::string& word : rest) {
          double x = 0.0;
          if (static_cast<int>(v.size()) == gages) break;
          if (!plain_number(word, x)) return ok = false, events;
          v.push_back(x);
        }
        if (static_cast<int>(v.size()) == gages || next >= lines.size()) break;
        rest = words_of(lines[next]);
        i = next++;
      }
      if (static_cast<int>(v.size()) != gages) return ok = false, events;
      e.values.push_back(std::move(v));
    }
  }
  for (const rain_event& e : events)
    if (e.times.empty() || (!e.radar && (e.gages.empty() || static_cast<int>(e.gages.size()) != static_cast<int>(e.values[0].size()))))
      ok = false;
  return events;
}

// The share of the period [a, b] inside the window [from, to].
double share_in(double a, double b, double from, double to) {
  if (!(b > a)) return 0.0;
  const double lo = std::max(a, from);
  const double hi = std::min(b, to);
  return hi > lo ? (hi - lo) / (b - a) : 0.0;
}

// Each gage's depth (mm) of the event inside the window, by the card word:
// GAGES the depth since the line before, RATES the rate (mm/h) until the
// next line, ACCUM the running total.
std::vector<double> gage_depths_in(const rain_event& e, double from, double to) {
  std::vector<double> depth(e.gages.size(), 0.0);
  for (std::size_t k = 1; k < e.times.size(); ++k) {
    const double share = share_in(e.times[k - 1], e.times[k], from, to);
    if (share <= 0.0) continue;
    const double hours = (e.times[k] - e.times[k - 1]) / 60.0;
    for (std::size_t gi = 0; gi < depth.size(); ++gi) {
      double d = 0.0;
      if (e.kind == "GAGE") d = e.values[k][gi];
      else if (e.kind == "ACCU") d = e.values[k][gi] - e.values[k - 1][gi];
      else if (e.kind == "RATE") d = e.values[k - 1][gi] * hours;
      depth[gi] += share * d;
    }
  }
  return depth;
}

// A grid of the GIS layout (six header lines, rows from the north).
struct gis_grid {
  bool ok = false;
  int cols = 0, rows = 0;
  double x0 = 0.0, y0 = 0.0, size = 0.0, nodata = -9999.0;
  std::vector<double> values;
  // The value under a point; NaN outside the grid.
  double at(double x, double y) const {
    const double c = std::floor((x - x0) / size);
    const double r = std::floor((y0 + rows * size - y) / size);
    if (c < 0 || r < 0 || c >= cols || r >= rows) return std::nan("");
    return values[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)];
  }
};

gis_grid read_gis_grid(const std::string& text) {
  gis_grid gg;
  std::istringstream in(text);
  std::map<std::string, double> header;
  for (int k = 0; k < 6; ++k) {
    std::string word;
    double v = 0.0;
    if (!(in >> word >> v)) return gg;
    header[lower(word)] = v;
  }
  gg.cols = static_cast<int>(header["ncols"]);
  gg.rows = static_cast<int>(header["nrows"]);
  gg.x0 = header["xllcorner"];
  gg.y0 = header["yllcorner"];
  gg.size = header["cellsize"];
  gg.nodata = header.count("nodata_value") != 0 ? header["nodata_value"] : -9999.0;
  if (gg.cols < 1 || gg.rows < 1 || !(gg.size > 0.0)) return gg;
  for (double v = 0.0; in >> v;) gg.values.push_back(v);
  gg.ok = gg.values.size() == static_cast<std::size_t>(gg.cols) * static_cast<std::size_t>(gg.rows);
  return gg;
}

// The rain of a radar event inside the window over the watershed (m3): each
// cell takes the rate of the radar cell under its centre over the period
// that ends at the grid's line; no rain at NODATA or at or below 0, at most
// 100 mm/h. NaN when a grid cannot be read or misses a cell.
double radar_volume(const project& p, const std::filesystem::path& folder, const rain_event& e, const watershed& w,
                    double from, double to) {
  const double to_mm = p.has("RADAR_MM") ? 1.0 : 25.4;
  double total_mm = 0.0;  // summed over the cells
  for (std::size_t k = 1; k < e.times.size(); ++k) {
    const double share = share_in(e.times[k - 1], e.times[k], from, to);
    if (share <= 0.0) continue;
    const gis_grid gg = read_gis_grid(input_text(p, folder, e.grids[k]));
    if (!gg.ok) return std::nan("");
    const double hours = (e.times[k] - e.times[k - 1]) / 60.0;
    for (const auto& [x, y] : w.centres) {
      const double v = gg.at(x, y);
      if (std::isnan(v)) return std::nan("");
      if (v == gg.nodata || v <= 0.0) continue;
      total_mm += share * std::min(100.0, v * to_mm) * hours;
    }
  }
  return total_mm / 1000.0 * w.cell * w.cell;
}

// The range (m3) the rain of a gage event can give over the watershed. One
// gage, or gages of equal depth: exact. RAIN_THIESSEN: each cell the depth
// of its nearest gage (a cell as near to two may take either). Otherwise
// inverse-distance weights, of the squared distance as the run's summary
// names them; a cell within a cell's width of a gage may take that gage's
// own depth instead.
std::pair<double, double> gage_volume(const project& p, const rain_event& e, const watershed& w, double from,
                                      double to) {
  const std::vector<double> depth = gage_depths_in(e, from, to);
  const double lo = *std::min_element(depth.begin(), depth.end());
  const double hi = *std::max_element(depth.begin(), depth.end());
  const double cell_m3 = w.cell * w.cell / 1000.0;
  if (hi - lo <= 1e-12 * std::max(1.0, hi))
    return {lo * cell_m3 * static_cast<double>(w.centres.size()), hi * cell_m3 * static_cast<double>(w.centres.size())};
  const bool thiessen = p.has("RAIN_THIESSEN");
  double low = 0.0, high = 0.0;
  for (const auto& [x, y] : w.centres) {
    double best = infinity;
    for (const auto& [gx, gy] : e.gages) best = std::min(best, std::hypot(x - gx, y - gy));
    double cell_lo = infinity, cell_hi = -infinity;
    const auto take = [&](double v) {
      cell_lo = std::min(cell_lo, v);
      cell_hi = std::max(cell_hi, v);
    };
    if (thiessen || best < w.cell) {
      for (std::size_t k = 0; k < e.gages.size(); ++k)
        if (std::hypot(x - e.gages[k].first, y - e.gages[k].second) <= best * (1.0 + 1e-12) + 1e-9) take(depth[k]);
    }
    if (!thiessen && best > 0.0) {
      double sum = 0.0, weights = 0.0;
      for (std::size_t k = 0; k < e.gages.size(); ++k) {
        const double d = std::hypot(x - e.gages[k].first, y - e.gages[k].second);
        sum += depth[k] / (d * d);
        weights += 1.0 / (d * d);
      }
      take(sum / weights);
    }
    low += cell_lo * cell_m3;
    high += cell_hi * cell_m3;
  }
  return {low, high};
}

// The run's window (minutes since 1970): an event run from its start for
// TOT_TIME; a long-term run from START_DATE (else its first weather record)
// to END_TIME (else its last weather hour, read from HMET_TUL lines). `ok`
// false when the end cannot be told.
struct window {
  bool ok = false;
  double from = -infinity, to = infinity;
};

double card_date(const project& p, const std::string& date_card, const std::string& time_card) {
  const std::vector<std::string> d = words_of(p.value(date_card));
  if (d.size() < 3) return std::nan("");
  std::vector<std::string> w = d;
  w.resize(3);
  if (!time_card.empty() && p.has(time_card)) {
    const std::vector<std::string> t = words_of(p.value(time_card));
    w.push_back(t.size() > 0 ? t[0] : "0");
    w.push_back(t.size() > 1 ? t[1] : "0");
  } else {
    w.push_back(d.size() > 3 ? d[3] : "0");
    w.push_back(d.size() > 4 ? d[4] : "0");
  }
  w.insert(w.begin(), "");
  return date_minutes(w, 1);
}

window run_window(const project& p, const std::filesystem::path& folder, const std::vector<rain_event>& events) {
  window win;
  if (p.has("ZEL") && !p.has("LONG_TERM")) {
    // The host environment runs the file's events from the first, or with
    // ZEL_EVENT_NUM n (an event call) the n-th alone, each to its end.
    if (!p.has("PRECIP_FILE")) return win;
    const double call = p.number("ZEL_EVENT_NUM");
    const std::size_t first = call >= 1.0 ? static_cast<std::size_t>(call) - 1 : 0;
    if (first >= events.size() || events[first].times.empty()) return win;
    win.from = events[first].times[0];
    if (call >= 1.0 && first + 1 < events.size() && !events[first + 1].times.empty())
      win.to = events[first + 1].times[0];
    win.ok = true;
    return win;
  }
  if (!p.has("LONG_TERM")) {
    const double minutes = p.number("TOT_TIME");
    if (p.has("PRECIP_FILE")) {
      if (events.empty() || events[0].times.empty()) return win;
      win.from = events[0].times[0];
    } else {
      win.from = card_date(p, "START_DATE", "START_TIME");
      if (std::isnan(win.from)) win.from = 0.0;
    }
    win.to = win.from + minutes;
    win.ok = minutes > 0.0;
    return win;
  }
  if (p.has("START_DATE")) win.from = card_date(p, "START_DATE", "START_TIME");
  if (p.has("END_TIME")) {
    win.to = card_date(p, "END_TIME", "");
    win.ok = !std::isnan(win.to);
    return win;
  }
  // Without END_TIME the run ends with its weather; only the station lines
  // tell their last hour simply (an event after it is never simulated).
  if (!p.has("HMET_TUL")) return win;
  double last = std::nan("");
  for (const std::string& line : split_lines(input_text(p, folder, p.value("HMET_TUL")))) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() < 4) continue;
    std::vector<std::string> d = {"", w[0], w[1], w[2], w[3], "0"};
    const double t = date_minutes(d, 1);
    if (!std::isnan(t)) last = t;
  }
  if (std::isnan(last)) return win;
  win.to = last + 60.0;
  win.ok = true;
  return win;
}

void check_rain(const project& p, const std::filesystem::path& folder, const std::vector<std::string>& summary,
                std::size_t run_block, std::vector<finding>& found) {
  // The run block's total counts the rain on channel lakes too (the event
  // block books it apart as "volume precip to lake:").
  const double printed = printed_after(summary, "Total amount of precip=", run_block);
  if (std::isnan(printed)) return;
  const watershed w = watershed_of(p, folder);
  if (!w.ok) return;
  const double tolerance_of = 1e-4;  // relative; the summary prints to 0.01 m3

  if (p.has("PRECIP_UNIF")) {
    if (p.has("LONG_TERM")) return;  // a long-term run takes its rain from a file
    const double intensity = written_number(p, "RAIN_INTENSITY");
    const double duration = written_number(p, "RAIN_DURATION");
    const double minutes = p.number("TOT_TIME");
    if (std::isnan(intensity) || std::isnan(duration) || std::isnan(minutes)) return;
    const double expected = intensity / 1000.0 / 60.0 * std::min(duration, minutes) * w.area();
    if (std::fabs(printed - expected) > 0.01 + tolerance_of * expected)
      found.push_back({"input_total", "Total amount of precip= against the rain cards",
                       "printed " + g(printed) + " cards give " + g(expected) + " (RAIN_INTENSITY " +
                           p.value("RAIN_INTENSITY") + ")"});
    return;
  }
  if (!p.has("PRECIP_FILE")) return;
  bool ok = true;
  const std::vector<rain_event> events = read_rain_events(input_text(p, folder, p.value("PRECIP_FILE")), ok);
  if (!ok || events.empty()) return;
  const window win = run_window(p, folder, events);
  if (!win.ok) return;
  double low = 0.0, high = 0.0;
  for (const rain_event& e : events) {
    // An event that begins before the run's start is passed over; one that
    // begins at or after its end is not simulated.
    if (e.times.front() < win.from || e.times.front() >= win.to) continue;
    if (e.radar) {
      const double v = radar_volume(p, folder, e, w, win.from, win.to);
      if (std::isnan(v)) return;
      low += v;
      high += v;
    } else {
      const auto [lo, hi] = gage_volume(p, e, w, win.from, win.to);
      low += lo;
      high += hi;
    }
  }
  const std::string file = p.value("PRECIP_FILE");
  if (printed < low - 0.01 - tolerance_of * low || printed > high + 0.01 + tolerance_of * high)
    found.push_back({"input_total", "Total amount of precip= against the precipitation file",
                     "printed " + g(printed) + " " + file + " gives " +
                         (high - low <= 1e-9 * high ? g(low) : g(low) + " to " + g(high))});
}

// ---------------------------------------------------------------------------
// Series

struct series {
  bool relative = false;
  std::vector<double> times;  // minutes: since 1970, or since the run's start when relative
  std::vector<double> values;
};

// The series of a TIME_SERIES_FILE by name, in reading order.
std::vector<std::pair<std::string, series>> read_series_file(const std::string& text) {
  std::vector<std::pair<std::string, series>> all;
  const std::vector<std::string> lines = split_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("WADRO_TS", 0) != 0 || i + 2 >= lines.size()) continue;
    std::string name = lines[i + 1];
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    series s;
    s.relative = lines[i + 2].rfind("RELATIVE", 0) == 0;
    std::size_t j = i + 3;
    for (; j < lines.size() && lines[j].rfind("END_TS", 0) != 0; ++j) {
      const std::vector<std::string> w = words_of(lines[j]);
      double v = 0.0;
      if (w.size() < 6 || !plain_number(w[5], v)) continue;
      double t = 0.0;
      if (s.relative) {
        double f[5];
        bool good = true;
        for (int k = 0; k < 5; ++k) good = good && plain_number(w[static_cast<std::size_t>(k)], f[k]);
        if (!good) continue;
        t = f[2] * 1440.0 + f[3] * 60.0 + f[4];
      } else {
        t = date_minutes(w, 0);
        if (std::isnan(t)) continue;
      }
      s.times.push_back(t);
      s.values.push_back(v);
    }
    all.emplace_back(name, std::move(s));
    i = j;
  }
  return all;
}

// A series by its whole name, else (when `prefix`) the first whose name
// begins with it.
const series* find_series(const std::vector<std::pair<std::string, series>>& all, const std::string& name, bool prefix) {
  for (const auto& [n, s] : all)
    if (n == name) return &s;
  if (prefix)
    for (const auto& [n, s] : all)
      if (n.rfind(name, 0) == 0) return &s;
  return nullptr;
}

// The integral (m3, the series in m3/s) over [from, to] of the series' part
// of one sign (positive: what flows in; negative: what is taken, as a
// positive volume). Between entries the value is linear; before the first
// and after the last the first and last values hold.
double integral(const series& s, double run_start, double from, double to, bool positive) {
  if (s.times.empty() || !(to > from)) return 0.0;
  const double shift = s.relative ? run_start : 0.0;
  auto value = [&](double t) {
    const double x = t - shift;
    if (x <= s.times.front()) return s.values.front();
    if (x >= s.times.back()) return s.values.back();
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(s.times.begin(), s.times.end(), x) - s.times.begin());
    const double a = s.times[k - 1], b = s.times[k];
    return b > a ? s.values[k - 1] + (s.values[k] - s.values[k - 1]) * (x - a) / (b - a) : s.values[k];
  };
  std::vector<double> cuts = {from, to};
  for (std::size_t k = 0; k < s.times.size(); ++k) {
    const double t = s.times[k] + shift;
    if (t > from && t < to) cuts.push_back(t);
    // Where a segment crosses zero.
    if (k + 1 < s.times.size() && s.values[k] * s.values[k + 1] < 0.0) {
      const double z = t + (s.times[k + 1] - s.times[k]) * s.values[k] / (s.values[k] - s.values[k + 1]);
      if (z > from && z < to) cuts.push_back(z);
    }
  }
  std::sort(cuts.begin(), cuts.end());
  double sum = 0.0;
  for (std::size_t k = 1; k < cuts.size(); ++k) {
    const double a = value(cuts[k - 1]), b = value(cuts[k]);
    const double mid = a + b;
    if (positive ? mid > 0.0 : mid < 0.0) sum += 0.5 * (a + b) * (cuts[k] - cuts[k - 1]) * 60.0;
  }
  return std::fabs(sum);
}

// What a booked total may differ from its series' integral: the event block
// prints to 0.1 m3, and 0.1 % covers the rounding of long series. The run
// takes a series' rate at its time steps (TIMESTEP, at most 60 s), so at
// each entry inside the run (a ramp's corner, a point file's change) the
// total may move by up to one step of the series' largest flow: the `slack`
// each comparison adds. A run that misses a change or a ramp by more than a
// step shows.
double series_tolerance(double total, double slack) { return 0.1 + 1e-3 * std::fabs(total) + slack; }

// One step of the largest flow at each entry of the series inside the run.
double step_slack(const project& p, const series& s, double run_start, double from, double to) {
  const double step = std::isnan(p.number("TIMESTEP")) ? 60.0 : std::min(60.0, p.number("TIMESTEP"));
  const double shift = s.relative ? run_start : 0.0;
  double largest = 0.0;
  int inside = 0;
  for (std::size_t k = 0; k < s.times.size(); ++k) {
    largest = std::max(largest, std::fabs(s.values[k]));
    if (s.times[k] + shift > from && s.times[k] + shift < to) ++inside;
  }
  return inside * largest * step;
}

void compare(const std::string& label, double printed, double expected, const std::string& what, double slack,
             std::vector<finding>& found) {
  if (std::isnan(printed)) {
    if (std::fabs(expected) > series_tolerance(0.0, slack)) found.push_back({"input_total", label + " not booked", what + " gives " + g(expected)});
    return;
  }
  if (std::fabs(printed - expected) > series_tolerance(expected, slack))
    found.push_back({"input_total", label + " against " + what.substr(0, what.find(' ')),
                     "printed " + g(printed) + " " + what + " gives " + g(expected)});
}

// The mapping table's blocks as rows of words: the lines after the
// keyword's line up to the next blank line.
std::vector<std::vector<std::string>> table_block(const std::string& table, const std::string& keyword,
                                                  std::string& head) {
  std::vector<std::vector<std::string>> rows;
  const std::vector<std::string> lines = split_lines(table);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (first_word(lines[i]) != keyword) continue;
    head = lines[i];
    for (std::size_t j = i + 1; j < lines.size() && !blank(lines[j]); ++j) rows.push_back(words_of(lines[j]));
    break;
  }
  return rows;
}

std::string unquoted(std::string text) {
  text.erase(0, text.find_first_not_of(" \t"));
  text.erase(text.find_last_not_of(" \t") + 1);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

// The overland boundary cells of types 4 (cfs) and 5 (m3/s): each cell takes
// its series' flow; the run block books what came in and what left.
void check_boundary_inflows(const project& p, const std::filesystem::path& folder,
                            const std::vector<std::pair<std::string, series>>& all, const window& win,
                            const std::vector<std::string>& summary, std::size_t run_block,
                            std::vector<finding>& found) {
  if (!p.has("OV_BOUNDARY") || !p.has("MAPPING_TABLE")) return;
  const std::string table = input_text(p, folder, p.value("MAPPING_TABLE"));
  std::string head;
  const auto rows = table_block(table, "OVERLAND_BOUNDARY", head);
  if (rows.empty()) return;
  const std::string map_name = unquoted(head.substr(head.find("OVERLAND_BOUNDARY") + 17));
  // Its index map.
  std::string map_file;
  for (const std::string& line : split_lines(table)) {
    const std::vector<std::string> w = words_of(line);
    if (w.size() < 3 || upper(w[0]) != "INDEX_MAP") continue;
    const std::string rest = line.substr(line.find(w[1], line.find(w[0]) + w[0].size()) + w[1].size());
    if (unquoted(rest) == map_name) map_file = w[1];
  }
  if (map_file.empty()) return;
  grid ids, mask;
  try {
    ids = grid::parse(input_text(p, folder, map_file), map_file);
    mask = grid::parse(input_text(p, folder, p.value("WATERSHED_MASK")), "mask");
  } catch (const std::exception&) {
    return;
  }
  if (ids.values.size() != mask.values.size()) return;
  std::string index_head;
  const auto index_rows = table_block(table, "TIME_SERIES_INDEX", index_head);
  std::map<int, std::string> names;
  for (const auto& r : index_rows) {
    double id = 0.0;
    if (r.size() >= 2 && plain_number(r[0], id)) names[static_cast<int>(id)] = r[1];
  }
  double in = 0.0, out = 0.0, slack = 0.0;
  std::string used;
  for (const auto& r : rows) {
    double id = 0.0, type = 0.0, value = 0.0;
    if (r.size() < 4 || !plain_number(r[0], id) || !plain_number(r[r.size() - 2], type) ||
        !plain_number(r[r.size() - 1], value))
      continue;
    const int kind = static_cast<int>(type);
    if (kind != 4 && kind != 5) continue;
    long cells = 0;
    for (std::size_t k = 0; k < ids.values.size(); ++k)
      if (mask.values[k] != 0.0 && ids.values[k] == id) ++cells;
    if (cells == 0) continue;
    const auto name = names.find(static_cast<int>(value));
    if (name == names.end()) return;
    const series* s = find_series(all, name->second, true);
    if (s == nullptr) return;
    const double factor = (kind == 4 ? cfs_to_cms : 1.0) * static_cast<double>(cells);
    in += factor * integral(*s, win.from, win.from, win.to, true);
    out += factor * integral(*s, win.from, win.from, win.to, false);
    slack += factor * step_slack(p, *s, win.from, win.from, win.to);
    used += (used.empty() ? "" : ",") + name->second;
  }
  if (used.empty()) return;
  compare("Volume gained from specified discharge boundary:",
          printed_after(summary, "Volume gained from specified discharge boundary:", run_block), in, used + " series",
          slack, found);
  if (out > 0.0) {
    double lost = printed_after(summary, "Volume lost from specified discharge boundary:", run_block);
    const double unmet = printed_after(summary, "Volume of specified discharge boundary unmet:", run_block);
    if (!std::isnan(unmet)) lost = (std::isnan(lost) ? 0.0 : lost) + unmet;
    compare("Volume lost from specified discharge boundary: (and unmet)", lost, out, used + " series", slack, found);
  }
}

// The channel point sources: POINTSOURCE series of the channel file (a
// positive value flows in, a negative one is taken) and the points of a
// CHAN_POINT_INPUT file (each point's rate holds from the time of its
// change on; before the first change the POINT line's rate holds).
void check_point_sources(const project& p, const std::filesystem::path& folder,
                         const std::vector<std::pair<std::string, series>>& all, const window& win,
                         const std::vector<std::string>& summary, std::size_t run_block, bool one_event,
                         std::vector<finding>& found) {
  double sources = 0.0, sinks = 0.0, slack = 0.0;
  bool series_sources = false;
  if (p.has("CHANNEL_INPUT")) {
    for (const std::string& line : split_lines(input_text(p, folder, p.value("CHANNEL_INPUT")))) {
      const std::vector<std::string> w = words_of(line);
      if (w.size() < 2 || upper(w[0]) != "POINTSOURCE") continue;
      std::string name = line.substr(line.find(w[0]) + w[0].size());
      name = unquoted(name);
      const series* s = find_series(all, name, false);
      if (s == nullptr) return;
      sources += integral(*s, win.from, win.from, win.to, true);
      sinks += integral(*s, win.from, win.from, win.to, false);
      slack += step_slack(p, *s, win.from, win.from, win.to);
      series_sources = true;
    }
  }
  double file_net = 0.0;
  bool file_sources = false;
  if (p.has("CHAN_POINT_INPUT")) {
    std::vector<std::string> tokens;
    for (const std::string& line : split_lines(input_text(p, folder, p.value("CHAN_POINT_INPUT"))))
      for (const std::string& w : words_of(line)) tokens.push_back(w);
    const auto key = [&](std::size_t k) { return upper(tokens[k]).substr(0, 5); };
    std::size_t k = 0;
    int points = 0;
    std::vector<double> rate;
    std::vector<std::pair<double, std::vector<double>>> changes;
    int changes_announced = 0;
    std::vector<std::size_t> point_at;
    for (; k < tokens.size(); ++k) {
      const std::string word = key(k);
      if (word == "NUMPT" && k + 1 < tokens.size()) points = std::atoi(tokens[k + 1].c_str());
      if (word == "POINT" && k + 3 < tokens.size()) {
        double q = 0.0;
        if (!plain_number(tokens[k + 3], q)) return;
        rate.push_back(q);
      }
      if (word == "NRPDS" && k + 1 < tokens.size()) changes_announced = std::atoi(tokens[k + 1].c_str());
      if (word == "INPUT") break;
    }
    if (points < 1 || static_cast<int>(rate.size()) != points) return;
    // Each change: INPUT and its date, then a rate (and the concentrations)
    // per point; the values per point follow from the count of words.
    std::vector<std::size_t> inputs;
    for (std::size_t j = k; j < tokens.size(); ++j)
      if (key(j) == "INPUT") inputs.push_back(j);
    if (static_cast<int>(inputs.size()) < changes_announced) return;
    for (std::size_t c = 0; c < inputs.size() && static_cast<int>(c) < changes_announced; ++c) {
      const std::size_t at = inputs[c];
      const std::size_t end = c + 1 < inputs.size() ? inputs[c + 1] : tokens.size();
      if (end < at + 6) return;
      const std::size_t values = end - at - 6;
      if (values % static_cast<std::size_t>(points) != 0) return;
      const std::size_t per_point = values / static_cast<std::size_t>(points);
      const double t = date_minutes(tokens, at + 1);
      if (std::isnan(t)) return;
      std::vector<double> q;
      for (int pt = 0; pt < points; ++pt) {
        double v = 0.0;
        if (!plain_number(tokens[at + 6 + static_cast<std::size_t>(pt) * per_point], v)) return;
        q.push_back(v);
      }
      changes.emplace_back(t, q);
    }
    const double step = std::isnan(p.number("TIMESTEP")) ? 60.0 : std::min(60.0, p.number("TIMESTEP"));
    for (const auto& [when, q] : changes) {
      if (!(when > win.from && when < win.to)) continue;
      for (double v : q) slack += std::fabs(v) * step;
      for (double v : rate) slack += std::fabs(v) * step;
    }
    double t = win.from;
    std::vector<double> now = rate;
    for (const auto& [when, q] : changes) {
      const double until = std::min(std::max(when, win.from), win.to);
      for (double v : now) file_net += v * (until - t) * 60.0;
      t = until;
      now = q;
    }
    for (double v : now) file_net += v * std::max(0.0, win.to - t) * 60.0;
    file_sources = true;
  }
  if (!series_sources && !file_sources) return;
  std::string what;
  if (series_sources) what += "POINTSOURCE";
  if (file_sources) what += std::string(what.empty() ? "" : "+") + "CHAN_POINT_INPUT";
  // A withdrawal takes no more than its node holds: what a dry node did
  // not give is printed as unmet (a line of its own, printed only when
  // there was some), so the books are what the series ask less that.
  const double unmet_run = printed_after(summary, "Channel point withdrawals unmet=", run_block);
  compare("Total channel point sources=", printed_after(summary, "Total channel point sources=", run_block),
          file_net + sources - sinks + (std::isnan(unmet_run) ? 0.0 : unmet_run), what + " series", slack, found);
  if (!one_event) return;
  // The event block books the series' inflows and withdrawals apart, on a
  // channel node or on a lake's.
  const auto both = [&](const char* stream, const char* lake) {
    const double a = printed_after(summary, stream, 0, run_block);
    const double b = printed_after(summary, lake, 0, run_block);
    return (std::isnan(a) ? 0.0 : a) + (std::isnan(b) ? 0.0 : b);
  };
  const double unmet_printed = printed_after(summary, "volume of channel point withdrawals unmet:", 0, run_block);
  const double unmet = std::isnan(unmet_printed) ? 0.0 : unmet_printed;
  // With both cards withdrawing, the unmet volume is shared in a way the
  // block does not say: each takes between what it asked less all of it
  // and what it asked.
  if (series_sources) {
    compare("volume of stream point sources:",
            both("volume of stream point sources:", "volume of lake point sources:"), sources, "POINTSOURCE series",
            slack, found);
    const double taken = both("volume of stream point sinks:", "volume of lake point sinks:");
    compare("volume of stream point sinks: (and unmet)", taken,
            file_sources ? std::clamp(taken, sinks - unmet, sinks) : sinks - unmet, "POINTSOURCE series", slack,
            found);
  }
  if (file_sources) {
    const double net = printed_after(summary, "volume of channel point sources (file):", 0, run_block);
    compare("volume of channel point sources (file):", net,
            series_sources && !std::isnan(net) ? std::clamp(net, file_net, file_net + unmet) : file_net + unmet,
            "CHAN_POINT_INPUT file", slack, found);
  }
}

}  // namespace

double long_term_span_minutes(const project& p) {
  if (!p.has("LONG_TERM") || !p.has("START_DATE") || !p.has("END_TIME")) return std::nan("");
  return card_date(p, "END_TIME", "") - card_date(p, "START_DATE", "START_TIME");
}

void check_input_totals(const project& p, const std::filesystem::path& folder, std::vector<finding>& found) {
  const std::vector<std::string> summary = split_lines(slurp(folder / p.output("SUMMARY")));
  std::size_t run_block = summary.size();
  int event_blocks = 0;
  bool complete = false;
  for (std::size_t i = 0; i < summary.size(); ++i) {
    if (run_block == summary.size() && contains(summary[i], "GLOBAL MASS BALANCE")) run_block = i;
    if (contains(summary[i], "Note: all volumes in cubic meters.")) ++event_blocks;
    complete = complete || contains(summary[i], "Runoff is complete");
  }
  if (run_block == summary.size()) return;  // no run block: the other checks say so

  check_rain(p, folder, summary, run_block, found);

  // The series run over the run's time: an event run's TOT_TIME (a run that
  // ends early, its runoff complete, stops them sooner: not checked). A
  // long-term or ZEL run's series are left out: its channels and boundaries act
  // only while an event is simulated, and an event's end is the run's own
  // decision (its flow falling under the cut-off), which no input tells.
  if (p.has("LONG_TERM") || p.has("ZEL") || complete) return;
  bool ok = true;
  std::vector<rain_event> events;
  if (p.has("PRECIP_FILE")) events = read_rain_events(input_text(p, folder, p.value("PRECIP_FILE")), ok);
  if (!ok) return;
  const window win = run_window(p, folder, events);
  if (!win.ok) return;
  std::vector<std::pair<std::string, series>> all;
  if (p.has("TIME_SERIES_FILE")) all = read_series_file(input_text(p, folder, p.value("TIME_SERIES_FILE")));
  check_boundary_inflows(p, folder, all, win, summary, run_block, found);
  check_point_sources(p, folder, all, win, summary, run_block, event_blocks == 1, found);
}

}  // namespace matrix
