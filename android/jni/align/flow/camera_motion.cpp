#include "align/flow/camera_motion.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "support/check.h"

namespace qohdr {
namespace {

constexpr float kFirstReach = 3;  // tolerances, around the median, of the first fit
constexpr int kRefits = 2;        // fits after the first, each to the last one's inliers
constexpr int kFewestNodes = 3;

float median(cv::Mat1f values) {
  std::vector<float> all(values.begin(), values.end());
  auto middle = all.begin() + all.size() / 2;
  std::nth_element(all.begin(), middle, all.end());
  return *middle;
}

AffineFlow constant(cv::Point2f vector) { return {cv::Matx23f(0, 0, vector.x, 0, 0, vector.y)}; }

// The least-squares fit to the nodes that `near` accepts, or nothing when they are too few or lie
// on one line.
std::optional<AffineFlow> fit_nodes(const Flow& flow, const auto& near) {
  cv::Matx33d normal = cv::Matx33d::zeros();
  cv::Matx31d along_x = cv::Matx31d::zeros(), along_y = cv::Matx31d::zeros();
  int count = 0;
  for_each_cell(flow.size(), [&](cv::Point node) {
    if (!near(node)) return;
    const cv::Matx31d p(node.x, node.y, 1);
    normal += p * p.t();
    along_x += p * double(flow.x(node));
    along_y += p * double(flow.y(node));
    ++count;
  });
  cv::Matx31d a, b;
  if (count < kFewestNodes || !cv::solve(normal, along_x, a, cv::DECOMP_CHOLESKY) ||
      !cv::solve(normal, along_y, b, cv::DECOMP_CHOLESKY)) {
    return std::nullopt;
  }
  return AffineFlow{cv::Matx23f(a(0), a(1), a(2), b(0), b(1), b(2))};
}

}  // namespace

cv::Point2f AffineFlow::at(float x, float y) const {
  const cv::Matx23f& c = coefficients;
  return {c(0, 0) * x + c(0, 1) * y + c(0, 2), c(1, 0) * x + c(1, 1) * y + c(1, 2)};
}

AffineFlow fit_camera_motion(const Flow& flow, float tolerance) {
  QO_ASSERT(!flow.x.empty() && flow.x.size() == flow.y.size());
  AffineFlow fit = constant({median(flow.x), median(flow.y)});
  // Each fit takes the nodes near the one before.
  for (int i = 0; i <= kRefits; ++i) {
    const float reach = i == 0 ? kFirstReach * tolerance : tolerance;
    const std::optional<AffineFlow> refit = fit_nodes(flow, [&](cv::Point node) {
      const cv::Point2f off = flow.at(node) - fit.at(node.x, node.y);
      return off.dot(off) <= reach * reach;
    });
    if (!refit) break;
    fit = *refit;
  }
  return fit;
}

namespace {

// The flow's departures from the camera's motion at its nodes, in pixels of the flow's level;
// between them the warp reads them bilinearly. `tolerance` as fit_camera_motion() takes it.
Flow departures_from_camera(const Flow& flow, float tolerance) {
  const AffineFlow camera = fit_camera_motion(flow, tolerance);
  Flow departures = Flow::zeros(flow.size());
  for_each_cell(flow.size(), [&](cv::Point node) {
    departures.set(node, flow.at(node) - camera.at(node.x, node.y));
  });
  return departures;
}

// The centre of a cell's pixels, in luma pixels.
cv::Point2f cell_centre(cv::Point cell, cv::Size frame) {
  const cv::Rect pixels = cell_pixels(cell, frame);
  return {pixels.x + (pixels.width - 1) / 2.f, pixels.y + (pixels.height - 1) / 2.f};
}

}  // namespace

std::vector<cv::Mat> cells_the_flow_copied(const std::vector<FlowPair>& flows, cv::Size frame) {
  // Pixels of the flow's level, beyond which it followed a thing.
  constexpr float kThingMotion = 20;
  std::vector<cv::Mat> maps;
  for (const auto& [x, y] : flows) {
    cv::Mat1b copied(cells_covering(frame), 0);
    maps.push_back(copied);
    if (x.empty() || copied.empty()) continue;
    const Flow departures = departures_from_camera({cv::Mat1f(x), cv::Mat1f(y)}, kThingMotion);
    const auto followed = [](cv::Point2f departure) {
      return std::hypot(departure.x, departure.y) > kThingMotion;
    };
    for_each_cell(copied.size(), [&](cv::Point cell) {
      const cv::Point2f centre = cell_centre(cell, frame);
      const cv::Point2f departure = departures.at_luma(centre);
      if (!followed(departure)) return;
      // Where the flow keeps to the camera at the place that the warp read, the frame shows what
      // it read there as well.
      const cv::Point2f read = centre + departure * static_cast<float>(kLumaPerLevel1Pixel);
      if (!followed(departures.at_luma(read))) copied(cell) = 255;
    });
  }
  return maps;
}

cv::Mat cells_off_camera_motion(const Flow& flow, cv::Size frame, float tolerance) {
  const cv::Size cells = cells_covering(frame);
  cv::Mat1b off(cells, 0);
  if (flow.x.empty() || cells.empty()) return off;
  const float level_tolerance = tolerance / kLumaPerLevel1Pixel;
  const Flow departures = departures_from_camera(flow, level_tolerance);
  for_each_cell(cells, [&](cv::Point cell) {
    const cv::Point2f departure = departures.at_luma(cell_centre(cell, frame));
    if (std::hypot(departure.x, departure.y) > level_tolerance) off(cell) = 255;
  });
  return off;
}

}  // namespace qohdr
