#include "input/soil_tables.h"

#include <cmath>
#include <cstdio>
#include <span>
#include <utility>

#include "core/errors.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/mapping_table.h"

namespace {

// Largest node count a layer or the aquifer part of a column may ask for:
// beyond it the node arithmetic would leave the range of int.
constexpr double max_layer_nodes = 1.0e6;

void raise_early_end(const std::string& name) {
  global_error.file_path = name;
  global_error.code = 70;
  report_error(&global_error);
}

// A soil table being read: its file, the card that names it, and the number
// of the line last read, for messages.
struct soil_source {
  file_object& f;
  std::string card;
  int line = 0;
  std::string block;  // the mapping-table block, "" for a file of its own

  soil_source(file_object& file, std::string card_name, std::string block_name = {})
      : f(file), card(std::move(card_name)), line(lines_read(file)), block(std::move(block_name)) {}
  bool next(std::string& text) {
    if (read_input_line(text, f) == 0) return false;
    ++line;
    return true;
  }
  std::string place() const {
    return format_text("soil table %s (card %s), line %d", f.name.c_str(), card.c_str(), line);
  }
};

// A count that is not a whole number of 0 or more: refused (false).
bool count_in_range(const soil_source& in, const std::string& token, number_read got, int value, const char* what) {
  if (got == number_read::number && value >= 0) return true;
  raise_own_message(format_text("Error: %s: %s is %s; a count is a whole number of 0 or more.\n", in.place().c_str(),
                                what,
                                got == number_read::none ? "missing" : ("\"" + token + "\"").c_str()));
  return false;
}

// "word integer" (scanf "%s %d"): the integer (0 when the line has no word);
// -1 after the error when it is not a whole number of 0 or more.
int word_and_int(const soil_source& in, std::string line) {
  std::string word, token;
  if (next_token(line, word) == 0) return 0;
  int value = 0;
  const number_read got = next_whole_int(line, value, &token);
  return count_in_range(in, token, got, value, word.c_str()) ? value : -1;
}

// The values of one line of a layer, values first..count of it, into
// values[first..count]. A value that is missing or not a finite number is
// refused, and so is a number after them (a decimal comma, "0,25", makes
// two of one) beyond the `spare` numbers the line may carry unused; words
// after them are a note. False after the error.
bool line_values(const soil_source& in, std::string line, int count, double* values, int layer, int id,
                 int first = 1, int spare = 0) {
  std::string token;
  for (int k = first; k <= count; ++k) {
    const number_read got = next_finite_double(line, values[k], &token);
    if (got == number_read::number) continue;
    raise_own_message(format_text("Error: %s: layer %d of soil type %d needs %d values; value %d is %s.\n",
                                  in.place().c_str(), layer, id, count, k,
                                  got == number_read::none ? "missing"
                                                           : ("\"" + token + "\", not a number").c_str()));
    return false;
  }
  for (int k = 0; k < spare && number_after_values(line, token); ++k) {
    double unused = 0.0;
    next_finite_double(line, unused);
  }
  if (!number_after_values(line, token)) return true;
  raise_own_message(format_text("Error: %s: layer %d of soil type %d holds the number \"%s\" after its %d values "
                                "%s.\n",
                                in.place().c_str(), layer, id, token.c_str(), count + spare,
                                decimal_comma_hint().c_str()));
  return false;
}

// Values cut from consecutive lines without regard to line ends, as the
// C stream conversions "%d" and "%lf" read them. A token that is not a
// finite number of the type is refused (the reader then returns false with
// the error set), as is the end of the file (false, error left to the
// caller).
class value_stream {
 public:
  explicit value_stream(soil_source& in) : in_(in) {}
  bool next_int_value(int& value, const char* what) {
    value = 0;
    if (!fill()) return false;
    std::string token;
    if (next_whole_int(line_, value, &token) == number_read::number) return true;
    bad_ = true;
    raise_own_message(format_text("Error: %s: %s is \"%s\", not a whole number.\n", in_.place().c_str(), what,
                                  token.c_str()));
    return false;
  }
  bool next_double_value(double& value, const std::string& what) {
    value = 0.0;
    if (!fill()) return false;
    std::string token;
    if (next_finite_double(line_, value, &token) == number_read::number) return true;
    bad_ = true;
    raise_own_message(format_text("Error: %s: %s is \"%s\", not a number.\n", in_.place().c_str(), what.c_str(),
                                  token.c_str()));
    return false;
  }
  // True when the last failure was a bad token (its error is reported).
  bool bad() const { return bad_; }
  // After the last value: the rest of the file holds no number. The values
  // run on over lines, so a decimal comma ("11,15" is two numbers) shifts
  // every later value by one and leaves one number over at the end, which
  // is refused here (false after the error, naming its line); words after
  // the values are a note.
  bool nothing_more(int types) {
    std::string token;
    for (;;) {
      if (number_after_values(line_, token)) {
        raise_own_message(format_text("Error: %s: the number \"%s\" follows the values of the %d soil types the "
                                      "table announces %s.\n",
                                      in_.place().c_str(), token.c_str(), types, decimal_comma_hint().c_str()));
        return false;
      }
      // A word: a note to the end of its line.
      line_.clear();
      if (!in_.next(line_)) return true;
    }
  }

 private:
  // Makes sure the current line holds a value; false at the end of the file.
  bool fill() {
    for (;;) {
      std::string probe = line_, token;
      if (next_token(probe, token) != 0) return true;
      if (!in_.next(line_)) return false;
    }
  }
  soil_source& in_;
  std::string line_;
  bool bad_ = false;
};

// Multi-layer line: KS, LAM, parameter, THETAS, THETAFC, THETAWP, THETAR,
// THETA, thickness (layers 1 and 2).
void store_multi_layer(soil_type_record& r, int layer, const double* v, int count) {
  const auto l = static_cast<std::size_t>(layer);
  r.ks[l] = v[1];
  r.pore_index[l] = v[2];
  r.ml_param[l] = v[3];
  r.theta_s[l] = v[4];
  r.theta_fc[l] = v[5];
  r.theta_wp[l] = v[6];
  r.theta_r[l] = v[7];
  r.theta_init[l] = v[8];
  if (count >= 9) r.thickness[l] = v[9];
}

// The form of a layer line: the multi-layer table's, or a Richards form.
constexpr int multi_layer_form = 0;

// The physical ranges of a layer's values once stored: conductivity and
// thickness not negative, water contents between 0 and 1 (the saturated one
// above 0); the retention and conductivity parameters of the line's form
// (a Brooks-Corey pore-size index above 0, a suction head of 0 or more, a
// bubbling pressure that is not 0, Havercamp scales and exponents above 0)
// that keep the relations finite and the conductivity falling as the soil
// dries. False after the error, which names the line, the table, the value
// and the rule.
bool check_layer(const soil_source& in, const soil_type_record& r, int layer, int form) {
  const auto l = static_cast<std::size_t>(layer);
  struct rule {
    const char* name;
    double value;
    double lo;
    double hi;
    bool lo_open;
    const char* text;
  };
  constexpr double big = 1.0e300;
  const rule common[] = {
      {"KS", r.ks[l], 0.0, big, false, "a conductivity is 0 or more"},
      {"THETAS", r.theta_s[l], 0.0, 1.0, true, "a porosity lies above 0 and at most 1"},
      {"THETAR", r.theta_r[l], 0.0, 1.0, false, "a water content lies between 0 and 1"},
      {"THETA", r.theta_init[l], 0.0, 1.0, false, "a water content lies between 0 and 1"},
      {"THETAWP", r.theta_wp[l], 0.0, 1.0, false, "a water content lies between 0 and 1"},
      {"THETAFC", r.theta_fc[l], 0.0, 1.0, false, "a water content lies between 0 and 1"},
      {"the thickness", r.thickness[l], 0.0, big, false, "a thickness is 0 or more"},
  };
  const char* const lambda_rule = "a Brooks-Corey pore-size distribution index lies above 0";
  const rule multi_layer[] = {
      {"LAM", r.pore_index[l], 0.0, big, true, lambda_rule},
      {"PSI", r.ml_param[l], 0.0, big, false, "a suction head at the wetting front is 0 or more"},
  };
  const rule brooks[] = {
      {"LAM", r.pore_index[l], 0.0, big, true, lambda_rule},
      // Stored as -abs(value): only 0 is out.
      {"BP", -r.bubbling_pressure[l], 0.0, big, true, "a bubbling pressure head is not 0 (its sign is ignored)"},
  };
  const rule havercamp[] = {
      {"ALPHA", r.alpha[l], 0.0, big, true, "the head scale of the water-content relation lies above 0"},
      {"BETA", r.beta[l], 0.0, big, true, "the exponent of the water-content relation lies above 0"},
      {"AHAV", r.a_hav[l], 0.0, big, true, "the scale of the conductivity relation lies above 0"},
      {"BHAV", r.b_hav[l], 0.0, big, true,
       "the exponent of the conductivity relation lies above 0 (the conductivity falls as the soil dries)"},
  };
  std::span<const rule> own = form == multi_layer_form ? std::span<const rule>(multi_layer)
                              : form == richards_brooks ? std::span<const rule>(brooks)
                                                        : std::span<const rule>(havercamp);
  const std::string table = in.block.empty() ? std::string() : " of table " + in.block;
  for (std::span<const rule> rules : {std::span<const rule>(common), own}) {
    for (const rule& c : rules) {
      if (c.value <= c.hi && (c.lo_open ? c.value > c.lo : c.value >= c.lo)) continue;
      // A bubbling pressure is shown as given (its magnitude).
      raise_own_message(format_text("Error: %s: %s of layer %d of soil type %d%s is %g; %s.\n", in.place().c_str(),
                                    c.name, layer, r.id, table.c_str(), c.value, c.text));
      return false;
    }
  }
  return true;
}

// Layers `first` to 3 of a multi-layer soil type, one line each (layer 3
// gives no thickness). False after the error.
bool read_multi_layer_lines(soil_source& in, soil_type_record& r, int first) {
  std::string line;
  for (int layer = first; layer <= 3; ++layer) {
    if (!in.next(line)) {
      raise_early_end(in.f.name);
      return false;
    }
    double v[10] = {};
    const int width = layer == 3 ? 8 : 9;
    // Layer 3 has no thickness: a ninth value there (a copied line of
    // layer 2) is read past unused.
    if (!line_values(in, line, width, v, layer, r.id, 1, layer == 3 ? 1 : 0)) return false;
    store_multi_layer(r, layer, v, width);
    if (!check_layer(in, r, layer, multi_layer_form)) return false;
  }
  return true;
}

// Richards line: KS, THETAS, THETAR, THETA, THETAWP, THETAFC, thickness,
// then LAM, BP, DZ (Brooks-Corey) or ALPHA, BETA, AHAV, BHAV, DZ
// (Havercamp).
void store_richards_layer(soil_type_record& r, int layer, int kind, const double* v) {
  const auto l = static_cast<std::size_t>(layer);
  r.ks[l] = v[1];
  r.theta_s[l] = v[2];
  r.theta_r[l] = v[3];
  r.theta_init[l] = v[4];
  r.theta_wp[l] = v[5];
  r.theta_fc[l] = v[6];
  r.thickness[l] = v[7];
  if (kind == richards_brooks) {
    r.pore_index[l] = v[8];
    r.bubbling_pressure[l] = -std::fabs(v[9]);
    r.node_spacing[l] = v[10];
  } else {
    r.alpha[l] = v[8];
    r.beta[l] = v[9];
    r.a_hav[l] = v[10];
    r.b_hav[l] = v[11];
    r.node_spacing[l] = v[12];
  }
}

int richards_line_width(int kind) { return kind == richards_brooks ? 10 : 12; }

// Layer nodes int(thickness / spacing); false after the error report.
bool layer_nodes(const soil_type_record& r, int layer, const std::string& table, int& nodes) {
  const auto l = static_cast<std::size_t>(layer);
  const double spacing = r.node_spacing[l];
  if (!(spacing > 0.0)) {
    raise_own_message(format_text("Error: layer %d of soil type %d in the soil table %s has the node spacing %g; "
                                  "it must be above 0.\n",
                                  layer, r.id, table.c_str(), spacing));
    return false;
  }
  const double q = r.thickness[l] / spacing;
  if (!(std::fabs(q) <= max_layer_nodes)) {
    raise_own_message(format_text("Error: layer %d of soil type %d in the soil table %s asks for more than %.0f "
                                  "nodes.\n",
                                  layer, r.id, table.c_str(), max_layer_nodes));
    return false;
  }
  nodes = static_cast<int>(q);
  return true;
}

bool set_node_counts(soil_type_record& r, int water_table_on, const std::string& table) {
  int n1 = 0, n2 = 0, n3 = 0;
  if (!layer_nodes(r, 1, table, n1) || !layer_nodes(r, 2, table, n2) || !layer_nodes(r, 3, table, n3)) return false;
  r.num1 = n1;
  r.num2 = r.num1 + n2;
  r.num3 = r.num2 + n3 + 1;
  if (water_table_on != 0) r.num3 -= 1;
  return true;
}

// The Richards per-cell part (steps 5 and 6): node counts of every cell.
int set_cell_node_counts(richards_soil_columns& c, const std::vector<soil_type_record>& types,
                         const std::string& table) {
  const auto need = static_cast<std::size_t>(c.num_cells < 0 ? 0 : c.num_cells) + 1;
  auto short_int = [&](const std::vector<int>* a) { return a == nullptr || a->size() < need; };
  auto short_double = [&](const std::vector<double>* a) { return a == nullptr || a->size() < need; };
  if (short_int(c.soiltype) || short_int(c.numcells) || (c.water_table_on != 0 && short_int(c.numtot)) ||
      (c.water_table_on != 0 && (short_double(c.elev) || short_double(c.bottom_elev)))) {
    raise_own_message(format_text("Error: the per-cell arrays for the soil table %s are missing or shorter than "
                                  "%d cells.\n",
                                  table.c_str(), c.num_cells));
    return 0;
  }
  const bool et_to_cells = c.long_term != 0 && c.mapping_table_form == 0;
  if (et_to_cells) {
    for (std::vector<double>* a : c.et_param_maps) {
      if (a != nullptr && a->size() < need) {
        raise_own_message(format_text("Error: an ET parameter array for the soil table %s is shorter than %d "
                                      "cells.\n",
                                      table.c_str(), c.num_cells));
        return 0;
      }
    }
  }
  if (!check_cell_soil_types(*c.soiltype, c.num_cells, types, table)) return 0;
  int largest = 0;
  for (int i = 1; i <= c.num_cells; ++i) {
    const auto ci = static_cast<std::size_t>(i);
    const int t = (*c.soiltype)[ci];
    const soil_type_record& r = types[static_cast<std::size_t>(t)];
    if (et_to_cells) {
      for (std::size_t k = 0; k < 4; ++k)
        if (c.et_param_maps[k] != nullptr) (*c.et_param_maps[k])[ci] = r.et_params[k + 1];
    }
    if (c.water_table_on != 0) {
      double room = (*c.elev)[ci] - (*c.bottom_elev)[ci] - (r.thickness[1] + r.thickness[2] + r.thickness[3]) / 100.0;
      int count = 0;
      if (room <= 0.0) {
        count = r.num3 + 1;
      } else {
        if (!(c.aquifer_delta_z > 0.0)) {
          raise_own_message(format_text("Error: the aquifer node spacing (AQUIFER_DELTA_Z) is %g; cell %d needs "
                                        "nodes below its soil column, so it must be above 0.\n",
                                        c.aquifer_delta_z, i));
          return 0;
        }
        room /= c.aquifer_delta_z;
        if (!(room <= max_layer_nodes)) {
          raise_own_message(format_text("Error: cell %d needs more than %.0f nodes between its soil column and "
                                        "the aquifer bottom.\n",
                                        i, max_layer_nodes));
          return 0;
        }
        if (room < 1.0) {
          count = r.num3 + 2;
        } else {
          const int whole = static_cast<int>(room);
          count = r.num3 + whole + 1;
          if (room - whole >= 0.25) count += 1;
        }
      }
      (*c.numtot)[ci] = count;
      (*c.numcells)[ci] = count + 9;
    } else {
      (*c.numcells)[ci] = r.num3;
    }
    if ((*c.numcells)[ci] > largest) largest = (*c.numcells)[ci];
  }
  return largest + 2;
}

// The header of the block forms: "%7s %d", "%16s %d", then the lines up to
// and including the title line. Returns the first integer, -1 after the
// error.
int read_block_header(soil_source& in) {
  std::string line;
  in.next(line);
  const int count = word_and_int(in, line);
  if (count < 0) return -1;
  in.next(line);
  skip_to_table_rows(in.f);
  in.line = lines_read(in.f);
  return count;
}

}  // namespace

bool soil_type_defined(const std::vector<soil_type_record>& types, int type) {
  return type >= 1 && static_cast<std::size_t>(type) < types.size() && types[static_cast<std::size_t>(type)].id == type;
}

bool check_cell_soil_types(const std::vector<int>& soiltype, int num_cells,
                           const std::vector<soil_type_record>& types, const std::string& table_name) {
  for (int i = 1; i <= num_cells && static_cast<std::size_t>(i) < soiltype.size(); ++i) {
    const int t = soiltype[static_cast<std::size_t>(i)];
    if (!soil_type_defined(types, t)) {
      raise_own_message(format_text("Error: cell %d has the soil type %d, which the soil table %s does not "
                                    "hold.\n",
                                    i, t, table_name.c_str()));
      return false;
    }
  }
  return true;
}

soil_type_record* soil_type_slot(std::vector<soil_type_record>& types, int id, const std::string& table_name) {
  if (id < 1 || id > soil_types_group::max_soil_types) {
    raise_own_message(format_text("Error: the soil table %s holds the soil id %d; soil ids must lie between 1 and "
                                  "%d.\n",
                                  table_name.c_str(), id, soil_types_group::max_soil_types));
    return nullptr;
  }
  const auto slot = static_cast<std::size_t>(id);
  if (types.size() <= slot) {
    bool grown = guarded_allocation("soil_type_params", [&] { types.resize(slot + 1); });
    if (!grown) return nullptr;
  }
  soil_type_record& r = types[slot];
  r = soil_type_record{};
  r.id = id;
  return &r;
}

void read_layered_soil_file(file_object& f, std::vector<soil_type_record>& types) {
  soil_source in(f, "SOIL_LAYER_INPUT_FILE");
  const std::string name = f.name;
  std::string line;
  in.next(line);
  int count = 0;
  {
    std::string work = line, token;
    const number_read got = next_whole_int(work, count, &token);
    if (!count_in_range(in, token, got, count, "the number of soil ids")) return;
  }
  in.next(line);  // not used
  for (int k = 1; k <= count; ++k) {
    if (!in.next(line)) {
      raise_early_end(name);
      return;
    }
    int id = 0;
    std::string token;
    if (next_whole_int(line, id, &token) != number_read::number) {
      raise_own_message(format_text("Error: %s: soil type %d of %d begins with \"%s\" where its id belongs.\n",
                                    in.place().c_str(), k, count, token.c_str()));
      return;
    }
    // The id stands on a line of its own: a number beside it would be a
    // layer's value on the wrong line.
    if (number_after_values(line, token)) {
      raise_own_message(format_text("Error: %s: the id line of soil type %d holds the number \"%s\" after the id; "
                                    "the layer values begin on the next line %s.\n",
                                    in.place().c_str(), id, token.c_str(), decimal_comma_hint().c_str()));
      return;
    }
    soil_type_record* r = soil_type_slot(types, id, name);
    if (r == nullptr || !read_multi_layer_lines(in, *r, 1)) return;
  }
}

int read_layered_soil_block(file_object& f, std::vector<soil_type_record>& types) {
  soil_source in(f, mapping_table_card, mapping_table_name(block_multi_layer_soil));
  const std::string name = f.name;
  const int count = read_block_header(in);
  if (count < 0) return 0;
  std::string line;
  for (int k = 1; k <= count; ++k) {
    if (!in.next(line)) {
      raise_early_end(name);
      return 0;
    }
    const std::string row_line = line;
    int id = 0;
    std::string token;
    if (next_whole_int(line, id, &token) != number_read::number) {
      raise_own_message(format_text("Error: %s: soil type %d of %d begins with \"%s\" where its id belongs.\n",
                                    in.place().c_str(), k, count, token.c_str()));
      return 0;
    }
    soil_type_record* r = soil_type_slot(types, id, name);
    if (r == nullptr) return 0;
    double v[10] = {};
    if (row_line.size() >= static_cast<std::size_t>(table_value_column)) {
      // A row in the table's columns: the description fills characters 7
      // to 86 and may hold numbers ("Loam type 2"); the values begin at
      // character 87.
      std::string problem;
      const int given = table_row_values(row_line, 9, std::span<double>(v, 10), problem);
      if (given != 9) {
        if (given >= 0)
          problem = format_text("gives %d of its 9 values (from character %d)", given, table_value_column);
        raise_own_message(format_text("Error: %s: layer 1 of soil type %d %s.\n", in.place().c_str(), id,
                                      problem.c_str()));
        return 0;
      }
    } else {
      // A short line: description words read as 0 and are skipped, up to 87
      // tries; the first non-zero number is the first value of layer 1.
      int tries = 0;
      number_read got = number_read::none;
      do {
        got = next_finite_double(line, v[1]);
        ++tries;
      } while (got != number_read::none && v[1] == 0.0 && tries < 87);
      if (got != number_read::number || v[1] == 0.0) {
        raise_own_message(format_text("Error: %s: layer 1 of soil type %d gives no values after its description.\n",
                                      in.place().c_str(), id));
        return 0;
      }
      if (!line_values(in, line, 9, v, 1, id, 2)) return 0;
    }
    store_multi_layer(*r, 1, v, 9);
    if (!check_layer(in, *r, 1, multi_layer_form) || !read_multi_layer_lines(in, *r, 2)) return 0;
  }
  return count;
}

int read_richards_soil_table(file_object& f, richards_soil_columns& columns, std::vector<soil_type_record>& types) {
  const std::string name = f.name;
  const int kind = columns.kind == richards_havercamp ? richards_havercamp : richards_brooks;
  const int width = richards_line_width(kind);
  soil_source in(f, columns.mapping_table_form != 0 ? mapping_table_card : "SOIL_LAYER_INPUT_FILE",
                 columns.mapping_table_form != 0
                     ? mapping_table_name(kind == richards_havercamp ? block_richards_havercamp : block_richards_brooks)
                     : std::string());
  std::vector<int> ids;
  if (columns.mapping_table_form != 0) {
    const int count = read_block_header(in);
    if (count < 0) return 0;
    std::string line;
    for (int k = 1; k <= count; ++k) {
      soil_type_record* r = nullptr;
      for (int layer = 1; layer <= 3; ++layer) {
        if (!in.next(line)) {
          raise_early_end(name);
          return 0;
        }
        if (layer == 1) {
          int id = 0;
          std::string token;
          if (next_whole_int(line, id, &token) != number_read::number) {
            raise_own_message(format_text("Error: %s: soil type %d of %d begins with \"%s\" where its id belongs.\n",
                                          in.place().c_str(), k, count, token.c_str()));
            return 0;
          }
          r = soil_type_slot(types, id, name);
          if (r == nullptr) return 0;
          ids.push_back(id);
        }
        double v[13] = {};
        if (!line_values(in, line, width, v, layer, r->id)) return 0;
        store_richards_layer(*r, layer, kind, v);
        if (!check_layer(in, *r, layer, kind)) return 0;
      }
    }
  } else {
    value_stream values(in);
    int count = 0, unused = 0;
    if (!values.next_int_value(count, "the number of soil types") ||
        !values.next_int_value(unused, "the second count")) {
      if (!values.bad()) raise_early_end(name);
      return 0;
    }
    if (count < 0) {
      raise_own_message(format_text("Error: %s: the number of soil types is %d; a count is 0 or more.\n",
                                    in.place().c_str(), count));
      return 0;
    }
    for (int k = 1; k <= count; ++k) {
      int id = 0;
      if (!values.next_int_value(id, "the id of a soil type")) {
        if (!values.bad()) raise_early_end(name);
        return 0;
      }
      soil_type_record* r = soil_type_slot(types, id, name);
      if (r == nullptr) return 0;
      ids.push_back(id);
      if (columns.long_term != 0) {
        for (std::size_t e = 1; e <= 4; ++e) {
          if (!values.next_double_value(r->et_params[e], format_text("ET value %d of soil type %d", static_cast<int>(e), id))) {
            if (!values.bad()) raise_early_end(name);
            return 0;
          }
        }
      }
      for (int layer = 1; layer <= 3; ++layer) {
        double v[13] = {};
        for (int j = 1; j <= width; ++j) {
          if (!values.next_double_value(v[j], format_text("value %d of layer %d of soil type %d", j, layer, id))) {
            if (!values.bad()) raise_early_end(name);
            return 0;
          }
        }
        store_richards_layer(*r, layer, kind, v);
        if (!check_layer(in, *r, layer, kind)) return 0;
      }
    }
    if (!values.nothing_more(count)) return 0;
  }
  for (int id : ids) {
    if (!set_node_counts(types[static_cast<std::size_t>(id)], columns.water_table_on, name)) return 0;
  }
  return set_cell_node_counts(columns, types, name);
}
