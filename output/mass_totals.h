// Constituent masses and overland sediment volumes as the event and run
// summaries report them: the masses the run holds now (taken at an event's
// start and end and at the run's end), the in/out sums of the event
// balances, and the running sediment totals by particle class.
//
// Masses are kg (the steps keep grams; these divide by 1000), sediment
// volumes m3. Sums over cells run serially in cell order.
#pragma once
#include <string>

#include "core/arrays.h"

struct model;

// a[i] of a per-constituent total, 0 when the total has no entry i.
double constituent_total(const checked_array<double>& a, int i);
// The type of constituent i (1 when the list gives none).
int constituent_type_of(const model& m, int i);

// (in - out) / in x 100; 0 when in is at most 1e-16.
double balance_error(double in, double out);

// What a summary prints for v: v, or 0 when v is not a finite number (the
// step that met the NaN has printed its own line).
double printable(double v);

// Masses of constituent i held now, kg.
// Dissolved in the overland water of the cells outside (perennial) lakes.
double ov_dissolved_mass(const model& m, int i);
// The undissolved (soil) mass the overland exchange draws on when the soil
// layers carry no constituents.
double ov_undissolved_mass(const model& m, int i);
// Sorbed to the cells' suspended sediment (sediment-bound constituents).
double ov_attached_mass(const model& m, int i);
// In the soil constituent layers of every cell.
double soil_column_mass(const model& m, int i);

// Masses of constituent i in the channels and lakes now, kg.
// Dissolved in the routed links: concentration x flow area x node spacing
// over the nodes of every routed link.
double chan_dissolved_mass(const model& m, int i);
// Sorbed to the suspended sediment of the routed links' nodes: each node's
// attached store, its total (dissolved plus attached) less its dissolved
// mass.
double chan_attached_mass(const model& m, int i);
// Sorbed to the suspended sediment of node `node` of link `link`, g.
double node_attached_mass(const model& m, int i, int node, int link);
// Dissolved in the lakes.
double lake_dissolved_mass(const model& m, int i);
// Sorbed to the lakes' suspended sediment (each lake's total less its
// dissolved mass), settled with the lakes' sediment since the run began,
// and brought by the cells' sediment since the lakes' constituent step last
// took it in (sediment-bound constituents; 0 otherwise).
double lake_attached_mass(const model& m, int i);
double lake_settled_sorbed_mass(const model& m, int i);
double lake_sorbed_in_transit(const model& m, int i);
// Dissolved mass the cells have given the channel lakes (across the lakes'
// edges and with the cells the lakes took) that the lakes' constituent step
// has not yet taken in; 0 unless the lakes carry constituents.
double lake_ov_in_transit(const model& m, int i);
// The dissolved mass of constituent i the overland water gave the channel
// lakes, kg: in the event (what the lakes took in plus the change of what
// is on its way) and over the run (what they took in plus what is on its
// way now).
double ov_event_lake_flux(const model& m, int i);
double ov_run_lake_flux(const model& m, int i);

// The two sides of a balance, kg.
struct mass_balance {
  double in = 0.0;
  double out = 0.0;
  double error() const { return balance_error(in, out); }
  // A signed exchange: a gain when positive, a loss of its magnitude
  // otherwise.
  void add_signed(double v);
};

// The exfiltration loss of the soil books of constituent i in the event,
// kg: a contaminant's own; a nutrient pool's is that of the species the
// pool feeds (0 for a pool that feeds none).
double soil_event_exfil(const model& m, int i);

// The event balances of constituent i from its event totals: the soil
// column, and the dissolved mass in overland water.
mass_balance soil_event_balance(const model& m, int i);
mass_balance ov_event_balance(const model& m, int i);
// The dissolved mass in the channels and in the lakes.
mass_balance chan_event_balance(const model& m, int i);
mass_balance lake_event_balance(const model& m, int i);

// The event's initial masses (event start, after its totals are cleared)
// and final masses (event end), for every constituent.
void take_event_initial_masses(model& m);
void take_event_final_masses(model& m);
// The channel and lake masses at the event's start (the channel areas
// taken first); part of take_event_final_masses at its end.
void take_event_channel_masses(model& m);

// The first channel masses at start-up: every node of a routed link gets
// the mass of its initial concentration (0 where its area is at or below
// 1e-16); the channels' and lakes' masses, kg, become CHAN_MASS_INIT and
// LAKE_MASS_INIT and join GLOBAL_MASS_INIT.
void book_initial_channel_masses(model& m);

// The run's final masses at its end: with channel constituents
// LAKE_MASS_FINAL, CHAN_MASS_FINAL and CHAN_ATTACHED_MASS_FINAL, then
// OV_MASS_FINAL, OV_LAND_MASS_FINAL, SOIL_MASS_FINAL; GLOBAL_MASS_FINAL is
// their sum with the mass handed to the soil that the soil step has not yet
// taken.
void store_run_final_masses(model& m);

// Running totals of one particle class over the overland cells, m3.
struct class_sediment {
  double eroded = 0.0;      // taken from the soil (slot 1, printed positive)
  double deposited = 0.0;   // lying on the surface (slot 3)
  double suspended = 0.0;   // in suspension (slot 2)
  double outlet = 0.0;      // through the outlet (the outlet cell's slot 4)
  double superlinks = 0.0;  // into the storm drains in the event (with storm drains)
  double superlinks_run = 0.0;  // into the storm drains over the run (with storm drains)
  double channels = 0.0;    // into the channels (with channel sediment)
  double lakes = 0.0;       // net into the channel lakes (with channel sediment and lakes)
  double lake_settled = 0.0;  // settled in the lakes onto their cells' deposit (fine classes)
  double error = 0.0;       // percent of the eroded volume not found in the others
};
class_sediment overland_class_sediment(const model& m, int k);

// The summaries' first lines of class k: eroded, deposited, suspended, then
// into the channels and lakes when the channels route sediment, else
// through the outlet ("%16.8lf m3").
std::string class_sediment_lines(const model& m, int k, const class_sediment& s);
