// The channel and lake sediment parts of the run and event summaries: the
// sand and wash-load balances of the channels and each lake's suspended
// sediment and deposits.
#pragma once
#include <string>

struct model;

// Volumes of the channel sediment balance, m3, over the run or the event.
struct chan_sediment_balance {
  double sand_init = 0.0;
  double sand_in = 0.0;      // from overland
  double sand_to_lakes = 0.0;
  double sand_outlet = 0.0;
  double sand_final = 0.0;
  double wash_init = 0.0;    // in suspension at the start (the event's)
  double wash_in = 0.0;      // from overland
  double wash_to_lakes = 0.0;
  double wash_from_lakes = 0.0;
  double wash_outlet = 0.0;
  double wash_withdrawn = 0.0;  // by the POINTSOURCE withdrawals
  double wash_final = 0.0;
  // Percent of what came in that is not found; 0 without inflow.
  double wash_error = 0.0;
  double sand_error = 0.0;
  double overall_error = 0.0;
};
chan_sediment_balance channel_sediment_balance(const model& m, bool event);

// The summary text of the run's (event false) or the event's channel
// sediment and, with lakes, the lake sediment.
std::string chan_sediment_summary(const model& m, bool event);
