// The records of the two lumped models that run beside the grid: the
// Sacramento soil-moisture accounting model and the conceptual groundwater
// reservoirs. Each is the one home of its model's state; the summaries read
// them. Depths are millimetres over the watershed unless said otherwise.
#pragma once
#include <array>

// The Sacramento model: upper and lower zone, tension and free water,
// primary and supplementary baseflow.
struct sacramento_params {
  // Parameters of the file.
  double uztwm = 0.0;  // upper zone tension water capacity
  double uzfwm = 0.0;  // upper zone free water capacity
  double uzk = 0.0;    // upper zone free water depletion rate per interval
  double zperc = 0.0;  // percolation demand multiplier
  double rexp = 0.0;   // percolation demand exponent
  double lztwm = 0.0;  // lower zone tension water capacity
  double lzfsm = 0.0;  // lower zone supplementary free water capacity
  double lzfpm = 0.0;  // lower zone primary free water capacity
  double lzsk = 0.0;   // supplementary depletion rate
  double lzpk = 0.0;   // primary depletion rate
  double pfree = 0.0;  // share of percolation going straight to lower free water
  double saved = 0.0;  // lower zone free water not available to replenish tension water
  // Contents: fractions of the capacity in the file, depths once read.
  double uztwc = 0.0;
  double uzfwc = 0.0;
  double lztwc = 0.0;
  double lzfsc = 0.0;
  double lzfpc = 0.0;
  double pbase = 0.0;  // lzfpm x lzpk + lzfsm x lzsk
  int num_basins = 0;  // read from "num_basins"; the model is one basin

  // The contents at the start of the run, in the order uztwc, uzfwc, lztwc,
  // lzfpc, lzfsc, and their sum (set on the step's first call).
  std::array<double, 5> initial{};
  double initial_total = 0.0;

  // The step.
  double last_time = 0.0;  // Julian days of the last interval
  int calls = 0;
  double input_marker = 0.0;      // the infiltration accumulator (m over cells) already taken
  double area = 0.0;              // m2 of the watershed (cells x cell area), set at start-up
  double pet = 0.0;               // evapotranspiration demand of the interval
  double chan_inflow = 0.0;       // channel inflow of the last interval
  double mean_chan_inflow = 0.0;  // mean of the last two intervals' channel inflow
  double sac_chan_rate = 0.0;     // m3/s the channels receive
  double pending = 0.0;           // m3 the stores gave off that the channels (or the outlet) have not received
  double balance = 0.0;           // running water-balance error

  // Run totals: input, demand, actual evapotranspiration, channel inflow.
  double input_total = 0.0;
  double input_volume = 0.0;  // m3
  double pet_total = 0.0;
  double et_total = 0.0;
  double et_volume = 0.0;  // m3
  double chan_inflow_total = 0.0;
  double chan_inflow_volume = 0.0;  // m3
  // This form of the model sends no water to deep groundwater and takes
  // none from the channels: both stay 0 for the summaries that print them.
  double deep_recharge_total = 0.0;
  double channel_loss_volume = 0.0;  // m3
};

// The five contents of the summaries, in the order uztwc, uzfwc, lztwc,
// lzfpc, lzfsc.
inline std::array<double, 5> sac_storages(const sacramento_params& s) {
  return {s.uztwc, s.uzfwc, s.lztwc, s.lzfpc, s.lzfsc};
}
// Their capacities in the same order.
inline std::array<double, 5> sac_capacities(const sacramento_params& s) {
  return {s.uztwm, s.uzfwm, s.lztwm, s.lzfpm, s.lzfsm};
}

// The conceptual groundwater model: a slow and a fast linear reservoir fed
// by the watershed's infiltration, draining to the channels. Its watershed
// area is the Sacramento record's.
struct congw_params {
  // Parameters of the file.
  double slow_max = 0.0;   // capacity of the slow reservoir
  double fast_max = 0.0;   // capacity of the fast reservoir
  double slow_rate = 0.0;  // share of the slow content released per interval
  double fast_rate = 0.0;  // share of the fast content released per interval
  double slow_content = 0.0;  // a fraction of slow_max in the file, a depth once read
  double fast_content = 0.0;  // a fraction of fast_max in the file, a depth once read
  double underflow_percent = 0.0;  // read and checked; the reservoirs do not use it
  double base_outflow = 0.0;       // fast_max x fast_rate + slow_max x slow_rate
  double outflow = 0.0;            // slow + fast outflow of the last interval

  // The step.
  double last_time = 0.0;  // Julian days of the last interval
  int calls = 0;
  double input_marker = 0.0;  // the infiltration accumulator (m over cells) already taken
  double input = 0.0;         // input of the interval
  double slow_outflow = 0.0;
  double fast_outflow = 0.0;
  double start_storage = 0.0;
  double end_storage = 0.0;
  double balance_error = 0.0;    // percent of the interval's input
  double congw_chan_rate = 0.0;  // m3/s the channels receive
  double pending = 0.0;          // m3 the reservoirs gave off that the channels (or the outlet) have not received

  // Run totals (m3) and the contents (mm) before the first interval.
  double input_volume = 0.0;
  double outflow_volume = 0.0;
  double initial_content = 0.0;
  bool started = false;
};
