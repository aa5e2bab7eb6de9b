// The check that no store of water, constituent or sediment stands below
// zero, for the warning lists of the event and run summaries. A balance that
// closes says nothing of a store driven below zero: it books the shortfall as
// storage, so a summary that printed a closed balance and no warning over it
// would hide water or mass the run made.
#pragma once
#include <string>
#include <vector>

struct model;

// One warning text per kind of store (per constituent and per sediment class
// where the store has them) that holds less than nothing beyond round-off,
// in a fixed order: channel lakes, overland lakes, overland cells, channel
// nodes, storm drains, soil water, aquifer, snow, constituent masses,
// sediment volumes. Each names the store, where its lowest value is (lake,
// cell, link and node, constituent, class) and that value with its unit;
// for stores of many places it tells how many are below zero. Only the
// stores of the processes the run has on are looked at; an array that does
// not cover its places is read as far as it goes. The model is not changed.
std::vector<std::string> negative_store_warnings(const model& m);
