#include "output/constituent_summary.h"

#include <algorithm>
#include <string>

#include "core/text_format.h"
#include "output/mass_totals.h"
#include "output/output_access.h"
#include "quality/nsm.h"
#include "run/model.h"

namespace {

constexpr double uptake_floor = 1e-16;

// One balance line: the format's single number, never inf or nan.
std::string line(const char* fmt, double v) { return format_text(fmt, printable(v)); }

// (in - out) / in x 100, 0 when in is at or below the floor.
double error_above(double in, double out, double floor) {
  const double e = in > floor ? (in - out) / in * 100.0 : 0.0;
  return printable(e);
}

void store(checked_array<double>& a, int i, double v) {
  if (i >= 1 && i <= a.count()) a[i] = v;
}

// A signed exchange: a gain when above `floor`, a loss of its magnitude
// otherwise.
void add_signed(double v, double floor, double& in, double& out) {
  if (v > floor)
    in += v;
  else
    out -= v;
}

struct summary_context {
  model& m;
  std::string text;
  void add(const std::string& s) { text += s; }
};

// What a constituent is, and which of its terms the switches bring in.
struct constituent_view {
  int i = 0;
  int type = 1;
  bool contaminant = false;  // type 1 with contaminants
  bool nutrient = false;     // type 2 with the nutrient sub-model
  bool soil_nutrient = false;  // type 2 or 3 with the nutrient sub-model
  double t(const checked_array<double>& a) const { return constituent_total(a, i); }
};

constituent_view view_of(const model& m, int i) {
  constituent_view v;
  v.i = i;
  v.type = constituent_type_of(m, i);
  v.contaminant = v.type == 1 && m.contam_on;
  v.nutrient = v.type == 2 && m.nutrients;
  v.soil_nutrient = (v.type == 2 || v.type == 3) && m.nutrients;
  return v;
}

// The nutrient sub-model's index of constituent i (its position less the
// first nutrient position), -1 outside the nutrient block.
int nsm_index(const model& m, int i) {
  return m.first_nsm_contam >= 1 && i >= m.first_nsm_contam ? i - m.first_nsm_contam : -1;
}

std::string water_name(const model& m, int i) {
  std::string name;
  nsm_constituent_name(name, nsm_index(m, i), 0);
  return name;
}

std::string contaminant_name(const model& m, int i) { return value_at(m.contam_names, i); }

// What the soil gives up to the surface water and the plants: the uptake
// plus the exchange with the surface water out of the soil less the
// exchange into it.
double soil_uptake(const constituent_view& c, const model& m) {
  return c.t(m.SOIL_UPTAKE_MASS) + c.t(m.SOIL_EXCH_OUT_MASS) - c.t(m.SOIL_EXCH_IN_MASS);
}

// ---------------------------------------------------------------------------
// Soil

void soil_block(summary_context& s, const constituent_view& c) {
  model& m = s.m;
  // The initial soil mass is the undissolved mass the set-up placed in the
  // soil column.
  const double init = c.t(m.OV_LAND_MASS_INIT);
  const double final_mass = c.t(m.SOIL_MASS_FINAL);
  const double uptake = soil_uptake(c, m);
  const double decay = c.t(m.SOIL_DECAY_MASS);
  double in = init + c.t(m.SOIL_INFIL_MASS) + c.t(m.SOIL_GW_IN_MASS);
  double out = final_mass + c.t(m.SOIL_LEACH_MASS);
  if (m.water_table_on) out += c.t(m.SOIL_EXFIL_MASS);
  if (c.contaminant || c.soil_nutrient) out += uptake + decay;
  if (m.sediment_contam) add_signed(c.t(m.SOIL_SED_MASS), 0.0, in, out);
  const double error = error_above(in, out, 1e-6);
  store(m.SOIL_MASS_ERROR, c.i, error);

  std::string name = contaminant_name(m, c.i);
  if (c.type == 2 || c.type == 3) nsm_constituent_name(name, nsm_index(m, c.i), 1);
  s.add("\n \n");
  s.add(format_text("Soil Constituent Transport Summary for %s \n", name.c_str()));
  s.add("\n");
  s.add(line("Initial Mass in Soil Column   %14.2lf \n", init));
  s.add(line("Final Mass in Soil Column     %14.2lf \n \n", final_mass));
  s.add(line("Mass added by infiltration    %14.2lf \n", c.t(m.SOIL_INFIL_MASS)));
  s.add(line("Mass seepage up from GW       %14.2lf \n \n", c.t(m.SOIL_GW_IN_MASS)));
  if (c.contaminant) {
    s.add(line("Uptake from soil              %14.2lf \n", uptake));
    s.add(line("Soil decay mass               %14.2lf \n", decay));
  }
  if (c.soil_nutrient) {
    s.add(line("Uptake from soil (NSM)        %14.2lf \n", uptake));
    s.add(line("NSM decay mass               %14.2lf \n", decay));
  }
  if (m.water_table_on) s.add(line("Exfiltration mass loss        %14.2lf \n", c.t(m.SOIL_EXFIL_MASS)));
  s.add(line("Mass seepage down to GW       %14.2lf \n \n", c.t(m.SOIL_LEACH_MASS)));
  if (m.sediment_contam) s.add(line("Sediment eroded(-)/deposited  %14.2lf \n \n", c.t(m.SOIL_SED_MASS)));
  s.add(line("Soil mass balance error       %14.4lf \n", error));
  if (m.soil_static_conc)
    s.add("When using static soil concentrations, mass balance errors represent implied additions to soil top "
          "layer \n");
  s.add("\n");
}

// ---------------------------------------------------------------------------
// Overland

// The nutrient sub-model computes no reactions: nothing is gained or lost
// to its kinetics over land.
constexpr double ov_nsm_gained = 0.0;
constexpr double ov_nsm_lost = 0.0;

void overland_block(summary_context& s, const constituent_view& c) {
  model& m = s.m;
  const bool explicit_chan = m.chan_explicit_on != 0;
  const bool uptake_on = c.contaminant || c.nutrient;
  double in = c.t(m.OV_MASS_INIT) + c.t(m.OV_POINT_MASS) + c.t(m.OV_PRECIP_MASS);
  if (m.water_table_on) in += c.t(m.OV_EXFIL_MASS);
  double out = c.t(m.OV_INFIL_MASS) + c.t(m.OV_MASS_FINAL);
  if (uptake_on) add_signed(c.t(m.OV_UPTAKE_MASS), uptake_floor, in, out);
  if (!explicit_chan) out += c.t(m.OV_MASS_OUT);
  if (c.contaminant) out += c.t(m.OV_MASS_DECAY);
  if (explicit_chan) out += c.t(m.OV_QLAT_MASS);
  if (m.lakes_on) out += ov_run_lake_flux(m, c.i);
  if (c.nutrient) {
    out += ov_nsm_lost;
    in += ov_nsm_gained;
  }
  if (m.sediment_contam) add_signed(c.t(m.OV_SED_SOURCE_MASS), 0.0, in, out);
  const double error = error_above(in, out, 1e-16);
  store(m.OV_MASS_ERROR, c.i, error);
  if (c.type == 3) return;

  s.add("\n\n");
  if (c.type == 2)
    s.add(format_text("Overland Constituent Transport Summary for %s \n", water_name(m, c.i).c_str()));
  else
    s.add(format_text("Overland Constituent Transport Summary for Constituent %5d (%s)\n", c.i,
                      contaminant_name(m, c.i).c_str()));
  s.add("Amounts are total for simulations in (Kg) \n \n");
  s.add(line("Initial Dissolved mass on ov  %14.2lf \n", c.t(m.OV_MASS_INIT)));
  s.add(line("Final Dissolved mass on ov    %14.2lf \n", c.t(m.OV_MASS_FINAL)));
  s.add("\n");
  if (!m.soil_con_trans) {
    s.add(line("Initial undissolved mass      %14.2lf \n", c.t(m.OV_LAND_MASS_INIT)));
    s.add(line("Final undissolved mass        %14.2lf \n", c.t(m.OV_LAND_MASS_FINAL)));
    s.add("\n");
  }
  s.add(line("Point source mass gain        %14.2lf \n", c.t(m.OV_POINT_MASS)));
  if (m.water_table_on) s.add(line("Exfiltration mass gain        %14.2lf \n", c.t(m.OV_EXFIL_MASS)));
  s.add(line("Precipitation mass gain       %14.2lf \n", c.t(m.OV_PRECIP_MASS)));
  if (uptake_on) s.add(line("Uptake from soil              %14.2lf \n", c.t(m.OV_UPTAKE_MASS)));
  if (m.sediment_contam) s.add(line("Sediment source               %14.2lf \n", c.t(m.OV_SED_SOURCE_MASS)));
  s.add("\n");
  s.add(line("Mass loss to infiltration     %14.2lf \n", c.t(m.OV_INFIL_MASS)));
  if (explicit_chan) s.add(line("Mass loss to stream           %14.2lf \n", c.t(m.OV_QLAT_MASS)));
  s.add(line("Outlet mass flux              %14.2lf \n", c.t(m.OV_MASS_OUT)));
  if (c.contaminant) s.add(line("Mass decay loss on overland   %14.2lf \n", c.t(m.OV_MASS_DECAY)));
  if (c.nutrient) {
    s.add(line("Mass gained from NSM kinetics   %14.4lf \n", ov_nsm_gained));
    s.add(line("Mass lost to NSM kinetics       %14.4lf \n", ov_nsm_lost));
  }
  if (m.lakes_on) s.add(line("Lateral flow to lake          %14.2lf \n", ov_run_lake_flux(m, c.i)));
  s.add("\n");
  if (m.sediment_contam) {
    s.add(line("Attached to susp sediments    %14.2lf \n", ov_attached_mass(m, c.i)));
    s.add(line(explicit_chan ? "Attached entering streams     %14.2lf \n" : "Attached exiting watershed    %14.2lf \n",
               c.t(m.OV_SED_CONTAM_OUT)));
    if (m.lakes_on && m.chan_con_trans) s.add(line("Attached entering lakes       %14.2lf \n", c.t(m.OV_LAKE_SED_CONTAM_MASS)));
  }
  s.add("\n");
  s.add(line("Contam mass balance error       %14.4lf percent \n", error));
}

// ---------------------------------------------------------------------------
// Channels and lakes

// The lakes' sorbed mass, its own books: what the cells' and the channels'
// sediment brought (net of what the lakes gave back), the exchange with
// the dissolved mass (the release to it, negated), what settled with the
// lakes' sediment and what the lakes' suspended sediment holds at the end.
// The lakes start with none.
void lake_attached_block(summary_context& s, const constituent_view& c) {
  model& m = s.m;
  mass_balance b;
  b.add_signed(c.t(m.OV_LAKE_SED_CONTAM_MASS));
  b.add_signed(c.t(m.CHAN_LAKE_SED_CONTAM_MASS));
  b.add_signed(-c.t(m.LAKE_SED_CONTAM_SOURCE_MASS));
  b.out += c.t(m.LAKE_SETTLED_SORBED_MASS) + c.t(m.LAKE_ATTACHED_MASS_FINAL);
  s.add("Attached\n");
  s.add(line("Attached from overland        %14.2lf \n", c.t(m.OV_LAKE_SED_CONTAM_MASS)));
  s.add(line("Attached from channels        %14.2lf \n", c.t(m.CHAN_LAKE_SED_CONTAM_MASS)));
  s.add(line("Exchange with dissolved       %14.2lf \n", -c.t(m.LAKE_SED_CONTAM_SOURCE_MASS)));
  s.add(line("Settled with sediment         %14.2lf \n", c.t(m.LAKE_SETTLED_SORBED_MASS)));
  s.add(line("Final attached in lakes       %14.2lf \n \n", c.t(m.LAKE_ATTACHED_MASS_FINAL)));
  s.add(line("Attached mass balance error     %14.4lf percent \n \n", error_above(b.in, b.out, 1e-16)));
}

void lake_block(summary_context& s, const constituent_view& c) {
  model& m = s.m;
  const bool seepage = !m.lake_seep_cell_volume.empty();
  // What the land gave the lakes is signed: a lake whose water runs out
  // over its cells gives the land its mass.
  double in = c.t(m.LAKE_MASS_INIT) + c.t(m.LAKE_CHAN_INFLOW_MASS) + c.t(m.LAKE_POINT_MASS) +
              c.t(m.LAKE_PRECIP_MASS) + c.t(m.LAKE_EXCHANGE_MASS);
  if (seepage) in += c.t(m.LAKE_GW_MASS);
  double out = c.t(m.LAKE_CHAN_OUTFLOW_MASS) + c.t(m.LAKE_MASS_FINAL);
  if (c.contaminant) out += c.t(m.LAKE_DECAY_MASS);
  add_signed(c.t(m.LAKE_OV_INFLOW_MASS), 0.0, in, out);
  // The release from the lake's sediment-bound mass (negative: what the
  // sediment took up).
  if (m.sediment_contam) add_signed(c.t(m.LAKE_SED_CONTAM_SOURCE_MASS), 0.0, in, out);
  const double error = error_above(in, out, 1e-16);
  const long number = c.i;
  s.add("\n \n");
  s.add(format_text("Lake Contaminant Transport Summary for Constituent %5ld \n", number));
  s.add("Amounts are total for simulations in (Kg) \n \n");
  s.add(line("Initial Mass in Lakes         %14.2lf \n", c.t(m.LAKE_MASS_INIT)));
  s.add(line("Final Mass in Lakes           %14.2lf \n \n", c.t(m.LAKE_MASS_FINAL)));
  s.add(line("Mass gain from overland       %14.2lf \n", c.t(m.LAKE_OV_INFLOW_MASS)));
  s.add(line("Mass channel trib inflow      %14.2lf \n", c.t(m.LAKE_CHAN_INFLOW_MASS)));
  s.add(line("Mass lake outlet flow         %14.2lf \n", c.t(m.LAKE_CHAN_OUTFLOW_MASS)));
  s.add(line("Lake chan exchange mass       %14.2lf \n", c.t(m.LAKE_EXCHANGE_MASS)));
  s.add(line("Point source mass gain        %14.2lf \n", c.t(m.LAKE_POINT_MASS)));
  s.add(line("Groundwater mass gain/loss    %14.2lf \n \n", c.t(m.LAKE_GW_MASS)));
  s.add(line("Precip mass flux              %14.2lf \n", c.t(m.LAKE_PRECIP_MASS)));
  s.add(line("Mass decay loss               %14.2lf \n \n", c.t(m.LAKE_DECAY_MASS)));
  if (m.sediment_contam) s.add(line("Exchange with attached        %14.2lf \n \n", c.t(m.LAKE_SED_CONTAM_SOURCE_MASS)));
  s.add(line("Contam mass balance error       %14.4lf percent \n \n", error));
  if (m.sediment_contam) lake_attached_block(s, c);
  if (c.i > m.lake_mass.rows() || c.i > m.lake_conc.rows()) return;
  const int lakes = std::min({m.num_lakes, m.lake_mass.cols(), m.lake_conc.cols()});
  for (int l = 1; l <= lakes; ++l) {
    const long k = l;
    s.add(format_text("Final Mass in lake %ld = %14.2lf \n", k, printable(m.lake_mass[c.i][l] / 1000.0)));
    s.add(format_text("Final Conc in lake %ld = %14.2lf \n \n", k, printable(m.lake_conc[c.i][l])));
  }
}

void channel_block(summary_context& s, const constituent_view& c) {
  model& m = s.m;
  double in = c.t(m.CHAN_POINT_MASS) + c.t(m.CHAN_MASS_INIT) + c.t(m.CHAN_QLAT_MASS) + c.t(m.CHAN_GW_MASS);
  double out = c.t(m.CHAN_MASS_OUT) + c.t(m.CHAN_MASS_FINAL) + c.t(m.CHAN_POINT_LOSS);
  if (m.lakes_on) {
    in += c.t(m.LAKE_CHAN_OUTFLOW_MASS);
    out += c.t(m.LAKE_CHAN_INFLOW_MASS) + c.t(m.LAKE_EXCHANGE_MASS);
  }
  if (c.contaminant) out += c.t(m.CHAN_MASS_DECAY);
  if (c.nutrient) {
    in += c.t(m.CHAN_NSM_SOURCE_MASS);
    out += c.t(m.CHAN_NSM_SINK_MASS);
    if (m.lakes_on) {
      in += c.t(m.LAKE_NSM_SOURCE_MASS);
      out += c.t(m.LAKE_NSM_SINK_MASS);
    }
  }
  if (m.sediment_contam) add_signed(c.t(m.CHAN_SED_SOURCE_MASS), 0.0, in, out);
  const double error = error_above(in, out, 1e-16);

  s.add("\n \n");
  if (c.type == 1)
    s.add(format_text("Channel Contaminant Transport Summary for Contaminant %5d \n", c.i));
  else if (c.type == 2)
    s.add(format_text("Channel Contaminant Transport Summary for %s \n", water_name(m, c.i).c_str()));
  s.add("Amounts are total for simulations in (Kg) \n \n");
  s.add("Dissolved\n");
  s.add(line("Initial Mass in Channels      %14.2lf \n", c.t(m.CHAN_MASS_INIT)));
  s.add(line("Final Mass in Channels        %14.2lf \n \n", c.t(m.CHAN_MASS_FINAL)));
  s.add(line("Mass gain from overland       %14.2lf \n", c.t(m.CHAN_QLAT_MASS)));
  s.add(line("Point source mass gain        %14.2lf \n", c.t(m.CHAN_POINT_MASS)));
  if (!m.point_withdrawn_vol.empty()) s.add(line("Point source mass loss        %14.2lf \n", c.t(m.CHAN_POINT_LOSS)));
  if (m.lakes_on) s.add(line("Flux from lake                %14.2lf \n", c.t(m.LAKE_CHAN_OUTFLOW_MASS)));
  if (m.stream_loss_on) s.add(line("Groundwater mass gain/loss    %14.2lf \n \n", c.t(m.CHAN_GW_MASS)));
  s.add(line("Outlet mass flux              %14.2lf \n", c.t(m.CHAN_MASS_OUT)));
  if (c.contaminant) s.add(line("Mass decay loss               %14.2lf \n", c.t(m.CHAN_MASS_DECAY)));
  if (c.nutrient) {
    s.add(line("Mass gained from NSM kinetics   %14.6lf \n", c.t(m.CHAN_NSM_SOURCE_MASS)));
    s.add(line("Mass lost to NSM kinetics       %14.6lf \n", c.t(m.CHAN_NSM_SINK_MASS)));
  }
  if (m.lakes_on) {
    s.add(line("Flux to lake                  %14.2lf \n", c.t(m.LAKE_CHAN_INFLOW_MASS)));
    s.add(line("Exchange with lake            %14.2lf \n", c.t(m.LAKE_EXCHANGE_MASS)));
  }
  if (m.sediment_contam) s.add(line("Exchange with sediment        %14.2lf \n", c.t(m.CHAN_SED_SOURCE_MASS)));
  s.add("\n");
  s.add(line("Dissolved mass balance error       %14.4lf percent \n", error));
  s.add("\n");
  s.add("Attached\n");
  if (m.sediment_contam) {
    s.add(line("Lateral flow into channels    %14.2lf \n", c.t(m.OV_SED_CONTAM_OUT)));
    s.add(line("Final suspended               %14.2lf \n", c.t(m.CHAN_ATTACHED_MASS_FINAL)));
    s.add(line("Exchange with dissolved       %14.2lf \n", -c.t(m.CHAN_SED_SOURCE_MASS)));
    s.add(line("Exiting outlet                %14.2lf \n", c.t(m.CHAN_ATTACHED_MASS_OUT)));
    if (!m.point_withdrawn_vol.empty())
      s.add(line("Taken by withdrawals          %14.2lf \n", c.t(m.CHAN_ATTACHED_POINT_LOSS)));
    // The channels' sorbed mass starts at none: what the land's sediment
    // brought and the exchange with the dissolved mass (signed) are in;
    // what remains, what left through the outlet, what the withdrawals took
    // and what the channels gave the lakes (net) are out.
    mass_balance b;
    b.add_signed(c.t(m.OV_SED_CONTAM_OUT));
    b.add_signed(-c.t(m.CHAN_SED_SOURCE_MASS));
    b.out += c.t(m.CHAN_ATTACHED_MASS_FINAL) + c.t(m.CHAN_ATTACHED_MASS_OUT);
    if (!m.point_withdrawn_vol.empty()) b.out += c.t(m.CHAN_ATTACHED_POINT_LOSS);
    if (m.lakes_on) {
      s.add(line("Attached entering lakes       %14.2lf \n", c.t(m.CHAN_LAKE_SED_CONTAM_MASS)));
      b.add_signed(-c.t(m.CHAN_LAKE_SED_CONTAM_MASS));
    }
    s.add(line("Attached mass balance error     %14.4lf percent \n", error_above(b.in, b.out, 1e-16)));
  }
  s.add("\n");
  if (m.lakes_on) lake_block(s, c);
}

// ---------------------------------------------------------------------------
// Watershed

// The nutrient sub-model's net gain over land (no reactions: none).
constexpr double ov_nsm_net = ov_nsm_gained - ov_nsm_lost;

void watershed_block(summary_context& s, const constituent_view& c, double& nsm_net) {
  model& m = s.m;
  const int i = c.i;
  double in = c.t(m.GLOBAL_MASS_INIT) + c.t(m.GLOBAL_POINT_SOURCE) + c.t(m.OV_PRECIP_MASS) + c.t(m.GLOBAL_PRECIP_MASS);
  double leaving = 0.0;  // added to GLOBAL_MASS_OUT below
  double out = c.t(m.GLOBAL_MASS_FINAL);
  if (c.contaminant) out += c.t(m.GLOBAL_MASS_DECAY);
  if (c.nutrient) {
    in += ov_nsm_gained;
    out += ov_nsm_lost;
    nsm_net += ov_nsm_net;
    if (m.chan_con_trans) {
      in += c.t(m.GLOBAL_NSM_SOURCE_MASS);
      out += c.t(m.GLOBAL_NSM_SINK_MASS);
      nsm_net += c.t(m.GLOBAL_NSM_SOURCE_MASS) - c.t(m.GLOBAL_NSM_SINK_MASS);
    }
  }
  const double gw = c.t(m.GLOBAL_GW_MASS);
  if (m.chan_explicit_on && (m.water_table_on || m.stream_loss_on)) {
    if (gw > 0.0)
      in += gw;
    else
      leaving -= gw;
  }
  // A water species' soil side is the nutrient pools, whose books are
  // their own (the soil rows at this list position are a pool's): what the
  // pools released came in, what went into the soil left. The seepage up
  // from the groundwater its line shows counts as for any constituent (the
  // pools move no mass between layers: it stays 0).
  const bool fed = m.soil_con_trans && c.nutrient;
  if (fed) {
    in += c.t(m.OV_UPTAKE_MASS) + c.t(m.SOIL_GW_IN_MASS);
    leaving += c.t(m.OV_INFIL_MASS);
  } else if (m.soil_con_trans) {
    in += c.t(m.SOIL_GW_IN_MASS);
    // What the soil column loses to the groundwater and to the plants
    // leaves the watershed's books as the infiltration does without it.
    leaving += c.t(m.SOIL_LEACH_MASS) + c.t(m.SOIL_UPTAKE_MASS);
  } else {
    if (m.water_table_on) in += c.t(m.OV_EXFIL_MASS);
    leaving += c.t(m.OV_INFIL_MASS);
  }
  store(m.GLOBAL_MASS_OUT, i, c.t(m.GLOBAL_MASS_OUT) + leaving);
  const double mass_out = c.t(m.GLOBAL_MASS_OUT);
  out += mass_out;
  const double error = error_above(in, out, 0.0);
  store(m.GLOBAL_MASS_CON_ERROR, i, error);

  s.add("\n \n");
  if (c.type == 1)
    s.add(format_text("Contaminant Transport Global Summary for Contaminant %5d \n", i));
  else if (c.type == 2)
    s.add(format_text("Contaminant Transport Global Summary for %s \n", water_name(m, i).c_str()));
  s.add("Amounts are total for simulations in (Kg) \n \n");
  s.add(line("Total initial mass            %14.2lf \n", c.t(m.GLOBAL_MASS_INIT)));
  s.add(line("Total final Mass              %14.2lf \n \n", c.t(m.GLOBAL_MASS_FINAL)));
  s.add(line("Point source inputs           %14.2lf\n", c.t(m.GLOBAL_POINT_SOURCE)));
  s.add(line("Precipitation inputs          %14.2lf \n", c.t(m.OV_PRECIP_MASS) + c.t(m.GLOBAL_PRECIP_MASS)));
  s.add(line("Flux from GW to streams       %14.2lf \n", gw));
  if (fed) s.add(line("Uptake from soil (NSM)        %14.2lf \n", c.t(m.OV_UPTAKE_MASS)));
  if (m.soil_con_trans) s.add(line("Soil mass in from groundwater %14.2lf \n \n", c.t(m.SOIL_GW_IN_MASS)));
  s.add(line("Total mass out of system      %14.2lf \n \n", mass_out));
  if (c.contaminant) s.add(line("Mass decay loss               %14.2lf \n", c.t(m.GLOBAL_MASS_DECAY)));
  if (c.nutrient) s.add(line("NSM gain/loss                 %14.2lf \n", nsm_net));
  s.add("\n");
  s.add(line("Contam mass balance error       %14.4lf percent \n", error));
}

// The nutrient sub-model's total rates of change over the run, from its
// record (0 when the set is gone).
void nutrient_rates(summary_context& s) {
  const nsm_set* set = s.m.nsm.get();
  const double in = set != nullptr ? set->total_dmdt_in : 0.0;
  const double out = set != nullptr ? set->total_dmdt_out : 0.0;
  s.add("NSM dm/dt Summary\n");
  s.add(line("  Total dm/dt in:  %14.4lf\n", in));
  s.add(line("  Total dm/dt out: %14.4lf\n\n", out));
}

}  // namespace

std::string constituent_summaries(model& m) {
  summary_context s{m, {}};
  if (m.num_contam < 1) return s.text;
  const auto each = [&](auto&& f) {
    for (int i = 1; i <= m.num_contam; ++i) f(view_of(m, i));
  };
  if (m.soil_con_trans) {
    s.add("Soil Contaminant Transport Summary \n \n");
    each([&](const constituent_view& c) { soil_block(s, c); });
  }
  if (m.ov_con_trans) {
    s.add("\n\n *************   Overland Transport Summaries   **************** \n\n");
    each([&](const constituent_view& c) { overland_block(s, c); });
  }
  if (m.chan_con_trans) {
    s.add("\n\n *************   Channel Transport Summaries   **************** \n\n");
    each([&](const constituent_view& c) { channel_block(s, c); });
  }
  if (m.any_con_trans) {
    s.add("\n\n *************   Global Transport Summaries   **************** \n\n");
    // The nutrient net gain runs on over the species, never reset.
    double nsm_net = 0.0;
    each([&](const constituent_view& c) { watershed_block(s, c, nsm_net); });
  }
  if (m.nutrients) nutrient_rates(s);
  return s.text;
}
