// Error raisers shared by the input readers: both fill the program-wide
// error record and report it at once (see core/errors.h).
#pragma once
#include <string>

// Puts kind and path in the text slots, v1 and v2 in the number slots, and
// reports code.
void raise_input_error(int code, const std::string& kind, const std::string& path, int v1 = 0, int v2 = 0);

// Prints the reader's own message on the console, then reports code 4000.
void raise_own_message(const std::string& text);

// Reports code 4000 for a message already printed.
void raise_4000();
