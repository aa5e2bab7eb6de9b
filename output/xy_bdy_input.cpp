// Readers of the XY boundary input files of a nested run: overland depths
// and groundwater heads at points (by cell id or by position) and stream
// inflows at points. A file that cannot be used prints why and is left off;
// the run goes on without it and its end-of-run summary names it.
#include <cstddef>
#include <system_error>
#include <string>
#include <type_traits>

#include "core/file_object.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "output/xy_io.h"
#include "run/messages.h"

namespace {

// The entry reads as kind, header word and file name, for example "overland XY_OV_DEPTH
// (depths.txt)". Callers return this void call directly, so recording the file and abandoning it
// are one statement.
void leave_off(xy_input_record& input, const std::string& what, const std::string& file_name) {
  input.left_off.push_back(what + " (" + file_name + ")");
}

// The first word of line.
std::string first_word(const std::string& line) {
  // next_token takes the token it reads off its argument, so the work is done on a copy and the
  // caller's line stays whole for its own parsing.
  std::string copy = line;
  std::string token;
  next_token(copy, token);
  return token;
}

// Drops `labels` leading tokens of line, then reads n numbers into values;
// false when the line holds fewer. Storage grows with what the line holds,
// never with the count the file claims.
bool read_number_row(std::string line, int labels, int n, std::vector<double>& values) {
  // The line comes in by value because the label tokens are stripped from it.
  std::string token;
  for (int k = 0; k < labels; ++k) next_token(line, token);
  values.clear();
  std::size_t pos = 0;
  double v = 0.0;
  // Numbers beyond the n-th are not looked at: with labels 2 and n 3, two words followed by 4 9 12
  // 7 give 4, 9 and 12. An n of zero or less would succeed with no values, so callers refuse such
  // counts first.
  while (static_cast<int>(values.size()) < n) {
    if (!scan_series_number(line, pos, v)) return false;
    values.push_back(v);
  }
  return true;
}

// The count line of a point file: false (with a message) when it holds no
// whole number.
bool read_point_count(file_object& f, const std::string& what, int& n) {
  std::string line;
  std::string token;
  // Any whole number passes here, zero and negative ones included; the callers test the sign
  // themselves, since an empty file gets a warning and not an error.
  if (read_whole_input_line(line, f) && next_token(line, token) && whole_int(token, n)) return true;
  print_console(format_text("Error: the second line of the %s xy boundary input file does not hold the number of "
                            "points.\n",
                            what.c_str()));
  return false;
}

// Reads the series rows after the point rows into one series per point;
// false (with a message) when no rows follow or a row is bad.
bool attach_series(time_series_store& series, file_object& f, const std::string& base, const std::string& what,
                   std::vector<xy_point>& points) {
  const int n = static_cast<int>(points.size());
  // The block reader is told how many series to expect and returns the first of a chain linked by
  // next. The file must already stand just past the point rows.
  const time_series* ts = read_ts_block(series, f, n, base);
  if (ts == nullptr) return false;  // the block reader printed the fault
  if (ts->count == 0) {
    print_console(format_text("Error: the %s xy boundary input file holds no time series rows.\n", what.c_str()));
    return false;
  }
  // Point k takes the k-th series of the chain, so the order of the points has to match that of
  // the series. The points only borrow these pointers; the series must stay in place for as long
  // as the points are used.
  for (xy_point& p : points) {
    p.series = ts;
    ts = ts->next;
  }
  return true;
}

}  // namespace

// Reads in file order: header word, point count, one row of ids or two rows of x and y, then the
// series rows. Points are built in a local vector and appended to the record only after every
// check has passed, so a refused file adds none. The file is counted in files_named before it is
// opened, so failures count too.
void read_xy_bdy_file(xy_input_record& input, time_series_store& series, const std::string& file_name,
                      const std::string& kind, const std::string& header, int id_layout) {
  ++input.files_named;
  const std::string what = kind + " " + header;
  file_object f;
  if (file_name.empty() || !file_open(f, file_name, "r")) {
    print_console(format_text("Error: unable to open %s xy boundary input file.\n", kind.c_str()));
    return leave_off(input, what, file_name);
  }
  std::string line;
  // The word must match whole: XY_OV_DEPTH begins XY_OV_DEPTH_INTERP, whose
  // rows are positions, not cell ids.
  if (!read_whole_input_line(line, f) || first_word(line) != header) {
    print_console(format_text("Error: file used for %s xy boundary input file is not of appropriate type. File header "
                              "does not match %s.\n",
                              kind.c_str(), header.c_str()));
    return leave_off(input, what, file_name);
  }
  int n = 0;
  if (!read_point_count(f, kind, n)) return leave_off(input, what, file_name);
  // This has to come before the count is cast to an unsigned size below, where -1 would turn into
  // an enormous number.
  if (n <= 0) {
    print_console(format_text("Warning: No points in %s xy boundary input file.\n", kind.c_str()));
    return leave_off(input, what, file_name);
  }
  std::vector<double> a;
  std::vector<double> b;
  bool rows = read_whole_input_line(line, f) && read_number_row(line, 2, n, a);
  // Only the position layout has a second row; with ids, b stays empty and is not read later.
  if (rows && !id_layout) rows = read_whole_input_line(line, f) && read_number_row(line, 2, n, b);
  if (!rows) {
    print_console(format_text("Error: the %s xy boundary input file %s does not give %s for its %d points (a "
                              "decimal comma, as in 0,30, is no decimal point).\n",
                              kind.c_str(), file_name.c_str(), id_layout ? "ids" : "x and y", n));
    return leave_off(input, what, file_name);
  }
  // Sized only now, when the rows have proved that they hold n numbers, so a false count in the
  // file cannot cause a huge allocation.
  std::vector<xy_point> points(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (id_layout) {
      // The range is tested first because casting a double outside the range of int is undefined;
      // written as a negation, the test also refuses NaN. The cast then finds fractions: 3.5
      // becomes 3, which differs, so it is refused, while 7 passes. Whether the grid has such a
      // cell is not tested here.
      if (!(a[k] >= 1.0 && a[k] <= 2147483647.0) || a[k] != static_cast<double>(static_cast<int>(a[k]))) {
        print_console(format_text("Error: point %zu of the %s xy boundary input file has the id %g, which is no cell "
                                  "number.\n",
                                  k + 1, kind.c_str(), a[k]));
        return leave_off(input, what, file_name);
      }
      points[k].id = static_cast<int>(a[k]);
    } else {
      points[k].x = a[k];
      points[k].y = b[k];
    }
  }
  if (!attach_series(series, f, header, kind, points)) return leave_off(input, what, file_name);
  // Any kind other than "overland" is filed with the groundwater points.
  const bool overland = kind == "overland";
  std::vector<xy_point>& target = id_layout ? (overland ? input.ovpts : input.gwpts)
                                            : (overland ? input.ov_coord_pts : input.gw_coord_pts);
  // Appending keeps the points of files read earlier.
  target.insert(target.end(), points.begin(), points.end());
}

// Follows the same steps as read_xy_bdy_file, but the points are always positions and each
// coordinate row starts with one label token where the other format has two.
void read_xy_stream_bdy_file(xy_input_record& input, time_series_store& series, const std::string& file_name) {
  ++input.files_named;
  const std::string what = "stream XY_STREAM_HYDROGRAPHS";
  file_object f;
  if (file_name.empty() || !file_open(f, file_name, "r")) {
    print_console("Error: unable to open stream xy boundary input file.\n");
    return leave_off(input, what, file_name);
  }
  std::string line;
  if (!read_whole_input_line(line, f) || first_word(line) != "XY_STREAM_HYDROGRAPHS") {
    print_console("Error: file used for stream xy boundary input file is not of appropriate type. File header does "
                  "not match XY_STREAM_HYDROGRAPHS.\n");
    return leave_off(input, what, file_name);
  }
  int n = 0;
  if (!read_point_count(f, "stream", n)) return leave_off(input, what, file_name);
  if (n <= 0) {
    print_console("Warning: No points in the stream xy boundary input file.\n");
    return leave_off(input, what, file_name);
  }
  std::vector<double> xs;
  std::vector<double> ys;
  if (!(read_whole_input_line(line, f) && read_number_row(line, 1, n, xs) && read_whole_input_line(line, f) &&
        read_number_row(line, 1, n, ys))) {
    print_console(format_text("Error: the stream xy boundary input file %s does not give x and y for its %d points (a "
                              "decimal comma, as in 0,30, is no decimal point).\n",
                              file_name.c_str(), n));
    return leave_off(input, what, file_name);
  }
  std::vector<xy_point> points(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < points.size(); ++k) {
    points[k].x = xs[k];
    points[k].y = ys[k];
  }
  if (!attach_series(series, f, "XY_STREAM_HYDROGRAPHS", "stream", points)) return leave_off(input, what, file_name);
  input.stpts.insert(input.stpts.end(), points.begin(), points.end());
}

// Turns the first word of a line into the code the block reader switches on. The match is exact,
// case included; any other word, or an empty line, gives 0, which that reader skips.
int read_xy_stream_ts_header(const std::string& line) {
  const std::string word = first_word(line);
  if (word == "WADRO_XY_ST_BDY_TS") return 1;
  if (word == "WADRO_TS") return 2;
  if (word == "XY") return 3;
  if (word == "LINKNODE") return 4;
  if (word == "END_TS") return 5;
  if (word == "TIMESERIES") return 6;
  return 0;
}

// Works through blocks that run from WADRO_TS to END_TS, filling one point at a time and keeping
// it only at END_TS. Series are looked up by name and not read here, so the store must already
// hold them. A faulty block costs only its own point; the rest of the file is still used.
void read_xy_stream_ts_file(xy_input_record& input, const time_series_store& series, const std::string& file_name) {
  ++input.files_named;
  const std::string what = "stream WADRO_XY_ST_BDY_TS";
  file_object f;
  if (file_name.empty() || !file_open(f, file_name, "r")) {
    print_console("Error: unable to open stream xy boundary input file.\n");
    return leave_off(input, what, file_name);
  }
  std::string line;
  if (!read_whole_input_line(line, f) || read_xy_stream_ts_header(line) != 1) {
    print_console("Error: incorrectly formatted header for stream xy time series boundary input file.\n");
    return leave_off(input, what, file_name);
  }
  std::vector<xy_point> points;
  xy_point point;
  bool open = false;
  bool placed = false;
  bool bad = false;  // the point's XY or LINKNODE line was refused
  // Counts the blocks begun, kept or not: it numbers the points in messages and is the total for
  // the left-off note at the end.
  int blocks = 0;
  int line_number = 1;
  std::string token;
  // The numbers of an XY or LINKNODE line; a line that gives a token that
  // is not a number of its kind leaves its point out.
  auto numbers = [&](std::string& rest, auto& a, auto& b, const char* what_line) {
    // Holds the text of the token last read, so that the messages can quote it.
    std::string as_read;
    auto read = [&](auto& v) {
      // The same lambda serves both lines: the type of the target picks the whole-number reader
      // for link and node, and the decimal one for x and y.
      if constexpr (std::is_same_v<std::remove_reference_t<decltype(v)>, int>)
        return next_whole_int(rest, v, &as_read);
      else
        return next_finite_double(rest, v, &as_read);
    };
    const number_read first = read(a);
    // After a bad first token the second is not read, so as_read still holds the token to be
    // reported.
    const number_read second = first == number_read::not_a_number ? first : read(b);
    if (first == number_read::number && second == number_read::number) {
      // A third number refuses the line: 12 30 5 could be a value split by a decimal comma, and
      // taking 12 and 30 would misplace the point.
      if (!number_after_values(rest, as_read)) return true;
      print_console(format_text("Error: stream xy time series boundary input file %s, line %d: the %s line of point "
                                "%d holds the number \"%s\" after its two values %s; the point is left out.\n",
                                file_name.c_str(), line_number, what_line, blocks, as_read.c_str(),
                                decimal_comma_hint().c_str()));
      bad = true;
      return false;
    }
    // A line that merely ends too early gets no message and does not set bad, so the point can
    // still be kept if its other line locates it.
    if (first == number_read::not_a_number || second == number_read::not_a_number) {
      print_console(format_text("Error: stream xy time series boundary input file %s, line %d: the %s line of point "
                                "%d holds \"%s\", not a number; the point is left out.\n",
                                file_name.c_str(), line_number, what_line, blocks, as_read.c_str()));
      bad = true;
    }
    return false;
  };
  while (read_whole_input_line(line, f)) {
    ++line_number;
    std::string rest = line;
    // The code is taken from the whole line; the keyword is then removed from rest, which leaves
    // only the values.
    const int kind = read_xy_stream_ts_header(line);
    next_token(rest, token);
    switch (kind) {
      case 2:
        // Everything is reset so that nothing carries over from the block before. A block still
        // open at this point is dropped, but it stays in the count.
        point = xy_point{};
        open = true;
        placed = false;
        bad = false;
        ++blocks;
        break;
      case 3:
        if (open) placed = numbers(rest, point.x, point.y, "XY");
        break;
      case 4:
        // Both are cleared together, so a line giving only link 3 does not leave a half-set pair.
        if (open && !numbers(rest, point.link, point.node, "LINKNODE")) point.link = point.node = 0;
        break;
      case 6: {
        if (!open) break;
        std::string name;
        next_token(rest, name);
        point.series = find_time_series(series, name);
        if (point.series == nullptr) {
          print_console(format_text("Error!!! unable to find time series [%s] for the xy boundary stream time series "
                                    "file.\n",
                                    name.c_str()));
          print_console("         Perhaps the related TIME_SERIES_FILE card in the project file is below the "
                        "XYBDYINPUT_STTIMESERIES card?\n");
        }
        break;
      }
      case 5:
        if (!open) break;
        open = false;
        if (point.series == nullptr || bad) break;  // reported above, or no TIMESERIES line
        // Without a good XY line both numbers must be positive: link 3 with node 0 does not locate
        // the point.
        if (!placed && (point.link <= 0 || point.node <= 0)) {
          print_console(format_text("Error: point %d of the stream xy time series boundary input file has neither "
                                    "an XY nor a LINKNODE line; it is left out.\n",
                                    blocks));
          break;
        }
        points.push_back(point);
        break;
      default: break;
    }
  }
  if (blocks == 0) {
    print_console("Warning: No points in the stream xy boundary input file.\n");
    return leave_off(input, what, file_name);
  }
  if (open)
    print_console("Error: the last WADRO_TS block of the stream xy time series boundary input file has no END_TS "
                  "line; it is left out.\n");
  // Every dropped block shows up as the difference: 5 blocks with 3 points kept are noted as "2 of
  // 5 points of" the file, and those 3 are still used.
  if (static_cast<int>(points.size()) < blocks)
    input.left_off.push_back(format_text("%d of %d points of ", blocks - static_cast<int>(points.size()), blocks) +
                             what + " (" + file_name + ")");
  input.stpts.insert(input.stpts.end(), points.begin(), points.end());
}
