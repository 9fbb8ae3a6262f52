/*
 * Fits a local linear model on a shrunken guide and applies it to the full-size image on the GPU.
 * Both entry points go through the same sequence: prepareBuffer() fills the planes, fit() turns
 * them into a model, and deliver() downloads the result. fit() needs the planes, so
 * prepareBuffer() has to come first.
 */
#include "finish/guided_filter.h"

#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

#include "gpu/opencl_resource.h"
#include "gpu/ops/color.h"
#include "gpu/ops/guided_filter.h"
#include "support/check.h"
#include "support/timer.h"

namespace qohdr {
namespace {

// The steps that both entry points share. Each starts an interval of the timer.
class GuidedFilter {
 public:
  explicit GuidedFilter(const GuidedFilterSettings& settings) : settings_(settings) {
    // The scale is a divisor below, and r = 0 still gives a valid window of one pixel.
    QO_ASSERT(settings.r >= 0 && settings.scale > 0);
  }

  void prepareBuffer(const cv::Mat& guide) {
    timer_.restart("=====prepareBuffer=====");
    const double factor = 1.0 / settings_.scale;
    cv::Mat small;
    cv::resize(guide, small, {}, factor, factor, cv::INTER_LINEAR);
    small.convertTo(small, CV_32FC3);
    cv::split(small, I_planes_);
  }

  GuideModel fit() {
    timer_.restart("=====computeMean=====");
    const GuideMoments moments = computeMean();
    timer_.restart("=====compute_alpha_beta=====");
    GuideModel model = ocl_gf_compute_alpha_beta(moments, settings_.eps);
    timer_.restart("=====boxFilter=====");
    // Neighbouring windows each have their own fit, so the coefficients are averaged over the
    // window too before they are applied.
    for (ClImage* stack : {&model.alpha, &model.beta}) stack->upload(window_means(stack->to_mat()));
    timer_.restart("=====apply_transform=====");
    return model;
  }

  void deliver(const ClImage& result, cv::Mat& dst) {
    // Waits for the GPU before the timer restarts, so that the transform's work counts towards its
    // own interval.
    ocl_finish();
    timer_.restart("=====copy dst=====");
    result.download(dst);
    timer_.restart("=====release=====");
  }

 private:
  // Stacks the planes on top of each other in one tall matrix. The product of two channels is the
  // same in either order, so j starts at i: for three channels that gives 00, 01, 02, 11, 12 and
  // 22, six planes instead of nine.
  GuideMoments computeMean() const {
    cv::Mat channels, products;
    for (int i = 0; i < kVectorPlanes; ++i) {
      channels.push_back(I_planes_[i]);
      for (int j = i; j < kVectorPlanes; ++j)
        products.push_back(cv::Mat(I_planes_[i].mul(I_planes_[j])));
    }
    return {ClImage(window_means(channels)), ClImage(window_means(products))};
  }

  // Box-filters each plane of a stack on its own.
  cv::Mat window_means(const cv::Mat& stack) const {
    const int rows = I_planes_[0].rows, side = 2 * settings_.r + 1;
    cv::Mat means(stack.size(), CV_32FC1);
    // The planes occupy separate rows of `means`, so the threads never write to the same place.
    cv::parallel_for_({0, stack.rows / rows}, [&](const cv::Range& planes) {
      for (int k = planes.start; k < planes.end; ++k) {
        const cv::Range plane(k * rows, (k + 1) * rows);
        // BORDER_ISOLATED makes the blur mirror at the edge of the plane. Without it, the first
        // and last rows would mix in pixels of the planes stacked above and below.
        cv::blur(stack.rowRange(plane), means.rowRange(plane), {side, side}, {-1, -1},
                 cv::BORDER_REFLECT_101 | cv::BORDER_ISOLATED);
      }
    });
    return means;
  }

  const GuidedFilterSettings settings_;
  MyTimer timer_{"==========guided filter==========="};
  std::vector<cv::Mat> I_planes_;  // the small copy's channels, CV_32FC1
};

}  // namespace

void ocl_guided_filter_yuv(const cv::Mat& y, cv::Mat& uv, const GuidedFilterSettings& settings) {
  GuidedFilter filter(settings);
  ClImage chroma(uv), bgr(y.size(), CV_8UC3);
  ocl_yuv2bgr(ClImage(y), chroma, bgr);
  // The mapping is a temporary that ends with this statement, so the image is no longer mapped
  // when the GPU reads it in the next one.
  filter.prepareBuffer(MappedMat(std::as_const(bgr)));
  ocl_gf_apply_transform_replaceUV(bgr, chroma, filter.fit());
  filter.deliver(chroma, uv);
}

void ocl_guided_filter(const cv::Mat& src, cv::Mat& dst, const GuidedFilterSettings& settings) {
  QO_ASSERT(src.type() == CV_8UC3);
  GuidedFilter filter(settings);
  ClImage image(src);
  filter.prepareBuffer(src);
  ClImage result(image.dims(), image.type);
  ocl_gf_apply_transform(image, result, filter.fit());
  filter.deliver(result, dst);
}

}  // namespace qohdr
