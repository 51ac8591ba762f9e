/*
 * Tests jacobiEigen on seeded random symmetric matrices and on a diagonal one. It tests
 * computePCA3 on edge cases and on small hand-made sets with known variances.
 */
#include "services/db/pca.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace mt::db {
namespace {

// Fills the upper triangle and mirrors it, so the matrix is symmetric, with entries in −10..10.
Matrix RandomSymmetric(std::mt19937& rng, size_t d) {
  std::uniform_real_distribution<double> u(-10, 10);
  Matrix m(d, std::vector<double>(d));
  for (size_t i = 0; i < d; ++i) {
    for (size_t j = i; j < d; ++j) m[i][j] = m[j][i] = u(rng);
  }
  return m;
}

TEST(JacobiEigen, DecomposesRandomSymmetricMatrices) {
  std::mt19937 rng(7);
  // Seed 7 makes the matrices the same on each run. Size 6 appears three times, giving three
  // different matrices from one generator.
  for (size_t d : {1u, 2u, 3u, 6u, 6u, 6u, 10u}) {
    const Matrix a = RandomSymmetric(rng, d);
    const EigenResult e = jacobiEigen(a);
    ASSERT_EQ(e.Values.size(), d);
    ASSERT_EQ(e.Vectors.size(), d);
    for (size_t i = 0; i < d; ++i) {
      for (size_t j = 0; j < d; ++j) {
        double av = 0, vtv = 0;
        for (size_t k = 0; k < d; ++k) {
          // Checks A·V = V·Λ column by column, and that V is orthonormal.
          av += a[i][k] * e.Vectors[k][j];
          vtv += e.Vectors[k][i] * e.Vectors[k][j];
        }
        EXPECT_NEAR(av, e.Vectors[i][j] * e.Values[j], 1e-9) << "AV = VΛ, d=" << d;
        EXPECT_NEAR(vtv, i == j ? 1.0 : 0.0, 1e-12) << "VᵀV = I, d=" << d;
      }
    }
  }
}

TEST(JacobiEigen, DiagonalMatrixNeedsNoRotation) {
  // The off-diagonal sum is 0, so the loop stops before any rotation: the values stay in diagonal
  // order, unsorted, and V stays the identity.
  const EigenResult e = jacobiEigen({{3, 0, 0}, {0, -1, 0}, {0, 0, 2}});
  EXPECT_EQ(e.Values, (std::vector<double>{3, -1, 2}));
  EXPECT_EQ(e.Vectors, (Matrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
}

using Positions = std::vector<std::array<float, 3>>;

TEST(ComputePCA3, SmallInputs) {
  EXPECT_TRUE(computePCA3({}).empty());
  // A single vector centres to zero, so every axis has no spread.
  EXPECT_EQ(computePCA3({{0.3f, -0.2f, 0.5f, 0.1f, 0.9f, 0.4f}}), (Positions{{0, 0, 0}}));
  // No common dimension: every vector at the centre.
  EXPECT_EQ(computePCA3({{}, {1, 2}}), (Positions{{0, 0, 0}, {0, 0, 0}}));
  // Identical vectors: no spread on any axis.
  EXPECT_EQ(computePCA3({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}), (Positions(3, {0, 0, 0})));
}

TEST(ComputePCA3, TwoPointsLieAtTheEndsOfTheFirstAxis) {
  // The difference of the two points spans the only direction of variance. The other axes are
  // expected to have no usable spread and come out as 0.
  const Positions p = computePCA3({{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {0.6f, -0.2f, 0.3f, 0.0f, 0.5f, 0.9f}});
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0][0] * p[1][0], -1.0f);  // one at -1, one at +1
  for (const auto& q : p) {
    EXPECT_EQ(q[1], 0.0f);
    EXPECT_EQ(q[2], 0.0f);
  }
}

TEST(ComputePCA3, AxesFollowTheLargestVariance) {
  // Uncorrelated components with variances 4.5, 1, 50 and 0; the shortest
  // vector sets the dimension to 4. Axes: component 2, then 0, then 1.
  const Positions p = computePCA3({{0, 1, 10, 5}, {0, 1, -10, 5, 99}, {3, -1, 0, 5}, {-3, -1, 0, 5}});
  EXPECT_EQ(p, (Positions{{1, 0, 1}, {-1, 0, 1}, {0, 1, -1}, {0, -1, -1}}));
}

TEST(ComputePCA3, FewerThanThreeDimensionsLeaveTheRestAtZero) {
  // Two dimensions: the third axis is 0, the second has spread.
  const Positions p = computePCA3({{0, 0}, {1, 0.5f}, {2, -0.5f}});
  for (const auto& q : p) EXPECT_EQ(q[2], 0.0f);
  EXPECT_NE(p[1][1], 0.0f);
}

}  // namespace
}  // namespace mt::db
