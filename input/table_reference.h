// The reference of the mapping table's columns, the closing part of
// docs/cards.md: each table block with its columns and their units.
#pragma once
#include <string>

// The section in Markdown; what it finds wrong is added to `problems`, one
// line each.
std::string mapping_table_reference_text(std::string& problems);
