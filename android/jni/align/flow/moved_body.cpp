#include "align/flow/moved_body.h"

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "align/flow/masks.h"
#include "image/components.h"

namespace qohdr {
namespace {

constexpr float kLeastMotion = 2.5f;    // pixels of level 1 off the camera (5 of the frame)
constexpr float kMostDeviation = 0.5f;  // pixels of level 1 from the median of the 5x5 cells about
constexpr double kMostSpread = 0.5;     // pixels of level 1, the deviation of a seed's vectors
// Of the frame's cells. The head of a portrait seeds on 9 % of them or more; the chance matches of
// water whose ripples changed join into parts of 3 % at most, which also spread wider, and those
// along the rim of a thing that moved far into a few cells.
constexpr double kLeastShare = 0.04;
constexpr float kMovesWith = 1.0f;  // pixels of level 1 from a seed's mean motion

cv::Mat1f distance(const Flow& flow, const cv::Mat1f& x, const cv::Mat1f& y) {
  cv::Mat1f apart;
  cv::magnitude(flow.x - x, flow.y - y, apart);
  return apart;
}

cv::Mat1f distance(const Flow& flow, cv::Point2f vector) {
  return distance(flow, cv::Mat1f(flow.size(), vector.x), cv::Mat1f(flow.size(), vector.y));
}

// The cells that agree with their neighbours and leave the camera far, where the reference is no
// highlight. `off` is the `searched` flow less the camera's. The search starts from no motion and
// stays there where it has nothing to hold on to, as on clipped hair; so a part that the search
// left there is no body, even where the camera moved: it is the still background of a frame whose
// global step followed a head that fills it, and grown, it would take in the clipped head as well.
cv::Mat1b seed_cells(const Flow& off, const Flow& searched, const cv::Mat& reference) {
  cv::Mat1f median_x, median_y;
  cv::medianBlur(off.x, median_x, 5);
  cv::medianBlur(off.y, median_y, 5);
  cv::Mat cell_luma;
  cv::resize(reference, cell_luma, off.size(), 0, 0, cv::INTER_AREA);
  return (distance(off, cv::Point2f()) >= kLeastMotion) &
         (distance(searched, cv::Point2f()) >= kLeastMotion) &
         (distance(off, median_x, median_y) <= kMostDeviation) & (cell_luma < kBrightCellMean);
}

}  // namespace

cv::Mat moved_body_cells(const Flow& searched, const cv::Mat& reference, const Flow& camera) {
  // What the bodies did beyond the camera's motion.
  const Flow flow =
      camera.x.empty() ? searched : Flow{searched.x - camera.x, searched.y - camera.y};
  cv::Mat1b body = cv::Mat1b::zeros(flow.size());
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(seed_cells(flow, searched, reference), labels,
                                                     stats, centroids, 8, CV_32S);
  for (int part = 1; part < count; ++part) {
    if (stats.at<int>(part, cv::CC_STAT_AREA) < kLeastShare * flow.x.total()) continue;
    const cv::Mat seed = labels == part;
    cv::Scalar mean_x, deviation_x, mean_y, deviation_y;
    cv::meanStdDev(flow.x, mean_x, deviation_x, seed);
    cv::meanStdDev(flow.y, mean_y, deviation_y, seed);
    if (std::hypot(deviation_x[0], deviation_y[0]) > kMostSpread) continue;
    const cv::Point2f motion{float(mean_x[0]), float(mean_y[0])};
    body |= seed | regions_touching(distance(flow, motion) <= kMovesWith, seed);
  }
  // The cells that a body encloses go with it, whatever their flow found.
  std::vector<std::vector<cv::Point>> outlines;
  cv::findContours(body.clone(), outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  cv::drawContours(body, outlines, -1, 255, cv::FILLED);
  return body;
}

BodiesOwnFlow BodiesOwnFlow::found(const Flow& flow, const cv::Mat& reference, const Flow& camera) {
  return {flow, moved_body_cells(flow, reference, camera)};
}

BodiesOwnFlow::BodiesOwnFlow(const Flow& flow, const cv::Mat& cells) {
  if (cells.empty() || cv::countNonZero(cells) == 0) return;
  cells_ = cells;
  searched_ = flow.clone();
}

void BodiesOwnFlow::restore(Flow& flow) const {
  if (cells_.empty()) return;
  flow.take(searched_, cells_);
}

}  // namespace qohdr
