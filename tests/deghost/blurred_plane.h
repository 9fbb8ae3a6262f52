// The plane fitted to the lenders written plainly, with five double blurs of each of its fifteen
// terms over the whole area and a plane solved at every pixel: the yardstick that
// plane_from_lenders() is held to, bit for bit in its tests and for time in its benchmark.
#pragma once

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace qohdr::test {

// What plane_from_lenders() gives, at every pixel of the area.
inline cv::Mat blurred_plane(const cv::Mat& values, const cv::Mat& lenders, double far_weight) {
  constexpr int kNearestWindow = 7, kWindows = 5;
  constexpr double kSpreadFloor = 64.0;
  cv::Mat x(lenders.size(), CV_64F), y(lenders.size(), CV_64F);
  for (int row = 0; row < lenders.rows; ++row) {
    for (int col = 0; col < lenders.cols; ++col) {
      x.at<double>(row, col) = col - lenders.cols / 2.0;
      y.at<double>(row, col) = row - lenders.rows / 2.0;
    }
  }
  cv::Mat w, v;
  cv::Mat(lenders / 255).convertTo(w, CV_64F);
  values.convertTo(v, CV_64FC3);
  std::vector<cv::Mat> v_channels;
  cv::split(v, v_channels);
  std::vector<cv::Mat> terms = {
      w, w.mul(x), w.mul(y), w.mul(x).mul(x), w.mul(x).mul(y), w.mul(y).mul(y)};
  for (const cv::Mat& channel : v_channels) {
    const cv::Mat wv = w.mul(channel);
    terms.push_back(wv);
    terms.push_back(wv.mul(x));
    terms.push_back(wv.mul(y));
  }
  const double total = cv::sum(w)[0];
  std::vector<cv::Mat> sums;
  for (const cv::Mat& term : terms) {
    cv::Mat sum(lenders.size(), CV_64F, cv::Scalar(far_weight * cv::sum(term)[0] / total));
    for (int step = 0, window = kNearestWindow; step < kWindows; ++step, window = 2 * window + 1) {
      cv::Mat part;
      cv::blur(term, part, {window, window}, {-1, -1}, cv::BORDER_CONSTANT);
      sum += part;
    }
    sums.push_back(sum);
  }
  cv::Mat fill(lenders.size(), CV_32FC3);
  for (int row = 0; row < lenders.rows; ++row) {
    for (int col = 0; col < lenders.cols; ++col) {
      const auto at = [&](int term) { return sums[term].at<double>(row, col); };
      const double weight = at(0);
      const double mx = at(1) / weight, my = at(2) / weight;
      const double xx = at(3) / weight - mx * mx + kSpreadFloor;
      const double xy = at(4) / weight - mx * my;
      const double yy = at(5) / weight - my * my + kSpreadFloor;
      const double det = xx * yy - xy * xy;
      const double dx = x.at<double>(row, col) - mx, dy = y.at<double>(row, col) - my;
      for (int c = 0; c < 3; ++c) {
        const double mv = at(6 + 3 * c) / weight;
        const double xv = at(7 + 3 * c) / weight - mx * mv;
        const double yv = at(8 + 3 * c) / weight - my * mv;
        const double slope_x = (yy * xv - xy * yv) / det;
        const double slope_y = (xx * yv - xy * xv) / det;
        fill.at<cv::Vec3f>(row, col)[c] =
            static_cast<float>(std::clamp(mv + slope_x * dx + slope_y * dy, 0.0, 255.0));
      }
    }
  }
  return fill;
}

}  // namespace qohdr::test
