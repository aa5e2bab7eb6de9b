// The tridiagonal solver of the soil columns and the groundwater line
// sweeps.
#pragma once
#include <span>

// Solves rows first..last of a tridiagonal system by the Thomas algorithm,
// without pivoting: row i reads lower[i] x[i-1] + diag[i] x[i] +
// upper[i] x[i+1] = rhs[i] (lower[first] and upper[last] are not read). The
// solution replaces rhs and diag is overwritten. The matrix must not need
// pivoting (diagonally dominant rows do not). Returns false, changing
// nothing, when a vector has no element `last` or last < first.
bool tridiag_solve(int first, int last, std::span<const double> upper, std::span<double> diag,
                   std::span<const double> lower, std::span<double> rhs);
