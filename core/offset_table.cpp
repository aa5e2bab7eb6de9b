#include "core/offset_table.h"

namespace {

constexpr int table_rows = 13;
constexpr int no_entry = -1;

// Row d = end - start; columns 0 and 1.
constexpr int offset_table[table_rows][2] = {
    {-1, -1}, {-1, 3}, {2, 2}, {1, 4}, {3, 10}, {-1, 8}, {-1, -1},
    {-1, -1}, {5, -1}, {-1, -1}, {4, -1}, {-1, -1}, {-1, -1},
};

}  // namespace

int lookup_offset(int start, int end, bool second_column) {
  if (end < start) return end;
  // Computed in a wider type so that extreme indices cannot overflow.
  const long long d = static_cast<long long>(end) - static_cast<long long>(start);
  if (d >= table_rows) return end;
  const int entry = offset_table[d][second_column ? 1 : 0];
  return entry == no_entry ? no_entry : start + entry;
}
