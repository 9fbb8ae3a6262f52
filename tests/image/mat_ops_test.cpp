/*
 * Checks elementwise arithmetic on matrices, where each operation picks a kernel by the depth of
 * its operands. Constant inputs make each expected result a single number. Destinations start with
 * a known value, which exposes elements left unwritten and serves as the starting sum where an
 * operation accumulates. Unsupported depths and unfit operands must be refused.
 */
#include "image/mat_ops.h"

#include <gtest/gtest.h>

#include "tests/support/gpu_fixture.h"
#include "tests/support/refusal.h"

namespace qohdr::test {
namespace {

// Seven columns and 21 elements do not divide into batches of 4, 8 or 16, so leftovers are covered
// too.
cv::Mat filled(int type, double value) { return cv::Mat(3, 7, type, cv::Scalar::all(value)); }

TEST(MatOps, ReachTheKernelOfEachDepth) {
  const struct {
    decltype(&myadd) operation;
    std::vector<int> depths;
    double result;  // of -12 and 4
  } cases[] = {{myadd, {CV_16S, CV_32S, CV_32F}, -8},
               {mysub, {CV_8S, CV_16S, CV_32S, CV_32F}, -16},
               {mymultiply, {CV_16S, CV_32S}, -48},
               {mydivide, {CV_32F}, -3}};
  for (const auto& c : cases) {
    for (int depth : c.depths) {
      cv::Mat dst = filled(depth, 1);
      c.operation(filled(depth, -12), filled(depth, 4), dst);
      EXPECT_TRUE(matches(dst, filled(depth, c.result), 0.01)) << depth;
    }
  }
  for (const auto& [narrow, wide] : {std::pair{CV_8S, CV_16S}, {CV_16S, CV_32S}}) {
    cv::Mat sum = filled(wide, 1), sums = filled(CV_MAKETYPE(wide, 2), 1);
    // The product is added to what the wider destination holds: 1 + (-12 * 4) = -47. In the
    // two-channel form one factor serves both channels.
    mymuladd(filled(narrow, -12), filled(narrow, 4), sum);
    mymuladd2(filled(CV_MAKETYPE(narrow, 2), -12), filled(narrow, 4), sums);
    EXPECT_TRUE(matches(sum, filled(wide, -47)));
    EXPECT_TRUE(matches(sums, filled(sums.type(), -47)));
  }
}

// A scale of 6 acts as 4, the power of two below it. Division rounds down, so -5 / 4 gives -2 and
// not -1; multiplication gives -20.
TEST(MatOps, ScaleByAPowerOfTwo) {
  for (int depth : {CV_16S, CV_32S}) {
    cv::Mat dst = filled(depth, 0);
    myscaledivide(filled(depth, -5), 6, dst);
    EXPECT_TRUE(matches(dst, filled(depth, -2)));
    myscalemul(filled(depth, -5), 6, dst);
    EXPECT_TRUE(matches(dst, filled(depth, -20)));
    myscaledivide(filled(depth, -5), 1, dst);
    EXPECT_TRUE(matches(dst, filled(depth, -5)));
  }
}

// Six pixels of two channels fill 12 of the 13 bytes, and the last keeps its 9. The values become
// 1.3 * 2 + 1 = 3.6, rounded to 4, and 401, saturated to 255.
TEST(MatOps, ConvertIntoABufferOfAnotherShape) {
  cv::Mat1b buffer(1, 13, 9);
  myconvert_to_8U(cv::Mat(2, 3, CV_32FC2, cv::Scalar(1.3, 200)), buffer, 2, 1);
  EXPECT_TRUE(
      matches(buffer, cv::Mat1b({1, 13}, {4, 255, 4, 255, 4, 255, 4, 255, 4, 255, 4, 255, 9})));
}

TEST(MatOps, RefuseOperandsThatDoNotFit) {
  cv::Mat shorts = filled(CV_16S, 1), bytes = filled(CV_8S, 1);
  expect_refusals({
      {"no kernel takes the depth 3", [&] { mydivide(shorts, shorts, shorts); }},
      {"no kernel takes the depth 1", [&] { myadd(bytes, bytes, bytes); }},
      {"src1.channels() == 2", [&] { mymuladd2(bytes, bytes, shorts); }},
      {"n > 0", [&] { myscalemul(shorts, -65534, shorts); }},
      {"dst.isContinuous() &&", [&] { myconvert_to_32F(bytes, shorts, 1, 0); }},
  });
}

}  // namespace
}  // namespace qohdr::test
