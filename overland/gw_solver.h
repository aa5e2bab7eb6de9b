// The saturated groundwater solver: the unconfined aquifer's water table
// over one groundwater interval (five-point finite differences, Picard
// iteration on the transmissivity, line successive over-relaxation), and the
// wells that pump from it.
#pragma once
#include <span>

struct model;

// Advances elevgw over `seconds`; returns the net volume (m3) the source
// terms put into the aquifer (+ in), the soil columns' re-layout water and
// the water the head floor made included. The run's arrays must have been
// sized by prepare_groundwater. Errors (code 4000) go through the error
// record. Books gw_pumping, gw_leakage and gw_head_bdy_flux, accumulates
// gw_flux of the fixed-head cells and sets gw_relayout_water.
double solve_groundwater(model& m, double seconds);

// Writes every active well's rate at `time` (Julian days) into gw_well_rate,
// m/s over the cell.
void set_well_rates(model& m, double time);

// Refuses, at start-up, groundwater settings the solver cannot work with
// (a relaxation coefficient outside (0, 2), a sweep tolerance GW_LSOR_CON
// outside [1e-10, 0.001] m): message, code 4000 left standing as a fatal
// error. Needs only the cards.
void check_groundwater_inputs(model& m);

// One five-point system on the grid of cell numbers, for gw_line_sor. Per
// cell (1-based): the coefficients toward the four neighbours, the diagonal
// and the right side; the heads are updated in place.
struct gw_line_system {
  std::span<double> head;
  std::span<const double> above, below, left, right, diag, rhs;
  std::span<const int> mask;  // numbered bordered mask of rows x cols (input/grid_map.h)
  int rows = 0;
  int cols = 0;
  // Tridiagonal work of one line: max(rows, cols) + 1 entries or more.
  std::span<double> upper, line_diag, lower, line_rhs;
  // The volume rule (both empty: the head rule alone). Per cell: the part of
  // the right side the sources give (m/s, + leaving the aquifer; the rest is
  // the storage term), and the area (m2) of a solved cell, 0 for a held one.
  std::span<const double> sink;
  std::span<const double> area;
};

// The system of m's coefficients, heads and mask over its grid, with its
// line work rows and the volume rule's sources and areas: what a sweep of
// the groundwater step solves.
gw_line_system line_system_of(model& m);

inline constexpr int gw_sor_max_sweeps = 10000;
inline constexpr double gw_sor_volume_share = 1e-6;  // of the volume the system moves: the unbalanced volume allowed
inline constexpr int gw_sor_stall_sweeps = 100;      // sweeps without a smaller unbalanced volume that end them
inline constexpr int gw_sor_not_converged = -1;  // gw_line_sor's result after max_sweeps sweeps
inline constexpr int gw_sor_bad_system = -2;     // work vectors too short for a line

// Line successive over-relaxation: whole sweeps (direction 1: each grid row
// is a line, otherwise each grid column; order 2 takes the lines last to
// first, otherwise first to last), each line solved directly and the heads
// moved by `relax` times the change, until a sweep's largest change is below
// `tolerance` and, with the volume rule, the volume the heads leave
// unbalanced (the sum over the solved cells of |right side - system x heads|
// times the area) is no more than gw_sor_volume_share of the volume the
// system moves (the sources, the storage change and what crosses into held
// cells, summed over the solved cells without sign) or at the rounding of
// its terms. Sweeps that meet the head tolerance but make the unbalanced
// volume no smaller for gw_sor_stall_sweeps sweeps have reached the heads'
// rounding and end; so does the last sweep allowed when it meets the head
// tolerance. Returns the number of sweeps, or one of the two failures above
// (it prints nothing: the caller names the failure).
int gw_line_sor(const gw_line_system& s, double relax, double tolerance, int order, int direction,
                int max_sweeps = gw_sor_max_sweeps);
