#include "channel/channel_steps.h"
// Steps whose work is not built yet are empty: a run passes through them
// unchanged.

#include "core/errors.h"
#include "run/model.h"

void drain_network_step(model& /*m*/) {}
void olake_update_step(model& /*m*/) {}

// The network is read and set up, but nothing routes it yet: a project that
// routes its channels stops at its first channel step rather than run on
// without them.
void channel_routing_step(model& m) {
  if (!m.chan_explicit_on) return;
  raise_own_message(
      "Error: the project routes its channels (CHAN_EXPLIC), and this version of the program does not route "
      "channels yet.  Program terminated.\n");
}
void chan_point_source_step(model& /*m*/) {}
