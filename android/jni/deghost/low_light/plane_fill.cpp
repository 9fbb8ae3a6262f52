#include "deghost/low_light/plane_fill.h"

#include <algorithm>
#include <array>

namespace qohdr {
namespace {

// The lenders' sums that a plane through them is fitted from: of 1, x, y, xx, xy, yy, then v, vx
// and vy for each channel of the values v.
constexpr int kPlaneTerms = 15;
using PlaneSums = std::array<double, kPlaneTerms>;

// A lender's terms, at `at` from the area's middle, of its values `v`.
PlaneSums terms_of(cv::Point2d at, const cv::Vec3b& v) {
  PlaneSums terms = {1, at.x, at.y, at.x * at.x, at.x * at.y, at.y * at.y};
  for (int c = 0; c < 3; ++c) {
    terms[6 + 3 * c] = v[c];
    terms[7 + 3 * c] = v[c] * at.x;
    terms[8 + 3 * c] = v[c] * at.y;
  }
  return terms;
}

// Adds `share` of the sums within `box` to `sums`, from their integral image `integral`.
void add_within(const cv::Mat& integral, const cv::Rect& box, double share, PlaneSums& sums) {
  const cv::Point end = box.br();
  const double* top = integral.ptr<double>(box.y);
  const double* bottom = integral.ptr<double>(end.y);
  for (int term = 0; term < kPlaneTerms; ++term) {
    sums[term] += (bottom[end.x * kPlaneTerms + term] - top[end.x * kPlaneTerms + term] -
                   bottom[box.x * kPlaneTerms + term] + top[box.x * kPlaneTerms + term]) *
                  share;
  }
}

}  // namespace

cv::Mat plane_from_lenders(const cv::Mat& values, const cv::Mat& lenders, const cv::Mat& wanted,
                           double far_weight) {
  constexpr int kNearestWindow = 7;      // binned pixels
  constexpr int kWindows = 5;            // the widest as wide as a large thing and its surround
  constexpr double kSpreadFloor = 64.0;  // binned pixels squared, added to the lenders' spread
  const cv::Point2d middle(lenders.cols / 2.0, lenders.rows / 2.0);
  // The lenders' sums from the area's corner to each pixel. Their terms are whole levels at whole
  // or half pixels, so each sum is exact, and so is a window's, read from four of them.
  cv::Mat integral = cv::Mat::zeros(lenders.rows + 1, lenders.cols + 1, CV_64FC(kPlaneTerms));
  for (int row = 0; row < lenders.rows; ++row) {
    const double y = row - middle.y;
    PlaneSums along_the_row{};
    const double* above = integral.ptr<double>(row);
    double* below = integral.ptr<double>(row + 1);
    for (int col = 0; col < lenders.cols; ++col) {
      if (lenders.at<uchar>(row, col) != 0) {
        const PlaneSums terms = terms_of({col - middle.x, y}, values.at<cv::Vec3b>(row, col));
        for (int term = 0; term < kPlaneTerms; ++term) along_the_row[term] += terms[term];
      }
      const int at = (col + 1) * kPlaneTerms;
      for (int term = 0; term < kPlaneTerms; ++term) {
        below[at + term] = above[at + term] + along_the_row[term];
      }
    }
  }
  const double* whole = integral.ptr<double>(lenders.rows) + lenders.cols * kPlaneTerms;
  PlaneSums far_sums;
  for (int term = 0; term < kPlaneTerms; ++term) {
    far_sums[term] = far_weight * whole[term] / whole[0];
  }
  const cv::Rect area({}, lenders.size());
  cv::Mat fill(lenders.size(), CV_32FC3, cv::Scalar::all(0));
  for (int row = 0; row < lenders.rows; ++row) {
    for (int col = 0; col < lenders.cols; ++col) {
      if (wanted.at<uchar>(row, col) == 0) continue;
      PlaneSums sums = far_sums;
      for (int step = 0, window = kNearestWindow; step < kWindows;
           ++step, window = 2 * window + 1) {
        const cv::Rect around(col - window / 2, row - window / 2, window, window);
        add_within(integral, around & area, 1.0 / (window * window), sums);
      }
      const double weight = sums[0];
      const double mx = sums[1] / weight;
      const double my = sums[2] / weight;
      const double xx = sums[3] / weight - mx * mx + kSpreadFloor;
      const double xy = sums[4] / weight - mx * my;
      const double yy = sums[5] / weight - my * my + kSpreadFloor;
      const double det = xx * yy - xy * xy;
      const double dx = col - middle.x - mx;
      const double dy = row - middle.y - my;
      for (int c = 0; c < 3; ++c) {
        const double mv = sums[6 + 3 * c] / weight;
        const double xv = sums[7 + 3 * c] / weight - mx * mv;
        const double yv = sums[8 + 3 * c] / weight - my * mv;
        const double slope_x = (yy * xv - xy * yv) / det;
        const double slope_y = (xx * yv - xy * xv) / det;
        fill.at<cv::Vec3f>(row, col)[c] =
            static_cast<float>(std::clamp(mv + slope_x * dx + slope_y * dy, 0.0, 255.0));
      }
    }
  }
  return fill;
}

}  // namespace qohdr
