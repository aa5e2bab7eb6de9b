// The channel and lake water-quality routing: every dissolved constituent
// moved through the channel network and the lakes at each channel routing
// time, with its sources and sinks.
#pragma once

struct model;
struct wq_lane;

// Sizes the channel steps' work state (chan_wq_work) once the channel
// constituent tables exist; nothing without channel constituent transport.
void size_chan_wq_work(model& m);
// Sets the clocks of the channel constituent steps to the start time.
void start_chan_wq_clocks(model& m);

// The share of an accumulated quantity q (accrued over t seconds) that an
// interval of a seconds takes: q a / t when a < t by more than step_days
// (days), else all of it; |q| <= 1e-16 gives 0. What is taken comes off q.
double take_share(double& q, double a, double t, double step_days);

// Source/sink rate (g/s) of constituent c at channel position p over an
// interval of a seconds; takes what it uses from the accumulated arrays and
// adds it to the lane's interval totals.
double chan_node_source_rate(model& m, wq_lane& w, int c, int p, double a, bool outlet);
// The same for lake `lake`.
double lake_source_rate(model& m, wq_lane& w, int c, int lake, double a);
// Integrates constituent c, whose node and lake state and rates the lane
// holds, over x seconds; false when the sub-step fell below 0.001 s.
bool route_chan_wq(model& m, wq_lane& w, double x);
