#include "tests/depurple/window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <stdexcept>

#include "depurple/chroma.h"
#include "depurple/depurple.h"
#include "tests/models/test_engine.h"
#include "tests/support/settings.h"

namespace qoa_deblur::test {
namespace {

// A chroma sample lies in a fringe where the fringe moved it by this much, in levels.
constexpr double kFringeLevels = 2;
// What the module must take away of the chroma error in the fringes. The network takes 54 % here;
// its card in models/README.md says what it takes on photographs that it never saw.
constexpr double kLeastFringeReduction = 0.45;
// Of a frame without fringes, in dB over all its bytes; the network gives 55.9, in half precision
// as in single, since it aims where the module's truncation gives every luma pixel back.
constexpr double kLeastCleanPsnr = 52;
// The most that one luma pixel or chroma byte of the clean frame may move, in levels: Cr comes back
// one level low, and the purple flower keeps its colour.
constexpr double kMostCleanChange = 3;

std::string fixture(const char* name) { return std::string(DEPURPLE_FIXTURES "/") + name; }

// The picture stacks the luma over the chroma, as NV12 lies in memory.
Frame read_frame(const char* name) {
  const cv::Mat planes = cv::imread(fixture(name), cv::IMREAD_GRAYSCALE);
  if (planes.empty() || planes.rows % 3 != 0)
    throw std::runtime_error("no fixture " + fixture(name));
  const int rows = planes.rows / 3 * 2;
  return {planes.rowRange(0, rows).clone(), planes.rowRange(rows, planes.rows).clone().reshape(2)};
}

cv::Mat read_network_output(cv::Size size) {
  cv::Mat values(size, CV_32FC2);
  std::ifstream file(fixture("window-network.f32"), std::ios::binary);
  file.read(values.ptr<char>(), static_cast<std::streamsize>(values.total() * values.elemSize()));
  if (!file || file.peek() != EOF) throw std::runtime_error("the network's output does not fit");
  return values;
}

// The distance in the chroma plane, per sample.
cv::Mat chroma_error(const cv::Mat& uv, const cv::Mat& truth) {
  cv::Mat a, b, error;
  uv.convertTo(a, CV_32F);
  truth.convertTo(b, CV_32F);
  cv::Mat difference = a - b;
  cv::Mat channels[2];
  cv::split(difference, channels);
  cv::magnitude(channels[0], channels[1], error);
  return error;
}

double psnr(const Frame& a, const Frame& b) {
  const double squares = std::pow(cv::norm(a.y, b.y), 2) + std::pow(cv::norm(a.uv, b.uv), 2);
  const double mse = squares / static_cast<double>(a.y.total() + 2 * a.uv.total());
  return 10 * std::log10(255.0 * 255.0 / mse);
}

double largest_change(const Frame& a, const Frame& b) {
  return std::max(cv::norm(a.y, b.y, cv::NORM_INF), cv::norm(a.uv, b.uv, cv::NORM_INF));
}

// The module's result for `frame`, called as a host calls it.
Frame corrected(const Frame& frame, vexa::RuntimeType runtime) {
  const Frame result = {frame.y.clone(), frame.uv.clone()};
  qohdr::QoImageBuffer record = {
      qohdr::QoImageBuffer::kNv12,
      result.y.cols,
      result.y.rows,
      {static_cast<int>(result.y.step), static_cast<int>(result.uv.step)},
      {result.y.data, result.uv.data}};
  EXPECT_EQ(deblur_init(nullptr, {.runtime = runtime}), 0);
  EXPECT_TRUE(deblurProcess(&record, &record));
  deblur_release();
  return result;
}

void ExpectEngineGivesTheTrainingModelsOutput(vexa::RuntimeType runtime) {
  const Window& fixture = window();
  const models::Model model = models::depurple_gpu_downsample_4x_20210513();
  std::vector<float> input(models::ElementCount(model.input_shape()));
  std::vector<float> output(models::ElementCount(model.output_shape()));
  const cv::Size chroma = fixture.fringed.uv.size();
  cv::Mat first_patch(PatchConfig::patchHeight, PatchConfig::patchWidth, CV_32FC2, input.data());
  cv::Mat float_uv(chroma, CV_32FC2);
  toUVInputBuffer(fixture.fringed.uv, first_patch, float_uv);

  // Neutral weights would give back their input, which the trained ones move.
  ASSERT_GT(cv::norm(fixture.network, float_uv, cv::NORM_INF), 0.05);

  vexa::VexaEngine engine(models::test::TestEngineConfig(runtime));
  ASSERT_TRUE(model.LoadInto(engine).ok());
  ASSERT_TRUE(model.Run(engine, input, output).ok());
  const cv::Mat result(PatchConfig::patchHeight, PatchConfig::patchWidth, CV_32FC2, output.data());
  EXPECT_LE(cv::norm(result(cv::Rect({}, chroma)), fixture.network, cv::NORM_INF), 1e-2);
}

}  // namespace

const Window& window() {
  static const Window loaded = [] {
    Window w;
    w.clean = read_frame("window-clean.png");
    w.fringed = read_frame("window-fringed.png");
    w.network = read_network_output(w.fringed.uv.size());
    w.fringes = chroma_error(w.fringed.uv, w.clean.uv) >= kFringeLevels;
    return w;
  }();
  return loaded;
}

void ExpectTheTrainedNetworkWorks(vexa::RuntimeType runtime) {
  const qohdr::test::ScopedDeviceRoot device;
  ExpectEngineGivesTheTrainingModelsOutput(runtime);

  const Window& fixture = window();
  ASSERT_GT(cv::countNonZero(fixture.fringes), 100);
  const Frame fringed = corrected(fixture.fringed, runtime);
  const double before =
      cv::mean(chroma_error(fixture.fringed.uv, fixture.clean.uv), fixture.fringes)[0];
  const double after = cv::mean(chroma_error(fringed.uv, fixture.clean.uv), fixture.fringes)[0];
  EXPECT_LE(after, (1 - kLeastFringeReduction) * before) << "from " << before;

  const Frame clean = corrected(fixture.clean, runtime);
  EXPECT_GE(psnr(clean, fixture.clean), kLeastCleanPsnr);
  EXPECT_LE(largest_change(clean, fixture.clean), kMostCleanChange);
}

}  // namespace qoa_deblur::test
