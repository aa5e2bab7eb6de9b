/*
 * Turns the three card records into "name = value" text, so that a test can compare whole records
 * or look up one field. The table from card_fields() drives the plain fields; the nsm values of
 * run_params are added by explicit code after them. dump_project_file fills fresh records from a
 * file and dumps them, and parse_dump cuts the text apart again, so both sides depend on the same
 * " = " separator.
 */
#include "tests/input/record_dump.h"

#include "run/run_lists.h"

#include <sstream>

#include "core/text_format.h"
#include "input/project_file.h"

namespace {

std::string init_entry_text(const nsm_init_entry& e) {
  return format_text("%d %.10g %s", e.kind, e.value, e.file.c_str());
}

std::string output_entry_text(const nsm_output_entry& e) { return format_text("%d %s", e.on, e.file.c_str()); }

}  // namespace

std::string dump_card_records(run_params_record& run_params, settings_record& settings,
                              precip_record& precip_params) {
  card_records records{run_params, settings, precip_params};
  std::string out;
  for (const card_field& field : card_fields()) {
    const void* address = field.address(records);
    std::string value;
    // The address is untyped, so the table's type must match the member's real type; a wrong one
    // would read the memory as something else.
    switch (field.type) {
      case field_type::integer: value = format_text("%d", *static_cast<const int*>(address)); break;
      case field_type::real: value = format_text("%.10g", *static_cast<const double*>(address)); break;
      case field_type::text: value = *static_cast<const std::string*>(address); break;
    }
    out += std::string(field.name) + " = " + value + "\n";
  }
  // An empty list still gets a line, so its key is present in the parsed map.
  if (run_params.nsm_k_values.empty()) {
    out += "run_params.nsm_k_values = none\n";
  } else {
    for (std::size_t i = 0; i < run_params.nsm_k_values.size(); ++i) {
      out += format_text("run_params.nsm_k_values[%zu] = %.10g\n", i, run_params.nsm_k_values[i]);
    }
  }
  const nsm_set* set = run_params.nsm.get();
  if (set == nullptr) {
    out += "run_params.nsm = null\n";
    return out;
  }
  out += "run_params.nsm = set\n";
  out += "run_params.nsm.aq_env = " + set->aq.file + "\n";
  for (std::size_t i = 0; i < set->ov_init.size(); ++i) {
    out += format_text("run_params.nsm.ov_init[%zu] = ", i) + init_entry_text(set->ov_init[i]) + "\n";
  }
  for (std::size_t i = 0; i < set->st_init.size(); ++i) {
    out += format_text("run_params.nsm.st_init[%zu] = ", i) + init_entry_text(set->st_init[i]) + "\n";
  }
  // One index runs through three lists, so out_st and out_hyd need at least as many entries as
  // out_ov.
  for (std::size_t i = 0; i < set->out_ov.size(); ++i) {
    out += format_text("run_params.nsm.out_ov[%zu] = ", i) + output_entry_text(set->out_ov[i]) + "\n";
    out += format_text("run_params.nsm.out_st[%zu] = ", i) + output_entry_text(set->out_st[i]) + "\n";
    out += format_text("run_params.nsm.out_hyd[%zu] = ", i) + output_entry_text(set->out_hyd[i]) + "\n";
  }
  return out;
}

std::string dump_project_file(const std::string& path, int quiet_mode, run_lists_group* lists) {
  run_params_record run_params;
  settings_record settings;
  precip_record precip_params;
  run_lists_group own_lists;
  read_project_file(path, run_params, settings, precip_params, lists != nullptr ? *lists : own_lists, quiet_mode);
  return dump_card_records(run_params, settings, precip_params);
}

std::map<std::string, std::string> parse_dump(const std::string& dump) {
  std::map<std::string, std::string> values;
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line)) {
    // The first separator splits the line, so "a = b = c" gives the key a and the value "b = c"; a
    // repeated name keeps its last value.
    const std::size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    values[line.substr(0, eq)] = line.substr(eq + 3);
  }
  return values;
}
