/*
 * Checks the small numeric helpers with values that can be worked out by hand: OpenCL work-group
 * sizes, matrix inversion and products, and the fit and bounding box of landmarks.
 */
#include <gmock/gmock.h>

#include "facecnn/detect/landmarks.h"
#include "facecnn/math/matrix.h"
#include "facecnn/opencl/launch.h"

namespace facecnn {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::Pointwise;

// Sizes round up to a power of two and stop at 1024. In two dimensions the expected 128 * 8 is
// again 1024, although 30 alone would round to 32.
static_assert(LocalSize1D(100) == 128 && LocalSize1D(5000) == 1024);
static_assert(LocalSize2D({100, 1, 30}) == std::array{128, 8});

TEST(Matrix, InvertsWithPivoting) {
  // The zero in the first position forces a row swap.
  const float matrix[] = {0, 2, 1, 1, 0, 9, 4, -3, 0};
  float inverse[9];
  float product[9];
  ASSERT_TRUE(InvertMatrixCopyF32(matrix, inverse, 3, 3));
  MatMulF32(matrix, 3, 3, inverse, 3, product);
  EXPECT_THAT(product, Pointwise(FloatNear(1e-6), {1, 0, 0, 0, 1, 0, 0, 0, 1}));

  float singular[] = {1, 2, 2, 4};
  // Refused because it is not square; the next one because its rows are multiples of each other.
  EXPECT_FALSE(InvertMatrixF32(singular, 1, 4));
  EXPECT_FALSE(InvertMatrixF32(singular, 2, 2));
}

TEST(Matrix, Products) {
  const int8_t a[] = {127, 127, 127};
  const int8_t b[] = {127, 1, 127, 2, 127, -4};
  int32_t wide[2];
  int16_t narrow[2];
  MatMulS8ToS32(a, 1, 3, b, 2, wide);
  // 3 * 127 * 127 = 48387 does not fit 16 bits and wraps.
  MatMulS8ToS16(a, 1, 3, b, 2, narrow);
  EXPECT_THAT(wide, ElementsAre(48387, -127));
  EXPECT_THAT(narrow, ElementsAre(48387 - 65536, -127));

  const float row[] = {1, 10};
  float matrix[] = {1, 2, 3, 4, 5, 6};
  float product[3];
  // The matrix is left transposed in place, so a caller cannot reuse it as it was.
  MatMulTransposeF32(row, 1, 2, matrix, 3, product);
  EXPECT_THAT(product, ElementsAre(41, 52, 63));
  EXPECT_THAT(matrix, ElementsAre(1, 4, 2, 5, 3, 6));
}

TEST(Landmarks, FitRecoversASimilarity) {
  const std::vector<Point> source{{0, 0}, {10, 2}, {3, 8}, {-4, 5}};
  std::vector<Point> target;
  for (const auto [x, y] : source) target.push_back({2 * x - 0.5f * y + 7, 0.5f * x + 2 * y - 3});
  // The target comes first, and the result maps source to target.
  const auto [a, b, tx, ty] = FitSimilarityTransform(target, source);
  EXPECT_THAT((std::array{a, b, tx, ty}), Pointwise(FloatNear(1e-4), {2.0f, 0.5f, 7.0f, -3.0f}));
  EXPECT_EQ(FitSimilarityTransform({}, {}).a, 0);
}

TEST(Landmarks, TheBoxHoldsAllPoints) {
  LandmarkRecord face{};
  face.points.fill({50, 60});
  face.points.front() = {10.9f, 90.5f};
  face.points.back() = {70.2f, -4.5f};
  // Coordinates are truncated towards zero, so -4.5 becomes -4.
  EXPECT_THAT(FaceBoxesFromLandmarks({&face, 1}), ElementsAre(FaceBox{10, -4, 70, 90}));
}

}  // namespace
}  // namespace facecnn
