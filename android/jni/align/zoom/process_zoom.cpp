// localAlign::process_zoom. All work is done on the region of a frame that the reference shows,
// with the reference scaled down to that region's size; the aligned region is scaled up at the end.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "align/exposures.h"
#include "align/flow/highlight_check.h"
#include "align/flow/homography_flow.h"
#include "align/flow/masks.h"
#include "align/flow/multilevel.h"
#include "align/flow/smoothing.h"
#include "align/job.h"
#include "align/local_align.h"
#include "align/prewarp.h"
#include "align/warp/yuv_remap.h"
#include "align/zoom/crop.h"
#include "align/zoom/flat_blocks.h"
#include "align/zoom/parabola_vertex.h"
#include "gpu/ops/remap.h"
#include "image/lut.h"
#include "neon/binning.h"
#include "neon/rows.h"
#include "support/check.h"
#include "support/thread_pool.h"
#include "support/timer.h"

namespace qohdr {
namespace {

// From this zoom on, the flow is searched down to level 1 whichever frame is the reference.
constexpr float kFineFlowZoom = 2;
// Beyond this zoom, a good homography is trusted more than a flow found on magnified pixels.
constexpr float kHomographyOnlyZoom = 3;

// Calls body(rows) for bands of the rows of an image of `size`, side by side where the image is
// large enough to gain by it. What a band of an image is made of pixel by pixel, or by a blur of
// whole numbers, whose sums are exact, is the same as the whole's.
template <typename Body>
void in_bands(cv::Size size, const Body& body) {
  neon::for_each_band(size.height, size.area(),
                      [&](int begin, int end) { body(cv::Range(begin, end)); });
}

cv::Mat resized(const cv::Mat& image, cv::Size size) {
  if (image.size() == size) return image;
  cv::Mat result;
  cv::resize(image, result, size, 0, 0, cv::INTER_LINEAR);
  return result;
}

cv::Mat brightened(const cv::Mat& image, const cv::Mat& curve) {
  cv::Mat result(image.size(), CV_8UC1);
  LUT_8UC1(image, curve, result);
  return result;
}

// Whether most of either component is too large to be true.
bool has_run_away(const Flow& flow) {
  constexpr float kImplausible = 300;  // level-1 pixels
  constexpr float kMaxShare = 0.6f;
  const auto share = [](const cv::Mat1f& map) {
    return static_cast<float>(cv::countNonZero(cv::abs(map) >= kImplausible)) / map.cols / map.rows;
  };
  return share(flow.x) >= kMaxShare || share(flow.y) >= kMaxShare;
}

// A connected region of a mask.
struct Region {
  cv::Mat1b mask;  // of the whole mask's size
  cv::Rect box;
  int area;  // pixels
};

// The largest region of a mask, 8-connected; none if the mask is empty.
std::optional<Region> largest_region(const cv::Mat& mask) {
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  const auto area = [&](int k) { return stats.at<int>(k, cv::CC_STAT_AREA); };
  int largest = 0;
  for (int k = 1; k < count; ++k) {
    if (largest == 0 || area(k) > area(largest)) largest = k;
  }
  if (largest == 0) return {};
  cv::Mat1b region(labels.size());
  in_bands(labels.size(), [&](cv::Range rows) {
    cv::Mat band = region.rowRange(rows);
    cv::compare(labels.rowRange(rows), largest, band, cv::CMP_EQ);
  });
  return Region{
      region,
      {stats.at<int>(largest, cv::CC_STAT_LEFT), stats.at<int>(largest, cv::CC_STAT_TOP),
       stats.at<int>(largest, cv::CC_STAT_WIDTH), stats.at<int>(largest, cv::CC_STAT_HEIGHT)},
      area(largest)};
}

// After the global homography, the flow mends what it leaves: the lens, depth, the hand's turn, a
// few pixels. A far longer vector follows a thing that moved by itself, and the cells, bilinear
// between their centres, cannot follow it without dragging its surroundings along and smearing it.
// So the flow follows the camera there. A thing that moved as one rigid whole is followed instead
// by a second warp of the whole frame, from which its outline is cut out (cut_out_the_thing). What
// is left where the frame plainly differs, the deghosting replaces.
struct FarRegion {
  cv::Mat1b cells;  // the largest region of long vectors
  cv::Rect box;     // around it
  int reach;        // the longest component of its vectors, in level-1 pixels
};

std::optional<FarRegion> follow_the_camera_where_a_thing_moved_far(Flow& flow) {
  constexpr float kLongestMend = 8;  // level-1 pixels
  constexpr int kFewestCells = 6;
  cv::Mat1f length;
  cv::magnitude(flow.x, flow.y, length);
  const cv::Mat far = length > kLongestMend;
  std::optional<FarRegion> region;
  if (const auto largest = largest_region(far); largest && largest->area >= kFewestCells) {
    double x = 0, y = 0;
    cv::minMaxLoc(cv::abs(flow.x), nullptr, &x, nullptr, nullptr, largest->mask);
    cv::minMaxLoc(cv::abs(flow.y), nullptr, &y, nullptr, nullptr, largest->mask);
    region = FarRegion{largest->mask, largest->box, static_cast<int>(std::ceil(std::max(x, y)))};
  }
  flow.clear(far);
  return region;
}

// A thing that moved farther than the flow reaches, over a textured background, may leave the flow
// no long vector at all: each cell settles on some texture nearby that matches as well. Such a
// thing still leaves the frame, after the flow, plainly different from the reference over a large
// region: where the reference shows it and where it went. The region's cells are searched as the
// long vectors' are, as far as a search reaches; none when the region is small.
std::optional<FarRegion> unfollowed_region(const cv::Mat1b& reference, const DisFlowLevel& frame,
                                           const Flow& flow) {
  constexpr int kChanged = 16;      // levels of mean difference over a cell
  constexpr int kFewestCells = 64;  // a thing of some 128 x 128 luma pixels
  constexpr int kReach = 80;        // level-1 pixels: the search then reaches twice as far
  cv::Mat1b changed(flow.size(), 0);
  // Each cell on its own, so rows of cells side by side; a cell compares its patch's pixels.
  neon::for_each_band(flow.size().height, flow.size().area() * kPatchArea, [&](int begin, int end) {
    for_each_cell({flow.size().width, end - begin}, [&](cv::Point at) {
      const cv::Point cell(at.x, begin + at.y);
      const cv::Point top_left = cell * kPatchSize;
      if (top_left.x + kPatchSize > reference.cols || top_left.y + kPatchSize > reference.rows) {
        return;
      }
      const Patch wanted = load_patch_8x8(reference, top_left);
      const Patch found = frame.patch_at(top_left, flow.at(cell));
      int sum = 0;
      for (int k = 0; k < kPatchArea; ++k) sum += std::abs(wanted[k] - found[k]);
      if (sum > kChanged * kPatchArea) changed(cell) = 255;
    });
  });
  cv::medianBlur(changed, changed, 3);
  const auto largest = largest_region(changed);
  if (!largest || largest->area < kFewestCells) return {};
  return FarRegion{largest->mask, largest->box, kReach};
}

struct MovedThing {
  cv::Point2f motion;  // level-1 pixels, beyond the camera's
  cv::Rect shown;      // level-1 pixels, around where the reference shows it and the flow found it
  cv::Mat1b pixels;    // the level-1 pixels that its motion was measured on,
  cv::Point corner;    // whose top left corner lies here in the reference
};

// The mean difference between the reference's pixels under a mask and the frame's pixels moved
// by some motion from them, over those of the mask's that the moved frame still shows.
class MovedDifference {
 public:
  // The mask's top left corner lies at `corner` in the reference.
  MovedDifference(cv::Mat reference, cv::Mat frame, cv::Mat mask, cv::Point corner)
      : reference_(std::move(reference)),
        frame_(std::move(frame)),
        mask_(std::move(mask)),
        corner_(corner) {
    QO_ASSERT(reference_.type() == CV_8UC1 && frame_.type() == CV_8UC1 && mask_.type() == CV_8UC1);
    // Each row's counts on its own, so rows side by side; a pixel counts from 128 on, as it rounds
    // to 1 in 255ths.
    counts_.create(mask_.rows, mask_.cols + 1);
    in_bands(mask_.size(), [&](cv::Range rows) {
      for (int y = rows.start; y < rows.end; ++y) {
        const uint8_t* m = mask_.ptr(y);
        int* c = counts_[y];
        c[0] = 0;
        for (int x = 0; x < mask_.cols; ++x) c[x + 1] = c[x] + (m[x] >= 128);
      }
    });
  }

  // None, the largest float, when the moved frame shows under half of the mask. Where the mean over
  // the first rows of a small mask already exceeds `above`, that mean, which the whole's exceeds
  // too: a search that keeps only what is less than `above` keeps the same. A large mask is summed
  // whole, in bands of rows side by side.
  float operator()(cv::Point v, float above = std::numeric_limits<float>::max()) const {
    const cv::Rect inside(corner_, mask_.size());
    const cv::Rect moved = (inside + v) & cv::Rect({}, frame_.size());
    const cv::Rect here = moved - v;
    const int left = count(here - corner_);
    if (left == 0 || 2 * left < count({{}, mask_.size()})) {
      return std::numeric_limits<float>::max();
    }
    // One pass over the three, row by row; the sum is exact, so its order changes nothing.
    const auto mean = [left](int64_t sum) {
      return static_cast<float>(static_cast<double>(sum) / left);
    };
    const auto sum_of_rows = [&](int from, int to, float stop_above) {
      int64_t sum = 0;
      for (int y = from; y < to; ++y) {
        const uint8_t* r = reference_.ptr(here.y + y, here.x);
        const uint8_t* f = frame_.ptr(moved.y + y, moved.x);
        const uint8_t* m = mask_.ptr(here.y - corner_.y + y, here.x - corner_.x);
        uint32_t row = 0;
        for (int x = 0; x < here.width; ++x) {
          row += static_cast<uint8_t>(std::max(r[x], f[x]) - std::min(r[x], f[x])) & m[x];
        }
        sum += row;
        if (mean(sum) > stop_above) break;
      }
      return sum;
    };
    constexpr int kLargeArea = 1 << 20;  // pixels
    if (here.area() < kLargeArea) return mean(sum_of_rows(0, here.height, above));
    std::atomic<int64_t> sum(0);
    cv::parallel_for_({0, here.height}, [&](const cv::Range& rows) {
      sum += sum_of_rows(rows.start, rows.end, std::numeric_limits<float>::max());
    });
    return mean(sum);
  }

 private:
  int count(cv::Rect r) const {
    int n = 0;
    for (int y = r.y; y < r.br().y && r.width > 0; ++y) n += counts_(y, r.br().x) - counts_(y, r.x);
    return n;
  }

  // Shared with the caller's images, not copied.
  const cv::Mat reference_;
  const cv::Mat frame_;
  const cv::Mat mask_;
  const cv::Point corner_;
  cv::Mat1i counts_;  // of the mask's pixels in each row before each column
};

// The first best motion of the pixels under `mask`, whose top left corner lies at `corner` in the
// reference, among all up to `reach` pixels in either direction: each row of motions on its own,
// its first best kept, and then the first best of the rows. A motion is measured only until it
// costs more than the least cost found so far in any row: the least of all is then measured whole
// wherever it is found, and every other motion comes out dearer, so the same motion is kept.
cv::Point first_best_motion(const cv::Mat& reference, const cv::Mat& frame, const cv::Mat& mask,
                            cv::Point corner, int reach) {
  const MovedDifference difference(reference, frame, mask, corner);
  std::vector<std::pair<float, cv::Point>> rows(2 * reach + 1,
                                                {std::numeric_limits<float>::max(), {}});
  std::atomic<float> least(std::numeric_limits<float>::max());
  cv::parallel_for_({0, static_cast<int>(rows.size())}, [&](const cv::Range& range) {
    for (int row = range.start; row < range.end; ++row) {
      for (int dx = -reach; dx <= reach; ++dx) {
        const cv::Point v(dx, row - reach);
        const float c = difference(v, least.load(std::memory_order_relaxed));
        if (c < rows[row].first) rows[row] = {c, v};
        for (float known = least.load(std::memory_order_relaxed);
             c < known && !least.compare_exchange_weak(known, c, std::memory_order_relaxed);) {
        }
      }
    }
  });
  cv::Point best(0, 0);
  float best_cost = std::numeric_limits<float>::max();
  for (const auto& [c, v] : rows) {
    if (c < best_cost) best = v, best_cost = c;
  }
  return best;
}

// From `start` down the slope of `cost` to the whole pixel that none of its neighbours beats.
cv::Point whole_pixel_minimum(const MovedDifference& cost, cv::Point start) {
  cv::Point best = start;
  float best_cost = cost(best);
  for (bool moved = true; moved;) {
    moved = false;
    for (const cv::Point step :
         {cv::Point(1, 0), cv::Point(-1, 0), cv::Point(0, 1), cv::Point(0, -1)}) {
      const float c = cost(best + step, best_cost);
      if (c < best_cost) best += step, best_cost = c, moved = true;
    }
  }
  return best;
}

// The vertex of the parabola through `cost` at `best` and its two neighbours, in both directions.
// `best` was found on another mask, so on this one a neighbour may cost less, and the vertex may
// lie beyond it.
cv::Point2f sub_pixel_minimum(const MovedDifference& cost, cv::Point best) {
  const float at_best = cost(best);
  const auto vertex = [&](cv::Point step) {
    return parabola_vertex(cost(best - step), at_best, cost(best + step));
  };
  return {best.x + vertex({1, 0}), best.y + vertex({0, 1})};
}

// Whether most of a region survives an opening by a small disc. Where the reference shows a thing
// that moved as one whole, the pixels that agree after its motion are solid; glitter on water,
// specks that change between frames and agree after some long motion only here and there, leaves a
// lace of specks and thin joins, of which an opening keeps little more than half.
bool is_solid(const Region& region) {
  constexpr int kAcross = 9;           // level-1 pixels: the disc of the opening
  constexpr float kSolidShare = 0.8f;  // of the region's pixels that the opening keeps
  cv::Mat opened;
  cv::morphologyEx(region.mask(region.box), opened, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, {kAcross, kAcross}));
  return cv::countNonZero(opened) >= kSolidShare * region.area;
}

// The one translation that takes the thing in the reference, brightened, onto the frame, both at
// level 1 and over the reference's view, if it explains the long vectors' cells far better than no
// motion. Those cells lie where the reference shows the thing, or where it went and hides what the
// reference shows there, or both; so the motion is searched among all the pixels that changed
// within its reach of them. That search runs at a quarter of the size over every motion up to twice
// the longest vector found, for the flow falls short of a long motion, and is then refined to the
// whole pixel and a sub-pixel. The sub-pixel is measured on the pixels that changed and that agree
// at the whole pixel or at any of its four neighbours: had they been chosen by the whole pixel
// alone, more of them would lie on its side of the true motion, and the parabola's vertex would be
// drawn towards it, by most of a pixel on a thing whose flat parts agree with what they cover. A
// region that did not move as one whole, or too small to search for, has none.
std::optional<MovedThing> rigid_motion(const FarRegion& region, const cv::Mat& reference,
                                       const cv::Mat& frame) {
  constexpr float kExplains = 0.5f;  // of the difference left by no motion
  constexpr int kFarthest = 160;     // level-1 pixels
  constexpr int kCoarse = 4;         // level-1 pixels of a pixel of the first search
  constexpr int kWindow = 7;
  constexpr int kChanged = 16;  // levels of mean difference over the window
  const int farthest = std::min(2 * region.reach, kFarthest);
  // The long vectors' box, widened by `by` on every side, within both images.
  const auto around = [&](int by) {
    const cv::Point widened(by, by);
    return cv::Rect(region.box.tl() * kPatchSize - widened,
                    region.box.br() * kPatchSize + widened) &
           cv::Rect({}, reference.size()) & cv::Rect({}, frame.size());
  };
  // Where the frame, moved by `motion`, differs from the reference over `where`.
  // Band by band: a band's blur reads the rows beyond it from the whole difference.
  const auto differs = [&](cv::Rect where, cv::Point motion) {
    const cv::Mat reference_part = reference(where);
    const cv::Mat frame_part = frame(where + motion);
    cv::Mat difference(where.size(), CV_8UC1);
    in_bands(where.size(), [&](cv::Range rows) {
      cv::Mat band = difference.rowRange(rows);
      cv::absdiff(reference_part.rowRange(rows), frame_part.rowRange(rows), band);
    });
    cv::Mat changed(where.size(), CV_8UC1);
    in_bands(where.size(), [&](cv::Range rows) {
      cv::Mat mean;
      cv::blur(difference.rowRange(rows), mean, {kWindow, kWindow});
      cv::Mat band = changed.rowRange(rows);
      cv::compare(mean, kChanged, band, cv::CMP_GT);
    });
    return changed;
  };
  const cv::Rect box = around(farthest);
  if (box.empty()) return {};
  const cv::Mat mask = differs(box, {});

  const int reach = farthest / kCoarse + 1;
  const cv::Rect small_box(box.tl() / kCoarse, box.size() / kCoarse);
  if (small_box.empty()) return {};
  // No motion searched takes the box beyond `reach` of it, so only that much is binned, on the
  // whole image's grid of blocks. The reference's part begins where the frame's does.
  const cv::Point by(reach, reach);
  const cv::Rect searched =
      cv::Rect(small_box.tl() - by, small_box.br() + by) & cv::Rect({}, frame.size() / kCoarse);
  const auto binned = [&](const cv::Mat& image) {
    const cv::Rect part = searched & cv::Rect({}, image.size() / kCoarse);
    return binning_by4_8UC1_neon(image({part.tl() * kCoarse, part.size() * kCoarse}));
  };
  cv::Mat small_mask;
  cv::resize(mask, small_mask, small_box.size(), 0, 0, cv::INTER_NEAREST);
  const cv::Point coarse = first_best_motion(binned(reference), binned(frame), small_mask,
                                             small_box.tl() - searched.tl(), reach);
  const MovedDifference cost(reference, frame, mask, box.tl());
  const cv::Point best = whole_pixel_minimum(cost, kCoarse * coarse);

  // It must explain what the flow found to have moved far: the region's own cells.
  const cv::Rect cells = cv::Rect(region.box.tl() * kPatchSize, region.box.size() * kPatchSize) &
                         cv::Rect({}, reference.size());
  cv::Mat moved_far;
  cv::resize(region.cells, moved_far, region.cells.size() * kPatchSize, 0, 0, cv::INTER_NEAREST);
  moved_far = moved_far(cells);
  const MovedDifference explained(reference, frame, moved_far, cells.tl());
  // The thing itself, which may reach past the box searched by as much again: where the frame
  // changed and the motion explains the change. Its sub-pixel is found on it alone.
  const cv::Rect kept = around(2 * farthest) & (cv::Rect({}, frame.size()) - best);
  if (best == cv::Point(0, 0) || kept.empty() || explained(best) > kExplains * explained({0, 0})) {
    return {};
  }
  const cv::Mat changed = differs(kept, {});
  cv::Mat agrees = ~differs(kept, best);
  const auto shown = largest_region(changed & agrees);
  if (!shown) return {};
  // A thing's flat parts agree with themselves after a short motion, so what changed within it may
  // be a lace; it is solid, too, where it agrees after its motion within what changed, filled.
  // Glitter agrees after a long motion in a lace either way.
  constexpr int kFilled = 15;  // level-1 pixels: gaps in what changed up to this wide are closed
  const auto solid = [&] {
    if (is_solid(*shown)) return true;
    cv::Mat filled;
    cv::morphologyEx(changed, filled, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, {kFilled, kFilled}));
    const auto within_filled = largest_region(filled & agrees);
    return within_filled && is_solid(*within_filled);
  };
  if (!solid()) return {};
  for (const cv::Point step :
       {cv::Point(1, 0), cv::Point(-1, 0), cv::Point(0, 1), cv::Point(0, -1)}) {
    const cv::Rect inside = kept & (cv::Rect({}, frame.size()) - best - step);
    if (inside.empty()) continue;
    cv::Mat there = agrees(inside - kept.tl());
    there |= ~differs(inside, best + step);
  }
  const cv::Mat thing = changed & agrees;
  const MovedDifference on_thing(reference, frame, thing, kept.tl());
  // The cut-out looks for the thing wherever the flow found it to have moved, too.
  return MovedThing{sub_pixel_minimum(on_thing, best), (shown->box + kept.tl()) | cells, thing,
                    kept.tl()};
}

// The thing's motion found again at full size, in luma pixels, where `reference` and `frame` show
// the same tones once the darker of them is brightened by `curve`. At level 1, a motion by an odd
// number of pixels lies between two binned pixels, and a fraction of a level-1 pixel off doubles
// the thing's texture wherever the fusion mixes the frame with the reference. The search starts
// from the level-1 motion and keeps to a few pixels around it; the doubled level-1 motion stands
// where it ends at its edge.
cv::Point2f motion_at_full_size(const MovedThing& thing, const cv::Mat& reference,
                                const cv::Mat& frame, const cv::Mat& curve, bool frame_is_darker) {
  constexpr int kSlack = 3;  // luma pixels of search beyond the doubled level-1 motion
  const cv::Point2f doubled = 2 * thing.motion;
  const cv::Point start(cvRound(doubled.x), cvRound(doubled.y));
  const cv::Rect box =
      cv::Rect(2 * thing.corner, thing.pixels.size() * 2) & cv::Rect({}, reference.size());
  const cv::Point slack(kSlack, kSlack);
  const cv::Rect window =
      cv::Rect(box.tl() + start - slack, box.br() + start + slack) & cv::Rect({}, frame.size());
  if (box.empty() || window.empty()) return doubled;
  cv::Mat pixels;
  cv::resize(thing.pixels, pixels, thing.pixels.size() * 2, 0, 0, cv::INTER_NEAREST);
  const cv::Mat reference_part =
      frame_is_darker ? reference(box) : brightened(reference(box), curve);
  const cv::Mat frame_part = frame_is_darker ? brightened(frame(window), curve) : frame(window);
  // The thing's motion takes the reference's part by it less `offset` onto the frame's part.
  const cv::Point offset = window.tl() - box.tl();
  const MovedDifference cost(reference_part, frame_part, pixels(cv::Rect({}, box.size())), {});
  const cv::Point best = whole_pixel_minimum(cost, start - offset);
  const cv::Point beyond = best + offset - start;
  if (std::abs(beyond.x) >= kSlack || std::abs(beyond.y) >= kSlack) return doubled;
  return sub_pixel_minimum(cost, best) + cv::Point2f(offset);
}

// Where the cut-out looks for the thing: around where it was found, in luma pixels of the region,
// with even corners and sides, so that the chroma covers it whole. A darker frame's place where the
// frame shows the thing is filled too (fill_what_the_thing_hid), so its area takes that in, with a
// wider margin: what the thing was found on may stop short of its edge, where it agrees with what
// it covers, and the place must be covered whole. Empty where none of it is left.
cv::Rect cut_out_area(const MovedThing& thing, cv::Size image, bool darker) {
  constexpr int kAround = 4 * kPatchSize;        // luma pixels beyond where the thing was found
  constexpr int kAroundHidden = 8 * kPatchSize;  // the same, for a darker frame
  cv::Rect shown = thing.shown;
  if (darker) shown |= thing.shown + cv::Point(cvRound(thing.motion.x), cvRound(thing.motion.y));
  const int by = darker ? kAroundHidden : kAround;
  const cv::Point around(by, by);
  cv::Rect area(2 * shown.tl() - around, 2 * shown.br() + around);
  area &= cv::Rect({}, image);
  area.x &= ~1;
  area.y &= ~1;
  area.width &= ~1;
  area.height &= ~1;
  return area;
}

// The mean over a window of a difference of levels, band by band: a band's blur reads the rows
// beyond it from the whole image.
cv::Mat1f blurred(const cv::Mat1f& difference, int window) {
  cv::Mat1f result(difference.size());
  in_bands(difference.size(), [&](cv::Range rows) {
    cv::Mat1f band = result.rowRange(rows);
    cv::blur(difference.rowRange(rows), band, {window, window});
  });
  return result;
}

// The pixels of a CV_8UC1 mask that its zeros around them keep from its border.
cv::Mat holes_of(const cv::Mat& mask) {
  cv::Mat outside;
  cv::copyMakeBorder(~mask, outside, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(255));
  cv::floodFill(outside, {0, 0}, cv::Scalar(0));
  return outside(cv::Rect({1, 1}, mask.size())) > 0;
}

// Within `area`, where the frame warped after the thing agrees with `target` plainly better than
// the frame warped after the camera, as the two warps draw it pixel by pixel, once `curve` has
// brightened whichever of frame and target is the darker; a CV_8UC1 mask of the area's size, or
// none. `followed` holds the part of the region that begins at `origin`. `shift` is the thing's
// motion in luma pixels.
cv::Mat outline_of_the_thing(const cv::Mat& aligned, const cv::Mat& followed, cv::Point origin,
                             const cv::Mat& target, const cv::Mat& curve, bool darker,
                             cv::Rect area, cv::Point shift) {
  constexpr int kWindow = 7;
  constexpr float kClearlyCloser = 3;  // levels of mean difference
  constexpr float kChanged = 16;       // levels of mean difference over the window
  constexpr int kFilled = 31;          // pixels: gaps in what changed up to this wide are closed
  constexpr int kWidened = 9;          // pixels across: the ellipse that widens what changed
  constexpr int kSpeck = 5;            // pixels across: the median that removes specks
  constexpr int kNotch = 81;           // as wide as a band that is clipped in both
  constexpr int kClipped = 250;        // levels of the target, in the brighter one's tones
  constexpr int kRim = 2 * kWindow - 1;
  // The frame is compared over the area and where the thing landed, so only those are brightened.
  const cv::Rect landed = (area + shift) & cv::Rect({}, aligned.size());
  const cv::Rect compared = area | landed;
  const cv::Mat bright = darker ? target(compared) : brightened(target(compared), curve);
  // `y` shows `where` of the region.
  const auto absolute_difference = [&](const cv::Mat& y, cv::Rect where) {
    const cv::Mat target_part = bright(where - compared.tl());
    cv::Mat1f d(where.size());
    in_bands(d.size(), [&](cv::Range rows) {
      const cv::Mat y_band = y.rowRange(rows);
      cv::Mat1f band = d.rowRange(rows);
      cv::absdiff(darker ? brightened(y_band, curve) : y_band, target_part.rowRange(rows), band);
    });
    return d;
  };
  const cv::Mat1f camera_difference = absolute_difference(aligned(area), area);
  const cv::Mat1f thing_difference = absolute_difference(followed(area - origin), area);
  const cv::Mat1f camera = blurred(camera_difference, kWindow);
  const cv::Mat1f after_thing = blurred(thing_difference, kWindow);
  cv::Mat mask(area.size(), CV_8UC1);
  in_bands(mask.size(), [&](cv::Range rows) {
    const cv::Mat1f c = camera.rowRange(rows);
    const cv::Mat1f a = after_thing.rowRange(rows);
    cv::Mat((a + kClearlyCloser < c) & (2 * a < c)).copyTo(mask.rowRange(rows));
  });
  // Where the frame changed: filled, since a thing's flat parts may agree with what they cover.
  const auto changed_from = [&](const cv::Mat1f& frame_difference) {
    cv::Mat changed(frame_difference.size(), CV_8UC1);
    in_bands(changed.size(), [&](cv::Range rows) {
      cv::Mat band = changed.rowRange(rows);
      cv::compare(frame_difference.rowRange(rows), kChanged, band, cv::CMP_GT);
    });
    cv::morphologyEx(changed, changed, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_RECT, {kFilled, kFilled}));
    cv::dilate(changed, changed,
               cv::getStructuringElement(cv::MORPH_ELLIPSE, {kWidened, kWidened}));
    return changed;
  };
  // The frame changed where the reference shows the thing, and its match lies where the frame
  // changed too, on the place that the thing moved to. Beside the thing, the match lies on still
  // background, which may agree by chance.
  mask &= changed_from(camera);
  cv::Mat changed(area.size(), CV_8UC1, cv::Scalar(0));
  if (!landed.empty()) {
    changed_from(blurred(absolute_difference(aligned(landed), landed), kWindow))
        .copyTo(changed(landed - shift - area.tl()));
  }
  // Where the target is clipped, it cannot tell the thing from what the thing uncovered, and the
  // frame after the camera, plainly darker, shows the thing where the target has none: the frame
  // after the thing shows what lay beside it there, which the target's white does not gainsay.
  changed |= bright(area - compared.tl()) >= kClipped;
  mask &= changed;
  cv::medianBlur(mask, mask, kSpeck);
  // The thing is one whole; what else agrees better after it does so by chance.
  const auto largest = largest_region(mask);
  if (!largest) return {};
  mask = largest->mask;
  // Nor has it notches where it agrees with the reference no worse than what it covers, as where
  // both are clipped.
  cv::Mat closed;
  cv::morphologyEx(mask, closed, cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_RECT, {kNotch, kNotch}));
  in_bands(mask.size(), [&](cv::Range rows) {
    const cv::Mat1f c = camera.rowRange(rows);
    mask.rowRange(rows) |=
        closed.rowRange(rows) & (after_thing.rowRange(rows) <= c + kClearlyCloser);
  });
  // Nor holes: a rigid thing carries all that lies within its outline, though its flat parts agree
  // with the frame after the camera as well, as where it covers a part of itself.
  mask |= holes_of(mask);
  // The window blurs the outline, so the thing reaches out to it where it is the closer.
  cv::Mat rim;
  cv::dilate(mask, rim, cv::getStructuringElement(cv::MORPH_ELLIPSE, {kRim, kRim}));
  const cv::Mat1f thing_near = blurred(thing_difference, 3);
  const cv::Mat1f camera_near = blurred(camera_difference, 3);
  in_bands(mask.size(), [&](cv::Range rows) {
    mask.rowRange(rows) |=
        rim.rowRange(rows) & (thing_near.rowRange(rows) < camera_near.rowRange(rows));
  });
  return mask;
}

// Luma pixels to a node of a level-1 flow, along either side.
constexpr int kFlowTile = 2 * kPatchSize;

// The part of the region that the warp after the thing draws: `area` and a margin around it, on
// the flow's grid of tiles and within the region. A pixel takes its motion from the nodes on either
// side of it, so a warp of the part by the nodes from its first tile on draws the area as a warp of
// the whole region would, to the byte: only pixels near the part's sides miss a node beyond them.
cv::Rect followed_part(cv::Rect area, cv::Size region) {
  constexpr int kMargin = 2 * kFlowTile;
  const cv::Point start(std::max(area.x - kMargin, 0) / kFlowTile * kFlowTile,
                        std::max(area.y - kMargin, 0) / kFlowTile * kFlowTile);
  const cv::Point end(std::min(area.br().x + kMargin, region.width),
                      std::min(area.br().y + kMargin, region.height));
  return {start, end};
}

// The nodes of a level-1 flow over `part`, which starts on a tile, with two more beyond its far
// sides where the flow has them.
Flow nodes_over(const Flow& flow, cv::Rect part) {
  const auto nodes_along = [](int pixels) { return (pixels + kFlowTile - 1) / kFlowTile + 2; };
  const cv::Rect nodes = cv::Rect(part.x / kFlowTile, part.y / kFlowTile, nodes_along(part.width),
                                  nodes_along(part.height)) &
                         cv::Rect({}, flow.size());
  return {flow.x(nodes), flow.y(nodes)};
}

// For each level of the target, the darkest level of a frame darker than it that `curve` brightens
// to that level or above: a CV_8UC1 table of 256.
cv::Mat darkening_curve(const cv::Mat& curve) {
  QO_ASSERT(curve.type() == CV_8UC1 && curve.total() == 256);
  cv::Mat table(1, 256, CV_8UC1);
  const uint8_t* up = curve.ptr();
  for (int v = 0, d = 0; v < 256; ++v) {
    while (d < 255 && up[d] < v) ++d;
    table.ptr()[v] = static_cast<uint8_t>(d);
  }
  return table;
}

// Where the reference is white, the darkening curve has one tone for all of it, while the sky that
// the frame would show there may be graded well below that tone: a pale patch in the thing's shape,
// which the deghosting then takes for still. There the hole is filled instead from the pixels
// around it whose reference is nearly white too, drawn inwards from its edge on a grid of cells, as
// smooth as the sky that they show: the frame's own, or the reference's fill where the curve still
// tells its tones apart. The `unknown` pixels, whose content comes later, lend it nothing. All but
// `chroma` are of the size of the area filled, and `chroma` of half of it; `luma` and `chroma` are
// views of the frame with the reference's fill, filled in place. Where nothing nearby lends to the
// hole, the reference's fill stays.
void fill_from_the_white_around(const cv::Mat& reference, const cv::Mat& hidden,
                                const cv::Mat& unknown, cv::Mat luma, cv::Mat chroma) {
  constexpr int kWhiteFrom = 250;  // levels of the reference, from which it is nearly white
  constexpr int kWhiteAt = 252;    // and from which the fill from around the hole is taken alone
  constexpr int kLendsFrom = 240;  // levels of the reference, from which its pixels lend to it
  constexpr int kCell = 4;         // luma pixels along a side of a cell of the grid
  constexpr int kReach = 3;        // cells around each filled cell that it is drawn from
  const cv::Mat white_hole = hidden & (reference >= kWhiteFrom);
  const cv::Rect hole = cv::boundingRect(white_hole);
  if (hole.empty()) return;
  // Only the hole and what it is drawn from, with even corners for the chroma.
  const cv::Point margin(2 * kReach * kCell, 2 * kReach * kCell);
  cv::Rect box(hole.tl() - margin, hole.br() + margin);
  box &= cv::Rect({}, luma.size());
  box = cv::Rect(cv::Point(box.x & ~1, box.y & ~1), cv::Point(box.br().x & ~1, box.br().y & ~1));
  if (box.empty()) return;
  const cv::Rect chroma_box = chroma_region(box);
  const cv::Size grid((box.width + kCell - 1) / kCell, (box.height + kCell - 1) / kCell);

  // A cell is drawn over where any of its pixels is unknown, or lies in the hole, or before a
  // reference too far from white, such as a thing's or a horizon's below the sky.
  cv::Mat over = white_hole(box) | unknown(box) | (reference(box) < kLendsFrom);
  cv::resize(over, over, grid, 0, 0, cv::INTER_AREA);
  over = over > 0;
  if (cv::countNonZero(over) == over.cols * over.rows) return;
  cv::Mat cells, small_chroma;
  cv::resize(luma(box), cells, grid, 0, 0, cv::INTER_AREA);
  cv::resize(chroma(chroma_box), small_chroma, grid, 0, 0, cv::INTER_AREA);
  cv::merge(std::vector<cv::Mat>{cells, small_chroma}, cells);
  cv::Mat around;
  cv::inpaint(cells, over, around, kReach, cv::INPAINT_TELEA);
  around.convertTo(around, CV_32F);
  std::vector<cv::Mat> planes;
  cv::split(around, planes);
  cv::Mat around_chroma;
  cv::merge(std::vector<cv::Mat>{planes[1], planes[2]}, around_chroma);

  // Each pixel of the hole moves from the reference's fill towards the one from around as the
  // reference nears white.
  cv::Mat white;
  reference(box).convertTo(white, CV_32F, 1.0 / (kWhiteAt - kWhiteFrom),
                           -kWhiteFrom / static_cast<double>(kWhiteAt - kWhiteFrom));
  white = cv::min(cv::max(white, 0.0f), 1.0f);
  white.setTo(0, ~white_hole(box));
  const auto fill = [](cv::Mat plane, const cv::Mat& from_around, const cv::Mat& weight) {
    cv::Mat stretched;
    cv::resize(from_around, stretched, plane.size(), 0, 0, cv::INTER_LINEAR);
    in_bands(plane.size(), [&](cv::Range rows) {
      cv::Mat own, w;
      plane.rowRange(rows).convertTo(own, CV_32F);
      cv::merge(std::vector<cv::Mat>(plane.channels(), weight.rowRange(rows)), w);
      cv::Mat band = plane.rowRange(rows);
      cv::Mat(own + w.mul(stretched.rowRange(rows) - own)).convertTo(band, plane.type());
    });
  };
  fill(luma(box), planes[0], white);
  cv::Mat chroma_white;
  cv::resize(white, chroma_white, chroma_box.size(), 0, 0, cv::INTER_AREA);
  fill(chroma(chroma_box), around_chroma, chroma_white);
}

// A darker frame supplies the highlights, and where its thing lies, the reference shows what the
// thing hides in the frame. Neither warp has it there: the one after the camera shows the thing,
// the one after the thing shows what lies beside the thing. The deghosting would reject the thing
// and leave the reference alone there, its white wherever it is clipped, in the thing's shape; so
// the frame takes the reference's pixels there instead, darkened to the frame's tones, or where the
// reference is white its own sky around the place, and the fusion weighs the place as it weighs
// the frame around it. There the outline may also have gained
// parts by chance, where the warp after the thing shows still background like the reference's: a
// part of the outline where the frame shows the thing is kept only if the frame changed too where
// that part of the thing comes from, or if the rest of the outline encloses it, or if it closes a
// notch of the outline where the frame shows the thing too. Within `area` of
// `aligned`, before the cut-out: `outline` is the cut-out's mask of the area's size, `shift` the
// thing's motion in luma pixels, `reference_uv` the reference's chroma over the region. Returns the
// outline so trimmed.
cv::Mat fill_what_the_thing_hid(const YuvPlanes& aligned, const cv::Mat& reference,
                                const cv::Mat& reference_uv, const cv::Mat& curve,
                                const cv::Mat& outline, cv::Rect area, cv::Point shift) {
  constexpr int kWindow = 7;
  constexpr float kChanged = 16;  // levels of mean difference over the window
  constexpr int kEdge = 9;        // pixels across: the ellipse that takes in the thing's edge
  constexpr int kNotch = 81;      // pixels across: the widest notch of the thing that is closed
  // Where the frame after the camera differs from the reference, over `where` of the region.
  const auto differs = [&](cv::Rect where) {
    const cv::Mat frame = aligned.y(where);
    const cv::Mat target = reference(where);
    cv::Mat1f difference(where.size());
    in_bands(where.size(), [&](cv::Range rows) {
      cv::Mat1f band = difference.rowRange(rows);
      cv::absdiff(brightened(frame.rowRange(rows), curve), target.rowRange(rows), band);
    });
    return cv::Mat(blurred(difference, kWindow) > kChanged);
  };
  const cv::Rect inside({}, area.size());
  // The frame shows at p what the reference shows at p - shift.
  const auto shown = [&](const cv::Mat& thing) {
    cv::Mat shows(area.size(), CV_8UC1, cv::Scalar(0));
    if (const cv::Rect to = inside & (inside + shift); !to.empty()) {
      thing(to - shift).copyTo(shows(to));
    }
    return shows;
  };
  const cv::Mat shows = shown(outline);
  cv::Mat comes_changed(area.size(), CV_8UC1, cv::Scalar(0));
  if (const cv::Rect from = (area + shift) & cv::Rect({}, reference.size()); !from.empty()) {
    differs(from).copyTo(comes_changed(from - shift - area.tl()));
  }
  cv::Mat kept = outline & ~(shows & ~comes_changed);
  const auto largest = largest_region(kept);
  kept = largest ? cv::Mat(largest->mask) : cv::Mat(area.size(), CV_8UC1, cv::Scalar(0));
  kept |= holes_of(kept) & outline;
  // A notch in the outline, open to its edge, where the frame shows its thing at its old place too,
  // lies inside the rigid thing: there the warp after the camera shows another part of the thing,
  // and the warp after the thing the part that belongs, however little better either agrees with
  // the reference, as on water that changed between the exposures.
  cv::Mat closed;
  cv::morphologyEx(kept, closed, cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_RECT, {kNotch, kNotch}));
  kept |= closed & shown(closed);

  cv::Mat hidden = differs(area) & shows & ~kept;
  cv::dilate(hidden, hidden, cv::getStructuringElement(cv::MORPH_ELLIPSE, {kEdge, kEdge}));
  hidden &= ~kept;
  cv::Mat darkened;
  cv::LUT(reference(area), darkening_curve(curve), darkened);
  darkened.copyTo(aligned.y(area), hidden);
  cv::Mat chroma_hidden;
  cv::resize(hidden, chroma_hidden, area.size() / 2, 0, 0, cv::INTER_AREA);
  const cv::Rect chroma = chroma_region(area);
  reference_uv(chroma).copyTo(aligned.uv(chroma), chroma_hidden > 0);
  // The outline's pixels come from the warp after the thing, once this returns.
  fill_from_the_white_around(reference(area), hidden, kept, aligned.y(area), aligned.uv(chroma));
  return kept;
}

// Where the frame warped after the thing agrees with the reference plainly better than the frame
// warped after the camera, the first replaces the second: the outline is the one that the two
// warps draw themselves, pixel by pixel, and not the cells'. `followed` holds the part of the
// region that begins at `origin`, and covers `area`. `curve` brightens the frame where it is
// `darker` than the target, else the target. A darker frame whose target is the reference, whose
// chroma `reference_uv` then holds, has the place that its thing hides filled.
void cut_out_the_thing(const YuvPlanes& aligned, const YuvPlanes& followed, cv::Point origin,
                       const cv::Mat& target, const cv::Mat& reference_uv, const cv::Mat& curve,
                       bool darker, const MovedThing& thing, cv::Rect area) {
  const cv::Point shift(cvRound(2 * thing.motion.x), cvRound(2 * thing.motion.y));
  cv::Mat mask =
      outline_of_the_thing(aligned.y, followed.y, origin, target, curve, darker, area, shift);
  if (mask.empty()) return;
  if (darker && !reference_uv.empty()) {
    mask = fill_what_the_thing_hid(aligned, target, reference_uv, curve, mask, area, shift);
  }
  followed.y(area - origin).copyTo(aligned.y(area), mask);
  cv::Mat chroma_mask;
  cv::resize(mask, chroma_mask, area.size() / 2, 0, 0, cv::INTER_AREA);
  const cv::Rect chroma = chroma_region(area);
  followed.uv(chroma_region(area - origin)).copyTo(aligned.uv(chroma), chroma_mask > 127);
}

// The frame just below the reference supplies most highlights, so its flow follows its edges.
void smooth_along_edges(Flow& flow, const cv::Mat& luma) {
  cross_trilateral_filter_flow(flow, resized(luma, flow.size()), {.filter_size = 2});
  median_blur_flow(flow, 3);
}

// One frame on its way to the image that it is aligned to.
struct Pairing {
  YuvPlanes frame;
  YuvPlanes crop;  // a view of its region
  const BinnedLuma& target;
  bool darker;                   // than the target
  cv::Mat curve{};               // brightens whichever of the two is darker
  bool warped = false;           // by a global homography
  bool moved_by_global = false;  // some of its blocks by a pixel or more
  bool steady = false;           // that homography found hardly any motion
};

// What one frame's alignment works in besides its destination, all of the region's size.
struct Scratch {
  explicit Scratch(cv::Size size) : unwarped(YuvPlanes::allocate(size)), aligned(size) {}

  const YuvPlanes unwarped;
  GpuFrame aligned;
};

bool shares_too_little(const Pairing& pair, const cv::Mat& aligned) {
  const cv::Mat target =
      pair.darker ? pair.target.quarter : brightened(pair.target.quarter, pair.curve);
  const cv::Mat frame =
      pair.darker ? brightened(binning_by4_8UC1_neon(aligned), pair.curve) : aligned;
  return judge_zoom_flat_blocks(resized(target, kFlatJudgementSize),
                                resized(frame, kFlatJudgementSize));
}

class ZoomAlignment {
 public:
  ZoomAlignment(const Exposures& frames, const HDRMetaData& meta)
      : frames_(frames),
        zoom_(meta.zoom),
        crop_(plan_zoom_crop(reference_view(meta, frames.size()), zoom_, frames.size())),
        para_(dis_parameters(crop_.region.size(),
                             frames.ref() == 1 && zoom_ < kFineFlowZoom ? 2 : 1)),
        reference_(resized(frames.reference().y, crop_.region.size())) {
    load_global_align_params(global_);
  }

  cv::Size region_size() const { return crop_.region.size(); }

  // Whether the darkest frame is aligned to its aligned neighbour, and so after it.
  bool is_chained() const { return frames_.ref() == 2; }

  // Frames must come from the brightest down, each lane of them with scratch of its own. Gives
  // whether the frame found global alignment to fail, if it has a say in that.
  std::optional<bool> align(int i, GpuPlanes out, Scratch& scratch) {
    // Two steps below the reference, frame 0 has more in common with the aligned frame 1.
    const BinnedLuma& target = i == 0 && aligned_neighbour_ ? *aligned_neighbour_ : reference_;
    Pairing pair = {frames_[i], frames_[i](crop_.region), target, /*darker=*/i < frames_.ref()};
    magnify_window(pair.frame, crop_);

    const cv::Mat H = match_globally(pair);
    MyTimer timer("I0data init");
    const DisRefPyramid I0 =
        build_gradient_pyramid_lut(target.full, para_, pair.darker ? cv::Mat() : pair.curve);

    timer.restart("remap ev10 with global mat");
    if (!H.empty()) warp_globally(pair, H, scratch, out);
    std::optional<bool> global_align_failed;
    if (pair.warped || !pair.darker) global_align_failed = !pair.warped;

    timer.restart("I1data crop init");
    DisFlowPyramid I1 = build_crop_pyramid_lut(pair.frame.y, para_,
                                               pair.darker ? pair.curve : cv::Mat(), crop_.region);

    timer.restart("calc flow");
    Flow flow = dis_flow_at_level1(I0, I1, para_, search_mask(pair, I0));
    const bool flow_failed = has_run_away(flow);
    follow_the_camera_where_nothing_matches(I0, I1, para_, flow, remaining_motion(pair.warped),
                                            pair.darker ? Exposure::kDarker : Exposure::kBrighter);
    if (pair.darker) {
      flow_homography_variance_check(I0, I1, para_, flow, remaining_motion(pair.warped));
      if (&target != &reference_) {
        follow_the_camera_where_burnt_out(binning_by2_8UC1_neon(reference_.full), para_, flow,
                                          pair.warped);
      }
    }
    // A darker frame's thing is followed too: the fusion takes the highlights from that frame.
    std::optional<MovedThing> thing;
    if (pair.warped) {
      const cv::Mat frame = I1[1].img_ext(I1[1].roi);
      if (const auto far = follow_the_camera_where_a_thing_moved_far(flow)) {
        thing = rigid_motion(*far, I0[1].img, frame);
      }
      // Where the flow fell short of the thing altogether, its cells there follow the camera.
      if (!thing) {
        if (const auto changed = unfollowed_region(I0[1].img, I1[1], flow)) {
          thing = rigid_motion(*changed, I0[1].img, frame);
          if (thing) flow.clear(changed->cells);
        }
      }
      if (thing) {
        thing->motion =
            0.5f * motion_at_full_size(*thing, target.full, pair.crop.y, pair.curve, pair.darker);
      }
    }
    smooth(i, pair, flow);

    Flow after_thing;
    if (thing) after_thing = {flow.x + thing->motion.x, flow.y + thing->motion.y};
    // The frame is warped once, from its own pixels, by the global motion and the flow together.
    if (pair.moved_by_global) {
      scratch.unwarped.copy_to(pair.crop);
      flow = after_global_flow(H, flow);
      if (thing) after_thing = after_global_flow(H, after_thing);
    }
    out.upload(pair.frame);
    gpu_remap_yuv_by_flow(out, scratch.aligned.planes(), ClImage(flow.packed()), crop_.region.tl());
    // The warp after the thing draws only what the cut-out reads.
    const cv::Rect area = thing ? cut_out_area(*thing, region_size(), pair.darker) : cv::Rect();
    const cv::Rect part = followed_part(area, region_size());
    std::optional<GpuFrame> followed;
    if (!area.empty()) {
      followed.emplace(part.size());
      gpu_remap_yuv_by_flow(out, followed->planes(),
                            ClImage(nodes_over(after_thing, part).packed()),
                            crop_.region.tl() + part.tl());
    }
    const MappedPlanes aligned(scratch.aligned.planes());
    if (followed) {
      const MappedPlanes drawn(followed->planes());
      const cv::Mat reference_uv = pair.darker && &target == &reference_
                                       ? resized(frames_.reference().uv, region_size() / 2)
                                       : cv::Mat();
      cut_out_the_thing(aligned.planes(), drawn.planes(), part.tl(), target.full, reference_uv,
                        pair.curve, pair.darker, *thing, area);
    }
    deliver(i, pair, flow_failed, out, aligned.planes());
    return global_align_failed;
  }

 private:
  // Finds the brightness curve, and returns the homography.
  cv::Mat match_globally(Pairing& pair) const {
    const BinnedLuma crop(pair.crop.y);
    pair.curve =
        pair.darker ? brightening_curve(crop, pair.target) : brightening_curve(pair.target, crop);
    const GlobalMotion motion = estimate_global_motion(global_, crop.full, pair.target);
    pair.steady = motion.steady;
    return motion.H;
  }

  void warp_globally(Pairing& pair, const cv::Mat& H, Scratch& scratch, GpuPlanes out) const {
    pair.crop.copy_to(scratch.unwarped);
    const Flow global = global_flow(H, crop_.region.size());
    pair.warped = true;
    pair.moved_by_global = moves_whole_pixels(global);
    if (!pair.moved_by_global) {
      remap_yuv_mats_by_flow_neon(scratch.unwarped, pair.crop, global);
      return;
    }
    // The flow is searched on the luma moved with sub-pixel precision, as the one warp at the end
    // will move it; the block remap would leave each block up to half a pixel away, which the flow
    // would follow. The chroma waits for that warp.
    ClImage& moved = scratch.aligned.planes().y;
    out.y.upload(pair.frame.y);
    ocl_remap_y_crop(out.y, moved, ClImage(global.packed()), 2 * kPatchSize, crop_.region.tl());
    const MappedPlanes mapped(scratch.aligned.planes());
    mapped.planes().y.copyTo(pair.crop.y);
  }

  static cv::Mat search_mask(const Pairing& pair, const DisRefPyramid& I0) {
    if (!pair.warped || !pair.darker) return {};
    return block_difference_mask(I0[1].img, binning_by2_8UC1_neon(pair.crop.y));
  }

  void smooth(int i, const Pairing& pair, Flow& flow) const {
    if (pair.steady && zoom_ > kHomographyOnlyZoom) {
      flow = Flow::zeros(flow.size());
    } else if (i == frames_.ref() - 1) {
      smooth_along_edges(flow, pair.crop.y);
    } else {
      smooth_flow_median(flow);
    }
  }

  // Fills `out` with the aligned region at full size, or with the reference.
  void deliver(int i, const Pairing& pair, bool flow_failed, GpuPlanes out,
               const YuvPlanes& aligned) {
    if (i == 1 && is_chained()) aligned_neighbour_.emplace(aligned.y.clone());

    if (flow_failed || (!pair.steady && shares_too_little(pair, aligned.y))) {
      out.upload(frames_.reference());
    } else {
      aligned.resize_to(MappedPlanes(out).planes());
    }
  }

  const Exposures& frames_;
  const float zoom_;
  const ZoomCrop crop_;
  const DIS_PARA para_;
  GLOBAL_ALIGN_PARA global_;

  // All of the region's size.
  const BinnedLuma reference_;
  std::optional<BinnedLuma> aligned_neighbour_;
};

}  // namespace

int localAlign::process_zoom(const std::vector<cv::Mat>& y_mats,
                             const std::vector<cv::Mat>& uv_mats, const SharedImages& y_clis,
                             const SharedImages& uv_clis, int ref,
                             bool& global_align_failed) const {
  MyTimer timer(kFirstAlignStage);
  const Exposures frames(y_mats, uv_mats, ref);
  const std::vector<GpuPlanes> out = frames.destinations(y_clis, uv_clis);
  ZoomAlignment alignment(frames, args_.meta);
  timer.stop();

  TaskGroup ref_copy_task;
  ref_copy_task.run([&] { out[ref].upload(frames.reference()); });

  // Much of a frame's alignment runs on one core, so two frames are aligned at once where they do
  // not depend on each other: the brightest first in one lane, the next in the other, and so on.
  std::vector<int> order;
  for (int i = frames.count() - 1; i >= 0; --i) {
    if (i != ref) order.push_back(i);
  }
  const int lanes = alignment.is_chained() ? 1 : 2;
  std::vector<std::optional<bool>> failures(frames.count());
  const auto run_lane = [&](size_t lane) {
    Scratch scratch(alignment.region_size());
    for (size_t k = lane; k < order.size(); k += lanes) {
      failures[order[k]] = alignment.align(order[k], out[order[k]], scratch);
    }
  };
  TaskGroup other_lane;
  if (lanes > 1 && order.size() > 1) other_lane.run([&] { run_lane(1); });
  run_lane(0);
  other_lane.wait(/*help=*/true);
  ref_copy_task.wait(/*help=*/true);

  // As if the frames had been aligned one after the other.
  for (int i : order) {
    if (failures[i]) global_align_failed = *failures[i];
  }
  return 0;
}

}  // namespace qohdr
