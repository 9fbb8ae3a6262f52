/*
 * Brings the shared OpenclResource up before a test and releases it after, and makes matrices and
 * images to feed kernels. Inputs go from a cv::Mat through upload_as to a ClImage, and results
 * come back through to_mat() into matches. The comparison is done in doubles, so the two sides may
 * differ in depth.
 */
#include "tests/support/gpu_fixture.h"

#include "gpu/opencl_resource.h"

namespace qohdr::test {

void GpuTest::SetUp() {
  const HDRMetaData meta = {};
  // A failed assertion here makes gtest skip the test body, though TearDown still runs.
  ASSERT_TRUE(OpenclResource::instance().initialize(640, 480, &meta));
}

void GpuTest::TearDown() { OpenclResource::instance().release(); }

ClImage upload_as(const cv::Mat& m, int depth) {
  cv::Mat converted;
  m.convertTo(converted, depth);
  return ClImage(converted);
}

ClImage poisoned(cv::Size dims, int type) {
  ClImage image(dims, type);
  // Two bytes of 0xCD make about -23 as a half, which a kernel could plausibly write. 0xF5F5 makes
  // -24400.
  const uchar poison = image.depth() == kHalf ? 0xF5 : 0xCD;
  // The temporary mapping lives to the end of this statement, so the fill is over before the image
  // is returned.
  std::fill_n(MappedMat(image).data, image.size, poison);
  return image;
}

cv::Mat noise(cv::Size dims, int type, int seed, double low, double high) {
  cv::Mat m(dims, type);
  cv::RNG(seed).fill(m, cv::RNG::UNIFORM, low, high);
  return m;
}

cv::Mat table_of(int type, const std::function<double(int)>& entry) {
  cv::Mat1d entries(1, 256);
  for (int i = 0; i < 256; ++i) entries(i) = entry(i);
  cv::Mat table;
  // Entries are computed as doubles and rounded and saturated here: 300 becomes 255 in a CV_8U
  // table.
  entries.convertTo(table, type);
  return table;
}

::testing::AssertionResult matches(const cv::Mat& actual, const cv::Mat& expected,
                                   double tolerance) {
  if (actual.size() != expected.size() || actual.channels() != expected.channels()) {
    return ::testing::AssertionFailure()
           << actual.size() << " with " << actual.channels() << " channels, expected "
           << expected.size() << " with " << expected.channels();
  }
  cv::Mat1d got, wanted;
  // Channels become columns, so that one scan covers them all. With 3 channels, element x = 7 is
  // channel 1 of pixel column 2.
  actual.reshape(1).convertTo(got, CV_64F);
  expected.reshape(1).convertTo(wanted, CV_64F);
  cv::Point worst;
  // Fails on a NaN or an infinity and puts its position in `worst`. An error search alone could
  // pass over a NaN, since comparisons with it are false.
  if (cv::checkRange(got, true, &worst)) {
    double error = 0;
    cv::minMaxLoc(cv::Mat(cv::abs(got - wanted)), nullptr, &error, nullptr, &worst);
    if (error <= tolerance) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << got(worst) << " at element " << worst << " of "
                                       << got.size() << ", expected " << wanted(worst);
}

::testing::AssertionResult matches(const ClImage& actual, const cv::Mat& expected,
                                   double tolerance) {
  return matches(actual.to_mat(), expected, tolerance);
}

}  // namespace qohdr::test
