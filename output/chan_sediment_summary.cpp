/*
 * Builds the sand and wash-load mass balances of the channels and prints them, with the lakes'
 * deposits and suspended sediment, as one text block. One flag selects the whole run or the
 * current event: it picks the set of books and the starting volumes, while the final volumes come
 * from the model as it stands at the call. The text function first has the balance computed, then
 * reads the same books again for the per-class and per-lake lines. Index 0 of the books holds the
 * wash load and the sediment classes start at 1, so sand sums skip 0.
 */
#include "output/chan_sediment_summary.h"

#include <algorithm>
#include <cstddef>

#include "core/text_format.h"
#include "output/mass_totals.h"
#include "output/output_access.h"
#include "quality/chan_sediment.h"
#include "run/model.h"

namespace {

// A class past the end of the sand flags counts as not sand, so a short or empty list yields no
// sand instead of a read out of range. Only the upper end is checked; callers pass k from 1.
bool sand_class(const model& m, int k) { return k < static_cast<int>(m.sand.size()) && m.sand[static_cast<std::size_t>(k)] == 1; }

// Sand laid into lake l's bed, over the run or since the event's start.
double lake_bed_sand(const model& m, int l, bool event) {
  // The deposit accumulates over the run, so an event's share is the difference: 12.5 m3 now and
  // 10.0 m3 at the event's start give 2.5 m3.
  return node_value(m.lake_depo_vol, l, 0) - (event ? value_at(m.event_lake_depo_init, l) : 0.0);
}

// Sand classes of the net overland inflow of lake l.
double lake_boundary_sand(const model& m, const chan_sediment_books& b, int l) {
  double sum = 0.0;
  // Starts at 1 because column 0 is the wash load, which the summary reports on its own line.
  for (int k = 1; k <= b.from_overland.cols(); ++k)
    if (sand_class(m, k)) sum += node_value(b.from_overland, l, k);
  return sum;
}

// Adds column 0, the wash load, over the lakes, which are numbered from 1.
double lake_sum(const model& m, const block_2d<double>& a) {
  double sum = 0.0;
  for (int l = 1; l <= m.num_lakes; ++l) sum += node_value(a, l, 0);
  return sum;
}

// The format must hold exactly one floating-point conversion, since a single double is passed to
// it.
std::string volume_line(const char* format, double v) { return format_text(format, printable(v)); }

}  // namespace

// Call it while the model still holds the end state of the run or event, because the final volumes
// are read from the live channels and not from the books.
chan_sediment_balance channel_sediment_balance(const model& m, bool event) {
  const chan_sediment_books& b = event ? m.chan_sed_event : m.chan_sed_run;
  // Every term starts at 0, so without lakes the lake terms drop out of the sums below and need no
  // separate formula.
  chan_sediment_balance s;
  // The bed's sand counts as the sand classes count it: a run whose
  // classes are all fine routes none of it and holds none at the end.
  s.sand_init = event ? m.event_chan_sand_init : (m.sed.num_sand_classes > 0 ? m.chan_sand_init_total : 0.0);
  for (int k = 1; k < static_cast<int>(b.inflow.size()); ++k)
    if (sand_class(m, k)) s.sand_in += b.inflow[static_cast<std::size_t>(k)];
  s.sand_outlet = b.sand_outlet;
  s.sand_final = channel_sand_volume(m);
  s.wash_init = event ? m.event_wash_init : 0.0;
  s.wash_in = value_at(b.inflow, 0);
  s.wash_outlet = b.wash_outlet;
  s.wash_withdrawn = b.wash_withdrawn;
  s.wash_final = channel_wash_volume(m);
  if (m.lakes_on) {
    // Sand given to lakes is measured by what their beds gained, whereas the wash load uses the
    // booked exchange in both directions.
    for (int l = 1; l <= m.num_lakes; ++l) s.sand_to_lakes += lake_bed_sand(m, l, event);
    s.wash_to_lakes = lake_sum(m, b.chan_to_lake);
    s.wash_from_lakes = lake_sum(m, b.lake_to_chan);
  }
  const double sand_in = s.sand_init + s.sand_in;
  const double sand_out = s.sand_outlet + s.sand_final + s.sand_to_lakes;
  const double wash_in = s.wash_init + s.wash_in + s.wash_from_lakes;
  const double wash_out = s.wash_outlet + s.wash_final + s.wash_to_lakes + s.wash_withdrawn;
  // With 10 m3 initial and 90 m3 inflow, and 60 m3 discharged, 30 m3 left and 5 m3 in lakes, 100
  // came in and 95 is found: an error of 5 percent.
  s.sand_error = balance_error(sand_in, sand_out);
  s.wash_error = balance_error(wash_in, wash_out);
  // Taken from the summed volumes, not from the mean of the two errors: sand 100 in and 95 out
  // with wash load 300 in and 300 out gives 5 of 400, or 1.25 percent. A sand shortage and an
  // equal wash-load surplus cancel here, so read it beside the separate errors.
  s.overall_error = balance_error(sand_in + wash_in, sand_out + wash_out);
  return s;
}

std::string chan_sediment_summary(const model& m, bool event) {
  const chan_sediment_books& b = event ? m.chan_sed_event : m.chan_sed_run;
  const chan_sediment_balance s = channel_sediment_balance(m, event);
  const bool lakes = m.lakes_on != 0;
  std::string t = "Channel sediment routing mass quantities\n";
  if (event) t += "Quanties are this Event \n";
  // Lists fine classes as well as sand, so these lines can add up to more than the sand inflow
  // printed below.
  for (int k = 1; k <= m.sed.num_sed_classes; ++k)
    t += event ? format_text("Total sediment %d transported into channels this event: %10.2lf m3\n", k,
                             printable(value_at(b.inflow, k)))
               : format_text("Total sediment %d transported into channels: %16.8lf m3\n", k,
                             printable(value_at(b.inflow, k)));
  t += "\n";
  t += volume_line("Initial volume of sand in channels:        %16.8lf m3\n", s.sand_init);
  t += volume_line(event ? "Event sand to chan from overland:          %16.8lf m3\n"
                         : "Total sand to chan from overland:          %16.8lf m3\n",
                   s.sand_in);
  if (lakes)
    t += volume_line(event ? "Event sand from chan to lakes:             %16.8lf m3\n"
                           : "Total sand from chan to lakes:             %16.8lf m3\n",
                     s.sand_to_lakes);
  t += volume_line(event ? "Event sand outlet discharge:               %16.8lf m3\n"
                         : "Total sand outlet discharge:               %16.8lf m3\n",
                   s.sand_outlet);
  t += volume_line("Final sand in channels:                    %16.8lf m3\n", s.sand_final);
  t += "\n";
  // Shown for events only, because the run's balance sets this term to 0.
  if (event) t += volume_line("Initial wash load in suspension:           %16.8lf m3 \n", s.wash_init);
  t += volume_line(event ? "Event wash-load to chan from overland:     %16.8lf m3\n"
                         : "Total wash-load to chan from overland:     %16.8lf m3\n",
                   s.wash_in);
  if (lakes) {
    t += volume_line(event ? "Event wash-load from chan to lakes :       %16.8lf m3\n"
                           : "Total wash-load from chan to lakes :       %16.8lf m3\n",
                     s.wash_to_lakes);
    t += volume_line(event ? "Event wash-load from lake to chan:         %16.8lf m3\n"
                           : "Total wash-load from lake to chan:         %16.8lf m3\n",
                     s.wash_from_lakes);
  }
  t += volume_line(event ? "Event wash-load outlet discharge:          %16.8lf m3\n"
                         : "Total wash-load outlet discharge:          %16.8lf m3\n",
                   s.wash_outlet);
  // Only the line depends on withdrawals being present; the balance adds the term in any case.
  if (!m.point_withdrawn_sed.empty())
    t += volume_line(event ? "Event wash-load taken by withdrawals:      %16.8lf m3\n"
                           : "Total wash-load taken by withdrawals:      %16.8lf m3\n",
                     s.wash_withdrawn);
  t += volume_line("Final wash-load remaining in suspension:   %16.8lf m3\n", s.wash_final);
  if (event) {
    t += "\n";
    // A rate taken directly from the model, which plays no part in the balance.
    t += volume_line("Maximum rate of wash-load discharge: %16.8lf cms\n", m.event_wash_peak);
    t += "\n Event channel sediment mass-balance:\n";
    t += volume_line("Mass conservation error for wash load:     %10.6lf percent\n", s.wash_error);
  } else {
    t += "\n Total channel sediment mass-balance:\n";
    t += volume_line("Mass conservation error for wash load:     %10.6f percent\n", s.wash_error);
  }
  t += volume_line("Mass conservation error for sand load:     %10.6lf percent\n", s.sand_error);
  t += volume_line("Overall channel sediment mass cons. error: %10.6lf percent\n", s.overall_error);
  // Everything below reads lake data, so a model without lakes ends here.
  if (!lakes) return t;

  // The lakes: all of them, then each one.
  const char* number = event ? "%16.8lf" : "%10.1lf";
  double from_ov = 0.0;
  double bed = 0.0;
  double boundary = 0.0;
  for (int l = 1; l <= m.num_lakes; ++l) {
    from_ov += node_value(b.from_overland, l, 0);
    bed += lake_bed_sand(m, l, event);
    boundary += lake_boundary_sand(m, b, l);
  }
  t += "\n";
  t += "Lake Summary \n";
  if (event) t += "Quanties are for this event \n";
  // The label is joined as plain text and only the number goes through the format, which has one
  // decimal for the run and eight for an event: 12.34 prints as 12.3 or 12.34000000.
  const auto lake_line = [&](const char* label, double v) {
    return std::string(label) + format_text(number, printable(v)) + " m3\n";
  };
  t += lake_line("Net wash-load into lakes from overland:                     ", from_ov);
  t += lake_line("Total wash-load settled in lakes:                           ", lake_sum(m, b.settled));
  // Same sum over the same lakes as the sand from channels to lakes above, so the two figures
  // agree apart from rounding.
  t += lake_line("Total sand-load from upstream channel settled in lake bed:  ", bed);
  t += lake_line("Total overland sand-load settled in lake boundaries:        ", boundary);
  t += "\n";
  for (int l = 1; l <= m.num_lakes; ++l) {
    t += format_text("Summary for lake %d \n", l);
    if (event) {
      t += "Quanties are for this event \n";
      t += volume_line("Initial vol of SS in lake:                  %16.8lf m3 \n", value_at(m.event_lake_ss_init, l));
      t += volume_line("Event vol of SS from lake to chan           %16.8lf m3 \n", node_value(b.lake_to_chan, l, 0));
      t += volume_line("Event vol of SS from chan to lake           %16.8lf m3 \n", node_value(b.chan_to_lake, l, 0));
      t += volume_line("Event net vol of SS from overland to lake   %16.8lf m3 \n", node_value(b.from_overland, l, 0));
      t += volume_line("Event vol of SS settled in lake             %16.8lf m3 \n", node_value(b.settled, l, 0));
    } else {
      t += "\n";
      t += volume_line("Total vol of SS from lake to chan           %16.8lf m3 \n", node_value(b.lake_to_chan, l, 0));
      t += volume_line("Total vol of SS from chan to lake           %16.8lf m3 \n", node_value(b.chan_to_lake, l, 0));
      t += volume_line("Total net vol of SS from overland to lake   %16.8lf m3 \n", node_value(b.from_overland, l, 0));
      t += volume_line("Total vol of SS settled in lake             %16.8lf m3 \n", node_value(b.settled, l, 0));
    }
    // Present state of the lake, read the same way for run and event, unlike the booked volumes
    // above it.
    t += volume_line("Total Suspended Sediment in lake            %16.8lf m3 \n", node_value(m.SS_vol_lake, l, 0));
    t += "\n";
    // One m3 is 1,000,000 cc, so a volume ratio of 0.000002 prints as 2 cc/m3.
    t += volume_line("Suspended Sediment Concentration              %16.8lf cc/m3\n",
                     node_value(m.SS_conc_vol_lake, l, 0) * 1000000.0);
    t += volume_line("Suspended Sediment Concentration              %16.8lf mg/L\n", node_value(m.SS_conc_lake, l, 0));
    t += "\n";
    t += volume_line(event ? "Event sand settled into lake bottom:        %16.8lf m3 \n"
                           : "Total sand settled into lake bottom:        %16.8lf m3 \n",
                     lake_bed_sand(m, l, event));
    // Uses the same helper as the lake totals, so the single lakes add up to the boundary figure
    // in the lake summary.
    t += volume_line(event ? "Event sand settled in lake boundary:        %16.8lf m3 \n"
                           : "Total sand settled in lake boundary:        %16.8lf m3 \n",
                     lake_boundary_sand(m, b, l));
  }
  return t;
}
