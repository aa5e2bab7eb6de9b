// Counts read from input files, checked before anything is sized by them.
#pragma once
#include <cstdio>
#include <string>

// No table built from one input file holds more entries than this.
inline constexpr long long max_input_count = 100000000;

// The count of `what` read from the file `path` (open as `file`, positioned
// after the count; `pending_chars` characters already read from it and not
// used yet count too). Each entry takes at least `least_chars` characters
// (the last one may lack its separator); the count passes when it is not
// negative, not above `limit` and, when the file can tell, no more than the
// rest of the file holds. Otherwise the error names the file, the count and
// what it counts, and the result is false.
bool input_count_fits(std::FILE* file, const std::string& path, long long count, const std::string& what,
                      long long least_chars, long long limit = max_input_count, long long pending_chars = 0);
