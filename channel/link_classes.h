// How the channel steps read the network: the classes of a link's type
// word, the lake a link stands for and the channel position of a node.
#pragma once
#include "channel/routing_state.h"
#include "run/model.h"

inline bool lake_link(int type) { return (type & link_lake) != 0; }
inline bool structure_link(int type) { return (type & link_structure) != 0; }
// A lake link, or a channel link a lake has captured.
inline bool lake_like_link(int type) { return lake_link(type) || captured_channel_link(type); }

// Node `node` of link `link` as a channel position, node + link x nodes_dim.
inline int channel_position(const model& m, int node, int link) { return node + link * m.nodes_dim; }

// The lake a lake link or a captured link stands for; 0 for none, or for a
// link outside the network.
int lake_of_link(const model& m, int link);
