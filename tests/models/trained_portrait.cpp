/*
 * Runs the trained portrait network on reference pictures and compares its person probabilities
 * with stored ones. The pictures and values come from embedded files, cut up by
 * PortraitReferences(); PortraitProbability() prepares a picture, runs the network and thins its
 * output to the same grid, so that the two can be subtracted.
 */
#include "tests/models/trained_portrait.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "models/model.h"
#include "platform/embedded_file.h"
#include "tests/models/test_engine.h"

namespace models::test {

std::span<const platform::EmbeddedFile> PortraitReferenceFiles();

namespace {

constexpr int kSize = 184;
// The order matters: pictures must be turned to RGB before these are subtracted.
const cv::Scalar kMean(122.66, 110.39, 105.84);  // R, G, B
constexpr float kStdDev = 255;

std::string_view file(std::string_view name) {
  const platform::EmbeddedFile* found = platform::FindEmbeddedFile(PortraitReferenceFiles(), name);
  if (found != nullptr) return found->contents;
  // Records the failure and carries on with empty contents.
  ADD_FAILURE() << "no " << name;
  return {};
}

}  // namespace

std::vector<PortraitReference> PortraitReferences() {
  const std::string_view png = file("portrait_inputs.png");
  const std::string_view values = file("portrait_outputs.bin");
  cv::Mat strip =
      cv::imdecode(cv::Mat(1, static_cast<int>(png.size()), CV_8UC1, const_cast<char*>(png.data())),
                   cv::IMREAD_COLOR);
  cv::cvtColor(strip, strip, cv::COLOR_BGR2RGB);
  // The pictures stand side by side in one strip, each kSize wide.
  const int samples = kSize / kReferenceStep, count = strip.cols / kSize;
  EXPECT_EQ(values.size(), 2 * count * samples * samples * sizeof(float));
  const auto map = [&](int index) {
    // The file holds one map for each picture and then a second set in the same order. With three
    // pictures, picture 1 has maps 1 and 4.
    const auto* first = reinterpret_cast<const float*>(values.data()) + index * samples * samples;
    return cv::Mat(samples, samples, CV_32FC1, const_cast<float*>(first)).clone();
  };
  std::vector<PortraitReference> references;
  for (int i = 0; i < count; ++i) {
    references.push_back(
        {strip(cv::Rect(i * kSize, 0, kSize, kSize)).clone(), map(i), map(count + i)});
  }
  return references;
}

cv::Mat PortraitProbability(const cv::Mat& rgb, vexa::RuntimeType runtime) {
  const Model model = photo_net_b184_version1_20190506();
  vexa::VexaEngine engine(TestEngineConfig(runtime));
  EXPECT_TRUE(model.LoadInto(engine).ok());
  // Makes sure that the engine really uses the runtime asked for, as the references differ between
  // runtimes.
  EXPECT_TRUE(std::ranges::count(engine.GetRuntimeTypes(), runtime) == 1);

  cv::Mat input;
  rgb.convertTo(input, CV_32F);
  // Full red becomes (255 - 122.66) / 255, about 0.52.
  cv::subtract(input, kMean, input);
  input *= 1 / kStdDev;
  std::vector<float> output(kSize * kSize * 2, NAN);
  EXPECT_TRUE(model.Run(engine, {input.ptr<float>(), input.total() * 3}, output).ok());

  cv::Mat person;
  // The output interleaves two channels, and the second is the person.
  cv::extractChannel(cv::Mat(kSize, kSize, CV_32FC2, output.data()), person, 1);
  cv::Mat sampled(kSize / kReferenceStep, kSize / kReferenceStep, CV_32FC1);
  for (int y = 0; y < sampled.rows; ++y) {
    for (int x = 0; x < sampled.cols; ++x) {
      // Takes single values without averaging, one every kReferenceStep pixels.
      sampled.at<float>(y, x) = person.at<float>(y * kReferenceStep, x * kReferenceStep);
    }
  }
  return sampled;
}

void ExpectPortraitMatchesTraining(vexa::RuntimeType runtime, float tolerance) {
  const std::vector<PortraitReference> references = PortraitReferences();
  // Stops here on a wrong number, since with no references the loop would pass without comparing
  // anything.
  ASSERT_EQ(references.size(), 3u);
  for (size_t i = 0; i < references.size(); ++i) {
    SCOPED_TRACE(i);
    const cv::Mat expected =
        runtime == vexa::RT_OPENCL ? references[i].in_half : references[i].probability;
    const cv::Mat difference = cv::abs(PortraitProbability(references[i].rgb, runtime) - expected);
    double worst = 0;
    cv::minMaxLoc(difference, nullptr, &worst);
    EXPECT_LE(worst, tolerance);
    // Neither all person nor all background, so that a constant output would not pass.
    EXPECT_GT(cv::countNonZero(expected > 0.5f), expected.total() / 10);
    EXPECT_GT(cv::countNonZero(expected < 0.5f), expected.total() / 10);
  }
}

}  // namespace models::test
