// The project file: one card a line, read into the three card records.
#pragma once
#include <string>
#include <string_view>

#include "input/cards.h"

// Reads the project file at path into the three records; cards that read
// further files (time series, elevation series, replacement parameters) fill
// the run's lists. The outcome is in settings.project_open_failed and the
// global error record. A file read to its end warns once about each card it
// gives that has no effect. quiet_mode (the toolbox-run flag) only silences
// the warnings for unknown card words and for cards without effect.
void read_project_file(const std::string& path, run_params_record& run_params, settings_record& settings,
                       precip_record& precip_params, run_lists_group& lists, int quiet_mode);
// The warning a project file gets at start-up for each card it gives that
// is accepted and changes nothing (no line end).
std::string no_effect_warning(std::string_view word);
// The card code of the line's first token, which is removed with the
// separators after it; 180 for an empty line, a comment, an ignored or an
// unknown word (warned about unless quiet_mode is 1 or the run id is not 0;
// given the line's number, the warning goes on with unknown_card_detail).
int card_code(std::string& line, int quiet_mode, const std::string& path = "", int line_number = 0);
// The second line of the unknown-card warning: the line, the word as
// written and the nearest card word, if one is near (no line end).
std::string unknown_card_detail(const std::string& word, const std::string& path, int line_number);
// The card word (upper case) nearest to word within one or two letters
// changed, added, dropped or swapped (one for words under four letters);
// empty when none is that near. The first in table order wins a tie.
std::string_view nearest_card_word(std::string_view word);
// Sets the project path prefix from the project file's PROJECT_FOLDER card,
// or else from the folder part of the file name.
void find_project_folder(const std::string& path);
