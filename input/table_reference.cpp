#include "input/table_reference.h"

std::string mapping_table_reference_text(std::string& /*problems*/) { return std::string(); }
