/*
 * Checks a count announced by an input file for sign, limit and the text left to hold it,
 * reporting the first failed test and returning false.
 */
#include "core/input_counts.h"

#include "core/errors.h"
#include "core/file_object.h"
#include "core/text_format.h"

bool input_count_fits(std::FILE* file, const std::string& path, long long count, const std::string& what,
                      long long least_chars, long long limit, long long pending_chars) {
  if (count < 0) {
    raise_own_message(format_text("Error: %s gives a negative number of %s (%lld).\n", path.c_str(), what.c_str(), count));
    return false;
  }
  if (count > limit) {
    raise_own_message(format_text("Error: %s announces %lld %s, more than the limit of %lld.\n", path.c_str(), count,
                                  what.c_str(), limit));
    return false;
  }
  const long long after = file != nullptr ? bytes_left(file) : -1;
  const long long left = after >= 0 ? after + pending_chars : -1;
  // The last item needs no separator, hence the - 1: 5 items of at least 2 characters need 9, so 8
  // left is refused. A null file or unknown length skips this test.
  if (count > 0 && left >= 0 && count * (least_chars < 1 ? 1 : least_chars) - 1 > left) {
    raise_own_message(format_text("Error: %s announces %lld %s, more than the rest of the file holds.\n", path.c_str(),
                                  count, what.c_str()));
    return false;
  }
  return true;
}
