// Storm-drain pipe sections: the wetted geometry of a pipe element at a
// depth, and the critical and normal depths the ends of a superlink need.
// Section types: 1 circular, 2 fitted closed section, 3 rectangular.
#pragma once

// Top width, wetted perimeter and flow area of a section (m, m, m2).
struct pipe_section {
  double top_width = 0.0, perimeter = 0.0, area = 0.0;
};

// The section of type `type` with diameter (or height) d and width w at the
// depth y. A negative depth holds no water (a rectangle then reports its
// width as top width and perimeter); a depth at or above d is full.
pipe_section pipe_section_geom(double d, double y, double w, int type);

// Flow area the critical-depth iteration uses: the circular segment (type 1),
// w y (type 3), 0 for other types.
double crit_depth_geom(int type, double d, double w, double y);

// Critical depth for the flow q (m3/s) into `depth`. 0, or -1 after the
// message and the fatal code 4000 (non-convergence; type 2 has no critical
// depth). After a non-convergence the last iterate stays in `depth`.
int superlink_crit_calc(int type, double d, double w, double q, double& depth);

// Manning normal depth for the flow q, roughness n and bed slope `slope`
// into `depth`, as superlink_crit_calc. A circle's depth is at most its
// diameter (a flow above the pipe's largest conveyance gives the diameter);
// without a downhill slope no uniform flow exists and the depth is d.
int superlink_norm_calc(int type, double d, double w, double n, double q, double slope, double& depth);
