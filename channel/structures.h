// Hydraulic structures of the channel network: the element records the
// channel input file gives for structure links.
#pragma once

struct elevation_series;
struct model;
struct time_series;

// Structure element types, numbered as the STRUCTTYPE names.
enum struct_type : int {
  struct_weir = 1,
  struct_sag_weir = 2,
  struct_round_culvert = 3,
  struct_oval_culvert = 4,
  struct_rect_culvert = 5,
  struct_rating_curve = 6,
  struct_scheduled_release = 7,
  struct_rule_curve = 8,
};

// One structure element (element 0 exists and holds nothing).
struct struct_elem {
  int spare_int = 0;
  int type = 0;                    // struct_type
  double length = 0.0;             // LENGTH, CREST_LENGTH
  double up_invert = 0.0;          // UPINVERT, CREST_LOW_ELEV
  double down_invert = 0.0;        // DOWNINVERT
  double slope = 0.0;              // SLOPE
  double spare_real = 0.0;
  double forward_coeff = 0.0;      // INLET_DISCH_COEFF, DISCHARGE_COEFF_FORWARD
  double reverse_coeff = 0.0;      // REV_FLOW_DISCH_COEFF, DISCHARGE_COEFF_REVERSE
  double culvert_coeff = 0.0;      // computed by the culvert hydraulics
  bool culvert_calibrated = false; // culvert_coeff holds the element's calibrated value
  double width = 0.0;              // WIDTH, DIAMETER, A_VALUE, STEEP_SLOPE
  double height = 0.0;             // HEIGHT, B_VALUE, SHALLOW_SLOPE
  double crest_low_loc = 0.0;      // CREST_LOW_LOC
  double rough_coeff = 0.0;        // ROUGH_COEFF
  const elevation_series* elev_series = nullptr;  // RATING_CURVE, RULE_CURVE
  const time_series* release_series = nullptr;    // SCHEDULED_RELEASE
};

// The elements of one link: how many, the first and the last.
struct struct_link_index {
  int count = 0;
  int first = 0;
  int last = 0;
};

// The type of a STRUCTTYPE name (lower-cased; a name that begins with a type
// name is that type), or 0 for none.
int struct_type_of(const char* name);

// Flow over a weir element for the upstream stage a and the downstream
// stage b (m): m3/s, negative when b is the higher (the reverse
// coefficient then applies).
double weir_flow(const struct_elem& e, double a, double b);
// Flow over a sag weir: a crest of two slopes (steep s1 = width, shallow
// s2 = height) meeting at the crest's low point; the downstream stage sets
// only the direction.
double sag_weir_flow(const struct_elem& e, double a, double b);

// Refuses, at set-up, structure elements the hydraulics cannot evaluate: a
// weir or sag weir of length <= 0, a sag weir whose shallow slope is not
// above its steep slope, a culvert of width or rise <= 0 (the diameter of a
// round one), and a structure link without an upstream or a downstream
// link. The first one found is reported (message naming the link and the
// element, code 4000).
void check_structure_elements(model& m);

// Discharge of structure link `link` over a routing sub-step of dt_s
// seconds: the sum of its elements for the stages upstream and downstream,
// limited by the water either side can give, stored at nodes 1 and 2 of
// the link in qp. An element that fails reports its error and leaves qp of
// the link unchanged.
void structure_link_flow(model& m, int link, double dt_s);
