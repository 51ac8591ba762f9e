/*
 * Implements the three-axis projection. computePCA3 centres the vectors over their shortest common
 * length and forms the covariance matrix divided by n. It diagonalises that matrix with
 * jacobiEigen, orders the components by eigenvalue, projects onto the top three and rescales each
 * axis to -1..1. jacobiEigen rotates a copy of the matrix and applies every rotation to v, which
 * starts as the identity. The columns of v end as the eigenvectors and the diagonal of the copy as
 * the eigenvalues.
 */
#include "services/db/pca.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace mt::db {

EigenResult jacobiEigen(const Matrix& m) {
  const size_t d = m.size();
  Matrix a = m;
  Matrix v(d, std::vector<double>(d, 0.0));
  for (size_t i = 0; i < d; ++i) v[i][i] = 1.0;

  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0;
    for (size_t p = 0; p < d; ++p) {
      for (size_t q = p + 1; q < d; ++q) off += std::abs(a[p][q]);
    }
    if (off < 1e-12) break;
    for (size_t p = 0; p < d; ++p) {
      for (size_t q = p + 1; q < d; ++q) {
        // Entries already near zero are skipped, which also keeps theta from dividing by a tiny
        // value.
        if (std::abs(a[p][q]) < 1e-18) continue;
        // t is the smaller-magnitude root of t² + 2θt − 1 = 0, the tangent of the angle that
        // zeroes a[p][q]. When θ is 0 it is 1, a 45-degree turn.
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        double t = 1;
        if (theta != 0) t = (theta > 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1);
        const double s = t * c;
        // Columns p and q, then rows p and q, are rotated, so the copy stays symmetric after each
        // step.
        for (size_t k = 0; k < d; ++k) {
          const double kp = a[k][p], kq = a[k][q];
          a[k][p] = c * kp - s * kq;
          a[k][q] = c * kq + s * kp;
        }
        for (size_t k = 0; k < d; ++k) {
          const double pk = a[p][k], qk = a[q][k];
          a[p][k] = c * pk - s * qk;
          a[q][k] = c * qk + s * pk;
        }
        // The same column rotation on v keeps v's columns matched to the diagonal.
        for (size_t k = 0; k < d; ++k) {
          const double kp = v[k][p], kq = v[k][q];
          v[k][p] = c * kp - s * kq;
          v[k][q] = c * kq + s * kp;
        }
      }
    }
  }

  EigenResult out;
  out.Values.resize(d);
  for (size_t i = 0; i < d; ++i) out.Values[i] = a[i][i];
  out.Vectors = std::move(v);
  return out;
}

std::vector<std::array<float, 3>> computePCA3(const std::vector<std::vector<float>>& vectors) {
  const size_t n = vectors.size();
  std::vector<std::array<float, 3>> out(n, std::array<float, 3>{0, 0, 0});
  if (n == 0) return out;
  size_t d = vectors[0].size();
  // Components beyond the shortest vector are ignored.
  for (const auto& vec : vectors) d = std::min(d, vec.size());
  if (d == 0) return out;

  std::vector<double> mean(d, 0.0);
  for (const auto& vec : vectors) {
    for (size_t i = 0; i < d; ++i) mean[i] += vec[i];
  }
  for (auto& m : mean) m /= static_cast<double>(n);
  std::vector<std::vector<double>> centred(n, std::vector<double>(d));
  for (size_t r = 0; r < n; ++r) {
    for (size_t i = 0; i < d; ++i) centred[r][i] = vectors[r][i] - mean[i];
  }

  Matrix cov(d, std::vector<double>(d, 0.0));
  for (const auto& x : centred) {
    for (size_t i = 0; i < d; ++i) {
      for (size_t j = 0; j < d; ++j) cov[i][j] += x[i] * x[j];
    }
  }
  for (auto& row : cov) {
    // Divides by n, not n − 1; the scaling below removes the factor anyway.
    for (auto& c : row) c /= static_cast<double>(n);
  }

  const EigenResult eig = jacobiEigen(cov);
  // Largest eigenvalue first by pairwise exchange; ties keep the lower index.
  std::vector<size_t> order(d);
  for (size_t i = 0; i < d; ++i) order[i] = i;
  for (size_t i = 0; i < d; ++i) {
    for (size_t j = i + 1; j < d; ++j) {
      if (eig.Values[order[j]] > eig.Values[order[i]]) std::swap(order[i], order[j]);
    }
  }

  std::vector<std::array<double, 3>> proj(n, std::array<double, 3>{0, 0, 0});
  // With fewer than three dimensions, the remaining axes stay 0.
  for (size_t axis = 0; axis < 3 && axis < d; ++axis) {
    const size_t col = order[axis];
    for (size_t r = 0; r < n; ++r) {
      double dot = 0;
      for (size_t i = 0; i < d; ++i) dot += centred[r][i] * eig.Vectors[i][col];
      proj[r][axis] = dot;
    }
  }

  for (size_t axis = 0; axis < 3; ++axis) {
    // proj[0] exists because n > 0 here.
    double lo = proj[0][axis], hi = proj[0][axis];
    for (const auto& p : proj) {
      lo = std::min(lo, p[axis]);
      hi = std::max(hi, p[axis]);
    }
    const double range = hi - lo;
    for (size_t r = 0; r < n; ++r) {
      // Maps lo to −1 and hi to +1: projections −2, 0, 6 have range 8 and give −1, −0.5, 1.
      out[r][axis] = range > 1e-12 ? static_cast<float>((proj[r][axis] - lo) / range * 2 - 1) : 0.0f;
    }
  }
  return out;
}

}  // namespace mt::db
