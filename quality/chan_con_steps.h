// The channel constituent steps: sediment-bound constituents moved with the
// channel sediment and repartitioned, and the decay, nutrient, outlet,
// groundwater and lake-rain masses the water-quality routing applies.
#pragma once

struct model;

// Sizes the channel and lake arrays of the channel constituent steps once
// the channel constituent tables exist (CHAN_CON_TRANS): the outlet masses,
// the lake rain and seepage volumes and, with sediment-bound constituents,
// the node and lake totals, shares and sorbed concentrations. A node's
// total starts as its dissolved mass (concentration x water), a lake's as
// its lake_mass; both start wholly dissolved.
void size_chan_con_arrays(model& m);

// The sediment-bound fluxes of constituent `con` over an interval of `a`
// seconds: the attached flux of every node (qsmax x a x the upwind sorbed
// concentration, into chan_wq.wq_adv_flux) and its attached lateral inflow
// (chan_qlat_sed_mass, into chan_wq.wq_source_rate, taken), then the node
// totals (inflow + lateral - outflow) and the lake books (what the channels
// bring less what leaves, what overland flow brought, less what settled).
void chan_sed_contam_fluxes(model& m, int con, double a);

// Gives `grams` (>= 0) back to the attached phase of channel position `p`
// for constituent `con`: the part of the partitioning's uptake that the
// node's water could not pay. The repartitioning credits the attached total
// with the whole uptake; only what the water paid may stay there. The
// node's total (which holds the attached mass only, between the
// partitioning and the routing's write-back) drops by `grams` and its
// sorbed concentrations in proportion, so the attached flux and the final
// attached mass follow. False (nothing changed) when the node has no
// sediment-bound arrays.
bool chan_sorbed_refund(model& m, int con, int p, double grams);

// The same for lake `lake`: the part of the lake partitioning's uptake that
// the lake's water could not pay goes back to its attached total
// (lake_tot_mass) and its sorbed concentrations in proportion.
bool lake_sorbed_refund(model& m, int con, int lake, double grams);

// Decay over `x` seconds of constituent `con`: every routed node's
// V x C x k x x into chan_mass (V the smaller of its two flow areas times
// dx) and every lake's into lake_decay_mass.
void channel_decay(model& m, int con, double x);

// The mass the stream-aquifer exchange carries over `x` seconds into
// chan_gw_mass: with the water table, each grid-stream pair's exchange
// volume at the groundwater's concentration when it enters the stream and
// at the node's when it leaves; else qriv x dx x x at the node's.
void channel_gw_exchange(model& m, int con, double x);

// The mass lake seepage carried since the last exchange into lake_gw_mass:
// each inundated cell's seepage volume at the groundwater's concentration
// when it enters the lake and at the lake's when it leaves. The volumes
// are left for the caller to clear.
void lake_gw_exchange(model& m, int con);
