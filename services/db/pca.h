// The projection of vectors to three dimensions behind the explore maps of
// the sample, track and MIDI libraries: principal components of the
// vectors' covariance, found by cyclic Jacobi rotations. Our own code, so
// that the order and signs of the axes, and with them every map, come out
// the same on every machine.
#pragma once

#include <array>
#include <vector>

namespace mt::db {

using Matrix = std::vector<std::vector<double>>;

struct EigenResult {
  Matrix Vectors;              // one eigenvector per column
  std::vector<double> Values;  // in the order of the columns
};

// Eigenvalues and eigenvectors of a symmetric square matrix: at most 100
// sweeps of rotations over the pairs p < q in order, ending early once the
// off-diagonal magnitudes sum below 1e-12.
EigenResult jacobiEigen(const Matrix& a);

// One position per vector, in input order: the centred vectors (over the
// length of the shortest one) projected on the three components of largest
// variance, each axis scaled to -1..1 on its own. An axis without spread,
// or missing because the vectors are shorter than three, is 0.
std::vector<std::array<float, 3>> computePCA3(const std::vector<std::vector<float>>& vectors);

}  // namespace mt::db
