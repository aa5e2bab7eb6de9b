// The channel and lake water-quality routing: every dissolved constituent
// moved through the channel network and the lakes at each channel routing
// time, with its sources and sinks.
#pragma once

struct model;

// Sizes the channel steps' work state (chan_wq_work) once the channel
// constituent tables exist; nothing without channel constituent transport.
void size_chan_wq_work(model& m);
// Sets the clocks of the channel constituent steps to the start time.
void start_chan_wq_clocks(model& m);
