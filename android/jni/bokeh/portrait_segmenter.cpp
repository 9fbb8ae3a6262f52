/*
 * Turns a BGR picture into a smoothed mask of the person at the network's size. SetInput scales,
 * turns and normalises the picture into input_; Run passes that buffer to the engine, makes bytes
 * of the person channel and turns them back by the orientation that SetInput stored. Init must
 * come first, and SetInput before each Run, since Run works on whatever picture and angle were set
 * last.
 */
#include "bokeh/portrait_segmenter.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "image/turns.h"
#include "support/check.h"

namespace qohdr::bokeh {

void VexaPortraitSegmenter::Init() {
  resized_.create(size(), CV_8UC3);
  input_ = cv::Mat::zeros(size(), CV_32FC3);
  mask_ = cv::Mat::zeros(size(), CV_8UC1);
  prob_.create(size(), CV_32FC1);
  vexa_para_.CreateEngine();
}

void VexaPortraitSegmenter::SetInput(const cv::Mat& image, int orientation) {
  QO_ASSERT(image.type() == CV_8UC3);
  orientation_ = orientation;
  cv::resize(image, resized_, size(), 0, 0, cv::INTER_LINEAR);
  cv::cvtColor(resized_, resized_, cv::COLOR_BGR2RGB);
  // A quarter turn swaps width and height, so the configured input must be square for the result
  // to keep size().
  resized_ = turned_clockwise(resized_, orientation);

  resized_.convertTo(input_, CV_32F);
  cv::subtract(input_, cv::Scalar(config_.mean[0], config_.mean[1], config_.mean[2]), input_);
  // With the default mean and deviation, a red level of 255 becomes (255 - 122.66) / 255, about
  // 0.52.
  if (std::abs(config_.std_dev - 1) > 0.001) input_ *= 1 / config_.std_dev;
}

void VexaPortraitSegmenter::Run(cv::Mat& mask) {
  Inference();
  if (Predict() == vexa::VEXA_SUCCESS) {
    PostProcess();
  } else {
    // Fresh zeros, or GetMask would smooth the previous picture's mask again.
    mask_ = cv::Mat::zeros(size(), CV_8UC1);
  }
  GetMask(mask);
}

void VexaPortraitSegmenter::release() {
  vexa_para_.ReleaseEngine();
  for (cv::Mat* image : {&prob_, &input_, &resized_, &mask_}) image->release();
}

void VexaPortraitSegmenter::GetMask(cv::Mat& mask) const {
  constexpr int kMedianAperture = 7;
  cv::medianBlur(mask_, mask, kMedianAperture);
}

void VexaPortraitSegmenter::Inference() {
  const int len = size().area() * input_.channels();
  const auto* input_start = reinterpret_cast<const float*>(input_.datastart);
  const auto* input_end = reinterpret_cast<const float*>(input_.dataend);
  // The engine reads one unbroken run of floats, by default 184 x 184 x 3 = 101568; padding
  // between rows would make the span longer than len and fail here.
  QO_ASSERT(vexa_para_.input_size() == len && len == input_end - input_start);
  vexa_para_.set_input({input_start, input_end});
}

void VexaPortraitSegmenter::PostProcess() {
  constexpr int kPersonChannel = 1;
  // The header wraps the engine's output without copying it, as two interleaved floats per pixel.
  cv::extractChannel(cv::Mat(size(), CV_32FC2, vexa_para_.output_data()), prob_, kPersonChannel);
  // Scales and saturates to bytes: a probability of 0.2 becomes 51.
  prob_.convertTo(mask_, CV_8U, 255);
  mask_ = turned_counter_clockwise(mask_, orientation_);
}

}  // namespace qohdr::bokeh
