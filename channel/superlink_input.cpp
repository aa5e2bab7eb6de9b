#include "channel/superlink_input.h"
// The superlink network parser is not built yet: a run passes through it
// unchanged. The outlets of the network are tied to their channel nodes.

#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "run/messages.h"
#include "run/model.h"

int read_superlink_input(file_object& /*network*/, file_object& /*grid_pipe*/, model& /*m*/) { return 0; }
int structure_cell(const model& /*m*/, int /*link*/, int /*node*/) { return 0; }

namespace {

// Inlet type of a superjunction that discharges into a channel node.
constexpr int outfall_to_channel = 999;

// The superjunction and superlink output lists name parts of the network.
bool superlink_lists_fit(const model& m) {
  const auto fits = [](int entries, const std::vector<int>& list, int most, const char* part, const std::string& file) {
    for (int k = 1; k <= entries && k < static_cast<int>(list.size()); ++k) {
      const int id = list[static_cast<std::size_t>(k)];
      if (id > most) {
        raise_own_message(format_text("Entry %d of file %s names %s %d; the superlink network has %d, exiting\n", k,
                                      file.c_str(), part, id, most));
        return false;
      }
    }
    return true;
  };
  return fits(m.num_sjunc_outputs, m.sjunc, m.num_superjunctions, "superjunction", m.superlink_junc_location) &&
         fits(m.num_sl_outputs, m.sl_link, m.num_superlinks, "superlink", m.superlink_node_location);
}

}  // namespace

void link_superlink_outlets(model& m) {
  const int junctions = m.num_superjunctions;
  if (!alloc_1d_int(m.superlink_chan_con_node, junctions, "superlink_chan_con_node") && junctions > 0) return;
  if (!alloc_1d_int(m.superlink_chan_con_link, junctions, "superlink_chan_con_link") && junctions > 0) return;
  if (!superlink_lists_fit(m)) return;
  const int typed = m.inlet_type.empty() ? 0 : m.inlet_type.cols();
  for (int j = 1; j <= junctions && j <= typed; ++j) {
    if (m.inlet_type[0][j] != outfall_to_channel) continue;
    const auto i = static_cast<std::size_t>(j);
    const int link = i < m.superjunct_i.size() ? m.superjunct_i[i] : 0;
    const int node = i < m.superjunct_j.size() ? m.superjunct_j[i] : 0;
    if (link == 0 || node == 0) {
      std::string text;
      if (node == 0) text += format_text("Superlink outlet channel node not found, at superjunction %d\n", j);
      if (link == 0) text += format_text("Superlink outlet channel link not found, at superjunction %d\n", j);
      text += "Check your superlink input file to insure that superlink outlets\n";
      text += "terminate on stream arcs.\n";
      print_console(text);
      set_fatal_error(4000);
      return;
    }
    if (link < 0 || link > m.num_links || node < 0 || node > m.nx[static_cast<std::size_t>(link)]) {
      print_console(
          format_text("Superlink outlet at superjunction %d discharges into link %d, node %d, which is not a "
                      "node of the channel network.\n",
                      j, link, node));
      set_fatal_error(4000);
      return;
    }
    m.superlink_chan_con_link[i] = link;
    m.superlink_chan_con_node[i] = node;
  }
}
