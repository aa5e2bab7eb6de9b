// The record dump used by the card tests: every field of the three card
// records, one "name = value" line each, in record order.
#pragma once
#include <map>
#include <string>

#include "input/cards.h"

std::string dump_card_records(run_params_record& run_params, settings_record& settings,
                              precip_record& precip_params);
// Reads the project file into fresh records and dumps them.
struct run_lists_group;
// lists: where the cards that read further files put them (null: a list of
// the call's own).
std::string dump_project_file(const std::string& path, int quiet_mode = 1, run_lists_group* lists = nullptr);
// The dump as a map from field name to printed value.
std::map<std::string, std::string> parse_dump(const std::string& dump);
