// Fitting strong colours under white at 12 MP, beside the same arithmetic with its per-pixel steps
// written as whole-image OpenCV calls on one thread and only the luma's expansion and product on
// the device. "ratio" is our time over theirs; each side starts from the same fresh copy.
#include <cstdlib>
#include <opencv2/imgproc.hpp>

#include "bench/side_by_side.h"
#include "fusion/stages/colour_fit.h"
#include "gpu/opencl_resource.h"
#include "gpu/ops/arithmetic.h"
#include "gpu/ops/pyramid.h"
#include "image/smooth_ramp.h"

namespace qohdr::bench {
namespace {

// The rival gets one thread, and so does a device that is made of CPU cores.
[[maybe_unused]] const int kEqualTerms = setenv("POCL_MAX_PTHREAD_COUNT", "1", /*replace=*/0);

const cv::Size kFull(4000, 3000);

// A half-float luma and its chroma: with `coloured`, a deep red whose luma the fusion left too
// bright for it over the left half, else pale colours only.
struct Frame {
  explicit Frame(bool coloured) {
    cv::Mat level(kFull, CV_32F), uv(kFull / 2, CV_8UC2);
    cv::randu(level, 120, 200);
    cv::randu(uv, cv::Scalar::all(118), cv::Scalar::all(138));
    if (coloured) uv(cv::Rect(0, 0, uv.cols / 2, uv.rows)).setTo(cv::Scalar(106, 205));
    luma.create_16f_copy_mat(level);
    chroma.create_copy_mat(uv);
  }
  ClImage luma, chroma, luma_out, chroma_out;
};

Frame& frame(bool coloured) {
  static Frame* const frames = [] {
    const HDRMetaData meta = {};
    CV_Assert(OpenclResource::instance().initialize(kFull.width, kFull.height, &meta));
    return new Frame[2]{Frame(false), Frame(true)};
  }();
  return frames[coloured];
}

float bent(float peak) { return peak <= 232 ? peak : 232 + 14 * -std::expm1((232 - peak) / 14); }

cv::Mat smoothed(const cv::Mat& image, double sigma) {
  cv::Mat out;
  cv::GaussianBlur(image, out, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
  return out;
}

// The same steps with the reach, its area means and the chroma's scaling on the host.
void fit_on_the_host(ClImage& luma, ClImage& chroma) {
  cv::Mat reduced, centred;
  ocl_reduced(luma).to_mat().convertTo(reduced, CV_32F);
  cv::Mat uv = chroma.to_mat();
  uv.convertTo(centred, CV_32FC2, 1, -128);
  cv::Mat peak(uv.size(), CV_32F), colour(uv.size(), CV_32F), nearing(uv.size(), CV_32F);
  double brightest = 0;
  for (int y = 0; y < uv.rows; ++y) {
    for (int x = 0; x < uv.cols; ++x) {
      const cv::Vec2f c = centred.at<cv::Vec2f>(y, x);
      const float l = reduced.at<float>(y, x);
      const float above = std::max({1.403f * c[1], -0.344f * c[0] - 0.714f * c[1], 1.773f * c[0]});
      const float p = peak.at<float>(y, x) = l + above;
      const float k = colour.at<float>(y, x) = linear_ramp(12, 36, above);
      const float n = nearing.at<float>(y, x) =
          k * (1 - linear_ramp(215, 235, l)) * linear_ramp(224, 232, p);
      if (n > 0) brightest = std::max<double>(brightest, p);
    }
  }
  if (brightest <= 232) return;
  const double scale = 256.0 / std::min(uv.cols, uv.rows);
  cv::Mat weighted = nearing.mul(peak), squared = weighted.mul(peak);
  for (cv::Mat* image : {&nearing, &weighted, &squared})
    cv::resize(cv::Mat(*image), *image, cv::Size(), scale, scale, cv::INTER_AREA);
  const double sigma = 0.025 * std::min(nearing.cols, nearing.rows);
  const cv::Mat cover = smoothed(nearing, sigma), share = 1 / cv::max(cover, 1e-3f);
  const cv::Mat mean = smoothed(weighted, sigma).mul(share);
  const cv::Mat square = smoothed(squared, sigma).mul(share);
  cv::Mat lowering(mean.size(), CV_32F);
  for (int y = 0; y < lowering.rows; ++y) {
    for (int x = 0; x < lowering.cols; ++x) {
      const float m = mean.at<float>(y, x), q = square.at<float>(y, x);
      const float top = m + std::sqrt(std::max(q - m * m, 0.0f));
      lowering.at<float>(y, x) =
          top > 232 ? (1 - bent(top) / top) * std::min(2 * cover.at<float>(y, x), 1.0f) : 0;
    }
  }
  cv::resize(cv::Mat(lowering), lowering, uv.size(), 0, 0, cv::INTER_LINEAR);
  const cv::Mat gain = 1 - lowering.mul(colour);
  ClImage small_gain, full_gain(luma.dims(), kHalf);
  small_gain.create_16f_copy_mat(gain);
  oclPyrUp(small_gain, full_gain);
  ocl_mul(luma, full_gain, luma);
  cv::Mat gain2;
  cv::merge(std::vector<cv::Mat>{gain, gain}, gain2);
  cv::Mat(centred.mul(gain2)).convertTo(uv, CV_8UC2, 1, 128);
  chroma.upload(uv);
}

void run(bool coloured, void (*fit)(ClImage&, ClImage&)) {
  Frame& f = frame(coloured);
  f.luma_out.create_copy_cli(f.luma);
  f.chroma_out.create_copy_cli(f.chroma);
  fit(f.luma_out, f.chroma_out);
  ocl_finish();
}

SIDE_BY_SIDE(colour_fit_strong_red, run(true, fit_colours_under_white), run(true, fit_on_the_host));
SIDE_BY_SIDE(colour_fit_pale_colours, run(false, fit_colours_under_white),
             run(false, fit_on_the_host));

}  // namespace
}  // namespace qohdr::bench
