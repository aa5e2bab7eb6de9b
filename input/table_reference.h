// The reference of the mapping table's columns, the closing part of
// docs/cards.md: each table block with its columns and their units.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// One block of the mapping-table file: its keyword as the file gives it,
// the index map its rows are spread over, and what it gives beyond the
// common layout.
struct table_block_note {
  std::string_view word;
  std::string_view keys_on;
  std::string_view about;
};
// In the order the document shows them.
const std::vector<table_block_note>& table_block_notes();

// One value of a block. `column` is the value's place in a row ("1", "2",
// ...; "6 on" for a column repeated once per size class; "line" for a value
// of a keyword line of the block). `when` tells apart the readings of a
// column whose meaning another column chooses (blank otherwise). `unit` is
// the unit the value is written in (blank for ids, types, names and values
// no part of the run uses); `accepted` the range the reader or the start-up
// holds the value to ("" where nothing checks it).
struct table_column_note {
  std::string_view block;
  std::string_view column;
  std::string_view name;
  std::string_view when;
  std::string_view unit;
  std::string_view about;
  std::string_view accepted;
};
// Block by block in the order of table_block_notes(), columns in order.
const std::vector<table_column_note>& table_column_notes();

// The section in Markdown; what it finds wrong is added to `problems`, one
// line each.
std::string mapping_table_reference_text(std::string& problems);
