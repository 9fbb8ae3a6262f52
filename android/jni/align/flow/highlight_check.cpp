#include "align/flow/highlight_check.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <vector>

#include "align/flow/homography_flow.h"
#include "align/flow/masks.h"
#include "image/components.h"

namespace qohdr {
namespace {

constexpr float kBurntOutMean = 252;
constexpr float kMinFitScore = 0.5f;
constexpr float kHomographyBonus = 32;  // by how much of its SSD the flow must win
// Where the content may have changed in place, a frame keeps the flows whose match leaves less than
// `kClearShare` of the error that the camera's motion leaves.
// Water and leaves that changed between the exposures leave the search a match that beats the
// camera's by chance, by as much as half its error: in a hand-held frame such cells would be warped
// by noise that a still frame does not have. Deghosting deals with what truly moved, so only a
// clear match is kept.
constexpr float kClearShare = 0.3f;
// A refinement of the camera's motion by half a pixel at most is examined with a milder share:
// under a smooth bend of the frame the camera's match is a fraction of a pixel off, and the grain
// leaves the refinement that lands it much of that error all the same. A share of nine tenths
// already keeps the chance matches of lit water along a shore, and streaks it.
constexpr float kClearRefinementShare = 0.8f;

// The flow that `H`, or else the camera fitted to `flow`, stands for.
std::optional<Flow> rigid_flow(const Flow& flow, const cv::Mat& H, int step) {
  if (!H.empty()) return flow_of_fit(H, flow.size(), step);
  const std::optional<cv::Matx33f> fitted = fitted_camera(flow);
  if (!fitted) return std::nullopt;
  return flow_of_fit(*fitted, flow.size(), step);
}

cv::Mat1b bright_cells(const cv::Mat1b& image) { return block_means(image) >= kBrightCellMean; }

cv::Mat1b with_gaps_closed(cv::Mat1b mask) {
  cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, cv::Mat());
  return mask;
}

// Those of the `examined` cells for which `prefer(wanted, by_flow, by_homography)` holds, without
// the stray ones.
template <typename Prefer>
cv::Mat1b preferred_cells(const cv::Mat1b& reference, const DisFlowLevel& frame, const Flow& flow,
                          const Flow& rigid, const cv::Mat1b& examined, Prefer prefer) {
  cv::Mat1b preferred(flow.size(), 0);
  for_each_cell(flow.size(), [&](cv::Point cell) {
    if (examined(cell) == 0) return;
    const cv::Point top_left = cell * kPatchSize;
    if (prefer(load_patch_8x8(reference, top_left), frame.patch_at(top_left, flow.at(cell)),
               frame.patch_at(top_left, rigid.at(cell)))) {
      preferred(cell) = 255;
    }
  });
  cv::medianBlur(preferred, preferred, 3);
  return preferred;
}

bool matches_as_well(const Patch& wanted, const Patch& by_flow, const Patch& by_homography) {
  return computeSSD_8x8(wanted, by_homography).zero_mean_ssd <
         computeSSD_8x8(wanted, by_flow).zero_mean_ssd + kHomographyBonus;
}

bool matches_as_well_or_burnt_out(const Patch& wanted, const Patch& by_flow,
                                  const Patch& by_homography) {
  const PatchMeanVar flow = computePatchMeanVar_8x8(wanted, by_flow);
  const PatchMeanVar rigid = computePatchMeanVar_8x8(wanted, by_homography);
  return (flow.mean >= kBurntOutMean && rigid.mean >= kBurntOutMean) ||
         rigid.zero_mean_ssd < flow.zero_mean_ssd + kHomographyBonus;
}

// The whole error counts, so that an object whose tone differs from what the camera's motion
// brings keeps the flow that found it.
auto matches_no_clearer_than(float share) {
  return [share](const Patch& wanted, const Patch& by_flow, const Patch& by_homography) {
    return share * computeSSD_8x8(wanted, by_homography).ssd <
           computeSSD_8x8(wanted, by_flow).ssd + kHomographyBonus;
  };
}

// How far `flow` strays from `rigid` in each cell, in pixels at the flow's level.
cv::Mat1f departure_from(const Flow& flow, const Flow& rigid) {
  cv::Mat1f departure;
  cv::magnitude(flow.x - rigid.x, flow.y - rigid.y, departure);
  return departure;
}

// The most that a refinement of the camera's motion departs from it: pixels at the flow's level,
// half a pixel of the frame.
constexpr float kMostRefinement = 0.25f;

// The cells whose flow departs from the camera's motion, by `departure`, as a smooth bend of the
// frame would: by two pixels of the frame at most, and together with its neighbours. The chance
// matches of content that changed scatter, or reach further.
cv::Mat1b like_a_bend(const Flow& flow, const cv::Mat1f& departure) {
  constexpr float kMostBend = 1;       // pixels at the flow's level
  constexpr float kMostStray = 0.25f;  // from the median of the 5x5 cells around
  Flow median;
  cv::medianBlur(flow.x, median.x, 5);
  cv::medianBlur(flow.y, median.y, 5);
  cv::Mat1f stray;
  cv::magnitude(flow.x - median.x, flow.y - median.y, stray);
  return (departure <= kMostBend) & (stray <= kMostStray);
}

// The burnt-out parts more than half of whose cells are `followed`. A larger part, such as a sky of
// which a thing that moved covers a corner, or one along whose shore the neighbour's search ran
// off, is left to the camera.
cv::Mat1b parts_followed_as_a_whole(const cv::Mat1b& burnt_out, const cv::Mat1b& followed) {
  constexpr double kMostly = 0.5;  // share of a part's cells
  cv::Mat1i labels;
  const int parts = cv::connectedComponents(burnt_out, labels, 8, CV_32S);
  std::vector<int> cells(parts, 0), followed_cells(parts, 0);
  for_each_cell(labels.size(), [&](cv::Point cell) {
    ++cells[labels(cell)];
    if (followed(cell) != 0) ++followed_cells[labels(cell)];
  });
  cv::Mat1b whole(labels.size(), 0);
  for_each_cell(labels.size(), [&](cv::Point cell) {
    const int part = labels(cell);
    if (part != 0 && followed_cells[part] > kMostly * cells[part]) whole(cell) = 255;
  });
  return whole;
}

// The cells that `ring` encloses, once gaps of a few cells in it are closed: neither its own nor
// those of the gaps.
cv::Mat1b enclosed_by(const cv::Mat1b& ring) {
  constexpr int kClosing = 3;  // passes of a 3x3 closing
  cv::Mat1b closed;
  cv::morphologyEx(ring, closed, cv::MORPH_CLOSE, cv::Mat(), {-1, -1}, kClosing);
  return holes_of(closed);
}

float median_over(const cv::Mat1f& values, const cv::Mat1b& cells) {
  std::vector<float> picked;
  for_each_cell(values.size(), [&](cv::Point cell) {
    if (cells(cell) != 0) picked.push_back(values(cell));
  });
  std::nth_element(picked.begin(), picked.begin() + picked.size() / 2, picked.end());
  return picked[picked.size() / 2];
}

// The flow follows the homography `H` wherever `reference` is burnt out, but in the parts that
// `followed` mostly covers (parts_followed_as_a_whole()); in all of them when it is empty.
void follow_the_homography_where_burnt_out(const cv::Mat1b& reference, const DIS_PARA& para,
                                           Flow& flow, const cv::Mat& H,
                                           const cv::Mat1b& followed) {
  const std::optional<Flow> rigid = rigid_flow(flow, H, para.patch_size);
  if (!rigid) return;
  cv::Mat1b burnt_out = with_gaps_closed(bright_cells(reference));
  if (!followed.empty()) burnt_out &= ~parts_followed_as_a_whole(burnt_out, followed);
  flow.take(*rigid, burnt_out);
}

}  // namespace

std::optional<cv::Matx33f> fitted_camera(const Flow& flow) {
  const FlowFit fit = fit_flow_homography(flow, kPatchSize);
  if (fit.H.empty() || fit.score < kMinFitScore) return std::nullopt;
  return cv::Matx33f(fit.H);
}

std::optional<Flow> fitted_camera_flow(const Flow& flow) {
  return rigid_flow(flow, {}, kPatchSize);
}

bool shows_the_camera_still(const Flow& flow) {
  constexpr double kStill = 1;  // level-1 pixels
  const std::optional<Flow> camera = fitted_camera_flow(flow);
  if (!camera) return false;
  cv::Mat1f length;
  cv::magnitude(camera->x, camera->y, length);
  return cv::mean(length)[0] <= kStill;
}

void flow_homography_ssd_check(const DisRefPyramid& reference, const DisFlowPyramid& frame,
                               const DIS_PARA& para, Flow& flow, const cv::Mat& H) {
  const std::optional<Flow> rigid = rigid_flow(flow, H, para.patch_size);
  if (!rigid) return;
  const cv::Mat1b& image = reference[1].img;
  cv::Mat1b cells =
      preferred_cells(image, frame[1], flow, *rigid, bright_cells(image), matches_as_well);
  cv::erode(cells, cells, cv::Mat());
  flow.take(*rigid, cells);
}

void flow_homography_variance_check(const DisRefPyramid& reference, const DisFlowPyramid& frame,
                                    const DIS_PARA& para, Flow& flow, const cv::Mat& H) {
  const std::optional<Flow> rigid = rigid_flow(flow, H, para.patch_size);
  if (!rigid) return;
  const cv::Mat1b& image = reference[1].img;
  flow.take(*rigid,
            preferred_cells(image, frame[1], flow, *rigid, with_gaps_closed(bright_cells(image)),
                            matches_as_well_or_burnt_out));
}

void follow_the_camera_where_nothing_matches(const DisRefPyramid& reference,
                                             const DisFlowPyramid& frame, const DIS_PARA& para,
                                             Flow& flow, const cv::Mat& H, Exposure exposure) {
  // A brighter frame shows the shadows, where a hand-held frame's global motion is off by a
  // fraction of a pixel here and there and the flow's small corrections land it on the reference:
  // it keeps the flows within a third of a pixel of the camera's motion, and fades those that
  // depart further into it, up to two thirds, where they match no better. A darker frame serves the
  // highlights, where the reference shows less to confirm a fraction of a pixel and lit water
  // glitters: it keeps those that match clearly better.
  follow_the_camera_where_nothing_matches(
      reference, frame, para, flow, H,
      exposure == Exposure::kBrighter ? Refinements::kFaded : Refinements::kExamined);
}

void follow_the_camera_where_nothing_matches(const DisRefPyramid& reference,
                                             const DisFlowPyramid& frame, const DIS_PARA& para,
                                             Flow& flow, const cv::Mat& H,
                                             Refinements refinements) {
  const std::optional<Flow> rigid = rigid_flow(flow, H, para.patch_size);
  if (!rigid) return;
  const cv::Mat1b& image = reference[1].img;
  const cv::Mat1f departure = departure_from(flow, *rigid);
  const cv::Mat1b departing = departure > kMostRefinement;
  if (refinements != Refinements::kFaded) {
    // A frame that keeps its refinements examines a departure that moves with its neighbours, as
    // under a bend, only as mildly as other frames examine their refinements: in a shadow the grain
    // leaves the flow that follows the bend no clear win, and resetting such cells to the camera's
    // motion beside neighbours that kept a refinement would break the bend into patches a pixel or
    // two apart.
    const cv::Mat1b bent = refinements == Refinements::kKept
                               ? departing & like_a_bend(flow, departure)
                               : cv::Mat1b(flow.size(), 0);
    cv::Mat1b followed = preferred_cells(image, frame[1], flow, *rigid, departing & ~bent,
                                         matches_no_clearer_than(kClearShare));
    followed |= preferred_cells(image, frame[1], flow, *rigid,
                                refinements == Refinements::kKept ? bent : ~departing,
                                matches_no_clearer_than(kClearRefinementShare));
    flow.take(*rigid, followed);
    return;
  }
  // Under a bend the camera's share in a cell whose flow wins no clear match grows with the
  // departure across a band about the most refinement, so that a take whose flow drifts a little
  // does not flip whole cells between the flow and the camera.
  constexpr float kBandStart = 0.15f, kBandEnd = 0.35f;  // pixels at the flow's level
  const cv::Mat1b like_bend = like_a_bend(flow, departure);
  const cv::Mat1b bent = (departure > kBandStart) & like_bend;
  const cv::Mat1b followed = preferred_cells(image, frame[1], flow, *rigid, departing & ~like_bend,
                                             matches_no_clearer_than(kClearShare));
  const cv::Mat1b leaning = preferred_cells(image, frame[1], flow, *rigid, bent,
                                            matches_no_clearer_than(kClearRefinementShare));
  for_each_cell(flow.size(), [&](cv::Point cell) {
    float share = 0;
    if (followed(cell) != 0) {
      share = 1;
    } else if (leaning(cell) != 0) {
      share = std::clamp((departure(cell) - kBandStart) / (kBandEnd - kBandStart), 0.f, 1.f);
    }
    flow.x(cell) += share * (rigid->x(cell) - flow.x(cell));
    flow.y(cell) += share * (rigid->y(cell) - flow.y(cell));
  });
}

void flow_homography_bright_fill(const cv::Mat1b& reference, const DIS_PARA& para, Flow& flow,
                                 const cv::Mat& H) {
  follow_the_homography_where_burnt_out(reference, para, flow, H, {});
}

void follow_the_camera_where_burnt_out(const cv::Mat1b& reference, const DIS_PARA& para, Flow& flow,
                                       bool globally_warped, const cv::Mat1b& followed) {
  follow_the_homography_where_burnt_out(reference, para, flow, remaining_motion(globally_warped),
                                        followed);
}

void carry_things_across_their_burnt_out_holes(const cv::Mat1b& reference, Flow& flow,
                                               float motion) {
  constexpr int kRingWidth = 2;  // cells about a hole whose flow it takes
  const cv::Mat1b moved = cells_off_the_camera(flow, motion);
  if (cv::countNonZero(moved) == 0) return;
  const cv::Mat1b burnt_out = with_gaps_closed(bright_cells(reference));
  cv::Mat1i labels;
  const int holes = cv::connectedComponents(enclosed_by(moved), labels, 4, CV_32S);
  for (int label = 1; label < holes; ++label) {
    const cv::Mat1b hole = labels == label;
    if (2 * cv::countNonZero(hole & burnt_out) < cv::countNonZero(hole)) continue;
    cv::Mat1b ring;
    cv::dilate(hole, ring, cv::Mat(), {-1, -1}, kRingWidth);
    ring &= moved;
    if (cv::countNonZero(ring) == 0) continue;
    flow.x.setTo(median_over(flow.x, ring), hole);
    flow.y.setTo(median_over(flow.y, ring), hole);
  }
}

cv::Mat1b cells_off_the_camera(const Flow& flow, float tolerance) {
  const std::optional<Flow> camera = fitted_camera_flow(flow);
  if (!camera) return cv::Mat1b(flow.size(), 0);
  return departure_from(flow, *camera) > tolerance;
}

}  // namespace qohdr
