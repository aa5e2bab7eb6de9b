/*
 * Passes weather error text on, unchanged, to the write_report_text function.
 */
#include "weather/weather_messages.h"

#include "core/errors.h"

void weather_error_text(const std::string& text) { write_report_text(text); }
