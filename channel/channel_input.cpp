#include "channel/channel_input.h"

#include "run/model.h"

int read_chan_input(model& /*m*/) { return 0; }

int chan_card_code(std::string& /*line*/) { return 78; }
