// Bed sand of the channels: the transport capacity of each node by Yang's
// unit stream power equation, the class-by-class moves of bed sand within
// that capacity (node to node, into lakes, out at the outlet) and the bed
// change of erodible trapezoid links.
#pragma once

struct model;

// The terms of Yang's capacity at one node (SI units; ct in ppm by weight,
// capacity in m3/s of sand, negative for flow upstream).
struct yang_terms {
  double radius = 0.0;      // hydraulic radius R
  double u_star = 0.0;      // shear velocity
  double re_star = 0.0;     // grain Reynolds number
  double vc_over_w = 0.0;   // critical velocity over fall velocity (0 below Re* 1.2)
  double ct = 0.0;          // concentration
  double capacity = 0.0;
};

// Capacity for discharge q through a section of flow area a and wetted
// perimeter p on energy slope s (absolute), sand diameter in mm and
// kinematic viscosity nu (m2/s). A dry node passes area 0.
yang_terms yang_capacity(double q, double a, double p, double s, double diameter_mm, double nu);

// Flow area and perimeter of break-point node (node, link) at depth y from
// its table; both 0 when the node has no valid table.
void breakpoint_area_perimeter(const model& m, int link, int node, double y, double& area, double& perimeter);

// Thickness t of a sand deposit of volume vs over a reach dx on a trapezoid
// of bottom b and side slope z with bed porosity p: z t^2 + b t =
// vs / (dx (1 - p)); vs / (dx (1 - p) b) when z is at or below 1e-16, 0
// when neither gives a thickness.
double deposit_thickness(double vs, double dx, double porosity, double b, double z);

// Sizes the sand transport arrays and the sediment books once at set-up.
void size_chan_sand_arrays(model& m);

// One routing step of x seconds: capacities, sand moves, node totals and
// the new bed elevations (new_bel) of erodible trapezoid links.
void channel_sediment_transport(model& m, double x);
