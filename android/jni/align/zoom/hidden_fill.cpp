#include "align/zoom/hidden_fill.h"

#include <cstdint>
#include <opencv2/imgproc.hpp>

#include "align/zoom/image_steps.h"
#include "align/zoom/white_fill.h"
#include "support/check.h"

namespace qohdr::zoom {
namespace {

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

}  // namespace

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
  const cv::Mat closed = closed_within_the_frame(kept, kNotch, area, aligned.y.size());
  kept |= closed & shown(closed);

  cv::Mat hidden = differs(area) & shows & ~kept;
  hidden = widened_by_ellipse(hidden, kEdge);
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

}  // namespace qohdr::zoom
