// Test helpers: a toolbox control record filled by hand, table by table.
#pragma once
#include <string>

#include "calibration/toolbox_control.h"
#include "tests/support/temp_dir.h"

// An empty record in estimation mode with every table holding its unused
// entry 0.
inline toolbox_control empty_control(const std::string& mode = "estimation") {
  toolbox_control c;
  c.PESTMODE = mode;
  c.groups.resize(1);
  c.params.resize(1);
  c.obs_groups.resize(1);
  c.obs.resize(1);
  c.priors.resize(1);
  return c;
}

// Appends a parameter and counts it by its transformation.
inline void add_param(toolbox_control& c, const std::string& name, const std::string& trans, double value,
                      const std::string& group = "g") {
  control_param p;
  p.PARNME = name;
  p.PARTRANS = trans;
  p.PARVAL1 = value;
  p.PARGP = group;
  c.params.push_back(p);
  c.NPAR = static_cast<int>(c.params.size()) - 1;
  if (trans == "fixed") {
    ++c.fixed_count;
  } else if (trans == "tied") {
    ++c.tied_count;
  } else {
    ++c.adjustable_count;
  }
}

inline void add_obs_group(toolbox_control& c, const std::string& name, double phi = 0.0) {
  c.obs_groups.push_back({name, phi});
  c.NOBSGP = static_cast<int>(c.obs_groups.size()) - 1;
}

inline void add_obs(toolbox_control& c, const std::string& name, double value, double sim, double weight,
                    const std::string& group) {
  control_obs o;
  o.OBSNME = name;
  o.OBSVAL = value;
  o.sim_current = sim;
  o.WEIGHT = weight;
  o.OBGNME = group;
  c.obs.push_back(o);
  c.NOBS = static_cast<int>(c.obs.size()) - 1;
}

inline void add_prior(toolbox_control& c, const std::string& label, double value, double weight,
                      const std::string& group) {
  prior_entry p;
  p.PILBL = label;
  p.PIVAL = value;
  p.WEIGHT = weight;
  p.OBGNME = group;
  c.priors.push_back(p);
  c.NPRIOR = static_cast<int>(c.priors.size()) - 1;
}

// prefix followed by the number, as observation names are made.
inline std::string numbered(const char* prefix, int i) {
  std::string name = prefix;
  name += std::to_string(i);
  return name;
}

// A 2 x 2 project of two minutes under 10 mm/h of rain ("tiny.prj", with
// its mask and elevation) in the working folder: a model run of a few
// milliseconds for the toolbox's cases.
inline void write_tiny_toolbox_project() {
  const std::string grid = "north: 60.0\nsouth: 0.0\neast: 60.0\nwest: 0.0\nrows: 2\ncols: 2\n";
  write_file("mask.asc", grid + "1 1\n1 1\n");
  write_file("elevation.asc", grid + "10.2 10.1\n10.1 10.0\n");
  write_file("tiny.prj",
             "WADROPROJECT\nWATERSHED_MASK mask.asc\nELEVATION elevation.asc\nSUMMARY tiny.sum\n"
             "OUTLET_HYDRO tiny.otl\nGRIDSIZE 30.0\nROWS 2\nCOLS 2\nTOT_TIME 2\nTIMESTEP 30.0\nHYD_FREQ 1\n"
             "MAP_FREQ 60\nOUTROW 2\nOUTCOL 2\nOUTSLOPE 0.01\nMANNING_N 0.05\nPRECIP_UNIF\nRAIN_INTENSITY 10.0\n"
             "RAIN_DURATION 1\nSTART_DATE 2004 7 15\nSTART_TIME 13 30\n");
}
