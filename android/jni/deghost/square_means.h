// A binned frame's means over small squares, which several judgements of one frame read: each is
// taken once, by the first that asks for it, however many ask side by side.
#pragma once

#include <array>
#include <mutex>
#include <opencv2/core.hpp>

namespace qohdr {

class SquareMeans {
 public:
  // Squares up to this side, in binned pixels.
  static constexpr int kLargestSide = 31;

  // `image` is kept as it stands, and must not change while its means are read.
  explicit SquareMeans(const cv::Mat& image) : image_(image) {}
  SquareMeans(const SquareMeans&) = delete;
  SquareMeans& operator=(const SquareMeans&) = delete;

  const cv::Mat& image() const { return image_; }

  // The image's mean over the square of `side` pixels about each pixel, as cv::blur() takes it:
  // of the image's type and size.
  const cv::Mat& over(int side) const;

 private:
  cv::Mat image_;
  mutable std::array<std::once_flag, kLargestSide + 1> taken_;
  mutable std::array<cv::Mat, kLargestSide + 1> means_;
};

}  // namespace qohdr
